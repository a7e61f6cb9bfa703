// The hand-over of requests from the audio thread to JUCE's message thread: a signal costs
// no allocation, signals before the handler runs are answered once, a signal during the
// handler is answered again, and nothing runs after the relay is closed.

#include "platform/RequestRelay.h"

#include "JuceTestEnvironment.h"
#include "tests/processor/ProcessorTestHelpers.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

namespace
{
const auto* const juceEnvironment = ::testing::AddGlobalTestEnvironment (new JuceTestEnvironment);

using sorvel::platform::RequestRelay;

/** Signals from a thread of its own, as the audio thread would. */
void signalFromAnotherThread (RequestRelay& relay, int times)
{
    std::thread audio ([&] {
        for (int i = 0; i < times; ++i)
            relay.signal();
    });
    audio.join();
}

TEST (RequestRelay, SignalsBeforeTheHandlerRunsAreAnsweredOnceOnTheMessageThread)
{
    std::atomic<int> calls { 0 };
    std::atomic<bool> onMessageThread { false };
    RequestRelay relay ([&] {
        ++calls;
        onMessageThread = juce::MessageManager::existsAndIsCurrentThread();
    });
    ASSERT_TRUE (relay.isOpen());

    signalFromAnotherThread (relay, 50);
    EXPECT_EQ (calls, 0) << "the handler runs only when the message thread gets to it";

    processortest::dispatchPendingMessages();
    EXPECT_EQ (calls, 1);
    EXPECT_TRUE (onMessageThread);

    processortest::dispatchPendingMessages();
    EXPECT_EQ (calls, 1) << "nothing more was asked";

    signalFromAnotherThread (relay, 1);
    processortest::dispatchPendingMessages();
    EXPECT_EQ (calls, 2);
}

TEST (RequestRelay, ASignalDuringTheHandlerIsAnsweredAgain)
{
    std::atomic<int> calls { 0 };
    RequestRelay* self = nullptr;
    RequestRelay relay ([&] {
        // The first call asks again from the audio thread while it runs.
        if (++calls == 1)
            signalFromAnotherThread (*self, 3);
    });
    self = &relay;

    signalFromAnotherThread (relay, 1);
    processortest::dispatchPendingMessages();
    processortest::dispatchPendingMessages();
    EXPECT_EQ (calls, 2);
}

TEST (RequestRelay, NothingRunsAfterClose)
{
    std::atomic<int> calls { 0 };
    RequestRelay relay ([&] { ++calls; });

    signalFromAnotherThread (relay, 1);
    relay.close();
    EXPECT_FALSE (relay.isOpen());

    relay.signal();   // harmless once closed
    processortest::dispatchPendingMessages();
    EXPECT_EQ (calls, 0);
}
} // namespace
