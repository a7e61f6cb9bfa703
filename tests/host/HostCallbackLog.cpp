/*
 * Collects host callback events under one mutex and wakes waiters through a condition variable
 * after each record. Each query works on the log under the lock and returns copies. The waiting
 * methods wait in 5 ms slices and pump the host's window messages between slices, so an event that
 * only arrives after a message handled on the waiting thread still turns up. The timeout is
 * measured from the first call.
 */
#include "HostCallbackLog.h"

#include "HostMessagePump.h"

#include <algorithm>
#include <iterator>
#include <utility>

namespace testhost
{

void HostCallbackLog::record (HostCallbackEvent event)
{
    {
        std::lock_guard<std::mutex> lock (mutex);
        log.push_back (std::move (event));
    }

    // Notifying after the lock is released keeps woken waiters from blocking straight away on the
    // mutex.
    recorded.notify_all();
}

void HostCallbackLog::clear()
{
    std::lock_guard<std::mutex> lock (mutex);
    log.clear();
}

std::vector<HostCallbackEvent> HostCallbackLog::events() const
{
    std::lock_guard<std::mutex> lock (mutex);
    // Returns a copy, so the caller can read it while other threads keep recording.
    return log;
}

std::vector<HostCallbackEvent> HostCallbackLog::eventsWithOpcode (std::int32_t opcode) const
{
    std::lock_guard<std::mutex> lock (mutex);
    std::vector<HostCallbackEvent> result;
    std::copy_if (log.begin(), log.end(), std::back_inserter (result),
                  [opcode] (const HostCallbackEvent& e) { return e.opcode == opcode; });
    return result;
}

std::size_t HostCallbackLog::count (std::int32_t opcode) const
{
    std::lock_guard<std::mutex> lock (mutex);
    return static_cast<std::size_t> (std::count_if (log.begin(), log.end(),
                                                    [opcode] (const HostCallbackEvent& e) { return e.opcode == opcode; }));
}

std::optional<HostCallbackEvent> HostCallbackLog::waitFor (std::int32_t opcode, std::chrono::milliseconds timeout) const
{
    return waitFor ([opcode] (const HostCallbackEvent& e) { return e.opcode == opcode; }, timeout);
}

std::optional<HostCallbackEvent> HostCallbackLog::waitFor (const Predicate& matches, std::chrono::milliseconds timeout) const
{
    std::optional<HostCallbackEvent> found;
    // wait_for evaluates this predicate with the mutex held, so findLocked may read the log
    // directly; the match is kept in found as a side effect.
    waitUntil ([&] { return (found = findLocked (matches)).has_value(); }, timeout);
    return found;
}

bool HostCallbackLog::waitForCount (std::int32_t opcode, std::size_t wanted, std::chrono::milliseconds timeout) const
{
    // Counts without taking the mutex itself, because waitUntil only evaluates it while holding
    // the lock.
    return waitUntil ([&] {
        return static_cast<std::size_t> (std::count_if (log.begin(), log.end(),
                                                        [opcode] (const HostCallbackEvent& e) { return e.opcode == opcode; }))
               >= wanted;
    }, timeout);
}

bool HostCallbackLog::waitUntil (const std::function<bool()>& holdsLocked, std::chrono::milliseconds timeout) const
{
    const auto deadline = std::chrono::steady_clock::now() + timeout;

    for (;;)
    {
        {
            // Short waits: the message that brings the call may have to be handled by this
            // very thread, when it is the one the plug-in takes for its GUI thread.
            std::unique_lock<std::mutex> lock (mutex);

            // The predicate is checked once before any waiting, so an event that is already
            // recorded returns at once.
            if (recorded.wait_for (lock, std::chrono::milliseconds (5), holdsLocked))
                return true;
        }

        // The deadline is checked only after a full slice, so even a zero timeout gets one check,
        // and the real wait may run past the timeout by one slice plus pumping.
        if (std::chrono::steady_clock::now() >= deadline)
            return false;

        // Pumps with the mutex released, so a callback set off by a pumped message can call record
        // without deadlock.
        pumpWindowMessages();
    }
}

std::optional<HostCallbackEvent> HostCallbackLog::findLocked (const Predicate& matches) const
{
    const auto it = std::find_if (log.begin(), log.end(), matches);
    // The first match in record order, returned as a copy.
    return it != log.end() ? std::optional<HostCallbackEvent> (*it) : std::nullopt;
}

} // namespace testhost
