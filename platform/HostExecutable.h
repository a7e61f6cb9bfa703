#pragma once

#include <string>

namespace sorvel::platform
{

// Full path (UTF-8) of the executable file of the process that loaded us; empty if it
// cannot be read. Linux: cut at PATH_MAX bytes. Windows: cut at 260 characters.
std::string hostExecutablePath();

} // namespace sorvel::platform
