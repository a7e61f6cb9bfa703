#include "processor/SorvelAudioProcessor.h"

#include "processor/ScopedSemaphoreHold.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace
{
void multiplySpectra (SorvelAudioProcessor::Complex* product,
                      const SorvelAudioProcessor::Complex* frame,
                      const SorvelAudioProcessor::Complex* filter,
                      int bins)
{
    // Written out so that the product stays a plain single-precision one, without the
    // checks std::complex's operator* does for infinities.
    for (int k = 0; k < bins; ++k)
    {
        const float xr = frame[k].real(), xi = frame[k].imag();
        const float hr = filter[k].real(), hi = filter[k].imag();
        product[k] = SorvelAudioProcessor::Complex (xr * hr - xi * hi, xi * hr + xr * hi);
    }
}
} // namespace

void SorvelAudioProcessor::processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer&)
{
    juce::ScopedNoDenormals noDenormals;

    const int numSamples = buffer.getNumSamples();
    const int numChannels = std::min (getTotalNumOutputChannels(), buffer.getNumChannels());

    for (int ch = getTotalNumInputChannels(); ch < numChannels; ++ch)
        buffer.clear (ch, 0, numSamples);

    // Marks the buffer as not clear, so that the trim's gain functions act on it.
    for (int ch = 0; ch < numChannels; ++ch)
        buffer.getWritePointer (ch);

    if (! locksOpened)
        return;

    if (allocatedBlockSize < numSamples)
    {
        for (int ch = 0; ch < numChannels; ++ch)
            buffer.clear (ch, 0, numSamples);

        allocateBuffers (std::max (getBlockSize(), numSamples));
    }

    // Out of memory at the last allocation: there is nothing to work with (not even for a
    // block of 0 samples); the block stays as it is and the next longer one asks again.
    if (allocatedBlockSize < numSamples || inputFifos[0] == nullptr)
        return;

    const bool linear = isLinearPhase();

    if (linear != lastLinearPhase)
    {
        setLatencySamples (linear ? extraLatency + linearPhaseDelay : extraLatency);
        lastLinearPhase = linear;
    }

    const double sampleRate = getSampleRate();

    if (! (designedSampleRate.load() == sampleRate))
    {
        for (auto& filter : shelfFilters)
            filter.setSampleRate (sampleRate);

        designedSampleRate = sampleRate;
        requestFilterUpdate();
        return;
    }

    bool ready = false;
    {
        const ScopedSemaphoreHold hold (filtersSemaphore);
        ready = filtersReady;
    }

    if (! ready)
    {
        requestFilterUpdate();
        return;
    }

    float trim = 0.0f;
    runTiltStage (buffer, numSamples, trim);
    runShelfAndTrimStage (buffer, numSamples, trim);
}

void SorvelAudioProcessor::runTiltStage (juce::AudioBuffer<float>& buffer, int numSamples, float& trimForBlock)
{
    const int numChannels = std::min (getTotalNumOutputChannels(), buffer.getNumChannels());
    const int tiltChannels = std::min (numChannels, processedChannels);
    const int n = numSamples;
    const int historyLength = kernelLength - 1;

    const ScopedSemaphoreHold hold (processingSemaphore);

    for (int ch = 0; ch < tiltChannels; ++ch)
        std::copy_n (buffer.getReadPointer (ch), n, inputFifos[ch] + fifoFill);

    double tilt = static_cast<double> (tiltParam->getRaw());
    float trim = trimParam->getRaw();

    if (isBypassed())
    {
        tilt = 0.0;
        trim = 0.0f;
    }

    // A tilt that is not a number (or infinite) has no meaning: it leaves the signal dry
    // rather than sending NaN to the host. A ramp never starts from such a value either.
    if (! std::isfinite (tilt))
        tilt = 0.0;

    if (! std::isfinite (lastTilt))
        lastTilt = tilt;

    trimForBlock = trim;

    const bool changed = ! (tilt == lastTilt);
    const bool usePositive = changed || tilt > 0.0;
    const bool useNegative = changed || tilt < 0.0;

    fifoFill += n;
    const double step = n > 0 ? (tilt - lastTilt) / n : 0.0;
    const int delay = extraLatency + (isLinearPhase() ? linearPhaseDelay : 0);

    for (int ch = 0; ch < tiltChannels; ++ch)
        std::copy_n (buffer.getReadPointer (ch), n, dryDelayLines[ch] + delay);

    const int bins = fftSize / 2 + 1;

    while (outputAvailable < n)
    {
        const int len = std::min (fifoFill, fftSize);
        const int produced = len - historyLength;

        for (int ch = 0; ch < tiltChannels; ++ch)
        {
            float* fifo = inputFifos[ch];

            std::copy_n (fifo, len, timeBufferA);
            std::fill (timeBufferA + len, timeBufferA + fftSize, 0.0f);
            std::memmove (fifo, fifo + fifoFill - historyLength, sizeof (float) * static_cast<size_t> (historyLength));

            blockFft.fft (timeBufferA, frameSpectrum);

            const bool linearNow = isLinearPhase();
            const Complex* positiveFilter = linearNow ? positiveTiltLinear : positiveTiltMinPhase;
            const Complex* negativeFilter = linearNow ? negativeTiltLinear : negativeTiltMinPhase;

            if (usePositive)
            {
                multiplySpectra (positiveProductSpectrum, frameSpectrum, positiveFilter, bins);
                blockFft.ifft (timeBufferB, positiveProductSpectrum);
                std::copy_n (timeBufferB + historyLength, produced, positiveTiltOutputs[ch] + outputAvailable);
            }

            if (useNegative)
            {
                multiplySpectra (negativeProductSpectrum, frameSpectrum, negativeFilter, bins);
                blockFft.ifft (timeBufferC, negativeProductSpectrum);
                std::copy_n (timeBufferC + historyLength, produced, negativeTiltOutputs[ch] + outputAvailable);
            }
        }

        outputAvailable += produced;
        fifoFill -= produced;
    }

    const bool resting = (tilt == lastTilt);

    for (int ch = 0; ch < tiltChannels; ++ch)
    {
        float* samples = buffer.getWritePointer (ch);
        const float* dryLine = dryDelayLines[ch];
        const float* positiveWet = positiveTiltOutputs[ch];
        const float* negativeWet = negativeTiltOutputs[ch];

        // The switch may change part-way through a block, so it is read at every sample;
        // get() is the same "at least 0.5" test as isLinearPhase() without its virtual call.
        const auto& linearSwitch = *linPhaseParam;

        if (resting && tilt == 0.0)
        {
            // Wet weight 0: the output is the dry signal. No stream ran for this block, so the
            // wet buffers hold older frames, which must not reach the output even as 0 x NaN.
            for (int i = 0; i < n; ++i)
                samples[i] = linearSwitch.get() ? dryLine[i] : samples[i];

            continue;
        }

        for (int i = 0; i < n; ++i)
        {
            const double t = resting ? tilt : lastTilt + i * step;
            const float dry = linearSwitch.get() ? dryLine[i] : samples[i];
            const float wet = t >= 0.0 ? positiveWet[i] : negativeWet[i];
            const double weight = std::abs (t);
            const float dryWeight = static_cast<float> (1.0 - weight);
            samples[i] = static_cast<float> (static_cast<double> (wet) * weight + static_cast<double> (dryWeight * dry));
        }
    }

    lastTilt = tilt;

    for (int ch = 0; ch < tiltChannels; ++ch)
        std::memmove (dryDelayLines[ch], dryDelayLines[ch] + n, sizeof (float) * static_cast<size_t> (delay));

    outputAvailable = std::max (outputAvailable, n) - n;

    if (outputAvailable != 0)
    {
        for (int ch = 0; ch < tiltChannels; ++ch)
        {
            const auto bytes = sizeof (float) * static_cast<size_t> (outputAvailable);

            if (usePositive)
                std::memmove (positiveTiltOutputs[ch], positiveTiltOutputs[ch] + n, bytes);

            if (useNegative)
                std::memmove (negativeTiltOutputs[ch], negativeTiltOutputs[ch] + n, bytes);
        }
    }
}
