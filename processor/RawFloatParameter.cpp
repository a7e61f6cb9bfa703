/*
 * Keeps a float parameter's value in an atomic of its own rather than in the base class's clamped
 * storage. Host writes through setValue land there unchanged, and getValue and getDefaultValue
 * answer from it. Text goes out through two-decimal formatting and comes back through plain float
 * parsing.
 */
#include "processor/RawFloatParameter.h"

#include "processor/NumberText.h"

RawFloatParameter::RawFloatParameter (const juce::String& parameterID, const juce::String& parameterName, float defaultValue)
    : juce::AudioParameterFloat (juce::ParameterID { parameterID, 1 },
                                 parameterName,
                                 juce::NormalisableRange<float> (0.0f, 1.0f, 0.0f, 1.0f, false),
                                 defaultValue,
                                 juce::AudioParameterFloatAttributes().withCategory (juce::AudioProcessorParameter::genericParameter)),
      rawValue (defaultValue),
      rawDefault (defaultValue)
{
}

void RawFloatParameter::setRawNotifyingHost (float newValue)
{
    // setValueNotifyingHost calls the setValue override below, which is where the number is
    // stored.
    setValueNotifyingHost (newValue);
}

float RawFloatParameter::getValue() const
{
    return getRaw();
}

void RawFloatParameter::setValue (float newValue)
{
    rawValue.store (newValue, std::memory_order_relaxed);
}

float RawFloatParameter::getDefaultValue() const
{
    return rawDefault;
}

juce::String RawFloatParameter::getText (float normalisedValue, int maximumStringLength) const
{
    // The range maps every number onto itself, so the "normalised" value is the raw one.
    auto text = sorvel::formatFixed (static_cast<double> (normalisedValue), 2);
    // A positive limit cuts the text, so 123.45 with a limit of 4 becomes "123.".
    return maximumStringLength > 0 ? text.substring (0, maximumStringLength) : text;
}

float RawFloatParameter::getValueForText (const juce::String& text) const
{
    // Text without a leading number parses as 0.
    return text.getFloatValue();
}
