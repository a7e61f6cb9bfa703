// The constructed editor window: size, children, texts, fonts, colours, knob settings,
// the values shown before the first timer tick, and painting.

#include "EditorTestFixture.h"

#include "editor/Images.h"

#include <algorithm>
#include <map>
#include <string>

namespace
{
using editortest::EditorTest;

// The editor must be exactly 700 by 193 and not resizable, and each child must match the bounds
// listed under its member name, be visible and have the editor as its direct parent.
TEST_F (EditorTest, MeasuresSevenHundredBy193AndPlacesEveryChildAtItsFixedBounds)
{
    EXPECT_EQ (editor->getWidth(), 700);
    EXPECT_EQ (editor->getHeight(), 193);
    EXPECT_FALSE (editor->isResizable());

    const std::map<std::string, juce::Rectangle<int>> layout {
        { "tiltGroup", { 0, 1, 697, 192 } },         { "trimGroup", { 576, 14, 111, 118 } },
        { "tilt_slider", { 14, 19, 391, 136 } },     { "makerLabel", { 572, 167, 120, 24 } },
        { "tilt_display", { 843, 101, 96, 24 } },    { "bypass", { 8, 27, 104, 24 } },
        { "lowLabel", { 339, 21, 30, 24 } },         { "tiltLowLabel", { 275, 107, 150, 24 } },
        { "tiltHighLabel", { 137, 107, 32, 24 } },   { "lin_phase", { 9, 54, 150, 24 } },
        { "dashLabel", { 153, 133, 17, 24 } },       { "trim_slider", { 574, 27, 111, 94 } },
        { "slider_low", { 354, 20, 70, 80 } },       { "slider_high", { 467, 20, 70, 80 } },
        { "tiltUnitLabel", { 158, 159, 133, 24 } },  { "highLabel", { 454, 22, 36, 24 } },
        { "low_freq_slider", { 354, 100, 70, 80 } }, { "high_freq_slider", { 467, 100, 70, 80 } },
        { "lowFreqLabel", { 322, 139, 55, 24 } },    { "highFreqLabel", { 430, 138, 57, 24 } },
    };

    // A second layout pass must not move anything either.
    for (int pass = 0; pass < 2; ++pass)
    {
        for (const auto& child : access.children())
        {
            // layout.at throws std::out_of_range for a member missing from the table, which fails
            // the test, so every new child needs an entry there.
            EXPECT_EQ (child.component->getBounds(), layout.at (child.member)) << child.member << " pass " << pass;
            EXPECT_TRUE (child.component->isVisible()) << child.member;
            EXPECT_EQ (child.component->getParentComponent(), editor.get()) << child.member;
        }

        // Calling resized() directly reruns the layout; the second pass then shows it puts every
        // child back at the same bounds.
        editor->resized();
    }
}

// Each of our children must sit later in the editor's child list than the one before, while
// foreign children may sit anywhere between them.
TEST_F (EditorTest, StacksTheChildrenInMemberOrder)
{
    // JUCE's own splash overlay may sit among the children; ours keep member order.
    std::vector<juce::Component*> stacked;

    for (auto* c : editor->getChildren())
        stacked.push_back (c);

    // Starts at -1 so the first child may sit at index 0.
    int previous = -1;

    for (const auto& child : access.children())
    {
        // A component missing from the list gets the list's size as its position, so a second
        // missing one fails the strict comparison.
        const auto at = static_cast<int> (std::find (stacked.begin(), stacked.end(), child.component) - stacked.begin());
        EXPECT_GT (at, previous) << child.member;
        previous = at;
    }
}

TEST_F (EditorTest, LabelsAndFramesCarryTheirNamesTextsFontsAndColours)
{
    struct LabelCase
    {
        juce::Label& label;
        const char* name;
        const char* text;
        float fontHeight;
        juce::uint32 textColour;   // 0: taken from the look-and-feel
        bool editOnSingleClick;
        bool editOnDoubleClick;
    };

    // One row per label, pairing the expected name, text, font height, explicit text colour and
    // the two editing flags.
    const LabelCase cases[] = {
        { access.makerLabel(), "dffd", "Tessary Harwen-Audio\n", 15.0f, 0, false, false },
        { access.tilt_display(), "tilt_display", "0.00 dB/oct", 15.0f, 0, true, true },
        { access.lowLabel(), "new label", "low\n", 11.0f, 0xffffffff, false, false },
        { access.tiltLowLabel(), "new label", "Low\n", 11.0f, 0xffa6a6a6, false, false },
        { access.tiltHighLabel(), "new label", "High\n", 11.0f, 0xffa6a6a6, false, false },
        { access.dashLabel(), "new label", "-\n", 15.0f, 0, false, false },
        { access.tiltUnitLabel(), "new label", "linear tilt [dB /oct.]\n", 12.0f, 0, false, false },
        { access.highLabel(), "new label", "high\n", 11.0f, 0, false, false },
        { access.lowFreqLabel(), "new label", "low freq\n", 11.0f, 0xffffffff, false, false },
        { access.highFreqLabel(), "new label", "high freq", 11.0f, 0, false, false },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.text);
        EXPECT_EQ (c.label.getName(), c.name);
        EXPECT_EQ (c.label.getText(), c.text);
        EXPECT_EQ (c.label.getFont().getHeight(), c.fontHeight);
        EXPECT_EQ (c.label.getFont().getTypefaceStyle(), "Regular");
        EXPECT_FALSE (c.label.getFont().isBold());
        EXPECT_EQ (c.label.getJustificationType(), juce::Justification (juce::Justification::centredLeft));
        EXPECT_EQ (c.label.isEditableOnSingleClick(), c.editOnSingleClick);
        EXPECT_EQ (c.label.isEditableOnDoubleClick(), c.editOnDoubleClick);
        EXPECT_FALSE (c.label.doesLossOfFocusDiscardChanges());
        // A textColour of 0 in the table means the colour must come from the look-and-feel, i.e.
        // none may be set on the label itself.
        EXPECT_EQ (c.label.isColourSpecified (juce::Label::textColourId), c.textColour != 0);

        if (c.textColour != 0)
        {
            EXPECT_EQ (c.label.findColour (juce::Label::textColourId).getARGB(), c.textColour);
        }

        // findColour looks at the label, then its parents, then the look-and-feel, so these checks
        // pass wherever the colours are set.
        EXPECT_EQ (c.label.findColour (juce::TextEditor::textColourId).getARGB(), 0xff000000u);
        EXPECT_EQ (c.label.findColour (juce::TextEditor::backgroundColourId).getARGB(), 0x00000000u);
    }

    EXPECT_EQ (access.tiltGroup().getName(), "new group");
    EXPECT_EQ (access.tiltGroup().getText(), "Linear Sorvel");
    EXPECT_EQ (access.trimGroup().getName(), "new group");
    EXPECT_EQ (access.trimGroup().getText(), "Trim");
    // Only tiltGroup's title position is checked here.
    EXPECT_EQ (access.tiltGroup().getTextLabelPosition().getFlags(), juce::Justification::left);

    EXPECT_EQ (access.bypass().getName(), "bypass");
    EXPECT_EQ (access.bypass().getButtonText(), "bypass");
    EXPECT_EQ (access.lin_phase().getName(), "lin_phase");
    EXPECT_EQ (access.lin_phase().getButtonText(), "linear phase");
    EXPECT_TRUE (access.bypass().getClickingTogglesState());
    EXPECT_TRUE (access.lin_phase().getClickingTogglesState());
}

TEST_F (EditorTest, KnobsHaveTheirRangesStylesTextBoxesAndDoubleClickValues)
{
    struct KnobCase
    {
        juce::Slider& knob;
        const char* member;
        double minimum, maximum;
        int textBoxHeight;
        double skew;
        double doubleClickValue;
        const char* suffix;
        double startValue;          // before the first tick: the range start clamps 0
        const char* startText;
    };

    // The start value is the range minimum clamped from 0: tilt, -1 to 1, keeps 0 and shows
    // "0.00", while low_freq_slider, 20 to 300, is raised to 20 and shows "20.0 Hz".
    const KnobCase cases[] = {
        { access.tilt_slider(), "tilt_slider", -1, 1, 20, 1.0, 0, "", 0, "0.00" },
        { access.trim_slider(), "trim_slider", -6, 6, 20, 1.0, 0, " dB", 0, "0.00 dB" },
        { access.slider_low(), "slider_low", -6, 6, 16, 1.0, 0, " dB", 0, "0.00 dB" },
        { access.slider_high(), "slider_high", -3, 3, 16, 1.0, 0, " dB", 0, "0.00 dB" },
        { access.low_freq_slider(), "low_freq_slider", 20, 300, 16, 0.5, 150, " Hz", 20, "20.0 Hz" },
        { access.high_freq_slider(), "high_freq_slider", 3000, 15000, 16, 0.5, 4500, " Hz", 3000, "3000.0 Hz" },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.member);
        EXPECT_TRUE (c.knob.getName().isEmpty());
        EXPECT_EQ (c.knob.getMinimum(), c.minimum);
        EXPECT_EQ (c.knob.getMaximum(), c.maximum);
        // An interval of 0 means the knobs move continuously with no step.
        EXPECT_EQ (c.knob.getInterval(), 0.0);
        // Only the two frequency knobs use a 0.5 skew.
        EXPECT_EQ (c.knob.getSkewFactor(), c.skew);
        EXPECT_FALSE (c.knob.isSymmetricSkew());
        EXPECT_EQ (c.knob.getSliderStyle(), juce::Slider::RotaryVerticalDrag);
        EXPECT_EQ (c.knob.getTextBoxPosition(), juce::Slider::TextBoxBelow);
        EXPECT_TRUE (c.knob.isTextBoxEditable());
        EXPECT_EQ (c.knob.getTextBoxHeight(), c.textBoxHeight);
        EXPECT_EQ (c.knob.getTextBoxWidth(), 80);
        EXPECT_TRUE (c.knob.isDoubleClickReturnEnabled());
        EXPECT_EQ (c.knob.getDoubleClickReturnValue(), c.doubleClickValue);
        EXPECT_EQ (c.knob.getTextValueSuffix(), c.suffix);
        EXPECT_EQ (c.knob.getValue(), c.startValue);

        // What the text box shows, as JUCE's slider writes it there.
        auto* textBox = dynamic_cast<juce::Label*> (c.knob.getChildComponent (0));
        ASSERT_NE (textBox, nullptr);
        EXPECT_EQ (textBox->getText(), c.startText);
    }

    EXPECT_EQ (access.tilt_slider().getTooltip(), "Tilt\n");
    EXPECT_FALSE (access.bypass().getToggleState());
    EXPECT_FALSE (access.lin_phase().getToggleState());
}

TEST_F (EditorTest, ListsItsEightBoundControlsInParameterOrder)
{
    const juce::Component* expected[] = { &access.tilt_slider(), &access.bypass(), &access.lin_phase(),
                                          &access.trim_slider(), &access.slider_low(), &access.slider_high(),
                                          &access.low_freq_slider(), &access.high_freq_slider() };
    const char* const ids[] = { "tilt", "bypass", "lin_phase", "trim", "low", "high", "low_freq", "high_freq" };

    ASSERT_EQ (access.paramControls().size(), 8);
    // Both sizes are asserted first, so the loop below never indexes past the end.
    ASSERT_EQ (processor.getParameters().size(), 8);

    for (int i = 0; i < 8; ++i)
    {
        // paramControls()[i] must be the control bound to processor parameter i, so the two orders
        // have to stay in step.
        EXPECT_EQ (access.paramControls()[i], expected[i]) << i;
        // Every parameter must carry an ID; a parameter without one gives null here and ends the
        // test.
        auto* withId = dynamic_cast<juce::AudioProcessorParameterWithID*> (processor.getParameters()[i]);
        ASSERT_NE (withId, nullptr);
        EXPECT_EQ (withId->getParameterID(), ids[i]);
    }
}

TEST_F (EditorTest, ConstructionSendsNothingToTheProcessor)
{
    // The recorder logs every value change and gesture the processor reports, so an empty log
    // means building the editor neither set a parameter nor began an edit.
    EXPECT_TRUE (traffic.messages().empty());

    // Listed by parameter index, in the same order as the ids in the previous test.
    const float defaults[] = { 0, 0, 0, 0, 0, 0, 150, 4500 };

    for (int i = 0; i < 8; ++i)
        EXPECT_EQ (processor.getParameters()[i]->getValue(), defaults[i]) << i;
}

TEST_F (EditorTest, TiltKnobThumbIsOrangeAndTheOthersUseTheProcessWideGrey)
{
    // The tilt knob alone is orange; the five other knobs must be grey.
    const auto orange = 0xffff8b00u, grey = 0xff7b7b7bu;

    EXPECT_EQ (access.tilt_slider().findColour (juce::Slider::thumbColourId).getARGB(), orange);

    for (juce::Slider* knob : { static_cast<juce::Slider*> (&access.trim_slider()), static_cast<juce::Slider*> (&access.slider_low()),
                                static_cast<juce::Slider*> (&access.slider_high()), static_cast<juce::Slider*> (&access.low_freq_slider()),
                                static_cast<juce::Slider*> (&access.high_freq_slider()) })
        EXPECT_EQ (knob->findColour (juce::Slider::thumbColourId).getARGB(), grey);

    // The grey stays in JUCE's default look-and-feel after the editor is gone.
    editor.reset();
    // A new slider with no parent can only find the thumb colour in the default look-and-feel, so
    // this shows the grey was set there and not on the editor.
    juce::Slider unrelated;
    EXPECT_EQ (unrelated.findColour (juce::Slider::thumbColourId).getARGB(), grey);
}

TEST_F (EditorTest, TiltDisplayKeepsItsFirstTextWhateverTheTiltDoes)
{
    hostSets (SorvelAudioProcessor::tiltIndex, 0.75f);
    // The knob only follows the host once the editor's timer has run; waitUntil keeps handling
    // messages until then, and ASSERT_TRUE stops the test if the value never arrives.
    ASSERT_TRUE (waitUntil ([&] { return access.tilt_slider().getValue() == 0.75; }));
    // A synchronous notification runs the slider's listeners before setValue returns, so the text
    // check below already sees any reaction.
    access.tilt_slider().setValue (-0.5, juce::sendNotificationSync);

    // After both the host change and the knob change, the display must still show its starting
    // text.
    EXPECT_EQ (access.tilt_display().getText(), "0.00 dB/oct");
}

TEST_F (EditorTest, PaintsThePicturesTopLeftCornerUnscaledOverTheFillColour)
{
    // The embedded picture is decoded on its own, giving the reference pixels for the comparisons
    // below.
    const auto picture = juce::ImageFileFormat::loadFrom (Images::background_png, static_cast<size_t> (Images::background_pngSize));
    ASSERT_TRUE (picture.isValid());
    // The editor's picture is 707 by 196, larger than the 700 by 193 window.
    EXPECT_EQ (access.backgroundImage().getWidth(), 707);
    EXPECT_EQ (access.backgroundImage().getHeight(), 196);

    // Paint into a canvas bigger than the window: only 700 by 193 of the picture land.
    juce::Image canvas (juce::Image::ARGB, 707, 196, true);
    {
        juce::Graphics g (canvas);
        // paint is called directly on a canvas the size of the picture, so nothing clips it to the
        // window; anything drawn past 700 by 193 would show in the canvas.
        editor->paint (g);
    }

    // Corners and inner points of the window area, e.g. (699, 192) is its last pixel, must equal
    // the picture pixel at the same place, i.e. the picture is neither moved nor scaled.
    const juce::Point<int> inside[] = { { 0, 0 }, { 699, 0 }, { 0, 192 }, { 699, 192 }, { 350, 96 }, { 123, 45 } };

    for (auto p : inside)
        EXPECT_EQ (canvas.getPixelAt (p.x, p.y), picture.getPixelAt (p.x, p.y)) << p.toString();

    // Pixels just past the right or bottom edge of the window, e.g. (700, 0), must show the fill
    // colour instead of the picture.
    const juce::Point<int> outside[] = { { 700, 0 }, { 706, 195 }, { 0, 193 }, { 350, 195 } };

    for (auto p : outside)
        EXPECT_EQ (canvas.getPixelAt (p.x, p.y).getARGB(), 0xff323e44u) << p.toString();
}
} // namespace
