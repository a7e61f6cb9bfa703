// A project reloaded into a fresh instance must sound exactly like the instance that was
// saved. Runs from a folder named "wavelab", so that every filter design happens at once on
// the thread that asks for it and both instances get their designs at the same block.

#include "HostRuleCheck.h"
#include "VstPluginInstance.h"

#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <string>
#include <vector>

using testhost::VstPluginInstance;

namespace
{
std::vector<std::vector<float>> noiseBlock (std::mt19937& random, int numSamples)
{
    std::normal_distribution<float> noise (0.0f, 0.2f);
    std::vector<std::vector<float>> block (2, std::vector<float> (static_cast<std::size_t> (numSamples)));

    for (auto& channel : block)
        for (auto& sample : channel)
            sample = noise (random);

    return block;
}

TEST (StateSound, RestoredInstanceSoundsLikeTheSavedOne)
{
    if (! sorveltest::runningAsWavelab())
        GTEST_SKIP() << "runs from the wavelab copy, where designs are synchronous";

    for (const auto kind : { VstPluginInstance::ChunkKind::program, VstPluginInstance::ChunkKind::bank })
    {
        VstPluginInstance saved (SORVEL_PLUGIN_PATH);
        VstPluginInstance restored (SORVEL_PLUGIN_PATH);
        saved.open();
        restored.open();

        // tilt, bypass, lin_phase, trim, low, high, low_freq, high_freq
        const float settings[] = { 0.6f, 0.0f, 1.0f, -2.5f, 3.0f, -1.5f, 220.0f, 6500.0f };
        for (int i = 0; i < 8; ++i)
            saved.setParameter (i, settings[i]);

        // Restored before its first resume, as a host loading a project does.
        restored.setChunk (saved.getChunk (kind), kind);
        for (int i = 0; i < 8; ++i)
            EXPECT_EQ (restored.getParameter (i), saved.getParameter (i)) << i;

        constexpr int blockSize = 512;
        saved.startProcessing (48000.0, blockSize);
        restored.startProcessing (48000.0, blockSize);

        std::mt19937 random (11);
        double differenceFromInput = 0.0;

        for (int block = 0; block < 24; ++block)
        {
            const auto input = noiseBlock (random, blockSize);
            auto fromSaved = input;
            auto fromRestored = input;
            saved.processInPlace (fromSaved);
            restored.processInPlace (fromRestored);

            ASSERT_EQ (fromSaved, fromRestored) << "block " << block;

            for (std::size_t ch = 0; ch < 2; ++ch)
                for (std::size_t i = 0; i < input[ch].size(); ++i)
                    differenceFromInput += std::abs (fromSaved[ch][i] - input[ch][i]);
        }

        // The settings change the sound, so equal outputs are not equal by accident.
        EXPECT_GT (differenceFromInput, 100.0);
    }
}
} // namespace
