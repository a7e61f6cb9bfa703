/*
 * Turns a double into fixed-point text by rounding its magnitude to a whole count of the smallest
 * decimal step, splitting that count into digits from the lowest up, then writing them back from
 * the highest with the sign and decimal point.
 */
#include "processor/NumberText.h"

#include <cmath>
#include <cstdint>

namespace sorvel
{
juce::String formatFixed (double value, int decimalPlaces)
{
    decimalPlaces = juce::jlimit (0, 17, decimalPlaces);

    if (std::isnan (value))
        return "nan";

    if (std::isinf (value))
        return value < 0 ? "-inf" : "inf";

    const double scaled = std::abs (value) * std::pow (10.0, decimalPlaces) + 0.5;

    // Beyond what a 64-bit integer holds the digits are no longer exact anyway.
    if (scaled >= 9.0e18)
        return juce::String (value, decimalPlaces);

    auto n = static_cast<std::uint64_t> (scaled);

    char digits[32];
    int count = 0;

    // The loop keeps going until there is one more digit than decimal places, so a leading zero
    // appears: 0.125 at 2 places gives 13, stored as 3,1,0 and written back as 0.13.
    do
    {
        digits[count++] = static_cast<char> ('0' + n % 10);
        n /= 10;
    } while (n > 0 || count <= decimalPlaces);

    juce::String text;
    text.preallocateBytes (static_cast<size_t> (count + 2));

    if (value < 0.0)
        text << '-';

    for (int i = count - 1; i >= 0; --i)
    {
        text << digits[i];

        if (i == decimalPlaces && decimalPlaces > 0)
            text << '.';
    }

    return text;
}
} // namespace sorvel
