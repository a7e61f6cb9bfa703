/*
 * Resolves the running process's executable path through the /proc/self/exe link.
 */
#include "platform/HostExecutable.h"

#include <climits>

#include <unistd.h>

namespace sorvel::platform
{

std::string hostExecutablePath()
{
    char buffer[PATH_MAX];
    const ssize_t length = readlink("/proc/self/exe", buffer, sizeof(buffer));
    if (length <= 0)
        return {};
    // readlink writes no terminating zero, so the string is bounded by the length it returned.
    return std::string(buffer, static_cast<std::size_t>(length));
}

} // namespace sorvel::platform
