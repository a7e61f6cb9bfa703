#pragma once

#include <juce_core/juce_core.h>

#include <array>
#include <optional>

/** The saved state: the eight parameter values as the attributes of one "Params"
    element, framed as JUCE's binary XML (magic number, text length, one line of UTF-8
    text without declaration, zero byte).

    Values travel in parameter index order: tilt, bypass, lin_phase, trim, low, high,
    low_freq, high_freq. The class needs nothing beyond juce_core, so the reader can be
    fuzzed on its own.
*/
class StateChunk
{
public:
    static constexpr int numValues = 8;
    static constexpr juce::uint32 magicNumber = 0x21324356;

    /** A text with more '<' than this is refused unparsed: each one may open a level of
        JUCE's recursive parser, and a chunk of ours has one. */
    static constexpr int maxMarkupOpenings = 256;

    using Values = std::array<float, numValues>;

    /** One entry per value, empty where the chunk has no attribute of that name. */
    using FoundValues = std::array<std::optional<float>, numValues>;

    static const char* getAttributeName (int index) noexcept;

    /** True for bypass and lin_phase, which are written as 1 (at least 0.5) or 0. */
    static bool isSwitch (int index) noexcept;

    /** Replaces the block's content with the chunk for these values. */
    static void write (const Values& values, juce::MemoryBlock& destination);

    /** The values that a chunk holds: switches as 1 or 0, the others rounded to float.
        Nothing when the frame is wrong, the text is refused or does not parse, or the
        element is not "Params" (in any letter case). Only reads the data. */
    static std::optional<FoundValues> read (const void* data, int sizeInBytes);
};
