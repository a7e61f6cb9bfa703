#include "processor/SorvelAudioProcessor.h"

#include "processor/ScopedSemaphoreHold.h"

#include <algorithm>
#include <new>

namespace
{
/** The smallest power of two greater than the given value (which is at least 0). */
int nextPowerOfTwoAbove (int value)
{
    unsigned int v = static_cast<unsigned int> (value);
    v |= v >> 1;
    v |= v >> 2;
    v |= v >> 4;
    v |= v >> 8;
    v |= v >> 16;
    return static_cast<int> (v + 1);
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

        releaseBuffersLocked();

        allocatedBlockSize = std::max (0, blockLength);
        outputLength = std::max (allocatedBlockSize, extraLatency) + extraLatency;
        fifoLength = outputLength + kernelLength;
        fftSize = nextPowerOfTwoAbove (allocatedBlockSize + kernelLength + extraLatency - 2);

        const int bins = fftSize / 2 + 1;
        const int dryLength = outputLength + linearPhaseDelay;

        try
        {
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

            if (blockFft.getSize() != static_cast<size_t> (fftSize) || cepstrumFft.getSize() == 0)
                throw std::bad_alloc();
        }
        catch (const std::bad_alloc&)
        {
            // Out of memory: hold nothing, and let block processing pass audio through
            // until a later block asks for the buffers again.
            releaseBuffersLocked();
            allocatedBlockSize = 0;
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
