#pragma once

#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include "platform/EditorRepaintPacer.h"

#include <memory>

class SorvelAudioProcessor;
class RawFloatParameter;
class SorvelBoolParameter;

/** The plug-in's window: six knobs, two toggle buttons, labels and frames over the
    background picture, all at fixed positions in a 700 by 193 window.

    The eight bound controls sit in paramControls at the index of their parameter. A
    50 ms timer copies the parameters into the controls without notification; knob
    changes go to the host as plain automation, button clicks as a begin/change/end
    gesture. The editor reaches the processor only through JUCE's parameter interface.
*/
class SorvelAudioProcessorEditor : public juce::AudioProcessorEditor,
                                   public juce::Timer,
                                   public juce::Slider::Listener,
                                   public juce::Label::Listener,
                                   public juce::Button::Listener
{
public:
    /** Knob whose text shows two decimals, then the suffix. Drops the name it is given. */
    class mySlider : public juce::Slider
    {
    public:
        explicit mySlider (const juce::String& name);
        juce::String getTextFromValue (double value) override;
    };

    /** Frequency knob: like mySlider with one decimal. */
    class my_freqSlider : public juce::Slider
    {
    public:
        explicit my_freqSlider (const juce::String& name);
        juce::String getTextFromValue (double value) override;
    };

    /** JUCE's V4 look with an orange thumb, for the tilt knob. */
    class OtherLookAndFeel : public juce::LookAndFeel_V4
    {
    public:
        OtherLookAndFeel();
    };

    explicit SorvelAudioProcessorEditor (SorvelAudioProcessor& processorToEdit);
    ~SorvelAudioProcessorEditor() override;

    void paint (juce::Graphics& g) override;
    void resized() override;

    void timerCallback() override;
    void sliderValueChanged (juce::Slider* slider) override;
    void sliderDragStarted (juce::Slider* slider) override;
    void sliderDragEnded (juce::Slider* slider) override;
    void labelTextChanged (juce::Label* label) override;
    void buttonClicked (juce::Button* button) override;

    /** The parameter bound to a control, or null when the control is not bound or the
        parameter is of another kind. */
    RawFloatParameter* floatParameterFor (juce::Slider* slider) const;
    SorvelBoolParameter* boolParameterFor (juce::Button* button) const;

private:
    friend class SorvelAudioProcessorEditorTestAccess;

    juce::AudioProcessorParameter* boundParameter (juce::Component* control) const;

    juce::Array<juce::Component*> paramControls;
    OtherLookAndFeel otherLookAndFeel;
    juce::Image backgroundImage;

    // Children in creation order; a later one lies above an earlier one.
    std::unique_ptr<juce::GroupComponent> tiltGroup;
    std::unique_ptr<juce::GroupComponent> trimGroup;
    std::unique_ptr<mySlider> tilt_slider;
    std::unique_ptr<juce::Label> makerLabel;
    std::unique_ptr<juce::Label> tilt_display;
    std::unique_ptr<juce::ToggleButton> bypass;
    std::unique_ptr<juce::Label> lowLabel;
    std::unique_ptr<juce::Label> tiltLowLabel;
    std::unique_ptr<juce::Label> tiltHighLabel;
    std::unique_ptr<juce::ToggleButton> lin_phase;
    std::unique_ptr<juce::Label> dashLabel;
    std::unique_ptr<mySlider> trim_slider;
    std::unique_ptr<mySlider> slider_low;
    std::unique_ptr<mySlider> slider_high;
    std::unique_ptr<juce::Label> tiltUnitLabel;
    std::unique_ptr<juce::Label> highLabel;
    std::unique_ptr<my_freqSlider> low_freq_slider;
    std::unique_ptr<my_freqSlider> high_freq_slider;
    std::unique_ptr<juce::Label> lowFreqLabel;
    std::unique_ptr<juce::Label> highFreqLabel;

    // Last, so that it stops before any child goes.
    sorvel::platform::EditorRepaintPacer repaintPacer { *this };

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (SorvelAudioProcessorEditor)
};
