// The relay on Windows: an auto-reset event that a wait of the system's thread pool
// watches. Setting the event from the audio thread allocates nothing; the pool thread
// then runs the handler, where posting a JUCE message may allocate.

#include "platform/RequestRelay.h"

#include <atomic>
#include <utility>

#include <windows.h>

namespace sorvel::platform
{

namespace detail
{
struct RequestRelayState
{
    std::function<void()> handler;
    std::atomic<bool> signalled { false };
    HANDLE event = nullptr;
    HANDLE wait = nullptr;
};
} // namespace detail

namespace
{
void CALLBACK answer (void* context, BOOLEAN)
{
    auto& state = *static_cast<detail::RequestRelayState*> (context);

    // Cleared before the handler runs: a signal that comes during it is answered again.
    state.signalled.store (false);
    state.handler();
}
} // namespace

RequestRelay::RequestRelay (std::function<void()> handler)
{
    auto fresh = std::make_shared<detail::RequestRelayState>();
    fresh->handler = std::move (handler);
    fresh->event = CreateEventW (nullptr, FALSE, FALSE, nullptr);

    if (fresh->event == nullptr)
        return;

    if (! RegisterWaitForSingleObject (&fresh->wait, fresh->event, answer, fresh.get(), INFINITE, WT_EXECUTEDEFAULT))
    {
        CloseHandle (fresh->event);
        return;
    }

    state = std::move (fresh);
}

void RequestRelay::signal() noexcept
{
    if (state == nullptr || state->signalled.exchange (true))
        return;

    SetEvent (state->event);
}

void RequestRelay::close()
{
    if (state == nullptr)
        return;

    // Waits for a call in progress; none follows.
    UnregisterWaitEx (state->wait, INVALID_HANDLE_VALUE);
    CloseHandle (state->event);
    state.reset();
}

} // namespace sorvel::platform
