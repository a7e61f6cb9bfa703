// The sound path at processor level: block shapes the VST wrapper never sends (mono,
// one in and two out), blocks of 0 samples, the gates with the design held back, and the
// shelf ramps sample by sample. No message loop runs, so a requested design waits until a
// test runs it by hand.

#include "ParameterIndex.h"
#include "SignalAnalysis.h"
#include "tests/support/ProcessorTestAccess.h"

#include "JuceTestEnvironment.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <memory>
#include <vector>

using namespace soundtest;

namespace
{
const auto* const juceEnvironment = ::testing::AddGlobalTestEnvironment (new JuceTestEnvironment);

using namespace sorveltest;

/** A processor prepared as a host prepares it, with a given bus shape. */
struct Rig
{
    Rig (int numIns, int numOuts, double rate = 48000.0, int blockSize = 512)
    {
        processor.setPlayConfigDetails (numIns, numOuts, rate, blockSize);
        processor.prepareToPlay (rate, blockSize);
    }

    void set (int index, float value) { processor.getParameters()[index]->setValue (value); }

    void process (juce::AudioBuffer<float>& buffer) { processor.processBlock (buffer, midi); }

    /** One block per channel signal; returns the processed block. */
    std::vector<Signal> process (const std::vector<Signal>& channels)
    {
        juce::AudioBuffer<float> buffer (static_cast<int> (channels.size()), static_cast<int> (channels[0].size()));

        for (int ch = 0; ch < buffer.getNumChannels(); ++ch)
            std::copy (channels[ch].begin(), channels[ch].end(), buffer.getWritePointer (ch));

        process (buffer);

        std::vector<Signal> out;
        for (int ch = 0; ch < buffer.getNumChannels(); ++ch)
            out.emplace_back (buffer.getReadPointer (ch), buffer.getReadPointer (ch) + buffer.getNumSamples());

        return out;
    }

    /** The first block regrows and leaves at the rate gate; the design it asked for is then
        run here, so the next block is processed. */
    void startDesigned (int channels, int blockSize = 512)
    {
        process (std::vector<Signal> (static_cast<std::size_t> (channels), Signal (static_cast<std::size_t> (blockSize), 0.0f)));
        access.computeFilters();
    }

    SorvelAudioProcessor processor;
    SorvelAudioProcessorTestAccess access { processor };
    juce::MidiBuffer midi;
};

bool isSilent (const Signal& s) { return peakOf (s) < 1.0e-9f; }

//==============================================================================
TEST (SoundProcessor, WetPathIsSilentUntilTheRequestedDesignRunsAndTheRateGatePassesOneBlock)
{
    Rig rig (2, 2);
    rig.set (tilt, 1.0f);
    rig.processor.prepareToPlay (48000.0, 512);

    const std::vector<Signal> noise { whiteNoise (512, 1), whiteNoise (512, 2) };
    auto out = rig.process (noise);
    EXPECT_TRUE (isSilent (out[0]) && isSilent (out[1])) << "the first block regrows and is cleared";
    EXPECT_EQ (rig.access.allocatedBlockSize(), 512);

    out = rig.process (noise);
    EXPECT_EQ (out, noise) << "no design has started: the ready gate passes the block untouched";

    rig.access.computeFilters();
    out = rig.process (noise);
    EXPECT_GT (peakOf (out[0]), 0.05f);
    EXPECT_NE (out, noise);

    // A longer block regrows: it comes out cleared, and the tilt stage then runs on zero
    // spectra, silent while fully wet, until the design that the regrowth asked for runs.
    const std::vector<Signal> longNoise { whiteNoise (1024, 3), whiteNoise (1024, 4) };
    out = rig.process (longNoise);
    EXPECT_TRUE (isSilent (out[0]) && isSilent (out[1]));
    EXPECT_EQ (rig.access.allocatedBlockSize(), 1024);

    for (int b = 0; b < 3; ++b)
    {
        out = rig.process (longNoise);
        EXPECT_TRUE (isSilent (out[0]) && isSilent (out[1])) << "block " << b;
        EXPECT_EQ (rig.access.fifoFill(), rig.access.kernelLength() - 1) << "the tilt stage ran";
    }

    rig.access.computeFilters();
    out = rig.process (longNoise);
    EXPECT_GT (peakOf (out[0]), 0.05f);

    // A new rate: one block leaves at the rate gate with the shelves moved to the new rate;
    // the next uses the spectra as they stand until the new design runs.
    rig.processor.setRateAndBufferSizeDetails (96000.0, 1024);
    rig.processor.prepareToPlay (96000.0, 1024);
    out = rig.process (longNoise);
    EXPECT_EQ (out, longNoise);
    EXPECT_EQ (rig.access.designedSampleRate(), 96000.0);
    for (int section = 0; section < 4; ++section)
        EXPECT_EQ (rig.access.shelfFilter (section).getSampleRate(), 96000.0);

    out = rig.process (longNoise);
    EXPECT_GT (peakOf (out[0]), 0.05f);
    EXPECT_NE (out, longNoise);
}

TEST (SoundProcessor, ShelfGainRampsOverOneBlockSampleBySample)
{
    // 0 dB to 6 dB over four samples applies 0, 1.5, 3 and 4.5 dB; the next block is at 6.
    Rig rig (2, 2, 48000.0, 4);
    rig.startDesigned (2, 4);
    const std::vector<Signal> noise { whiteNoise (4, 5), whiteNoise (4, 6) };
    rig.process (noise);

    juce::ScopedNoDenormals sameFloatModeAsTheProcessor;
    rig.set (low, 6.0f);
    auto lowShelf = rig.access.shelfFilter (0);
    auto highShelf = rig.access.shelfFilter (2);

    auto out = rig.process (noise);
    const double gains[] = { 0.0, 1.5, 3.0, 4.5 };
    Signal expected = noise[0];

    for (int i = 0; i < 4; ++i)
    {
        lowShelf.setGainDecibels (gains[i]);
        expected[i] = lowShelf.processSample (expected[i]);
    }
    for (auto& sample : expected)
        sample = highShelf.processSample (sample);

    EXPECT_EQ (out[0], expected);
    EXPECT_EQ (rig.access.lowGainRamp (0).start, 6.0f);

    out = rig.process (noise);
    lowShelf.setGainDecibels (6.0);
    expected = noise[0];
    for (auto& sample : expected)
        sample = highShelf.processSample (lowShelf.processSample (sample));

    EXPECT_EQ (out[0], expected);
    EXPECT_EQ (rig.access.shelfFilter (0).getGainDecibels(), 6.0);
}

TEST (SoundProcessor, CornerFrequenciesTakeEffectAtTheNextBlockWithoutARamp)
{
    Rig rig (2, 2);
    rig.set (low, 4.0f);
    rig.set (high, -2.0f);
    rig.startDesigned (2);
    rig.process ({ whiteNoise (512, 7), whiteNoise (512, 8) });   // the gains ramp in
    rig.process ({ whiteNoise (512, 17), whiteNoise (512, 18) });  // and hold

    juce::ScopedNoDenormals sameFloatModeAsTheProcessor;
    rig.set (lowFreq, 300.0f);
    rig.set (highFreq, 8000.0f);
    auto lowShelf = rig.access.shelfFilter (1);
    auto highShelf = rig.access.shelfFilter (3);
    lowShelf.setFrequency (300.0);
    highShelf.setFrequency (8000.0);

    const std::vector<Signal> noise { whiteNoise (512, 9), whiteNoise (512, 10) };
    const auto out = rig.process (noise);

    Signal expected = noise[1];
    for (auto& sample : expected)
        sample = lowShelf.processSample (sample);
    for (auto& sample : expected)
        sample = highShelf.processSample (sample);

    EXPECT_EQ (out[1], expected);
}

TEST (SoundProcessor, CrossfadeWeighsWetAndDryToTheBit)
{
    // x = wet |t| + (1 - |t|) dry: the dry term in single precision, the rest in double,
    // with t ramping from the last block's value. Wet is what the block left in its stream,
    // dry the input (minimum phase) or the delay line (linear phase); the shelves follow.
    for (const bool linear : { false, true })
    {
        Rig rig (2, 2);
        rig.set (linPhase, linear ? 1.0f : 0.0f);
        rig.set (low, 2.0f);
        rig.startDesigned (2);
        rig.process ({ whiteNoise (509, 198), whiteNoise (509, 199) });   // the shelf gain ramps in

        unsigned seed = 200;
        for (const float value : { 0.5f, 0.5f, -0.3f, -0.3f, 0.7f, 1.0f })
        {
            rig.set (tilt, value);
            const double last = rig.access.lastTilt();
            const std::vector<Signal> noise { whiteNoise (509, seed), whiteNoise (509, seed + 1) };
            seed += 2;

            const Signal dryLine (rig.access.dryDelayLine (0), rig.access.dryDelayLine (0) + 509);
            auto lowShelf = rig.access.shelfFilter (0);
            auto highShelf = rig.access.shelfFilter (2);

            juce::ScopedNoDenormals sameFloatModeAsTheProcessor;
            const auto out = rig.process (noise);

            Signal expected (509);
            for (int i = 0; i < 509; ++i)
            {
                const double t = value == static_cast<float> (last) ? value : last + i * ((value - last) / 509.0);
                const float* wet = t >= 0.0 ? rig.access.positiveTiltOutput (0) : rig.access.negativeTiltOutput (0);
                const float dry = linear ? dryLine[static_cast<std::size_t> (i)] : noise[0][static_cast<std::size_t> (i)];
                const float dryTerm = static_cast<float> (1.0 - std::abs (t)) * dry;
                expected[static_cast<std::size_t> (i)] = static_cast<float> (static_cast<double> (wet[i]) * std::abs (t) + static_cast<double> (dryTerm));
            }

            lowShelf.setGainDecibels (2.0);   // held gains, set at every sample
            highShelf.setGainDecibels (0.0);
            for (auto& sample : expected)
                sample = lowShelf.processSample (sample);
            for (auto& sample : expected)
                sample = highShelf.processSample (sample);

            ASSERT_EQ (out[0], expected) << (linear ? "linear" : "minimum") << " phase, tilt " << last << " to " << value;
        }
    }
}

//==============================================================================
/** Tilt resting at 0, reached by the tilt itself or by bypass: no stream runs, so no
    product spectrum is formed and no inverse transform is run (each inverse transform
    reads the product that is formed just before it), and the output is the dry signal,
    delayed by the linear-phase delay line in that mode. */
TEST (SoundProcessor, TiltRestingAtZeroRunsNoInverseTransform)
{
    const struct
    {
        const char* name;
        bool linear, byBypass;
    } cases[] = { { "minimum phase, tilt 0", false, false }, { "linear phase, tilt 0", true, false },
                  { "minimum phase, bypass", false, true },  { "linear phase, bypass", true, true } };

    for (const auto& c : cases)
    {
        Rig rig (2, 2);
        rig.set (linPhase, c.linear ? 1.0f : 0.0f);
        rig.set (tilt, 0.7f);
        rig.startDesigned (2);
        rig.process ({ whiteNoise (512, 301), whiteNoise (512, 302) });

        if (c.byBypass)
            rig.set (bypass, 1.0f);
        else
            rig.set (tilt, 0.0f);

        rig.process ({ whiteNoise (512, 303), whiteNoise (512, 304) });   // the ramp to 0 runs both streams

        for (unsigned b = 0; b < 8; ++b)   // fills the linear-phase delay line with signal
            rig.process ({ whiteNoise (512, 310 + b), whiteNoise (512, 320 + b) });

        const int bins = rig.access.fftSize() / 2 + 1;
        const SorvelAudioProcessorTestAccess::Complex marker { 12345.0f, -6789.0f };
        std::fill_n (rig.access.positiveProductSpectrum(), bins, marker);
        std::fill_n (rig.access.negativeProductSpectrum(), bins, marker);

        const Signal dryLine (rig.access.dryDelayLine (0), rig.access.dryDelayLine (0) + 512);
        const std::vector<Signal> noise { whiteNoise (512, 305), whiteNoise (512, 306) };
        const auto out = rig.process (noise);

        for (const auto* product : { rig.access.positiveProductSpectrum(), rig.access.negativeProductSpectrum() })
            EXPECT_EQ (std::count (product, product + bins, marker), bins) << c.name;

        // The shelves at 0 dB pass the signal up to rounding; in linear phase the dry
        // signal comes from the delay line, which held what was played 3249 samples ago.
        const Signal& dry = c.linear ? dryLine : noise[0];
        EXPECT_LT (maxDifference (out[0], dry), 1.0e-6f) << c.name;

        if (c.linear)
        {
            EXPECT_GT (maxDifference (out[0], noise[0]), 0.1f) << c.name << ": not the undelayed input";
        }
    }
}

//==============================================================================
TEST (SoundProcessor, MonoAndOneInTwoOutLayoutsProcessChannelZeroAsStereoDoes)
{
    auto configure = [] (Rig& rig) {
        rig.set (tilt, 0.6f);
        rig.set (low, 3.0f);
        rig.set (high, -2.0f);
        rig.set (trim, 1.5f);
        rig.processor.prepareToPlay (48000.0, 512);
    };

    Rig stereo (2, 2), mono (1, 1), oneInTwoOut (1, 2);

    for (auto* rig : { &stereo, &mono, &oneInTwoOut })
    {
        configure (*rig);
        rig->startDesigned (rig->processor.getTotalNumOutputChannels());
    }

    ASSERT_EQ (mono.processor.getTotalNumOutputChannels(), 1);
    ASSERT_EQ (oneInTwoOut.processor.getTotalNumInputChannels(), 1);
    ASSERT_EQ (oneInTwoOut.processor.getTotalNumOutputChannels(), 2);

    for (unsigned b = 0; b < 24; ++b)
    {
        if (b == 12)
            for (auto* rig : { &stereo, &mono, &oneInTwoOut })
                rig->set (bypass, 1.0f);   // the ramps to neutral run alike too

        const auto left = whiteNoise (512, 20 + b);
        const auto fromStereo = stereo.process ({ left, whiteNoise (512, 60 + b) });
        const auto fromMono = mono.process ({ left });
        // The second channel arrives with junk in it: it lies beyond the input and is cleared.
        const auto fromOneInTwoOut = oneInTwoOut.process ({ left, whiteNoise (512, 90 + b, 10.0f) });

        ASSERT_EQ (fromMono.size(), 1u);
        EXPECT_EQ (fromMono[0], fromStereo[0]) << "block " << b;
        EXPECT_EQ (fromOneInTwoOut[0], fromStereo[0]) << "block " << b;
        EXPECT_LT (peakOf (fromOneInTwoOut[1]), 1.0e-12f) << "silence, processed as such";
    }
}

TEST (SoundProcessor, BlockOfZeroSamplesMovesTheHistoriesButMakesNoFrame)
{
    Rig rig (2, 2);
    rig.startDesigned (2);
    rig.process ({ whiteNoise (512, 11), whiteNoise (512, 12) });

    rig.set (tilt, 0.8f);
    rig.set (trim, 2.0f);
    rig.set (low, 3.0f);
    rig.set (lowFreq, 200.0f);

    juce::AudioBuffer<float> empty (2, 0);
    rig.process (empty);

    EXPECT_EQ (rig.access.fifoFill(), rig.access.kernelLength() - 1);
    EXPECT_EQ (rig.access.outputAvailable(), 0);
    EXPECT_EQ (rig.access.lastTilt(), static_cast<double> (0.8f));
    EXPECT_EQ (rig.access.lastTrimDb(), 2.0f);
    EXPECT_EQ (rig.access.lowGainRamp (0).start, 3.0f);
    EXPECT_EQ (rig.access.shelfFilter (0).getFrequency(), 200.0);
}

TEST (SoundProcessor, NaNInTheInputDoesNotOutliveItsWayThroughTheFilters)
{
    // A stray NaN from the host fills the wet streams with NaN for one FIFO length. With the
    // tilt then resting at 0 no stream is computed, and the old wet samples must not leak.
    Rig rig (2, 2);
    rig.set (tilt, 1.0f);
    rig.processor.prepareToPlay (48000.0, 512);
    rig.startDesigned (2);

    auto poisoned = whiteNoise (512, 13);
    poisoned[100] = std::numeric_limits<float>::quiet_NaN();
    rig.process ({ poisoned, poisoned });

    rig.set (tilt, 0.0f);
    rig.process ({ whiteNoise (512, 14), whiteNoise (512, 15) });   // the ramp still carries NaN

    for (unsigned b = 0; b < 4; ++b)
    {
        const std::vector<Signal> noise { whiteNoise (512, 16 + b), whiteNoise (512, 26 + b) };
        const auto out = rig.process (noise);
        ASSERT_TRUE (allFinite (out[0]) && allFinite (out[1])) << "block " << b;
        EXPECT_LT (maxDifference (out[0], noise[0]), 1.0e-6f) << "dry";
    }

    // And back to a wet tilt once the NaN has left the FIFO history.
    rig.set (tilt, -1.0f);
    for (unsigned b = 0; b < 20; ++b)
        rig.process ({ whiteNoise (512, 40 + b), whiteNoise (512, 60 + b) });

    const auto out = rig.process ({ whiteNoise (512, 80), whiteNoise (512, 81) });
    EXPECT_TRUE (allFinite (out[0]) && allFinite (out[1]));
}

} // namespace
