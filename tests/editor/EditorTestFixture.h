#pragma once

#include "EditorTestAccess.h"
#include "MessagePump.h"
#include "ParameterTrafficRecorder.h"
#include "processor/SorvelAudioProcessor.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>

namespace editortest
{
/** A processor with a recorder of what would reach the host, and an editor built
    around it afterwards, so the recorder hears construction too. Runs on the message
    thread set up by the test program's JUCE environment. */
class EditorTest : public ::testing::Test
{
protected:
    EditorTest()
        : editor (std::make_unique<SorvelAudioProcessorEditor> (processor)),
          access (*editor)
    {
    }

    RawFloatParameter& floatParameter (int index) { return *processor.getFloatParameter (index); }
    SorvelBoolParameter& boolParameter (int index) { return *processor.getBoolParameter (index); }

    /** What a host's parameter write amounts to: the value stored, no message back
        (JUCE's VST 2 wrapper swallows the echo of a host's own change). */
    void hostSets (int index, float value) { processor.getParameters()[index]->setValue (value); }

    /** Runs the message loop, and with it the editor's timer, until the condition
        holds; generous, since a loaded machine may delay a tick. */
    static bool waitUntil (const std::function<bool()>& condition) { return pumpMessagesUntil (condition, 5000); }

    SorvelAudioProcessor processor;
    ParameterTrafficRecorder traffic { processor };
    std::unique_ptr<SorvelAudioProcessorEditor> editor;
    SorvelAudioProcessorEditorTestAccess access;
};
} // namespace editortest
