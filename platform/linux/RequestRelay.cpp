// The relay on Linux: an eventfd that JUCE's event loop watches on its message thread.
// Posting a JUCE message from the audio thread would allocate in JUCE's queue; a write to
// the eventfd does not.

#include "platform/RequestRelay.h"

#include <juce_events/juce_events.h>

#include <atomic>
#include <cstdint>
#include <mutex>

#include <sys/eventfd.h>
#include <unistd.h>

namespace sorvel::platform
{

namespace detail
{
struct RequestRelayState
{
    std::mutex mutex;
    std::function<void()> handler; // guarded by mutex; empty once closed
    std::atomic<bool> signalled { false };
    int fd = -1;
};
} // namespace detail

namespace
{
void answer (detail::RequestRelayState& state)
{
    const std::lock_guard<std::mutex> lock (state.mutex);

    // Closed: the descriptor may already belong to someone else.
    if (! state.handler)
        return;

    std::uint64_t count = 0;
    [[maybe_unused]] const auto drained = ::read (state.fd, &count, sizeof count);

    // Cleared before the handler runs: a signal that comes during it is answered again.
    state.signalled.store (false);
    state.handler();
}
} // namespace

RequestRelay::RequestRelay (std::function<void()> handler)
{
    // JUCE's event loop exists with its message manager.
    if (juce::MessageManager::getInstanceWithoutCreating() == nullptr)
        return;

    auto fresh = std::make_shared<detail::RequestRelayState>();
    fresh->fd = ::eventfd (0, EFD_NONBLOCK | EFD_CLOEXEC);

    if (fresh->fd < 0)
        return;

    try
    {
        fresh->handler = std::move (handler);

        // The event loop holds only a weak reference: a call already on its way when the
        // relay closes finds it closed, or gone, rather than freed memory.
        juce::LinuxEventLoop::registerFdCallback (fresh->fd, [weak = std::weak_ptr<detail::RequestRelayState> (fresh)] (int) {
            if (auto locked = weak.lock())
                answer (*locked);
        });
    }
    catch (...)
    {
        ::close (fresh->fd);
        throw;
    }

    state = std::move (fresh);
}

void RequestRelay::signal() noexcept
{
    if (state == nullptr || state->signalled.exchange (true))
        return;

    const std::uint64_t one = 1;
    [[maybe_unused]] const auto written = ::write (state->fd, &one, sizeof one);
}

void RequestRelay::close()
{
    if (state == nullptr)
        return;

    juce::LinuxEventLoop::unregisterFdCallback (state->fd);

    {
        // Waits for a call in progress on the message thread; a later one finds it closed.
        const std::lock_guard<std::mutex> lock (state->mutex);
        state->handler = nullptr;
    }

    ::close (state->fd);
    state.reset();
}

} // namespace sorvel::platform
