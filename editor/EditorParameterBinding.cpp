#include "editor/SorvelAudioProcessorEditor.h"

#include "processor/RawFloatParameter.h"
#include "processor/SorvelBoolParameter.h"

// The control at position i of paramControls shows and edits parameter i. Float
// parameters hold raw values in the knobs' own units; they are read and written through
// the raw accessors, since JUCE's clamped float accessors would turn 6000 Hz into 1.

juce::AudioProcessorParameter* SorvelAudioProcessorEditor::boundParameter (juce::Component* control) const
{
    // Out of range (also -1 for an unbound control) gives null.
    return processor.getParameters()[paramControls.indexOf (control)];
}

RawFloatParameter* SorvelAudioProcessorEditor::floatParameterFor (juce::Slider* slider) const
{
    return dynamic_cast<RawFloatParameter*> (boundParameter (slider));
}

SorvelBoolParameter* SorvelAudioProcessorEditor::boolParameterFor (juce::Button* button) const
{
    return dynamic_cast<SorvelBoolParameter*> (boundParameter (button));
}

void SorvelAudioProcessorEditor::timerCallback()
{
    const auto& parameters = processor.getParameters();

    // Without notification: showing a parameter must not send it back to the host.
    for (int i = 0; i < paramControls.size(); ++i)
    {
        auto* control = paramControls.getUnchecked (i);

        if (auto* slider = dynamic_cast<juce::Slider*> (control))
        {
            if (auto* parameter = dynamic_cast<RawFloatParameter*> (parameters[i]))
                slider->setValue (static_cast<double> (parameter->getRaw()), juce::dontSendNotification);
        }
        else if (auto* button = dynamic_cast<juce::Button*> (control))
        {
            if (auto* parameter = dynamic_cast<SorvelBoolParameter*> (parameters[i]))
                button->setToggleState (parameter->isOn(), juce::dontSendNotification);
        }
    }
}

void SorvelAudioProcessorEditor::sliderValueChanged (juce::Slider* slider)
{
    auto* parameter = floatParameterFor (slider);

    if (parameter == nullptr)
        return;

    const auto value = static_cast<float> (slider->getValue());

    // A knob sends plain automation, no gesture, and only a real change.
    if (parameter->getRaw() != value)
        parameter->setRawNotifyingHost (value);
}

void SorvelAudioProcessorEditor::sliderDragStarted (juce::Slider*) {}
void SorvelAudioProcessorEditor::sliderDragEnded (juce::Slider*) {}
void SorvelAudioProcessorEditor::labelTextChanged (juce::Label*) {}

void SorvelAudioProcessorEditor::buttonClicked (juce::Button* button)
{
    if (button != bypass.get() && button != lin_phase.get())
        return;

    auto* parameter = boolParameterFor (button);

    if (parameter == nullptr)
        return;

    parameter->beginChangeGesture();

    // A toggle button has already flipped its state when it reports the click.
    const bool state = button->getToggleState();

    if (parameter->isOn() != state)
        parameter->setValueNotifyingHost (state ? 1.0f : 0.0f);

    parameter->endChangeGesture();
}
