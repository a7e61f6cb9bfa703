// JUCE's X11 layer fills its table of atoms once per process, when its message thread
// starts, and only looks the window manager's atoms up: on an X server where no client
// has created them yet (a bare Xvfb, a session without a window manager) they stay None.
// Window creation then sets WM_PROTOCOLS, and the minimised check reads WM_STATE, without
// checking, and the server answers with BadAtom, which a host that keeps Xlib's default
// error handler turns into the end of its process. Creating the missing atoms and putting
// them into the table before the first window keeps those requests valid. On a desktop
// every atom exists and nothing changes.

#define JUCE_GUI_BASICS_INCLUDE_XHEADERS 1
#include <juce_gui_basics/juce_gui_basics.h>

#include "platform/EditorWindowSystem.h"

namespace sorvel::platform
{

void prepareWindowSystemForEditor()
{
    using juce::XWindowSystemUtilities::Atoms;

    auto* windowSystem = juce::XWindowSystem::getInstanceWithoutCreating();

    if (windowSystem == nullptr || windowSystem->getDisplay() == nullptr)
        return;

    auto* display = windowSystem->getDisplay();

    // The table is JUCE's, filled once and read on the message thread, which is this one.
    auto& atoms = const_cast<Atoms&> (windowSystem->getAtoms());

    struct Entry
    {
        Atom& atom;
        const char* name;
    };

    const Entry entries[] = {
        { atoms.protocols, "WM_PROTOCOLS" },
        { atoms.protocolList[Atoms::TAKE_FOCUS], "WM_TAKE_FOCUS" },
        { atoms.protocolList[Atoms::DELETE_WINDOW], "WM_DELETE_WINDOW" },
        { atoms.protocolList[Atoms::PING], "_NET_WM_PING" },
        { atoms.state, "WM_STATE" },
    };

    const juce::XWindowSystemUtilities::ScopedXLock xLock;

    for (const auto& entry : entries)
        if (entry.atom == None)
            entry.atom = Atoms::getCreating (display, entry.name);
}

} // namespace sorvel::platform
