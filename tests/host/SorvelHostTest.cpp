// The plug-in as a VST 2 host sees it: identity, flags, capabilities, parameters,
// programs, speaker arrangements and the host's own bypass, through the built library.

#include "LoadedPluginSuite.h"
#include "VstPluginInstance.h"
#include "VstPluginLibrary.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <memory>
#include <random>
#include <string>
#include <vector>

using testhost::VstPluginInstance;
using testhost::VstPluginLibrary;

namespace
{
// Matches the plug-in's numParams; the parameter tables below hold one row per index 0 to 7 and
// the loops run up to this count, so a new parameter means growing it and each table.
constexpr int numParameters = 8;

// Each test gets its own freshly opened instance next to the suite's keep-alive one, so parameter
// changes made by one test never reach the next.
class SorvelHostTest : public testhost::LoadedPluginSuite
{
protected:
    void SetUp() override
    {
        // Built from the suite's already loaded library rather than from a path, so no test loads
        // the library again.
        plugin = std::make_unique<VstPluginInstance> (library);
        // Opened before each test body runs, so tests may query and set parameters at once; audio
        // calls still need startProcessing first.
        plugin->open();
    }

    std::unique_ptr<VstPluginInstance> plugin;
};

TEST_F (SorvelHostTest, EffectRecordCarriesTheIdentity)
{
    const auto& effect = plugin->effect();

    EXPECT_EQ (effect.magic, 0x56737450);
    EXPECT_EQ (effect.uniqueID, 0x49306361);   // 'I0ca'
    EXPECT_EQ (effect.version, 100);
    EXPECT_EQ (effect.numPrograms, 1);
    EXPECT_EQ (effect.numParams, numParameters);
    EXPECT_EQ (effect.numInputs, 2);
    EXPECT_EQ (effect.numOutputs, 2);
    // 0x31 is 0x1 + 0x10 + 0x20, the flag values pinned by the layout check; the comparison is
    // exact, so any further bit such as double replacing (0x1000) fails it.
    EXPECT_EQ (effect.flags, 0x31);   // editor, replacing, program chunks; no double, no "no sound in stop"
    EXPECT_EQ (effect.initialDelay, 0);
}

TEST_F (SorvelHostTest, StringsVersionsAndCategory)
{
    EXPECT_EQ (plugin->getEffectName(), "Sorvel");
    EXPECT_EQ (plugin->getProductString(), "Sorvel");
    EXPECT_EQ (plugin->getVendorString(), "Tessary Harwen Audio");
    EXPECT_EQ (plugin->getVendorVersion(), 100);
    // Category 1 is kPlugCategEffect, as pinned in the layout check.
    EXPECT_EQ (plugin->getPlugCategory(), 1);
    // Raw opcode 58 and its answer 2400 match effGetVstVersion and kVstVersion in the layout
    // check.
    EXPECT_EQ (plugin->dispatch (58 /* effGetVstVersion */), 2400);
    // Both names are exported and the loader reports VSTPluginMain here, whereas a library
    // exporting only main reports main.
    EXPECT_EQ (library->entryPointName(), "VSTPluginMain");
}

TEST_F (SorvelHostTest, EntryPointsUnderBothNames)
{
    // JUCE's wrapper exports "main" as a second function that forwards to VSTPluginMain.
    using EntryPoint = Vst2::AEffect* (*) (Vst2::audioMasterCallback);
    ASSERT_NE (library->symbol ("VSTPluginMain"), nullptr);
    ASSERT_NE (library->symbol ("main"), nullptr);

    // A host that asks nothing of its own gets no effect from either: the version query fails.
    auto silentHost = [] (Vst2::AEffect*, Vst2::VstInt32, Vst2::VstInt32, Vst2::VstIntPtr, void*, float) -> Vst2::VstIntPtr
    { return 0; };

    // Each symbol is cast to the entry signature and called directly with the lambda, which
    // converts to a plain function pointer because it captures nothing; neither call goes through
    // the test host's callback slots.
    for (const char* name : { "VSTPluginMain", "main" })
        EXPECT_EQ (reinterpret_cast<EntryPoint> (library->symbol (name)) (silentHost), nullptr) << name;
}

TEST_F (SorvelHostTest, CapabilityAnswers)
{
    // Each row pairs a query with its exact answer; the rows for the empty string and BYPASS show
    // that an empty query and a differently cased one both get 0, while bypass gets 1, so matching
    // is case-sensitive.
    const struct
    {
        const char* query;
        std::intptr_t answer;
    } table[] = {
        { "receiveVstEvents", -1 }, { "receiveVstMidiEvent", -1 }, { "receiveVstMidiEvents", -1 },
        { "sendVstEvents", -1 },    { "sendVstMidiEvent", -1 },    { "sendVstMidiEvents", -1 },
        { "receiveVstTimeInfo", 1 }, { "conformsToWindowRules", 1 }, { "supportsViewDpiScaling", 1 },
        { "bypass", 1 },            { "openCloseAnyThread", -1 },  { "MPE", 0 },
        { "offline", 0 },           { "", 0 },                     { "BYPASS", 0 },
    };

    // Quoting the query in the failure message keeps the empty-string row readable.
    for (const auto& row : table)
        EXPECT_EQ (plugin->canDo (row.query), row.answer) << '"' << row.query << '"';
}

TEST_F (SorvelHostTest, ParametersAsTheHostSeesThem)
{
    // Rows follow parameter index; defaults are the raw stored values, not 0..1 normalised ones
    // (150 and 4500 for the corners), and floats show two decimals while the two bools show 0 or
    // 1.
    const struct
    {
        const char* name;
        float defaultValue;
        const char* display;
    } table[] = {
        { "tilt", 0.0f, "0.00" },          { "Bypass", 0.0f, "0" },      { "linear phase", 0.0f, "0" },
        { "trim", 0.0f, "0.00" },          { "low", 0.0f, "0.00" },      { "high", 0.0f, "0.00" },
        { "low_freq", 150.0f, "150.00" },  { "high_freq", 4500.0f, "4500.00" },
    };

    for (int i = 0; i < numParameters; ++i)
    {
        SCOPED_TRACE (i);
        EXPECT_EQ (plugin->getParameterName (i), table[i].name);
        // Every label is empty, so no unit text reaches the host through this opcode.
        EXPECT_EQ (plugin->getParameterLabel (i), "");
        // Exact float equality holds because defaults come back without any conversion.
        EXPECT_EQ (plugin->getParameter (i), table[i].defaultValue);
        EXPECT_EQ (plugin->getParameterDisplay (i), table[i].display);
        EXPECT_TRUE (plugin->canBeAutomated (i));
    }
}

TEST_F (SorvelHostTest, RawValuesAreStoredUnchanged)
{
    const struct
    {
        int index;
        float value;
        const char* display;
    } table[] = {
        { 6, 0.5f, "0.50" },       // a low-shelf corner of 0.5 Hz: nothing maps or clamps
        { 3, 12.0f, "12.00" },     // +12 dB of trim
        { 7, 30000.0f, "30000.00" },
        { 0, -1.0f, "-1.00" },
        { 0, 0.125f, "0.13" },     // half-way rounds away from zero
        { 4, -0.001f, "-0.00" },
        { 5, -0.0f, "0.00" },
        { 1, 0.5f, "1" },          // a bool counts as on from 0.5
        { 1, 0.49f, "0" },
        { 2, 0.7f, "1" },
    };

    // Rows run in order on one instance and each is checked right after its set; -0.001 keeps its
    // minus sign after rounding to -0.00, while -0.0 shows as 0.00.
    for (const auto& row : table)
    {
        SCOPED_TRACE (row.index);
        plugin->setParameter (row.index, row.value);
        // Out-of-range values such as 30000 Hz or -1 read back unchanged, so neither set nor get
        // clamps.
        EXPECT_EQ (plugin->getParameter (row.index), row.value);
        EXPECT_EQ (plugin->getParameterDisplay (row.index), row.display);
    }
}

TEST_F (SorvelHostTest, NonFiniteValuesAreStoredAndHarmless)
{
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();

    // NaN is checked with isnan because it never compares equal to itself.
    plugin->setParameter (0, nan);
    EXPECT_TRUE (std::isnan (plugin->getParameter (0)));
    EXPECT_EQ (plugin->getParameterDisplay (0), "nan");

    plugin->setParameter (7, inf);
    EXPECT_EQ (plugin->getParameter (7), inf);
    EXPECT_EQ (plugin->getParameterDisplay (7), "inf");

    plugin->setParameter (3, -inf);
    EXPECT_EQ (plugin->getParameterDisplay (3), "-inf");

    // A bool parameter holding NaN displays 0, the same as a value below 0.5.
    plugin->setParameter (1, nan);
    EXPECT_EQ (plugin->getParameterDisplay (1), "0");
}

TEST_F (SorvelHostTest, TextToParameter)
{
    // Text is parsed as a number and stored raw; abc and on become 0, and on a bool parameter any
    // non-zero number becomes 1, so 2 and -3 both store 1.0.
    const struct
    {
        int index;
        const char* text;
        float expected;
    } table[] = {
        { 7, "6000", 6000.0f },   { 6, "0.5", 0.5f },       { 3, "-4.25", -4.25f },
        { 0, "abc", 0.0f },       { 1, "1", 1.0f },         { 1, "0", 0.0f },
        { 2, "2", 1.0f },         { 2, "on", 0.0f },        { 1, "-3", 1.0f },
    };

    for (const auto& row : table)
    {
        SCOPED_TRACE (row.text);
        // Success is expected for every row, unparseable text included, so the return value does
        // not report a parse failure for an in-range index.
        EXPECT_TRUE (plugin->string2parameter (row.index, row.text));
        EXPECT_EQ (plugin->getParameter (row.index), row.expected);
    }
}

TEST_F (SorvelHostTest, OneProgramWithAnEmptyName)
{
    EXPECT_EQ (plugin->getProgram(), 0);
    plugin->setProgram (0);
    EXPECT_EQ (plugin->getProgram(), 0);
    EXPECT_EQ (plugin->getProgramName(), "");

    // The rename is accepted but ignored: the single program's name stays empty.
    plugin->setProgramName ("renamed");
    EXPECT_EQ (plugin->getProgramName(), "");

    ASSERT_TRUE (plugin->getProgramNameIndexed (0).has_value());
    EXPECT_EQ (*plugin->getProgramNameIndexed (0), "");
    // Only index 0 has a name; 1 and -1 give no value at all rather than an empty string.
    EXPECT_FALSE (plugin->getProgramNameIndexed (1).has_value());
    EXPECT_FALSE (plugin->getProgramNameIndexed (-1).has_value());

    // An out-of-range program index leaves the current program at 0.
    plugin->setProgram (5);
    EXPECT_EQ (plugin->getProgram(), 0);
}

TEST_F (SorvelHostTest, OnlyTwoInTwoOutIsAccepted)
{
    // Only 2 in and 2 out is accepted; mono, 2 to 6 and 1 to 2 are refused, and the final 2-to-2
    // call and the field checks show a refusal leaves the channel counts at 2 and 2.
    EXPECT_TRUE (plugin->setSpeakerArrangement (2, 2));
    EXPECT_FALSE (plugin->setSpeakerArrangement (1, 1));
    EXPECT_FALSE (plugin->setSpeakerArrangement (2, 6));
    EXPECT_FALSE (plugin->setSpeakerArrangement (1, 2));
    EXPECT_TRUE (plugin->setSpeakerArrangement (2, 2));
    EXPECT_EQ (plugin->effect().numInputs, 2);
    EXPECT_EQ (plugin->effect().numOutputs, 2);
}

TEST_F (SorvelHostTest, TailIsZeroInBothPhaseModes)
{
    plugin->startProcessing (48000.0, 512);
    EXPECT_EQ (plugin->getTailSize(), 0);

    // Parameter 2 is linear phase; after turning it on and processing two blocks, the tail and the
    // flags are read again and neither changes.
    plugin->setParameter (2, 1.0f);
    std::vector<std::vector<float>> block (2, std::vector<float> (512, 0.0f));
    plugin->processInPlace (block);
    plugin->processInPlace (block);
    EXPECT_EQ (plugin->getTailSize(), 0);
    EXPECT_EQ (plugin->effect().flags, 0x31);
}

TEST_F (SorvelHostTest, HostBypassPassesTheInputBitExact)
{
    plugin->startProcessing (44100.0, 256);
    // An answer of 1 accepts the host's bypass, matching the canDo answer for bypass.
    EXPECT_EQ (plugin->setBypass (true), 1);

    // Settings that would change the sound, linear phase included.
    plugin->setParameter (0, 1.0f);
    plugin->setParameter (2, 1.0f);
    plugin->setParameter (3, 6.0f);
    plugin->setParameter (4, -6.0f);

    // A fixed seed makes the noise, and so any failing block, reproducible.
    std::mt19937 random (7);
    std::uniform_real_distribution<float> noise (-1.0f, 1.0f);

    for (int blockIndex = 0; blockIndex < 8; ++blockIndex)
    {
        std::vector<std::vector<float>> input (2, std::vector<float> (256));
        for (auto& channel : input)
            for (auto& sample : channel)
                sample = noise (random);

        // Output starts at 99 so an untouched buffer cannot pass as a copy of the input, which
        // lies in -1..1.
        std::vector<std::vector<float>> output (2, std::vector<float> (256, 99.0f));
        plugin->process (input, output);
        // Whole-vector equality on each of eight consecutive blocks means every sample is passed
        // bit for bit with no delay, despite the gain and phase settings.
        EXPECT_EQ (output, input) << "block " << blockIndex;
    }
}

TEST_F (SorvelHostTest, BadRequestsGetDefinedAnswers)
{
    // Opcodes no plug-in knows, and indices outside every range.
    EXPECT_EQ (plugin->dispatch (9999), 0);
    EXPECT_EQ (plugin->dispatch (-5), 0);
    // Index 8 is one past the last parameter; reads there and at -1 give 0, the writes are
    // ignored, and the closing loop checks every real parameter is still finite.
    EXPECT_EQ (plugin->getParameter (8), 0.0f);
    EXPECT_EQ (plugin->getParameter (-1), 0.0f);
    plugin->setParameter (8, 1.0f);
    plugin->setParameter (-1, 1.0f);
    EXPECT_EQ (plugin->getParameterName (8), "");
    EXPECT_EQ (plugin->getParameterDisplay (1000), "");
    EXPECT_FALSE (plugin->canBeAutomated (8));
    EXPECT_FALSE (plugin->string2parameter (8, "1"));
    EXPECT_FALSE (plugin->getProgramNameIndexed (1000).has_value());

    for (int i = 0; i < numParameters; ++i)
        EXPECT_TRUE (std::isfinite (plugin->getParameter (i)));
}

TEST (SorvelEntryPoint, RefusesAHostThatGivesNoVersion)
{
    testhost::VstHostOptions options;
    // A host reporting VST version 0 must make construction throw, as the silent host above got
    // nullptr from both entry points.
    options.vstVersion = 0;
    EXPECT_THROW (VstPluginInstance (SORVEL_PLUGIN_PATH, options), std::exception);
}

TEST (SorvelEntryPoint, InstancesOpenAndCloseRepeatedly)
{
    // One library serves all twenty rounds; each round opens two instances, processes on the first
    // and closes it, then checks the second still answers.
    auto library = VstPluginLibrary::load (SORVEL_PLUGIN_PATH);

    for (int round = 0; round < 20; ++round)
    {
        VstPluginInstance first (library);
        VstPluginInstance second (library);
        first.open();
        second.open();
        first.startProcessing (48000.0, 64);
        std::vector<std::vector<float>> block (2, std::vector<float> (64, 0.25f));
        first.processInPlace (block);
        // Closed explicitly while second is still open; both destructors then run at the end of
        // the round.
        first.close();
        EXPECT_EQ (second.getEffectName(), "Sorvel");
    }
}
} // namespace
