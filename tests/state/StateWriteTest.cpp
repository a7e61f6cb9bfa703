// The chunk's bytes, and the values that come back from them.

#include "StateTestFixture.h"

#include <cfloat>
#include <limits>

namespace
{
// 101 characters, which is the length the default chunk declares.
const std::string newInstanceText =
    R"(<Params tilt="0" bypass="0" lin_phase="0" trim="0" low="0" high="0" low_freq="150" high_freq="4500"/>)";

class StateWriteTest : public StateTestFixture
{
};

TEST_F (StateWriteTest, NewInstanceChunkIsTheFrameAroundTheDefaultText)
{
    const auto chunk = save();

    // 101 text bytes plus the 8-byte header plus the zero byte make 110. The length field 0x65 is
    // 101, low byte first.
    ASSERT_EQ (newInstanceText.size(), 101u);
    ASSERT_EQ (chunk.size(), 110u);
    EXPECT_EQ (std::vector<std::uint8_t> (chunk.begin(), chunk.begin() + 8),
               (std::vector<std::uint8_t> { 0x56, 0x43, 0x32, 0x21, 0x65, 0x00, 0x00, 0x00 }));
    EXPECT_EQ (chunkbytes::textOf (chunk), newInstanceText);
    EXPECT_EQ (chunk.back(), 0);
}

TEST_F (StateWriteTest, ChunkReplacesWhateverTheBlockHeld)
{
    // 4096 bytes of 0xee. Afterwards the block must be exactly the 110 chunk bytes, so the save
    // replaced the contents rather than appending or writing over the start.
    juce::MemoryBlock block (4096, true);
    block.fillWith (0xee);
    processor->getStateInformation (block);

    ASSERT_EQ (block.getSize(), 110u);
    EXPECT_EQ (block, juce::MemoryBlock (chunkbytes::frame (newInstanceText).data(), 110));
}

TEST_F (StateWriteTest, AttributesInIndexOrderWithSwitchesAsOneOrZero)
{
    // Switches count as on from 0.5; the chunk keeps only 1 or 0.
    setValues ({ -0.75f, 0.7f, 0.49f, 12.0f, 0.3f, -3.0f, 0.5f, 15000.0f });

    // 0.7 is written as 1 and 0.49 as 0. 0.3f is not exactly 0.3, so its full digits appear.
    EXPECT_EQ (chunkbytes::textOf (save()),
               R"(<Params tilt="-0.75" bypass="1" lin_phase="0" trim="12" low="0.30000001192092895508")"
               R"( high="-3" low_freq="0.5" high_freq="15000"/>)");

    // 0.5 lies exactly on the threshold and is written as bypass="1".
    setValues ({ 0.0f, 0.5f, 1.0f, 0.0f, 0.0f, 0.0f, 150.0f, 4500.0f });
    EXPECT_EQ (chunkbytes::textOf (save()),
               R"(<Params tilt="0" bypass="1" lin_phase="1" trim="0" low="0" high="0" low_freq="150" high_freq="4500"/>)");
}

TEST_F (StateWriteTest, SwitchComesBackAsOneOrZero)
{
    setValues ({ 0.0f, 0.7f, 0.2f, 0.0f, 0.0f, 0.0f, 150.0f, 4500.0f });
    const auto chunk = save();

    SorvelAudioProcessor fresh;
    // lin_phase starts at 1, so the restore must actively apply the saved 0 for the check to pass.
    fresh.getParameters()[SorvelAudioProcessor::linPhaseIndex]->setValue (1.0f);
    fresh.setStateInformation (chunk.data(), static_cast<int> (chunk.size()));

    EXPECT_EQ (fresh.getParameters()[SorvelAudioProcessor::bypassIndex]->getValue(), 1.0f);
    EXPECT_EQ (fresh.getParameters()[SorvelAudioProcessor::linPhaseIndex]->getValue(), 0.0f);
}

//==============================================================================
struct FloatCase
{
    float value;
    const char* text;   // as the chunk writes it
};

// Makes gtest print a case by its text instead of its raw bytes.
void PrintTo (const FloatCase& c, std::ostream* os) { *os << c.text; }

class FloatRoundTrip : public StateTestFixture, public ::testing::WithParamInterface<FloatCase>
{
};

// Every float parameter in turn holds the value; a fresh instance restored from the
// chunk must hold the very same float.
TEST_P (FloatRoundTrip, WrittenAsTwentyDigitGeneralNotationAndRestoredExactly)
{
    const auto [value, text] = GetParam();

    for (const int index : { SorvelAudioProcessor::tiltIndex, SorvelAudioProcessor::trimIndex,
                             SorvelAudioProcessor::lowIndex, SorvelAudioProcessor::highIndex,
                             SorvelAudioProcessor::lowFreqIndex, SorvelAudioProcessor::highFreqIndex })
    {
        SCOPED_TRACE (index);
        // All other parameters stay at their defaults, so only this attribute differs from the
        // default text.
        auto written = defaults;
        written[static_cast<size_t> (index)] = value;
        setValues (written);

        const auto chunk = save();
        // The leading space in the search anchors the match at the start of an attribute name.
        const auto attribute = std::string (StateChunk::getAttributeName (index)) + "=\"" + text + "\"";
        EXPECT_NE (chunkbytes::textOf (chunk).find (" " + attribute), std::string::npos) << chunkbytes::textOf (chunk);

        SorvelAudioProcessor fresh;
        fresh.setStateInformation (chunk.data(), static_cast<int> (chunk.size()));
        const auto restored = valuesOf (fresh)[static_cast<size_t> (index)];

        // NaN never equals itself, so only NaN-ness is checked, and the sign of -nan is not
        // compared.
        if (std::isnan (value))
            EXPECT_TRUE (std::isnan (restored));
        else
            EXPECT_EQ (restored, value);
    }
}

INSTANTIATE_TEST_SUITE_P (
    Values, FloatRoundTrip,
    ::testing::Values (FloatCase { 0.3f, "0.30000001192092895508" },
                       FloatCase { -0.75f, "-0.75" },
                       FloatCase { 1e-7f, "1.0000000116860974231e-07" },
                       FloatCase { 0.0001f, "9.9999997473787516356e-05" },   // exponent below -4
                       FloatCase { 0.001f, "0.0010000000474974513054" },
                       FloatCase { 150.0f, "150" },
                       FloatCase { 4500.0f, "4500" },
                       FloatCase { 123456.789f, "123456.7890625" },
                       FloatCase { 1e17f, "99999998430674944" },
                       FloatCase { -1e18f, "-999999984306749440" },
                       FloatCase { 1e20f, "1.0000000200408773427e+20" },      // exponent 20: exponent form
                       FloatCase { FLT_MAX, "3.4028234663852885981e+38" },
                       FloatCase { std::numeric_limits<float>::denorm_min(), "1.4012984643248170709e-45" },
                       // JUCE's number reader drops the sign of a zero: -0 comes back as 0, equal in value.
                       FloatCase { -0.0f, "-0" },
                       FloatCase { std::numeric_limits<float>::infinity(), "inf" },
                       FloatCase { -std::numeric_limits<float>::infinity(), "-inf" },
                       FloatCase { std::numeric_limits<float>::quiet_NaN(), "nan" },
                       FloatCase { -std::numeric_limits<float>::quiet_NaN(), "-nan" }));
} // namespace
