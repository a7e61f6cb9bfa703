// An instance whose processing lock cannot be opened: an event already has the name of the
// lock's mutex in the session, so the system refuses a mutex of that name. Such an instance
// cannot keep its work apart from the other instances: it passes audio through untouched
// and never designs, and each switch-on by the host tries the locks again. Once the name is
// free again, a new instance in the same process works normally beside it, and a lock-less
// one that the host switches on again opens its locks and plays wet.
//
// A program of its own: the name can only be taken by an event in a session where no
// instance has opened the lock yet, so no other test may load the plug-in before.

#include "HostMessagePump.h"
#include "VstPluginInstance.h"
#include "VstPluginLibrary.h"
#include "WindowsPluginPlay.h"

#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <string>
#include <thread>
#include <utility>

#include <windows.h>

namespace
{
using namespace windowstest;
using testhost::VstPluginInstance;

// The name of the processing lock's mutex.
constexpr const char* processingLockName = "Local\\HarwenAudioPSorvel_mutex";

constexpr int blockSize = 512;

class SquattedLockName : public ::testing::Test
{
protected:
    // The name is taken before the plug-in is loaded, and the lock-less instances made and
    // switched on while it is taken; the tests hold with the name taken or freed since.
    static void SetUpTestSuite()
    {
        squatter = CreateEventA (nullptr, TRUE, FALSE, processingLockName);
        squatterWasNew = squatter != nullptr && GetLastError() != ERROR_ALREADY_EXISTS;

        library = testhost::VstPluginLibrary::load (SORVEL_PLUGIN_PATH);

        for (auto* instance : { &lockless, &otherLockless })
        {
            *instance = std::make_shared<VstPluginInstance> (library);
            (*instance)->open();
            (*instance)->setParameter (sorveltest::tilt, 1.0f);
            (*instance)->startProcessing (48000.0, blockSize);
        }
    }

    static void TearDownTestSuite()
    {
        lockless.reset();
        otherLockless.reset();
        library.reset();
        freeTheName();
    }

    void SetUp() override
    {
        ASSERT_TRUE (squatterWasNew) << "the lock's name was not free to take";
    }

    static void freeTheName()
    {
        if (squatter != nullptr)
            CloseHandle (std::exchange (squatter, nullptr));
    }

    static inline HANDLE squatter = nullptr;
    static inline bool squatterWasNew = false;
    static inline std::shared_ptr<testhost::VstPluginLibrary> library;
    static inline std::shared_ptr<VstPluginInstance> lockless;
    static inline std::shared_ptr<VstPluginInstance> otherLockless;
};

struct Settings
{
    const char* label;
    float tilt, linearPhase, trim, low, high;
    double sampleRate;
    int blockSize;
};

// Every one of these changes the sound of an instance that works.
const Settings settingsTable[] = {
    { "tilt up, minimum phase", 1.0f, 0.0f, 0.0f, 0.0f, 0.0f, 48000.0, 512 },
    { "tilt down, linear phase", -0.7f, 1.0f, 0.0f, 0.0f, 0.0f, 48000.0, 512 },
    { "trim and shelves, no tilt", 0.0f, 0.0f, 6.0f, 4.0f, -5.0f, 44100.0, 256 },
    { "everything, linear phase, longer blocks", -1.0f, 1.0f, -3.0f, -6.0f, 6.0f, 96000.0, 2048 },
};

// Every switch-on below tries the locks again, and finds the name still taken.
TEST_F (SquattedLockName, InstanceWithoutItsLockPassesEveryBlockThroughBitExact)
{
    unsigned seed = 1;

    for (const auto& settings : settingsTable)
    {
        SCOPED_TRACE (settings.label);

        lockless->suspend();
        lockless->setParameter (sorveltest::tilt, settings.tilt);
        lockless->setParameter (sorveltest::linPhase, settings.linearPhase);
        lockless->setParameter (sorveltest::trim, settings.trim);
        lockless->setParameter (sorveltest::low, settings.low);
        lockless->setParameter (sorveltest::high, settings.high);
        lockless->startProcessing (settings.sampleRate, settings.blockSize);

        // Each block lets the message thread run whatever design was asked for: none must
        // come, and no block may be touched.
        for (int b = 0; b < 30; ++b, ++seed)
        {
            const auto in = noiseBlock (settings.blockSize, seed);
            Channels out;
            lockless->process (in, out);
            ASSERT_TRUE (out == in) << "block " << b << " came out " << nameOf (classify (in, out));
            std::this_thread::sleep_for (std::chrono::milliseconds (1));
        }
    }
}

// The lock-less instance here was switched on only while the name was taken.
TEST_F (SquattedLockName, OnceTheNameIsFreeANewInstanceWorksBesideTheLocklessOne)
{
    freeTheName();

    const auto working = startedPlugin (library, blockSize);
    ASSERT_FALSE (playUntilWet (*working, blockSize, hangLimit).empty()) << "no design within the limit";

    // Played in turns: neither changes what the other does.
    for (unsigned b = 0; b < 20; ++b)
    {
        EXPECT_EQ (playBlock (*working, blockSize, 500 + b), BlockKind::processed) << "block " << b;
        EXPECT_EQ (playBlock (*otherLockless, blockSize, 900 + b), BlockKind::unprocessed) << "block " << b;
    }

    // A lock-less instance may go first: the working one keeps its locks and designs.
    otherLockless->close();
    EXPECT_EQ (playBlock (*working, blockSize, 1000), BlockKind::processed);

    working->suspend();
    working->setSampleRate (44100.0);
    working->resume();
    EXPECT_FALSE (playUntilWet (*working, blockSize, hangLimit).empty()) << "no new design after a rate change";
}

// The lock-less instance here was last switched on while the name was taken.
TEST_F (SquattedLockName, OnceTheNameIsFreeALocklessInstanceSwitchedOnAgainOpensItsLocksAndPlaysWet)
{
    freeTheName();

    lockless->setParameter (sorveltest::tilt, 1.0f);
    lockless->setParameter (sorveltest::linPhase, 0.0f);
    lockless->setParameter (sorveltest::trim, 0.0f);
    lockless->setParameter (sorveltest::low, 0.0f);
    lockless->setParameter (sorveltest::high, 0.0f);

    // Blocks alone do not open the locks: only a switch-on does.
    for (unsigned b = 0; b < 5; ++b)
    {
        const auto in = noiseBlock (blockSize, 10 + b);
        Channels out;
        lockless->process (in, out);
        EXPECT_TRUE (out == in) << "block " << b << " came out " << nameOf (classify (in, out));
    }

    lockless->suspend();
    lockless->startProcessing (48000.0, blockSize);
    ASSERT_FALSE (playUntilWet (*lockless, blockSize, hangLimit).empty()) << "no design after the switch-on";

    // A new instance designs and plays beside it.
    const auto working = startedPlugin (library, blockSize);
    ASSERT_FALSE (playUntilWet (*working, blockSize, hangLimit).empty()) << "no design for a new instance";

    for (unsigned b = 0; b < 10; ++b)
    {
        EXPECT_EQ (playBlock (*lockless, blockSize, 2000 + b), BlockKind::processed) << "block " << b;
        EXPECT_EQ (playBlock (*working, blockSize, 3000 + b), BlockKind::processed) << "block " << b;
    }
}
} // namespace
