// An instance closed from another thread while JUCE's message thread runs one of its
// designs: the destructor waits for the design, frees nothing under it, and both shared
// locks are free once both are done.

#include "CloseDuringDesign.h"
#include "JuceTestEnvironment.h"
#include "SharedLockMonitor.h"

#include <gtest/gtest.h>

#include <ostream>
#include <string>

namespace
{
using namespace processortest;
using Lock = SharedLockMonitor::Lock;

const auto* const juceEnvironment = ::testing::AddGlobalTestEnvironment (new JuceTestEnvironment);

struct StageCase
{
    const char* label;
    DesignStage stage;
};

std::ostream& operator<< (std::ostream& out, const StageCase& stageCase)
{
    return out << stageCase.label;
}

class CloseDuringDesignTest : public ::testing::TestWithParam<StageCase>
{
protected:
    static void SetUpTestSuite() { SharedLockMonitor::install(); }

    void SetUp() override
    {
        ASSERT_TRUE (juce::MessageManager::getInstance()->isThisTheMessageThread());
        violationsBefore = SharedLockMonitor::violationCount();
    }

    void TearDown() override
    {
        dispatchPendingMessages();
        EXPECT_EQ (SharedLockMonitor::violationCount(), violationsBefore) << SharedLockMonitor::firstViolation();
    }

    int violationsBefore = 0;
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
    EXPECT_TRUE (seen.closeBegan);
    EXPECT_TRUE (seen.buffersKeptWhileHeldUp) << "freed while the design was held up";
    EXPECT_TRUE (seen.buffersThereAtProcessingLock) << "the design went on without its buffers";
    EXPECT_TRUE (seen.closeFinished);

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

INSTANTIATE_TEST_SUITE_P (Stages, CloseDuringDesignTest,
                          ::testing::Values (StageCase { "BeforeItsFirstSharedLock", DesignStage::started },
                                             StageCase { "HoldingTheProcessingLock", DesignStage::holdingProcessingLock }),
                          [] (const ::testing::TestParamInfo<StageCase>& info) { return std::string (info.param.label); });
} // namespace
