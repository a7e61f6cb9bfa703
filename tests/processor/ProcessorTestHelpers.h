#pragma once

#include "tests/support/ProcessorTestAccess.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <future>
#include <thread>

namespace juce
{
// JUCE's own plug-in clients run the message queue through this; modal loops (and with
// them runDispatchLoopUntil) are compiled out of this build.
bool dispatchNextMessageOnSystemQueue (bool returnIfNoPendingMessages);
} // namespace juce

namespace processortest
{
constexpr double sampleRate = 48000.0;
constexpr int blockSize = 512;

/** Handles every message waiting for JUCE's message thread; call on that thread. */
inline void dispatchPendingMessages()
{
    while (juce::dispatchNextMessageOnSystemQueue (true))
    {
    }
}

/** What JUCE's wrapper does when the host resumes the plug-in. */
inline void prepare (SorvelAudioProcessor& processor, double rate = sampleRate, int block = blockSize)
{
    processor.setRateAndBufferSizeDetails (rate, block);
    processor.prepareToPlay (rate, block);
}

/** A stereo block of deterministic noise, different for every seed. */
inline juce::AudioBuffer<float> noiseBlock (int numSamples, int seed = 1)
{
    juce::AudioBuffer<float> block (2, numSamples);
    juce::Random random (seed);

    for (int ch = 0; ch < block.getNumChannels(); ++ch)
        for (int i = 0; i < numSamples; ++i)
            block.setSample (ch, i, random.nextFloat() - 0.5f);

    return block;
}

inline void process (SorvelAudioProcessor& processor, juce::AudioBuffer<float>& block)
{
    juce::MidiBuffer midi;
    processor.processBlock (block, midi);
}

inline void processNoise (SorvelAudioProcessor& processor, int numSamples = blockSize, int seed = 1)
{
    auto block = noiseBlock (numSamples, seed);
    process (processor, block);
}

inline bool allZero (const float* values, int count)
{
    for (int i = 0; i < count; ++i)
        if (values[i] != 0.0f)
            return false;

    return true;
}

inline bool allZero (const SorvelAudioProcessor::Complex* values, int count)
{
    for (int i = 0; i < count; ++i)
        if (values[i] != SorvelAudioProcessor::Complex())
            return false;

    return true;
}

inline int spectrumBins (const SorvelAudioProcessorTestAccess& access)
{
    return access.fftSize() / 2 + 1;
}

/** True when none of the four filter spectra holds a design. */
inline bool filterSpectraAreZero (const SorvelAudioProcessorTestAccess& access)
{
    const int bins = spectrumBins (access);

    for (auto* spectrum : { access.positiveTiltLinear(), access.negativeTiltLinear(),
                            access.positiveTiltMinPhase(), access.negativeTiltMinPhase() })
        if (spectrum == nullptr || ! allZero (spectrum, bins))
            return false;

    return true;
}

/** True when all four filter spectra hold a design. */
inline bool filterSpectraAreDesigned (const SorvelAudioProcessorTestAccess& access)
{
    const int bins = spectrumBins (access);

    for (auto* spectrum : { access.positiveTiltLinear(), access.negativeTiltLinear(),
                            access.positiveTiltMinPhase(), access.negativeTiltMinPhase() })
        if (spectrum == nullptr || allZero (spectrum, bins))
            return false;

    return true;
}

/** Wipes the four filter spectra under the processing lock, so that the next design shows. */
inline void clearFilterSpectra (SorvelAudioProcessorTestAccess& access)
{
    auto& lock = access.processingSemaphore();
    const bool held = lock.wait();
    const int bins = spectrumBins (access);

    for (auto* spectrum : { access.positiveTiltLinear(), access.negativeTiltLinear(),
                            access.positiveTiltMinPhase(), access.negativeTiltMinPhase() })
        std::fill_n (spectrum, bins, SorvelAudioProcessor::Complex());

    if (held)
        lock.release();
}

/** Runs work on a thread of its own. A body that has not finished in time means a lock
    is stuck: the process is ended, so that the kernel takes back every lock it held
    instead of leaving other test executables waiting. */
inline void runWithin (std::chrono::seconds timeout, const char* what, std::function<void()> work)
{
    std::packaged_task<void()> task (std::move (work));
    auto done = task.get_future();
    std::thread thread (std::move (task));

    if (done.wait_for (timeout) != std::future_status::ready)
    {
        std::fprintf (stderr, "FATAL: \"%s\" did not finish within %lld s; a lock is stuck.\n", what,
                      static_cast<long long> (timeout.count()));
        std::fflush (stderr);
        std::_Exit (3);
    }

    thread.join();
    done.get();
}

constexpr auto generousTimeout = std::chrono::seconds (30);
} // namespace processortest
