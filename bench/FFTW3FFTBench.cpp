/*
 * Compares audiofft::FFTW3FFT's forward and inverse calls with fftwf_execute on hand-made plans,
 * at 8192, 16384 and 32768 points. The bare side plans a real-to-complex and a complex-to-real
 * transform with FFTW_ESTIMATE on fftwf_malloc'd buffers. Each benchmark fills its input once
 * before timing and clobbers memory after every transform, so the loop measures only the transform
 * call.
 */
#include "fft/FFTW3FFT.h"

#include <benchmark/benchmark.h>
#include <fftw3.h>

#include <complex>
#include <cstring>
#include <random>
#include <vector>

namespace
{
std::vector<float> noise (size_t n)
{
    // Seed 1 gives every benchmark the same input for a given size.
    std::mt19937 rng (1);
    std::uniform_real_distribution<float> dist (-1.0f, 1.0f);
    std::vector<float> x (n);
    for (auto& v : x)
        v = dist (rng);
    return x;
}

// The wrapper's complex plans made by hand on fftwf_malloc'd buffers, for the bare fftwf_execute baseline.
struct BarePlans
{
    // A real transform of n points has n/2+1 complex bins, e.g. 4097 for 8192. The backward plan
    // gets its own input array, so whatever it does to that array leaves complexOut alone.
    explicit BarePlans (size_t n)
        : data (static_cast<float*> (fftwf_malloc (n * sizeof (float)))),
          complexOut (static_cast<fftwf_complex*> (fftwf_malloc ((n / 2 + 1) * sizeof (fftwf_complex)))),
          complexIn (static_cast<fftwf_complex*> (fftwf_malloc ((n / 2 + 1) * sizeof (fftwf_complex)))),
          forward (fftwf_plan_dft_r2c_1d (static_cast<int> (n), data, complexOut, FFTW_ESTIMATE)),
          backward (fftwf_plan_dft_c2r_1d (static_cast<int> (n), complexIn, data, FFTW_ESTIMATE))
    {
    }

    // Plans go before the buffers they were made on.
    ~BarePlans()
    {
        fftwf_destroy_plan (forward);
        fftwf_destroy_plan (backward);
        fftwf_free (data);
        fftwf_free (complexOut);
        fftwf_free (complexIn);
    }

    // A copy would free the same plans and buffers twice.
    BarePlans (const BarePlans&) = delete;
    BarePlans& operator= (const BarePlans&) = delete;

    float* data;
    fftwf_complex* complexOut;
    fftwf_complex* complexIn;
    fftwf_plan forward;
    fftwf_plan backward;
};

void WrapperForward (benchmark::State& state)
{
    const auto n = static_cast<size_t> (state.range (0));
    audiofft::FFTW3FFT fft;
    // Sizes the wrapper to n before any transform call.
    fft.init (n);
    const auto x = noise (n);
    std::vector<std::complex<float>> spectrum (n / 2 + 1);

    for (auto _ : state)
    {
        fft.fft (x.data(), spectrum.data());
        benchmark::ClobberMemory();
    }
}

void BareForward (benchmark::State& state)
{
    const auto n = static_cast<size_t> (state.range (0));
    BarePlans plans (n);
    const auto x = noise (n);
    // The input is copied in after the plans exist, and the forward plan reads data in place on
    // every execute.
    std::memcpy (plans.data, x.data(), n * sizeof (float));

    for (auto _ : state)
    {
        fftwf_execute (plans.forward);
        benchmark::ClobberMemory();
    }
}

void WrapperInverse (benchmark::State& state)
{
    const auto n = static_cast<size_t> (state.range (0));
    audiofft::FFTW3FFT fft;
    fft.init (n);
    std::vector<std::complex<float>> spectrum (n / 2 + 1);
    // The temporary noise vector lives until the end of this statement, so its data stays valid
    // for the call that fills spectrum once.
    fft.fft (noise (n).data(), spectrum.data());
    std::vector<float> y (n);

    for (auto _ : state)
    {
        fft.ifft (y.data(), spectrum.data());
        benchmark::ClobberMemory();
    }
}

void BareInverse (benchmark::State& state)
{
    const auto n = static_cast<size_t> (state.range (0));
    BarePlans plans (n);
    std::memcpy (plans.data, noise (n).data(), n * sizeof (float));
    // The backward plan starts from the spectrum of real noise, so it inverts what a forward
    // transform makes.
    fftwf_execute (plans.forward);
    std::memcpy (plans.complexIn, plans.complexOut, (n / 2 + 1) * sizeof (fftwf_complex));

    // The backward plan may use its input as scratch, so later runs see other (finite) numbers;
    // the operation count does not depend on them.
    for (auto _ : state)
    {
        fftwf_execute (plans.backward);
        benchmark::ClobberMemory();
    }
}
} // namespace

// The same three sizes for all four cases keep wrapper and bare times side by side.
BENCHMARK (WrapperForward)->Arg (8192)->Arg (16384)->Arg (32768);
BENCHMARK (BareForward)->Arg (8192)->Arg (16384)->Arg (32768);
BENCHMARK (WrapperInverse)->Arg (8192)->Arg (16384)->Arg (32768);
BENCHMARK (BareInverse)->Arg (8192)->Arg (16384)->Arg (32768);
