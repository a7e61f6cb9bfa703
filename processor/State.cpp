#include "processor/SorvelAudioProcessor.h"

void SorvelAudioProcessor::getStateInformation (juce::MemoryBlock&)
{
}

void SorvelAudioProcessor::setStateInformation (const void*, int)
{
}
