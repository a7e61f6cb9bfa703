/*
 * Tests BiquadFilter against properties of its transfer function instead of stored coefficient
 * tables. response() evaluates H(e^jw) from the five coefficients, and atDc and atNyquist give its
 * exact values at w = 0 and w = pi. Parameterised suites cover the two shelf types the processor
 * uses, the other designed types, and the fixed types 7 and 8. Fixtures pin down when setup and
 * the setters start a new design and when they only store a value. Further tests cover the 1e-18
 * offset that processSample adds, the z1/z2 state surviving a redesign, and unusable settings
 * keeping the last good coefficients.
 */
#include "BiquadFilter.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <cmath>
#include <complex>
#include <functional>
#include <limits>
#include <ostream>
#include <random>
#include <string>
#include <vector>

namespace
{
using Coefficients = BiquadFilter::Coefficients;
using Complexd = std::complex<double>;

constexpr double pi = 3.141592653589793238;
const double nan = std::numeric_limits<double>::quiet_NaN();
const double inf = std::numeric_limits<double>::infinity();

// H(z) evaluated from the coefficients at z = e^(j w).
Complexd response (const Coefficients& c, double w)
{
    // z^-1 is taken as e^(-jw), and the denominator's leading term is 1, so the coefficients are
    // expected to be already divided by a0.
    const Complexd zInv = std::polar (1.0, -w);
    return (c.b0 + c.b1 * zInv + c.b2 * zInv * zInv) / (1.0 + c.a1 * zInv + c.a2 * zInv * zInv);
}

// At w = 0, z^-1 = 1 and H reduces to the coefficient sums. At w = pi, z^-1 = -1 flips the sign of
// the b1 and a1 terms. Both are plain real formulas with no trigonometric rounding.
double atDc (const Coefficients& c) { return (c.b0 + c.b1 + c.b2) / (1.0 + c.a1 + c.a2); }
double atNyquist (const Coefficients& c) { return (c.b0 - c.b1 + c.b2) / (1.0 - c.a1 + c.a2); }

// Runs setup and then an explicit computeCoefficients on a new filter. The result is the reference
// design that the other tests compare against for the same settings.
Coefficients design (int type, double frequency, double q, double sampleRate, double gainDecibels)
{
    BiquadFilter f;
    f.setup (type, frequency, q, sampleRate, gainDecibels);
    f.computeCoefficients();
    return f.getCoefficients();
}

// The comparison is exact, not approximate: callers expect the very same arithmetic result, such
// as coefficients left untouched or a redesign matching a fresh design bit for bit.
void expectSame (const Coefficients& actual, const Coefficients& expected)
{
    EXPECT_EQ (actual.b0, expected.b0);
    EXPECT_EQ (actual.b1, expected.b1);
    EXPECT_EQ (actual.b2, expected.b2);
    EXPECT_EQ (actual.a1, expected.a1);
    EXPECT_EQ (actual.a2, expected.a2);
}

// b0 = 1 with every other coefficient 0 gives H(z) = 1. The NewSection test expects a new filter
// to hold exactly this.
bool isIdentity (const Coefficients& c)
{
    return c.b0 == 1.0 && c.b1 == 0.0 && c.b2 == 0.0 && c.a1 == 0.0 && c.a2 == 0.0;
}

// This is the stability triangle for a denominator 1 + a1 z^-1 + a2 z^-2. Both poles lie inside
// the unit circle exactly when |a2| < 1 and |a1| < 1 + a2. For example, a1 = -1.8 and a2 = 0.81 (a
// double pole at 0.9) passes, because 1.8 < 1.81.
bool isFiniteAndStable (const Coefficients& c)
{
    return std::isfinite (c.b0) && std::isfinite (c.b1) && std::isfinite (c.b2) && std::isfinite (c.a1)
           && std::isfinite (c.a2) && std::fabs (c.a2) < 1.0 && std::fabs (c.a1) < 1.0 + c.a2;
}

// Seeded, so every run feeds the same samples and failures reproduce.
std::vector<float> noise (size_t n, unsigned seed)
{
    std::mt19937 rng (seed);
    std::uniform_real_distribution<float> dist (-1.0f, 1.0f);
    std::vector<float> x (n);
    for (auto& v : x)
        v = dist (rng);
    return x;
}

//==============================================================================
// The processor's shelves: low shelf (type 0) and high shelf (type 12).
struct ShelfCase
{
    int type;
    double frequency, q, sampleRate;
};

// Google Test uses this to print the parameter in failure messages instead of raw bytes.
void PrintTo (const ShelfCase& c, std::ostream* os)
{
    *os << "type " << c.type << " at " << c.frequency << " Hz, Q " << c.q << ", " << c.sampleRate << " Hz";
}

class ShelfResponse : public ::testing::TestWithParam<std::tuple<ShelfCase, double>>
{
protected:
    // These are filled from GetParam when the fixture is constructed, before SetUp or the test
    // body runs.
    const ShelfCase shelf = std::get<0> (GetParam());
    const double gainDb = std::get<1> (GetParam());

    Coefficients designAt (double gain) const
    {
        return design (shelf.type, shelf.frequency, shelf.q, shelf.sampleRate, gain);
    }
};

TEST_P (ShelfResponse, GainAtTheShelvedEndAndUnityAtTheOther)
{
    const auto c = designAt (gainDb);
    // For example, 6 dB gives 10^0.3 ≈ 1.995, and -6 dB gives ≈ 0.501.
    const double expectedGain = std::pow (10.0, gainDb / 20.0); // cuts give the reciprocal of the boost

    // Type 0 shelves the low end, so its gain shows at DC and it has unity at Nyquist. Type 12 is
    // the other way round.
    const double shelved = shelf.type == 0 ? atDc (c) : atNyquist (c);
    const double other = shelf.type == 0 ? atNyquist (c) : atDc (c);

    // The tolerance is relative to the expected gain, so small cuts and large boosts are held to
    // the same precision.
    EXPECT_NEAR (shelved, expectedGain, 1.0e-6 * expectedGain);
    EXPECT_NEAR (other, 1.0, 1.0e-6);
    EXPECT_TRUE (isFiniteAndStable (c));
}

TEST_P (ShelfResponse, BoostThenCutIsUnityAtEveryFrequency)
{
    // Boost and cut share one magnitude, so their responses must be exact inverses in both
    // magnitude and phase. The cut's poles and zeros must be the boost's swapped.
    const auto boost = designAt (std::fabs (gainDb));
    const auto cut = designAt (-std::fabs (gainDb));
    // The corner is in radians per sample. For example, 150 Hz at 44100 Hz gives 2·pi·150/44100 ≈
    // 0.0214.
    const double corner = 2.0 * pi * shelf.frequency / shelf.sampleRate;

    // The probes sit below, at and above the corner, at a quarter of the rate, and near and at
    // Nyquist.
    for (double w : { 0.0, 0.5 * corner, corner, 2.0 * corner, 0.5 * pi, 0.99 * pi, pi })
    {
        const auto product = response (boost, w) * response (cut, w);
        EXPECT_NEAR (product.real(), 1.0, 1.0e-9) << "w = " << w;
        EXPECT_NEAR (product.imag(), 0.0, 1.0e-9) << "w = " << w;
    }
}

// Seven shelf setups times six gains gives 42 cases per test. The setups include a 20 Hz corner at
// 96 kHz and a 15 kHz corner at 192 kHz, to reach the far ends of each shelf's range.
INSTANTIATE_TEST_SUITE_P (ProcessorShelves, ShelfResponse,
                          ::testing::Combine (::testing::Values (ShelfCase { 0, 150.0, 0.35, 44100.0 },
                                                                 ShelfCase { 0, 20.0, 0.35, 96000.0 },
                                                                 ShelfCase { 0, 300.0, 0.35, 48000.0 },
                                                                 ShelfCase { 12, 4500.0, 0.5, 44100.0 },
                                                                 ShelfCase { 12, 3000.0, 0.5, 48000.0 },
                                                                 ShelfCase { 12, 15000.0, 0.5, 44100.0 },
                                                                 ShelfCase { 12, 15000.0, 0.5, 192000.0 }),
                                              ::testing::Values (-6.0, -1.5, 0.25, 3.0, 6.0, 12.0)));

//==============================================================================
struct OtherTypeCase
{
    std::string name;
    int type;
    double gainDb;
    double expectedDc, expectedNyquist, expectedAtCorner; // magnitudes; NaN: not checked
};

void PrintTo (const OtherTypeCase& c, std::ostream* os) { *os << c.name; }

class OtherTypeResponse : public ::testing::TestWithParam<OtherTypeCase>
{
};

TEST_P (OtherTypeResponse, MagnitudesAtDcNyquistAndCorner)
{
    const auto& tc = GetParam();
    const double frequency = 1000.0, sampleRate = 48000.0;
    // Every case uses one setting, 1 kHz at 48 kHz with Q 0.7, so the expected values depend only
    // on type and gain.
    const auto c = design (tc.type, frequency, 0.7, sampleRate, tc.gainDb);

    // The tolerance is relative for expected values above 1 and absolute (1e-6) below, so an
    // expected 0 at a notch or band edge is still checked.
    const auto check = [] (double actual, double expected, const char* where) {
        if (! std::isnan (expected))
        {
            EXPECT_NEAR (actual, expected, 1.0e-6 * std::max (1.0, expected)) << where;
        }
    };
    check (std::abs (response (c, 0.0)), tc.expectedDc, "at 0 Hz");
    check (std::abs (response (c, pi)), tc.expectedNyquist, "at half the rate");
    // The corner is 2·pi·1000/48000 ≈ 0.1309 radians per sample.
    check (std::abs (response (c, 2.0 * pi * frequency / sampleRate)), tc.expectedAtCorner, "at the corner");
    EXPECT_TRUE (isFiniteAndStable (c));
}

// These are about 1.995 and 0.501, the magnitudes a ±6 dB boost or cut should reach.
const double plus6 = std::pow (10.0, 6.0 / 20.0);
const double minus6 = std::pow (10.0, -6.0 / 20.0);

// The name lambda uses each case's own name as the test name, so the names must be unique valid
// identifiers.
INSTANTIATE_TEST_SUITE_P (
    AllDesignedTypes, OtherTypeResponse,
    ::testing::Values (OtherTypeCase { "HighShelfSqrt2Boost", 1, 6.0, 1.0, plus6, nan },
                       OtherTypeCase { "HighShelfSqrt2Cut", 1, -6.0, 1.0, minus6, nan },
                       OtherTypeCase { "PeakingBoost", 2, 6.0, 1.0, 1.0, plus6 },
                       OtherTypeCase { "PeakingCut", 2, -6.0, 1.0, 1.0, minus6 },
                       OtherTypeCase { "LowPass", 3, 0.0, 1.0, 0.0, 0.7 }, // |H| = Q at the corner
                       OtherTypeCase { "HighPass", 4, 0.0, 0.0, 1.0, 0.7 },
                       OtherTypeCase { "BandPass", 5, 0.0, 0.0, 0.0, 1.0 },
                       OtherTypeCase { "Notch", 6, 0.0, 1.0, 1.0, 0.0 },
                       OtherTypeCase { "LowShelfSqrt2Boost", 9, 6.0, plus6, 1.0, nan },
                       OtherTypeCase { "LowShelfSqrt2Cut", 9, -6.0, minus6, 1.0, nan }),
    [] (const auto& nameInfo) { return nameInfo.param.name; });

// Only the numerator carries the gain. The denominator constants are expected unchanged whatever
// the frequency, Q, rate or gain sign.
TEST (FixedTypes, Type7IsScaledByTheSignedGain)
{
    for (double gainDb : { -6.0, 6.0 })
    {
        const auto c = design (7, 1000.0, 0.7, 48000.0, gainDb);
        // gainDb goes through float first, as dbToGain takes a float. The reference therefore
        // matches the filter's own conversion exactly.
        const double g = std::pow (10.0, static_cast<double> (static_cast<float> (gainDb)) / 20.0);

        EXPECT_DOUBLE_EQ (c.b0, g);
        EXPECT_EQ (c.b1, 0.0);
        EXPECT_DOUBLE_EQ (c.b2, -g);
        EXPECT_EQ (c.a1, 0.5358);
        EXPECT_EQ (c.a2, 0.2679 * 0.2679);
    }

    EXPECT_LT (design (7, 1000.0, 0.7, 48000.0, -6.0).b0, 1.0); // a cut scales down, not up
}

TEST (FixedTypes, Type8IgnoresEverySetting)
{
    // Frequency, Q, rate and gain are all unusual values here, and the same fixed coefficients are
    // still expected.
    const auto c = design (8, 123.0, 5.0, 96000.0, 17.0);
    expectSame (c, { 0.01 * 0.865, 0.01 * 0.5993, 0.01 * 0.0539, -0.4834, -0.5145 });
}

//==============================================================================
TEST (ZeroDecibels, ShelvesAndPeakingPassTheSignalUnchanged)
{
    // setup at 6 dB then setGainDecibels (0) changes the gain, so a design runs at 0 dB for each
    // shelf and peaking type.
    for (int type : { 0, 1, 2, 9, 12 })
    {
        BiquadFilter f;
        f.setup (type, 1000.0, 0.5, 48000.0, 6.0);
        f.setGainDecibels (0.0); // boost form with A = 1

        // With b1 = a1 and b2 = a2 and b0 = 1, the numerator equals the denominator, so H(z) = 1
        // at every frequency.
        const auto c = f.getCoefficients();
        EXPECT_NEAR (c.b0, 1.0, 1.0e-15) << "type " << type;
        EXPECT_EQ (c.b1, c.a1) << "type " << type;
        EXPECT_EQ (c.b2, c.a2) << "type " << type;
    }
}

TEST (NewSection, PassesInputUnchangedWhateverItsSetup)
{
    for (int type : { 0, 3, 7, 10, 12, -1 })
    {
        BiquadFilter f;
        f.setup (type, 1000.0, 0.5, 48000.0, 0.0); // 0 dB equals the stored gain: no design

        // A new filter is the identity, and processSample adds 1e-18, so x comes back as float(x +
        // 1e-18). Noise values in [-1, 1] are far above 1e-18, so this rounds to x unless x is
        // tiny.
        EXPECT_TRUE (isIdentity (f.getCoefficients())) << "type " << type;
        for (float x : noise (64, 1))
            ASSERT_EQ (f.processSample (x), static_cast<float> (static_cast<double> (x) + 1.0e-18)) << "type " << type;
    }

    BiquadFilter silent;
    // With zero input, the offset itself is the output.
    EXPECT_EQ (silent.processSample (0.0f), 1.0e-18f);
}

TEST (Settle, ZeroInputSettlesAtTheOffsetOverTheDcDenominator)
{
    struct Case
    {
        int type;
        double frequency, q, gainDb;
    };

    for (const Case& tc : { Case { 0, 150.0, 0.35, 6.0 }, Case { 0, 150.0, 0.35, -6.0 },
                            Case { 12, 4500.0, 0.5, 3.0 }, Case { 12, 4500.0, 0.5, -3.0 }, Case { 10, 1000.0, 0.5, 1.0 } })
    {
        BiquadFilter f;
        f.setup (tc.type, tc.frequency, tc.q, 44100.0, tc.gainDb);
        const auto c = f.getCoefficients();
        // The expected value is the offset divided by the denominator's value at z = 1, so the
        // offset is expected to circulate through the poles. Type 10 has no design and stays the
        // identity, so it settles at exactly 1e-18.
        const double expected = 1.0e-18 / (1.0 + c.a1 + c.a2);

        float y = 0.0f;
        // 20000 samples is long enough for these shelves to settle. Each output is also required
        // to stay nonzero on the way.
        for (int i = 0; i < 20000; ++i)
        {
            y = f.processSample (0.0f);
            ASSERT_NE (y, 0.0f) << "type " << tc.type << " sample " << i;
        }
        EXPECT_NEAR (y, expected, 1.0e-5 * expected) << "type " << tc.type << " gain " << tc.gainDb;
    }
}

//==============================================================================
// A set-up with the stored gain stores a new corner without designing: any later design
// shows up as coefficients for that corner.
class PendingCorner : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The first setup designs, because 6 dB differs from a new filter's stored gain. The
        // second keeps 6 dB, so it only stores the 300 Hz corner.
        f.setup (0, 150.0, 0.35, 44100.0, 6.0);
        designedAt150 = f.getCoefficients();
        f.setup (0, 300.0, 0.35, 44100.0, 6.0);
    }

    BiquadFilter f;
    Coefficients designedAt150 {};
};

TEST_F (PendingCorner, SetupWithTheStoredGainDoesNotDesign)
{
    expectSame (f.getCoefficients(), designedAt150);
    EXPECT_EQ (f.getFrequency(), 300.0);
}

TEST_F (PendingCorner, UnchangedGainOrFrequencyDoesNotDesign)
{
    // Both values equal what is stored, so neither call designs. The later change to 6.5 dB
    // designs with the pending 300 Hz corner.
    f.setGainDecibels (6.0);
    f.setFrequency (300.0);
    expectSame (f.getCoefficients(), designedAt150);

    f.setGainDecibels (6.5);
    expectSame (f.getCoefficients(), design (0, 300.0, 0.35, 44100.0, 6.5));
}

TEST_F (PendingCorner, RefusedSampleRateIsNotStoredButStillDesigns)
{
    // Zero, negative, non-finite and 384000 Hz or higher are refused. The stored 44100 stays, yet
    // the call still designs with the pending corner.
    for (double rate : { 0.0, -1.0, 384000.0, 500000.0, nan, inf, -inf })
    {
        // A copy lets each rate start from the same pending state.
        BiquadFilter g = f;
        g.setSampleRate (rate);

        EXPECT_EQ (g.getSampleRate(), 44100.0) << "rate " << rate;
        expectSame (g.getCoefficients(), design (0, 300.0, 0.35, 44100.0, 6.0));
    }
}

TEST_F (PendingCorner, AcceptedSampleRateIsStoredAndDesigned)
{
    // 383999 sits just below the refused 384000, which pins the upper bound.
    for (double rate : { 383999.0, 8000.0, 96000.0 })
    {
        BiquadFilter g = f;
        g.setSampleRate (rate);

        EXPECT_EQ (g.getSampleRate(), rate);
        expectSame (g.getCoefficients(), design (0, 300.0, 0.35, rate, 6.0));
    }
}

TEST (TypesWithoutDesign, LeaveTheCoefficientsUntouched)
{
    // Types outside the designed set, INT_MIN among them, still get stored, but no call changes
    // the type 0 coefficients.
    for (int type : { 10, 11, 13, -1, 100, INT_MIN })
    {
        BiquadFilter f;
        f.setup (0, 150.0, 0.35, 44100.0, 6.0);
        const auto before = f.getCoefficients();

        f.setup (type, 2000.0, 0.7, 48000.0, -3.0); // gain changed: a design run
        f.setFrequency (2500.0);
        f.setSampleRate (96000.0);
        f.computeCoefficients();

        expectSame (f.getCoefficients(), before);
        EXPECT_EQ (f.getType(), type);
    }
}

TEST (State, RedesignNeverClearsTheState)
{
    BiquadFilter f;
    f.setup (0, 150.0, 0.35, 44100.0, 6.0);
    for (float x : noise (256, 4))
        f.processSample (x);

    // After 256 noise samples, both state values are nonzero, so an unwanted reset would be
    // visible.
    const double z1 = f.getZ1(), z2 = f.getZ2();
    ASSERT_NE (z1, 0.0);
    ASSERT_NE (z2, 0.0);

    // Each setter, the setup and the explicit computeCoefficients may redesign, and none of them
    // may touch z1 or z2.
    f.setGainDecibels (-4.0);
    f.setFrequency (220.0);
    f.setSampleRate (48000.0);
    f.setup (12, 5000.0, 0.5, 48000.0, 2.0);
    f.computeCoefficients();

    EXPECT_EQ (f.getZ1(), z1);
    EXPECT_EQ (f.getZ2(), z2);

    // The next output runs the new coefficients on the old state.
    const auto c = f.getCoefficients();
    // y = b0·x + z1 + offset, summed in double and rounded to float. z1 comes from the old shelf,
    // while b0 comes from the new type 12 design.
    EXPECT_EQ (f.processSample (0.5f), static_cast<float> ((c.b0 * 0.5 + z1) + 1.0e-18));
}

TEST (DbToGain, IsTenToTheTwentiethWithoutFloorOrClamp)
{
    EXPECT_EQ (BiquadFilter::dbToGain (0.0f), 1.0);
    EXPECT_DOUBLE_EQ (BiquadFilter::dbToGain (20.0f), 10.0);
    EXPECT_DOUBLE_EQ (BiquadFilter::dbToGain (-20.0f), 0.1);
    EXPECT_NEAR (BiquadFilter::dbToGain (-200.0f), 1.0e-10, 1.0e-24);
    EXPECT_NEAR (BiquadFilter::dbToGain (200.0f), 1.0e10, 1.0e-4);
    // 0.1f is not exactly 0.1, so the reference widens the float first. Exact equality then shows
    // the power is taken in double on the float argument.
    EXPECT_EQ (BiquadFilter::dbToGain (0.1f), std::pow (10.0, static_cast<double> (0.1f) / 20.0));
}

//==============================================================================
// Settings a host can reach through raw parameter values but which have no meaningful
// design: the section keeps its last good coefficients and its output stays finite.
struct UnusableSetting
{
    std::string name;
    // apply changes the filter; it receives the type so that its setup calls keep the shelf type
    // under test.
    std::function<void (BiquadFilter&, int type)> apply;
};

void PrintTo (const UnusableSetting& s, std::ostream* os) { *os << s.name; }

class UnusableSettings : public ::testing::TestWithParam<std::tuple<int, UnusableSetting>>
{
protected:
    void SetUp() override
    {
        // Type 0 uses 150 Hz with Q 0.35 and type 12 uses 4500 Hz with Q 0.5, both at 6 dB,
        // matching the processor's shelves.
        f.setup (type, type == 0 ? 150.0 : 4500.0, type == 0 ? 0.35 : 0.5, 44100.0, 6.0);
        good = f.getCoefficients();
        // The good design must differ from the identity, or keeping it could not be told apart
        // from never having designed.
        ASSERT_FALSE (isIdentity (good));
    }

    const int type = std::get<0> (GetParam());
    BiquadFilter f;
    Coefficients good {};
};

TEST_P (UnusableSettings, KeepLastGoodCoefficientsAndFiniteOutput)
{
    std::get<1> (GetParam()).apply (f, type);

    expectSame (f.getCoefficients(), good);

    // A 6 dB shelf roughly doubles at most, so noise in [-1, 1] staying below 100 shows the kept
    // design is still in use and stable.
    for (float x : noise (4096, 8))
    {
        const float y = f.processSample (x);
        ASSERT_TRUE (std::isfinite (y));
        ASSERT_LT (std::fabs (y), 100.0f);
    }
}

TEST_P (UnusableSettings, MeaningfulSettingsDesignAgainAfterwards)
{
    std::get<1> (GetParam()).apply (f, type);

    // setup stores a usable frequency, Q and rate at 0 dB, and the change to -2 dB forces a
    // design. That design must match a fresh filter's, so no refused value may linger.
    f.setup (type, 1000.0, 0.5, 48000.0, 0.0);
    f.setGainDecibels (-2.0);

    expectSame (f.getCoefficients(), design (type, 1000.0, 0.5, 48000.0, -2.0));
}

// Each setting triggers a design run (a changed gain for setup, or a changed frequency or gain).
const UnusableSetting unusableSettings[] = {
    { "FrequencyAtHalfTheRate", [] (BiquadFilter& f, int) { f.setFrequency (22050.0); } },
    { "FrequencyAboveHalfTheRate", [] (BiquadFilter& f, int) { f.setFrequency (30000.0); } },
    { "FrequencyAboveTheRate", [] (BiquadFilter& f, int) { f.setFrequency (50000.0); } },
    { "FrequencyZero", [] (BiquadFilter& f, int) { f.setFrequency (0.0); } },
    { "FrequencyNegative", [] (BiquadFilter& f, int) { f.setFrequency (-100.0); } },
    { "FrequencyNaN", [] (BiquadFilter& f, int) { f.setFrequency (nan); } },
    { "FrequencyInfinite", [] (BiquadFilter& f, int) { f.setFrequency (inf); } },
    { "QZero", [] (BiquadFilter& f, int t) { f.setup (t, 1000.0, 0.0, 44100.0, 3.0); } },
    { "QNegative", [] (BiquadFilter& f, int t) { f.setup (t, 1000.0, -0.5, 44100.0, 3.0); } },
    { "QNaN", [] (BiquadFilter& f, int t) { f.setup (t, 1000.0, nan, 44100.0, 3.0); } },
    { "QInfinite", [] (BiquadFilter& f, int t) { f.setup (t, 1000.0, inf, 44100.0, 3.0); } },
    { "RateZeroThroughSetup", [] (BiquadFilter& f, int t) { f.setup (t, 1000.0, 0.5, 0.0, 3.0); } },
    { "RateNegativeThroughSetup", [] (BiquadFilter& f, int t) { f.setup (t, 1000.0, 0.5, -44100.0, 3.0); } },
    { "RateNaNThroughSetup", [] (BiquadFilter& f, int t) { f.setup (t, 1000.0, 0.5, nan, 3.0); } },
    { "RateInfiniteThroughSetup", [] (BiquadFilter& f, int t) { f.setup (t, 1000.0, 0.5, inf, 3.0); } },
    { "GainNaN", [] (BiquadFilter& f, int) { f.setGainDecibels (nan); } },
    { "GainInfinite", [] (BiquadFilter& f, int) { f.setGainDecibels (inf); } },
    { "GainMinusInfinite", [] (BiquadFilter& f, int) { f.setGainDecibels (-inf); } },
    { "GainOverflowingTheCoefficients", [] (BiquadFilter& f, int) { f.setGainDecibels (1.0e4); } },
    { "GainRampWhileFrequencyIsOutOfRange",
      [] (BiquadFilter& f, int) {
          // With the corner out of range, each of the 64 gain steps from 5.9 down to -0.4 dB runs
          // a design that must be refused.
          f.setFrequency (30000.0);
          for (int i = 1; i <= 64; ++i)
              f.setGainDecibels (6.0 - 0.1 * i);
      } },
};

// Two shelf types times twenty settings gives cases named like Type0_FrequencyZero.
INSTANTIATE_TEST_SUITE_P (ProcessorShelves, UnusableSettings,
                          ::testing::Combine (::testing::Values (0, 12), ::testing::ValuesIn (unusableSettings)),
                          [] (const auto& nameInfo) {
                              return "Type" + std::to_string (std::get<0> (nameInfo.param)) + "_" + std::get<1> (nameInfo.param).name;
                          });

TEST (UnusableSettingsOtherTypes, KeepLastGoodCoefficients)
{
    struct Case
    {
        int type;
        double frequency, q, sampleRate, gainDb;
    };

    // Each case has one bad value: Q of zero or below, a corner at or above half the rate or at
    // zero, a zero rate, or a 1e4 dB gain on type 7.
    for (const Case& tc : { Case { 2, 1000.0, 0.0, 48000.0, 3.0 }, Case { 3, 1000.0, -1.0, 48000.0, 3.0 },
                            Case { 5, 30000.0, 0.7, 48000.0, 3.0 }, Case { 6, 1000.0, 0.7, 0.0, 3.0 },
                            Case { 1, 24000.0, 0.7, 48000.0, 3.0 }, Case { 9, 0.0, 0.7, 48000.0, 3.0 },
                            Case { 7, 1000.0, 0.7, 48000.0, 1.0e4 } })
    {
        BiquadFilter f;
        // A design at 1 dB with usable values comes first, so the bad setup that follows changes
        // the gain and must attempt a design.
        f.setup (tc.type, 1000.0, 0.7, 48000.0, 1.0);
        const auto good = f.getCoefficients();

        f.setup (tc.type, tc.frequency, tc.q, tc.sampleRate, tc.gainDb);

        expectSame (f.getCoefficients(), good);
    }
}

// Just inside the meaningful range the exact design is kept, not refused.
TEST (MeaningfulEdges, CornersJustInsideTheRangeStillDesign)
{
    for (int type : { 0, 12 })
    {
        // 0.5 Hz and 22049 Hz (1 Hz below half of 44100) are the edges checked.
        for (double frequency : { 0.5, 22049.0 })
        {
            BiquadFilter f;
            f.setup (type, frequency, 0.5, 44100.0, 6.0);
            const auto c = f.getCoefficients();

            EXPECT_FALSE (isIdentity (c)) << "type " << type << " at " << frequency;
            EXPECT_TRUE (isFiniteAndStable (c)) << "type " << type << " at " << frequency;
        }
    }
}

} // namespace
