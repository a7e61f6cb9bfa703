// Chunks that must change nothing: no parameter, no notification, no crash.

#include "StateTestFixture.h"

#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>

namespace
{
// Every test starts from the distinct values with the recorder cleared, so any parameter a chunk
// touches, and any notification, stands out against that baseline.
class StateBadInputTest : public StateTestFixture
{
protected:
    void SetUp() override { setValues (distinct); }

    // Both checks are needed, because a reported change that leaves a value as it was would pass
    // the value check alone.
    void expectUnchanged (const std::string& what)
    {
        EXPECT_TRUE (identical (values(), distinct)) << what;
        EXPECT_TRUE (recorder->changes().empty()) << what;
    }

    /** Either nothing changed, or each changed parameter was reported with its new value. */
    void expectAppliedValuesReported (const std::string& what)
    {
        // Writes each reported value over its index in report order, so a later report of the same
        // index wins. A parameter changed without any report still differs from the expected
        // values and fails.
        auto expected = distinct;

        for (const auto& change : recorder->changes())
            expected[static_cast<size_t> (change.index)] = change.value;

        EXPECT_TRUE (identical (values(), expected)) << what;
    }
};

// Each bad element text is otherwise a chunk that would set tilt and bypass.
const std::string good = R"(<Params tilt="0.75" bypass="0"/>)";

// Each case carries a label for the failure message. Labels can repeat, as the eight invalid UTF-8
// cases do.
std::vector<std::pair<std::string, std::vector<std::uint8_t>>> badChunks()
{
    using chunkbytes::frame;
    std::vector<std::pair<std::string, std::vector<std::uint8_t>>> cases;

    const auto valid = frame (good);

    // Every prefix of the valid chunk from 0 to 8 bytes, up to a whole header with no text. Size 0
    // gives an empty vector, which ChangesNothing passes as a null pointer.
    for (size_t size = 0; size <= 8; ++size)
        cases.emplace_back ("first " + std::to_string (size) + " bytes", std::vector<std::uint8_t> (valid.begin(), valid.begin() + static_cast<long> (size)));

    cases.emplace_back ("header and zero byte only", frame (""));
    cases.emplace_back ("magic off by one", frame (good, std::nullopt, true, chunkbytes::magic + 1));
    cases.emplace_back ("magic big-endian", frame (good, std::nullopt, true, 0x56433221));
    cases.emplace_back ("length 0", frame (good, 0u));
    // 0xffffffff and 0x80000000 are -1 and the most negative value when read as a signed 32-bit
    // int.
    cases.emplace_back ("length -1", frame (good, 0xffffffffu));
    cases.emplace_back ("length most negative", frame (good, 0x80000000u));
    // The first 12 text bytes are "<Params tilt", ending before the '='. Sixteen bytes with no
    // zero byte end at tilt="0., inside an unclosed value.
    cases.emplace_back ("length cuts the tag", frame (good, 12u));
    cases.emplace_back ("length cuts a value", frame (good, 16u, false));
    // A zero byte ends the text, so what is left stops inside tilt's value.
    cases.emplace_back ("zero byte inside the tag", frame (R"(<Params tilt="0.75)" + std::string (1, '\0') + R"(" bypass="0"/>)"));
    cases.emplace_back ("plain XML without the header", std::vector<std::uint8_t> (good.begin(), good.end()));
    cases.emplace_back ("another tag", frame (R"(<State tilt="0.75" bypass="0"/>)"));
    cases.emplace_back ("tag with a prefix", frame (R"(<x:Params tilt="0.75" bypass="0"/>)"));
    cases.emplace_back ("no element", frame ("   "));
    cases.emplace_back ("element never closed", frame (R"(<Params tilt="0.75" bypass="0">)"));
    cases.emplace_back ("child never closed", frame (R"(<Params tilt="0.75" bypass="0"><a></Params>)"));
    cases.emplace_back ("quote never closed", frame (R"(<Params tilt="0.75" bypass="0/>)"));
    cases.emplace_back ("attribute without value", frame (R"(<Params tilt="0.75" bypass/>)"));
    cases.emplace_back ("declaration never closed", frame (R"(<?xml version="1.0" <Params tilt="0.75"/>)"));

    // Not UTF-8; the bad bytes stand in an attribute that would be ignored.
    for (const std::string bytes : { "\x80", "\xbf\x41", "\xc0\xaf", "\xe2\x82", "\xed\xa0\x80", "\xf4\x90\x80\x80", "\xf8\x88\x80\x80\x80", "\xff" })
        cases.emplace_back ("invalid UTF-8 in a value", frame (R"(<Params tilt="0.75" note=")" + bytes + R"(" bypass="0"/>)"));

    // The closed element is followed by three bytes of a four-byte sequence, so only the end of
    // the text is bad.
    cases.emplace_back ("truncated UTF-8 at the end", frame (good + "\xf0\x9d\x84"));

    // What would take JUCE's parser off its buffer, off its stack or round for ever.
    cases.emplace_back ("hexadecimal reference at the end", frame (R"(<Params tilt="0.75" bypass="0">&#x4)"));
    cases.emplace_back ("entity parsed as markup", frame (R"(<Params tilt="0.75" bypass="0">&<a/>;</Params>)"));
    cases.emplace_back ("self-referring entity", frame (R"(<!DOCTYPE p [<!ENTITY a "&xa;">]><Params tilt="&a;" bypass="0"/>)"));
    cases.emplace_back ("document type", frame (R"(<!DOCTYPE Params><Params tilt="0.75" bypass="0"/>)"));
    cases.emplace_back ("instruction before text", frame (R"(<Params tilt="0.75" bypass="0"><?p x?>text</Params>)"));

    // Every <a> is closed, so the text is well formed apart from its depth, and the whole chunk
    // must still be refused.
    std::string deep = R"(<Params tilt="0.75" bypass="0">)";
    for (int i = 0; i < 100000; ++i) deep += "<a>";
    for (int i = 0; i < 100000; ++i) deep += "</a>";
    cases.emplace_back ("100000 nested elements", frame (deep + "</Params>"));

    // Together with the Params tag itself, the text holds one element more than
    // StateChunk::maxMarkupOpenings.
    std::string wide = R"(<Params tilt="0.75" bypass="0">)";
    for (int i = 0; i < StateChunk::maxMarkupOpenings; ++i) wide += "<a/>";
    cases.emplace_back ("more elements than the bound", frame (wide + "</Params>"));

    return cases;
}

TEST_F (StateBadInputTest, ChangesNothing)
{
    for (const auto& [what, chunk] : badChunks())
    {
        // Exactly sized on the heap, so that a read past the end has a chance to show.
        auto bytes = std::make_unique<std::uint8_t[]> (chunk.size() + 1);
        std::copy (chunk.begin(), chunk.end(), bytes.get());
        // An empty case goes in as a null pointer with size 0.
        processor->setStateInformation (chunk.empty() ? nullptr : bytes.get(), static_cast<int> (chunk.size()));

        expectUnchanged (what);
    }
}

// The size is the negated length of a valid chunk, so only its sign can make the processor refuse
// it.
TEST_F (StateBadInputTest, NegativeSizeChangesNothing)
{
    const auto chunk = chunkbytes::frame (good);
    processor->setStateInformation (chunk.data(), -static_cast<int> (chunk.size()));
    expectUnchanged ("negative size");
}

// The pad value is 16 << 20 = 16777216 bytes and comes before tilt. Exactly one change, to tilt,
// must be applied and reported.
TEST_F (StateBadInputTest, HugeChunkIsReadWhole)
{
    // 16 MB in an attribute that is ignored; the text is still one element.
    const auto chunk = chunkbytes::frame (R"(<Params pad=")" + std::string (16 << 20, 'x') + R"(" tilt="0.75"/>)");
    restore (chunk);

    EXPECT_EQ (values()[SorvelAudioProcessor::tiltIndex], 0.75f);
    EXPECT_EQ (recorder->changes().size(), 1u);
}

TEST_F (StateBadInputTest, RandomTextNeverCrashesAndEveryChangeIsReported)
{
    // A fixed seed gives every run the same 2000 texts. Their lengths run from 0 to 300, and any
    // byte value can appear, zero included.
    std::mt19937 random (20240611);
    std::uniform_int_distribution<int> byte (0, 255);
    std::uniform_int_distribution<int> length (0, 300);

    for (int round = 0; round < 2000; ++round)
    {
        std::string text (static_cast<size_t> (length (random)), ' ');

        for (auto& c : text)
            c = static_cast<char> (byte (random));

        // Half of them start like an element, to get past the first character.
        if (round % 2 == 0)
            text = "<Params " + text;

        // The values are reset and the recorder cleared each round, so one round's changes never
        // count in the next.
        setValues (distinct);
        restore (chunkbytes::frame (text));
        // A random text may form a valid element, so changes are allowed. Only a change that was
        // never reported fails.
        expectAppliedValuesReported ("random text");
    }
}

//==============================================================================
std::vector<std::filesystem::path> filesIn (const std::filesystem::path& folder)
{
    std::vector<std::filesystem::path> files;

    // A missing folder gives no files, which the callers' ASSERT_FALSE turns into a failure rather
    // than a silent pass. README.md is skipped because it is not a chunk.
    if (std::filesystem::is_directory (folder))
        for (const auto& entry : std::filesystem::directory_iterator (folder))
            if (entry.is_regular_file() && entry.path().filename() != "README.md")
                files.push_back (entry.path());

    return files;
}

std::vector<std::uint8_t> readFile (const std::filesystem::path& path)
{
    // Read in binary mode so that every byte, zero and line ends included, reaches the chunk
    // unchanged.
    std::ifstream in (path, std::ios::binary);
    return { std::istreambuf_iterator<char> (in), std::istreambuf_iterator<char>() };
}

// Inputs that once crashed or hung the reader under the fuzzer (which replays them with
// AddressSanitizer as well).
TEST_F (StateBadInputTest, FuzzFindingsAreHandled)
{
    const auto files = filesIn (std::filesystem::path (SORVEL_STATE_FUZZ_DIR) / "regressions");
    ASSERT_FALSE (files.empty());

    for (const auto& file : files)
    {
        // Reset per file, because an earlier file may have applied values.
        setValues (distinct);
        restore (readFile (file));
        expectAppliedValuesReported (file.filename().string());
    }
}

TEST_F (StateBadInputTest, FuzzSeedsAreReadableChunks)
{
    const auto files = filesIn (std::filesystem::path (SORVEL_STATE_FUZZ_DIR) / "corpus");
    ASSERT_FALSE (files.empty());

    for (const auto& file : files)
    {
        const auto chunk = readFile (file);
        // Each seed must be accepted by StateChunk::read directly, without going through the
        // processor.
        EXPECT_TRUE (StateChunk::read (chunk.data(), static_cast<int> (chunk.size())).has_value()) << file.filename();
    }
}
} // namespace
