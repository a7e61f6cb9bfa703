#include "platform/EditorRepaintPacer.h"

namespace sorvel::platform
{

// JUCE's X11 windows paint their pending areas on a timer of their own.
EditorRepaintPacer::EditorRepaintPacer (juce::Component& windowContent)
    : content (windowContent)
{
}

EditorRepaintPacer::~EditorRepaintPacer() = default;

void EditorRepaintPacer::timerCallback()
{
}

} // namespace sorvel::platform
