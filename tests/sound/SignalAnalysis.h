/*
 * Generates repeatable test signals and measures what a plug-in returns. The noise, impulse and
 * sine builders fill a Signal. The peak, difference, finiteness and single-frequency magnitude
 * helpers read a Signal back without changing it.
 */
#pragma once

// Test signals and the measurements the sound tests make on what comes back.

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <random>
#include <vector>

namespace soundtest
{

using Signal = std::vector<float>;

inline Signal whiteNoise (std::size_t length, unsigned seed, float amplitude = 0.5f)
{
    // Seeding with the given value makes the noise repeat for the same seed, so tests can feed
    // identical blocks to several instances.
    std::mt19937 random (seed);
    std::uniform_real_distribution<float> uniform (-amplitude, amplitude);
    Signal signal (length);

    for (auto& sample : signal)
        sample = uniform (random);

    return signal;
}

inline Signal impulse (std::size_t length, std::size_t position = 0, float height = 1.0f)
{
    Signal signal (length, 0.0f);
    signal[position] = height;
    return signal;
}

inline Signal sine (std::size_t length, double frequency, double sampleRate, float amplitude = 0.5f)
{
    Signal signal (length);

    for (std::size_t i = 0; i < length; ++i)
        signal[i] = amplitude * static_cast<float> (std::sin (2.0 * M_PI * frequency * static_cast<double> (i) / sampleRate));

    return signal;
}

/** |DFT| of a response at one frequency: its magnitude response there. */
inline double magnitudeAt (const Signal& response, double frequency, double sampleRate)
{
    double re = 0.0, im = 0.0;
    // Radians per sample; for example, 1300 Hz at 48000 Hz gives about 0.170.
    const double w = 2.0 * M_PI * frequency / sampleRate;

    for (std::size_t i = 0; i < response.size(); ++i)
    {
        re += response[i] * std::cos (w * static_cast<double> (i));
        // This is a single DFT bin evaluated directly. A unit impulse gives magnitude 1 at every
        // frequency.
        im -= response[i] * std::sin (w * static_cast<double> (i));
    }

    return std::hypot (re, im);
}

// A gain of 2 gives about 6.02 dB, and a gain of 0 gives negative infinity.
inline double decibels (double gain) { return 20.0 * std::log10 (gain); }

inline float peakOf (const float* samples, std::size_t count)
{
    float peak = 0.0f;

    for (std::size_t i = 0; i < count; ++i)
        peak = std::max (peak, std::fabs (samples[i]));

    return peak;
}

inline float peakOf (const Signal& signal) { return peakOf (signal.data(), signal.size()); }

inline std::size_t indexOfPeak (const Signal& signal)
{
    std::size_t best = 0;

    // The strict comparison keeps the earliest index on ties. An empty signal returns 0.
    for (std::size_t i = 1; i < signal.size(); ++i)
        if (std::fabs (signal[i]) > std::fabs (signal[best]))
            best = i;

    return best;
}

inline bool allFinite (const Signal& signal)
{
    return std::all_of (signal.begin(), signal.end(), [] (float x) { return std::isfinite (x); });
}

/** The largest |a[i] - b[i]| over the common length. */
inline float maxDifference (const Signal& a, const Signal& b)
{
    float worst = 0.0f;

    // Only the common length is compared, so extra samples in the longer signal are ignored.
    for (std::size_t i = 0; i < std::min (a.size(), b.size()); ++i)
        worst = std::max (worst, std::fabs (a[i] - b[i]));

    return worst;
}

inline Signal slice (const Signal& signal, std::size_t start, std::size_t length)
{
    // The end is clamped to the signal's size, so a slice of size 100 from 90 with length 20
    // yields 10 samples.
    return Signal (signal.begin() + static_cast<std::ptrdiff_t> (start),
                   signal.begin() + static_cast<std::ptrdiff_t> (std::min (signal.size(), start + length)));
}

} // namespace soundtest
