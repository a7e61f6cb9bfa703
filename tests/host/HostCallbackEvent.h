#pragma once

#include <chrono>
#include <cstdint>
#include <string>
#include <thread>

namespace testhost
{

// One call a plug-in made to the host callback.
struct HostCallbackEvent
{
    std::int32_t opcode = 0;
    std::int32_t index = 0;
    std::intptr_t value = 0;
    float opt = 0.0f;
    std::string text;              // the query text of audioMasterCanDo, else empty
    std::thread::id thread;        // the thread the plug-in called from
    std::chrono::steady_clock::time_point time;
};

} // namespace testhost
