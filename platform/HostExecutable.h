#pragma once

#include <string>

namespace sorvel::platform
{

// Full path (UTF-8) of the executable file of the process that loaded us,
// cut at PATH_MAX bytes; empty if it cannot be read.
std::string hostExecutablePath();

} // namespace sorvel::platform
