/*
 * Builds the plug-in window: it creates every child, styles the labels and knobs, and sets their
 * ranges and double-click defaults. The constructor puts the eight parameter controls into
 * paramControls in parameter order. The timer callback and the listener callbacks defined
 * elsewhere rely on that order to reach each control's parameter. paint draws the background
 * picture over a flat fill, resized places every child at fixed coordinates, and the destructor
 * releases the children before the members they use.
 */
#include "editor/SorvelAudioProcessorEditor.h"

#include "editor/Images.h"
#include "processor/NumberText.h"
#include "processor/SorvelAudioProcessor.h"

namespace
{
// The same grey as Images::paint, under the picture.
const juce::Colour windowFillColour { 0xff323e44 };

// The third setEditable argument is false, so losing focus keeps an edit instead of discarding it.
void styleLabel (juce::Label& label, float fontHeight, bool editOnSingleClick, bool editOnDoubleClick)
{
    label.setFont (juce::Font (fontHeight, juce::Font::plain).withTypefaceStyle ("Regular"));
    label.setJustificationType (juce::Justification::centredLeft);
    label.setEditable (editOnSingleClick, editOnDoubleClick, false);
}

// The colours of the text editor a label opens for editing.
void styleLabelEditor (juce::Label& label)
{
    label.setColour (juce::TextEditor::textColourId, juce::Colours::black);
    // A zero alpha makes the editor's background fully transparent.
    label.setColour (juce::TextEditor::backgroundColourId, juce::Colour (0x00000000));
}

void styleKnob (juce::Slider& knob, double minimum, double maximum, int textBoxHeight)
{
    // An interval of 0 leaves the knob continuous, with no snapping to steps.
    knob.setRange (minimum, maximum, 0);
    knob.setSliderStyle (juce::Slider::RotaryVerticalDrag);
    // A text box 80 pixels wide that can be typed into, since read-only is false.
    knob.setTextBoxStyle (juce::Slider::TextBoxBelow, false, 80, textBoxHeight);
}
} // namespace

SorvelAudioProcessorEditor::SorvelAudioProcessorEditor (SorvelAudioProcessor& processorToEdit)
    : juce::AudioProcessorEditor (processorToEdit)
{
    // The cache keys the picture by the address of its bytes, so every later window
    // reuses the decoded image.
    backgroundImage = juce::ImageCache::getFromMemory (Images::background_png, Images::background_pngSize);

    // The first string is the component name, the second the visible group title.
    tiltGroup = std::make_unique<juce::GroupComponent> ("new group", TRANS ("Linear Sorvel"));
    addAndMakeVisible (tiltGroup.get());

    trimGroup = std::make_unique<juce::GroupComponent> ("new group", TRANS ("Trim"));
    addAndMakeVisible (trimGroup.get());

    // The name passed here is dropped by mySlider's constructor.
    tilt_slider = std::make_unique<mySlider> ("tilt_slider");
    addAndMakeVisible (tilt_slider.get());
    tilt_slider->setTooltip (TRANS ("Tilt\n"));
    styleKnob (*tilt_slider, -1.0, 1.0, 20);
    tilt_slider->addListener (this);

    makerLabel = std::make_unique<juce::Label> ("dffd", TRANS ("Tessary Harwen-Audio\n"));
    addAndMakeVisible (makerLabel.get());
    styleLabel (*makerLabel, 15.0f, false, false);
    styleLabelEditor (*makerLabel);

    tilt_display = std::make_unique<juce::Label> ("tilt_display", TRANS ("label text"));
    addAndMakeVisible (tilt_display.get());
    // Opens for editing on a single or a double click, and reports edits to labelTextChanged,
    // which does nothing.
    styleLabel (*tilt_display, 15.0f, true, true);
    styleLabelEditor (*tilt_display);
    tilt_display->addListener (this);

    bypass = std::make_unique<juce::ToggleButton> ("bypass");
    addAndMakeVisible (bypass.get());
    bypass->addListener (this);

    lowLabel = std::make_unique<juce::Label> ("new label", TRANS ("low\n"));
    addAndMakeVisible (lowLabel.get());
    styleLabel (*lowLabel, 11.0f, false, false);
    lowLabel->setColour (juce::Label::textColourId, juce::Colours::white);
    styleLabelEditor (*lowLabel);

    tiltLowLabel = std::make_unique<juce::Label> ("new label", TRANS ("Low\n"));
    addAndMakeVisible (tiltLowLabel.get());
    styleLabel (*tiltLowLabel, 11.0f, false, false);
    tiltLowLabel->setColour (juce::Label::textColourId, juce::Colour (0xffa6a6a6));
    styleLabelEditor (*tiltLowLabel);

    tiltHighLabel = std::make_unique<juce::Label> ("new label", TRANS ("High\n"));
    addAndMakeVisible (tiltHighLabel.get());
    styleLabel (*tiltHighLabel, 11.0f, false, false);
    tiltHighLabel->setColour (juce::Label::textColourId, juce::Colour (0xffa6a6a6));
    styleLabelEditor (*tiltHighLabel);

    lin_phase = std::make_unique<juce::ToggleButton> ("lin_phase");
    addAndMakeVisible (lin_phase.get());
    lin_phase->setButtonText (TRANS ("linear phase"));
    lin_phase->addListener (this);

    dashLabel = std::make_unique<juce::Label> ("new label", TRANS ("-\n"));
    addAndMakeVisible (dashLabel.get());
    styleLabel (*dashLabel, 15.0f, false, false);
    styleLabelEditor (*dashLabel);

    trim_slider = std::make_unique<mySlider> ("trim_slider");
    addAndMakeVisible (trim_slider.get());
    styleKnob (*trim_slider, -6.0, 6.0, 20);
    trim_slider->addListener (this);

    slider_low = std::make_unique<mySlider> ("slider_low");
    addAndMakeVisible (slider_low.get());
    styleKnob (*slider_low, -6.0, 6.0, 16);
    slider_low->addListener (this);

    slider_high = std::make_unique<mySlider> ("slider_high");
    addAndMakeVisible (slider_high.get());
    styleKnob (*slider_high, -3.0, 3.0, 16);
    slider_high->addListener (this);

    tiltUnitLabel = std::make_unique<juce::Label> ("new label", TRANS ("linear tilt [dB /oct.]\n"));
    addAndMakeVisible (tiltUnitLabel.get());
    styleLabel (*tiltUnitLabel, 12.0f, false, false);
    styleLabelEditor (*tiltUnitLabel);

    highLabel = std::make_unique<juce::Label> ("new label", TRANS ("high\n"));
    addAndMakeVisible (highLabel.get());
    styleLabel (*highLabel, 11.0f, false, false);
    styleLabelEditor (*highLabel);

    low_freq_slider = std::make_unique<my_freqSlider> ("low_freq_slider");
    addAndMakeVisible (low_freq_slider.get());
    styleKnob (*low_freq_slider, 20.0, 300.0, 16);
    low_freq_slider->addListener (this);
    // A skew of 0.5 squares the knob's travel proportion: halfway round gives 20 + 280 × 0.25 = 90
    // Hz, so most travel covers low frequencies. False keeps the skew one-sided.
    low_freq_slider->setSkewFactor (0.5, false);

    high_freq_slider = std::make_unique<my_freqSlider> ("high_freq_slider");
    addAndMakeVisible (high_freq_slider.get());
    styleKnob (*high_freq_slider, 3000.0, 15000.0, 16);
    high_freq_slider->addListener (this);
    // Likewise, halfway round this knob gives 3000 + 12000 × 0.25 = 6000 Hz.
    high_freq_slider->setSkewFactor (0.5, false);

    lowFreqLabel = std::make_unique<juce::Label> ("new label", TRANS ("low freq\n"));
    addAndMakeVisible (lowFreqLabel.get());
    styleLabel (*lowFreqLabel, 11.0f, false, false);
    lowFreqLabel->setColour (juce::Label::textColourId, juce::Colours::white);
    styleLabelEditor (*lowFreqLabel);

    highFreqLabel = std::make_unique<juce::Label> ("new label", TRANS ("high freq"));
    addAndMakeVisible (highFreqLabel.get());
    styleLabel (*highFreqLabel, 11.0f, false, false);
    styleLabelEditor (*highFreqLabel);

    // The editor has neither a parent nor a look-and-feel of its own yet, so this sets
    // the grey thumb on JUCE's default look-and-feel, for every knob in the library.
    getLookAndFeel().setColour (juce::Slider::thumbColourId, juce::Colour::fromString ("FF7B7B7B"));
    // Only the tilt knob overrides the shared look, with OtherLookAndFeel's orange thumb.
    tilt_slider->setLookAndFeel (&otherLookAndFeel);

    // Index 0. Each add must keep parameter order, because boundParameter maps a control to the
    // parameter at its position in paramControls.
    paramControls.add (tilt_slider.get());

    // Written once and never updated: the label lies outside the window.
    tilt_display->setText (sorvel::formatFixed (static_cast<float> (tilt_slider->getValue()), 2) + " dB/oct",
                           juce::dontSendNotification);

    // Indices 1 and 2, the bypass and linear-phase toggles.
    paramControls.add (bypass.get());
    paramControls.add (lin_phase.get());

    setSize (600, 400);
    // Only the last size stays: 700 by 193, the area paint draws from the picture.
    setSize (700, 193);

    // Double-click defaults are in the knobs' own units, e.g. 0 dB here and 150 Hz below, which
    // lies inside the 20 to 300 range.
    tilt_slider->setDoubleClickReturnValue (true, 0);
    trim_slider->setDoubleClickReturnValue (true, 0);
    trim_slider->setTextValueSuffix (" dB");
    slider_low->setDoubleClickReturnValue (true, 0);
    slider_high->setDoubleClickReturnValue (true, 0);
    slider_low->setTextValueSuffix (" dB");
    slider_high->setTextValueSuffix (" dB");
    low_freq_slider->setDoubleClickReturnValue (true, 150);
    high_freq_slider->setDoubleClickReturnValue (true, 4500);
    low_freq_slider->setTextValueSuffix (" Hz");
    high_freq_slider->setTextValueSuffix (" Hz");

    // Indices 3 to 7, after the two toggles; reordering these lines would bind knobs to the wrong
    // parameters.
    paramControls.add (trim_slider.get());
    paramControls.add (slider_low.get());
    paramControls.add (slider_high.get());
    paramControls.add (low_freq_slider.get());
    paramControls.add (high_freq_slider.get());

    // timerCallback runs every 50 ms, about twenty times a second, to copy parameter values into
    // the controls.
    startTimer (50);
}

// tilt_slider still refers to otherLookAndFeel until its reset here; the member itself is
// destroyed only after this body has run.
SorvelAudioProcessorEditor::~SorvelAudioProcessorEditor()
{
    // Children go first, in creation order, so none outlives the look-and-feel it uses.
    tiltGroup = nullptr;
    trimGroup = nullptr;
    tilt_slider = nullptr;
    makerLabel = nullptr;
    tilt_display = nullptr;
    bypass = nullptr;
    lowLabel = nullptr;
    tiltLowLabel = nullptr;
    tiltHighLabel = nullptr;
    lin_phase = nullptr;
    dashLabel = nullptr;
    trim_slider = nullptr;
    slider_low = nullptr;
    slider_high = nullptr;
    tiltUnitLabel = nullptr;
    highLabel = nullptr;
    low_freq_slider = nullptr;
    high_freq_slider = nullptr;
    lowFreqLabel = nullptr;
    highFreqLabel = nullptr;
}

void SorvelAudioProcessorEditor::paint (juce::Graphics& g)
{
    // The flat fill shows wherever the picture draws nothing.
    g.fillAll (windowFillColour);

    // Unscaled: the picture's top-left 700 by 193 pixels, the rest never shows.
    g.drawImage (backgroundImage, 0, 0, 700, 193, 0, 0, 700, 193, false);
}

// Positions are absolute and take no account of the editor's current size.
void SorvelAudioProcessorEditor::resized()
{
    tiltGroup->setBounds (0, 1, 697, 192);
    trimGroup->setBounds (576, 14, 111, 118);
    tilt_slider->setBounds (14, 19, 391, 136);
    makerLabel->setBounds (572, 167, 120, 24);
    tilt_display->setBounds (843, 101, 96, 24);
    bypass->setBounds (8, 27, 104, 24);
    lowLabel->setBounds (339, 21, 30, 24);
    tiltLowLabel->setBounds (275, 107, 150, 24);
    tiltHighLabel->setBounds (137, 107, 32, 24);
    lin_phase->setBounds (9, 54, 150, 24);
    dashLabel->setBounds (153, 133, 17, 24);
    // The trim knob sits inside trimGroup's frame at 576, 14, which is 111 by 118.
    trim_slider->setBounds (574, 27, 111, 94);
    slider_low->setBounds (354, 20, 70, 80);
    slider_high->setBounds (467, 20, 70, 80);
    tiltUnitLabel->setBounds (158, 159, 133, 24);
    highLabel->setBounds (454, 22, 36, 24);
    // The frequency knobs sit directly under the gain knobs in the same columns, at x 354 and 467,
    // 80 pixels lower.
    low_freq_slider->setBounds (354, 100, 70, 80);
    high_freq_slider->setBounds (467, 100, 70, 80);
    lowFreqLabel->setBounds (322, 139, 55, 24);
    highFreqLabel->setBounds (430, 138, 57, 24);
}
