/*
 * Tests how the processor sizes, clears, releases and regrows its buffers and FFT plans, using
 * test access to read its internals. Allocation, FFTW and lock monitors count blocks, plans and
 * lock holds, and they inject failures on the calling thread. busyProcessor builds an instance
 * whose filters are designed and whose buffers hold noise, so a later clearing is visible. The
 * failure tests arm a shortage, process one block and disarm. They then check that the block is
 * silent, that no buffers or locks are left, and that a later block recovers.
 */
#include "AllocationFaults.h"
#include "ChildProcess.h"
#include "FftwMonitor.h"
#include "JuceTestEnvironment.h"
#include "LockProtocolTest.h"
#include "ProcessorTestHelpers.h"
#include "SharedLockMonitor.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <fstream>
#include <memory>
#include <ostream>
#include <string>

#include <sys/resource.h>
#include <unistd.h>

namespace
{
using namespace processortest;
using Lock = SharedLockMonitor::Lock;

// AddGlobalTestEnvironment takes ownership of the environment; the pointer is kept only so the
// registration runs during static initialisation.
const auto* const juceEnvironment = ::testing::AddGlobalTestEnvironment (new JuceTestEnvironment);

// The cepstrum transform is expected to keep this length whatever the block size.
constexpr int cepstrumLength = 16384;

class BuffersTest : public LockProtocolTest<>
{
protected:
    /** A processor that has designed its filters and run noise through every buffer. */
    static std::unique_ptr<SorvelAudioProcessor> busyProcessor()
    {
        auto processor = std::make_unique<SorvelAudioProcessor>();
        prepare (*processor);
        processNoise (*processor);
        dispatchPendingMessages();

        // Switches the linPhase parameter on after the first design, so the four blocks below run
        // with it set.
        processor->getParameters()[SorvelAudioProcessor::linPhaseIndex]->setValue (1.0f);

        for (int block = 0; block < 4; ++block)
        {
            // Alternates the tilt between 0.8 and -0.6 from block to block, so both signs of tilt
            // are used across the four blocks.
            processor->getParameters()[SorvelAudioProcessor::tiltIndex]->setValue (block % 2 == 0 ? 0.8f : -0.6f);
            processNoise (*processor, blockSize, block);
        }

        return processor;
    }
};

void expectNoLockHeld()
{
    EXPECT_FALSE (SharedLockMonitor::thisThreadHolds (Lock::processing));
    EXPECT_FALSE (SharedLockMonitor::thisThreadHolds (Lock::filters));
    // No thread at all may hold the processing lock, not just the calling one.
    EXPECT_EQ (SharedLockMonitor::processingHolders(), 0);
}

/** Every buffer and spectrum of the processor is released. */
void expectBuffersReleased (const SorvelAudioProcessorTestAccess& access)
{
    for (int ch = 0; ch < 2; ++ch)
    {
        EXPECT_EQ (access.inputFifo (ch), nullptr);
        EXPECT_EQ (access.positiveTiltOutput (ch), nullptr);
        EXPECT_EQ (access.negativeTiltOutput (ch), nullptr);
        EXPECT_EQ (access.dryDelayLine (ch), nullptr);
    }

    // Of the time buffers, only timeBufferA is checked here.
    EXPECT_EQ (access.timeBufferA(), nullptr);

    for (const auto* spectrum : { access.targetSpectrum(), access.frameSpectrum(),
                                  access.positiveProductSpectrum(), access.negativeProductSpectrum(),
                                  access.positiveTiltLinear(), access.negativeTiltLinear(),
                                  access.positiveTiltMinPhase(), access.negativeTiltMinPhase() })
        EXPECT_EQ (spectrum, nullptr);
}

/** Every length, counter and buffer as an allocation for a block of the given length leaves them. */
void expectFreshAllocation (const SorvelAudioProcessorTestAccess& access, int block)
{
    // Worked case for block 1024: the FIFO is 7524 samples, the dry delay is 4273, and with
    // fftSize 8192 there are 4097 bins.
    const int outputLength = block;
    const int fifoLength = block + 6500;
    const int dryLength = block + 3249;
    const int bins = access.fftSize() / 2 + 1;

    EXPECT_EQ (access.allocatedBlockSize(), block);
    EXPECT_EQ (access.outputLength(), outputLength);
    EXPECT_EQ (access.fifoLength(), fifoLength);
    EXPECT_EQ (access.dryDelayLength(), dryLength);
    // The fill starts one below the 6500 extra samples the FIFO has beyond the block.
    EXPECT_EQ (access.fifoFill(), 6499);
    EXPECT_EQ (access.outputAvailable(), 0);
    EXPECT_EQ (access.blockFft().getSize(), static_cast<size_t> (access.fftSize()));
    EXPECT_EQ (access.cepstrumFft().getSize(), static_cast<size_t> (cepstrumLength));

    for (int ch = 0; ch < 2; ++ch)
    {
        SCOPED_TRACE ("channel " + std::to_string (ch));
        ASSERT_NE (access.inputFifo (ch), nullptr);
        EXPECT_TRUE (allZero (access.inputFifo (ch), fifoLength));
        EXPECT_TRUE (allZero (access.positiveTiltOutput (ch), outputLength));
        EXPECT_TRUE (allZero (access.negativeTiltOutput (ch), outputLength));
        EXPECT_TRUE (allZero (access.dryDelayLine (ch), dryLength));
    }

    // Only two channels are allocated; the test expects a third channel index to give no FIFO.
    EXPECT_EQ (access.inputFifo (2), nullptr);

    const std::pair<const char*, SorvelAudioProcessor::Complex*> spectra[] = {
        { "targetSpectrum", access.targetSpectrum() },
        { "frameSpectrum", access.frameSpectrum() },
        { "positiveProductSpectrum", access.positiveProductSpectrum() },
        { "negativeProductSpectrum", access.negativeProductSpectrum() },
        { "positiveTiltLinear", access.positiveTiltLinear() },
        { "negativeTiltLinear", access.negativeTiltLinear() },
        { "positiveTiltMinPhase", access.positiveTiltMinPhase() },
        { "negativeTiltMinPhase", access.negativeTiltMinPhase() },
    };

    // ASSERT_NE leaves the function on the first null spectrum, so the spectra after it go
    // unchecked.
    for (const auto& [name, spectrum] : spectra)
    {
        ASSERT_NE (spectrum, nullptr) << name;
        EXPECT_TRUE (allZero (spectrum, bins)) << name;
    }
}

//==============================================================================
struct WorkedSizes
{
    // A block length and the transform length an allocation for it must choose.
    int block, fftSize;
};

std::ostream& operator<< (std::ostream& out, const WorkedSizes& row)
{
    // Only the block is printed, which is enough to tell the parameter rows apart in failure
    // messages.
    return out << "block " << row.block;
}

class WorkedValues : public BuffersTest, public ::testing::WithParamInterface<WorkedSizes>
{
};

TEST_P (WorkedValues, AllocationSizesEveryBufferAndClearsIt)
{
    const auto row = GetParam();
    SorvelAudioProcessor processor;
    SorvelAudioProcessorTestAccess access (processor);

    // Let the constructor's request run, so that the request below is the allocation's own.
    dispatchPendingMessages();
    ASSERT_FALSE (processor.isUpdatePending());

    access.allocateBuffers (row.block);

    EXPECT_EQ (access.fftSize(), row.fftSize);
    expectFreshAllocation (access, row.block);
    // The first dispatch above cleared the constructor's request, so this pending request must
    // come from allocateBuffers.
    EXPECT_TRUE (processor.isUpdatePending());
    expectNoLockHeld();
}

// The rows straddle each step. Block 0 through 1693 give 8192, 1694 through 9885 give 16384, and
// 9886 gives 32768.
INSTANTIATE_TEST_SUITE_P (Table, WorkedValues,
                          ::testing::Values (WorkedSizes { 0, 8192 }, WorkedSizes { 64, 8192 }, WorkedSizes { 512, 8192 },
                                             WorkedSizes { 1024, 8192 }, WorkedSizes { 1693, 8192 },
                                             WorkedSizes { 1694, 16384 }, WorkedSizes { 4096, 16384 },
                                             WorkedSizes { 9885, 16384 }, WorkedSizes { 9886, 32768 }));

TEST_F (BuffersTest, ConstructionSizesTheBuffersForAnEmptyBlockAndRequestsADesign)
{
    SorvelAudioProcessor processor;
    SorvelAudioProcessorTestAccess access (processor);

    EXPECT_TRUE (access.locksOpened());
    EXPECT_EQ (access.fftSize(), 8192);
    expectFreshAllocation (access, 0);
    EXPECT_TRUE (processor.isUpdatePending());
    // While the construction's request is still queued, no design has made the filters ready.
    EXPECT_FALSE (access.filtersReady());
}

TEST_F (BuffersTest, ReallocationStartsFromNothing)
{
    for (const int block : { 1024, 3000 }) // the same transform length, then a longer one
    {
        SCOPED_TRACE ("block " + std::to_string (block));
        auto processor = busyProcessor();
        SorvelAudioProcessorTestAccess access (*processor);
        ASSERT_TRUE (filterSpectraAreDesigned (access));
        // Noise has reached the dry delay line, so finding it zeroed afterwards proves the
        // reallocation cleared it.
        ASSERT_FALSE (allZero (access.dryDelayLine (0), access.dryDelayLength()));

        access.allocateBuffers (block);

        expectFreshAllocation (access, block);
        EXPECT_TRUE (access.filtersReady()); // left alone: a design has started before
    }
}

//==============================================================================
struct Regrowth
{
    int from, to;
    // The lengths of the plans that the second allocation must create; an empty list means no plan
    // is made.
    std::vector<int> newPlanLengths;
};

std::ostream& operator<< (std::ostream& out, const Regrowth& row)
{
    return out << row.from << " to " << row.to;
}

class TransformPlans : public BuffersTest, public ::testing::WithParamInterface<Regrowth>
{
};

TEST_P (TransformPlans, AreMadeAgainOnlyForANewTransformLength)
{
    const auto row = GetParam();
    SorvelAudioProcessor processor;
    SorvelAudioProcessorTestAccess access (processor);
    access.allocateBuffers (row.from);

    // Called first to drop the plan lengths recorded so far, so the comparison sees only plans
    // made by the second allocation.
    FftwMonitor::takePlanLengthsOfThisThread();
    const long destroyedBefore = FftwMonitor::plansDestroyed();

    access.allocateBuffers (row.to);

    // The cepstrum transform keeps its plans throughout; the block transform's are
    // replaced, all four, exactly when its length changes.
    EXPECT_EQ (FftwMonitor::takePlanLengthsOfThisThread(), row.newPlanLengths);
    // As many plans are destroyed as are made, so the old block plans are replaced one for one.
    EXPECT_EQ (FftwMonitor::plansDestroyed() - destroyedBefore, static_cast<long> (row.newPlanLengths.size()));
    EXPECT_EQ (access.blockFft().getSize(), static_cast<size_t> (access.fftSize()));
    EXPECT_EQ (access.cepstrumFft().getSize(), static_cast<size_t> (cepstrumLength));
}

// 1693 to 1694 crosses from 8192 to 16384, so four new plans are made; 512 to 9886 jumps straight
// to 32768. 1694 to 9885 stays at 16384, so nothing is replanned.
INSTANTIATE_TEST_SUITE_P (Table, TransformPlans,
                          ::testing::Values (Regrowth { 0, 512, {} }, Regrowth { 512, 1693, {} },
                                             Regrowth { 1693, 1694, { 16384, 16384, 16384, 16384 } },
                                             Regrowth { 1694, 9885, {} },
                                             Regrowth { 512, 9886, { 32768, 32768, 32768, 32768 } }));

TEST_F (BuffersTest, ConstructionPlansBothTransforms)
{
    FftwMonitor::takePlanLengthsOfThisThread();
    SorvelAudioProcessor processor;

    auto lengths = FftwMonitor::takePlanLengthsOfThisThread();
    // Sorted, because only the count of each length is asserted, not the order of creation: four
    // at the 8192 block length and four at the cepstrum length.
    std::sort (lengths.begin(), lengths.end());
    EXPECT_EQ (lengths, (std::vector<int> { 8192, 8192, 8192, 8192, 16384, 16384, 16384, 16384 }));
}

//==============================================================================
TEST_F (BuffersTest, FreeingTwiceOnlyTakesTheLockTheSecondTime)
{
    auto processor = busyProcessor();
    SorvelAudioProcessorTestAccess access (*processor);
    const int fftSize = access.fftSize();

    access.freeBuffers();

    expectBuffersReleased (access);
    EXPECT_EQ (access.fifoLength(), 0);
    EXPECT_EQ (access.outputLength(), 0);

    // Kept through a release: the block size, the transform length, the counters and the plans.
    EXPECT_EQ (access.allocatedBlockSize(), blockSize);
    EXPECT_EQ (access.fftSize(), fftSize);
    EXPECT_EQ (access.fifoFill(), 6499);
    EXPECT_EQ (access.outputAvailable(), 0);
    EXPECT_EQ (access.blockFft().getSize(), static_cast<size_t> (fftSize));

    // Counts are taken after the first release, so the checks below measure only the second
    // freeBuffers.
    const int processingHolds = SharedLockMonitor::holdsOnThisThread (Lock::processing);
    const int filtersHolds = SharedLockMonitor::holdsOnThisThread (Lock::filters);
    const long livePlans = FftwMonitor::plansMade() - FftwMonitor::plansDestroyed();

    access.freeBuffers();

    // The second release takes the processing lock once more, never the filters lock, and leaves
    // the plans alive.
    EXPECT_EQ (SharedLockMonitor::holdsOnThisThread (Lock::processing), processingHolds + 1);
    EXPECT_EQ (SharedLockMonitor::holdsOnThisThread (Lock::filters), filtersHolds);
    EXPECT_EQ (FftwMonitor::plansMade() - FftwMonitor::plansDestroyed(), livePlans);
    EXPECT_EQ (access.allocatedBlockSize(), blockSize);
    EXPECT_EQ (access.fifoLength(), 0);
    expectNoLockHeld();

    processor.reset(); // the destructor frees a third time
    expectNoLockHeld();
}

//==============================================================================
/** What a closed instance must have given back: memory, FFTW buffers and plans. */
struct Leftovers
{
    long blocks, fftwBuffers, plans;

    static Leftovers now()
    {
        // Queued messages run before counting, so anything they allocate or free is included in
        // the snapshot.
        dispatchPendingMessages();
        return { AllocationFaults::liveBlocks(), FftwMonitor::liveBuffers(),
                 FftwMonitor::plansMade() - FftwMonitor::plansDestroyed() };
    }

    bool operator== (const Leftovers& other) const
    {
        return blocks == other.blocks && fftwBuffers == other.fftwBuffers && plans == other.plans;
    }
};

std::ostream& operator<< (std::ostream& out, const Leftovers& l)
{
    return out << l.blocks << " blocks, " << l.fftwBuffers << " FFTW buffers, " << l.plans << " plans";
}

TEST_F (BuffersTest, AnInstanceNeverProcessingGivesEverythingBack)
{
    // JUCE sets up some things of its own with the first instance of a process.
    std::make_unique<SorvelAudioProcessor>().reset();

    const auto before = Leftovers::now();
    // Filter-lock holds by the message thread serve as the count of designs that have run.
    const int designsBefore = SharedLockMonitor::holdsByMessageThread (Lock::filters);

    auto processor = std::make_unique<SorvelAudioProcessor>();
    EXPECT_TRUE (processor->isUpdatePending());
    processor.reset();

    // The pending request went with the instance: handling the queue designs nothing.
    EXPECT_EQ (Leftovers::now(), before);
    EXPECT_EQ (SharedLockMonitor::holdsByMessageThread (Lock::filters), designsBefore);
    expectNoLockHeld();
}

TEST_F (BuffersTest, OpeningAndClosingInstancesLeavesNothingBehind)
{
    // A warm-up instance runs first, so anything set up once per process is already in the
    // baseline.
    busyProcessor().reset();
    const auto before = Leftovers::now();

    // Each round overlaps two instances; the second is prepared at 44100 Hz with 2048-sample
    // blocks.
    for (int round = 0; round < 12; ++round)
    {
        auto first = busyProcessor();
        auto second = std::make_unique<SorvelAudioProcessor>();
        prepare (*second, 44100.0, 2048);
        processNoise (*second, 2048);

        // Messages are dispatched only in even rounds, so half the rounds close instances whose
        // requests are still queued.
        if (round % 2 == 0)
            dispatchPendingMessages();

        second.reset();
        first.reset();
    }

    EXPECT_EQ (Leftovers::now(), before);
    expectNoLockHeld();
}

//==============================================================================
// Memory that cannot be had during a regrowth: the block stays silent, the instance holds
// no buffers and no lock, and a later block regrows and processes normally.
enum class Shortage
{
    heapBlock,   // the nth buffer of the processor's own
    fftwBuffer,  // the nth buffer of the new block transform
    fftwPlan     // the nth plan of the new block transform
};

struct FailurePoint
{
    Shortage shortage;
    int nth;
};

std::ostream& operator<< (std::ostream& out, const FailurePoint& point)
{
    // Indexed by the enum's value, so this array must follow the enum's order.
    const char* names[] = { "heap block", "FFTW buffer", "FFTW plan" };
    return out << names[static_cast<int> (point.shortage)] << " " << point.nth;
}

void arm (const FailurePoint& point)
{
    switch (point.shortage)
    {
        // Heap failures count only allocations of 1024 bytes or more; smaller ones pass and do not
        // use up the count.
        case Shortage::heapBlock: AllocationFaults::failNthOnThisThread (point.nth, 1024); break;
        case Shortage::fftwBuffer: FftwMonitor::failNthBufferOnThisThread (point.nth); break;
        case Shortage::fftwPlan: FftwMonitor::failNthPlanOnThisThread (point.nth); break;
    }
}

void disarm()
{
    AllocationFaults::disarmOnThisThread();
    // Zero is the value used here to disarm both FFTW counters.
    FftwMonitor::failNthBufferOnThisThread (0);
    FftwMonitor::failNthPlanOnThisThread (0);
}

void expectNoBuffers (const SorvelAudioProcessorTestAccess& access)
{
    // A negative allocated block size is what these tests read as holding no buffers.
    EXPECT_LT (access.allocatedBlockSize(), 0);
    expectBuffersReleased (access);
}

bool isSilent (const juce::AudioBuffer<float>& block)
{
    for (int ch = 0; ch < block.getNumChannels(); ++ch)
        if (! allZero (block.getReadPointer (ch), block.getNumSamples()))
            return false;

    return true;
}

bool isFiniteAndAudible (const juce::AudioBuffer<float>& block)
{
    for (int ch = 0; ch < block.getNumChannels(); ++ch)
        for (int i = 0; i < block.getNumSamples(); ++i)
            if (! std::isfinite (block.getSample (ch, i)))
                return false;

    // Besides every sample being finite, the peak magnitude must exceed 0.01, so a near-silent
    // block fails.
    return block.getMagnitude (0, block.getNumSamples()) > 0.01f;
}

class OutOfMemory : public BuffersTest, public ::testing::WithParamInterface<FailurePoint>
{
};

TEST_P (OutOfMemory, DuringARegrowthLeavesTheBlockSilentAndNoLockHeld)
{
    constexpr int longBlock = 4096; // a new transform length: the block transform is planned anew
    auto processor = busyProcessor();
    SorvelAudioProcessorTestAccess access (*processor);
    auto block = noiseBlock (longBlock, 7);
    int seen = 0;

    runWithin (generousTimeout, "regrowth without memory", [&] {
        arm (GetParam());
        process (*processor, block);
        // Read before disarm, while the count still belongs to this arming.
        seen = AllocationFaults::seenSinceArming();
        disarm();
        expectNoLockHeld();
    });

    // Only heap shortages are counted by AllocationFaults, so this check that the fault fired
    // applies to them alone.
    if (GetParam().shortage == Shortage::heapBlock)
    {
        ASSERT_GE (seen, GetParam().nth) << "the failure was never injected";
    }

    EXPECT_TRUE (isSilent (block));
    expectNoBuffers (access);

    // The next block asks again, and gets its buffers and a design.
    auto next = noiseBlock (longBlock, 8);
    runWithin (generousTimeout, "regrowth after a shortage", [&] { process (*processor, next); });
    // The retry allocates for the 4096-sample block, which needs a 16384-length transform.
    EXPECT_EQ (access.allocatedBlockSize(), longBlock);
    EXPECT_EQ (access.fftSize(), 16384);
    // The design runs only when the message thread handles the queued request.
    dispatchPendingMessages();
    EXPECT_TRUE (filterSpectraAreDesigned (access));

    auto processed = noiseBlock (longBlock, 9);
    runWithin (generousTimeout, "processing after a shortage", [&] { process (*processor, processed); });
    EXPECT_TRUE (isFiniteAndAudible (processed));
}

std::vector<FailurePoint> failurePoints()
{
    std::vector<FailurePoint> points;

    // Two channels of four buffers, three time buffers and nine spectra make 20, so each nth fails
    // a different allocation.
    for (int nth = 1; nth <= 20; ++nth) // 4 buffers per channel, 3 time buffers, 9 spectra
        points.push_back ({ Shortage::heapBlock, nth });

    for (int nth = 1; nth <= 5; ++nth)
        points.push_back ({ Shortage::fftwBuffer, nth });

    // Four plans, matching the four block-transform plans a new transform length creates.
    for (int nth = 1; nth <= 4; ++nth)
        points.push_back ({ Shortage::fftwPlan, nth });

    return points;
}

INSTANTIATE_TEST_SUITE_P (EveryAllocation, OutOfMemory, ::testing::ValuesIn (failurePoints()));

TEST_F (BuffersTest, WhileMemoryStaysShortEveryBlockIsSilentEvenAnEmptyOne)
{
    auto processor = busyProcessor();
    SorvelAudioProcessorTestAccess access (*processor);
    processor->getParameters()[SorvelAudioProcessor::linPhaseIndex]->setValue (1.0f);

    runWithin (generousTimeout, "blocks without memory", [&] {
        AllocationFaults::failAllOnThisThread (1024);

        // Empty blocks are included, so even a zero-length block must retry the allocation and
        // stay silent.
        for (const int length : { 4096, 0, 600, 0, 5000 })
        {
            SCOPED_TRACE ("block of " + std::to_string (length));
            auto block = noiseBlock (length, length);
            const int attempts = AllocationFaults::seenSinceArming();
            process (*processor, block);
            // Each block must attempt at least one more large allocation than before it.
            EXPECT_GT (AllocationFaults::seenSinceArming(), attempts); // every block asks again
            EXPECT_TRUE (isSilent (block));
            expectNoBuffers (access);
            expectNoLockHeld();
        }

        AllocationFaults::disarmOnThisThread();

        // Once disarmed, an empty block is processed to let the regrowth succeed.
        auto block = noiseBlock (0);
        process (*processor, block);
    });

    // An empty block is enough to get the buffers back, for the host's block size.
    EXPECT_EQ (access.allocatedBlockSize(), blockSize);
    // Runs the design requested by the successful regrowth.
    dispatchPendingMessages();

    // In linear-phase mode both paths start with 3249 samples of silence after a regrowth.
    auto processed = noiseBlock (blockSize, 3);
    runWithin (generousTimeout, "processing after a shortage", [&] {
        // Only the last of eight blocks is checked, so the start-up silence has passed.
        for (int block = 0; block < 8; ++block)
        {
            processed = noiseBlock (blockSize, block);
            process (*processor, processed);
        }
    });
    EXPECT_TRUE (isFiniteAndAudible (processed));
}

TEST_F (BuffersTest, ARegrowthThatCannotTakeTheLockTouchesNothing)
{
    auto processor = busyProcessor();
    SorvelAudioProcessorTestAccess access (*processor);
    const float* fifo = access.inputFifo (0);
    auto block = noiseBlock (4096);

    runWithin (generousTimeout, "a regrowth without the lock", [&] {
        // Makes the next attempt on the processing lock from this thread fail, so the regrowth
        // cannot start.
        SharedLockMonitor::failProcessingLocksOnThisThread (1);
        process (*processor, block);
        SharedLockMonitor::failProcessingLocksOnThisThread (0);
        expectNoLockHeld();
    });

    EXPECT_TRUE (isSilent (block));
    EXPECT_EQ (access.allocatedBlockSize(), blockSize);
    // The same FIFO pointer shows the old buffers were neither freed nor replaced.
    EXPECT_EQ (access.inputFifo (0), fifo);
    EXPECT_TRUE (filterSpectraAreDesigned (access));

    // With the lock available again, the next 4096-sample block regrows as usual.
    runWithin (generousTimeout, "the next regrowth", [&] { processNoise (*processor, 4096); });
    EXPECT_EQ (access.allocatedBlockSize(), 4096);
}

TEST_F (BuffersTest, AnAddressSpaceLimitFailsAHugeRegrowthCleanly)
{
    auto processor = busyProcessor();

    // The address-space limit is applied in a child process, so it never constrains the test
    // runner itself; each nonzero exit code names the check that failed.
    ChildProcess child ([&processor] {
        SorvelAudioProcessorTestAccess access (*processor);
        // 1 << 23 is 8388608 samples per channel.
        constexpr int hugeBlock = 1 << 23;
        auto huge = noiseBlock (hugeBlock, 5);

        // Room for the small things, not for the buffers of the huge block.
        long pages = 0;
        // The first field of statm is the process's current size in pages.
        std::ifstream ("/proc/self/statm") >> pages;
        // The limit is the current size plus 96 << 20 bytes, 96 MiB. At 50000 pages of 4096 bytes,
        // that is 204800000 + 100663296 bytes.
        const rlim_t limit = static_cast<rlim_t> (pages) * static_cast<rlim_t> (sysconf (_SC_PAGESIZE)) + (96u << 20);
        const rlimit addressSpace { limit, limit };
        if (setrlimit (RLIMIT_AS, &addressSpace) != 0)
            return 10;

        process (*processor, huge);

        if (! isSilent (huge))
            return 11;
        // Any of these three still set means the failed regrowth kept some buffer.
        if (access.allocatedBlockSize() >= 0 || access.inputFifo (0) != nullptr || access.positiveTiltLinear() != nullptr)
            return 12;
        if (SharedLockMonitor::thisThreadHolds (Lock::processing) || SharedLockMonitor::processingHolders() != 0)
            return 13;

        // Back to the host's block size: the buffers fit again, and a design fills the spectra.
        auto block = noiseBlock (blockSize, 6);
        process (*processor, block);
        if (access.allocatedBlockSize() != blockSize)
            return 14;

        // The design is run directly in the child rather than through the message queue.
        access.computeFilters();
        if (! filterSpectraAreDesigned (access))
            return 15;

        // In linear-phase mode both paths start with 3249 samples of silence after a regrowth.
        for (int seed = 0; seed < 8; ++seed)
        {
            block = noiseBlock (blockSize, seed);
            process (*processor, block);
        }

        return isFiniteAndAudible (block) ? 0 : 16;
    });

    // Zero means every check in the child passed; it has 60 seconds to finish.
    EXPECT_EQ (child.finish (std::chrono::milliseconds (60000)), 0);
}
} // namespace
