#include "tests/support/ProcessorTestAccess.h"

#include <benchmark/benchmark.h>

namespace
{
// One whole tilt filter design at 48 kHz. The design holds the processing lock that every
// instance's audio thread waits on, so its time is a dropout budget. The argument is the
// block length the buffers are allocated for, which picks the transform size.
void computeFilters (benchmark::State& state)
{
    const juce::ScopedJuceInitialiser_GUI juce;
    SorvelAudioProcessor processor;
    SorvelAudioProcessorTestAccess access (processor);

    const auto blockLength = static_cast<int> (state.range (0));
    processor.setRateAndBufferSizeDetails (48000.0, blockLength);
    access.allocateBuffers (blockLength);
    access.computeFilters(); // first run sizes the minimum-phase work vectors

    for (auto _ : state)
        access.computeFilters();

    state.counters["fftSize"] = access.fftSize();
}

// Block lengths 0, 1694 and 9886 give transform sizes 8192, 16384 and 32768.
BENCHMARK (computeFilters)->Arg (0)->Arg (1694)->Arg (9886)->Unit (benchmark::kMillisecond);
} // namespace
