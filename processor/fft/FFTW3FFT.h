#pragma once

#include "AudioFFTBase.h"

#include <complex>
#include <cstddef>
#include <vector>

#include <fftw3.h>

namespace audiofft
{

struct FFTW3FFTTestPeer;

/** Real FFT of one length over FFTW 3 (single precision).

    All allocation and planning happens in init(); the transforms copy into the
    object's own buffers, run a prepared plan and copy out, so they allocate
    nothing and may run on the audio thread. Transforms on an object that holds
    no length (size 0) do nothing. init() and destruction create and destroy
    FFTW plans, which FFTW does not allow concurrently with any other planning
    in the process: the owner serialises them. */
class FFTW3FFT : public AudioFFTBase
{
public:
    FFTW3FFT() = default;
    ~FFTW3FFT() override;

    FFTW3FFT (const FFTW3FFT&) = delete;
    FFTW3FFT& operator= (const FFTW3FFT&) = delete;

    /** Same length: keeps plans and buffers as they are. Another length: releases
        the old ones, then allocates and plans for the new one. 0 releases everything.
        If FFTW cannot supply memory or a plan, the object ends up empty (size 0). */
    void init (size_t newSize) override;

    void fft (const float* samples, float* realParts, float* imagParts) override;
    void ifft (float* samples, const float* realParts, const float* imagParts) override;

    virtual void fft (const float* samples, std::complex<float>* spectrum);
    virtual void ifft (float* samples, const std::complex<float>* spectrum);

    /** The vector must already hold at least getSize() / 2 + 1 elements; it is never resized. */
    virtual void fft (const float* samples, std::vector<std::complex<float>>& spectrum);
    virtual void ifft (float* samples, const std::vector<std::complex<float>>& spectrum);

    virtual size_t getSize() const;

private:
    friend struct FFTW3FFTTestPeer;

    void release();

    size_t size = 0;
    size_t complexSize = 0;
    fftwf_plan planForward = nullptr;
    fftwf_plan planBackward = nullptr;
    fftwf_plan splitPlanForward = nullptr;
    fftwf_plan splitPlanBackward = nullptr;
    float* re = nullptr;
    float* im = nullptr;
    float* data = nullptr;
    fftwf_complex* complexOut = nullptr;
    fftwf_complex* complexIn = nullptr;
};

} // namespace audiofft
