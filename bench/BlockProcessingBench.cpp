// The whole block path, stereo at 48 kHz, as a host calls it: time per block, real-time
// factor (seconds of audio per second of CPU) and, for each block, the ratio to the FFTW work
// the block cannot do without (one forward transform and one or two inverse transforms of
// fftSize per channel, run bare on plans of that size). And the cost of a shelf gain ramp.

#include "ParameterIndex.h"
#include "tests/support/ProcessorTestAccess.h"

#include <benchmark/benchmark.h>
#include <fftw3.h>

#include <algorithm>
#include <chrono>
#include <functional>
#include <memory>
#include <random>
#include <vector>

namespace
{
constexpr double sampleRate = 48000.0;
constexpr int kernelLength = 6500;

using namespace sorveltest;

int fftSizeFor (int blockSize)
{
    int size = 1;
    while (size <= blockSize + kernelLength - 2)
        size *= 2;
    return size;
}

/** A processor at 48 kHz whose filters are designed and whose buffers fit the block. */
struct DesignedProcessor
{
    explicit DesignedProcessor (int blockSize, bool linear)
        : buffer (2, blockSize)
    {
        static juce::ScopedJuceInitialiser_GUI juce;

        processor.setPlayConfigDetails (2, 2, sampleRate, blockSize);
        set (linPhase, linear ? 1.0f : 0.0f);
        processor.prepareToPlay (sampleRate, blockSize);

        buffer.clear();
        processor.processBlock (buffer, midi);   // regrowth and rate gate
        access.computeFilters();

        std::mt19937 random (1);
        std::uniform_real_distribution<float> noise (-0.5f, 0.5f);
        for (int ch = 0; ch < 2; ++ch)
            for (int i = 0; i < blockSize; ++i)
                source.push_back (noise (random));
    }

    void set (int index, float value) { processor.getParameters()[index]->setValue (value); }

    void run()
    {
        const int n = buffer.getNumSamples();
        for (int ch = 0; ch < 2; ++ch)
            std::copy_n (source.data() + ch * n, n, buffer.getWritePointer (ch));

        processor.processBlock (buffer, midi);
    }

    SorvelAudioProcessor processor;
    SorvelAudioProcessorTestAccess access { processor };
    juce::MidiBuffer midi;
    juce::AudioBuffer<float> buffer;
    std::vector<float> source;
};

/** Bare FFTW plans of one size, with the transforms a block needs per channel. */
struct BareTransforms
{
    explicit BareTransforms (int size)
        : n (size),
          samples (static_cast<float*> (fftwf_malloc (sizeof (float) * static_cast<size_t> (size)))),
          spectrum (static_cast<fftwf_complex*> (fftwf_malloc (sizeof (fftwf_complex) * static_cast<size_t> (size / 2 + 1)))),
          forward (fftwf_plan_dft_r2c_1d (size, samples, spectrum, FFTW_ESTIMATE)),
          inverse (fftwf_plan_dft_c2r_1d (size, spectrum, samples, FFTW_ESTIMATE))
    {
        std::fill_n (samples, size, 0.25f);
    }

    ~BareTransforms()
    {
        fftwf_destroy_plan (forward);
        fftwf_destroy_plan (inverse);
        fftwf_free (samples);
        fftwf_free (spectrum);
    }

    BareTransforms (const BareTransforms&) = delete;
    BareTransforms& operator= (const BareTransforms&) = delete;

    void runBlock (int inverses)
    {
        for (int ch = 0; ch < 2; ++ch)
        {
            fftwf_execute (forward);
            for (int k = 0; k < inverses; ++k)
                fftwf_execute (inverse);
        }
    }

    int n;
    float* samples;
    fftwf_complex* spectrum;
    fftwf_plan forward;
    fftwf_plan inverse;
};

enum class TiltMotion
{
    resting,   // at 0.5: one forward and one inverse transform per channel
    moving     // 0.4 and 0.6 in turn: both streams, two inverse transforms per channel
};

double secondsOf (const std::function<void()>& work)
{
    const auto start = std::chrono::steady_clock::now();
    work();
    return std::chrono::duration<double> (std::chrono::steady_clock::now() - start).count();
}

void blockBenchmark (benchmark::State& state, bool linear, TiltMotion motion)
{
    const int blockSize = static_cast<int> (state.range (0));
    DesignedProcessor dsp (blockSize, linear);
    dsp.set (tilt, 0.5f);
    dsp.run();
    dsp.run();

    // The bare transforms run right after each block, so that both see the same load on a
    // shared machine; the ratio is of the two sums.
    BareTransforms bare (fftSizeFor (blockSize));
    const int inverses = motion == TiltMotion::moving ? 2 : 1;
    bool flip = false;
    double blockSeconds = 0.0, bareSeconds = 0.0;

    for (auto _ : state)
    {
        if (motion == TiltMotion::moving)
        {
            dsp.set (tilt, flip ? 0.4f : 0.6f);
            flip = ! flip;
        }

        const double seconds = secondsOf ([&] { dsp.run(); });
        state.SetIterationTime (seconds);
        blockSeconds += seconds;
        bareSeconds += secondsOf ([&] { bare.runBlock (inverses); });
    }

    const auto iterations = static_cast<double> (state.iterations());
    state.counters["fftSize"] = fftSizeFor (blockSize);
    state.counters["bare_us"] = bareSeconds / iterations * 1.0e6;
    state.counters["ratio"] = blockSeconds / bareSeconds;
    state.counters["rtf"] = (blockSize / sampleRate) / (blockSeconds / iterations);
}

void MinPhaseTiltResting (benchmark::State& state) { blockBenchmark (state, false, TiltMotion::resting); }
void MinPhaseTiltMoving (benchmark::State& state) { blockBenchmark (state, false, TiltMotion::moving); }
void LinPhaseTiltResting (benchmark::State& state) { blockBenchmark (state, true, TiltMotion::resting); }
void LinPhaseTiltMoving (benchmark::State& state) { blockBenchmark (state, true, TiltMotion::moving); }

/** Whole blocks with the shelf gains static, or ramping in every block. */
void shelfBenchmark (benchmark::State& state, bool ramping)
{
    const int blockSize = static_cast<int> (state.range (0));
    DesignedProcessor dsp (blockSize, false);
    dsp.set (tilt, 0.5f);
    dsp.set (low, 3.0f);
    dsp.set (high, -2.0f);
    dsp.run();
    dsp.run();

    bool flip = false;

    for (auto _ : state)
    {
        if (ramping)
        {
            dsp.set (low, flip ? 3.0f : 4.0f);
            dsp.set (high, flip ? -2.0f : -1.0f);
            flip = ! flip;
        }

        state.SetIterationTime (secondsOf ([&] { dsp.run(); }));
    }
}

void ShelvesStatic (benchmark::State& state) { shelfBenchmark (state, false); }
void ShelvesRamping (benchmark::State& state) { shelfBenchmark (state, true); }

/** What every processed block pays for the two shared locks: one hold of each. */
void LockHoldsPerBlock (benchmark::State& state)
{
    DesignedProcessor dsp (512, false);

    for (auto _ : state)
    {
        dsp.access.filtersSemaphore().wait();
        dsp.access.filtersSemaphore().release();
        dsp.access.processingSemaphore().wait();
        dsp.access.processingSemaphore().release();
    }
}

void blockSizes (benchmark::internal::Benchmark* b)
{
    for (int size = 64; size <= 4096; size *= 2)
        b->Arg (size);
    b->Unit (benchmark::kMicrosecond)->UseManualTime();
}
} // namespace

BENCHMARK (MinPhaseTiltResting)->Apply (blockSizes);
BENCHMARK (MinPhaseTiltMoving)->Apply (blockSizes);
BENCHMARK (LinPhaseTiltResting)->Apply (blockSizes);
BENCHMARK (LinPhaseTiltMoving)->Apply (blockSizes);
BENCHMARK (ShelvesStatic)->Apply (blockSizes);
BENCHMARK (ShelvesRamping)->Apply (blockSizes);
BENCHMARK (LockHoldsPerBlock)->Unit (benchmark::kMicrosecond);
