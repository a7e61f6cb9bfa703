#include "ChildProcess.h"
#include "FftwMonitor.h"
#include "JuceTestEnvironment.h"
#include "LockProtocolTest.h"
#include "ProcessorTestHelpers.h"
#include "SharedLockMonitor.h"

#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <map>
#include <memory>
#include <ostream>
#include <sstream>
#include <string>
#include <thread>

#include <unistd.h>

namespace
{
using namespace processortest;
using Lock = SharedLockMonitor::Lock;
namespace fs = std::filesystem;

const auto* const juceEnvironment = ::testing::AddGlobalTestEnvironment (new JuceTestEnvironment);

class DesignSchedulingTest : public LockProtocolTest<>
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE (juce::MessageManager::getInstance()->isThisTheMessageThread());
        LockProtocolTest::SetUp();
    }

    /** Designs run by JUCE's message thread: each design takes the filters lock once to
        set its flag, and nothing else on that thread takes it in these tests. */
    static int designsOnMessageThread() { return SharedLockMonitor::holdsByMessageThread (Lock::filters); }

    /** Handles the message queue and returns how many designs that ran. */
    static int dispatchAndCountDesigns()
    {
        const int before = designsOnMessageThread();
        dispatchPendingMessages();
        return designsOnMessageThread() - before;
    }
};

TEST_F (DesignSchedulingTest, ManyRequestsBeforeTheMessageThreadRunsGiveOneDesign)
{
    SorvelAudioProcessor processor;
    SorvelAudioProcessorTestAccess access (processor);
    prepare (processor);
    ASSERT_TRUE (processor.isUpdatePending()); // the constructor's request

    runWithin (generousTimeout, "audio thread", [&] {
        EXPECT_FALSE (juce::MessageManager::getInstance()->isThisTheMessageThread());

        // A regrowth, a new rate, then the ready gate of every block: each asks for a design.
        for (int block = 0; block < 40; ++block)
            processNoise (processor, blockSize, block);

        for (int request = 0; request < 10; ++request)
            access.requestFilterUpdate();
    });

    // Nothing was designed on the audio thread: the regrowth's zeros are still there.
    EXPECT_TRUE (filterSpectraAreZero (access));
    EXPECT_FALSE (access.filtersReady());
    EXPECT_TRUE (processor.isUpdatePending());

    EXPECT_EQ (dispatchAndCountDesigns(), 1);
    EXPECT_TRUE (access.filtersReady());
    EXPECT_TRUE (filterSpectraAreDesigned (access));
    EXPECT_FALSE (processor.isUpdatePending());
    EXPECT_EQ (dispatchAndCountDesigns(), 0);
}

TEST_F (DesignSchedulingTest, ARequestDuringADesignGivesExactlyOneMore)
{
    SorvelAudioProcessor processor;
    SorvelAudioProcessorTestAccess access (processor);
    prepare (processor);
    ASSERT_TRUE (processor.isUpdatePending());

    const int designsBefore = designsOnMessageThread();
    std::atomic<bool> holding { false };
    std::atomic<bool> requestedDuringDesign { false };

    // Holds the processing lock, so that the message thread's design, once started, stays
    // inside it until requests from a third thread have been made.
    std::thread holder ([&] {
        auto& lock = access.processingSemaphore();
        const bool held = lock.wait();
        holding = true;
        const auto deadline = std::chrono::steady_clock::now() + generousTimeout;

        while (designsOnMessageThread() == designsBefore && std::chrono::steady_clock::now() < deadline)
            std::this_thread::sleep_for (std::chrono::milliseconds (1));

        if (designsOnMessageThread() == designsBefore + 1)
        {
            // Off the message thread, as the audio thread's requests come.
            std::thread requester ([&] {
                for (int request = 0; request < 5; ++request)
                    access.requestFilterUpdate();
            });
            requester.join();
            requestedDuringDesign = true;
        }

        if (held)
            lock.release();
    });

    while (! holding)
        std::this_thread::yield();

    // The holder gives the lock back in any case, at the latest after its time-out.
    dispatchPendingMessages();
    holder.join();

    ASSERT_TRUE (requestedDuringDesign);
    EXPECT_EQ (designsOnMessageThread() - designsBefore, 2);
    EXPECT_FALSE (processor.isUpdatePending());
    EXPECT_EQ (dispatchAndCountDesigns(), 0);
}

TEST_F (DesignSchedulingTest, AsynchronousDesignsRunOnTheMessageThreadUnderTheProtocol)
{
    SorvelAudioProcessor processor;
    SorvelAudioProcessorTestAccess access (processor);
    prepare (processor);
    dispatchPendingMessages();

    processNoise (processor, 2 * blockSize); // a regrowth, whose request goes to the message thread

    EXPECT_TRUE (filterSpectraAreZero (access));

    // One design: the flag under the filters lock, then the whole design under the processing lock.
    const int messageProcessing = SharedLockMonitor::holdsByMessageThread (Lock::processing);
    EXPECT_EQ (dispatchAndCountDesigns(), 1);
    EXPECT_EQ (SharedLockMonitor::holdsByMessageThread (Lock::processing), messageProcessing + 1);
    EXPECT_TRUE (filterSpectraAreDesigned (access));
}

//==============================================================================
// The host rule looks at the path of the running executable, so a small program is run
// from copies placed under folders of the names to try.
struct HostPath
{
    const char* folder;
    const char* executable;
    bool immediate;
};

std::ostream& operator<< (std::ostream& out, const HostPath& path)
{
    return out << '"' << path.folder << "/" << path.executable << '"';
}

std::map<std::string, int> parseReport (const std::string& output)
{
    std::map<std::string, int> values;
    std::istringstream lines (output);
    std::string line;

    while (std::getline (lines, line))
    {
        const auto equals = line.find ('=');
        if (equals != std::string::npos)
            values[line.substr (0, equals)] = std::stoi (line.substr (equals + 1));
    }

    return values;
}

class HostRule : public ::testing::TestWithParam<HostPath>
{
protected:
    void SetUp() override
    {
        root = fs::path (SORVEL_TEST_ARTEFACTS_DIR) / ("host-rule-" + std::to_string (getpid()));

        if (juce::String (root.string()).toLowerCase().contains ("wavelab"))
            GTEST_SKIP() << "the build folder's own name would trigger the rule";
    }

    void TearDown() override
    {
        std::error_code ignored;
        fs::remove_all (root, ignored);
    }

    /** The probe program under the given folder and name: a hard link where the file
        system allows, since the executable's path is what counts, else a copy. */
    fs::path placeProbe (const HostPath& path)
    {
        const auto folder = root / std::to_string (counter++) / path.folder;
        fs::create_directories (folder);
        const auto placed = folder / path.executable;

        std::error_code linkError;
        fs::create_hard_link (SORVEL_PROCESSOR_PROBE, placed, linkError);

        if (linkError)
            fs::copy_file (SORVEL_PROCESSOR_PROBE, placed);

        return placed;
    }

    fs::path root;
    int counter = 0;
};

TEST_P (HostRule, DecidesWhereDesignsRun)
{
    const auto path = GetParam();
    const auto probe = placeProbe (path);

    std::string output;
    ASSERT_EQ (ChildProcess::runProgram (probe.string(), { "host-rule" }, output, std::chrono::milliseconds (60000)), 0)
        << output;

    auto report = parseReport (output);
    const int immediate = path.immediate ? 1 : 0;

    // Immediate: the constructor's design ran inside the constructor, each later one on
    // the audio thread inside processBlock or requestFilterUpdate, and nothing waits for
    // the message thread. Otherwise every design waits for a message thread that, in
    // this program, never handles its queue.
    EXPECT_EQ (report.at ("audio-thread-is-message-thread"), 0);
    EXPECT_EQ (report.at ("designed-in-constructor"), immediate);
    EXPECT_EQ (report.at ("pending-after-constructor"), 1 - immediate);
    EXPECT_EQ (report.at ("designed-in-block"), immediate);
    EXPECT_EQ (report.at ("designed-in-request"), immediate);
    EXPECT_EQ (report.at ("pending-at-end"), 1 - immediate);
}

INSTANTIATE_TEST_SUITE_P (Table, HostRule,
                          ::testing::Values (HostPath { "opt/My WaveLab Folder", "host", true },
                                             HostPath { "wavelab", "host", true },
                                             HostPath { "WAVELAB", "host", true },
                                             HostPath { "apps/oldWaVeLaBcopy/bin", "host", true },
                                             HostPath { "plain", "WaveLabHost", true },
                                             HostPath { "WAVE LAB", "host", false },
                                             HostPath { "Wave_Lab", "host", false },
                                             HostPath { "wave/lab", "host", false },
                                             HostPath { "plain", "host", false }));
} // namespace
