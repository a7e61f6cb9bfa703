#include "ScaleBuffer.h"

namespace audiofft
{

void scaleBuffer (float* destination, const float* source, float factor, size_t count)
{
    // Blocks of eight through a local let the compiler vectorise at -O2 without an alias
    // check, and stay correct when destination is source.
    constexpr size_t blockSize = 8;
    size_t i = 0;

    for (; i + blockSize <= count; i += blockSize)
    {
        float block[blockSize];

        for (size_t j = 0; j < blockSize; ++j)
            block[j] = source[i + j] * factor;

        for (size_t j = 0; j < blockSize; ++j)
            destination[i + j] = block[j];
    }

    for (; i < count; ++i)
        destination[i] = source[i] * factor;
}

} // namespace audiofft
