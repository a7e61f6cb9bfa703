#pragma once

#include <functional>
#include <memory>

namespace sorvel::platform
{

namespace detail
{
struct RequestRelayState;
}

// Passes a request from the audio thread to a thread that may allocate and post messages.
// signal() costs an atomic exchange and at most one system call, and never touches the
// heap; the handler then runs soon after on another thread (JUCE's message thread on
// Linux, a thread of the system's pool on Windows). Signals made before the handler has
// run are answered by one call.
class RequestRelay
{
public:
    // Creates the relay; the handler may be called as soon as this returns. Check isOpen().
    explicit RequestRelay (std::function<void()> handler);

    // Closes the relay (see close()).
    ~RequestRelay() { close(); }

    RequestRelay (const RequestRelay&) = delete;
    RequestRelay& operator= (const RequestRelay&) = delete;

    // False when the system gave no means to relay (then signal() does nothing).
    bool isOpen() const noexcept { return state != nullptr; }

    // From any thread.
    void signal() noexcept;

    // Once this returns the handler is not running and never runs again. Not from the
    // handler itself.
    void close();

private:
    std::shared_ptr<detail::RequestRelayState> state;
};

} // namespace sorvel::platform
