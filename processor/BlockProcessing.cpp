#include "processor/SorvelAudioProcessor.h"

#include "processor/ScopedSemaphoreHold.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#if defined(__SSE2__)
 #include <emmintrin.h>
#endif

namespace
{
/** product[k] = frame[k] x filter[k] in single precision: real = Xr Hr - Xi Hi, imaginary
    = Xi Hr + Xr Hi. Two bins at a time where SSE2 is there (each lane does the same
    operations in the same order, so the result is the same to the bit); the compiler
    does not vectorise the interleaved form by itself. */
void multiplySpectra (SorvelAudioProcessor::Complex* product,
                      const SorvelAudioProcessor::Complex* frame,
                      const SorvelAudioProcessor::Complex* filter,
                      int bins)
{
    auto* out = reinterpret_cast<float*> (product);
    const auto* x = reinterpret_cast<const float*> (frame);
    const auto* h = reinterpret_cast<const float*> (filter);
    int k = 0;

   #if defined(__SSE2__)
    const __m128 signs = _mm_set_ps (1.0f, -1.0f, 1.0f, -1.0f);   // lanes 0..3: -, +, -, +

    for (; k + 2 <= bins; k += 2)
    {
        const __m128 xv = _mm_loadu_ps (x + 2 * k);                            // xr0 xi0 xr1 xi1
        const __m128 hv = _mm_loadu_ps (h + 2 * k);                            // hr0 hi0 hr1 hi1
        const __m128 hr = _mm_shuffle_ps (hv, hv, _MM_SHUFFLE (2, 2, 0, 0));  // hr0 hr0 hr1 hr1
        const __m128 hi = _mm_shuffle_ps (hv, hv, _MM_SHUFFLE (3, 3, 1, 1));  // hi0 hi0 hi1 hi1
        const __m128 xs = _mm_shuffle_ps (xv, xv, _MM_SHUFFLE (2, 3, 0, 1));  // xi0 xr0 xi1 xr1
        _mm_storeu_ps (out + 2 * k, _mm_add_ps (_mm_mul_ps (xv, hr), _mm_mul_ps (_mm_mul_ps (xs, hi), signs)));
    }
   #endif

    for (; k < bins; ++k)
    {
        const float xr = x[2 * k], xi = x[2 * k + 1];
        const float hr = h[2 * k], hi = h[2 * k + 1];
        out[2 * k] = xr * hr - xi * hi;
        out[2 * k + 1] = xi * hr + xr * hi;
    }
}
/** The crossfade with the tilt resting at t, so both weights hold for the block:
    x = wet |t| + (1 - |t|) dry, the dry term in single precision, the rest in double.
    The linear-phase switch is still read once per sample, in order; four reads come
    before the four samples they choose for, which lets the arithmetic run four wide
    (the same operations in the same order as one at a time, so the same result). */
void crossfadeResting (float* samples, const float* dryLine, const float* wet, int numSamples,
                       double tilt, const SorvelBoolParameter& linearSwitch)
{
    const double weight = std::abs (tilt);
    const float dryWeight = static_cast<float> (1.0 - weight);
    int i = 0;

   #if defined(__SSE2__)
    const __m128 dryWeights = _mm_set1_ps (dryWeight);
    const __m128d weights = _mm_set1_pd (weight);

    for (; i + 4 <= numSamples; i += 4)
    {
        const int fromLine0 = linearSwitch.get() ? -1 : 0;
        const int fromLine1 = linearSwitch.get() ? -1 : 0;
        const int fromLine2 = linearSwitch.get() ? -1 : 0;
        const int fromLine3 = linearSwitch.get() ? -1 : 0;
        const __m128 fromLine = _mm_castsi128_ps (_mm_set_epi32 (fromLine3, fromLine2, fromLine1, fromLine0));

        const __m128 dry = _mm_or_ps (_mm_and_ps (fromLine, _mm_loadu_ps (dryLine + i)),
                                      _mm_andnot_ps (fromLine, _mm_loadu_ps (samples + i)));
        const __m128 dryTerm = _mm_mul_ps (dryWeights, dry);
        const __m128 wetv = _mm_loadu_ps (wet + i);

        const __m128d low = _mm_add_pd (_mm_mul_pd (_mm_cvtps_pd (wetv), weights), _mm_cvtps_pd (dryTerm));
        const __m128d high = _mm_add_pd (_mm_mul_pd (_mm_cvtps_pd (_mm_movehl_ps (wetv, wetv)), weights),
                                         _mm_cvtps_pd (_mm_movehl_ps (dryTerm, dryTerm)));
        _mm_storeu_ps (samples + i, _mm_movelh_ps (_mm_cvtpd_ps (low), _mm_cvtpd_ps (high)));
    }
   #endif

    for (; i < numSamples; ++i)
    {
        const float dry = linearSwitch.get() ? dryLine[i] : samples[i];
        samples[i] = static_cast<float> (static_cast<double> (wet[i]) * weight + static_cast<double> (dryWeight * dry));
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

    if (runTiltStage (buffer, numSamples, trim))
        runShelfAndTrimStage (buffer, numSamples, trim);
}

bool SorvelAudioProcessor::runTiltStage (juce::AudioBuffer<float>& buffer, int numSamples, float& trimForBlock)
{
    const int numChannels = std::min (getTotalNumOutputChannels(), buffer.getNumChannels());
    const int tiltChannels = std::min (numChannels, processedChannels);
    const int n = numSamples;
    const int historyLength = kernelLength - 1;

    const ScopedSemaphoreHold hold (processingSemaphore);

    // The shared lock could not be taken: the block passes unprocessed, as at the gates.
    if (! hold.isHeld())
        return false;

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

        if (resting)
        {
            crossfadeResting (samples, dryLine, tilt >= 0.0 ? positiveWet : negativeWet, n, tilt, linearSwitch);
            continue;
        }

        for (int i = 0; i < n; ++i)
        {
            const double t = lastTilt + i * step;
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

    return true;
}
