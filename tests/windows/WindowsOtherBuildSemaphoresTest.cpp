// Semaphores under the names that a build using semaphores for the shared locks gives
// them, as such a build (an older one of ours among them) leaves them in the session. The
// session keeps one namespace for named objects of every type; our locks are mutexes under
// names of their own, so our instances open them beside such semaphores, never wait for
// them, and leave that build free to make its semaphores while ours are open.
//
// A program of its own: the semaphores must be there before the plug-in is loaded, and
// before any instance opens its locks in the session.

#include "VstPluginInstance.h"
#include "VstPluginLibrary.h"
#include "WindowsPluginPlay.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <utility>

#include <windows.h>

namespace
{
using namespace windowstest;
using testhost::VstPluginInstance;

constexpr int blockSize = 512;

const char* const semaphoreNames[] = { "Local\\HarwenAudioPSorvel_semaphore",
                                       "Local\\HarwenAudioComputeFilters_semaphore" };

class OtherBuildsSemaphores : public ::testing::Test
{
protected:
    // Made held (count 0), as a holder of the other build leaves them, before the load.
    static void SetUpTestSuite()
    {
        madeFirst = true;

        for (int i = 0; i < 2; ++i)
        {
            semaphores[i] = CreateSemaphoreA (nullptr, 0, 1, semaphoreNames[i]);
            madeFirst = madeFirst && semaphores[i] != nullptr && GetLastError() != ERROR_ALREADY_EXISTS;
        }

        library = testhost::VstPluginLibrary::load (SORVEL_PLUGIN_PATH);
    }

    static void TearDownTestSuite()
    {
        library.reset();

        for (auto& semaphore : semaphores)
            if (semaphore != nullptr)
                CloseHandle (std::exchange (semaphore, nullptr));
    }

    void SetUp() override
    {
        ASSERT_TRUE (madeFirst) << "the semaphores' names were not free to take";
    }

    /** Takes (count 0) or gives back (count 1) each semaphore; either is a no-op when it
        is in that state already. */
    static void setHeld (bool held)
    {
        for (HANDLE semaphore : semaphores)
        {
            if (held)
                WaitForSingleObject (semaphore, 0);
            else
                ReleaseSemaphore (semaphore, 1, nullptr);
        }
    }

    /** True when every semaphore is held (count 0), or every one free. Leaves them so. */
    static bool allAre (bool held)
    {
        for (HANDLE semaphore : semaphores)
        {
            const bool taken = WaitForSingleObject (semaphore, 0) == WAIT_OBJECT_0;

            if (taken)
                ReleaseSemaphore (semaphore, 1, nullptr);

            if (taken == held)
                return false;
        }

        return true;
    }

    static inline HANDLE semaphores[2] = {};
    static inline bool madeFirst = false;
    static inline std::shared_ptr<testhost::VstPluginLibrary> library;
};

struct SemaphoreState
{
    const char* label;
    bool held;
};

// First in the suite: the first instance of the session opens its locks with the
// semaphores already there.
TEST_F (OtherBuildsSemaphores, AnInstanceDesignsAndPlaysWetBesideThemHeldOrFree)
{
    for (const auto& state : { SemaphoreState { "held", true }, SemaphoreState { "free", false } })
    {
        SCOPED_TRACE (state.label);
        setHeld (state.held);

        const auto plugin = startedPlugin (library, blockSize);
        ASSERT_FALSE (playUntilWet (*plugin, blockSize, hangLimit).empty()) << "no design within the limit";

        for (unsigned b = 0; b < 10; ++b)
            EXPECT_EQ (playBlock (*plugin, blockSize, 100 + b), BlockKind::processed) << "block " << b;

        // Neither taken nor given back by our instance.
        EXPECT_TRUE (allAre (state.held));
    }
}

TEST_F (OtherBuildsSemaphores, TheOtherBuildCanMakeItsSemaphoresOnceOurLocksAreOpen)
{
    // Gone with their last handle: this time our instance opens its locks first.
    for (auto& semaphore : semaphores)
        CloseHandle (std::exchange (semaphore, nullptr));

    const auto plugin = startedPlugin (library, blockSize);
    ASSERT_FALSE (playUntilWet (*plugin, blockSize, hangLimit).empty()) << "no design within the limit";

    for (int i = 0; i < 2; ++i)
    {
        semaphores[i] = CreateSemaphoreA (nullptr, 0, 1, semaphoreNames[i]);
        const DWORD error = GetLastError();

        EXPECT_NE (semaphores[i], nullptr) << semaphoreNames[i] << ": error " << error;
        EXPECT_NE (error, static_cast<DWORD> (ERROR_ALREADY_EXISTS)) << semaphoreNames[i];
    }

    // And our instance neither waits for them nor stops.
    for (unsigned b = 0; b < 5; ++b)
        EXPECT_EQ (playBlock (*plugin, blockSize, 200 + b), BlockKind::processed) << "block " << b;
}
} // namespace
