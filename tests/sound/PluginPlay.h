#pragma once

// Playing stereo signals through a loaded plug-in in host-sized blocks, and telling whether
// its designed wet path is in use yet. Shared by the sound suites, the Windows checks and
// the Linux-Windows output comparison.

#include "SignalAnalysis.h"
#include "VstPluginInstance.h"

#include <algorithm>
#include <chrono>
#include <cstddef>
#include <ostream>
#include <thread>
#include <vector>

namespace soundtest
{
using Channels = std::vector<Signal>;

/** Plays a stereo signal through the plug-in in blocks of the given size. */
inline Channels play (testhost::VstPluginInstance& plugin, const Channels& input, int blockSize)
{
    const auto length = input[0].size();
    Channels output (2, Signal (length));

    for (std::size_t start = 0; start < length; start += static_cast<std::size_t> (blockSize))
    {
        const auto n = std::min (static_cast<std::size_t> (blockSize), length - start);
        const Channels blockIn { slice (input[0], start, n), slice (input[1], start, n) };
        Channels blockOut;
        plugin.process (blockIn, blockOut);

        for (std::size_t ch = 0; ch < 2; ++ch)
            std::copy (blockOut[ch].begin(), blockOut[ch].end(), output[ch].begin() + static_cast<std::ptrdiff_t> (start));
    }

    return output;
}

enum class BlockKind
{
    silent,        // a cleared block, or the tilt stage with the spectra still zero
    unprocessed,   // left at the rate gate or the ready gate
    processed      // through the designed wet path
};

inline const char* nameOf (BlockKind kind)
{
    switch (kind)
    {
        case BlockKind::silent:      return "silent";
        case BlockKind::unprocessed: return "unprocessed";
        case BlockKind::processed:   return "processed";
    }

    return "?";
}

inline void PrintTo (BlockKind kind, std::ostream* os)
{
    *os << nameOf (kind);
}

/** What one block of noise became, for a plug-in whose tilt rests at a non-zero value. */
inline BlockKind classify (const Channels& in, const Channels& out)
{
    if (out == in)
        return BlockKind::unprocessed;

    return peakOf (out[0]) < 1.0e-9f && peakOf (out[1]) < 1.0e-9f ? BlockKind::silent : BlockKind::processed;
}

/** Plays noise until a block comes out through the designed wet path. The tilt must rest
    at a non-zero value since the last resume. Returns the kinds of the blocks seen, the
    processed one last; an empty result when none came within the time limit, which only
    turns a missing design into a failure. */
inline std::vector<BlockKind> playUntilWet (testhost::VstPluginInstance& plugin, int blockSize,
                                            std::chrono::milliseconds timeLimit = std::chrono::seconds (20))
{
    std::vector<BlockKind> kinds;
    const auto deadline = std::chrono::steady_clock::now() + timeLimit;
    const auto n = static_cast<std::size_t> (blockSize);

    for (unsigned seed = 1; std::chrono::steady_clock::now() < deadline; ++seed)
    {
        const Channels in { whiteNoise (n, seed), whiteNoise (n, seed + 1000) };
        Channels out;
        plugin.process (in, out);
        kinds.push_back (classify (in, out));

        if (kinds.back() == BlockKind::processed)
            return kinds;

        // Room for the message thread to run the design on a small machine.
        std::this_thread::sleep_for (std::chrono::milliseconds (1));
    }

    return {};
}
} // namespace soundtest
