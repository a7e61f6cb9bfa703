#pragma once

namespace testhost
{
// Lets the calling thread handle the window messages waiting for it, as a DAW's GUI thread
// does between its calls into a plug-in. On Windows JUCE's message thread is the thread that
// first loaded the plug-in, and its asynchronous work (filter designs, host notifications)
// arrives there as window messages; on Linux JUCE runs a message thread of its own and
// this does nothing.
void pumpWindowMessages();
} // namespace testhost
