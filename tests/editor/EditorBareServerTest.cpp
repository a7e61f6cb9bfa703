// The editor on an X server that no window manager, and no other client, has prepared: the
// atoms of the window manager's protocols do not exist yet. The host here is written with
// plain Xlib and keeps Xlib's default error handler, so any X protocol error the plug-in
// causes ends this process with the error's description, and the test fails.
// A process of its own: the plug-in learns the server's atoms once per process.

#include "HostWindow.h"
#include "XvfbServer.h"

#include "VstPluginInstance.h"

#include <gtest/gtest.h>

#include <chrono>
#include <memory>

namespace
{
using namespace std::chrono_literals;

constexpr const char* windowManagerAtoms[] = { "WM_PROTOCOLS", "WM_TAKE_FOCUS", "WM_DELETE_WINDOW", "_NET_WM_PING", "WM_STATE" };

TEST (EditorOnABareServer, OpensShowsAndClosesWithoutAnXError)
{
    editortest::HostWindow::prepareXlibLikeAPlainHost();
    editortest::XvfbServer server (1024, 768);
    editortest::HostWindow window (40, 30, 700, 193);

    for (const char* atom : windowManagerAtoms)
        ASSERT_FALSE (window.atomExists (atom)) << atom << " exists already: the server is not bare";

    {
        testhost::VstPluginInstance instance (SORVEL_PLUGIN_PATH);
        instance.open();
        instance.startProcessing (48000.0, 256);

        for (int round = 0; round < 2; ++round)
        {
            SCOPED_TRACE (round);
            ASSERT_TRUE (instance.openEditor (window.nativeHandle()));
            instance.idleFor (1s);   // painting, the knobs' timer, the window's state queries
            EXPECT_EQ (window.countChildWindows(), 1);
            instance.closeEditor();
            EXPECT_EQ (window.countChildWindows(), 0);
        }
    }

    // The editor's window announced its protocols, so the atoms exist now.
    for (const char* atom : windowManagerAtoms)
        EXPECT_TRUE (window.atomExists (atom)) << atom;
}
} // namespace
