// The sound path as a DAW hears it: the built Sorvel.so in our VST 2 test host, opened,
// given a rate and block size, resumed and fed impulses, sines and noise; what comes back
// is measured (spectra, delays, levels), not recomputed from the code's formulas.
//
// Filter designs run on JUCE's message thread. Tests wait for them by polling an observable
// condition with a bounded timeout. The same binary, copied into a folder named "wavelab",
// gets its designs at once on the audio thread; the Wavelab* tests check that case and
// skip elsewhere.

#include "HostRuleCheck.h"
#include "ParameterIndex.h"
#include "PluginPlay.h"
#include "SignalAnalysis.h"
#include "HostMessagePump.h"
#include "LoadedPluginSuite.h"
#include "VstPluginInstance.h"
#include "VstPluginLibrary.h"

#include <gtest/gtest.h>

#include <array>
#include <atomic>
#include <chrono>
#include <cmath>
#include <limits>
#include <memory>
#include <string>
#include <thread>
#include <vector>

using testhost::VstPluginInstance;
using testhost::VstPluginLibrary;
using namespace soundtest;

namespace
{
using namespace sorveltest;

constexpr int linearDelay = 3249;
constexpr std::size_t flushLength = 16384;   // more than the FIFO history plus the dry delay
constexpr auto designTimeout = std::chrono::seconds (20);

/** The same signal on both channels; the left output. */
Signal playMono (VstPluginInstance& plugin, const Signal& input, int blockSize)
{
    return play (plugin, { input, input }, blockSize)[0];
}

class SoundHostTest : public testhost::LoadedPluginSuite
{
protected:
    static std::unique_ptr<VstPluginInstance> openPlugin()
    {
        auto plugin = std::make_unique<VstPluginInstance> (library);
        plugin->open();
        return plugin;
    }

    /** A plug-in whose wet path is designed: resumed with the tilt resting at 1, played
        until the filters are in. The tilt stays at 1. */
    static std::unique_ptr<VstPluginInstance> designedPlugin (double rate, int blockSize, bool linear = false)
    {
        auto plugin = openPlugin();
        plugin->setParameter (tilt, 1.0f);
        plugin->setParameter (linPhase, linear ? 1.0f : 0.0f);
        plugin->startProcessing (rate, blockSize);
        EXPECT_FALSE (playUntilWet (*plugin, blockSize).empty()) << "no design within the timeout";
        return plugin;
    }

    /** Silence long enough to empty the FIFO history and the dry delay and end every ramp. */
    static void flush (VstPluginInstance& plugin, int blockSize)
    {
        playMono (plugin, Signal (flushLength, 0.0f), blockSize);
    }

    /** The left channel's response to a unit impulse on both channels, at rest. */
    static Signal impulseResponse (VstPluginInstance& plugin, int blockSize, std::size_t length = 16384, std::size_t at = 0)
    {
        flush (plugin, blockSize);
        return playMono (plugin, impulse (length, at), blockSize);
    }

};

//==============================================================================
TEST_F (SoundHostTest, FirstBlockIsSilentThenTheWetPathWaitsForItsDesign)
{
    if (runningAsWavelab())
        GTEST_SKIP() << "designs run at once under the wavelab rule";

    auto plugin = openPlugin();
    plugin->setParameter (tilt, 1.0f);
    plugin->startProcessing (48000.0, 512);

    const auto kinds = playUntilWet (*plugin, 512);
    ASSERT_FALSE (kinds.empty()) << "no design within the timeout";

    // The first block regrows the buffers and comes out cleared. Until the design that the
    // regrowth asked for has run, blocks leave at a gate (unprocessed) or run the tilt stage
    // on zero spectra (silent); a silent block never comes before a gate block's end.
    EXPECT_EQ (kinds.front(), BlockKind::silent);
    EXPECT_EQ (kinds.back(), BlockKind::processed);

    // Once designed, it stays designed: every later block goes through the wet path.
    for (unsigned seed = 0; seed < 20; ++seed)
    {
        const Channels in { whiteNoise (512, 500 + seed), whiteNoise (512, 900 + seed) };
        Channels out;
        plugin->process (in, out);
        ASSERT_EQ (classify (in, out), BlockKind::processed) << "block " << seed;
    }
}

TEST_F (SoundHostTest, WavelabDesignsAtOnceSoTheSecondBlockIsWet)
{
    if (! runningAsWavelab())
        GTEST_SKIP() << "only under the wavelab rule";

    auto plugin = openPlugin();
    plugin->setParameter (tilt, 1.0f);
    plugin->startProcessing (48000.0, 512);

    const Channels in { whiteNoise (512, 1), whiteNoise (512, 2) };
    Channels out;
    plugin->process (in, out);
    EXPECT_EQ (classify (in, out), BlockKind::silent);   // regrown and cleared, then designed at once

    plugin->process (in, out);
    EXPECT_EQ (classify (in, out), BlockKind::processed);
}

TEST_F (SoundHostTest, WavelabRateChangePassesOneBlockThenUsesTheNewDesign)
{
    if (! runningAsWavelab())
        GTEST_SKIP() << "only under the wavelab rule";

    auto plugin = designedPlugin (44100.0, 512);
    plugin->suspend();
    plugin->setSampleRate (96000.0);
    plugin->resume();

    const Channels in { whiteNoise (512, 3), whiteNoise (512, 4) };
    Channels out;
    plugin->process (in, out);
    EXPECT_EQ (classify (in, out), BlockKind::unprocessed);

    const auto response = impulseResponse (*plugin, 512);
    EXPECT_NEAR (decibels (magnitudeAt (response, 1300.0, 96000.0)), 0.0, 0.1);
    EXPECT_NEAR (decibels (magnitudeAt (response, 10400.0, 96000.0)), -3.0, 0.1);
}

//==============================================================================
struct SlopeCase
{
    bool linear;
    float tilt;
};

class TiltSlope : public SoundHostTest, public ::testing::WithParamInterface<SlopeCase>
{
};

TEST_P (TiltSlope, FullyWetFollowsOneDecibelPerOctaveAboutThePivot)
{
    const auto [linear, tiltValue] = GetParam();
    auto plugin = designedPlugin (48000.0, 512, linear);
    plugin->setParameter (tilt, tiltValue);

    const auto response = impulseResponse (*plugin, 512);

    // Tilt +1 blends in the falling filter (-1 dB per octave), -1 the rising one.
    for (const double frequency : { 50.0, 100.0, 325.0, 650.0, 1300.0, 2600.0, 5200.0, 10400.0, 20000.0 })
    {
        const double expected = -tiltValue * std::log2 (frequency / 1300.0);
        EXPECT_NEAR (decibels (magnitudeAt (response, frequency, 48000.0)), expected, 0.1) << frequency << " Hz";
    }
}

INSTANTIATE_TEST_SUITE_P (PhaseAndSign, TiltSlope,
                          ::testing::Values (SlopeCase { false, 1.0f }, SlopeCase { false, -1.0f },
                                             SlopeCase { true, 1.0f }, SlopeCase { true, -1.0f }),
                          [] (const auto& info) {
                              return std::string (info.param.linear ? "Linear" : "Minimum")
                                     + (info.param.tilt > 0 ? "Falling" : "Rising");
                          });

//==============================================================================
class PhaseMode : public SoundHostTest, public ::testing::WithParamInterface<bool>
{
};

TEST_P (PhaseMode, HalfTiltBlendsDryAndWetEqually)
{
    const bool linear = GetParam();
    auto plugin = designedPlugin (48000.0, 512, linear);

    for (const float sign : { 1.0f, -1.0f })
    {
        plugin->setParameter (tilt, sign);
        const auto wet = impulseResponse (*plugin, 512);
        plugin->setParameter (tilt, 0.0f);
        const auto dry = impulseResponse (*plugin, 512);
        plugin->setParameter (tilt, 0.5f * sign);
        const auto half = impulseResponse (*plugin, 512);

        Signal blend (half.size());
        for (std::size_t i = 0; i < blend.size(); ++i)
            blend[i] = 0.5f * wet[i] + 0.5f * dry[i];

        EXPECT_LT (maxDifference (half, blend), 1.0e-6f) << "tilt " << 0.5f * sign;
    }
}

TEST_P (PhaseMode, TiltRestingAtZeroGivesTheDrySignal)
{
    const bool linear = GetParam();
    const std::size_t delay = linear ? linearDelay : 0;
    auto plugin = designedPlugin (48000.0, 480, linear);
    plugin->setParameter (tilt, 0.0f);
    flush (*plugin, 480);

    const auto input = whiteNoise (20000, 11);
    const auto output = playMono (*plugin, input, 480);

    // The shelves at 0 dB pass the signal up to rounding.
    EXPECT_LT (maxDifference (slice (output, delay, 20000 - delay), input), 1.0e-6f);

    EXPECT_EQ (plugin->effect().initialDelay, linear ? linearDelay : 0);
}

TEST_P (PhaseMode, BypassAfterItsFirstBlockGivesTheDrySignal)
{
    const bool linear = GetParam();
    const std::size_t delay = linear ? linearDelay : 0;
    auto plugin = designedPlugin (48000.0, 512, linear);
    plugin->setParameter (trim, 6.0f);
    plugin->setParameter (low, 6.0f);
    plugin->setParameter (high, -3.0f);
    flush (*plugin, 512);

    plugin->setParameter (bypass, 1.0f);
    const auto input = whiteNoise (40000, 12);
    const auto output = playMono (*plugin, input, 512);

    // One block of ramps, then the shelves' own state from the boosted time dies away.
    const std::size_t from = 8192;
    EXPECT_LT (maxDifference (slice (output, from + delay, 40000 - from - delay), slice (input, from, 40000 - from - delay)), 1.0e-5f);
    EXPECT_EQ (plugin->effect().initialDelay, linear ? linearDelay : 0) << "the delay stays while bypassed";
}

INSTANTIATE_TEST_SUITE_P (Both, PhaseMode, ::testing::Bool(),
                          [] (const auto& info) { return std::string (info.param ? "Linear" : "Minimum"); });

//==============================================================================
TEST_F (SoundHostTest, LinearPhaseReportsItsDelayAndLinesUpDryAndWet)
{
    auto plugin = designedPlugin (48000.0, 512);
    EXPECT_EQ (plugin->effect().initialDelay, 0);
    plugin->callbacks().clear();

    plugin->setParameter (linPhase, 1.0f);
    playMono (*plugin, Signal (512, 0.0f), 512);
    EXPECT_EQ (plugin->effect().initialDelay, linearDelay);

    const auto ioChanged = plugin->callbacks().waitFor (Vst2::audioMasterIOChanged, std::chrono::seconds (10));
    ASSERT_TRUE (ioChanged.has_value()) << "the host was not told of the new delay";
   #if defined(_WIN32)
    // JUCE's message thread is the GUI thread that loaded the plug-in: this one.
    EXPECT_EQ (ioChanged->thread, std::this_thread::get_id()) << "it comes from the message thread";
   #else
    EXPECT_NE (ioChanged->thread, std::this_thread::get_id()) << "it comes from the message thread";
   #endif

    // Dry alone: the impulse comes out exactly at the reported delay.
    plugin->setParameter (tilt, 0.0f);
    auto dry = impulseResponse (*plugin, 512);
    EXPECT_EQ (indexOfPeak (dry), static_cast<std::size_t> (linearDelay));
    EXPECT_NEAR (dry[linearDelay], 1.0f, 1.0e-6f);
    dry[linearDelay] = 0.0f;
    EXPECT_LT (peakOf (dry), 1.0e-6f);

    // Wet and half-wet: symmetric about the same sample, so dry and wet are aligned.
    for (const float value : { 1.0f, 0.5f, -0.5f, -1.0f })
    {
        plugin->setParameter (tilt, value);
        const auto response = impulseResponse (*plugin, 512);
        EXPECT_EQ (indexOfPeak (response), static_cast<std::size_t> (linearDelay)) << "tilt " << value;

        float asymmetry = 0.0f;
        for (int k = 1; k <= linearDelay; ++k)
            asymmetry = std::max (asymmetry, std::fabs (response[linearDelay - k] - response[linearDelay + k]));

        EXPECT_LT (asymmetry, 1.0e-5f) << "tilt " << value;
        EXPECT_LT (peakOf (slice (response, 2 * linearDelay + 2, 4000)), 1.0e-5f) << "nothing after the kernel";
    }

    plugin->callbacks().clear();
    plugin->setParameter (linPhase, 0.0f);
    playMono (*plugin, Signal (512, 0.0f), 512);
    EXPECT_EQ (plugin->effect().initialDelay, 0);
    EXPECT_TRUE (plugin->callbacks().waitFor (Vst2::audioMasterIOChanged, std::chrono::seconds (10)).has_value());
}

TEST_F (SoundHostTest, MinimumPhaseHasNoDelayAndNoPreRinging)
{
    auto plugin = designedPlugin (48000.0, 512);
    EXPECT_EQ (plugin->effect().initialDelay, 0);

    for (const float value : { 1.0f, -1.0f })
    {
        plugin->setParameter (tilt, value);
        const std::size_t at = 1000;
        const auto response = impulseResponse (*plugin, 512, 16384, at);

        EXPECT_LT (peakOf (slice (response, 0, at)), 1.0e-6f) << "tilt " << value << ": output before the impulse";
        EXPECT_GT (std::fabs (response[at]), 0.1f) << "tilt " << value << ": the response starts with the impulse";
        EXPECT_LT (indexOfPeak (response), at + 8) << "tilt " << value;
    }
}

//==============================================================================
// Three instances fed the same noise after the same flush: one resting dry, one resting
// wet, one that moves. The mover's blocks are measured against the other two.
class RampTest : public SoundHostTest
{
protected:
    static constexpr int blockSize = 480;

    void SetUp() override
    {
        for (auto& plugin : plugins)
            plugin = designedPlugin (48000.0, blockSize);

        plugins[dryOne]->setParameter (tilt, 0.0f);
        plugins[mover]->setParameter (tilt, 0.0f);

        for (auto& plugin : plugins)
            flush (*plugin, blockSize);
    }

    /** One block of the shared noise through all three; block b of each. */
    std::array<Signal, 3> playBlock (unsigned b)
    {
        const auto in = whiteNoise (blockSize, 100 + b);
        std::array<Signal, 3> out;

        for (std::size_t i = 0; i < plugins.size(); ++i)
            out[i] = playMono (*plugins[i], in, blockSize);

        return out;
    }

    static void expectRamp (const std::array<Signal, 3>& out, bool towardsWet)
    {
        for (int k = 0; k < blockSize; ++k)
        {
            const double t = towardsWet ? k / double (blockSize) : 1.0 - k / double (blockSize);
            const double expected = (1.0 - t) * out[dryOne][k] + t * out[wetOne][k];
            ASSERT_NEAR (out[mover][k], expected, 2.0e-6) << "sample " << k;
        }
    }

    enum { dryOne, wetOne, mover };
    std::array<std::unique_ptr<VstPluginInstance>, 3> plugins;
};

TEST_F (RampTest, TiltMovesOverExactlyOneBlock)
{
    auto out = playBlock (0);
    EXPECT_LT (maxDifference (out[mover], out[dryOne]), 1.0e-6f);

    plugins[mover]->setParameter (tilt, 1.0f);
    expectRamp (playBlock (1), true);

    out = playBlock (2);
    EXPECT_LT (maxDifference (out[mover], out[wetOne]), 1.0e-6f) << "arrived after one block";
}

TEST_F (RampTest, BypassRampsToNeutralAndBack)
{
    plugins[mover]->setParameter (tilt, 1.0f);
    playBlock (0);

    plugins[mover]->setParameter (bypass, 1.0f);
    expectRamp (playBlock (1), false);

    auto out = playBlock (2);
    EXPECT_LT (maxDifference (out[mover], out[dryOne]), 1.0e-6f) << "neutral after one block";

    plugins[mover]->setParameter (bypass, 0.0f);
    expectRamp (playBlock (3), true);

    out = playBlock (4);
    EXPECT_LT (maxDifference (out[mover], out[wetOne]), 1.0e-6f) << "back after one block";
}

TEST_F (SoundHostTest, TrimRampsLinearlyInGainOverOneBlockAndBypassTakesItToUnity)
{
    constexpr int n = 480;
    auto plugin = designedPlugin (48000.0, n);
    plugin->setParameter (tilt, 0.0f);
    flush (*plugin, n);

    const Signal level (n, 0.25f);
    playMono (*plugin, level, n);

    // Each step: the block ramps from the old gain to the new one, reached by the next block.
    const double boost = std::pow (10.0, 6.0 / 20.0);
    struct Step
    {
        int parameter;
        float value;
        double from, to;
    };

    for (const auto& step : { Step { trim, 6.0f, 1.0, boost }, Step { bypass, 1.0f, boost, 1.0 },
                              Step { bypass, 0.0f, 1.0, boost }, Step { trim, -6.0f, boost, 1.0 / boost } })
    {
        plugin->setParameter (step.parameter, step.value);
        const auto ramp = playMono (*plugin, level, n);

        for (int k = 0; k < n; ++k)
            ASSERT_NEAR (ramp[k] / 0.25, step.from + k * (step.to - step.from) / n, 5.0e-5) << "sample " << k;

        const auto held = playMono (*plugin, level, n);
        EXPECT_NEAR (held.front() / 0.25, step.to, 1.0e-5);
        EXPECT_NEAR (held.back() / 0.25, step.to, 1.0e-5);
    }
}

//==============================================================================
TEST_F (SoundHostTest, BlockSizesMayVaryFromCallToCall)
{
    // One plug-in takes blocks of every size (and of none), the other a fixed size; both
    // were grown by a block longer than the host announced, then designed again.
    auto varying = designedPlugin (48000.0, 512);
    auto steady = designedPlugin (48000.0, 512);

    for (auto* plugin : { varying.get(), steady.get() })
    {
        const Channels longBlock { whiteNoise (9886, 1), whiteNoise (9886, 2) };
        Channels out;
        plugin->process (longBlock, out);
        EXPECT_LT (peakOf (out[0]) + peakOf (out[1]), 1.0e-9f) << "a block longer than announced comes out cleared";
        ASSERT_FALSE (playUntilWet (*plugin, 512).empty()) << "no design after the regrowth";

        plugin->setParameter (tilt, 0.7f);
        plugin->setParameter (low, 3.0f);
        plugin->setParameter (high, -2.0f);
        plugin->setParameter (trim, -1.0f);
        flush (*plugin, 512);
    }

    const std::vector<int> sizes { 1, 64, 480, 0, 1693, 1694, 4096, 9886, 0, 7, 1024, 1 };
    std::size_t total = 0;
    for (const int size : sizes)
        total += static_cast<std::size_t> (size);

    const Channels input { whiteNoise (total, 21), whiteNoise (total, 22) };
    const auto expected = play (*steady, input, 512);

    Channels output (2, Signal (total));
    std::size_t start = 0;

    for (const int size : sizes)
    {
        const auto n = static_cast<std::size_t> (size);
        Channels blockOut;

        if (n == 0)
        {
            // A host passes its real buffers with a count of 0, never null pointers (JUCE's
            // wrapper would then switch to scratch channels of twice the announced size).
            float left = 0.0f, right = 0.0f;
            float* channels[] = { &left, &right };
            varying->processReplacing (channels, channels, 0);
            continue;
        }

        varying->process ({ slice (input[0], start, n), slice (input[1], start, n) }, blockOut);

        for (int ch = 0; ch < 2; ++ch)
            std::copy (blockOut[ch].begin(), blockOut[ch].end(), output[ch].begin() + static_cast<std::ptrdiff_t> (start));

        start += n;
    }

    for (int ch = 0; ch < 2; ++ch)
    {
        EXPECT_TRUE (allFinite (output[ch]));
        EXPECT_LT (maxDifference (output[ch], expected[ch]), 1.0e-5f) << "channel " << ch;
        EXPECT_GT (peakOf (output[ch]), 0.1f);
    }
}

TEST_F (SoundHostTest, SampleRateChangeMidStreamPassesOneBlockThenRedesigns)
{
    if (runningAsWavelab())
        GTEST_SKIP() << "covered by the wavelab variant";

    auto plugin = designedPlugin (44100.0, 512);
    plugin->setParameter (trim, 2.0f);
    playMono (*plugin, whiteNoise (4096, 5), 512);

    plugin->suspend();
    plugin->setSampleRate (96000.0);
    plugin->resume();

    // The rate gate: the first block leaves as it came, trim and tilt notwithstanding.
    const Channels in { whiteNoise (512, 6), whiteNoise (512, 7) };
    Channels out;
    plugin->process (in, out);
    EXPECT_EQ (out, in);

    // Until the new design runs, the old rate's filters serve, which put the pivot in the
    // wrong place; poll until the response is the 96 kHz one.
    const auto deadline = std::chrono::steady_clock::now() + designTimeout;
    Signal response;
    double atPivot = 99.0;

    while (std::chrono::steady_clock::now() < deadline)
    {
        response = impulseResponse (*plugin, 512);
        atPivot = decibels (magnitudeAt (response, 1300.0, 96000.0));

        if (std::fabs (atPivot - 2.0) < 0.05)
            break;
    }

    ASSERT_NEAR (atPivot, 2.0, 0.05) << "no 96 kHz design within the timeout";

    for (const double frequency : { 100.0, 650.0, 5200.0, 20800.0, 40000.0 })
        EXPECT_NEAR (decibels (magnitudeAt (response, frequency, 96000.0)), 2.0 - std::log2 (frequency / 1300.0), 0.1)
            << frequency << " Hz";
}

TEST_F (SoundHostTest, TwoInstancesProcessAtOnce)
{
    // Each on its own audio thread, configured alike and fed the same noise: once both are
    // designed and past their FIFO history, they give the same sound.
    constexpr int blockSize = 256;
    constexpr int blocks = 200;
    std::array<std::unique_ptr<VstPluginInstance>, 2> plugins;
    std::array<std::vector<Channels>, 2> outputs;

    for (auto& plugin : plugins)
    {
        plugin = openPlugin();
        plugin->setParameter (tilt, 1.0f);
        plugin->setParameter (linPhase, 1.0f);
        plugin->setParameter (low, 2.0f);
    }

    std::array<std::thread, 2> threads;
    std::array<bool, 2> designed {};
    std::atomic<int> running { 2 };

    for (std::size_t p = 0; p < 2; ++p)
    {
        threads[p] = std::thread ([&, p] {
            struct Finished
            {
                std::atomic<int>& count;
                ~Finished() { --count; }
            } finished { running };

            auto& plugin = *plugins[p];
            plugin.startProcessing (48000.0, blockSize);
            designed[p] = ! playUntilWet (plugin, blockSize).empty();

            for (unsigned b = 0; b < blocks; ++b)
            {
                const Channels in { whiteNoise (blockSize, 3000 + b), whiteNoise (blockSize, 7000 + b) };
                Channels out;
                plugin.process (in, out);
                outputs[p].push_back (out);
            }
        });
    }

    // Meanwhile this thread is the host's GUI thread, handling the plug-ins' messages.
    while (running > 0)
    {
        testhost::pumpWindowMessages();
        std::this_thread::sleep_for (std::chrono::milliseconds (1));
    }

    for (auto& thread : threads)
        thread.join();

    ASSERT_TRUE (designed[0] && designed[1]);

    // The last blocks lie well past the FIFO history and the dry delay.
    for (unsigned b = 80; b < blocks; ++b)
        for (int ch = 0; ch < 2; ++ch)
        {
            ASSERT_TRUE (allFinite (outputs[0][b][ch]));
            ASSERT_LT (maxDifference (outputs[0][b][ch], outputs[1][b][ch]), 1.0e-6f) << "block " << b;
            ASSERT_GT (peakOf (outputs[0][b][ch]), 0.05f);
        }
}

TEST_F (SoundHostTest, HostBypassMidStreamIsBitExactAndProcessingResumes)
{
    auto plugin = designedPlugin (48000.0, 512, true);
    plugin->setParameter (trim, 3.0f);
    plugin->setParameter (high, 2.0f);
    playMono (*plugin, whiteNoise (8192, 8), 512);

    EXPECT_EQ (plugin->setBypass (true), 1);

    for (unsigned b = 0; b < 4; ++b)
    {
        const Channels in { whiteNoise (512, 40 + b), whiteNoise (512, 60 + b) };
        Channels out;
        plugin->process (in, out);
        EXPECT_EQ (out, in) << "block " << b;
    }

    plugin->setBypass (false);

    for (unsigned b = 0; b < 4; ++b)
    {
        const Channels in { whiteNoise (512, 80 + b), whiteNoise (512, 90 + b) };
        Channels out;
        plugin->process (in, out);
        EXPECT_EQ (classify (in, out), BlockKind::processed);
        EXPECT_TRUE (allFinite (out[0]) && allFinite (out[1]));
    }
}

//==============================================================================
struct BadValue
{
    const char* name;
    int parameter;
    float value;
};

constexpr float nan = std::numeric_limits<float>::quiet_NaN();
constexpr float inf = std::numeric_limits<float>::infinity();
constexpr float huge = std::numeric_limits<float>::max();

void PrintTo (const BadValue& value, std::ostream* os) { *os << value.name; }
void PrintTo (const SlopeCase& value, std::ostream* os) { *os << (value.linear ? "linear" : "minimum") << ", tilt " << value.tilt; }

class BadInput : public SoundHostTest, public ::testing::WithParamInterface<BadValue>
{
};

TEST_P (BadInput, NoNaNOrInfinityOnceTheValueIsBackInRange)
{
    const auto bad = GetParam();
    constexpr int n = 512;
    auto plugin = designedPlugin (48000.0, n);

    // A sound setting with every stage at work.
    const float good[] = { 0.5f, 0.0f, 0.0f, 1.0f, 3.0f, -2.0f, 150.0f, 4500.0f };
    for (int p = 0; p < 8; ++p)
        plugin->setParameter (p, good[p]);

    playMono (*plugin, whiteNoise (8192, 30), n);

    // While the value holds, anything may come out, but nothing may crash; a resume in
    // that time hands the value to prepareToPlay too.
    plugin->setParameter (bad.parameter, bad.value);
    playMono (*plugin, whiteNoise (2 * n, 31), n);
    plugin->suspend();
    plugin->resume();
    playMono (*plugin, whiteNoise (2 * n, 33), n);

    plugin->setParameter (bad.parameter, good[bad.parameter]);

    const auto input = whiteNoise (64 * n, 32);
    const auto after = playMono (*plugin, input, n);
    ASSERT_TRUE (allFinite (after)) << "first bad sample at " << std::distance (after.begin(),
        std::find_if (after.begin(), after.end(), [] (float x) { return ! std::isfinite (x); }));

    // And the sound has come back: a level like the input's, after the filters settle.
    EXPECT_LT (peakOf (slice (after, 32 * n, 32 * n)), 4.0f);
    EXPECT_GT (peakOf (slice (after, 32 * n, 32 * n)), 0.1f);
}

INSTANTIATE_TEST_SUITE_P (
    HostValues, BadInput,
    ::testing::Values (BadValue { "TiltNaN", tilt, nan }, BadValue { "TiltInf", tilt, inf },
                       BadValue { "TiltMinusInf", tilt, -inf }, BadValue { "TiltMillion", tilt, 1.0e6f },
                       BadValue { "TiltLargest", tilt, huge }, BadValue { "TiltMinusLargest", tilt, -huge },
                       BadValue { "TrimNaN", trim, nan }, BadValue { "TrimInf", trim, inf },
                       BadValue { "TrimMinusInf", trim, -inf }, BadValue { "Trim1000dB", trim, 1000.0f },
                       BadValue { "Trim700dB", trim, 700.0f }, BadValue { "TrimLargest", trim, huge },
                       BadValue { "LowNaN", low, nan }, BadValue { "LowInf", low, inf },
                       BadValue { "LowMinusInf", low, -inf }, BadValue { "Low1000dB", low, 1000.0f },
                       BadValue { "LowMinus1000dB", low, -1000.0f },
                       BadValue { "Low700dB", low, 700.0f }, BadValue { "LowLargest", low, huge }, BadValue { "High1000dB", high, 1000.0f },
                       BadValue { "HighNaN", high, nan }, BadValue { "HighLargest", high, huge },
                       BadValue { "LowFreqZero", lowFreq, 0.0f }, BadValue { "LowFreqNegative", lowFreq, -100.0f },
                       BadValue { "LowFreqNaN", lowFreq, nan }, BadValue { "LowFreqInf", lowFreq, inf },
                       BadValue { "HighFreqAtHalfRate", highFreq, 24000.0f }, BadValue { "HighFreqAboveHalfRate", highFreq, 30000.0f },
                       BadValue { "HighFreqNaN", highFreq, nan }, BadValue { "HighFreqZero", highFreq, 0.0f },
                       BadValue { "LinPhaseNaN", linPhase, nan }, BadValue { "BypassInf", bypass, inf }),
    [] (const auto& info) { return std::string (info.param.name); });

} // namespace
