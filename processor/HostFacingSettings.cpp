#include "processor/SorvelAudioProcessor.h"

#include <limits>

const juce::String SorvelAudioProcessor::getName() const
{
    return "Sorvel";
}

void SorvelAudioProcessor::releaseResources()
{
    // Buffers, spectra and designs stay while the host has the plug-in switched off.
}

double SorvelAudioProcessor::getTailLengthSeconds() const
{
    // The host must see a tail of 0 samples and no "no sound in stop" flag. JUCE's VST 2
    // wrapper sets that flag for a tail of exactly 0.0 seconds and truncates the tail to
    // whole samples, so the smallest positive double gives both.
    return std::numeric_limits<double>::denorm_min();
}

bool SorvelAudioProcessor::acceptsMidi() const
{
    return false;
}

bool SorvelAudioProcessor::producesMidi() const
{
    return false;
}

int SorvelAudioProcessor::getNumPrograms()
{
    return 1;
}

int SorvelAudioProcessor::getCurrentProgram()
{
    return 0;
}

void SorvelAudioProcessor::setCurrentProgram (int)
{
}

const juce::String SorvelAudioProcessor::getProgramName (int)
{
    return {};
}

void SorvelAudioProcessor::changeProgramName (int, const juce::String&)
{
}
