#include "BiquadFilter.h"

#include <cmath>

namespace
{
    struct Triple
    {
        double t0, t1, t2;
    };

    // Normalise by the leading feedback term: numerator over denominator.
    BiquadFilter::Coefficients normalise (const Triple& numerator, const Triple& denominator)
    {
        const double n = 1.0 / denominator.t0;
        return { numerator.t0 * n, numerator.t1 * n, numerator.t2 * n, denominator.t1 * n, denominator.t2 * n };
    }

    // P carries the gain, R is the same filter at unity; a cut is the boost turned upside down.
    BiquadFilter::Coefficients boostOrCut (double gainDecibels, const Triple& p, const Triple& r)
    {
        return gainDecibels >= 0.0 ? normalise (p, r) : normalise (r, p);
    }

    bool usesCorner (int type) { return (type >= 0 && type <= 6) || type == 9 || type == 12; }
    bool usesQ (int type) { return type == 0 || (type >= 2 && type <= 6) || type == 12; }

    bool isUsable (const BiquadFilter::Coefficients& c)
    {
        if (! (std::isfinite (c.b0) && std::isfinite (c.b1) && std::isfinite (c.b2)
               && std::isfinite (c.a1) && std::isfinite (c.a2)))
            return false;

        // Both poles strictly inside the unit circle (stability triangle).
        return std::fabs (c.a2) < 1.0 && std::fabs (c.a1) < 1.0 + c.a2;
    }
}

void BiquadFilter::setup (int newType, double newFrequency, double newQ, double newSampleRate, double newGainDecibels)
{
    type = newType;
    frequency = newFrequency;
    q = newQ;
    sampleRate = newSampleRate;

    if (newGainDecibels != gainDecibels)
    {
        gainDecibels = newGainDecibels;
        computeCoefficients();
    }
}

void BiquadFilter::setGainDecibels (double newGainDecibels)
{
    if (newGainDecibels != gainDecibels)
    {
        gainDecibels = newGainDecibels;
        computeCoefficients();
    }
}

void BiquadFilter::setFrequency (double newFrequency)
{
    if (newFrequency != frequency)
    {
        frequency = newFrequency;
        computeCoefficients();
    }
}

void BiquadFilter::setSampleRate (double newSampleRate)
{
    if (newSampleRate > 0.0 && newSampleRate < 384000.0)
        sampleRate = newSampleRate;

    computeCoefficients();
}

double BiquadFilter::dbToGain (float decibels)
{
    return std::pow (10.0, static_cast<double> (decibels) / 20.0);
}

void BiquadFilter::computeCoefficients()
{
    // Settings with no meaningful design keep the last good coefficients: the corner must
    // lie strictly between 0 Hz and half a positive, finite rate, and Q must be positive.
    if (usesCorner (type) && ! (std::isfinite (sampleRate) && sampleRate > 0.0
                                && frequency > 0.0 && frequency < 0.5 * sampleRate))
        return;

    if (usesQ (type) && ! (std::isfinite (q) && q > 0.0))
        return;

    // Each design computes only the quantities it uses: while a gain ramps this runs every sample.
    const double w = frequency * 6.28318530717958 / sampleRate;
    const auto shelfGain = [this] { return std::pow (10.0, std::fabs (gainDecibels) / 20.0); };
    const double sqrt2 = std::sqrt (2.0);

    Coefficients c;

    switch (type)
    {
        case 0: // low shelf with Q
        {
            const double A = shelfGain(), sqrtA = std::sqrt (A);
            const double K = std::tan (w / 2.0), K2 = K * K;
            c = boostOrCut (gainDecibels,
                            { 1.0 + sqrtA * K / q + A * K2, 2.0 * (A * K2 - 1.0), 1.0 - sqrtA * K / q + A * K2 },
                            { 1.0 + K / q + K2, 2.0 * (K2 - 1.0), 1.0 - K / q + K2 });
            break;
        }

        case 1: // high shelf, sqrt 2 form
        {
            const double A = shelfGain(), sqrt2A = std::sqrt (2.0 * A);
            const double K = std::tan (w / 2.0), K2 = K * K;
            c = boostOrCut (gainDecibels,
                            { A + sqrt2A * K + K2, 2.0 * (K2 - A), A - sqrt2A * K + K2 },
                            { 1.0 + sqrt2 * K + K2, 2.0 * (K2 - 1.0), 1.0 - sqrt2 * K + K2 });
            break;
        }

        case 2: // peaking
        {
            const double A = shelfGain();
            const double K = std::tan (w / 2.0), K2 = K * K;
            c = boostOrCut (gainDecibels,
                            { 1.0 + A * K / q + K2, 2.0 * (K2 - 1.0), 1.0 - A * K / q + K2 },
                            { 1.0 + K / q + K2, 2.0 * (K2 - 1.0), 1.0 - K / q + K2 });
            break;
        }

        case 3: // low-pass
        case 4: // high-pass
        case 5: // band-pass, 0 dB at the centre
        case 6: // notch
        {
            const double K = std::tan (w / 2.0), K2 = K * K;
            const Triple d { 1.0 + K / q + K2, 2.0 * (K2 - 1.0), 1.0 - K / q + K2 };
            Triple m {};

            if (type == 3)
                m = { K2, 2.0 * K2, K2 };
            else if (type == 4)
                m = { 1.0, -2.0, 1.0 };
            else if (type == 5)
                m = { K / q, 0.0, -K / q };
            else
                m = { 1.0 + K2, 2.0 * (K2 - 1.0), 1.0 + K2 };

            c = normalise (m, d);
            break;
        }

        case 7: // fixed band-pass, scaled by the gain with its sign kept
        {
            const double g = dbToGain (static_cast<float> (gainDecibels));
            c = { g, 0.0, -g, 0.5358, 0.2679 * 0.2679 };
            break;
        }

        case 8: // fixed low-pass at -40 dB
            c = { 0.01 * 0.865, 0.01 * 0.5993, 0.01 * 0.0539, -0.4834, -0.5145 };
            break;

        case 9: // low shelf, sqrt 2 form
        {
            const double A = shelfGain(), sqrt2A = std::sqrt (2.0 * A);
            const double K = std::tan (w / 2.0), K2 = K * K;
            c = boostOrCut (gainDecibels,
                            { 1.0 + sqrt2A * K + A * K2, 2.0 * (A * K2 - 1.0), 1.0 - sqrt2A * K + A * K2 },
                            { 1.0 + sqrt2 * K + K2, 2.0 * (K2 - 1.0), 1.0 - sqrt2 * K + K2 });
            break;
        }

        case 12: // high shelf with Q: the low shelf at the mirror frequency, mirrored back
        {
            const double A = shelfGain(), sqrtA = std::sqrt (A);
            const double Km = std::tan ((3.14159265358979 - w) / 2.0), Km2 = Km * Km;
            c = boostOrCut (gainDecibels,
                            { 1.0 + sqrtA * Km / q + A * Km2, -2.0 * (A * Km2 - 1.0), 1.0 - sqrtA * Km / q + A * Km2 },
                            { 1.0 + Km / q + Km2, -2.0 * (Km2 - 1.0), 1.0 - Km / q + Km2 });
            break;
        }

        default: // 10, 11 and unknown types have no design
            return;
    }

    // Overflow (an extreme gain) or poles rounded onto the unit circle: keep the last good ones.
    if (! isUsable (c))
        return;

    b0 = c.b0;
    b1 = c.b1;
    b2 = c.b2;
    a1 = c.a1;
    a2 = c.a2;
}
