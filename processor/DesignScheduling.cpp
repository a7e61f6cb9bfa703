#include "processor/SorvelAudioProcessor.h"

#include "platform/HostExecutable.h"

#include <new>

namespace
{
/** The full path of the executable of the process that loaded us; empty if unknown. */
juce::String hostExecutablePath()
{
    const std::string path = sorvel::platform::hostExecutablePath();
    return juce::String::fromUTF8 (path.data(), static_cast<int> (path.size()));
}

/** This host wants its designs at once, on the thread that asks. */
bool hostWantsImmediateDesigns()
{
    // Asked from the audio thread as well: running out of memory here must not throw
    // into the host, and counts as a path that cannot be read.
    try
    {
        return hostExecutablePath().toLowerCase().indexOf ("wavelab") >= 0;
    }
    catch (const std::bad_alloc&)
    {
        return false;
    }
}
} // namespace

void SorvelAudioProcessor::requestFilterUpdate()
{
    if (! locksOpened)
        return;

    if (hostWantsImmediateDesigns())
    {
        computeFilters();
        return;
    }

    triggerAsyncUpdate();
}

void SorvelAudioProcessor::handleAsyncUpdate()
{
    computeFilters();
}
