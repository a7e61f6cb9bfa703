/*
 * Holds one RGB pixel as ints and compares two channel by channel within a tolerance.
 */
#pragma once

#include <cstdlib>

namespace editortest
{
/** One 8-bit RGB pixel. */
struct Rgb
{
    int r = 0, g = 0, b = 0;

    bool near (Rgb other, int tolerance) const
    {
        return std::abs (r - other.r) <= tolerance && std::abs (g - other.g) <= tolerance && std::abs (b - other.b) <= tolerance;
    }
};
} // namespace editortest
