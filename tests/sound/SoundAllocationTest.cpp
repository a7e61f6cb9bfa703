// A steady-state block makes no heap allocation at all, and neither does a block that
// meets a new sample rate or waits for a design: this binary replaces the global operator
// new and delete and the C allocator (which FFTW and JUCE reach too) with counting
// versions, and counts only on the thread inside processBlock while a flag is set.

#include "ParameterIndex.h"
#include "SignalAnalysis.h"
#include "tests/support/ProcessorTestAccess.h"

#include "JuceTestEnvironment.h"
#include "tests/processor/ProcessorTestHelpers.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <limits>
#include <memory>
#include <new>
#include <string>
#include <thread>
#include <vector>

extern "C"
{
void* __libc_malloc (std::size_t);
void* __libc_calloc (std::size_t, std::size_t);
void* __libc_realloc (void*, std::size_t);
void* __libc_memalign (std::size_t, std::size_t);
void __libc_free (void*);
}

namespace
{
thread_local bool countingOnThisThread = false;
std::atomic<long> allocations { 0 };

void noteAllocation()
{
    if (countingOnThisThread)
        allocations.fetch_add (1, std::memory_order_relaxed);
}

void* allocate (std::size_t size)
{
    noteAllocation();

    if (void* p = __libc_malloc (size == 0 ? 1 : size))
        return p;

    throw std::bad_alloc();
}

void* allocateAligned (std::size_t size, std::size_t alignment)
{
    noteAllocation();

    if (void* p = __libc_memalign (alignment, size == 0 ? 1 : size))
        return p;

    throw std::bad_alloc();
}
} // namespace

// The C allocator: glibc lets the executable replace it for every library in the process.
extern "C"
{
void* malloc (std::size_t size)
{
    noteAllocation();
    return __libc_malloc (size);
}

void* calloc (std::size_t count, std::size_t size)
{
    noteAllocation();
    return __libc_calloc (count, size);
}

void* realloc (void* pointer, std::size_t size)
{
    noteAllocation();
    return __libc_realloc (pointer, size);
}

void* memalign (std::size_t alignment, std::size_t size)
{
    noteAllocation();
    return __libc_memalign (alignment, size);
}

void* aligned_alloc (std::size_t alignment, std::size_t size)
{
    noteAllocation();
    return __libc_memalign (alignment, size);
}

int posix_memalign (void** result, std::size_t alignment, std::size_t size)
{
    noteAllocation();
    *result = __libc_memalign (alignment, size);
    return *result != nullptr ? 0 : ENOMEM;
}

void free (void* pointer)
{
    __libc_free (pointer);
}
}

void* operator new (std::size_t size) { return allocate (size); }
void* operator new[] (std::size_t size) { return allocate (size); }
void* operator new (std::size_t size, const std::nothrow_t&) noexcept { noteAllocation(); return __libc_malloc (size == 0 ? 1 : size); }
void* operator new[] (std::size_t size, const std::nothrow_t&) noexcept { noteAllocation(); return __libc_malloc (size == 0 ? 1 : size); }
void* operator new (std::size_t size, std::align_val_t alignment) { return allocateAligned (size, static_cast<std::size_t> (alignment)); }
void* operator new[] (std::size_t size, std::align_val_t alignment) { return allocateAligned (size, static_cast<std::size_t> (alignment)); }
void operator delete (void* pointer) noexcept { __libc_free (pointer); }
void operator delete[] (void* pointer) noexcept { __libc_free (pointer); }
void operator delete (void* pointer, std::size_t) noexcept { __libc_free (pointer); }
void operator delete[] (void* pointer, std::size_t) noexcept { __libc_free (pointer); }
void operator delete (void* pointer, std::align_val_t) noexcept { __libc_free (pointer); }
void operator delete[] (void* pointer, std::align_val_t) noexcept { __libc_free (pointer); }
void operator delete (void* pointer, std::size_t, std::align_val_t) noexcept { __libc_free (pointer); }
void operator delete[] (void* pointer, std::size_t, std::align_val_t) noexcept { __libc_free (pointer); }

namespace
{
using namespace soundtest;

const auto* const juceEnvironment = ::testing::AddGlobalTestEnvironment (new JuceTestEnvironment);

using namespace sorveltest;

/** Allocations made on this thread while the scope lives. */
class AllocationCount
{
public:
    AllocationCount() : before (allocations.load())
    {
        countingOnThisThread = true;
    }

    ~AllocationCount() { countingOnThisThread = false; }

    long made() const { return allocations.load() - before; }

private:
    long before;
};

class SteadyStateBlock : public ::testing::Test
{
protected:
    static constexpr int blockSize = 1024;

    void SetUp() override
    {
        processor.setPlayConfigDetails (2, 2, 48000.0, blockSize);
        processor.prepareToPlay (48000.0, blockSize);

        // Regrowth and rate gate, then the design by hand (no message loop runs here).
        juce::AudioBuffer<float> first (2, blockSize);
        first.clear();
        processor.processBlock (first, midi);
        access.computeFilters();

        for (int ch = 0; ch < 2; ++ch)
        {
            const auto noise = whiteNoise (blockSize, 1 + static_cast<unsigned> (ch));
            std::copy (noise.begin(), noise.end(), buffer.getWritePointer (ch));
        }
    }

    void set (int index, float value) { processor.getParameters()[index]->setValue (value); }

    /** Allocations made by one processBlock at the given length (at most the block size). */
    long allocationsOfBlock (int length)
    {
        juce::AudioBuffer<float> view (buffer.getArrayOfWritePointers(), 2, length);
        const AllocationCount count;
        processor.processBlock (view, midi);
        return count.made();
    }

    SorvelAudioProcessor processor;
    SorvelAudioProcessorTestAccess access { processor };
    juce::MidiBuffer midi;
    juce::AudioBuffer<float> buffer { 2, blockSize };
};

TEST_F (SteadyStateBlock, TheCounterSeesAnAllocation)
{
    const AllocationCount count;
    auto* p = new int (1);
    std::unique_ptr<void, void (*) (void*)> c (std::malloc (16), std::free);
    delete p;
    EXPECT_EQ (count.made(), 2);
}

TEST_F (SteadyStateBlock, AllocatesNothingWhateverMovesWithinIt)
{
    allocationsOfBlock (blockSize);

    struct Change
    {
        const char* what;
        int parameter;
        float value;
    };

    const std::vector<std::vector<Change>> steps {
        { { "tilt resting at 0", tilt, 0.0f } },
        { { "tilt moving", tilt, 0.5f } },
        { { "tilt resting at 0.5", tilt, 0.5f } },
        { { "tilt moving across 0", tilt, -0.7f } },
        { { "shelf gains ramping", low, 6.0f }, { "", high, -3.0f } },
        { { "shelf corners moving", lowFreq, 250.0f }, { "", highFreq, 8000.0f } },
        { { "trim ramping", trim, 4.0f } },
        { { "trim resting", trim, 4.0f } },
        { { "bypass ramping to neutral", bypass, 1.0f } },
        { { "bypassed", bypass, 1.0f } },
        { { "bypass ramping back", bypass, 0.0f } },
        { { "values out of range", tilt, std::numeric_limits<float>::quiet_NaN() },
          { "", trim, std::numeric_limits<float>::infinity() }, { "", low, 1000.0f }, { "", highFreq, 40000.0f } },
        { { "back in range", tilt, 0.3f }, { "", trim, 0.0f }, { "", low, 2.0f }, { "", highFreq, 5000.0f } },
    };

    for (const auto& step : steps)
    {
        for (const auto& change : step)
            set (change.parameter, change.value);

        EXPECT_EQ (allocationsOfBlock (blockSize), 0) << step.front().what;
        EXPECT_EQ (allocationsOfBlock (blockSize / 3), 0) << step.front().what << ", shorter block";
    }
}

TEST_F (SteadyStateBlock, AllocatesNothingInLinearPhase)
{
    set (linPhase, 1.0f);
    allocationsOfBlock (blockSize);   // the latency switch tells the host: not a steady block

    for (const float value : { 1.0f, 1.0f, -0.5f, 0.0f, 0.0f })
    {
        set (tilt, value);
        EXPECT_EQ (allocationsOfBlock (blockSize), 0) << "tilt " << value;
    }
}

//==============================================================================
// Blocks that ask for a design: the first block at a new rate, and the blocks before any
// design has run. Each asks again, and none of them may allocate or look at the file
// system to find out where the design should run.

/** Allocations made by a block of noise run on a thread of its own, as a host's audio
    thread runs it: JUCE's message thread is the test's. */
long allocationsOfNoiseBlock (SorvelAudioProcessor& processor, int length, unsigned seed)
{
    juce::AudioBuffer<float> block (2, length);

    for (int ch = 0; ch < 2; ++ch)
    {
        const auto noise = whiteNoise (length, seed + static_cast<unsigned> (ch));
        std::copy (noise.begin(), noise.end(), block.getWritePointer (ch));
    }

    juce::MidiBuffer midi;
    long made = -1;

    std::thread audio ([&] {
        const AllocationCount count;
        processor.processBlock (block, midi);
        made = count.made();
    });

    audio.join();
    return made;
}

/** What the wrapper does when the host switches the plug-in on at a rate. */
void resumeAt (SorvelAudioProcessor& processor, double rate, int blockLength)
{
    processor.setRateAndBufferSizeDetails (rate, blockLength);
    processor.prepareToPlay (rate, blockLength);
}

class RateChangeMidStream : public ::testing::TestWithParam<double>
{
};

TEST_P (RateChangeMidStream, TheFirstBlockAtTheNewRateAndTheBlocksAfterItAllocateNothing)
{
    constexpr int length = 512;
    SorvelAudioProcessor processor;
    SorvelAudioProcessorTestAccess access (processor);

    resumeAt (processor, 44100.0, length);
    allocationsOfNoiseBlock (processor, length, 1);   // the regrowth may allocate
    processortest::dispatchPendingMessages();           // the design, as the message thread runs it
    ASSERT_TRUE (access.filtersReady());

    for (unsigned block = 0; block < 3; ++block)
        EXPECT_EQ (allocationsOfNoiseBlock (processor, length, 10 + block), 0) << "steady block " << block;

    // A new rate without a new block size: no regrowth, only the rate gate, whose request
    // has to reach the message thread.
    const double rate = GetParam();
    resumeAt (processor, rate, length);
    const auto spectrumBefore = access.positiveTiltLinear()[100];
    ASSERT_FALSE (processor.isUpdatePending());
    EXPECT_EQ (allocationsOfNoiseBlock (processor, length, 20), 0) << "first block at the new rate";
    EXPECT_EQ (access.designedSampleRate(), rate);

    // Until the message thread gets to it, blocks run with the spectra as they stand.
    for (unsigned block = 0; block < 3; ++block)
        EXPECT_EQ (allocationsOfNoiseBlock (processor, length, 30 + block), 0) << "block " << block << " before the design";

    EXPECT_EQ (access.positiveTiltLinear()[100], spectrumBefore);

    // The request arrives all the same: the design at the new rate follows.
    processortest::dispatchPendingMessages();
    EXPECT_NE (access.positiveTiltLinear()[100], spectrumBefore);
    EXPECT_FALSE (processor.isUpdatePending());
    EXPECT_EQ (allocationsOfNoiseBlock (processor, length, 40), 0) << "after the design";
}

INSTANTIATE_TEST_SUITE_P (Rates, RateChangeMidStream, ::testing::Values (48000.0, 96000.0, 192000.0));

TEST (BlocksBeforeTheFirstDesign, AskForItWithoutAllocating)
{
    constexpr int length = 256;
    SorvelAudioProcessor processor;
    SorvelAudioProcessorTestAccess access (processor);
    resumeAt (processor, 48000.0, length);

    allocationsOfNoiseBlock (processor, length, 1);   // the regrowth may allocate

    // No message is handled here, so no design runs: every block meets the ready gate
    // (and a block at another rate the rate gate first) and asks again.
    for (unsigned block = 0; block < 8; ++block)
    {
        if (block == 4)
            resumeAt (processor, 96000.0, length);

        EXPECT_EQ (allocationsOfNoiseBlock (processor, length, 10 + block), 0) << "block " << block;
        EXPECT_FALSE (access.filtersReady());
    }

    // A shorter block waits the same way.
    EXPECT_EQ (allocationsOfNoiseBlock (processor, length / 4, 30), 0);

    // The requests were heard: once the message thread runs, the design follows.
    processortest::dispatchPendingMessages();
    EXPECT_TRUE (access.filtersReady());
}

} // namespace
