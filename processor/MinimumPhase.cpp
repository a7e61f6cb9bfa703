#include "processor/SorvelAudioProcessor.h"

#include <algorithm>
#include <cmath>

namespace
{
/** The smallest power of two greater than 2 * kernelLength - 1. */
size_t cepstrumSizeFor (int kernelLength)
{
    auto v = static_cast<unsigned int> (2 * kernelLength - 1);
    v |= v >> 1;
    v |= v >> 2;
    v |= v >> 4;
    v |= v >> 8;
    v |= v >> 16;
    return static_cast<size_t> (v) + 1;
}

template <typename T>
void resetTo (std::vector<T>& vector, size_t count)
{
    vector.assign (count, T());
}
} // namespace

void SorvelAudioProcessor::minimumPhase (const float* response, std::vector<float>& output)
{
    const size_t m = cepstrumSizeFor (kernelLength);
    const size_t half = m / 2;

    // The transforms run at cepstrumFft's length on vectors of m elements, and write m
    // samples to the output: never let a mismatch run past either.
    if (cepstrumFft.getSize() != m || output.size() < m)
        return;

    resetTo (paddedResponse, m);
    std::copy_n (response, kernelLength, paddedResponse.begin());

    resetTo (responseSpectrum, m);
    cepstrumFft.fft (paddedResponse.data(), responseSpectrum);

    // |X| is needed again for the result: it waits in the result's real parts, which are
    // overwritten only after it has been read back.
    resetTo (logMagnitudeSpectrum, m);
    resetTo (minimumPhaseSpectrum, m);
    for (size_t k = 0; k <= half; ++k)
    {
        const float magnitude = std::abs (responseSpectrum[k]);
        minimumPhaseSpectrum[k] = Complex (magnitude, 0.0f);
        logMagnitudeSpectrum[k] = Complex (std::log (magnitude), 0.0f);
    }

    resetTo (realCepstrum, m);
    cepstrumFft.ifft (realCepstrum.data(), logMagnitudeSpectrum);

    // Fold: keep the anti-causal half and halve the two end points.
    std::fill (realCepstrum.begin() + 1, realCepstrum.begin() + static_cast<std::ptrdiff_t> (half), 0.0f);
    realCepstrum[0] *= 0.5f;
    realCepstrum[half] *= 0.5f;

    resetTo (foldedCepstrumSpectrum, m);
    cepstrumFft.fft (realCepstrum.data(), foldedCepstrumSpectrum);

    for (size_t k = 0; k <= half; ++k)
    {
        const float theta = foldedCepstrumSpectrum[k].imag() + foldedCepstrumSpectrum[k].imag();
        const float magnitude = minimumPhaseSpectrum[k].real();
        minimumPhaseSpectrum[k] = Complex (magnitude * std::cos (theta), -(magnitude * std::sin (theta)));
    }

    cepstrumFft.ifft (output.data(), minimumPhaseSpectrum);

    designedSampleRate = getSampleRate();
}
