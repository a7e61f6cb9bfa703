#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include <atomic>

/** A float parameter that holds its value in its own unit (dB, Hz, dB per octave).

    The parameter is declared with the range 0 to 1 and skew 1, which maps every number
    onto itself, and nothing clamps: the host reads and writes the stored number as it
    is (150 stays 150, NaN stays NaN). JUCE's own float storage clamps to the declared
    range, so this class keeps the number itself and everyone reads it through getRaw()
    and writes it through setRawNotifyingHost(); never through get(), operator float or
    operator=, which reach the base's clamped copy.
*/
class RawFloatParameter : public juce::AudioParameterFloat
{
public:
    RawFloatParameter (const juce::String& parameterID, const juce::String& parameterName, float defaultValue);

    /** The stored value, in the parameter's unit. Lock-free, safe on the audio thread. */
    float getRaw() const noexcept { return rawValue.load (std::memory_order_relaxed); }

    /** Stores the value unchanged and reports it to the processor's listeners (the host). */
    void setRawNotifyingHost (float newValue);

    float getValue() const override;
    void setValue (float newValue) override;
    float getDefaultValue() const override;
    juce::String getText (float normalisedValue, int maximumStringLength) const override;
    float getValueForText (const juce::String& text) const override;

private:
    std::atomic<float> rawValue;
    const float rawDefault;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (RawFloatParameter)
};
