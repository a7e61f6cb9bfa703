#include "ChildProcess.h"
#include "FftwMonitor.h"
#include "JuceTestEnvironment.h"
#include "LockProtocolTest.h"
#include "ProcessorTestHelpers.h"
#include "SharedLockMonitor.h"
#include "SharedMemory.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <memory>
#include <set>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include <dirent.h>
#include <fcntl.h>
#include <sys/resource.h>
#include <unistd.h>

namespace
{
using namespace processortest;
using Lock = SharedLockMonitor::Lock;
using std::chrono::milliseconds;

const auto* const juceEnvironment = ::testing::AddGlobalTestEnvironment (new JuceTestEnvironment);

constexpr milliseconds childTimeout { 60000 };

/** Waits for a condition that another thread or process brings about; false if it never
    comes. The limit only turns a hang into a failure. */
bool eventually (const std::function<bool()>& condition)
{
    const auto deadline = std::chrono::steady_clock::now() + generousTimeout;

    while (! condition())
    {
        if (std::chrono::steady_clock::now() >= deadline)
            return false;

        std::this_thread::sleep_for (milliseconds (1));
    }

    return true;
}

class SharedLocksTest : public LockProtocolTest<>
{
protected:
    void TearDown() override
    {
        // A test that failed with its holder still stalled has killed it on the way out.
        SharedLockMonitor::forgetStalledHolder();
        LockProtocolTest::TearDown();
    }

    /** An instance that has designed its filters at the test rate and processes blocks
        without asking for anything more. */
    static std::unique_ptr<SorvelAudioProcessor> readyProcessor()
    {
        auto processor = std::make_unique<SorvelAudioProcessor>();
        prepare (*processor);
        processNoise (*processor);
        dispatchPendingMessages();
        processor->getParameters()[SorvelAudioProcessor::tiltIndex]->setValue (0.5f);
        processNoise (*processor);
        return processor;
    }
};

// In both tests below the lock monitor does the checking, on tear-down: any two holders of
// the processing lock at once, or any transform or planning outside it, is a violation.
TEST_F (SharedLocksTest, TwoInstancesInOneProcessNeverWorkAtOnce)
{
    std::unique_ptr<SorvelAudioProcessor> instances[] = { readyProcessor(), readyProcessor() };
    std::atomic<bool> stop { false };
    std::atomic<int> blocks[2] = { 0, 0 };
    std::vector<std::thread> audioThreads;

    // The second instance's blocks keep growing, so that it also reallocates now and then.
    for (int i = 0; i < 2; ++i)
        audioThreads.emplace_back ([&, i] {
            for (int seed = 0; ! stop; ++seed)
            {
                processNoise (*instances[i], blockSize + i * (seed / 3), seed);
                ++blocks[i];
            }
        });

    const int designsBefore = SharedLockMonitor::holdsByMessageThread (Lock::filters);
    bool interleaved = true;

    // Each instance designs in turn on the message thread while both audio threads run;
    // every design waits until both have processed again since the last one.
    for (int round = 0; round < 8 && interleaved; ++round)
    {
        const int seen[] = { blocks[0].load(), blocks[1].load() };
        interleaved = eventually ([&] { return blocks[0] > seen[0] && blocks[1] > seen[1]; });

        SorvelAudioProcessorTestAccess (*instances[round % 2]).requestFilterUpdate();
        dispatchPendingMessages();
    }

    stop = true;
    for (auto& thread : audioThreads)
        thread.join();

    EXPECT_TRUE (interleaved);
    EXPECT_GE (SharedLockMonitor::holdsByMessageThread (Lock::filters) - designsBefore, 8);
    EXPECT_GT (SorvelAudioProcessorTestAccess (*instances[1]).allocatedBlockSize(), blockSize);
}

TEST_F (SharedLocksTest, TwoProcessesNeverWorkAtOnce)
{
    struct Progress
    {
        std::atomic<int> rounds[2];
    };

    constexpr int rounds = 12;
    SharedMemory<Progress> progress;
    auto processor = readyProcessor();
    const long holdsBefore = SharedLockMonitor::processingHoldsInAllProcesses();

    // Each child works on its own copy of the instance: an instance of its own process.
    // They keep in step, so that their designs and blocks interleave.
    const auto worker = [&] (int me) {
        return [&, me] {
            SorvelAudioProcessorTestAccess access (*processor);

            for (int round = 0; round < rounds; ++round)
            {
                if (! eventually ([&] { return progress->rounds[1 - me].load() >= round; }))
                    return 20;

                // The second child's blocks grow every round: a reallocation each time.
                for (int block = 0; block < 3; ++block)
                    processNoise (*processor, blockSize + me * round, block);

                access.computeFilters();

                progress->rounds[me] = round + 1;
            }

            return filterSpectraAreDesigned (access) ? 0 : 21;
        };
    };

    ChildProcess first (worker (0));
    ChildProcess second (worker (1));

    // This process keeps processing with its own instance meanwhile.
    std::atomic<bool> stop { false };
    std::thread audio ([&] {
        for (int seed = 0; ! stop; ++seed)
            processNoise (*processor, blockSize, seed);
    });

    EXPECT_EQ (first.finish (childTimeout), 0);
    EXPECT_EQ (second.finish (childTimeout), 0);
    stop = true;
    audio.join();

    // A design and at least three holds for blocks per round in each child.
    EXPECT_GE (SharedLockMonitor::processingHoldsInAllProcesses() - holdsBefore, 2 * rounds * 4);
}

TEST_F (SharedLocksTest, AProcessKilledWhileHoldingBlocksNeitherAnotherNorANewOne)
{
    struct Signals
    {
        std::atomic<int> goHolder, goThird, thirdReady;
    };

    SharedMemory<Signals> signals;
    auto processor = readyProcessor();

    // The third process: has the locks open through a descriptor of its own before the
    // holder takes them, and processes once it is told.
    ChildProcess third ([&] {
        SorvelAudioProcessorTestAccess access (*processor);
        processNoise (*processor);
        signals->thirdReady = 1;

        if (! eventually ([&] { return signals->goThird.load() == 1; }))
            return 20;

        for (int block = 0; block < 3; ++block)
            processNoise (*processor, blockSize, block);

        access.computeFilters();
        processNoise (*processor);
        return 0;
    });
    ASSERT_TRUE (eventually ([&] { return signals->thirdReady.load() == 1; }));

    // The holder stops for good in the middle of a design, inside the processing lock.
    ChildProcess holder ([&] {
        if (! eventually ([&] { return signals->goHolder.load() == 1; }))
            return 20;

        SorvelAudioProcessorTestAccess (*processor).computeFilters();
        return 21;
    });
    SharedLockMonitor::stallInsideNextProcessingHold (holder.pid());
    signals->goHolder = 1;
    ASSERT_TRUE (eventually ([&] { return SharedLockMonitor::hasStalledInsideProcessingHold (holder.pid()); }));

    // The third process now waits for the lock...
    signals->goThird = 1;
    ASSERT_TRUE (eventually ([] { return SharedLockMonitor::processingWaiters() >= 1; }));
    EXPECT_TRUE (third.isRunning());

    // ...and gets it once the holder dies.
    SharedLockMonitor::forgetStalledHolder();
    holder.kill();
    EXPECT_EQ (third.finish (childTimeout), 0);

    // Nor does the dead holder stop a process started afterwards...
    ChildProcess newcomer ([] {
        auto fresh = std::make_unique<SorvelAudioProcessor>();
        SorvelAudioProcessorTestAccess access (*fresh);
        prepare (*fresh);
        processNoise (*fresh);
        access.computeFilters();
        processNoise (*fresh);
        return filterSpectraAreDesigned (access) ? 0 : 22;
    });
    EXPECT_EQ (newcomer.finish (childTimeout), 0);

    // ...or this one, which had the locks open all along.
    runWithin (generousTimeout, "processing after the holder died", [&] { processNoise (*processor); });
}

//==============================================================================
// An instance whose locks cannot be opened: nothing allocated, nothing designed, audio
// passed through untouched, no lock left held, until a switch-on by the host finds the
// locks openable. Provoked in children whose limit on open files leaves a chosen number of
// descriptors spare.
struct LockReport
{
    std::atomic<int> processingOpened, filtersOpened, locksOpened;
};

int highestOpenDescriptor()
{
    int highest = -1;
    DIR* fds = opendir ("/proc/self/fd");

    if (fds == nullptr)
        return -1;

    while (const dirent* entry = readdir (fds))
        if (entry->d_name[0] != '.' && std::atoi (entry->d_name) != dirfd (fds))
            highest = std::max (highest, std::atoi (entry->d_name));

    closedir (fds);
    return highest;
}

/** Takes every free descriptor below the highest one in use, so that a limit counts the
    spare ones exactly. */
void fillDescriptorHoles()
{
    const int highest = highestOpenDescriptor();

    for (;;)
    {
        const int fd = open ("/dev/null", O_RDONLY | O_CLOEXEC);

        if (fd < 0)
            return;

        if (fd > highest)
        {
            close (fd);
            return;
        }
    }
}

bool passesThroughUntouched (SorvelAudioProcessor& processor)
{
    for (const int length : { blockSize, 4096, 0, 100 })
    {
        const auto input = noiseBlock (length, length + 1);
        auto block = input;
        process (processor, block);

        for (int ch = 0; ch < 2; ++ch)
            for (int i = 0; i < length; ++i)
                if (block.getSample (ch, i) != input.getSample (ch, i))
                    return false;
    }

    return true;
}

bool holdsNoBuffersAndNoPlans (SorvelAudioProcessorTestAccess& access)
{
    return access.allocatedBlockSize() == 0 && access.inputFifo (0) == nullptr && access.dryDelayLine (1) == nullptr
           && access.targetSpectrum() == nullptr && access.positiveTiltLinear() == nullptr
           && access.blockFft().getSize() == 0 && access.cepstrumFft().getSize() == 0;
}

bool noLockHeld()
{
    return ! SharedLockMonitor::thisThreadHolds (Lock::processing) && ! SharedLockMonitor::thisThreadHolds (Lock::filters)
           && SharedLockMonitor::processingHolders() == 0;
}

int instanceWithSpareDescriptors (int spare, LockReport& report)
{
    fillDescriptorHoles();

    rlimit normal {};
    getrlimit (RLIMIT_NOFILE, &normal);
    const rlimit tight { static_cast<rlim_t> (highestOpenDescriptor() + 1 + spare), normal.rlim_max };

    if (setrlimit (RLIMIT_NOFILE, &tight) != 0)
        return 10;

    const long plansBefore = FftwMonitor::plansMade();
    auto processor = std::make_unique<SorvelAudioProcessor>();

    SorvelAudioProcessorTestAccess access (*processor);
    report.processingOpened = access.processingSemaphore().isValid() ? 1 : 0;
    report.filtersOpened = access.filtersSemaphore().isValid() ? 1 : 0;
    report.locksOpened = access.locksOpened() ? 1 : 0;

    if (access.locksOpened())
    {
        setrlimit (RLIMIT_NOFILE, &normal);
        return 0; // an ordinary instance, as every other test has
    }

    if (! holdsNoBuffersAndNoPlans (access) || FftwMonitor::plansMade() != plansBefore)
        return 11;
    if (processor->isUpdatePending() || access.filtersReady())
        return 12;

    // Switched on while the locks still cannot be opened, with every parameter set to
    // change the sound: nothing may.
    prepare (*processor);
    const std::pair<int, float> settings[] = { { SorvelAudioProcessor::tiltIndex, 1.0f },
                                               { SorvelAudioProcessor::trimIndex, 6.0f },
                                               { SorvelAudioProcessor::lowIndex, 6.0f },
                                               { SorvelAudioProcessor::highIndex, 3.0f } };
    for (const auto& [index, value] : settings)
        processor->getParameters()[index]->setValue (value);

    const bool untouched = passesThroughUntouched (*processor);
    setrlimit (RLIMIT_NOFILE, &normal);

    if (access.locksOpened() || ! untouched)
        return 13;
    if (! holdsNoBuffersAndNoPlans (access) || processor->isUpdatePending() || access.filtersReady())
        return 14;
    if (! noLockHeld())
        return 15;

    // Blocks alone never open the locks: that would touch the file system on the audio thread.
    if (! passesThroughUntouched (*processor) || access.locksOpened())
        return 19;

    // The next switch-on opens them, and the instance does what construction would have:
    // buffers for the host's block size and a request for a design.
    prepare (*processor);
    if (! access.locksOpened() || access.allocatedBlockSize() != blockSize || ! processor->isUpdatePending())
        return 20;

    // A forked child's message thread never handles its queue: the design runs here.
    processNoise (*processor);
    access.computeFilters();
    auto block = noiseBlock (blockSize, 5);
    const auto input = block;
    process (*processor, block);
    if (! filterSpectraAreDesigned (access) || block.getSample (0, 100) == input.getSample (0, 100))
        return 21;
    if (! noLockHeld())
        return 22;

    processor.reset();

    if (! noLockHeld())
        return 16;

    // The locks are free for the next instance of this process.
    auto next = std::make_unique<SorvelAudioProcessor>();
    SorvelAudioProcessorTestAccess nextAccess (*next);
    if (! nextAccess.locksOpened())
        return 17;
    prepare (*next);
    processNoise (*next);
    nextAccess.computeFilters();
    processNoise (*next);
    return noLockHeld() && filterSpectraAreDesigned (nextAccess) ? 0 : 18;
}

TEST_F (SharedLocksTest, AnInstanceWhoseLocksCannotBeOpenedPassesAudioThroughUntilASwitchOnOpensThem)
{
    SharedMemory<LockReport> reports[8];
    std::set<std::pair<int, int>> openedStates;

    for (int spare = 0; spare < 8; ++spare)
    {
        SCOPED_TRACE ("spare descriptors: " + std::to_string (spare));
        auto& report = *reports[spare];
        ChildProcess child ([spare, &report] { return instanceWithSpareDescriptors (spare, report); });

        EXPECT_EQ (child.finish (childTimeout), 0);
        EXPECT_EQ (report.locksOpened.load(), report.processingOpened.load() & report.filtersOpened.load());
        openedStates.insert ({ report.processingOpened.load(), report.filtersOpened.load() });
    }

    // Neither lock, the processing lock alone, and both were each seen.
    EXPECT_EQ (openedStates, (std::set<std::pair<int, int>> { { 0, 0 }, { 1, 0 }, { 1, 1 } }));
}

TEST_F (SharedLocksTest, InstancesKeepOneLockWhenTheRuntimeDirectoryChangesBetweenThem)
{
    // Two private runtime directories, as a host that changes XDG_RUNTIME_DIR between the
    // creation of two instances would give them.
    char first[] = "/tmp/sorvel-runtime-a-XXXXXX";
    char second[] = "/tmp/sorvel-runtime-b-XXXXXX";
    ASSERT_NE (mkdtemp (first), nullptr);
    ASSERT_NE (mkdtemp (second), nullptr);

    const char* const old = std::getenv ("XDG_RUNTIME_DIR");
    const std::string previous = old != nullptr ? old : "";

    setenv ("XDG_RUNTIME_DIR", first, 1);
    auto one = std::make_unique<SorvelAudioProcessor>();
    setenv ("XDG_RUNTIME_DIR", second, 1);
    auto other = std::make_unique<SorvelAudioProcessor>();

    if (old != nullptr)
        setenv ("XDG_RUNTIME_DIR", previous.c_str(), 1);
    else
        unsetenv ("XDG_RUNTIME_DIR");

    SorvelAudioProcessorTestAccess oneAccess (*one), otherAccess (*other);
    ASSERT_TRUE (oneAccess.locksOpened());
    ASSERT_TRUE (otherAccess.locksOpened());
    EXPECT_EQ (oneAccess.processingSemaphore().path(), otherAccess.processingSemaphore().path());
    EXPECT_EQ (oneAccess.filtersSemaphore().path(), otherAccess.filtersSemaphore().path());

    // While one instance holds a lock, the other waits for it.
    for (auto lock : { &SorvelAudioProcessorTestAccess::processingSemaphore, &SorvelAudioProcessorTestAccess::filtersSemaphore })
    {
        auto& held = (oneAccess.*lock)();
        auto& wanted = (otherAccess.*lock)();
        ASSERT_TRUE (held.wait());

        std::atomic<bool> taken { false };
        std::thread waiter ([&] {
            if (wanted.wait())
            {
                taken = true;
                wanted.release();
            }
        });

        std::this_thread::sleep_for (milliseconds (200));
        EXPECT_FALSE (taken) << "both instances held " << held.path() << " and " << wanted.path() << " at once";
        held.release();
        waiter.join();
        EXPECT_TRUE (taken);
    }

    one.reset();
    other.reset();
    std::error_code ignored;
    std::filesystem::remove_all (first, ignored);
    std::filesystem::remove_all (second, ignored);
}
} // namespace
