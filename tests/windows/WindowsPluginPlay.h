#pragma once

// Blocks of noise through the plug-in, and what came out of them, for the Windows-only
// checks. The tilt of the instances played here rests at a non-zero value, so a block
// that went through the designed wet path differs from its input and is not silent.

#include "ParameterIndex.h"
#include "VstPluginInstance.h"
#include "tests/sound/PluginPlay.h"

#include <chrono>
#include <memory>
#include <string>
#include <vector>

#include <windows.h>

namespace windowstest
{
using soundtest::BlockKind;
using soundtest::Channels;
using soundtest::classify;
using soundtest::nameOf;
using soundtest::playUntilWet;

// Only turns a hang into a failure.
constexpr auto hangLimit = std::chrono::seconds (20);

inline Channels noiseBlock (int blockSize, unsigned seed)
{
    const auto length = static_cast<std::size_t> (blockSize);
    return { soundtest::whiteNoise (length, seed), soundtest::whiteNoise (length, seed + 7919) };
}

inline BlockKind playBlock (testhost::VstPluginInstance& plugin, int blockSize, unsigned seed)
{
    const auto in = noiseBlock (blockSize, seed);
    Channels out;
    plugin.process (in, out);
    return classify (in, out);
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
