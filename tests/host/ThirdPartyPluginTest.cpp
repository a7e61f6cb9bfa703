// Cross-checks the test host, and with it our VST 2 interface declarations, against
// plug-ins built by others with their own declarations of the interface (Debian's
// dpf-plugins-vst). If a field offset or an opcode number of ours were off, these
// plug-ins would answer nonsense or crash here, not only in a real DAW.

#include <dlfcn.h>
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <filesystem>
#include <stdexcept>
#include <string>
#include <vector>

#include "VstPluginInstance.h"

namespace
{
using testhost::VstPluginInstance;
using testhost::VstPluginLibrary;

const std::string equaliserPath = "/usr/lib/vst/3BandEQ-vst.so";   // stereo effect, exports only "main"
const std::string synthPath = "/usr/lib/vst/Kars-vst.so";          // MIDI synth, one output

#define SKIP_IF_ABSENT(path)                                                          \
    if (! std::filesystem::exists (path))                                             \
    {                                                                                 \
        GTEST_SKIP() << path << " not installed (package dpf-plugins-vst)";           \
    }

// The shared object a code address belongs to.
const void* objectBaseOf (const void* address)
{
    Dl_info info {};
    return dladdr (address, &info) != 0 ? info.dli_fbase : nullptr;
}

std::vector<std::vector<float>> sineChannels (int numChannels, int numFrames)
{
    std::vector<std::vector<float>> channels (static_cast<std::size_t> (numChannels), std::vector<float> (static_cast<std::size_t> (numFrames)));

    for (auto& channel : channels)
        for (std::size_t i = 0; i < channel.size(); ++i)
            channel[i] = 0.5f * std::sin (0.05f * static_cast<float> (i));

    return channels;
}

double energyOf (const std::vector<std::vector<float>>& channels)
{
    double sum = 0.0;

    for (const auto& channel : channels)
        for (float sample : channel)
            sum += static_cast<double> (sample) * sample;

    return sum;
}

TEST (ThirdPartyPlugin, LoadsThroughTheOldEntryNameAndReportsItsIdentity)
{
    SKIP_IF_ABSENT (equaliserPath);

    VstPluginInstance plugin (equaliserPath);

    EXPECT_EQ (plugin.library()->entryPointName(), "main");
    EXPECT_EQ (plugin.effect().magic, 0x56737450);
    EXPECT_EQ (plugin.getEffectName(), "3 Band EQ");
    EXPECT_EQ (plugin.getVendorString(), "DISTRHO");
    EXPECT_EQ (plugin.getProductString(), "3BandEQ");
    EXPECT_EQ (plugin.getPlugCategory(), Vst2::kPlugCategEffect);
    EXPECT_EQ (plugin.effect().numInputs, 2);
    EXPECT_EQ (plugin.effect().numOutputs, 2);
    EXPECT_EQ (plugin.dispatch (Vst2::effGetVstVersion), 2400);

    // The plug-in asked our callback for the host's version before it returned its record.
    const auto versionQueries = plugin.callbacks().eventsWithOpcode (Vst2::audioMasterVersion);
    ASSERT_FALSE (versionQueries.empty());
}

// Every field of the effect record, read at our offsets, agrees with what the plug-in
// says through its dispatcher or with what its flags promise.
TEST (ThirdPartyPlugin, EffectRecordFieldsSitWhereThePluginPutThem)
{
    SKIP_IF_ABSENT (equaliserPath);

    VstPluginInstance plugin (equaliserPath);
    plugin.open();
    const auto& effect = plugin.effect();

    const void* libraryBase = objectBaseOf (dlsym (plugin.library()->handle(), "main"));
    ASSERT_NE (libraryBase, nullptr);

    EXPECT_EQ (objectBaseOf (reinterpret_cast<const void*> (effect.dispatcher)), libraryBase);
    EXPECT_EQ (objectBaseOf (reinterpret_cast<const void*> (effect.setParameter)), libraryBase);
    EXPECT_EQ (objectBaseOf (reinterpret_cast<const void*> (effect.getParameter)), libraryBase);
    EXPECT_EQ (objectBaseOf (reinterpret_cast<const void*> (effect.processReplacing)), libraryBase);

    EXPECT_NE (effect.flags & Vst2::effFlagsCanReplacing, 0);
    EXPECT_EQ (effect.flags & Vst2::effFlagsCanDoubleReplacing, 0);
    EXPECT_EQ (effect.processDoubleReplacing, nullptr);
    EXPECT_EQ (effect.flags & Vst2::effFlagsIsSynth, 0);

    EXPECT_EQ (effect.uniqueID, CCONST ('D', '3', 'E', 'Q'));
    EXPECT_EQ (effect.version, plugin.getVendorVersion());
    EXPECT_EQ (effect.initialDelay, 0);
    EXPECT_EQ (effect.numPrograms, 1);

    ASSERT_EQ (effect.numParams, 6);
    const std::vector<std::string> names { "Low", "Mid", "High", "Master", "Low-Mid Freq", "Mid-High Freq" };

    for (int i = 0; i < effect.numParams; ++i)
    {
        EXPECT_EQ (plugin.getParameterName (i), names[static_cast<std::size_t> (i)]) << "parameter " << i;
        EXPECT_TRUE (plugin.canBeAutomated (i)) << "parameter " << i;
    }

    EXPECT_EQ (plugin.getParameterLabel (0), "dB");
    EXPECT_EQ (plugin.getParameterLabel (4), "Hz");
}

TEST (ThirdPartyPlugin, ParameterValuesRoundTripThroughTheRecordsFunctions)
{
    SKIP_IF_ABSENT (equaliserPath);

    VstPluginInstance plugin (equaliserPath);
    plugin.open();

    const auto before = plugin.getParameterDisplay (3);
    plugin.setParameter (3, 0.25f);

    EXPECT_FLOAT_EQ (plugin.getParameter (3), 0.25f);
    EXPECT_NE (plugin.getParameterDisplay (3), before);
}

// Two instances from one load: one processed in place, one with separate buffers,
// must give the same audio.
TEST (ThirdPartyPlugin, ProcessesInPlaceAndWithSeparateBuffersAlike)
{
    SKIP_IF_ABSENT (equaliserPath);

    const auto library = VstPluginLibrary::load (equaliserPath);
    VstPluginInstance inPlace (library);
    VstPluginInstance separate (library);

    for (auto* plugin : { &inPlace, &separate })
    {
        plugin->open();
        plugin->startProcessing (48000.0, 256);
    }

    const auto input = sineChannels (2, 256);

    for (int block = 0; block < 4; ++block)
    {
        auto processedInPlace = input;
        inPlace.processInPlace (processedInPlace);

        std::vector<std::vector<float>> output;
        separate.process (input, output);

        ASSERT_EQ (output.size(), 2u);
        EXPECT_EQ (processedInPlace, output) << "block " << block;

        for (const auto& channel : output)
            for (float sample : channel)
                ASSERT_TRUE (std::isfinite (sample));

        // Flat at its defaults: about the input's energy.
        EXPECT_NEAR (energyOf (output), energyOf (input), 0.1 * energyOf (input));
    }

    EXPECT_DOUBLE_EQ (inPlace.timeInfo().samplePos, 4 * 256.0);
}

// A MIDI note sent as VstEvents starts sounding exactly at its delta frame: the event
// block and the MIDI event are laid out as the synth expects.
TEST (ThirdPartyPlugin, SynthPlaysANoteAtItsDeltaFrame)
{
    SKIP_IF_ABSENT (synthPath);

    VstPluginInstance synth (synthPath);
    ASSERT_NE (synth.effect().flags & Vst2::effFlagsIsSynth, 0);
    ASSERT_EQ (synth.effect().numInputs, 0);
    ASSERT_EQ (synth.effect().numOutputs, 1);

    synth.open();
    synth.startProcessing (48000.0, 512);

    const std::vector<std::vector<float>> noInputs;
    std::vector<std::vector<float>> output (1, std::vector<float> (512));
    synth.process (noInputs, output);
    EXPECT_EQ (energyOf (output), 0.0);

    Vst2::VstMidiEvent noteOn {};
    noteOn.type = Vst2::kVstMidiType;
    noteOn.byteSize = sizeof (noteOn);
    noteOn.deltaFrames = 10;
    noteOn.midiData[0] = static_cast<char> (0x90);
    noteOn.midiData[1] = 60;
    noteOn.midiData[2] = 100;

    Vst2::VstEvents events {};
    events.numEvents = 1;
    events.events[0] = reinterpret_cast<Vst2::VstEvent*> (&noteOn);
    synth.dispatch (Vst2::effProcessEvents, 0, 0, &events);

    synth.process (noInputs, output);

    for (std::size_t i = 0; i < 10; ++i)
        EXPECT_EQ (output[0][i], 0.0f) << "sample " << i;

    EXPECT_NE (output[0][10], 0.0f);
    EXPECT_GT (energyOf (output), 1.0);
}

// The plug-in fills our VstParameterProperties: name into the label, the switch flag
// of its on/off parameter into flags, and nothing past the end of our structure.
TEST (ThirdPartyPlugin, FillsParameterPropertiesInsideOurStructure)
{
    SKIP_IF_ABSENT (synthPath);

    VstPluginInstance synth (synthPath);
    synth.open();

    constexpr unsigned char untouched = 0xab;
    std::vector<unsigned char> buffer (2 * sizeof (Vst2::VstParameterProperties), untouched);

    ASSERT_EQ (synth.dispatch (Vst2::effGetParameterProperties, 0, 0, buffer.data()), 1);

    Vst2::VstParameterProperties properties;
    std::memcpy (&properties, buffer.data(), sizeof (properties));
    EXPECT_STREQ (properties.label, "Sustain");
    EXPECT_EQ (properties.flags, Vst2::kVstParameterIsSwitch);

    for (std::size_t i = sizeof (Vst2::VstParameterProperties); i < buffer.size(); ++i)
        ASSERT_EQ (buffer[i], untouched) << "byte " << i << " written past the structure";
}

TEST (TestHostLoading, RefusesFilesThatAreNoPlugIns)
{
    EXPECT_THROW (VstPluginLibrary::load ("/nonexistent/plugin.so"), std::runtime_error);

    // A real shared library without a VST 2 entry point.
    const std::string libmPath = "/lib/x86_64-linux-gnu/libm.so.6";

    if (std::filesystem::exists (libmPath))
    {
        EXPECT_THROW (VstPluginLibrary::load (libmPath), std::runtime_error);
    }
}

} // namespace
