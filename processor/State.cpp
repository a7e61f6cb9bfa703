#include "processor/SorvelAudioProcessor.h"

#include "processor/StateChunk.h"

static_assert (SorvelAudioProcessor::numParameters == StateChunk::numValues);

void SorvelAudioProcessor::getStateInformation (juce::MemoryBlock& destData)
{
    // Values in parameter index order.
    StateChunk::write ({ tiltParam->getRaw(),
                         bypassParam->getRaw(),
                         linPhaseParam->getRaw(),
                         trimParam->getRaw(),
                         lowParam->getRaw(),
                         highParam->getRaw(),
                         lowFreqParam->getRaw(),
                         highFreqParam->getRaw() },
                       destData);
}

void SorvelAudioProcessor::setStateInformation (const void* data, int sizeInBytes)
{
    // Everything is read and checked before the first parameter changes, so a chunk is
    // applied whole or not at all.
    const auto found = StateChunk::read (data, sizeInBytes);

    if (! found)
        return;

    const auto& values = *found;

    const auto applyFloat = [&values] (ParameterIndex index, RawFloatParameter& parameter)
    {
        if (const auto value = values[static_cast<size_t> (index)])
            parameter.setRawNotifyingHost (*value);
    };

    const auto applySwitch = [&values] (ParameterIndex index, SorvelBoolParameter& parameter)
    {
        if (const auto value = values[static_cast<size_t> (index)])
            parameter.setValueNotifyingHost (*value);
    };

    // In the chunk's attribute order, which is the parameter index order.
    applyFloat (tiltIndex, *tiltParam);
    applySwitch (bypassIndex, *bypassParam);
    applySwitch (linPhaseIndex, *linPhaseParam);
    applyFloat (trimIndex, *trimParam);
    applyFloat (lowIndex, *lowParam);
    applyFloat (highIndex, *highParam);
    applyFloat (lowFreqIndex, *lowFreqParam);
    applyFloat (highFreqIndex, *highFreqParam);
}
