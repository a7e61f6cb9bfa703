/*
 * Defines the two knob kinds' text and a look-and-feel with an orange thumb. The knob constructors
 * ignore the name they are given.
 */
#include "editor/SorvelAudioProcessorEditor.h"

#include "processor/NumberText.h"

// The knobs' names are dropped on purpose: the component name stays empty.

SorvelAudioProcessorEditor::mySlider::mySlider (const juce::String&) {}

juce::String SorvelAudioProcessorEditor::mySlider::getTextFromValue (double value)
{
    // For example, 1.5 on a knob with the suffix " dB" shows with two decimals followed by " dB".
    return sorvel::formatFixed (value, 2) + getTextValueSuffix();
}

SorvelAudioProcessorEditor::my_freqSlider::my_freqSlider (const juce::String&) {}

juce::String SorvelAudioProcessorEditor::my_freqSlider::getTextFromValue (double value)
{
    return sorvel::formatFixed (value, 1) + getTextValueSuffix();
}

SorvelAudioProcessorEditor::OtherLookAndFeel::OtherLookAndFeel()
{
    // The colour string is read as ARGB hex, with an opaque alpha.
    setColour (juce::Slider::thumbColourId, juce::Colour::fromString ("ffff8b00"));
}
