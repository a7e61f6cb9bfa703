// Sorvel.dll as Windows sees it: its entry point by ordinal, its version resource read
// through the system's version API, and the host rule for executables in a "WaveLab"
// folder. CTest also runs a copy of this program from such a folder, with
// SORVEL_TEST_EXPECT_HOST_RULE set, for the host rule test alone.

#include "HostMessagePump.h"
#include "HostRuleCheck.h"
#include "LoadedPluginSuite.h"
#include "WindowsPluginPlay.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include <windows.h>

namespace
{
using namespace windowstest;
using testhost::VstPluginInstance;
using EntryPoint = Vst2::AEffect* (*) (Vst2::audioMasterCallback);

class WindowsDllTest : public testhost::LoadedPluginSuite
{
protected:
    static void* exportAtOrdinal (WORD ordinal)
    {
        return reinterpret_cast<void*> (GetProcAddress (static_cast<HMODULE> (library->handle()), MAKEINTRESOURCEA (ordinal)));
    }
};

//==============================================================================
TEST_F (WindowsDllTest, OrdinalsOneAndTwoAreTheEntryPointUnderBothNamesAndThereIsNoThird)
{
    void* const entry = library->symbol ("VSTPluginMain");
    ASSERT_NE (entry, nullptr);

    EXPECT_EQ (library->symbol ("main"), entry);
    EXPECT_EQ (exportAtOrdinal (1), entry);
    EXPECT_EQ (exportAtOrdinal (2), entry);
    EXPECT_EQ (exportAtOrdinal (3), nullptr);
}

// A host that answers the version query and nothing else.
std::atomic<int> versionQueries { 0 };

Vst2::VstIntPtr VSTCALLBACK versionOnlyHost (Vst2::AEffect*, Vst2::VstInt32 opcode, Vst2::VstInt32, Vst2::VstIntPtr, void*, float)
{
    if (opcode != Vst2::audioMasterVersion)
        return 0;

    ++versionQueries;
    return kVstVersion;
}

TEST_F (WindowsDllTest, EntryPointReachedByOrdinalTwoMakesAWorkingEffect)
{
    const auto entry = reinterpret_cast<EntryPoint> (exportAtOrdinal (2));
    ASSERT_NE (entry, nullptr);

    versionQueries = 0;
    Vst2::AEffect* const effect = entry (&versionOnlyHost);
    ASSERT_NE (effect, nullptr);
    EXPECT_GT (versionQueries.load(), 0);
    EXPECT_EQ (effect->magic, Vst2::kEffectMagic);
    EXPECT_EQ (effect->uniqueID, CCONST ('I', '0', 'c', 'a'));

    const auto call = [effect] (Vst2::VstInt32 opcode, Vst2::VstIntPtr value = 0, void* ptr = nullptr, float opt = 0.0f) {
        testhost::pumpWindowMessages();
        return effect->dispatcher (effect, opcode, 0, value, ptr, opt);
    };

    call (Vst2::effOpen);

    char name[Vst2::kVstMaxEffectNameLen + 1] = {};
    call (Vst2::effGetEffectName, 0, name);
    EXPECT_STREQ (name, "Sorvel");

    // Working: it designs its filters and its blocks come out through the wet path.
    constexpr int blockSize = 512;
    effect->setParameter (effect, sorveltest::tilt, 1.0f);
    call (Vst2::effSetSampleRate, 0, nullptr, 48000.0f);
    call (Vst2::effSetBlockSize, blockSize);
    call (Vst2::effMainsChanged, 1);

    bool wet = false;
    const auto deadline = std::chrono::steady_clock::now() + hangLimit;

    for (unsigned seed = 1; ! wet && std::chrono::steady_clock::now() < deadline; ++seed)
    {
        auto in = noiseBlock (blockSize, seed);
        Channels out (2, soundtest::Signal (blockSize));
        float* ins[] = { in[0].data(), in[1].data() };
        float* outs[] = { out[0].data(), out[1].data() };

        testhost::pumpWindowMessages();
        effect->processReplacing (effect, ins, outs, blockSize);
        wet = classify (in, out) == BlockKind::processed;
    }

    EXPECT_TRUE (wet) << "no design within the limit";

    call (Vst2::effMainsChanged, 0);
    call (Vst2::effClose);
}

//==============================================================================
class VersionResource : public WindowsDllTest
{
protected:
    void SetUp() override
    {
        const auto path = widened (SORVEL_PLUGIN_PATH);
        DWORD ignored = 0;
        const DWORD size = GetFileVersionInfoSizeW (path.c_str(), &ignored);
        ASSERT_GT (size, 0u) << "no version resource, error " << GetLastError();

        data.resize (size);
        ASSERT_TRUE (GetFileVersionInfoW (path.c_str(), 0, size, data.data())) << "error " << GetLastError();
    }

    /** The value at a path of the resource; null if there is none. */
    const void* query (const wchar_t* subBlock, UINT& length)
    {
        void* value = nullptr;
        length = 0;
        return VerQueryValueW (data.data(), subBlock, &value, &length) ? value : nullptr;
    }

    std::vector<BYTE> data;
};

TEST_F (VersionResource, OneTranslationUsEnglishInCodePage1252)
{
    UINT length = 0;
    const auto* translation = static_cast<const WORD*> (query (L"\\VarFileInfo\\Translation", length));
    ASSERT_NE (translation, nullptr);
    ASSERT_EQ (length, 2 * sizeof (WORD));
    EXPECT_EQ (translation[0], 0x0409);
    EXPECT_EQ (translation[1], 1252);
}

TEST_F (VersionResource, StringsOfTheUsEnglishTable)
{
    const struct
    {
        const wchar_t* key;
        const char* expected;
    } strings[] = {
        { L"CompanyName", "Tessary Harwen Audio" },
        { L"FileDescription", "Sorvel" },
        { L"FileVersion", "1.0.0" },
        { L"ProductName", "Sorvel" },
        { L"ProductVersion", "1.0.0" },
    };

    for (const auto& string : strings)
    {
        const std::wstring path = std::wstring (L"\\StringFileInfo\\040904E4\\") + string.key;
        SCOPED_TRACE (narrowed (path.c_str()));

        UINT length = 0;
        const auto* value = static_cast<const wchar_t*> (query (path.c_str(), length));
        ASSERT_NE (value, nullptr);
        // length counts characters, the terminating zero included when there is one.
        EXPECT_EQ (narrowed (value, static_cast<int> (wcsnlen (value, length))), string.expected);
    }
}

TEST_F (VersionResource, FixedFileVersionIsOneAndFixedProductVersionZero)
{
    UINT length = 0;
    const auto* fixed = static_cast<const VS_FIXEDFILEINFO*> (query (L"\\", length));
    ASSERT_NE (fixed, nullptr);
    ASSERT_GE (length, sizeof (VS_FIXEDFILEINFO));

    EXPECT_EQ (fixed->dwSignature, 0xFEEF04BDu);
    EXPECT_EQ (fixed->dwFileVersionMS, MAKELONG (0, 1));   // 1.0
    EXPECT_EQ (fixed->dwFileVersionLS, 0u);                 // .0.0
    EXPECT_EQ (fixed->dwProductVersionMS, 0u);
    EXPECT_EQ (fixed->dwProductVersionLS, 0u);
}

//==============================================================================
TEST_F (WindowsDllTest, HostRuleDesignsOnTheAskingThreadOnlyFromAWaveLabFolder)
{
    const bool ruleExpected = std::getenv ("SORVEL_TEST_EXPECT_HOST_RULE") != nullptr;
    ASSERT_EQ (sorveltest::runningAsWavelab(), ruleExpected) << sorvel::platform::hostExecutablePath();

    constexpr int blockSize = 512;
    auto plugin = startedPlugin (library, blockSize);

    // Played on a thread of its own while this one, JUCE's message thread, handles no
    // messages: a design that waits for the message thread cannot run meanwhile.
    std::vector<BlockKind> kinds;
    std::thread audio ([&] {
        for (unsigned b = 0; b < 8; ++b)
            kinds.push_back (playBlock (*plugin, blockSize, 100 + b));
    });
    audio.join();

    if (ruleExpected)
    {
        // The first block regrows the buffers and leaves at the rate gate; both asked for a
        // design, which ran there and then.
        for (std::size_t b = 1; b < kinds.size(); ++b)
            EXPECT_EQ (kinds[b], BlockKind::processed) << "block " << b;
    }
    else
    {
        for (std::size_t b = 0; b < kinds.size(); ++b)
            EXPECT_NE (kinds[b], BlockKind::processed) << "block " << b;

        // The design comes as soon as the message thread handles its messages.
        EXPECT_FALSE (playUntilWet (*plugin, blockSize, hangLimit).empty());
    }
}
} // namespace
