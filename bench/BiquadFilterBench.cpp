/*
 * Times BiquadFilter one sample at a time on the same fixed-seed block of 512 noise samples. One
 * case keeps the setup fixed; the other sets a new gain before each sample. Both report a
 * per_sample counter.
 */
#include "BiquadFilter.h"

#include <benchmark/benchmark.h>

#include <random>
#include <vector>

namespace
{
constexpr int blockSize = 512;

std::vector<float> noiseBlock()
{
    // The fixed seed gives every run and both benchmarks the same input block.
    std::mt19937 rng (2);
    std::uniform_real_distribution<float> dist (-1.0f, 1.0f);
    std::vector<float> x (blockSize);
    for (auto& v : x)
        v = dist (rng);
    return x;
}

void setSamplesCounter (benchmark::State& state)
{
    // kIsRate divides by elapsed time and kInvert turns the result over, so the counter reads
    // seconds per sample over iterations times 512 samples.
    state.counters["per_sample"] = benchmark::Counter (static_cast<double> (state.iterations()) * blockSize,
                                                       benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

// A shelf with settled settings: one processSample per sample.
void BiquadStaticBlock (benchmark::State& state)
{
    BiquadFilter filter;
    filter.setup (0, 150.0, 0.35, 44100.0, 6.0);
    const auto input = noiseBlock();
    std::vector<float> output (blockSize);

    for (auto _ : state)
    {
        for (int i = 0; i < blockSize; ++i)
            output[i] = filter.processSample (input[i]);
        // Makes the writes to output count as observable, so the filtering loop cannot be
        // optimised away.
        benchmark::ClobberMemory();
    }
    setSamplesCounter (state);
}

// A moving shelf gain: a new gain, hence a redesign, before every sample.
void BiquadRampingBlock (benchmark::State& state)
{
    BiquadFilter filter;
    filter.setup (12, 4500.0, 0.5, 44100.0, 0.5);
    const auto input = noiseBlock();
    std::vector<float> output (blockSize);

    // Up one block, down the next, never repeating a value at the turn.
    std::vector<double> up (blockSize), down (blockSize);
    for (int i = 0; i < blockSize; ++i)
    {
        // The up ramp climbs from -3 toward 3 in steps of 6/512, and the down ramp is offset by
        // half a step: up[511] is 2.98828, then down[0] is 2.99414; down[511] is -2.99414, then
        // up[0] is -3.
        up[i] = -3.0 + 6.0 * i / blockSize;
        down[i] = 3.0 - 6.0 * (i + 0.5) / blockSize;
    }

    bool rising = true;
    for (auto _ : state)
    {
        const auto& gains = rising ? up : down;
        for (int i = 0; i < blockSize; ++i)
        {
            filter.setGainDecibels (gains[i]);
            output[i] = filter.processSample (input[i]);
        }
        // Alternates the ramps on each iteration so the gain turns at every block edge instead of
        // jumping back.
        rising = ! rising;
        benchmark::ClobberMemory();
    }
    setSamplesCounter (state);
}
} // namespace

BENCHMARK (BiquadStaticBlock);
BENCHMARK (BiquadRampingBlock);
