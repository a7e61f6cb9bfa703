#pragma once

#include <cstddef>

namespace audiofft
{

/** Interface of a real-signal FFT of one fixed length per object.
    Forward transforms are unscaled; inverse transforms are scaled by 1 / length. */
class AudioFFTBase
{
public:
    virtual ~AudioFFTBase() {}

    /** Sets the transform length; 0 releases everything. */
    virtual void init (size_t size) = 0;

    /** Forward transform: size samples in, size / 2 + 1 real and imaginary parts out. */
    virtual void fft (const float* samples, float* realParts, float* imagParts) = 0;

    /** Inverse transform: size / 2 + 1 real and imaginary parts in, size samples out. */
    virtual void ifft (float* samples, const float* realParts, const float* imagParts) = 0;
};

} // namespace audiofft
