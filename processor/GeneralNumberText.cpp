#include "processor/GeneralNumberText.h"

#include <charconv>

namespace sorvel
{
juce::String formatGeneral (double value, int significantDigits)
{
    // to_chars is locale-independent and rounds correctly; its general format is %g's.
    char text[64];
    const auto result = std::to_chars (text, text + sizeof (text), value, std::chars_format::general,
                                       juce::jlimit (1, 40, significantDigits));

    if (result.ec != std::errc())
        return {};

    return juce::String (text, static_cast<size_t> (result.ptr - text));
}
} // namespace sorvel
