/*
 * Builds the byte chunks the state tests feed to the processor and takes their text back out. A
 * chunk is a magic and a length, each four bytes stored low byte first, then the text and
 * optionally one zero byte.
 */
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace chunkbytes
{
constexpr std::uint32_t magic = 0x21324356;

inline void putLittleEndian (std::vector<std::uint8_t>& bytes, std::uint32_t value)
{
    for (int shift = 0; shift < 32; shift += 8)
        bytes.push_back (static_cast<std::uint8_t> (value >> shift));
}

/** A chunk around the text: magic, length (the text's by default), text, zero byte. */
inline std::vector<std::uint8_t> frame (const std::string& text,
                                        std::optional<std::uint32_t> declaredLength = std::nullopt,
                                        bool withZeroByte = true,
                                        std::uint32_t magicNumber = magic)
{
    std::vector<std::uint8_t> bytes;
    putLittleEndian (bytes, magicNumber);
    putLittleEndian (bytes, declaredLength.value_or (static_cast<std::uint32_t> (text.size())));
    bytes.insert (bytes.end(), text.begin(), text.end());

    if (withZeroByte)
        bytes.push_back (0);

    return bytes;
}

inline std::string textOf (const std::vector<std::uint8_t>& chunk)
{
    // Drops the 8 header bytes and the last byte, taken to be the zero byte. For 101 text bytes,
    // the 110-byte chunk gives bytes 8 to 108. A chunk of 9 bytes or fewer yields an empty string.
    return chunk.size() > 9 ? std::string (chunk.begin() + 8, chunk.end() - 1) : std::string();
}
} // namespace chunkbytes
