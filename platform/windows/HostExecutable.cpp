/*
 * Returns the running executable's full path as UTF-8, or an empty string when the system lookup
 * or the conversion fails.
 */
#include "platform/HostExecutable.h"

#include <windows.h>

namespace sorvel::platform
{

std::string hostExecutablePath()
{
    // 260 characters: a longer path is cut there.
    wchar_t buffer[MAX_PATH + 1] = {};
    const DWORD length = GetModuleFileNameW(nullptr, buffer, MAX_PATH);
    if (length == 0)
        return {};

    const int wide = static_cast<int>(length < MAX_PATH ? length : MAX_PATH);
    // Called with no output buffer, it returns only the byte count. An explicit length excludes
    // the terminator, so the string holds no trailing null.
    const int bytes = WideCharToMultiByte(CP_UTF8, 0, buffer, wide, nullptr, 0, nullptr, nullptr);
    if (bytes <= 0)
        return {};

    std::string path(static_cast<std::size_t>(bytes), '\0');
    WideCharToMultiByte(CP_UTF8, 0, buffer, wide, path.data(), bytes, nullptr, nullptr);
    return path;
}

} // namespace sorvel::platform
