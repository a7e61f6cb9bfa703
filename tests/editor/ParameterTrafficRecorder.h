#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include <ostream>
#include <vector>

namespace editortest
{
/** One call that JUCE's VST 2 wrapper would pass on to the host. */
struct ParameterMessage
{
    enum Kind
    {
        automate,      // audioMasterAutomate
        beginEdit,     // audioMasterBeginEdit
        endEdit        // audioMasterEndEdit
    };

    Kind kind;
    int index;
    float value;

    bool operator== (const ParameterMessage& other) const
    {
        return kind == other.kind && index == other.index && value == other.value;
    }
};

inline std::ostream& operator<< (std::ostream& os, const ParameterMessage& m)
{
    static const char* const names[] = { "automate", "beginEdit", "endEdit" };
    return os << names[m.kind] << "(" << m.index << ", " << m.value << ")";
}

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
        log.push_back ({ ParameterMessage::beginEdit, index, 0.0f });
    }

    void audioProcessorParameterChangeGestureEnd (juce::AudioProcessor*, int index) override
    {
        log.push_back ({ ParameterMessage::endEdit, index, 0.0f });
    }

    void audioProcessorChanged (juce::AudioProcessor*, const ChangeDetails&) override {}

    juce::AudioProcessor& processor;
    std::vector<ParameterMessage> log;
};
} // namespace editortest
