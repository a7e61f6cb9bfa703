#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include <vector>

/** Records the parameter changes a processor reports to its listeners, which is what
    JUCE's VST 2 wrapper forwards to the host as automation. */
class ParameterChangeRecorder : public juce::AudioProcessorListener
{
public:
    struct Change
    {
        int index;
        float value;
    };

    explicit ParameterChangeRecorder (juce::AudioProcessor& p) : processor (p) { processor.addListener (this); }
    ~ParameterChangeRecorder() override { processor.removeListener (this); }

    const std::vector<Change>& changes() const noexcept { return recorded; }
    void clear() { recorded.clear(); }

    void audioProcessorParameterChanged (juce::AudioProcessor*, int index, float value) override
    {
        recorded.push_back ({ index, value });
    }

    void audioProcessorChanged (juce::AudioProcessor*, const ChangeDetails&) override {}

private:
    juce::AudioProcessor& processor;
    std::vector<Change> recorded;
};
