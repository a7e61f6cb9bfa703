// What a restore applies, and what it reports to the host.

#include "StateTestFixture.h"

#include <limits>

namespace
{
using P = SorvelAudioProcessor;

class StateRestoreTest : public StateTestFixture
{
protected:
    // Each test restores over the distinct values, none of them a default, with the recorder
    // cleared.
    void SetUp() override { setValues (distinct); }

    /** The distinct values with the given ones changed. */
    static Values distinctWith (std::initializer_list<std::pair<int, float>> changes)
    {
        auto values = distinct;

        for (auto [index, value] : changes)
            values[static_cast<size_t> (index)] = value;

        return values;
    }
};

TEST_F (StateRestoreTest, OnlyTheTwoFrequenciesChangeAndTheHostHearsOfExactlyThose)
{
    restoreText (R"(<Params low_freq="300" high_freq="3000"/>)");

    // All six other parameters keep their distinct values, so a restore that resets what the text
    // leaves out fails here.
    EXPECT_TRUE (identical (values(), distinctWith ({ { P::lowFreqIndex, 300.0f }, { P::highFreqIndex, 3000.0f } })));

    // The two reports come in index order, 6 then 7, and carry plain values such as 300, not
    // normalised ones.
    ASSERT_EQ (recorder->changes().size(), 2u);
    EXPECT_EQ (recorder->changes()[0].index, 6);
    EXPECT_EQ (recorder->changes()[0].value, 300.0f);
    EXPECT_EQ (recorder->changes()[1].index, 7);
    EXPECT_EQ (recorder->changes()[1].value, 3000.0f);
}

TEST_F (StateRestoreTest, FullChunkSetsEveryParameterAndNotifiesEachInIndexOrder)
{
    // Each entry differs from its distinct value, so all 8 parameters must change and all 8 be
    // reported.
    const Values wanted { 0.25f, 0.0f, 0.0f, -1.0f, 6.0f, -3.0f, 20.0f, 15000.0f };
    // A separate processor makes the chunk through a real save rather than hand-written text.
    SorvelAudioProcessor source;
    setValues (source, wanted);

    restore (save (source));

    EXPECT_TRUE (identical (values(), wanted));
    ASSERT_EQ (recorder->changes().size(), 8u);

    for (int i = 0; i < P::numParameters; ++i)
    {
        EXPECT_EQ (recorder->changes()[static_cast<size_t> (i)].index, i);
        EXPECT_EQ (recorder->changes()[static_cast<size_t> (i)].value, wanted[static_cast<size_t> (i)]);
    }
}

TEST_F (StateRestoreTest, ValuesBeyondTheKnobRangesAreAppliedAsTheyAre)
{
    // trim 12, low_freq 0.5 and high_freq -7 are stored exactly as written, without clamping.
    restoreText (R"(<Params trim="12" low_freq="0.5" high_freq="-7"/>)");

    EXPECT_TRUE (identical (values(), distinctWith ({ { P::trimIndex, 12.0f }, { P::lowFreqIndex, 0.5f }, { P::highFreqIndex, -7.0f } })));
}

//==============================================================================
class AcceptedTexts : public StateRestoreTest, public ::testing::WithParamInterface<std::pair<const char*, std::vector<std::pair<int, float>>>>
{
};

// Each text is restored over the distinct values; only the listed parameters change.
TEST_P (AcceptedTexts, AppliesWhatTheTextHolds)
{
    const auto& [text, changes] = GetParam();
    auto expected = distinct;

    for (auto [index, value] : changes)
        expected[static_cast<size_t> (index)] = value;

    restoreText (text);

    EXPECT_TRUE (identical (values(), expected)) << text;
    // The count must match the listed changes, so an ignored attribute, child or text produces no
    // report.
    EXPECT_EQ (recorder->changes().size(), changes.size());
}

// Worked cases: &#50; is the digit 2, giving 2.5; "3,5" stops at the comma and gives 3; " 1.5e0x"
// skips the space and reads 1.5 before the x. 1e39 is above FLT_MAX (about 3.4e38) and gives
// infinity. 1e-50 is below denorm_min (about 1.4e-45) and gives 0.
INSTANTIATE_TEST_SUITE_P (
    Variants, AcceptedTexts,
    ::testing::Values (
        // The tag in any letter case.
        std::make_pair ("<params tilt=\"0.125\"/>", std::vector<std::pair<int, float>> { { P::tiltIndex, 0.125f } }),
        std::make_pair ("<PARAMS tilt=\"0.125\"/>", std::vector<std::pair<int, float>> { { P::tiltIndex, 0.125f } }),
        // Attribute names count with their letter case: "Tilt" is not "tilt".
        std::make_pair ("<Params Tilt=\"0.125\" trim=\"1\"/>", std::vector<std::pair<int, float>> { { P::trimIndex, 1.0f } }),
        // The first of repeated attributes; unknown attributes, children and text ignored.
        std::make_pair ("<Params tilt=\"1\" tilt=\"2\" gain=\"9\"><tilt tilt=\"3\"/>text<!-- c --></Params>",
                        std::vector<std::pair<int, float>> { { P::tiltIndex, 1.0f } }),
        // Single quotes, white space, entities in a value.
        std::make_pair ("<Params\n\ttrim = '&#50;.5' />", std::vector<std::pair<int, float>> { { P::trimIndex, 2.5f } }),
        // An XML declaration in front, as JUCE's own writer puts it.
        std::make_pair ("<?xml version=\"1.0\" encoding=\"UTF-8\"?> <Params low=\"-2\"/>", std::vector<std::pair<int, float>> { { P::lowIndex, -2.0f } }),
        // Text that holds no number reads as 0; the reader ignores the locale's separator.
        std::make_pair ("<Params tilt=\"abc\" trim=\"\" low=\"3,5\" high=\" 1.5e0x\"/>",
                        std::vector<std::pair<int, float>> { { P::tiltIndex, 0.0f }, { P::trimIndex, 0.0f }, { P::lowIndex, 3.0f }, { P::highIndex, 1.5f } }),
        // Beyond float's range: rounded to the nearest float.
        std::make_pair ("<Params tilt=\"1e39\" trim=\"-1e300\" low=\"1e-50\"/>",
                        std::vector<std::pair<int, float>> { { P::tiltIndex, std::numeric_limits<float>::infinity() },
                                                             { P::trimIndex, -std::numeric_limits<float>::infinity() },
                                                             { P::lowIndex, 0.0f } }),
        // Valid UTF-8 anywhere in the text.
        std::make_pair ("<Params note=\"\xc3\xa9\xe2\x82\xac\xf0\x9d\x84\x9e\" high=\"2\"/>", std::vector<std::pair<int, float>> { { P::highIndex, 2.0f } }),
        // Nesting well inside the parser's bound.
        std::make_pair ("<Params tilt=\"0.5\"><a><a><a><a><a><a><a><a><a><a></a></a></a></a></a></a></a></a></a></a></Params>",
                        std::vector<std::pair<int, float>> { { P::tiltIndex, 0.5f } })));

//==============================================================================
class SwitchTexts : public StateRestoreTest, public ::testing::WithParamInterface<std::pair<const char*, bool>>
{
};

TEST_P (SwitchTexts, TurnTheSwitchOnOrOff)
{
    const auto [text, on] = GetParam();
    // The switch starts opposite to the expected result, so the restore has to change it and
    // report exactly that one change.
    setValues (distinctWith ({ { P::bypassIndex, on ? 0.0f : 1.0f } }));

    restoreText (std::string ("<Params bypass=\"") + text + "\"/>");

    EXPECT_EQ (values()[P::bypassIndex], on ? 1.0f : 0.0f);
    ASSERT_EQ (recorder->changes().size(), 1u);
    EXPECT_EQ (recorder->changes()[0].index, P::bypassIndex);
}

INSTANTIATE_TEST_SUITE_P (On, SwitchTexts,
                          ::testing::Values (std::make_pair ("true", true), std::make_pair ("yes", true),
                                             std::make_pair ("Y", true), std::make_pair ("1", true),
                                             std::make_pair ("T", true), std::make_pair (" \t1", true)));

// The test requires "on" and "2" to read as off.
INSTANTIATE_TEST_SUITE_P (Off, SwitchTexts,
                          ::testing::Values (std::make_pair ("false", false), std::make_pair ("no", false),
                                             std::make_pair ("on", false), std::make_pair ("0", false),
                                             std::make_pair ("", false), std::make_pair ("2", false)));

//==============================================================================
TEST_F (StateRestoreTest, ChunkWrittenByJucesOwnWriterIsRead)
{
    // Declaration in front, 17 digits, "150.0".
    juce::XmlElement element ("Params");
    // The double of 0.3f is written with 17 digits, which must read back as the same float.
    element.setAttribute ("tilt", static_cast<double> (0.3f));
    element.setAttribute ("low_freq", 150.0);
    juce::MemoryBlock block;
    juce::AudioProcessor::copyXmlToBinary (element, block);
    // The text starts at byte 8 and runs size - 9 bytes, leaving out the zero byte. The assertion
    // makes sure the declaration case is really tested.
    ASSERT_TRUE (juce::String::fromUTF8 (static_cast<const char*> (block.getData()) + 8, static_cast<int> (block.getSize()) - 9)
                     .startsWith ("<?xml"));

    // JUCE's block goes in exactly as written, without passing through restore.
    processor->setStateInformation (block.getData(), static_cast<int> (block.getSize()));

    EXPECT_TRUE (identical (values(), distinctWith ({ { P::tiltIndex, 0.3f }, { P::lowFreqIndex, 150.0f } })));
}

TEST_F (StateRestoreTest, TextEndsAtTheLengthTheDataOrAZeroByte)
{
    const std::string element = R"(<Params tilt="0.5"/>)";
    const auto applied = distinctWith ({ { P::tiltIndex, 0.5f } });

    // element is 20 bytes, so the third chunk's declared length of 20 stops just before "<broken".
    const std::vector<std::vector<std::uint8_t>> chunks {
        chunkbytes::frame (element, 1000u),                                            // length past the data: cut at its end
        chunkbytes::frame (element, std::nullopt, false),                              // no trailing zero byte
        chunkbytes::frame (element + "<broken", static_cast<std::uint32_t> (element.size())),   // length ends the text early
        chunkbytes::frame (element + std::string (1, '\0') + "<broken", 1000u),       // a zero byte ends it
    };

    for (const auto& chunk : chunks)
    {
        setValues (distinct);
        restore (chunk);
        // For the 1000u chunks, textOf prints everything after the header except the last byte.
        EXPECT_TRUE (identical (values(), applied)) << chunkbytes::textOf (chunk);
    }
}
} // namespace
