// The binding of the controls to the parameters, in-process: what a knob or button
// change sends (as JUCE's VST 2 wrapper would pass it on to the host) and what the
// 50 ms poll shows.

#include "EditorTestFixture.h"

#include <cmath>

namespace
{
using editortest::EditorTest;
using editortest::ParameterMessage;
using Messages = std::vector<ParameterMessage>;

// The expected message for a value change; the two gesture builders below carry 0 as their unused
// value.
ParameterMessage automate (int index, float value) { return { ParameterMessage::automate, index, value }; }
ParameterMessage beginEdit (int index) { return { ParameterMessage::beginEdit, index, 0.0f }; }
ParameterMessage endEdit (int index) { return { ParameterMessage::endEdit, index, 0.0f }; }

TEST_F (EditorTest, HighFrequencyKnobAt6000SendsTheRawValueWithoutGestures)
{
    // The knob follows the parameter's 4500 first.
    ASSERT_TRUE (waitUntil ([&] { return access.high_freq_slider().getValue() == 4500.0; }));
    // Following the parameter on a tick sends nothing back.
    ASSERT_TRUE (traffic.messages().empty());

    // The knob sends the raw frequency, not a 0..1 value, and a knob change comes without begin or
    // end gestures; even the processor's getValue() reports 6000.
    access.high_freq_slider().setValue (6000.0, juce::sendNotificationSync);

    EXPECT_EQ (traffic.messages(), (Messages { automate (SorvelAudioProcessor::highFreqIndex, 6000.0f) }));
    EXPECT_EQ (floatParameter (SorvelAudioProcessor::highFreqIndex).getRaw(), 6000.0f);
    EXPECT_EQ (processor.getParameters()[SorvelAudioProcessor::highFreqIndex]->getValue(), 6000.0f);
}

TEST_F (EditorTest, EveryKnobWritesItsOwnParameter)
{
    // Pairs each knob, by reference, with the index it must write and a value to set.
    struct Case
    {
        juce::Slider& knob;
        int index;
        double value;
    };

    const Case cases[] = {
        { access.tilt_slider(), SorvelAudioProcessor::tiltIndex, -0.75 },
        { access.trim_slider(), SorvelAudioProcessor::trimIndex, 5.5 },
        { access.slider_low(), SorvelAudioProcessor::lowIndex, -4.25 },
        { access.slider_high(), SorvelAudioProcessor::highIndex, 2.5 },
        { access.low_freq_slider(), SorvelAudioProcessor::lowFreqIndex, 287.5 },
        { access.high_freq_slider(), SorvelAudioProcessor::highFreqIndex, 14000.0 },
    };

    for (const auto& c : cases)
    {
        // Cleared per case, so each expectation sees only one knob's message.
        traffic.clear();
        c.knob.setValue (c.value, juce::sendNotificationSync);

        // The double is narrowed to float for comparison; every listed value is exact in binary,
        // so the narrowing hides no mismatch.
        EXPECT_EQ (traffic.messages(), (Messages { automate (c.index, static_cast<float> (c.value)) })) << c.index;
        EXPECT_EQ (floatParameter (c.index).getRaw(), static_cast<float> (c.value)) << c.index;
    }
}

TEST_F (EditorTest, ATiltOfPointOneIsStoredInSinglePrecisionAndShownSilently)
{
    // 0.1 has no exact binary form: the parameter keeps the nearest float, 0.1f, not the double.
    access.tilt_slider().setValue (0.1, juce::sendNotificationSync);

    EXPECT_EQ (traffic.messages(), (Messages { automate (SorvelAudioProcessor::tiltIndex, 0.1f) }));
    EXPECT_EQ (floatParameter (SorvelAudioProcessor::tiltIndex).getRaw(), 0.1f);

    traffic.clear();
    // The tick moves the knob to the stored float widened to double, which differs from the 0.1 it
    // was set to; that move must send nothing.
    ASSERT_TRUE (waitUntil ([&] { return access.tilt_slider().getValue() == static_cast<double> (0.1f); }));

    // The text shows two decimals, so the widened float still reads 0.10.
    EXPECT_EQ (access.tilt_slider().getTextFromValue (access.tilt_slider().getValue()), "0.10");
    EXPECT_TRUE (traffic.messages().empty());
}

TEST_F (EditorTest, AKnobValueEqualToTheStoredOneInSinglePrecisionSendsNothing)
{
    // Before the first tick the knob shows 20 while the parameter holds 150.
    access.low_freq_slider().setValue (150.0, juce::sendNotificationSync);
    // Equal to the parameter's 150, so nothing is sent although the knob moved away from 20.
    EXPECT_TRUE (traffic.messages().empty());

    hostSets (SorvelAudioProcessor::tiltIndex, 0.1f);
    access.tilt_slider().setValue (0.1, juce::sendNotificationSync);   // the double differs, the float does not
    EXPECT_TRUE (traffic.messages().empty());
}

TEST_F (EditorTest, BypassClicksSendBeginTheNewStateAndEnd)
{
    const int bypassIndex = SorvelAudioProcessor::bypassIndex;

    // Not all three messages are recorded during triggerClick, so the loop is pumped until they
    // are, with 5000 as the limit.
    access.bypass().triggerClick();
    ASSERT_TRUE (editortest::pumpMessagesUntil ([&] { return traffic.messages().size() >= 3; }, 5000));
    EXPECT_EQ (traffic.messages(), (Messages { beginEdit (bypassIndex), automate (bypassIndex, 1.0f), endEdit (bypassIndex) }));
    EXPECT_TRUE (boolParameter (bypassIndex).isOn());

    // The second click toggles back, with the same gesture bracketing and 0 as the new state.
    traffic.clear();
    access.bypass().triggerClick();
    ASSERT_TRUE (editortest::pumpMessagesUntil ([&] { return traffic.messages().size() >= 3; }, 5000));
    EXPECT_EQ (traffic.messages(), (Messages { beginEdit (bypassIndex), automate (bypassIndex, 0.0f), endEdit (bypassIndex) }));
    EXPECT_FALSE (boolParameter (bypassIndex).isOn());
}

TEST_F (EditorTest, LinearPhaseClickWritesParameterTwo)
{
    // Only the lin_phase parameter changes; bypass must stay off.
    const int index = SorvelAudioProcessor::linPhaseIndex;

    access.lin_phase().triggerClick();
    ASSERT_TRUE (editortest::pumpMessagesUntil ([&] { return traffic.messages().size() >= 3; }, 5000));
    EXPECT_EQ (traffic.messages(), (Messages { beginEdit (index), automate (index, 1.0f), endEdit (index) }));
    EXPECT_EQ (boolParameter (index).getRaw(), 1.0f);
    EXPECT_FALSE (boolParameter (SorvelAudioProcessor::bypassIndex).isOn());
}

TEST_F (EditorTest, AClickThatMatchesAHostChangeSendsOnlyTheGesture)
{
    // The host turned bypass on since the last tick; the button still shows off. No
    // tick may come between: it would show the change before the click.
    editor->stopTimer();
    // hostSets writes the parameter directly, with no message to the editor, so the button stays
    // stale until a tick.
    hostSets (SorvelAudioProcessor::bypassIndex, 1.0f);
    ASSERT_FALSE (access.bypass().getToggleState());

    // The click turns the button on, which matches the parameter already, so only beginEdit and
    // endEdit are sent, with no automate between them.
    access.bypass().triggerClick();
    ASSERT_TRUE (editortest::pumpMessagesUntil ([&] { return traffic.messages().size() >= 2; }, 5000));
    // Extra pumping gives a late automate message time to arrive, so its absence means something.
    editortest::pumpMessagesFor (20);

    EXPECT_EQ (traffic.messages(), (Messages { beginEdit (SorvelAudioProcessor::bypassIndex), endEdit (SorvelAudioProcessor::bypassIndex) }));
    EXPECT_TRUE (access.bypass().getToggleState());
}

TEST_F (EditorTest, HostChangesShowAtTheNextTickAndNothingGoesBack)
{
    // What a host writes, straight into the parameters; the wrapper sends no echo.
    hostSets (SorvelAudioProcessor::tiltIndex, -0.4f);
    hostSets (SorvelAudioProcessor::trimIndex, 3.0f);
    hostSets (SorvelAudioProcessor::highFreqIndex, 9000.0f);
    hostSets (SorvelAudioProcessor::linPhaseIndex, 1.0f);

    // Not before the tick.
    EXPECT_EQ (access.trim_slider().getValue(), 0.0);
    EXPECT_FALSE (access.lin_phase().getToggleState());

    // lin_phase turning on marks the first tick after the writes; the checks below rely on that
    // same tick having updated every control.
    ASSERT_TRUE (waitUntil ([&] { return access.lin_phase().getToggleState(); }));

    // One tick shows them all.
    EXPECT_EQ (access.tilt_slider().getValue(), static_cast<double> (-0.4f));
    EXPECT_EQ (access.trim_slider().getValue(), 3.0);
    EXPECT_EQ (access.high_freq_slider().getValue(), 9000.0);
    // Parameters the host did not touch keep their defaults: 150 for low_freq, off for bypass.
    EXPECT_EQ (access.low_freq_slider().getValue(), 150.0);
    EXPECT_FALSE (access.bypass().getToggleState());
    EXPECT_TRUE (traffic.messages().empty());
}

TEST_F (EditorTest, BoolValuesFromHalfUpShowTheButtonOn)
{
    // Alternating, so that every step must be shown by a tick.
    const std::pair<float, bool> cases[] = { { 0.5f, true }, { 0.3f, false }, { 0.7f, true }, { 0.0f, false }, { 1.0f, true } };

    for (auto [value, on] : cases)
    {
        hostSets (SorvelAudioProcessor::bypassIndex, value);
        // A value of exactly 0.5 already counts as on.
        EXPECT_TRUE (waitUntil ([&, shouldBeOn = on] { return access.bypass().getToggleState() == shouldBeOn; })) << value;
    }

    EXPECT_TRUE (traffic.messages().empty());
}

TEST_F (EditorTest, ALowFrequencyOfHalfAHertzShowsTheRangeStartAndStaysInTheParameter)
{
    // Waits for the first tick, so a later move away from 150 can only come from the host's write.
    ASSERT_TRUE (waitUntil ([&] { return access.low_freq_slider().getValue() == 150.0; }));

    hostSets (SorvelAudioProcessor::lowFreqIndex, 0.5f);
    ASSERT_TRUE (waitUntil ([&] { return access.low_freq_slider().getValue() != 150.0; }));

    // 0.5 Hz lies below the knob's range, so the knob shows its start, 20, while the parameter
    // keeps 0.5 and nothing is sent back.
    EXPECT_EQ (access.low_freq_slider().getValue(), 20.0);
    // Child 0 of the slider is taken as its text box; the test fails if it is not a Label.
    auto* textBox = dynamic_cast<juce::Label*> (access.low_freq_slider().getChildComponent (0));
    ASSERT_NE (textBox, nullptr);
    EXPECT_EQ (textBox->getText(), "20.0 Hz");
    EXPECT_EQ (floatParameter (SorvelAudioProcessor::lowFreqIndex).getRaw(), 0.5f);
    EXPECT_TRUE (traffic.messages().empty());
}

TEST_F (EditorTest, LookupsFindTheBoundParameterAndNothingForStrangers)
{
    // paramControls() is ordered like the parameters: control i must resolve to the parameter with
    // index i.
    for (int i = 0; i < access.paramControls().size(); ++i)
    {
        auto* control = access.paramControls()[i];
        juce::AudioProcessorParameter* found = nullptr;

        if (auto* knob = dynamic_cast<juce::Slider*> (control))
        {
            found = editor->floatParameterFor (knob);
            // A null button finds nothing.
            EXPECT_EQ (editor->boolParameterFor (nullptr), nullptr);
        }
        else if (auto* button = dynamic_cast<juce::Button*> (control))
        {
            found = editor->boolParameterFor (button);
        }

        ASSERT_NE (found, nullptr) << i;
        EXPECT_EQ (found->getParameterIndex(), i);
    }

    // An unowned button named bypass shows that lookup goes by the control object, not by its
    // name.
    juce::Slider strangeKnob;
    juce::ToggleButton strangeButton ("bypass");
    EXPECT_EQ (editor->floatParameterFor (&strangeKnob), nullptr);
    EXPECT_EQ (editor->boolParameterFor (&strangeButton), nullptr);

    // Changes of controls the editor does not own are ignored, gestures included.
    strangeKnob.setRange (0, 10000, 0);
    // The editor listens only for this one change, so its callback sees a control it does not own.
    strangeKnob.addListener (editor.get());
    strangeKnob.setValue (7000.0, juce::sendNotificationSync);
    strangeKnob.removeListener (editor.get());

    strangeButton.addListener (editor.get());
    strangeButton.setToggleState (true, juce::sendNotificationSync);
    strangeButton.removeListener (editor.get());

    EXPECT_TRUE (traffic.messages().empty());
}

TEST_F (EditorTest, ATickMovesTheKnobsToTheParametersWithoutSending)
{
    // Straight after construction the frequency knobs sit at their range starts.
    ASSERT_EQ (access.low_freq_slider().getValue(), 20.0);
    ASSERT_EQ (access.high_freq_slider().getValue(), 3000.0);

    // Calling the timer callback directly runs one tick without waiting for the 50 ms timer.
    editor->timerCallback();

    EXPECT_EQ (access.low_freq_slider().getValue(), 150.0);
    EXPECT_EQ (access.high_freq_slider().getValue(), 4500.0);
    EXPECT_TRUE (traffic.messages().empty());
}
} // namespace
