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
bool hostPathAsksForImmediateDesigns()
{
    // Running out of memory here must not throw into the host, and counts as a path that
    // cannot be read.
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

bool SorvelAudioProcessor::hostWantsImmediateDesigns()
{
    // The executable cannot change while the process lives, so the answer is worked out
    // once, by the first constructor, before any audio runs: the requests that block
    // processing makes then read a flag instead of the file system and the heap.
    static const bool immediate = hostPathAsksForImmediateDesigns();
    return immediate;
}

void SorvelAudioProcessor::requestFilterUpdate()
{
    if (! locksOpened)
        return;

    if (hostWantsImmediateDesigns())
    {
        computeFilters();
        return;
    }

    // A delivery still pending runs its design after this request: nothing to add.
    if (isUpdatePending())
        return;

    // Posting the message allocates in JUCE's queue. Off the message thread (the audio
    // thread above all) the relay has it posted from a thread where that is allowed.
    if (juce::MessageManager::existsAndIsCurrentThread() || ! designRequestRelay.isOpen())
    {
        triggerAsyncUpdate();
        return;
    }

    relayedDesignWanted.store (true);
    designRequestRelay.signal();
}

void SorvelAudioProcessor::postRelayedDesignRequest()
{
    // A design that started since the request was relayed has answered it already.
    if (relayedDesignWanted.exchange (false))
        triggerAsyncUpdate();
}

void SorvelAudioProcessor::handleAsyncUpdate()
{
    computeFilters();
}
