#include "platform/EditorRepaintPacer.h"

namespace sorvel::platform
{

namespace
{
// Well inside a tenth of a second from a change to the screen, together with the editor's
// own 50 ms poll of the parameters.
constexpr int paceMilliseconds = 30;
} // namespace

EditorRepaintPacer::EditorRepaintPacer (juce::Component& windowContent)
    : content (windowContent)
{
    startTimer (paceMilliseconds);
}

EditorRepaintPacer::~EditorRepaintPacer()
{
    stopTimer();
}

void EditorRepaintPacer::timerCallback()
{
    // The peer is the host window's JUCE window, which holds the editor; it paints only what
    // has been marked since its last paint, so this costs nothing while the editor is still.
    if (auto* peer = content.getPeer())
        peer->performAnyPendingRepaintsNow();
}

} // namespace sorvel::platform
