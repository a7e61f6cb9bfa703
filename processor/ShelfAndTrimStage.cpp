#include "processor/SorvelAudioProcessor.h"

#include <algorithm>
#include <cmath>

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

void runShelf (BiquadFilter& filter, GainRamp& ramp, float* samples, int numSamples)
{
    // A start that is not a number would make every gain of the block meaningless.
    if (! std::isfinite (ramp.start))
        ramp.start = ramp.target;

    if (ramp.target == ramp.start)
    {
        // A ramp that has arrived holds one gain for the whole block: one comparison (and
        // at most one design) instead of one per sample, with the same result.
        if (numSamples > 0)
            filter.setGainDecibels (static_cast<double> (ramp.target));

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

    // Out-of-range input can drive the state to infinity; it must not stay there.
    filter.clearStateIfNotFinite();
}
} // namespace

void SorvelAudioProcessor::prepareToPlay (double, int)
{
    lastTrimDb = trimParam->getRaw();
    lastTilt = static_cast<double> (tiltParam->getRaw());

    const double sampleRate = getSampleRate();

    for (int c = 0; c < processedChannels; ++c)
    {
        shelfFilters[c].setup (0, static_cast<double> (lowFreqParam->getRaw()), 0.35, sampleRate,
                               static_cast<double> (lowParam->getRaw()));
        shelfFilters[c + 2].setup (12, static_cast<double> (highFreqParam->getRaw()), 0.5, sampleRate,
                                   static_cast<double> (highParam->getRaw()));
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

    for (int c = 0; c < shelfChannels; ++c)
    {
        shelfFilters[c].setFrequency (static_cast<double> (lowFreqParam->getRaw()));
        shelfFilters[c + 2].setFrequency (static_cast<double> (highFreqParam->getRaw()));

        float* samples = buffer.getWritePointer (c);
        runShelf (shelfFilters[c], lowGainRamps[c], samples, numSamples);
        runShelf (shelfFilters[c + 2], highGainRamps[c], samples, numSamples);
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
