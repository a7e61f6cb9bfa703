#include "processor/SorvelAudioProcessor.h"

#include "platform/EditorWindowSystem.h"
#include "processor/ScopedSemaphoreHold.h"

#include <new>

#if __has_include("editor/SorvelAudioProcessorEditor.h")
 #include "editor/SorvelAudioProcessorEditor.h"
 #define SORVEL_HAS_EDITOR 1
#endif

namespace
{
const char* const processingSemaphoreName = "Local\\HarwenAudioPSorvel_semaphore";
const char* const filtersSemaphoreName = "Local\\HarwenAudioComputeFilters_semaphore";
} // namespace

SorvelAudioProcessor::SorvelAudioProcessor()
    : juce::AudioProcessor (BusesProperties()
                                .withInput ("Input", juce::AudioChannelSet::stereo(), true)
                                .withOutput ("Output", juce::AudioChannelSet::stereo(), true))
{
    // Index order is the contract with the host, the editor and the state chunk.
    tiltParam = new RawFloatParameter ("tilt", "tilt", 0.0f);
    addParameter (tiltParam);

    extraLatency = 0;
    kernelLength = 6500;

    bypassParam = new SorvelBoolParameter ("bypass", "Bypass", false);
    addParameter (bypassParam);
    linPhaseParam = new SorvelBoolParameter ("lin_phase", "linear phase", false);
    addParameter (linPhaseParam);
    trimParam = new RawFloatParameter ("trim", "trim", 0.0f);
    addParameter (trimParam);
    lowParam = new RawFloatParameter ("low", "low", 0.0f);
    addParameter (lowParam);
    highParam = new RawFloatParameter ("high", "high", 0.0f);
    addParameter (highParam);
    lowFreqParam = new RawFloatParameter ("low_freq", "low_freq", 150.0f);
    addParameter (lowFreqParam);
    highFreqParam = new RawFloatParameter ("high_freq", "high_freq", 4500.0f);
    addParameter (highFreqParam);

    setLatencySamples (extraLatency);

    // Settled here, on the constructing thread, so that no audio thread ever works it out.
    hostWantsImmediateDesigns();

    if (openSharedLocks())
    {
        locksOpened = true;
        allocateBuffers (getBlockSize());
    }
}

SorvelAudioProcessor::~SorvelAudioProcessor()
{
    // Hosts may close an instance from another thread than JUCE's message thread, which
    // may be in a design of this instance already: cancelling the pending update cannot
    // stop that one. A design that runs now is waited for here (it needs nothing from the
    // message thread), and one that starts later does nothing, so nothing below is freed
    // or closed under a design.
    {
        const std::lock_guard<std::mutex> designing (designLock);
        closing = true;
    }

    // No relayed request may post a design from here on, and none still pending may run.
    designRequestRelay.close();
    cancelPendingUpdate();

    freeBuffers();

    {
        // FFTW's planner is not re-entrant: plans are destroyed only under the shared lock.
        const ScopedSemaphoreHold hold (processingSemaphore);
        cepstrumFft.init (0);
        blockFft.init (0);
    }

    processingSemaphore.close();
    filtersSemaphore.close();
}

bool SorvelAudioProcessor::openSharedLocks()
{
    // A lock that is open already keeps its handle.
    if (! processingSemaphore.isValid())
        processingSemaphore = sorvel::platform::NamedSemaphore (processingSemaphoreName);

    if (! filtersSemaphore.isValid())
        filtersSemaphore = sorvel::platform::NamedSemaphore (filtersSemaphoreName);

    return processingSemaphore.isValid() && filtersSemaphore.isValid();
}

void SorvelAudioProcessor::retryOpeningSharedLocks()
{
    try
    {
        if (! openSharedLocks())
            return;
    }
    catch (const std::bad_alloc&)
    {
        return; // no room for the names: the next switch-on tries again
    }

    locksOpened = true;

    // What construction would have done with the locks open.
    allocateBuffers (getBlockSize());
}

juce::AudioProcessorEditor* SorvelAudioProcessor::createEditor()
{
    sorvel::platform::prepareWindowSystemForEditor();

   #if SORVEL_HAS_EDITOR
    return new SorvelAudioProcessorEditor (*this);
   #else
    return new juce::GenericAudioProcessorEditor (*this);
   #endif
}

bool SorvelAudioProcessor::hasEditor() const
{
    return true;
}

RawFloatParameter* SorvelAudioProcessor::getFloatParameter (int index) const
{
    return dynamic_cast<RawFloatParameter*> (getParameters()[index]);
}

SorvelBoolParameter* SorvelAudioProcessor::getBoolParameter (int index) const
{
    return dynamic_cast<SorvelBoolParameter*> (getParameters()[index]);
}

juce::AudioProcessor* JUCE_CALLTYPE createPluginFilter()
{
    return new SorvelAudioProcessor();
}
