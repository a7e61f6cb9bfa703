#pragma once

namespace editortest
{
/** The top-level X11 window a DAW would give a plug-in's editor to live in: mapped at a
    fixed place on the screen, on its own connection to the server named in DISPLAY. */
class HostWindow
{
public:
    /** Throws std::runtime_error when the X server cannot be reached. */
    HostWindow (int x, int y, int width, int height);
    ~HostWindow();

    /** Makes Xlib ready for threads and replaces its default error handler, which ends
        the process, by one that only counts, as a DAW's toolkit does. Call it before any
        other Xlib use in the process. */
    static void prepareXlibLikeAHost();

    /** Makes Xlib ready for threads and keeps its default error handler: the first X
        protocol error ends the process, as it does in a host written with plain Xlib. */
    static void prepareXlibLikeAPlainHost();

    /** X protocol errors seen since prepareXlibLikeAHost. */
    static int errorCount();

    HostWindow (const HostWindow&) = delete;
    HostWindow& operator= (const HostWindow&) = delete;

    /** The parent to pass with effEditOpen: the X11 window id. */
    void* nativeHandle() const noexcept;

    /** Number of windows inside ours, as the server sees them now. */
    int countChildWindows() const;

    struct ScreenPoint
    {
        int x = 0, y = 0;
    };

    /** Where the window's top-left corner lies on the screen. */
    ScreenPoint screenOrigin() const;

    /** Whether some client of the server has created the atom of this name. */
    bool atomExists (const char* name) const;

private:
    void* display = nullptr;   // Display*, kept out of this header with its macros
    unsigned long window = 0;
};
} // namespace editortest
