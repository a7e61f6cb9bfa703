#pragma once

namespace sorvel::platform
{

// Readies the window system for the editor's first window. Call on the message thread
// before the editor is created. Does nothing where nothing is missing.
#if defined(__linux__)
void prepareWindowSystemForEditor();
#else
inline void prepareWindowSystemForEditor() {}
#endif

} // namespace sorvel::platform
