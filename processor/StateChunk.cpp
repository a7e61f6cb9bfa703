#include "processor/StateChunk.h"

#include "processor/GeneralNumberText.h"

#include <algorithm>
#include <cstring>

namespace
{
constexpr const char* elementTag = "Params";

constexpr const char* attributeNames[StateChunk::numValues] = {
    "tilt", "bypass", "lin_phase", "trim", "low", "high", "low_freq", "high_freq"
};

// Magic number and text length, then the text, then its zero byte.
constexpr int headerSize = 8;

bool isContinuationByte (juce::uint8 byte) noexcept
{
    return (byte & 0xc0) == 0x80;
}

/** Strict UTF-8 (no overlong forms, surrogates or code points past U+10FFFF). JUCE's
    parser steps over a lead byte's continuation bytes without looking at them, so a
    truncated sequence at the end would walk it past the text's terminator. */
bool isWellFormedUtf8 (const juce::uint8* text, size_t length) noexcept
{
    size_t i = 0;

    while (i < length)
    {
        const auto lead = text[i];

        if (lead < 0x80)
        {
            ++i;
            continue;
        }

        size_t extra = 0;
        juce::uint8 secondMin = 0x80, secondMax = 0xbf;

        if (lead >= 0xc2 && lead <= 0xdf)       extra = 1;
        else if (lead == 0xe0)                  { extra = 2; secondMin = 0xa0; }
        else if (lead == 0xed)                  { extra = 2; secondMax = 0x9f; }
        else if (lead >= 0xe1 && lead <= 0xef)  extra = 2;
        else if (lead == 0xf0)                  { extra = 3; secondMin = 0x90; }
        else if (lead >= 0xf1 && lead <= 0xf3)  extra = 3;
        else if (lead == 0xf4)                  { extra = 3; secondMax = 0x8f; }
        else                                    return false;

        if (length - i <= extra)
            return false;

        if (text[i + 1] < secondMin || text[i + 1] > secondMax)
            return false;

        for (size_t k = 2; k <= extra; ++k)
            if (! isContinuationByte (text[i + k]))
                return false;

        i += extra + 1;
    }

    return true;
}

bool isHexDigit (juce::uint8 c) noexcept
{
    return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}

bool startsWith (const juce::uint8* p, const juce::uint8* end, const char* prefix) noexcept
{
    for (; *prefix != 0; ++p, ++prefix)
        if (p == end || *p != static_cast<juce::uint8> (*prefix))
            return false;

    return true;
}

const juce::uint8* findToken (const juce::uint8* p, const juce::uint8* end, const char* token) noexcept
{
    return std::search (p, end, token, token + std::strlen (token));
}

const juce::uint8* findAfter (const juce::uint8* p, const juce::uint8* end, const char* token) noexcept
{
    const auto* found = findToken (p, end, token);
    return found == end ? end : found + std::strlen (token);
}

/** Inside an element, JUCE's parser loops for ever on a processing instruction that is
    followed by text: it skips the instruction, sees text, steps back to read the text
    from where the instruction starts, stops at its '<' and begins again. Checked for
    every "<?" wherever it stands, which may refuse a text that would have parsed. */
bool hasInstructionBeforeText (const juce::uint8* text, const juce::uint8* end) noexcept
{
    for (auto* p = findToken (text, end, "<?"); p != end; p = findToken (p + 2, end, "<?"))
    {
        auto* q = p;

        // What the parser passes over as white space: blanks, comments and instructions.
        while (q != end)
        {
            if (*q == ' ' || (*q >= 9 && *q <= 13))
                ++q;
            else if (startsWith (q, end, "<!--"))
                q = findAfter (q + 4, end, "-->");
            else if (startsWith (q, end, "<?"))
                q = findAfter (q + 2, end, "?>");
            else
                break;
        }

        if (q != end && *q != '<')
            return true;
    }

    return false;
}

/** Refuses what would take JUCE's parser past the end of its buffer or its thread's
    stack, or into an endless loop. */
bool isSafeToParse (const juce::uint8* text, size_t length) noexcept
{
    const auto* end = text + length;

    // The parser recurses once per nested element, and so does the element tree's deletion.
    if (std::count (text, end, static_cast<juce::uint8> ('<')) > StateChunk::maxMarkupOpenings)
        return false;

    // Entities declared in a document type may refer to themselves, and the parser
    // expands them by recursion without end. Our chunks never carry one.
    if (findToken (text, end, "<!DOCTYPE") != end)
        return false;

    // An unknown entity whose name starts with '<' ("&<a>...;") is parsed again as markup
    // on its own, out of reach of the checks here; a '<' cannot begin a name anyway.
    if (findToken (text, end, "&<") != end)
        return false;

    // A hexadecimal character reference cut off by the end of the text ("&#x4") makes
    // the parser step over the terminator and read on.
    auto* p = end;

    while (p != text && isHexDigit (p[-1]))
        --p;

    if (p - text >= 3 && p[-3] == '&' && p[-2] == '#' && (p[-1] == 'x' || p[-1] == 'X'))
        return false;

    return ! hasInstructionBeforeText (text, end);
}

std::unique_ptr<juce::XmlElement> parseChunkText (const void* data, int sizeInBytes)
{
    if (data == nullptr || sizeInBytes <= headerSize)
        return {};

    const auto* bytes = static_cast<const juce::uint8*> (data);

    if (juce::ByteOrder::littleEndianInt (bytes) != StateChunk::magicNumber)
        return {};

    const auto declaredLength = static_cast<juce::int32> (juce::ByteOrder::littleEndianInt (bytes + 4));

    if (declaredLength <= 0)
        return {};

    // A length past the data is cut at the data's end; a zero byte ends the text early.
    // JUCE's own reader hands the bytes behind such a zero to the parser's buffer as well.
    const auto* text = bytes + headerSize;
    const auto available = static_cast<size_t> (std::min (declaredLength, sizeInBytes - headerSize));
    const auto length = static_cast<size_t> (std::find (text, text + available, juce::uint8 { 0 }) - text);

    if (length == 0 || ! isWellFormedUtf8 (text, length) || ! isSafeToParse (text, length))
        return {};

    return juce::parseXML (juce::String::fromUTF8 (reinterpret_cast<const char*> (text), static_cast<int> (length)));
}
} // namespace

const char* StateChunk::getAttributeName (int index) noexcept
{
    return juce::isPositiveAndBelow (index, numValues) ? attributeNames[index] : "";
}

bool StateChunk::isSwitch (int index) noexcept
{
    return index == 1 || index == 2;
}

void StateChunk::write (const Values& values, juce::MemoryBlock& destination)
{
    juce::XmlElement element (elementTag);

    for (int i = 0; i < numValues; ++i)
    {
        const auto value = values[static_cast<size_t> (i)];

        if (isSwitch (i))
            element.setAttribute (attributeNames[i], value >= 0.5f ? 1 : 0);
        else
            // JUCE's own double attribute has 17 digits and writes 150 as "150.0".
            element.setAttribute (attributeNames[i], sorvel::formatGeneral (static_cast<double> (value), 20));
    }

    {
        // JUCE's copyXmlToBinary puts an XML declaration in front of the element.
        juce::MemoryOutputStream out (destination, false);
        out.writeInt (static_cast<int> (magicNumber));
        out.writeInt (0);
        element.writeTo (out, juce::XmlElement::TextFormat().singleLine().withoutHeader());
        out.writeByte (0);
    }

    const auto textLength = static_cast<juce::uint32> (destination.getSize() - (headerSize + 1));
    const auto littleEndianLength = juce::ByteOrder::swapIfBigEndian (textLength);
    std::memcpy (static_cast<char*> (destination.getData()) + 4, &littleEndianLength, sizeof (littleEndianLength));
}

std::optional<StateChunk::FoundValues> StateChunk::read (const void* data, int sizeInBytes)
{
    const auto element = parseChunkText (data, sizeInBytes);

    // Compared by hand: hasTagName asserts on a match that differs in case.
    if (element == nullptr || ! element->getTagName().equalsIgnoreCase (elementTag))
        return {};

    FoundValues found;

    for (int i = 0; i < numValues; ++i)
    {
        const auto* name = attributeNames[i];

        if (! element->hasAttribute (name))
            continue;

        if (isSwitch (i))
            found[static_cast<size_t> (i)] = element->getBoolAttribute (name, false) ? 1.0f : 0.0f;
        else
            found[static_cast<size_t> (i)] = static_cast<float> (element->getDoubleAttribute (name));
    }

    return found;
}
