#pragma once

#include <cstdint>

#include "Vst2.h"

namespace testhost
{

// How the test host answers a plug-in, where tests need something other than a normal DAW.
struct VstHostOptions
{
    // Answer to audioMasterVersion. A plug-in that gets 0 is expected to refuse to load.
    std::intptr_t vstVersion = kVstVersion;

    // audioMasterGetTime answers with the instance's VstTimeInfo, or 0 when false.
    bool provideTimeInfo = true;
};

} // namespace testhost
