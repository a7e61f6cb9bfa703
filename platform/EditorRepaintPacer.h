#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace sorvel::platform
{

// Keeps the editor's window showing its current state by itself, without help from the
// host. On Windows, JUCE hands a window's pending repaints to the system only on the
// display's vertical blank; where none arrives (no DXGI output, or a system whose wait for
// it is a stub) the window would keep its first frame. There the pacer has the window's
// peer paint whatever is pending, a few times per second. Elsewhere JUCE paints by itself
// and the pacer does nothing. Lives on the message thread, as the component does.
class EditorRepaintPacer : private juce::Timer
{
public:
    // The component must outlive the pacer.
    explicit EditorRepaintPacer (juce::Component& windowContent);
    ~EditorRepaintPacer() override;

    EditorRepaintPacer (const EditorRepaintPacer&) = delete;
    EditorRepaintPacer& operator= (const EditorRepaintPacer&) = delete;

private:
    void timerCallback() override;

    juce::Component& content;
};

} // namespace sorvel::platform
