#include "processor/SorvelAudioProcessor.h"

#include "processor/ScopedSemaphoreHold.h"
#include "processor/TiltDesign.h"

#include <algorithm>
#include <cmath>
#include <new>

namespace tiltdesign
{
void rotateCircular (float* destination, const float* source, int length, int shift)
{
    for (int i = 0; i < length; ++i)
        destination[i] = source[(i - shift + length) % length];
}

void windowAndTruncate (float* buffer, int bufferLength, int length)
{
    const auto window = kaiserWindow (length, 1.0);

    for (int i = 0; i < length; ++i)
        buffer[i] = static_cast<float> (window[static_cast<size_t> (i)]) * buffer[i];

    std::fill (buffer + length, buffer + bufferLength, 0.0f);
}

std::vector<double> kaiserWindow (int length, double alpha)
{
    const double beta = alpha * 3.141;
    const double centre = (length - 1) * 0.5;
    const double norm = besselI0 (beta);

    std::vector<double> window (static_cast<size_t> (std::max (0, length)));

    for (int i = 0; i < length; ++i)
    {
        const double t = (i - centre) / centre;
        window[static_cast<size_t> (i)] = besselI0 (std::sqrt (1.0 - t * t) * beta) / norm;
    }

    return window;
}

double besselI0 (double x)
{
    const double y = (x * 0.5) * (x * 0.5);
    double sum = 1.0;
    double numerator = 1.0;
    double factorial = 1.0;

    for (int k = 1; k < 20; ++k)
    {
        numerator *= y;
        factorial *= k;
        sum += numerator / (factorial * factorial);
    }

    return sum;
}
} // namespace tiltdesign

void SorvelAudioProcessor::computeFilters()
{
    // Kept to the end, so that a destructor on another thread waits for this design.
    const std::lock_guard<std::mutex> designing (designLock);

    // The instance is being destroyed: its buffers and locks are going.
    if (closing)
        return;

    // A relayed request that has not been posted yet is answered by this design.
    relayedDesignWanted.store (false);

    if (designStageReached)
        designStageReached (DesignStage::started);

    {
        const ScopedSemaphoreHold hold (filtersSemaphore);
        filtersReady = true;
    }

    const ScopedSemaphoreHold hold (processingSemaphore);

    if (designStageReached && hold.isHeld())
        designStageReached (DesignStage::holdingProcessingLock);

    // An allocation that ran out of memory leaves nothing to design into.
    if (! hold.isHeld() || targetSpectrum == nullptr)
        return;

    // The design allocates its window and responses; under the synchronous host rule it
    // runs on the audio thread, where no exception may escape. A design cut short leaves
    // the wet path silent rather than half made.
    try
    {
        const int bins = fftSize / 2 + 1;
        const int shift = (kernelLength - 1) / 2;
        const size_t cepstrumSize = cepstrumFft.getSize();

        struct Pass
        {
            float slope;
            Complex* linear;
            Complex* minPhase;
        };

        const Pass passes[] = { { -1.0f, positiveTiltLinear, positiveTiltMinPhase },
                                { 1.0f, negativeTiltLinear, negativeTiltMinPhase } };

        for (const auto& pass : passes)
        {
            buildTiltSpectrum (pass.slope, targetSpectrum);
            blockFft.ifft (timeBufferB, targetSpectrum);
            tiltdesign::rotateCircular (timeBufferA, timeBufferB, fftSize, shift);
            tiltdesign::windowAndTruncate (timeBufferA, fftSize, kernelLength);

            blockFft.fft (timeBufferA, spectrumScratch);
            std::copy_n (spectrumScratch, bins, pass.linear);

            // Room for the transform length as well, so that zero-extending it below does not
            // allocate a second time.
            std::vector<float> minimumPhaseResponse;
            minimumPhaseResponse.reserve (std::max (cepstrumSize, static_cast<size_t> (fftSize)));
            minimumPhaseResponse.assign (cepstrumSize, 0.0f);

            if (getSampleRate() > 0.0)
                minimumPhase (timeBufferA, minimumPhaseResponse);

            // Neither windowed nor cut to the kernel length: cut or zero-extended to the
            // transform length.
            minimumPhaseResponse.resize (static_cast<size_t> (fftSize), 0.0f);

            blockFft.fft (minimumPhaseResponse.data(), spectrumScratch);
            std::copy_n (spectrumScratch, bins, pass.minPhase);
        }
    }
    catch (const std::bad_alloc&)
    {
        const int binCount = fftSize / 2 + 1;

        for (auto* spectrum : { positiveTiltLinear, negativeTiltLinear, positiveTiltMinPhase, negativeTiltMinPhase })
            std::fill_n (spectrum, binCount, Complex());
    }
}

void SorvelAudioProcessor::buildTiltSpectrum (float slope, Complex* target)
{
    const double sampleRate = getSampleRate();

    if (! (sampleRate > 0.0))
        return;

    const int bins = fftSize / 2 + 1;
    const double binHz = (sampleRate * 0.5) / (bins - 1.0);
    const double lg2 = std::log10 (2.0);
    const double pivotTerm = (std::log10 (1300.0) / lg2) * slope;

    for (int k = 1; k < bins; ++k)
    {
        const double gainDb = slope * (std::log10 (k * binHz) / lg2) - pivotTerm;
        target[k] = Complex (static_cast<float> (std::pow (10.0, gainDb / 20.0)), 0.0f);
    }

    target[0] = target[1];
}
