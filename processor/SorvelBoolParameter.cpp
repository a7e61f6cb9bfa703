/*
 * Sets up an on/off parameter in JUCE's generic category. It overrides the text conversion so that
 * the host sees and sends plain numbers.
 */
#include "processor/SorvelBoolParameter.h"

SorvelBoolParameter::SorvelBoolParameter (const juce::String& parameterID, const juce::String& parameterName, bool defaultValue)
    : juce::AudioParameterBool (juce::ParameterID { parameterID, 1 },
                                parameterName,
                                defaultValue,
                                juce::AudioParameterBoolAttributes().withCategory (juce::AudioProcessorParameter::genericParameter))
{
}

juce::String SorvelBoolParameter::getText (float normalisedValue, int maximumStringLength) const
{
    // The same threshold as the processor's: a value of exactly 0.5 is on and shows so.
    juce::String text (normalisedValue >= 0.5f ? "1" : "0");
    return maximumStringLength > 0 ? text.substring (0, maximumStringLength) : text;
}

float SorvelBoolParameter::getValueForText (const juce::String& text) const
{
    // getIntValue reads only a leading integer, so "-3" turns the switch on while "0.9" reads as 0
    // and turns it off.
    return text.getIntValue() != 0 ? 1.0f : 0.0f;
}
