#pragma once

#include <vector>

/** The building blocks of the tilt filter design. */
namespace tiltdesign
{
/** destination[i] = source[(i - shift + length) mod length]: a delay by shift samples with
    wrap-around. The two arrays must be distinct; 0 <= shift <= length. */
void rotateCircular (float* destination, const float* source, int length, int shift);

/** Multiplies the first length samples by a Kaiser window (alpha 1) in single precision
    and clears the rest of the buffer up to bufferLength. */
void windowAndTruncate (float* buffer, int bufferLength, int length);

/** A symmetric Kaiser window of the given length with beta = alpha * 3.141. */
std::vector<double> kaiserWindow (int length, double alpha);

/** The modified Bessel function of the first kind, order 0, by 20 terms of its series. */
double besselI0 (double x);
} // namespace tiltdesign
