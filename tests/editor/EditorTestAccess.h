/*
 * Gives white-box tests a reach into one SorvelAudioProcessorEditor's private members: it holds a
 * reference to the editor and hands back its children, its parameter-control list and its
 * background image by reference, and names the two slider types more briefly. Nothing is owned or
 * copied, so the editor must outlive this object. The named accessors dereference the editor's
 * owning pointers unchecked, while children() passes raw pointers paired with their member names
 * in declaration order, so a test can loop over all twenty and report a failure by name.
 */
#pragma once

#include "editor/SorvelAudioProcessorEditor.h"

#include <string>
#include <vector>

/** Reaches the editor's private children for white-box tests. */
class SorvelAudioProcessorEditorTestAccess
{
public:
    using mySlider = SorvelAudioProcessorEditor::mySlider;
    using my_freqSlider = SorvelAudioProcessorEditor::my_freqSlider;

    /* A member's name paired with a non-owning pointer to that child. */
    struct NamedChild
    {
        std::string member;
        juce::Component* component;
    };

    /* Only the reference is stored; the editor must stay alive as long as this object. */
    explicit SorvelAudioProcessorEditorTestAccess (SorvelAudioProcessorEditor& e) : editor (e) {}

    /* Returned by reference, so the caller sees the editor's current list. */
    const juce::Array<juce::Component*>& paramControls() const { return editor.paramControls; }
    const juce::Image& backgroundImage() const { return editor.backgroundImage; }

    /* Each accessor dereferences the member's pointer without a null check, so that child must
       already exist. */
    juce::GroupComponent& tiltGroup() const { return *editor.tiltGroup; }
    juce::GroupComponent& trimGroup() const { return *editor.trimGroup; }
    mySlider& tilt_slider() const { return *editor.tilt_slider; }
    juce::Label& makerLabel() const { return *editor.makerLabel; }
    juce::Label& tilt_display() const { return *editor.tilt_display; }
    juce::ToggleButton& bypass() const { return *editor.bypass; }
    juce::Label& lowLabel() const { return *editor.lowLabel; }
    juce::Label& tiltLowLabel() const { return *editor.tiltLowLabel; }
    juce::Label& tiltHighLabel() const { return *editor.tiltHighLabel; }
    juce::ToggleButton& lin_phase() const { return *editor.lin_phase; }
    juce::Label& dashLabel() const { return *editor.dashLabel; }
    mySlider& trim_slider() const { return *editor.trim_slider; }
    mySlider& slider_low() const { return *editor.slider_low; }
    mySlider& slider_high() const { return *editor.slider_high; }
    juce::Label& tiltUnitLabel() const { return *editor.tiltUnitLabel; }
    juce::Label& highLabel() const { return *editor.highLabel; }
    my_freqSlider& low_freq_slider() const { return *editor.low_freq_slider; }
    my_freqSlider& high_freq_slider() const { return *editor.high_freq_slider; }
    juce::Label& lowFreqLabel() const { return *editor.lowFreqLabel; }
    juce::Label& highFreqLabel() const { return *editor.highFreqLabel; }

    /** The twenty children in member order. */
    std::vector<NamedChild> children() const
    {
        /* Uses get() rather than the accessors, so a child that was never made shows up as a null
           pointer instead of being dereferenced. */
        return { { "tiltGroup", editor.tiltGroup.get() },
                 { "trimGroup", editor.trimGroup.get() },
                 { "tilt_slider", editor.tilt_slider.get() },
                 { "makerLabel", editor.makerLabel.get() },
                 { "tilt_display", editor.tilt_display.get() },
                 { "bypass", editor.bypass.get() },
                 { "lowLabel", editor.lowLabel.get() },
                 { "tiltLowLabel", editor.tiltLowLabel.get() },
                 { "tiltHighLabel", editor.tiltHighLabel.get() },
                 { "lin_phase", editor.lin_phase.get() },
                 { "dashLabel", editor.dashLabel.get() },
                 { "trim_slider", editor.trim_slider.get() },
                 { "slider_low", editor.slider_low.get() },
                 { "slider_high", editor.slider_high.get() },
                 { "tiltUnitLabel", editor.tiltUnitLabel.get() },
                 { "highLabel", editor.highLabel.get() },
                 { "low_freq_slider", editor.low_freq_slider.get() },
                 { "high_freq_slider", editor.high_freq_slider.get() },
                 { "lowFreqLabel", editor.lowFreqLabel.get() },
                 { "highFreqLabel", editor.highFreqLabel.get() } };
    }

private:
    /* A reference member: the object binds to one editor for its lifetime and cannot be
       reassigned. */
    SorvelAudioProcessorEditor& editor;
};
