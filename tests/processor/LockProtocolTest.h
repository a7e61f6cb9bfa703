#pragma once

#include "ProcessorTestHelpers.h"
#include "SharedLockMonitor.h"

#include <gtest/gtest.h>

namespace processortest
{
/** A suite whose processors run under the lock monitor. Each test ends with the messages
    it left handled, no breach of the locking protocol during it, and nobody holding the
    processing lock. */
template <typename Base = ::testing::Test>
class LockProtocolTest : public Base
{
protected:
    static void SetUpTestSuite() { SharedLockMonitor::install(); }

    void SetUp() override { violationsBefore = SharedLockMonitor::violationCount(); }

    void TearDown() override
    {
        dispatchPendingMessages();
        EXPECT_EQ (SharedLockMonitor::violationCount(), violationsBefore) << SharedLockMonitor::firstViolation();
        EXPECT_EQ (SharedLockMonitor::processingHolders(), 0);
    }

private:
    int violationsBefore = 0;
};
} // namespace processortest
