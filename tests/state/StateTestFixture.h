/*
 * Gives each state test its own processor with a ParameterChangeRecorder attached. It reads and
 * writes all parameters as arrays in index order, and saves or restores chunks through
 * getStateInformation and setStateInformation. The member setValues clears the recorder after
 * setting, so the recorder holds only what a later restore reports. Values are compared bit for
 * bit.
 */
#pragma once

#include "ChunkBytes.h"
#include "ParameterChangeRecorder.h"
#include "processor/SorvelAudioProcessor.h"
#include "processor/StateChunk.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstring>
#include <memory>

/** One processor with a recorder of the changes it reports to the host. */
class StateTestFixture : public ::testing::Test
{
protected:
    using Values = std::array<float, SorvelAudioProcessor::numParameters>;

    static constexpr Values defaults { 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 150.0f, 4500.0f };

    // None of these is a default, so a restore that resets anything shows.
    static constexpr Values distinct { -0.5f, 1.0f, 1.0f, 2.5f, -4.0f, 1.5f, 95.0f, 7000.0f };

    // The recorder registers on the processor, so it is built only after the processor exists.
    StateTestFixture()
        : processor (std::make_unique<SorvelAudioProcessor>()),
          recorder (std::make_unique<ParameterChangeRecorder> (*processor))
    {
    }

    // The recorder goes first so that it unregisters its listener while the processor is still
    // alive.
    ~StateTestFixture() override
    {
        recorder.reset();
        processor.reset();
    }

    static Values valuesOf (SorvelAudioProcessor& p)
    {
        Values values {};

        for (int i = 0; i < SorvelAudioProcessor::numParameters; ++i)
            values[static_cast<size_t> (i)] = p.getParameters()[i]->getValue();

        return values;
    }

    Values values() const { return valuesOf (*processor); }

    /** Sets every parameter as the host does, without notifications. */
    static void setValues (SorvelAudioProcessor& p, const Values& values)
    {
        for (int i = 0; i < SorvelAudioProcessor::numParameters; ++i)
            p.getParameters()[i]->setValue (values[static_cast<size_t> (i)]);
    }

    void setValues (const Values& values)
    {
        // Host-style setValue sends no notifications, but the recorder is cleared anyway so that a
        // test starts with nothing recorded.
        setValues (*processor, values);
        recorder->clear();
    }

    static std::vector<std::uint8_t> save (SorvelAudioProcessor& p)
    {
        juce::MemoryBlock block;
        p.getStateInformation (block);
        const auto* bytes = static_cast<const std::uint8_t*> (block.getData());
        // Copies the bytes so that the chunk outlives the block.
        return { bytes, bytes + block.getSize() };
    }

    std::vector<std::uint8_t> save() const { return save (*processor); }

    void restore (const std::vector<std::uint8_t>& chunk)
    {
        // An empty chunk goes in as a null pointer with size 0.
        processor->setStateInformation (chunk.empty() ? nullptr : chunk.data(), static_cast<int> (chunk.size()));
    }

    void restoreText (const std::string& text) { restore (chunkbytes::frame (text)); }

    /** Bit for bit, so that NaN equals NaN and -0 differs from 0. */
    static bool identical (const Values& a, const Values& b) { return std::memcmp (a.data(), b.data(), sizeof (a)) == 0; }

    // Declared before the processor, so the runtime is set up before it and torn down after it.
    const juce::ScopedJuceInitialiser_GUI juceRuntime;
    std::unique_ptr<SorvelAudioProcessor> processor;
    std::unique_ptr<ParameterChangeRecorder> recorder;
};
