/*
 * Registers itself as a listener on construction and unregisters on destruction, so the processor
 * must outlive it. Each value change, gesture begin and gesture end becomes one ParameterMessage,
 * appended in call order. Tests read messages() and call clear() between steps.
 */
#pragma once

#include "ParameterMessage.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <vector>

namespace editortest
{
/** Listens to a processor the way the VST 2 wrapper does and records what the host
    would receive: parameter changes and change gestures. */
class ParameterTrafficRecorder : private juce::AudioProcessorListener
{
public:
    explicit ParameterTrafficRecorder (juce::AudioProcessor& p) : processor (p) { processor.addListener (this); }
    ~ParameterTrafficRecorder() override { processor.removeListener (this); }

    const std::vector<ParameterMessage>& messages() const { return log; }
    void clear() { log.clear(); }

private:
    void audioProcessorParameterChanged (juce::AudioProcessor*, int index, float value) override
    {
        log.push_back ({ ParameterMessage::automate, index, value });
    }

    void audioProcessorParameterChangeGestureBegin (juce::AudioProcessor*, int index) override
    {
        // Gestures carry no value; 0 is stored because operator== also compares the value field.
        log.push_back ({ ParameterMessage::beginEdit, index, 0.0f });
    }

    void audioProcessorParameterChangeGestureEnd (juce::AudioProcessor*, int index) override
    {
        log.push_back ({ ParameterMessage::endEdit, index, 0.0f });
    }

    // Processor-wide change notices are received but deliberately not logged.
    void audioProcessorChanged (juce::AudioProcessor*, const ChangeDetails&) override {}

    juce::AudioProcessor& processor;
    std::vector<ParameterMessage> log;
};
} // namespace editortest
