#include "processor/SorvelAudioProcessor.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace
{
float decibelsToGain (float decibels)
{
    return static_cast<float> (std::pow (10.0, static_cast<double> (decibels) / 20.0));
}

void setTargetAndStep (GainRamp& ramp, float target, int numSamples)
{
    ramp.target = target;
    ramp.step = static_cast<double> ((ramp.target - ramp.start) / static_cast<float> (numSamples));
}

/** A gain whose factor 10^(dB / 20) single precision can still hold (about +-770 dB).
    Beyond it (and for NaN) the value is no setting at all: designed, it would drive the
    section's state far past anything a sample can carry for thousands of samples. */
const float largestMeaningfulGain = static_cast<float> (20.0 * std::log10 (static_cast<double> (std::numeric_limits<float>::max())));

bool isMeaningfulGain (float decibels)
{
    return std::fabs (decibels) <= largestMeaningfulGain;
}

/** A ramp never starts from a value that made no setting: it starts at its target. */
void settleStart (GainRamp& ramp)
{
    if (! isMeaningfulGain (ramp.start))
        ramp.start = ramp.target;
}

/** The section keeps one gain over the whole block. */
bool holdsOneGain (const GainRamp& ramp)
{
    return ! isMeaningfulGain (ramp.target) || ramp.target == ramp.start;
}

/** Before the first sample of a block that holds one gain: one comparison (and at most one
    design) instead of one per sample, with the same result. A target that makes no setting
    is never designed: the section keeps its last gain and coefficients. */
void applyHeldGain (BiquadFilter& filter, const GainRamp& ramp, int numSamples)
{
    if (numSamples > 0 && isMeaningfulGain (ramp.target))
        filter.setGainDecibels (static_cast<double> (ramp.target));
}

void runShelf (BiquadFilter& filter, const GainRamp& ramp, float* samples, int numSamples)
{
    if (holdsOneGain (ramp))
    {
        applyHeldGain (filter, ramp, numSamples);

        for (int i = 0; i < numSamples; ++i)
            samples[i] = filter.processSample (samples[i]);
    }
    else
    {
        for (int i = 0; i < numSamples; ++i)
        {
            filter.setGainDecibels (static_cast<double> (static_cast<float> (ramp.start + i * ramp.step)));
            samples[i] = filter.processSample (samples[i]);
        }
    }
}

/** Both shelves of both channels in one pass. Each section sees exactly the samples and
    the order it would see on its own, but the four recursions no longer wait for each
    other, which is most of a static shelf's cost. */
void runHeldShelvesTogether (BiquadFilter& lowLeft, BiquadFilter& highLeft,
                             BiquadFilter& lowRight, BiquadFilter& highRight,
                             float* left, float* right, int numSamples)
{
    for (int i = 0; i < numSamples; ++i)
    {
        const float l = highLeft.processSample (lowLeft.processSample (left[i]));
        const float r = highRight.processSample (lowRight.processSample (right[i]));
        left[i] = l;
        right[i] = r;
    }
}

void runHeldShelvesTogether (BiquadFilter& low, BiquadFilter& high, float* samples, int numSamples)
{
    for (int i = 0; i < numSamples; ++i)
        samples[i] = high.processSample (low.processSample (samples[i]));
}
} // namespace

void SorvelAudioProcessor::prepareToPlay (double, int)
{
    // An instance without its shared locks tries again whenever the host switches it on:
    // here rather than in processBlock, since opening a lock and allocating buffers have
    // no place on the audio thread.
    if (! locksOpened)
        retryOpeningSharedLocks();

    lastTrimDb = trimParam->getRaw();
    lastTilt = static_cast<double> (tiltParam->getRaw());

    const double sampleRate = getSampleRate();

    // A gain that makes no setting is never designed: the section keeps the gain it has.
    const auto gainFor = [] (const BiquadFilter& section, float decibels) {
        return isMeaningfulGain (decibels) ? static_cast<double> (decibels) : section.getGainDecibels();
    };

    for (int c = 0; c < processedChannels; ++c)
    {
        shelfFilters[c].setup (0, static_cast<double> (lowFreqParam->getRaw()), 0.35, sampleRate,
                               gainFor (shelfFilters[c], lowParam->getRaw()));
        shelfFilters[c + 2].setup (12, static_cast<double> (highFreqParam->getRaw()), 0.5, sampleRate,
                                   gainFor (shelfFilters[c + 2], highParam->getRaw()));
    }

    for (auto* ramp : { &lowGainRamps[0], &lowGainRamps[1], &highGainRamps[0], &highGainRamps[1] })
        ramp->start = ramp->target;
}

void SorvelAudioProcessor::runShelfAndTrimStage (juce::AudioBuffer<float>& buffer, int numSamples, float trim)
{
    const int numChannels = std::min (getTotalNumOutputChannels(), buffer.getNumChannels());
    const int shelfChannels = std::min (numChannels, processedChannels);

    if (isBypassed())
    {
        for (int c = 0; c < shelfChannels; ++c)
        {
            setTargetAndStep (lowGainRamps[c], 0.0f, numSamples);
            setTargetAndStep (highGainRamps[c], 0.0f, numSamples);
        }
    }
    else
    {
        const float low = lowParam->getRaw();
        const float high = highParam->getRaw();

        for (int c = 0; c < processedChannels; ++c)
        {
            setTargetAndStep (lowGainRamps[c], low, numSamples);
            setTargetAndStep (highGainRamps[c], high, numSamples);
        }
    }

    bool allHeld = true;

    for (int c = 0; c < shelfChannels; ++c)
    {
        settleStart (lowGainRamps[c]);
        settleStart (highGainRamps[c]);
        allHeld = allHeld && holdsOneGain (lowGainRamps[c]) && holdsOneGain (highGainRamps[c]);
    }

    for (int c = 0; c < shelfChannels; ++c)
    {
        shelfFilters[c].setFrequency (static_cast<double> (lowFreqParam->getRaw()));
        shelfFilters[c + 2].setFrequency (static_cast<double> (highFreqParam->getRaw()));
    }

    if (allHeld)
    {
        for (int c = 0; c < shelfChannels; ++c)
        {
            applyHeldGain (shelfFilters[c], lowGainRamps[c], numSamples);
            applyHeldGain (shelfFilters[c + 2], highGainRamps[c], numSamples);
        }

        if (shelfChannels == 2)
            runHeldShelvesTogether (shelfFilters[0], shelfFilters[2], shelfFilters[1], shelfFilters[3],
                                    buffer.getWritePointer (0), buffer.getWritePointer (1), numSamples);
        else if (shelfChannels == 1)
            runHeldShelvesTogether (shelfFilters[0], shelfFilters[2], buffer.getWritePointer (0), numSamples);
    }
    else
    {
        for (int c = 0; c < shelfChannels; ++c)
        {
            float* samples = buffer.getWritePointer (c);
            runShelf (shelfFilters[c], lowGainRamps[c], samples, numSamples);
            runShelf (shelfFilters[c + 2], highGainRamps[c], samples, numSamples);
        }
    }

    // Out-of-range input can drive a section's state to infinity; it must not stay there.
    for (int c = 0; c < shelfChannels; ++c)
    {
        shelfFilters[c].clearStateIfNotFinite();
        shelfFilters[c + 2].clearStateIfNotFinite();
    }

    for (int c = 0; c < shelfChannels; ++c)
    {
        lowGainRamps[c].start = lowGainRamps[c].target;
        highGainRamps[c].start = highGainRamps[c].target;
    }

    // A trim that is not a number has no meaning: it leaves the level alone.
    if (std::isnan (trim))
        trim = 0.0f;

    const float newGain = decibelsToGain (trim);

    if (trim == lastTrimDb)
    {
        buffer.applyGain (0, numSamples, newGain);
    }
    else
    {
        const float lastGain = decibelsToGain (lastTrimDb);

        // A ramp from an infinite gain would turn the whole block into NaN.
        if (std::isfinite (lastGain))
            buffer.applyGainRamp (0, numSamples, lastGain, newGain);
        else
            buffer.applyGain (0, numSamples, newGain);

        lastTrimDb = trim;
    }
}
