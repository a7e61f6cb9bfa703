#pragma once

#include <cstddef>

namespace audiofft
{

/** destination[i] = source[i] * factor for i = 0 .. count - 1, in single precision.
    The destination may be the source itself. */
void scaleBuffer (float* destination, const float* source, float factor, size_t count);

} // namespace audiofft
