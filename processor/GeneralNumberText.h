#pragma once

#include <juce_core/juce_core.h>

namespace sorvel
{
/** Writes a number in general notation with the given count of significant digits, as
    printf's "%.*g" does, but independent of the locale: a point as decimal separator, no
    grouping, trailing zeros and a trailing point dropped (150 -> "150"), exponent form
    ("1e+20", "1.0000000116860974231e-07") when the decimal exponent is below -4 or at
    least the digit count. NaN and infinities come out as "nan", "-nan", "inf", "-inf".
*/
juce::String formatGeneral (double value, int significantDigits);
} // namespace sorvel
