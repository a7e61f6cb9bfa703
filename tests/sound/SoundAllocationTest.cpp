// A steady-state block makes no heap allocation at all: this binary replaces the global
// operator new and delete and the C allocator (which FFTW and JUCE reach too) with
// counting versions, and counts only on the thread inside processBlock while a flag is set.

#include "ParameterIndex.h"
#include "SignalAnalysis.h"
#include "tests/support/ProcessorTestAccess.h"

#include "JuceTestEnvironment.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <limits>
#include <memory>
#include <new>
#include <string>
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

} // namespace
