#pragma once

// Blocks of noise through the plug-in, and what came out of them, for the Windows-only
// checks. The tilt of the instances played here rests at a non-zero value, so a block
// that went through the designed wet path differs from its input and is not silent.

#include "ParameterIndex.h"
#include "VstPluginInstance.h"
#include "tests/sound/SignalAnalysis.h"

#include <chrono>
#include <ostream>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include <windows.h>

namespace windowstest
{
using Channels = std::vector<soundtest::Signal>;

// Only turns a hang into a failure.
constexpr auto hangLimit = std::chrono::seconds (20);

inline Channels noiseBlock (int blockSize, unsigned seed)
{
    const auto length = static_cast<std::size_t> (blockSize);
    return { soundtest::whiteNoise (length, seed), soundtest::whiteNoise (length, seed + 7919) };
}

enum class BlockKind
{
    silent,        // cleared, or the tilt stage ran on spectra not designed yet
    unprocessed,   // left as it came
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

inline BlockKind classify (const Channels& in, const Channels& out)
{
    if (out == in)
        return BlockKind::unprocessed;

    return soundtest::peakOf (out[0]) < 1.0e-9f && soundtest::peakOf (out[1]) < 1.0e-9f ? BlockKind::silent
                                                                                         : BlockKind::processed;
}

inline BlockKind playBlock (testhost::VstPluginInstance& plugin, int blockSize, unsigned seed)
{
    const auto in = noiseBlock (blockSize, seed);
    Channels out;
    plugin.process (in, out);
    return classify (in, out);
}

/** Plays noise until a block comes out wet; false if none did within the limit. On the
    thread that loaded the plug-in, each block first lets the queued designs run. */
inline bool playUntilWet (testhost::VstPluginInstance& plugin, int blockSize)
{
    const auto deadline = std::chrono::steady_clock::now() + hangLimit;

    for (unsigned seed = 1; std::chrono::steady_clock::now() < deadline; ++seed)
    {
        if (playBlock (plugin, blockSize, seed) == BlockKind::processed)
            return true;

        std::this_thread::sleep_for (std::chrono::milliseconds (1));
    }

    return false;
}

/** An opened instance, resumed with the tilt resting at 1 (fully wet). */
inline std::shared_ptr<testhost::VstPluginInstance> startedPlugin (const std::shared_ptr<testhost::VstPluginLibrary>& library,
                                                                  int blockSize)
{
    auto plugin = std::make_shared<testhost::VstPluginInstance> (library);
    plugin->open();
    plugin->setParameter (sorveltest::tilt, 1.0f);
    plugin->startProcessing (48000.0, blockSize);
    return plugin;
}

inline std::wstring widened (const std::string& utf8)
{
    const int length = MultiByteToWideChar (CP_UTF8, 0, utf8.c_str(), -1, nullptr, 0);
    std::wstring wide (static_cast<std::size_t> (length > 0 ? length : 1), L'\0');
    MultiByteToWideChar (CP_UTF8, 0, utf8.c_str(), -1, wide.data(), length);
    wide.resize (wide.size() - 1);
    return wide;
}

inline std::string narrowed (const wchar_t* wide, int length = -1)
{
    const int bytes = WideCharToMultiByte (CP_UTF8, 0, wide, length, nullptr, 0, nullptr, nullptr);
    std::string text (static_cast<std::size_t> (bytes > 0 ? bytes : 0), '\0');
    WideCharToMultiByte (CP_UTF8, 0, wide, length, text.data(), bytes, nullptr, nullptr);

    if (length < 0 && ! text.empty())
        text.pop_back();   // the terminating zero

    return text;
}
} // namespace windowstest
