// Save and restore through a VST 2 host's chunk calls, program chunk and bank chunk alike.

#include "ChunkBytes.h"
#include "VstPluginInstance.h"
#include "VstPluginLibrary.h"

#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <memory>

using testhost::VstPluginInstance;
using testhost::VstPluginLibrary;

namespace
{
constexpr int numParameters = 8;
using Values = std::array<float, numParameters>;

// Each test runs once per chunk kind, program and bank, named Program or Bank by the instantiation
// at the end.
class StateHostTest : public ::testing::TestWithParam<VstPluginInstance::ChunkKind>
{
protected:
    // The plugin library is loaded once for the whole suite and shared by every instance a test
    // opens. TearDownTestSuite drops the suite's reference to it.
    static void SetUpTestSuite() { library = VstPluginLibrary::load (SORVEL_PLUGIN_PATH); }
    static void TearDownTestSuite() { library.reset(); }

    static std::unique_ptr<VstPluginInstance> openInstance()
    {
        auto instance = std::make_unique<VstPluginInstance> (library);
        instance->open();
        return instance;
    }

    static Values valuesOf (const VstPluginInstance& instance)
    {
        Values values {};

        for (int i = 0; i < numParameters; ++i)
            values[static_cast<size_t> (i)] = instance.getParameter (i);

        return values;
    }

    static inline std::shared_ptr<VstPluginLibrary> library;
};

TEST_P (StateHostTest, NewInstanceHandsOutTheDefaultChunk)
{
    const auto plugin = openInstance();

    // A fresh instance's chunk must equal, byte for byte, the frame around the default text for
    // either kind.
    EXPECT_EQ (plugin->getChunk (GetParam()),
               chunkbytes::frame (R"(<Params tilt="0" bypass="0" lin_phase="0" trim="0" low="0" high="0" low_freq="150" high_freq="4500"/>)"));
}

TEST_P (StateHostTest, FreshInstanceRestoredFromTheChunkHasTheSameParameters)
{
    const Values set { 0.3f, 0.7f, 1.0f, -5.5f, 12.0f, -0.25f, 0.5f, 15000.0f };
    // Only index 1 differs from set: bypass at 0.7 comes back as 1.0, while lin_phase is already
    // 1.0.
    const Values restored { 0.3f, 1.0f, 1.0f, -5.5f, 12.0f, -0.25f, 0.5f, 15000.0f };   // switches as 1 or 0

    const auto source = openInstance();

    for (int i = 0; i < numParameters; ++i)
        source->setParameter (i, set[static_cast<size_t> (i)]);

    const auto chunk = source->getChunk (GetParam());

    const auto target = openInstance();
    target->setChunk (chunk, GetParam());

    EXPECT_EQ (valuesOf (*target), restored);
    // Saving the restored instance must give back the same bytes, so the round trip loses nothing
    // the chunk holds.
    EXPECT_EQ (target->getChunk (GetParam()), chunk);
}

TEST_P (StateHostTest, HostIsToldOfExactlyTheRestoredParameters)
{
    const auto plugin = openInstance();
    // Cleared so that callbacks made while opening the instance do not count.
    plugin->callbacks().clear();

    plugin->setChunk (chunkbytes::frame (R"(<Params low_freq="300" high_freq="3000"/>)"), GetParam());

    const auto automation = plugin->callbacks().eventsWithOpcode (Vst2::audioMasterAutomate);
    // Indices 6 and 7 are low_freq and high_freq, in index order. opt carries the plain value, 300
    // rather than a normalised one.
    ASSERT_EQ (automation.size(), 2u);
    EXPECT_EQ (automation[0].index, 6);
    EXPECT_EQ (automation[0].opt, 300.0f);
    EXPECT_EQ (automation[1].index, 7);
    EXPECT_EQ (automation[1].opt, 3000.0f);
}

TEST_P (StateHostTest, BadChunkChangesNothing)
{
    const auto plugin = openInstance();
    plugin->setParameter (0, 0.5f);
    const auto before = valuesOf (*plugin);
    plugin->callbacks().clear();

    // A length of 0, an element never closed, and the magic's four bytes alone with no length
    // field.
    for (const auto& chunk : { chunkbytes::frame (R"(<Params tilt="1"/>)", 0u),
                               chunkbytes::frame (R"(<Params tilt="1">)"),
                               std::vector<std::uint8_t> { 0x56, 0x43, 0x32, 0x21 } })
        plugin->setChunk (chunk, GetParam());

    EXPECT_EQ (valuesOf (*plugin), before);
    // Not a single automation call may reach the host, not even one repeating an old value.
    EXPECT_EQ (plugin->callbacks().count (Vst2::audioMasterAutomate), 0u);
}

INSTANTIATE_TEST_SUITE_P (Chunks, StateHostTest,
                          ::testing::Values (VstPluginInstance::ChunkKind::program, VstPluginInstance::ChunkKind::bank),
                          [] (const auto& info) { return info.param == VstPluginInstance::ChunkKind::program ? "Program" : "Bank"; });
} // namespace
