#pragma once

#include "platform/HostExecutable.h"

#include <algorithm>
#include <cctype>
#include <string>

namespace sorveltest
{
/** Whether this test binary runs from a path the plug-in's host rule matches ("wavelab" in
    any letter case): then every filter design runs at once on the thread that asks. */
inline bool runningAsWavelab()
{
    std::string path = sorvel::platform::hostExecutablePath();
    std::transform (path.begin(), path.end(), path.begin(), [] (unsigned char c) { return static_cast<char> (std::tolower (c)); });
    return path.find ("wavelab") != std::string::npos;
}
} // namespace sorveltest
