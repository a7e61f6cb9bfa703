#include "ScaleBuffer.h"

namespace audiofft
{

void scaleBuffer (float* destination, const float* source, float factor, size_t count)
{
    for (size_t i = 0; i < count; ++i)
        destination[i] = source[i] * factor;
}

} // namespace audiofft
