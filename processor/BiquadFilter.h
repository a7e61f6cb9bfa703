#pragma once

#include <cmath>

/** Second-order recursive filter section (biquad) for one channel, run in double precision.

    Types: 0 low shelf with Q, 1 high shelf (sqrt 2 form), 2 peaking, 3 low-pass,
    4 high-pass, 5 band-pass, 6 notch, 7 fixed band-pass scaled by the gain,
    8 fixed low-pass at -40 dB, 9 low shelf (sqrt 2 form), 12 high shelf with Q.
    Any other type number leaves the coefficients as they are.

    A design whose coefficients come out non-finite or whose poles are not strictly
    inside the unit circle (Q <= 0, a rate <= 0, a corner at or above half the rate,
    non-finite settings) is discarded: the section keeps its last good coefficients
    while the new settings stay stored. */
class BiquadFilter
{
public:
    struct Coefficients
    {
        double b0, b1, b2, a1, a2;
    };

    BiquadFilter() = default;
    ~BiquadFilter() = default;

    /** Stores type, frequency, Q and rate unchecked; designs only when the gain changed. */
    void setup (int newType, double newFrequency, double newQ, double newSampleRate, double newGainDecibels);

    void setGainDecibels (double newGainDecibels);
    void setFrequency (double newFrequency);

    /** Stores the rate only if 0 < rate < 384000; designs in every case. */
    void setSampleRate (double newSampleRate);

    void computeCoefficients();

    /** Transposed direct form II; 1e-18 is added to every output to keep the state out of denormals. */
    float processSample (float input)
    {
        const double x = static_cast<double> (input);
        const double y = (b0 * x + z1) + 1e-18;
        z1 = (b1 * x + z2) - a1 * y;
        z2 = b2 * x - a2 * y;
        return static_cast<float> (y);
    }

    static double dbToGain (float decibels);

    /** Input far out of range can drive the state to infinity or NaN, after which the
        section would never recover; the caller checks once per block and starts afresh. */
    void clearStateIfNotFinite() noexcept
    {
        if (! std::isfinite (z1) || ! std::isfinite (z2))
            z1 = z2 = 0.0;
    }

    Coefficients getCoefficients() const { return { b0, b1, b2, a1, a2 }; }
    double getZ1() const { return z1; }
    double getZ2() const { return z2; }
    int getType() const { return type; }
    double getFrequency() const { return frequency; }
    double getSampleRate() const { return sampleRate; }
    double getQ() const { return q; }
    double getGainDecibels() const { return gainDecibels; }

private:
    int type = 3;
    double b0 = 1.0;
    double b1 = 0.0;
    double b2 = 0.0;
    double a1 = 0.0;
    double a2 = 0.0;
    double frequency = 22050.0;
    double sampleRate = 44100.0;
    double q = 0.5;
    double gainDecibels = 0.0;
    double z1 = 0.0;
    double z2 = 0.0;
};
