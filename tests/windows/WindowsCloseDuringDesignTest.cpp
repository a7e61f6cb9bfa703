// An instance closed from another thread while JUCE's message thread runs one of its
// designs, on Windows: some hosts close instances off their GUI thread, and here the shared
// locks are mutexes owned by the thread that took them. A design that took the processing
// lock after the destructor had given it back, and found its handle closed when it came
// to give it back itself, would leave it owned by the message thread for good: every other
// thread of the session would wait for it for ever.
//
// The processor is used directly, from the shared code; this program's main thread
// initialises JUCE and handles its messages, so it is JUCE's message thread.

#include "JuceTestEnvironment.h"
#include "tests/processor/CloseDuringDesign.h"

#include <gtest/gtest.h>

#include <thread>

#include <windows.h>

namespace
{
using namespace processortest;

const auto* const juceEnvironment = ::testing::AddGlobalTestEnvironment (new JuceTestEnvironment);

// The shared locks' mutexes, by the names the system knows them by.
const char* const lockNames[] = { "Local\\HarwenAudioPSorvel_mutex", "Local\\HarwenAudioComputeFilters_mutex" };

class WindowsCloseDuringDesign : public ::testing::TestWithParam<StageCase>
{
protected:
    void SetUp() override { ASSERT_TRUE (juce::MessageManager::getInstance()->isThisTheMessageThread()); }
    void TearDown() override { dispatchPendingMessages(); }
};

TEST_P (WindowsCloseDuringDesign, TheDestructorWaitsForTheDesignAndBothLocksEndUpFree)
{
    // Handles that keep both mutexes alive across the close, as the other instances of a
    // host keep theirs.
    HANDLE locks[2] = {};

    for (int i = 0; i < 2; ++i)
    {
        locks[i] = CreateMutexA (nullptr, FALSE, lockNames[i]);
        ASSERT_NE (locks[i], nullptr) << lockNames[i];
    }

    const auto seen = closeDuringDesign (instanceWithDesignPending(), GetParam().stage);

    EXPECT_TRUE (seen.designHeldUp) << "no design ran";
    expectCloseWaitedForTheDesign (seen);

    // From a thread that neither designed nor closed: a mutex still owned by either would
    // keep it out.
    DWORD results[2] = {};
    std::thread other ([&] {
        for (int i = 0; i < 2; ++i)
        {
            results[i] = WaitForSingleObject (locks[i], static_cast<DWORD> (std::chrono::milliseconds (generousTimeout).count()));

            if (results[i] == WAIT_OBJECT_0)
                ReleaseMutex (locks[i]);
        }
    });
    other.join();

    for (int i = 0; i < 2; ++i)
    {
        EXPECT_EQ (results[i], static_cast<DWORD> (WAIT_OBJECT_0)) << lockNames[i];
        CloseHandle (locks[i]);
    }
}

INSTANTIATE_TEST_SUITE_P (Stages, WindowsCloseDuringDesign, everyStage(), stageName);
} // namespace
