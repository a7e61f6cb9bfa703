// An instance closed from another thread while JUCE's message thread runs one of its
// designs: the destructor waits for the design, frees nothing under it, and both shared
// locks are free once both are done.

#include "CloseDuringDesign.h"
#include "JuceTestEnvironment.h"
#include "LockProtocolTest.h"
#include "SharedLockMonitor.h"

#include <gtest/gtest.h>

namespace
{
using namespace processortest;
using Lock = SharedLockMonitor::Lock;

const auto* const juceEnvironment = ::testing::AddGlobalTestEnvironment (new JuceTestEnvironment);

class CloseDuringDesignTest : public LockProtocolTest<::testing::TestWithParam<StageCase>>
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE (juce::MessageManager::getInstance()->isThisTheMessageThread());
        LockProtocolTest::SetUp();
    }
};

TEST_P (CloseDuringDesignTest, TheDestructorWaitsForTheDesignAndBothLocksEndUpFree)
{
    // Handles of the two locks that stay open across the close, as the other instances of
    // a host keep theirs.
    sorvel::platform::NamedSemaphore processingLock ("Local\\HarwenAudioPSorvel_semaphore");
    sorvel::platform::NamedSemaphore filtersLock ("Local\\HarwenAudioComputeFilters_semaphore");
    ASSERT_TRUE (processingLock.isValid() && filtersLock.isValid());

    const auto seen = closeDuringDesign (instanceWithDesignPending(), GetParam().stage);

    ASSERT_TRUE (seen.designHeldUp) << "no design ran";
    expectCloseWaitedForTheDesign (seen);

    EXPECT_EQ (SharedLockMonitor::processingHolders(), 0);
    EXPECT_FALSE (SharedLockMonitor::thisThreadHolds (Lock::processing));
    EXPECT_FALSE (SharedLockMonitor::thisThreadHolds (Lock::filters));

    runWithin (generousTimeout, "taking both locks after the close", [&] {
        for (auto* lock : { &processingLock, &filtersLock })
        {
            EXPECT_TRUE (lock->wait());
            lock->release();
        }
    });
}

INSTANTIATE_TEST_SUITE_P (Stages, CloseDuringDesignTest, everyStage(), stageName);
} // namespace
