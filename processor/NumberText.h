#pragma once

#include <juce_core/juce_core.h>

namespace sorvel
{
/** Writes a number with a fixed count of decimal places.

    Rounds half away from zero on the double value itself (0.125 -> "0.13", 1.005 -> "1.00"),
    puts a minus sign in front of every value below zero (-0.001 -> "-0.00") and none in
    front of negative zero, and never uses an exponent or digit grouping. Independent of
    the locale. Values too large for exact integer rounding, NaN and infinities fall back
    to a plain decimal spelling.
*/
juce::String formatFixed (double value, int decimalPlaces);
} // namespace sorvel
