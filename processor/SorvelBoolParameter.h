#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

/** An on/off parameter that talks to the host in numbers.

    Its display text is "1" or "0", and a text from the host turns it on when the text's
    integer value is non-zero (so "2" is on, "on" is off). The stored value is whatever
    float the host sends; it counts as on from 0.5 upwards.
*/
class SorvelBoolParameter : public juce::AudioParameterBool
{
public:
    SorvelBoolParameter (const juce::String& parameterID, const juce::String& parameterName, bool defaultValue);

    /** The stored value, as the host sent it. */
    float getRaw() const { return static_cast<const juce::AudioProcessorParameter&> (*this).getValue(); }

    /** The stored value counts as on from 0.5 upwards. */
    bool isOn() const { return getRaw() >= 0.5f; }

    juce::String getText (float normalisedValue, int maximumStringLength) const override;
    float getValueForText (const juce::String& text) const override;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (SorvelBoolParameter)
};
