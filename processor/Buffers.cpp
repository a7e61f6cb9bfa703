#include "processor/SorvelAudioProcessor.h"

#include "processor/ScopedSemaphoreHold.h"

#include <algorithm>
#include <new>

namespace
{
/** What allocatedBlockSize holds while there are no buffers after a failed allocation:
    below every block length, 0 included, so that the next block of any length asks again. */
constexpr int noBuffers = -1;

/** The largest transform length that an int holds. */
constexpr long long largestTransformLength = 1LL << 30;

/** The smallest power of two greater than the given value (which is at least 0). */
long long nextPowerOfTwoAbove (long long value)
{
    long long power = 1;

    while (power <= value)
        power *= 2;

    return power;
}

template <typename T>
void releaseArray (T*& pointer)
{
    delete[] pointer;
    pointer = nullptr;
}
} // namespace

void SorvelAudioProcessor::allocateBuffers (int blockLength)
{
    {
        const ScopedSemaphoreHold hold (processingSemaphore);

        // Without the lock nothing may be touched; the next block asks again.
        if (! hold.isHeld())
        {
            if (inputFifos[0] == nullptr)
                allocatedBlockSize = noBuffers;

            return;
        }

        releaseBuffersLocked();

        allocatedBlockSize = std::max (0, blockLength);

        try
        {
            const long long longestFrame = static_cast<long long> (allocatedBlockSize) + kernelLength + extraLatency - 2;

            // A block whose transform would not fit an int is as far out of reach as
            // the memory it would need.
            if (longestFrame >= largestTransformLength)
                throw std::bad_alloc();

            outputLength = std::max (allocatedBlockSize, extraLatency) + extraLatency;
            fifoLength = outputLength + kernelLength;
            fftSize = static_cast<int> (nextPowerOfTwoAbove (longestFrame));

            const int bins = fftSize / 2 + 1;
            const int dryLength = outputLength + linearPhaseDelay;

            for (int ch = 0; ch < processedChannels; ++ch)
            {
                inputFifos[ch] = new float[static_cast<size_t> (fifoLength)];
                positiveTiltOutputs[ch] = new float[static_cast<size_t> (outputLength)];
                negativeTiltOutputs[ch] = new float[static_cast<size_t> (outputLength)];
                dryDelayLines[ch] = new float[static_cast<size_t> (dryLength)];
            }

            fifoFill = kernelLength - 1;
            outputAvailable = extraLatency;

            for (int ch = 0; ch < processedChannels; ++ch)
            {
                std::fill_n (inputFifos[ch], fifoLength, 0.0f);
                std::fill_n (positiveTiltOutputs[ch], outputLength, 0.0f);
                std::fill_n (negativeTiltOutputs[ch], outputLength, 0.0f);
                std::fill_n (dryDelayLines[ch], dryLength, 0.0f);
            }

            blockFft.init (static_cast<size_t> (fftSize));
            cepstrumFft.init (static_cast<size_t> (nextPowerOfTwoAbove (2 * kernelLength - 1)));

            const auto binCount = static_cast<size_t> (bins);
            timeBufferA = new float[static_cast<size_t> (fftSize)];
            timeBufferB = new float[static_cast<size_t> (fftSize)];
            timeBufferC = new float[static_cast<size_t> (fftSize)];
            spectrumScratch = new Complex[binCount];

            for (auto* spectrum : { &targetSpectrum, &frameSpectrum, &positiveProductSpectrum, &negativeProductSpectrum,
                                    &positiveTiltLinear, &negativeTiltLinear, &positiveTiltMinPhase, &negativeTiltMinPhase })
            {
                *spectrum = new Complex[binCount];
                std::fill_n (*spectrum, bins, Complex());
            }

            // The FFT objects are left empty when FFTW has no memory or plan for them.
            if (blockFft.getSize() != static_cast<size_t> (fftSize) || cepstrumFft.getSize() == 0)
                throw std::bad_alloc();
        }
        catch (const std::bad_alloc&)
        {
            // Out of memory: hold nothing, and let block processing leave its blocks
            // silent until a later block gets the buffers.
            releaseBuffersLocked();
            allocatedBlockSize = noBuffers;
            fifoFill = 0;
            outputAvailable = 0;
        }
    }

    requestFilterUpdate();
}

void SorvelAudioProcessor::freeBuffers()
{
    const ScopedSemaphoreHold hold (processingSemaphore);
    releaseBuffersLocked();
}

void SorvelAudioProcessor::releaseBuffersLocked()
{
    for (int ch = 0; ch < processedChannels; ++ch)
    {
        releaseArray (inputFifos[ch]);
        releaseArray (positiveTiltOutputs[ch]);
        releaseArray (negativeTiltOutputs[ch]);
        releaseArray (dryDelayLines[ch]);
    }

    fifoLength = 0;
    outputLength = 0;

    releaseArray (timeBufferA);
    releaseArray (timeBufferB);
    releaseArray (timeBufferC);
    releaseArray (spectrumScratch);
    releaseArray (targetSpectrum);
    releaseArray (frameSpectrum);
    releaseArray (positiveProductSpectrum);
    releaseArray (negativeProductSpectrum);
    releaseArray (positiveTiltLinear);
    releaseArray (negativeTiltLinear);
    releaseArray (positiveTiltMinPhase);
    releaseArray (negativeTiltMinPhase);
}
