/*
 * Tests FFTW3FFT, a real transform with three entry forms (separate re and im arrays, a complex
 * array, a complex vector), and scaleBuffer. forward() and inverse() run one form through buffers
 * padded with sentinels. Every transform test therefore also checks that nothing is written past
 * getSize() / 2 + 1 bins or getSize() samples, and that the arrays passed in come back unchanged.
 * FFTW3FFTTestPeer snapshots the object's sizes, plan handles and buffer pointers, so the init
 * tests can show which calls keep, replace or release them. The expected scaling: forward is
 * unscaled and inverse divides by the length.
 */
#include "fft/FFTW3FFT.h"
#include "fft/ScaleBuffer.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <complex>
#include <cstring>
#include <limits>
#include <ostream>
#include <random>
#include <vector>

namespace audiofft
{
// Reads the object's internals so tests can see plans and buffers directly.
struct FFTW3FFTTestPeer
{
    // Holds the sizes, plan handles and buffer addresses only, not buffer contents, so two
    // snapshots show whether init replaced anything.
    struct Held
    {
        size_t size, complexSize;
        fftwf_plan planForward, planBackward, splitPlanForward, splitPlanBackward;
        const void* re;
        const void* im;
        const void* data;
        const void* complexOut;
        const void* complexIn;

        // Empty means every size is zero and every plan and buffer pointer is null.
        bool holdsNothing() const
        {
            return size == 0 && complexSize == 0 && planForward == nullptr && planBackward == nullptr
                   && splitPlanForward == nullptr && splitPlanBackward == nullptr && re == nullptr && im == nullptr
                   && data == nullptr && complexOut == nullptr && complexIn == nullptr;
        }
    };

    static Held held (const FFTW3FFT& f)
    {
        return { f.size, f.complexSize, f.planForward, f.planBackward, f.splitPlanForward, f.splitPlanBackward,
                 f.re, f.im, f.data, f.complexOut, f.complexIn };
    }

    // Copies size floats from the object's time buffer, so a later comparison sees its contents,
    // not just its address.
    static std::vector<float> dataContents (const FFTW3FFT& f) { return { f.data, f.data + f.size }; }
};
} // namespace audiofft

namespace
{
using audiofft::FFTW3FFT;
using audiofft::FFTW3FFTTestPeer;
using Complex = std::complex<float>;

// Every buffer handed to a transform gets this many extra elements holding a sentinel,
// so a transform that writes past its count is caught.
constexpr size_t guard = 4;
constexpr float sentinel = -1234.5f;

enum class Form { split, complexArray, complexVector };

const char* formName (Form form)
{
    switch (form)
    {
        case Form::split: return "Split";
        case Form::complexArray: return "ComplexArray";
        case Form::complexVector: return "ComplexVector";
    }
    return "";
}

void PrintTo (Form form, std::ostream* os) { *os << formName (form); }

// For example, 8 samples give 5 bins, 7 give 4, and 1 gives 1.
size_t binCount (size_t n) { return n / 2 + 1; }

void expectGuardIntact (const std::vector<float>& buffer, size_t used)
{
    // ASSERT, not EXPECT, so a resized buffer stops the check before the loop reads with the wrong
    // bounds.
    ASSERT_EQ (buffer.size(), used + guard);
    for (size_t i = used; i < buffer.size(); ++i)
        EXPECT_EQ (buffer[i], sentinel) << "written past the end at " << i;
}

void expectGuardIntact (const std::vector<Complex>& buffer, size_t used)
{
    ASSERT_EQ (buffer.size(), used + guard);
    for (size_t i = used; i < buffer.size(); ++i)
        EXPECT_EQ (buffer[i], Complex (sentinel, sentinel)) << "written past the end at " << i;
}

// Forward transform through one form; returns exactly getSize() / 2 + 1 bins.
// Checks that the samples handed to the transform are unchanged.
std::vector<Complex> forward (FFTW3FFT& fft, Form form, const std::vector<float>& samples)
{
    const auto samplesBefore = samples;
    const size_t bins = binCount (fft.getSize());
    // The spectrum buffer has bins plus the guard, all sentinel pairs, so unwritten and overrun
    // bins are both visible.
    std::vector<Complex> spectrum (bins + guard, Complex (sentinel, sentinel));

    if (form == Form::split)
    {
        std::vector<float> re (bins + guard, sentinel), im (bins + guard, sentinel);
        fft.fft (samples.data(), re.data(), im.data());
        expectGuardIntact (re, bins);
        expectGuardIntact (im, bins);
        // Split results are rebuilt as complex bins so every form is compared the same way.
        for (size_t k = 0; k < bins; ++k)
            spectrum[k] = Complex (re[k], im[k]);
    }
    else if (form == Form::complexArray)
    {
        fft.fft (samples.data(), spectrum.data());
    }
    else
    {
        // The guarded vector is passed whole. The size check after the call also requires the
        // vector form not to resize it.
        fft.fft (samples.data(), spectrum);
    }

    EXPECT_EQ (0, std::memcmp (samples.data(), samplesBefore.data(), samples.size() * sizeof (float)))
        << "forward transform changed its input";
    expectGuardIntact (spectrum, bins);
    // The guard entries are dropped only after they have been checked.
    spectrum.resize (bins);
    return spectrum;
}

// Inverse transform through one form; the bins past getSize() / 2 + 1 hold garbage
// that must not be read. Checks that the arrays handed to the transform are unchanged
// (FFTW's backward plans may overwrite their input).
std::vector<float> inverse (FFTW3FFT& fft, Form form, const std::vector<Complex>& spectrum)
{
    const size_t n = fft.getSize();
    const size_t bins = binCount (n);
    std::vector<float> samples (n + guard, sentinel);

    std::vector<Complex> padded (spectrum);
    // Entries past the given spectrum get ±1e30, so an inverse that read beyond the last valid bin
    // would produce huge samples.
    padded.resize (bins + guard, Complex (1.0e30f, -1.0e30f));

    if (form == Form::split)
    {
        std::vector<float> re (bins + guard), im (bins + guard);
        for (size_t k = 0; k < padded.size(); ++k)
        {
            re[k] = padded[k].real();
            im[k] = padded[k].imag();
        }
        // Copies are taken to detect any write to the inputs, since the wrapper is expected to
        // shield them from FFTW's backward plans.
        const auto reBefore = re, imBefore = im;

        fft.ifft (samples.data(), re.data(), im.data());

        EXPECT_EQ (0, std::memcmp (re.data(), reBefore.data(), re.size() * sizeof (float))) << "ifft changed re";
        EXPECT_EQ (0, std::memcmp (im.data(), imBefore.data(), im.size() * sizeof (float))) << "ifft changed im";
    }
    else
    {
        const auto paddedBefore = padded;

        if (form == Form::complexArray)
            fft.ifft (samples.data(), padded.data());
        else
            fft.ifft (samples.data(), padded);

        EXPECT_EQ (0, std::memcmp (padded.data(), paddedBefore.data(), padded.size() * sizeof (Complex)))
            << "ifft changed its spectrum";
    }

    // The samples buffer must still end in its sentinel guard.
    expectGuardIntact (samples, n);
    samples.resize (n);
    return samples;
}

std::vector<float> randomSignal (size_t n, unsigned seed)
{
    std::mt19937 rng (seed);
    std::uniform_real_distribution<float> dist (-1.0f, 1.0f);
    std::vector<float> x (n);
    for (auto& v : x)
        v = dist (rng);
    return x;
}

std::vector<Complex> randomSpectrum (size_t bins, unsigned seed)
{
    // Real and imaginary parts are drawn independently, so even the DC and Nyquist bins get
    // imaginary parts, which no real signal has.
    const auto parts = randomSignal (2 * bins, seed);
    std::vector<Complex> s (bins);
    for (size_t k = 0; k < bins; ++k)
        s[k] = Complex (parts[2 * k], parts[2 * k + 1]);
    return s;
}

//==============================================================================
class TransformIdentities : public ::testing::TestWithParam<std::tuple<size_t, Form>>
{
protected:
    void SetUp() override { fft.init (n); }

    const size_t n = std::get<0> (GetParam());
    const Form form = std::get<1> (GetParam());
    FFTW3FFT fft;
};

TEST_P (TransformIdentities, ImpulseGivesUnitBins)
{
    std::vector<float> impulse (n, 0.0f);
    // A unit impulse at sample 0 has a flat spectrum, so every bin should be 1 + 0j.
    impulse[0] = 1.0f;

    const auto spectrum = forward (fft, form, impulse);

    ASSERT_EQ (spectrum.size(), binCount (n));
    for (size_t k = 0; k < spectrum.size(); ++k)
    {
        EXPECT_NEAR (spectrum[k].real(), 1.0f, 1.0e-6f) << "bin " << k;
        EXPECT_NEAR (spectrum[k].imag(), 0.0f, 1.0e-6f) << "bin " << k;
    }
}

TEST_P (TransformIdentities, ConstantGivesOnlyDcBinUnscaled)
{
    const auto spectrum = forward (fft, form, std::vector<float> (n, 1.0f));

    // The DC bin sums n ones, so the tolerance grows with n. For n = 16384 it is about 0.016.
    const float tolerance = 1.0e-6f * static_cast<float> (n);
    EXPECT_NEAR (spectrum[0].real(), static_cast<float> (n), tolerance);
    EXPECT_NEAR (spectrum[0].imag(), 0.0f, tolerance);
    for (size_t k = 1; k < spectrum.size(); ++k)
        EXPECT_LT (std::abs (spectrum[k]), tolerance) << "bin " << k;
}

TEST_P (TransformIdentities, InverseOfDcBinGivesOnesScaled)
{
    std::vector<Complex> spectrum (binCount (n), Complex (0.0f, 0.0f));
    // DC bin n must give ones, which shows the inverse divides by n while the forward does not
    // scale.
    spectrum[0] = Complex (static_cast<float> (n), 0.0f);

    const auto samples = inverse (fft, form, spectrum);

    for (size_t i = 0; i < n; ++i)
        EXPECT_NEAR (samples[i], 1.0f, 1.0e-5f) << "sample " << i;
}

TEST_P (TransformIdentities, InverseOfForwardReturnsInput)
{
    const auto x = randomSignal (n, 17);

    // A round trip must return the input within 2e-5 for every length and form.
    const auto y = inverse (fft, form, forward (fft, form, x));

    for (size_t i = 0; i < n; ++i)
        EXPECT_NEAR (y[i], x[i], 2.0e-5f) << "sample " << i;
}

// forward() and inverse() check that the arrays they hand over come back unchanged;
// a spectrum that is not conjugate-symmetric exercises the backward plans hardest.
TEST_P (TransformIdentities, InputsAreLeftUnchanged)
{
    forward (fft, form, randomSignal (n, 3));
    inverse (fft, form, randomSpectrum (binCount (n), 5));
}

// Lengths 1, 7 (odd), 8, 1000, 8192 and 16384 times three forms gives 18 cases per test.
INSTANTIATE_TEST_SUITE_P (Lengths, TransformIdentities,
                          ::testing::Combine (::testing::Values<size_t> (1, 7, 8, 1000, 8192, 16384),
                                              ::testing::Values (Form::split, Form::complexArray, Form::complexVector)),
                          [] (const auto& nameInfo) {
                              return "N" + std::to_string (std::get<0> (nameInfo.param)) + "_" + formName (std::get<1> (nameInfo.param));
                          });

TEST (FFTW3FFTForms, AllFormsAgreeOnTheSameSpectrum)
{
    FFTW3FFT fft;
    fft.init (1000);
    const auto x = randomSignal (1000, 9);

    const auto viaArray = forward (fft, Form::complexArray, x);
    const auto viaSplit = forward (fft, Form::split, x);
    const auto viaVector = forward (fft, Form::complexVector, x);

    for (size_t k = 0; k < viaArray.size(); ++k)
    {
        // The split form may differ by rounding, but the vector form must give bins bit-identical
        // to the array form.
        EXPECT_NEAR (std::abs (viaSplit[k] - viaArray[k]), 0.0f, 1.0e-4f) << "bin " << k;
        EXPECT_EQ (viaVector[k], viaArray[k]) << "bin " << k;
    }
}

//==============================================================================
TEST (FFTW3FFTInit, BinCountsFollowTheLength)
{
    // For n = 7, complexSize is 4.
    for (size_t n : { 7, 8192, 16384 })
    {
        FFTW3FFT fft;
        fft.init (n);
        EXPECT_EQ (fft.getSize(), n);
        EXPECT_EQ (FFTW3FFTTestPeer::held (fft).complexSize, n / 2 + 1);
    }
}

TEST (FFTW3FFTInit, SameLengthKeepsPlansAndBufferContents)
{
    FFTW3FFT fft;
    fft.init (8192);
    const auto x = randomSignal (8192, 11);
    forward (fft, Form::complexArray, x); // leaves the samples in the object's time buffer

    const auto before = FFTW3FFTTestPeer::held (fft);
    const auto contentsBefore = FFTW3FFTTestPeer::dataContents (fft);

    // Re-initialising at the same length must keep every plan, every buffer and the time buffer's
    // contents.
    fft.init (8192);

    const auto after = FFTW3FFTTestPeer::held (fft);
    EXPECT_EQ (fft.getSize(), 8192u);
    EXPECT_EQ (after.planForward, before.planForward);
    EXPECT_EQ (after.planBackward, before.planBackward);
    EXPECT_EQ (after.splitPlanForward, before.splitPlanForward);
    EXPECT_EQ (after.splitPlanBackward, before.splitPlanBackward);
    EXPECT_EQ (after.data, before.data);
    EXPECT_EQ (after.re, before.re);
    EXPECT_EQ (after.im, before.im);
    EXPECT_EQ (after.complexOut, before.complexOut);
    EXPECT_EQ (after.complexIn, before.complexIn);
    EXPECT_EQ (FFTW3FFTTestPeer::dataContents (fft), contentsBefore);
}

TEST (FFTW3FFTInit, ZeroOnNewObjectDoesNothing)
{
    FFTW3FFT fft;
    EXPECT_TRUE (FFTW3FFTTestPeer::held (fft).holdsNothing());

    // init (0) on an object that never held anything must leave it empty.
    fft.init (0);

    EXPECT_EQ (fft.getSize(), 0u);
    EXPECT_TRUE (FFTW3FFTTestPeer::held (fft).holdsNothing());
}

TEST (FFTW3FFTInit, ZeroReleasesEveryPlanAndBuffer)
{
    FFTW3FFT fft;
    fft.init (64);
    const auto held = FFTW3FFTTestPeer::held (fft);
    ASSERT_NE (held.splitPlanForward, nullptr);
    ASSERT_NE (held.splitPlanBackward, nullptr);
    ASSERT_NE (held.planForward, nullptr);
    ASSERT_NE (held.planBackward, nullptr);

    // init (0) after a real length must release all four plans and every buffer.
    fft.init (0);

    EXPECT_EQ (fft.getSize(), 0u);
    EXPECT_TRUE (FFTW3FFTTestPeer::held (fft).holdsNothing());
}

TEST (FFTW3FFTInit, NewLengthReplacesTheOldOne)
{
    FFTW3FFT fft;
    fft.init (8192);
    // 8192 / 2 + 1 = 4097, and 16384 gives 8193.
    EXPECT_EQ (FFTW3FFTTestPeer::held (fft).complexSize, 4097u);

    fft.init (16384);

    EXPECT_EQ (fft.getSize(), 16384u);
    EXPECT_EQ (FFTW3FFTTestPeer::held (fft).complexSize, 8193u);

    const auto x = randomSignal (16384, 21);
    // The round trip shows the replacement plans really work at the new length.
    const auto y = inverse (fft, Form::complexArray, forward (fft, Form::complexArray, x));
    for (size_t i = 0; i < x.size(); ++i)
        ASSERT_NEAR (y[i], x[i], 2.0e-5f) << "sample " << i;
}

TEST (FFTW3FFTInit, LengthFftwCannotTakeLeavesTheObjectEmptyAndUsable)
{
    // INT_MAX + 1 can only be passed where size_t holds values above int's range.
    if (std::numeric_limits<size_t>::max() <= static_cast<size_t> (std::numeric_limits<int>::max()))
        GTEST_SKIP() << "size_t cannot exceed FFTW's int length on this platform";

    FFTW3FFT fft;
    fft.init (64);

    // FFTW plans take int lengths. The failed init must leave the object empty, not keep the
    // earlier 64-sample plans.
    fft.init (static_cast<size_t> (std::numeric_limits<int>::max()) + 1);

    EXPECT_EQ (fft.getSize(), 0u);
    EXPECT_TRUE (FFTW3FFTTestPeer::held (fft).holdsNothing());

    // After the failure, a normal init must work again.
    fft.init (64);
    const auto x = randomSignal (64, 2);
    const auto y = inverse (fft, Form::complexArray, forward (fft, Form::complexArray, x));
    for (size_t i = 0; i < x.size(); ++i)
        EXPECT_NEAR (y[i], x[i], 1.0e-5f);
}

// An empty object (new, released, or after a failed init) must not touch FFTW or the caller's arrays.
TEST (FFTW3FFTEmpty, TransformsDoNothing)
{
    FFTW3FFT fresh;
    FFTW3FFT released;
    released.init (16);
    released.init (0);

    for (FFTW3FFT* fft : { &fresh, &released })
    {
        // The buffers are sized for 16 samples and 9 bins and filled with recognisable values. All
        // six calls must leave every one of them untouched.
        std::vector<float> samples (16, 0.25f), re (9, 0.5f), im (9, 0.75f);
        std::vector<Complex> spectrum (9, Complex (2.0f, 3.0f));

        fft->fft (samples.data(), re.data(), im.data());
        fft->ifft (samples.data(), re.data(), im.data());
        fft->fft (samples.data(), spectrum.data());
        fft->ifft (samples.data(), spectrum.data());
        fft->fft (samples.data(), spectrum);
        fft->ifft (samples.data(), spectrum);

        EXPECT_EQ (samples, std::vector<float> (16, 0.25f));
        EXPECT_EQ (re, std::vector<float> (9, 0.5f));
        EXPECT_EQ (im, std::vector<float> (9, 0.75f));
        EXPECT_EQ (spectrum, std::vector<Complex> (9, Complex (2.0f, 3.0f)));
        EXPECT_EQ (fft->getSize(), 0u);
    }
}

//==============================================================================
TEST (ScaleBuffer, MultipliesExactlyCountSamplesSeparateOrInPlace)
{
    // 1/3 is not exact in float. The expected products use the same single multiply, so exact
    // equality is fair.
    const float factor = 1.0f / 3.0f;

    // The counts include zero, odd lengths and values on both sides of 8.
    for (size_t count : { 0, 1, 7, 8, 9, 23, 64 })
    {
        const auto source = randomSignal (count + guard, static_cast<unsigned> (count));

        std::vector<float> separate (count + guard, sentinel);
        audiofft::scaleBuffer (separate.data(), source.data(), factor, count);

        // Here the destination is the source, to check in-place scaling.
        std::vector<float> inPlace (source);
        audiofft::scaleBuffer (inPlace.data(), inPlace.data(), factor, count);

        for (size_t i = 0; i < count; ++i)
        {
            ASSERT_EQ (separate[i], source[i] * factor) << "count " << count << " at " << i;
            ASSERT_EQ (inPlace[i], source[i] * factor) << "count " << count << " at " << i;
        }
        // Past count, the separate output must keep its sentinels and the in-place buffer its
        // original, unscaled samples.
        for (size_t i = count; i < count + guard; ++i)
        {
            EXPECT_EQ (separate[i], sentinel) << "count " << count;
            EXPECT_EQ (inPlace[i], source[i]) << "count " << count;
        }
    }
}

} // namespace
