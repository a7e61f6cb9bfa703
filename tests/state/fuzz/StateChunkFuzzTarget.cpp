// libFuzzer entry: reads arbitrary bytes as a state chunk. Whatever is read must survive
// a write and a second read unchanged, so the reader and the writer are checked together.

#include "processor/StateChunk.h"

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <limits>

namespace
{
bool sameValue (float a, float b)
{
    return a == b || (std::isnan (a) && std::isnan (b));
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput (const std::uint8_t* data, std::size_t size)
{
    if (size > static_cast<std::size_t> (std::numeric_limits<int>::max()))
        return 0;

    const auto found = StateChunk::read (data, static_cast<int> (size));

    if (! found)
        return 0;

    StateChunk::Values values {};

    for (size_t i = 0; i < values.size(); ++i)
        values[i] = (*found)[i].value_or (0.0f);

    juce::MemoryBlock rewritten;
    StateChunk::write (values, rewritten);
    const auto reread = StateChunk::read (rewritten.getData(), static_cast<int> (rewritten.getSize()));

    if (! reread)
        std::abort();

    for (size_t i = 0; i < values.size(); ++i)
        if (! (*reread)[i] || ! sameValue (*(*reread)[i], values[i]))
            std::abort();

    return 0;
}
