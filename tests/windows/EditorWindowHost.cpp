// The editor in a window of a Windows host of ours: a top-level Win32 window whose client
// area takes the plug-in's editor through effEditOpen, pumped as a DAW's GUI thread pumps
// it. The host never asks the window to repaint until the last step: the editor must keep
// itself painted. editor_screenshot.py runs this under wine and looks at the screen.
//
//   EditorWindowHost SIGNAL-FOLDER
//
// Each step prints a line and waits until a file named after its first word exists in
// SIGNAL-FOLDER (the screenshot of that moment has been taken):
//   editor-open X Y WIDTH HEIGHT DISPLAY   the splash overlay's time is over; the editor's
//                                          client area in screen coordinates, and the X
//                                          display wine draws on
//   tilt-set                               the host has set the tilt to 0.9, with no redraw
//   redrawn                                the host has made the whole window paint afresh
// then closes the editor and the instance and prints "editor closed". Any failure prints a
// line starting "FAIL" and exits 1.

#include "VstPluginInstance.h"
#include "HostMessagePump.h"

#include <windows.h>

#include <chrono>
#include <cstdio>
#include <exception>
#include <string>
#include <thread>

namespace
{
using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

constexpr int editorWidth = 700, editorHeight = 193;

// JUCE's splash overlay shows for 2 s after the process's first paint and fades for 2 s more.
constexpr auto splashTime = 5500ms;
constexpr auto signalTimeout = 60s;

// Well beyond the tenth of a second in which the editor should show a change.
constexpr auto settleTime = 500ms;

constexpr int tiltIndex = 0;
constexpr float hostTilt = 0.9f;

LRESULT CALLBACK hostWindowProc (HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    return DefWindowProcW (window, message, wParam, lParam);
}

HWND makeHostWindow()
{
    WNDCLASSW windowClass {};
    windowClass.lpfnWndProc = hostWindowProc;
    windowClass.hInstance = GetModuleHandleW (nullptr);
    windowClass.hCursor = LoadCursor (nullptr, IDC_ARROW);
    windowClass.hbrBackground = reinterpret_cast<HBRUSH> (COLOR_WINDOW + 1);
    windowClass.lpszClassName = L"SorvelTestHostWindow";

    if (RegisterClassW (&windowClass) == 0)
        return nullptr;

    // A DAW's plug-in window: a normal top-level window with a caption, sized so that its
    // client area holds the editor.
    const DWORD style = WS_OVERLAPPEDWINDOW & ~(WS_THICKFRAME | WS_MAXIMIZEBOX);
    RECT frame { 0, 0, editorWidth, editorHeight };
    AdjustWindowRectEx (&frame, style, FALSE, 0);

    HWND window = CreateWindowExW (0, windowClass.lpszClassName, L"Sorvel", style, 40, 30,
                                   frame.right - frame.left, frame.bottom - frame.top,
                                   nullptr, nullptr, windowClass.hInstance, nullptr);

    if (window != nullptr)
    {
        ShowWindow (window, SW_SHOWNORMAL);
        UpdateWindow (window);
    }

    return window;
}

BOOL CALLBACK countWindow (HWND, LPARAM counter)
{
    ++*reinterpret_cast<int*> (counter);
    return TRUE;
}

int countChildWindows (HWND window)
{
    int count = 0;
    EnumChildWindows (window, countWindow, reinterpret_cast<LPARAM> (&count));
    return count;
}

/** Handles the thread's messages and idles the editor, as a DAW's GUI thread does, until
    done() or the time-out; never asks the window to repaint. */
template <typename Done>
bool keepLiveUntil (testhost::VstPluginInstance& plugin, Done done, std::chrono::milliseconds timeout)
{
    const auto deadline = Clock::now() + timeout;

    while (! done())
    {
        if (Clock::now() >= deadline)
            return false;

        testhost::pumpWindowMessages();
        plugin.editorIdle();
        std::this_thread::sleep_for (10ms);
    }

    return true;
}

void keepLiveFor (testhost::VstPluginInstance& plugin, std::chrono::milliseconds duration)
{
    keepLiveUntil (plugin, [] { return false; }, duration);
}

int fail (const std::string& message)
{
    std::printf ("FAIL: %s\n", message.c_str());
    std::fflush (stdout);
    return 1;
}

/** Prints the step's line and keeps the editor live until the step's signal file exists. */
bool reportAndWait (testhost::VstPluginInstance& plugin, const std::string& signalFolder, const std::string& line)
{
    std::printf ("%s\n", line.c_str());
    std::fflush (stdout);

    const std::string signalFile = signalFolder + "\\" + line.substr (0, line.find (' '));
    return keepLiveUntil (plugin, [&] {
        return GetFileAttributesA (signalFile.c_str()) != INVALID_FILE_ATTRIBUTES;
    }, signalTimeout);
}

int run (const std::string& signalFolder)
{
    HWND window = makeHostWindow();

    if (window == nullptr)
        return fail ("cannot make the host window (error " + std::to_string (GetLastError()) + ")");

    testhost::VstPluginInstance plugin (SORVEL_PLUGIN_PATH);
    plugin.open();
    plugin.startProcessing (44100.0, 512);

    const auto rect = plugin.getEditorRect();

    if (! rect.has_value())
        return fail ("effEditGetRect gave no rectangle");

    if (rect->right - rect->left != editorWidth || rect->bottom - rect->top != editorHeight)
        return fail ("effEditGetRect gave " + std::to_string (rect->right - rect->left) + "x"
                     + std::to_string (rect->bottom - rect->top) + ", expected 700x193");

    if (! plugin.openEditor (window))
        return fail ("effEditOpen refused the host window");

    // Nothing to wait for but the time: the splash overlay must have gone.
    keepLiveFor (plugin, splashTime);

    // The editor's own window, wherever wine put the host window and however it framed it.
    HWND editor = GetWindow (window, GW_CHILD);

    if (editor == nullptr)
        return fail ("the editor made no window inside the host window");

    RECT client {};
    GetClientRect (editor, &client);
    POINT origin { 0, 0 };
    ClientToScreen (editor, &origin);

    if (client.right - client.left != editorWidth || client.bottom - client.top != editorHeight)
        return fail ("the editor's window is " + std::to_string (client.right - client.left) + "x"
                     + std::to_string (client.bottom - client.top) + ", expected 700x193");

    char display[64] = "";
    GetEnvironmentVariableA ("DISPLAY", display, sizeof (display));

    bool signalled = reportAndWait (plugin, signalFolder,
                                    "editor-open " + std::to_string (origin.x) + " " + std::to_string (origin.y) + " "
                                        + std::to_string (client.right - client.left) + " "
                                        + std::to_string (client.bottom - client.top) + " " + display);

    // Automation from the host, with the editor open: the window must follow by itself.
    if (signalled)
    {
        plugin.setParameter (tiltIndex, hostTilt);
        keepLiveFor (plugin, settleTime);
        signalled = reportAndWait (plugin, signalFolder, "tilt-set");
    }

    // What the window shows when painted afresh: the state it should have shown already.
    if (signalled)
    {
        RedrawWindow (window, nullptr, nullptr, RDW_INVALIDATE | RDW_UPDATENOW | RDW_ALLCHILDREN);
        keepLiveFor (plugin, settleTime);
        signalled = reportAndWait (plugin, signalFolder, "redrawn");
    }

    plugin.closeEditor();
    const int childrenLeft = countChildWindows (window);
    plugin.close();
    DestroyWindow (window);
    testhost::pumpWindowMessages();

    if (! signalled)
        return fail ("no signal to go on within the timeout");

    if (childrenLeft != 0)
        return fail ("effEditClose left " + std::to_string (childrenLeft) + " window(s) in the host window");

    std::printf ("editor closed\n");
    std::fflush (stdout);
    return 0;
}
} // namespace

int main (int argc, char** argv)
{
    if (argc != 2)
    {
        std::fprintf (stderr, "usage: EditorWindowHost SIGNAL-FOLDER\n");
        return 2;
    }

    try
    {
        return run (argv[1]);
    }
    catch (const std::exception& e)
    {
        return fail (e.what());
    }
}
