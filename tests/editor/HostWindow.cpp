/*
 * Opens its own Xlib connection, then creates and maps a plain black top-level window on the
 * default screen, which tests pass to an editor as its parent and then query for child windows,
 * screen position and atoms. The static preparation calls must come before any other Xlib use in
 * the process. The counting error handler keeps a process-wide tally in an atomic instead of
 * letting Xlib end the process.
 */
#include "HostWindow.h"

#include <X11/Xlib.h>

#include <atomic>
#include <cstdint>
#include <stdexcept>

namespace editortest
{
namespace
{
Display* xDisplay (void* d) { return static_cast<Display*> (d); }

// Atomic because any thread that uses Xlib may be the one that reports an error to the handler.
std::atomic<int> xErrors { 0 };

int countError (Display*, XErrorEvent*)
{
    ++xErrors;
    // Xlib ignores the handler's return value; returning at all is what keeps the process alive.
    return 0;
}
} // namespace

void HostWindow::prepareXlibLikeAHost()
{
    XInitThreads();
    XSetErrorHandler (countError);
}

void HostWindow::prepareXlibLikeAPlainHost()
{
    XInitThreads();
}

int HostWindow::errorCount()
{
    return xErrors.load();
}

HostWindow::HostWindow (int x, int y, int width, int height)
{
    display = XOpenDisplay (nullptr);

    if (display == nullptr)
        throw std::runtime_error ("no X server for the host window");

    auto* d = xDisplay (display);
    const int screen = DefaultScreen (d);

    window = XCreateSimpleWindow (d, RootWindow (d, screen), x, y, static_cast<unsigned> (width), static_cast<unsigned> (height), 0,
                                  BlackPixel (d, screen), BlackPixel (d, screen));
    XStoreName (d, window, "Sorvel test host");
    XMapWindow (d, window);
    // Waits until the server has handled the create and map requests, so the window exists on the
    // server before anything is parented to it.
    XSync (d, False);
}

HostWindow::~HostWindow()
{
    auto* d = xDisplay (display);
    XDestroyWindow (d, window);
    XCloseDisplay (d);
}

void* HostWindow::nativeHandle() const noexcept
{
    return reinterpret_cast<void*> (static_cast<std::uintptr_t> (window));
}

int HostWindow::countChildWindows() const
{
    auto* d = xDisplay (display);
    Window root = 0, parent = 0;
    Window* children = nullptr;
    unsigned int count = 0;

    // Flushes this connection and waits for its replies, so the query sees the server state after
    // our own earlier requests.
    XSync (d, False);

    // XQueryTree returns 0 on failure; -1 keeps that apart from a window that truly has no
    // children.
    if (XQueryTree (d, window, &root, &parent, &children, &count) == 0)
        return -1;

    if (children != nullptr)
        XFree (children);

    return static_cast<int> (count);
}

HostWindow::ScreenPoint HostWindow::screenOrigin() const
{
    auto* d = xDisplay (display);
    ScreenPoint origin;
    Window child = 0;
    // Maps the window's own (0, 0) into root-window coordinates; the child window found there is
    // not needed.
    XTranslateCoordinates (d, window, DefaultRootWindow (d), 0, 0, &origin.x, &origin.y, &child);
    return origin;
}

bool HostWindow::atomExists (const char* name) const
{
    // Passing True asks only for an existing atom, so the lookup never creates one and None means
    // no client has made it.
    return XInternAtom (xDisplay (display), name, True) != None;
}
} // namespace editortest
