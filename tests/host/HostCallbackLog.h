#pragma once

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <mutex>
#include <optional>
#include <vector>

#include "HostCallbackEvent.h"

namespace testhost
{

// Thread-safe record of the host callbacks of one plug-in instance. Plug-ins call
// back from the audio thread, their message thread and the host's own thread alike.
class HostCallbackLog
{
public:
    using Predicate = std::function<bool (const HostCallbackEvent&)>;

    void record (HostCallbackEvent event);
    void clear();

    std::vector<HostCallbackEvent> events() const;
    std::vector<HostCallbackEvent> eventsWithOpcode (std::int32_t opcode) const;
    std::size_t count (std::int32_t opcode) const;

    // The first recorded event that matches, waiting up to the timeout for one to arrive.
    std::optional<HostCallbackEvent> waitFor (std::int32_t opcode, std::chrono::milliseconds timeout) const;
    std::optional<HostCallbackEvent> waitFor (const Predicate& matches, std::chrono::milliseconds timeout) const;

    // True once at least `wanted` events with the opcode are recorded, false on timeout.
    bool waitForCount (std::int32_t opcode, std::size_t wanted, std::chrono::milliseconds timeout) const;

private:
    std::optional<HostCallbackEvent> findLocked (const Predicate& matches) const;
    bool waitUntil (const std::function<bool()>& holdsLocked, std::chrono::milliseconds timeout) const;

    mutable std::mutex mutex;
    mutable std::condition_variable recorded;
    std::vector<HostCallbackEvent> log;
};

} // namespace testhost
