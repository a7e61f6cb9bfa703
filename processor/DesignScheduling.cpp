#include "processor/SorvelAudioProcessor.h"

#include "platform/HostExecutable.h"

namespace
{
juce::String hostExecutablePath()
{
    return juce::String::fromUTF8 (sorvel::platform::hostExecutablePath().c_str());
}
} // namespace

void SorvelAudioProcessor::requestFilterUpdate()
{
    if (! locksOpened)
        return;

    // This host wants its designs at once, on the thread that asks.
    if (hostExecutablePath().toLowerCase().indexOf ("wavelab") >= 0)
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
