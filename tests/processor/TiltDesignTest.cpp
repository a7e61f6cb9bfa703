/*
 * Tests for the tilt-filter design: the free functions in tiltdesign (Bessel series, Kaiser
 * window, windowing with truncation, circular rotation) and the processor's design steps reached
 * through its test access (target spectrum, minimum-phase conversion, the whole computeFilters
 * pass). Each processor test builds a Designer, which fixes the sample rate and the transform
 * size, runs a design step by hand and reads the stored half spectra back as impulse responses
 * through the processor's own block FFT. Later sections move from single bins and samples up to
 * the designed filters' symmetry, energy and accuracy against an ideal tilt of a given number of
 * dB per octave that crosses 0 dB at 1300 Hz.
 */
#include "processor/TiltDesign.h"
#include "tests/support/ProcessorTestAccess.h"

#include "JuceTestEnvironment.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <complex>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

namespace
{
using Complex = std::complex<float>;

// Taps 0 to 6499 hold the kernel; 3249 is the lower of its two middle taps, since the length is
// even.
constexpr int kernelTaps = 6500;
constexpr int centreTap = 3249;
// Output length of the minimum-phase conversion, which sits between the two transform sizes, 8192
// and 32768, that the tests cover.
constexpr size_t cepstrumSize = 16384;

// Block lengths that give each transform size (the constructor allocates for 0).
constexpr int blockFor8192 = 0;
constexpr int blockFor32768 = 9886;

// Registering at static initialisation gives every test a JUCE environment; gtest takes ownership
// of the environment, and the pointer is kept only so that the call runs.
const auto* const juceEnvironment = ::testing::AddGlobalTestEnvironment (new JuceTestEnvironment);

/** A processor at a given rate whose buffers are allocated for a given block length.
    Designs are run by hand: no message loop runs, so the request the allocation posts
    stays pending. */
struct Designer
{
    // With blockLength 0 the buffers keep the size the constructor allocated (8192), so only the
    // rate changes; any other length reallocates and may change fftSize.
    Designer (double rate, int blockLength)
    {
        processor.setRateAndBufferSizeDetails (rate, blockLength);
        if (blockLength > 0)
            access.allocateBuffers (blockLength);
    }

    // Read through the test access after allocation, so it reflects the block length passed to the
    // constructor.
    int fftSize() const { return access.fftSize(); }
    // Bins in a real transform's half spectrum: 8192 gives 4097.
    int bins() const { return fftSize() / 2 + 1; }

    std::vector<Complex> copyOf (const Complex* spectrum) const { return { spectrum, spectrum + bins() }; }

    /** The impulse response of a stored spectrum, fftSize samples. */
    std::vector<float> responseOf (const Complex* spectrum) const
    {
        // The inverse FFT fills fftSize samples from bins() complex values.
        std::vector<float> samples (static_cast<size_t> (fftSize()));
        access.blockFft().ifft (samples.data(), spectrum);
        return samples;
    }

    /** The minimum-phase conversion of the first kernel taps of a response. */
    std::vector<float> minimumPhaseOf (const std::vector<float>& response)
    {
        // Zero-filled to cepstrumSize before the call, so every sample the conversion writes lands
        // in a buffer of known length.
        std::vector<float> out (cepstrumSize, 0.0f);
        access.minimumPhase (response.data(), out);
        return out;
    }

    // Declared before access, so the processor is fully built when access takes a reference to it.
    SorvelAudioProcessor processor;
    SorvelAudioProcessorTestAccess access { processor };
};

// Exact comparison with zero, not a tolerance: the rate-zero tests expect the spectra to be
// cleared, not merely small.
bool allZero (const Complex* spectrum, int count)
{
    return std::all_of (spectrum, spectrum + count, [] (Complex c) { return c == Complex(); });
}

//==============================================================================
// Target spectrum

struct BinCase
{
    // Rate, slope and bin chosen so the bin frequency is known: at 83200 Hz with 8192 points, bin
    // k sits at k × 10.15625 Hz.
    double rate;
    float slope;
    int bin;
    // Expected real gain, 10^(dB/20) where dB = slope × log2(f / 1300).
    float expected;
};

class TiltSpectrumBins : public ::testing::TestWithParam<BinCase>
{
};

TEST_P (TiltSpectrumBins, MatchTheTiltAtTheBinFrequency)
{
    const auto c = GetParam();
    Designer d (c.rate, blockFor8192);
    ASSERT_EQ (d.fftSize(), 8192);

    // Filled with -7 - 7i, so a bin left unwritten fails both checks below.
    std::vector<Complex> target (4097, Complex (-7.0f, -7.0f));
    d.access.buildTiltSpectrum (c.slope, target.data());

    EXPECT_FLOAT_EQ (target[static_cast<size_t> (c.bin)].real(), c.expected);
    // The imaginary part must be exactly zero: the target is a real, zero-phase magnitude.
    EXPECT_EQ (target[static_cast<size_t> (c.bin)].imag(), 0.0f);
}

// Bin 128 at 83200 Hz is 1300 Hz, so gain 1; bin 256 (2600 Hz) is one octave up, 10^(-1/20) =
// 0.8912509 for slope -1; bin 64 (650 Hz) is an octave down, 1.1220185. At 44100 Hz, bin 4096 is
// 22050 Hz, log2(22050/1300) ≈ 4.087 octaves, giving 0.6248708 for slope -1. Bin 0 repeats bin 1
// (about 5.38 Hz, 7.915 octaves below the pivot), giving 2.4876556.
INSTANTIATE_TEST_SUITE_P (PartNumbers,
                          TiltSpectrumBins,
                          ::testing::Values (BinCase { 83200.0, -1.0f, 128, 1.0f },
                                             BinCase { 83200.0, 1.0f, 128, 1.0f },
                                             BinCase { 83200.0, -1.0f, 256, 0.8912509f },
                                             BinCase { 83200.0, 1.0f, 256, 1.1220185f },
                                             BinCase { 83200.0, -1.0f, 64, 1.1220185f },
                                             BinCase { 44100.0, -1.0f, 0, 2.4876556f },
                                             BinCase { 44100.0, -1.0f, 1, 2.4876556f },
                                             BinCase { 44100.0, 1.0f, 0, 0.40198493f },
                                             BinCase { 44100.0, 1.0f, 1, 0.40198493f },
                                             BinCase { 44100.0, -1.0f, 4096, 0.6248708f },
                                             BinCase { 44100.0, 1.0f, 4096, 1.6003308f }));

TEST (TiltSpectrum, PivotBinIsExactlyUnity)
{
    Designer d (83200.0, blockFor8192);
    std::vector<Complex> target (4097);

    for (const float slope : { -1.0f, 1.0f })
    {
        d.access.buildTiltSpectrum (slope, target.data());
        // Exact equality, not FLOAT_EQ: the pivot has to come out as exactly 1 + 0i, not just
        // close to it.
        EXPECT_EQ (target[128], Complex (1.0f, 0.0f)) << "slope " << slope;
    }
}

TEST (TiltSpectrum, WritesEveryBinRealWithDcEqualToTheFirstBin)
{
    Designer d (44100.0, blockFor8192);

    for (const float slope : { -1.0f, 1.0f })
    {
        // One element longer than the 4097 bins, so the last one is a sentinel that catches a
        // write past the end.
        std::vector<Complex> target (4097 + 1, Complex (-7.0f, -7.0f));
        d.access.buildTiltSpectrum (slope, target.data());

        EXPECT_EQ (target[0], target[1]) << "slope " << slope;
        for (size_t k = 0; k < 4097; ++k)
        {
            // Every gain must be positive, including DC, which takes bin 1's value instead of a
            // log of zero frequency.
            ASSERT_GT (target[k].real(), 0.0f) << "bin " << k;
            ASSERT_EQ (target[k].imag(), 0.0f) << "bin " << k;
        }
        EXPECT_EQ (target[4097], Complex (-7.0f, -7.0f)) << "written past the last bin";
    }
}

TEST (TiltSpectrum, WritesNothingWithoutASampleRate)
{
    // Rate 0 is stored before the design runs, so no bin frequency can be formed.
    Designer d (0.0, blockFor8192);
    std::vector<Complex> target (4097, Complex (-7.0f, 3.0f));

    d.access.buildTiltSpectrum (-1.0f, target.data());

    // Both parts of every bin must keep the fill value: nothing is written, not even zeros.
    EXPECT_TRUE (std::all_of (target.begin(), target.end(), [] (Complex c) { return c == Complex (-7.0f, 3.0f); }));
}

//==============================================================================
// Window, Bessel series, rotation

TEST (BesselI0, MatchesThePartsValuesAndTheLibraryFunction)
{
    EXPECT_EQ (tiltdesign::besselI0 (0.0), 1.0);
    // 3.141 is the argument that the window test below finds at the window's ends.
    EXPECT_NEAR (tiltdesign::besselI0 (3.141), 5.4751838, 1e-7);

    // Twenty terms are plenty over the window's argument range 0 to beta.
    for (const double x : { 0.5, 1.0, 2.0, 3.0, 3.141 })
        EXPECT_NEAR (tiltdesign::besselI0 (x), std::cyl_bessel_i (0.0, x), 1e-12 * std::cyl_bessel_i (0.0, x)) << x;
}

TEST (KaiserWindow, EndsCentreAndSymmetry)
{
    // The end samples below equal 1/I0(3.141), the end value of a Kaiser window whose shape
    // parameter is 3.141.
    const auto w = tiltdesign::kaiserWindow (kernelTaps, 1.0);
    ASSERT_EQ (w.size(), static_cast<size_t> (kernelTaps));

    EXPECT_NEAR (w[0], 0.18264227, 1e-8);
    EXPECT_NEAR (w[6499], 0.18264227, 1e-8);
    EXPECT_NEAR (w[0], 1.0 / std::cyl_bessel_i (0.0, 3.141), 1e-12);
    // With an even length the peak falls between taps 3249 and 3250, so both are just under 1 and
    // no sample reaches 1.
    EXPECT_NEAR (w[3249], 0.99999997, 1e-8);
    EXPECT_NEAR (w[3250], 0.99999997, 1e-8);

    for (size_t i = 0; i < w.size(); ++i)
    {
        // Exact mirror equality, and a strictly rising first half up to tap 3249.
        ASSERT_EQ (w[i], w[w.size() - 1 - i]) << "sample " << i;
        ASSERT_LT (w[i], 1.0) << "sample " << i;
        if (i > 0 && i <= 3249)
        {
            ASSERT_GT (w[i], w[i - 1]) << "rises to the centre at " << i;
        }
    }
}

TEST (WindowAndTruncate, WindowsInSinglePrecisionAndClearsTheRest)
{
    const auto w = tiltdesign::kaiserWindow (kernelTaps, 1.0);
    // Filled with 2.0, so each kernel tap must come out as exactly twice the window value and any
    // tap left unwindowed shows up.
    std::vector<float> buffer (8192, 2.0f);

    tiltdesign::windowAndTruncate (buffer.data(), 8192, kernelTaps);

    for (size_t i = 0; i < static_cast<size_t> (kernelTaps); ++i)
        ASSERT_EQ (buffer[i], static_cast<float> (w[i]) * 2.0f) << "tap " << i;
    // Samples from kernelTaps to the end of the buffer must be cleared, whatever they held before.
    for (size_t i = kernelTaps; i < buffer.size(); ++i)
        ASSERT_EQ (buffer[i], 0.0f) << "sample " << i;
}

struct RotationCase
{
    int length;
    int shift;
};

class RotateCircular : public ::testing::TestWithParam<RotationCase>
{
};

TEST_P (RotateCircular, DelaysWithWrapAround)
{
    const auto c = GetParam();
    // Each source sample holds its own index, so the destination shows where each one came from.
    std::vector<float> source (static_cast<size_t> (c.length));
    for (size_t i = 0; i < source.size(); ++i)
        source[i] = static_cast<float> (i);
    // One element longer, with a -1 sentinel at the end to catch a write past length.
    std::vector<float> destination (source.size() + 1, -1.0f);

    tiltdesign::rotateCircular (destination.data(), source.data(), c.length, c.shift);

    for (int i = 0; i < c.length; ++i)
        ASSERT_EQ (destination[static_cast<size_t> (i)], static_cast<float> ((i - c.shift + c.length) % c.length))
            << "index " << i;
    EXPECT_EQ (destination.back(), -1.0f) << "written past the end";
}

// Shift 0 and shift equal to length must both leave the order unchanged, since (i - 8192 + 8192) %
// 8192 = i.
INSTANTIATE_TEST_SUITE_P (Shifts,
                          RotateCircular,
                          ::testing::Values (RotationCase { 8192, 0 },
                                             RotationCase { 8192, 3249 },
                                             RotationCase { 8192, 8192 },
                                             RotationCase { 32768, 3249 },
                                             RotationCase { 7, 3 }));

TEST (RotateCircular, PartsIndicesForTheDesignShift)
{
    std::vector<float> source (8192);
    for (size_t i = 0; i < source.size(); ++i)
        source[i] = static_cast<float> (i);
    std::vector<float> destination (8192);

    tiltdesign::rotateCircular (destination.data(), source.data(), 8192, 3249);

    EXPECT_EQ (destination[3249], source[0]);
    // Sample 0 of the rotated buffer comes from 8192 - 3249 = 4943, the tail of the buffer wrapped
    // round to the front.
    EXPECT_EQ (destination[0], source[4943]);
}

//==============================================================================
// Minimum-phase conversion

class MinimumPhaseImpulse : public ::testing::TestWithParam<int>
{
};

TEST_P (MinimumPhaseImpulse, BecomesAUnitImpulseAtSampleZero)
{
    Designer d (48000.0, blockFor8192);
    std::vector<float> response (8192, 0.0f);
    // A unit impulse at any delay in the kernel has a flat magnitude of 1, whose minimum-phase
    // form is a unit impulse at sample 0.
    response[static_cast<size_t> (GetParam())] = 1.0f;

    const auto out = d.minimumPhaseOf (response);

    ASSERT_EQ (out.size(), cepstrumSize);
    EXPECT_NEAR (out[0], 1.0f, 1e-5f);
    for (size_t i = 1; i < out.size(); ++i)
        ASSERT_NEAR (out[i], 0.0f, 1e-5f) << "sample " << i;
    // The conversion records the processor's rate as the rate it designed for.
    EXPECT_EQ (d.access.designedSampleRate(), 48000.0);
}

INSTANTIATE_TEST_SUITE_P (Delays, MinimumPhaseImpulse, ::testing::Values (0, 1, 3249, 6499));

TEST (MinimumPhase, ReadsOnlyTheKernelLength)
{
    Designer d (48000.0, blockFor8192);
    std::vector<float> response (8192, 0.0f);
    response[10] = 1.0f;
    // Sample 6500 is the first sample past the kernel; had it been read, the output would not be a
    // single clean impulse.
    response[kernelTaps] = 5.0f; // beyond the kernel: must be ignored

    const auto out = d.minimumPhaseOf (response);

    EXPECT_NEAR (out[0], 1.0f, 1e-5f);
    for (size_t i = 1; i < out.size(); ++i)
        ASSERT_NEAR (out[i], 0.0f, 1e-5f) << "sample " << i;
}

/** |X| on the cepstrum's grid, M points. */
std::vector<float> magnitudesOnCepstrumGrid (audiofft::FFTW3FFT& fft, std::vector<float> samples)
{
    // samples is taken by value, so padding it with zeros up to 16384 leaves the caller's vector
    // untouched.
    samples.resize (cepstrumSize, 0.0f);
    std::vector<Complex> spectrum (cepstrumSize / 2 + 1);
    // The cepstrum FFT is used at the 16384-point size, giving 8193 magnitudes.
    fft.fft (samples.data(), spectrum.data());
    std::vector<float> magnitudes (spectrum.size());
    std::transform (spectrum.begin(), spectrum.end(), magnitudes.begin(), [] (Complex c) { return std::abs (c); });
    return magnitudes;
}

TEST (MinimumPhase, KeepsTheMagnitudeSpectrumOfTheDesignsFirs)
{
    Designer d (44100.0, blockFor8192);
    d.access.computeFilters();

    for (const auto* linear : { d.access.positiveTiltLinear(), d.access.negativeTiltLinear() })
    {
        auto fir = d.responseOf (linear);
        // Cut to the kernel before comparing, because the conversion reads only that many samples.
        fir.resize (kernelTaps);

        const auto in = magnitudesOnCepstrumGrid (d.access.cepstrumFft(), fir);
        const auto out = magnitudesOnCepstrumGrid (d.access.cepstrumFft(), d.minimumPhaseOf (fir));

        for (size_t k = 0; k < in.size(); ++k)
            ASSERT_NEAR (out[k] / in[k], 1.0f, 1e-4f) << "bin " << k;
    }
}

TEST (MinimumPhase, LargestSampleIsTheFirstAt44100)
{
    Designer d (44100.0, blockFor8192);
    d.access.computeFilters();

    const struct
    {
        const Complex* spectrum;
        float expected;
    } cases[] = { { d.access.positiveTiltMinPhase(), 0.738f }, { d.access.negativeTiltMinPhase(), 1.355f } };

    for (const auto& c : cases)
    {
        const auto h = d.responseOf (c.spectrum);
        // Compared by absolute value, so a large negative sample would also count as the peak.
        const auto largest = std::max_element (h.begin(), h.end(), [] (float a, float b) { return std::abs (a) < std::abs (b); });
        EXPECT_EQ (largest - h.begin(), 0);
        EXPECT_NEAR (h[0], c.expected, 0.001f);
    }
}

//==============================================================================
// The whole design

TEST (ComputeFilters, SetsTheFlagAndZeroesTheFirTailAfterTheKernel)
{
    // Both transform sizes, so the cleared tail covers 8192 - 6500 and 32768 - 6500 samples.
    for (const int block : { blockFor8192, blockFor32768 })
    {
        Designer d (48000.0, block);
        d.access.computeFilters();

        EXPECT_TRUE (d.access.filtersReady());
        EXPECT_EQ (d.access.designedSampleRate(), 48000.0);
        const float* a = d.access.timeBufferA();
        // Every sample of the time buffer past the kernel must be exactly zero after the design.
        for (int i = kernelTaps; i < d.fftSize(); ++i)
            ASSERT_EQ (a[i], 0.0f) << "sample " << i << " of " << d.fftSize();
    }
}

TEST (ComputeFilters, AtRateZeroRightAfterAllocationEverySpectrumIsZero)
{
    Designer d (0.0, blockFor8192);
    d.access.computeFilters();

    EXPECT_TRUE (d.access.filtersReady());
    // Right after allocation, rate 0 leaves every spectrum at its cleared state, yet the ready
    // flag is still set.
    EXPECT_TRUE (allZero (d.access.targetSpectrum(), d.bins()));
    EXPECT_TRUE (allZero (d.access.positiveTiltLinear(), d.bins()));
    EXPECT_TRUE (allZero (d.access.negativeTiltLinear(), d.bins()));
    EXPECT_TRUE (allZero (d.access.positiveTiltMinPhase(), d.bins()));
    EXPECT_TRUE (allZero (d.access.negativeTiltMinPhase(), d.bins()));
    EXPECT_EQ (d.access.designedSampleRate(), 0.0);
}

TEST (ComputeFilters, AtRateZeroAfterADesignReusesTheLastTargetAndZeroesMinimumPhase)
{
    Designer d (44100.0, blockFor8192);
    d.access.computeFilters();

    // The second pass (slope +1) leaves its target behind.
    const auto target = d.copyOf (d.access.targetSpectrum());
    // The negativeTilt linear spectrum is the one the accuracy test checks against slope +1, so it
    // is the rising one.
    const auto risingLinear = d.copyOf (d.access.negativeTiltLinear());

    // Block length 0 skips reallocation, so only the rate drops to zero while the earlier spectra
    // stay in place.
    d.processor.setRateAndBufferSizeDetails (0.0, 0);
    d.access.computeFilters();

    EXPECT_EQ (d.copyOf (d.access.targetSpectrum()), target);
    // With no rate, the earlier target is reused for both passes, so both linear spectra match the
    // rising one.
    EXPECT_EQ (d.copyOf (d.access.positiveTiltLinear()), risingLinear);
    EXPECT_EQ (d.copyOf (d.access.negativeTiltLinear()), risingLinear);
    EXPECT_TRUE (allZero (d.access.positiveTiltMinPhase(), d.bins()));
    EXPECT_TRUE (allZero (d.access.negativeTiltMinPhase(), d.bins()));
    // designedSampleRate keeps 44100 because it is set only by a conversion, and none runs here.
    EXPECT_EQ (d.access.designedSampleRate(), 44100.0) << "no conversion ran";
}

class MinimumPhaseLength : public ::testing::TestWithParam<int>
{
};

// The response is M = 16384 samples long: cut to 8192, or followed by zeros up to 32768.
TEST_P (MinimumPhaseLength, SpectrumIsTheResponseCutOrZeroExtended)
{
    Designer d (44100.0, GetParam());
    d.access.computeFilters();
    const auto n = static_cast<size_t> (d.fftSize());

    for (const auto& [linear, minPhase] : { std::pair { d.access.positiveTiltLinear(), d.access.positiveTiltMinPhase() },
                                            std::pair { d.access.negativeTiltLinear(), d.access.negativeTiltMinPhase() } })
    {
        // The full fftSize response is passed, but only the kernel is read, so the expected output
        // is that of the cut FIR.
        const auto expected = d.minimumPhaseOf (d.responseOf (linear));
        const auto h = d.responseOf (minPhase);
        const float peak = std::abs (expected[0]);

        // At 8192 the first 8192 of the 16384 samples must match; at 32768 all 16384 must match
        // and the rest must be zero.
        for (size_t i = 0; i < std::min (n, cepstrumSize); ++i)
            ASSERT_NEAR (h[i], expected[i], 2e-6f * peak) << "sample " << i << " of " << n;
        for (size_t i = cepstrumSize; i < n; ++i)
            ASSERT_NEAR (h[i], 0.0f, 2e-6f * peak) << "sample " << i << " of " << n;
    }
}

INSTANTIATE_TEST_SUITE_P (TransformSizes,
                          MinimumPhaseLength,
                          ::testing::Values (blockFor8192, blockFor32768),
                          [] (const auto& info) { return info.param == blockFor8192 ? "fft8192" : "fft32768"; });

TEST (ComputeFilters, LinearFirIsNearlySymmetricAboutItsCentreTap)
{
    Designer d (48000.0, blockFor8192);
    d.access.computeFilters();

    for (const auto* linear : { d.access.positiveTiltLinear(), d.access.negativeTiltLinear() })
    {
        const auto h = d.responseOf (linear);
        // Searched only within the kernel, since the rest of the response is zero.
        const auto largest = std::max_element (h.begin(), h.begin() + kernelTaps,
                                               [] (float a, float b) { return std::abs (a) < std::abs (b); });
        // The 3249-sample rotation puts the linear-phase peak on the centre tap.
        EXPECT_EQ (largest - h.begin(), centreTap);

        // The window's centre is half a tap later than the response's, so the halves
        // differ slightly; a wrong shift or window makes them differ a lot.
        double asymmetry = 0.0;
        for (int j = 1; j <= centreTap; ++j)
        {
            const double before = h[static_cast<size_t> (centreTap - j)];
            const double after = h[static_cast<size_t> (centreTap + j)];
            asymmetry = std::max (asymmetry, std::abs (after - before));
        }
        // The bound is relative to the centre value, so it does not depend on the filter's overall
        // gain.
        EXPECT_LT (asymmetry, 1e-5 * std::abs (h[centreTap]));
        // Prints the numbers to the test log, so a passing margin can be seen as well.
        std::printf ("linear FIR: centre %.6f, largest |h[3249+j] - h[3249-j]| %.3g\n", h[centreTap], asymmetry);
    }
}

TEST (ComputeFilters, MinimumPhaseEnergySitsAtTheStart)
{
    Designer d (48000.0, blockFor8192);
    d.access.computeFilters();

    for (const auto* minPhase : { d.access.positiveTiltMinPhase(), d.access.negativeTiltMinPhase() })
    {
        const auto h = d.responseOf (minPhase);
        double total = 0.0;
        for (const float v : h)
            total += static_cast<double> (v) * v;

        double head = 0.0;
        // 64 samples out of 8192; over 99% of the energy there shows that the delay was removed
        // along with the phase.
        for (size_t i = 0; i < 64; ++i)
            head += static_cast<double> (h[i]) * h[i];

        EXPECT_GT (head / total, 0.99);
        std::printf ("minimum phase: %.6f of the energy in the first 64 samples\n", head / total);
    }
}

//==============================================================================
// Accuracy against the ideal tilt

/** |H| in dB of a response at a frequency, by its DTFT in double precision. */
double magnitudeDb (const std::vector<float>& h, double frequency, double rate)
{
    // The phasor advances by one fixed step each sample rather than calling polar per sample;
    // summing in double keeps the drift small over 32768 samples.
    const auto step = std::polar (1.0, -2.0 * M_PI * frequency / rate);
    std::complex<double> phasor (1.0, 0.0);
    std::complex<double> sum;
    for (const float v : h)
    {
        sum += static_cast<double> (v) * phasor;
        phasor *= step;
    }
    // A response with zero sum gives negative infinity here.
    return 20.0 * std::log10 (std::abs (sum));
}

struct AccuracyCase
{
    double rate;
    int block;
    double boundDb;
};

class TiltAccuracy : public ::testing::TestWithParam<AccuracyCase>
{
};

TEST_P (TiltAccuracy, StaysNearOneDbPerOctaveThroughTheAudioBand)
{
    const auto c = GetParam();
    Designer d (c.rate, c.block);
    d.access.computeFilters();

    const double low = 20.0;
    // The top of the range is capped below Nyquist: at 44100 Hz it is 19845 Hz, and at 48000 Hz it
    // stays at 20000 Hz.
    const double high = std::min (20000.0, 0.45 * c.rate);
    const int pointsPerOctave = 48;
    // At 44100 Hz, log2(19845/20) ≈ 9.954 octaves × 48 ≈ 477.8, rounded up to 478 steps.
    const int points = static_cast<int> (std::ceil (std::log2 (high / low) * pointsPerOctave));

    const struct
    {
        const char* name;
        const Complex* spectrum;
        double slope;
    } filters[] = { { "linear -1", d.access.positiveTiltLinear(), -1.0 },
                    { "linear +1", d.access.negativeTiltLinear(), 1.0 },
                    { "minimum -1", d.access.positiveTiltMinPhase(), -1.0 },
                    { "minimum +1", d.access.negativeTiltMinPhase(), 1.0 } };

    for (const auto& f : filters)
    {
        const auto h = d.responseOf (f.spectrum);
        double worst = 0.0;
        double worstAt = low;

        for (int p = 0; p <= points; ++p)
        {
            // The last step can overshoot, so the frequency is capped at high and the end point
            // itself is always tested.
            const double frequency = std::min (high, low * std::pow (2.0, static_cast<double> (p) / pointsPerOctave));
            // The ideal is slope dB per octave, 0 dB at 1300 Hz; the positiveTilt spectra are
            // checked against -1 and the negativeTilt ones against +1.
            const double deviation = std::abs (magnitudeDb (h, frequency, c.rate) - f.slope * std::log2 (frequency / 1300.0));
            if (deviation > worst)
            {
                worst = deviation;
                worstAt = frequency;
            }
        }

        // Reports the frequency of the worst point as well as its size, so a failure shows where
        // the tilt drifts.
        EXPECT_LE (worst, c.boundDb) << f.name << " at " << worstAt << " Hz";
        std::printf ("accuracy: rate %6.0f fft %5d %-10s worst %.4f dB at %.1f Hz\n",
                     c.rate, d.fftSize(), f.name, worst, worstAt);
    }
}

INSTANTIATE_TEST_SUITE_P (RatesAndSizes,
                          TiltAccuracy,
                          ::testing::Values (AccuracyCase { 44100.0, blockFor8192, 0.07 },
                                             AccuracyCase { 44100.0, blockFor32768, 0.07 },
                                             AccuracyCase { 48000.0, blockFor8192, 0.07 },
                                             AccuracyCase { 48000.0, blockFor32768, 0.07 },
                                             AccuracyCase { 96000.0, blockFor8192, 0.2 },
                                             AccuracyCase { 96000.0, blockFor32768, 0.2 },
                                             AccuracyCase { 192000.0, blockFor8192, 0.45 },
                                             AccuracyCase { 192000.0, blockFor32768, 0.45 }),
                          [] (const auto& info) {
                              // Gives names such as 44100Hz_fft8192.
                              return std::to_string (static_cast<int> (info.param.rate)) + "Hz_fft"
                                     + (info.param.block == blockFor8192 ? "8192" : "32768");
                          });
} // namespace
