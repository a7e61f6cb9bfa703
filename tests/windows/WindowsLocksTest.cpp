// The plug-in's two shared locks between processes of one session, as two hosts on one
// desktop share them: a second process (this program, started again as a lock holder)
// takes a lock's mutex by the name the system knows it by, as any build of ours, 32-bit or
// 64-bit, opens it; this process shows that the platform layer's handle of the lock, and a
// designed plug-in instance, wait for that mutex; then that they carry on once the holder
// gives it back or is killed while holding it. Last, how the platform layer names its
// mutexes.

#include "LoadedPluginSuite.h"
#include "WindowsPluginPlay.h"
#include "platform/NamedSemaphore.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cwchar>
#include <memory>
#include <mutex>
#include <ostream>
#include <string>
#include <thread>

#include <windows.h>
#include <shellapi.h>

namespace
{
using namespace windowstest;
using testhost::VstPluginInstance;

constexpr int blockSize = 512;

// How long a waiter must stay blocked while the other process holds the lock. A waiter
// that is not kept out returns at once, so this only has to be long enough to see that.
constexpr auto whileHeld = std::chrono::milliseconds (300);

//==============================================================================
// The lock holder, in the second process.

constexpr const wchar_t* holderFlag = L"--hold-lock";

enum HolderExit : UINT
{
    gaveItBack = 0,
    noEvents = 2,
    lockNotOpened,
    lockNotTaken,
    neverToldToLetGo
};

UINT holdLock (const wchar_t* lockName, const wchar_t* readyName, const wchar_t* letGoName)
{
    const HANDLE ready = OpenEventW (EVENT_MODIFY_STATE, FALSE, readyName);
    const HANDLE letGo = OpenEventW (SYNCHRONIZE, FALSE, letGoName);

    if (ready == nullptr || letGo == nullptr)
        return noEvents;

    const HANDLE lock = CreateMutexW (nullptr, FALSE, lockName);

    if (lock == nullptr)
        return lockNotOpened;

    const DWORD taken = WaitForSingleObject (lock, INFINITE);

    if (taken != WAIT_OBJECT_0 && taken != WAIT_ABANDONED)
        return lockNotTaken;

    SetEvent (ready);

    // Bounded, so that a holder whose test went away does not hold the lock for ever.
    const DWORD waited = WaitForSingleObject (letGo, 60000);
    ReleaseMutex (lock);
    CloseHandle (lock);
    return waited == WAIT_OBJECT_0 ? gaveItBack : neverToldToLetGo;
}

// Started as "<this program> --hold-lock <mutex> <ready event> <let-go event>", the program
// holds the mutex and ends before any test runs.
const bool ranAsLockHolder = [] {
    int argc = 0;
    LPWSTR* argv = CommandLineToArgvW (GetCommandLineW(), &argc);

    if (argv != nullptr && argc == 5 && std::wcscmp (argv[1], holderFlag) == 0)
        ExitProcess (holdLock (argv[2], argv[3], argv[4]));

    LocalFree (argv);
    return false;
}();

//==============================================================================
// The test's side.

/** This program again, in a second process, holding a named lock. */
class LockHolderProcess
{
public:
    explicit LockHolderProcess (const char* lockName)
    {
        static std::atomic<int> counter { 0 };
        const auto tag = std::to_wstring (GetCurrentProcessId()) + L"-" + std::to_wstring (++counter);
        const auto readyName = L"Local\\SorvelTestLockHolderReady-" + tag;
        const auto letGoName = L"Local\\SorvelTestLockHolderLetGo-" + tag;
        ready = CreateEventW (nullptr, TRUE, FALSE, readyName.c_str());
        letGo = CreateEventW (nullptr, TRUE, FALSE, letGoName.c_str());

        wchar_t self[MAX_PATH + 1] = {};
        GetModuleFileNameW (nullptr, self, MAX_PATH);

        std::wstring commandLine = L"\"" + std::wstring (self) + L"\" " + holderFlag + L" \"" + widened (lockName)
                                   + L"\" \"" + readyName + L"\" \"" + letGoName + L"\"";
        STARTUPINFOW startup {};
        startup.cb = sizeof (startup);
        PROCESS_INFORMATION info {};

        if (ready != nullptr && letGo != nullptr
            && CreateProcessW (self, commandLine.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup, &info))
        {
            process = info.hProcess;
            CloseHandle (info.hThread);
        }
    }

    ~LockHolderProcess()
    {
        if (process != nullptr && WaitForSingleObject (process, 0) == WAIT_TIMEOUT)
            kill();

        for (HANDLE handle : { process, ready, letGo })
            if (handle != nullptr)
                CloseHandle (handle);
    }

    LockHolderProcess (const LockHolderProcess&) = delete;
    LockHolderProcess& operator= (const LockHolderProcess&) = delete;

    /** True once the other process has the lock; false if it ended or took too long. */
    bool holdsTheLock() const
    {
        if (process == nullptr)
            return false;

        const HANDLE either[] = { ready, process };
        return WaitForMultipleObjects (2, either, FALSE, waitLimit()) == WAIT_OBJECT_0;
    }

    /** Tells it to give the lock back and waits for its end; its exit code (gaveItBack
        when all went well), or -1 when it does not end. */
    DWORD letGoAndWaitForExit()
    {
        SetEvent (letGo);

        if (WaitForSingleObject (process, waitLimit()) != WAIT_OBJECT_0)
            return static_cast<DWORD> (-1);

        DWORD code = 0;
        GetExitCodeProcess (process, &code);
        return code;
    }

    /** Ends it at once, with the lock still held, as a host that crashes. */
    void kill()
    {
        TerminateProcess (process, 99);
        WaitForSingleObject (process, waitLimit());
    }

private:
    static DWORD waitLimit() { return static_cast<DWORD> (std::chrono::milliseconds (hangLimit).count()); }

    HANDLE ready = nullptr;
    HANDLE letGo = nullptr;
    HANDLE process = nullptr;
};

/** Something run on a thread of its own, which may block; the test waits for it within
    a limit. A thread still blocked past the limit when this goes is left to the process's
    end, keeping what it works on alive. */
class BackgroundCall
{
public:
    template <typename Work>
    explicit BackgroundCall (Work work) : state (std::make_shared<State>())
    {
        thread = std::thread ([s = state, work] {
            work (*s);
            const std::lock_guard<std::mutex> lock (s->mutex);
            s->finished = true;
            s->changed.notify_all();
        });
    }

    ~BackgroundCall()
    {
        letGo();

        if (finishedWithin (hangLimit))
            thread.join();
        else
            thread.detach();
    }

    BackgroundCall (const BackgroundCall&) = delete;
    BackgroundCall& operator= (const BackgroundCall&) = delete;

    bool finishedWithin (std::chrono::milliseconds limit) const
    {
        std::unique_lock<std::mutex> lock (state->mutex);
        return state->changed.wait_for (lock, limit, [this] { return state->finished; });
    }

    bool reachedWithin (std::chrono::milliseconds limit) const
    {
        std::unique_lock<std::mutex> lock (state->mutex);
        return state->changed.wait_for (lock, limit, [this] { return state->reached; });
    }

    /** Lets work that waits for it (State::waitToLetGo) end. */
    void letGo()
    {
        const std::lock_guard<std::mutex> lock (state->mutex);
        state->mayGo = true;
        state->changed.notify_all();
    }

    struct State
    {
        void markReached()
        {
            const std::lock_guard<std::mutex> lock (mutex);
            reached = true;
            changed.notify_all();
        }

        void waitToLetGo()
        {
            std::unique_lock<std::mutex> lock (mutex);
            changed.wait (lock, [this] { return mayGo; });
        }

        std::mutex mutex;
        std::condition_variable changed;
        bool reached = false;
        bool mayGo = false;
        bool finished = false;
        BlockKind kind = BlockKind::unprocessed;
    };

    BlockKind kind() const
    {
        const std::lock_guard<std::mutex> lock (state->mutex);
        return state->kind;
    }

private:
    std::shared_ptr<State> state;
    std::thread thread;
};

/** Takes a named lock through the platform layer on a thread of its own, and holds it
    until letGo() or its end: the lock belongs to the thread that took it. */
BackgroundCall takeLock (const char* name)
{
    return BackgroundCall ([lockName = std::string (name)] (BackgroundCall::State& state) {
        sorvel::platform::NamedSemaphore lock (lockName);

        if (! lock.wait())
            return;

        state.markReached();
        state.waitToLetGo();
        lock.release();
    });
}

/** One block of noise through the plug-in on a thread of its own, as a host's audio
    thread plays it. */
BackgroundCall playBlockInBackground (std::shared_ptr<VstPluginInstance> plugin, unsigned seed)
{
    return BackgroundCall ([plugin, seed] (BackgroundCall::State& state) {
        const BlockKind kind = playBlock (*plugin, blockSize, seed);
        const std::lock_guard<std::mutex> lock (state.mutex);
        state.kind = kind;
    });
}

//==============================================================================
struct LockCase
{
    const char* label;
    const char* name;      // as the processor opens it through the platform layer
    const char* mutexName; // as the system knows it
};

void PrintTo (const LockCase& lock, std::ostream* os)
{
    *os << lock.mutexName;
}

const LockCase sharedLocks[] = {
    { "processing", "Local\\HarwenAudioPSorvel_semaphore", "Local\\HarwenAudioPSorvel_mutex" },
    { "filters", "Local\\HarwenAudioComputeFilters_semaphore", "Local\\HarwenAudioComputeFilters_mutex" },
};

class SharedLock : public testhost::LoadedPluginSuite, public ::testing::WithParamInterface<LockCase>
{
protected:
    /** An instance whose wet path is designed, played on this, the message thread. */
    static std::shared_ptr<VstPluginInstance> designedPlugin()
    {
        auto plugin = startedPlugin (library, blockSize);
        EXPECT_FALSE (playUntilWet (*plugin, blockSize, hangLimit).empty()) << "no design within the limit";
        return plugin;
    }
};

TEST_P (SharedLock, HeldByAnotherProcessKeepsThisOneWaitingUntilItIsGivenBack)
{
    LockHolderProcess holder (GetParam().mutexName);
    ASSERT_TRUE (holder.holdsTheLock());

    auto waiter = takeLock (GetParam().name);
    EXPECT_FALSE (waiter.reachedWithin (whileHeld)) << "taken while the other process held it";

    EXPECT_EQ (holder.letGoAndWaitForExit(), gaveItBack);
    EXPECT_TRUE (waiter.reachedWithin (hangLimit));
}

TEST_P (SharedLock, HeldByAnotherProcessHoldsUpTheBlocksOfADesignedInstance)
{
    const auto plugin = designedPlugin();

    LockHolderProcess holder (GetParam().mutexName);
    ASSERT_TRUE (holder.holdsTheLock());

    // This thread handles no messages meanwhile: as JUCE's message thread it would wait
    // for the lock itself in a design.
    auto block = playBlockInBackground (plugin, 77);
    EXPECT_FALSE (block.finishedWithin (whileHeld)) << "played while the other process held the lock";

    EXPECT_EQ (holder.letGoAndWaitForExit(), gaveItBack);
    ASSERT_TRUE (block.finishedWithin (hangLimit)) << "the block never ended";
    EXPECT_EQ (block.kind(), BlockKind::processed);
}

TEST_P (SharedLock, HolderKilledWhileHoldingHandsItToTheNextWaiter)
{
    LockHolderProcess holder (GetParam().mutexName);
    ASSERT_TRUE (holder.holdsTheLock());

    auto waiter = takeLock (GetParam().name);
    EXPECT_FALSE (waiter.reachedWithin (whileHeld)) << "taken while the other process held it";

    holder.kill();
    EXPECT_TRUE (waiter.reachedWithin (hangLimit)) << "a dead holder's lock must count as taken by the next";
}

TEST_P (SharedLock, HolderKilledWhileHoldingLeavesNoInstanceWaiting)
{
    const auto plugin = designedPlugin();

    LockHolderProcess holder (GetParam().mutexName);
    ASSERT_TRUE (holder.holdsTheLock());

    auto block = playBlockInBackground (plugin, 78);
    EXPECT_FALSE (block.finishedWithin (whileHeld)) << "played while the other process held the lock";

    holder.kill();
    ASSERT_TRUE (block.finishedWithin (hangLimit)) << "the block never ended";
    EXPECT_EQ (block.kind(), BlockKind::processed);

    // The instance that took the lock over left it free again...
    {
        auto after = takeLock (GetParam().name);
        ASSERT_TRUE (after.reachedWithin (hangLimit)) << "the lock was left held";
    }

    // ...so it plays on, and a new instance gets its design.
    EXPECT_EQ (playBlock (*plugin, blockSize, 79), BlockKind::processed);
    const auto fresh = startedPlugin (library, blockSize);
    EXPECT_FALSE (playUntilWet (*fresh, blockSize, hangLimit).empty());
}

INSTANTIATE_TEST_SUITE_P (BothLocks, SharedLock, ::testing::ValuesIn (sharedLocks),
                          [] (const ::testing::TestParamInfo<LockCase>& info) { return std::string (info.param.label); });

//==============================================================================
// The platform layer's mutex never takes the name it is given, which a semaphore of a
// build with semaphore locks may have.
struct NameCase
{
    const char* given;
    const char* mutexName;
};

void PrintTo (const NameCase& names, std::ostream* os)
{
    *os << names.given;
}

class MutexName : public ::testing::TestWithParam<NameCase>
{
};

TEST_P (MutexName, IsDerivedFromTheGivenNameAndLeavesThatOneFree)
{
    sorvel::platform::NamedSemaphore lock (GetParam().given);
    ASSERT_TRUE (lock.isValid());

    const HANDLE mutex = OpenMutexA (SYNCHRONIZE, FALSE, GetParam().mutexName);
    EXPECT_NE (mutex, nullptr) << "no mutex named " << GetParam().mutexName;

    const HANDLE semaphore = CreateSemaphoreA (nullptr, 1, 1, GetParam().given);
    const DWORD error = GetLastError();
    EXPECT_NE (semaphore, nullptr) << "error " << error;
    EXPECT_NE (error, static_cast<DWORD> (ERROR_ALREADY_EXISTS));

    for (HANDLE handle : { mutex, semaphore })
        if (handle != nullptr)
            CloseHandle (handle);
}

INSTANTIATE_TEST_SUITE_P (Names, MutexName,
                          ::testing::Values (NameCase { "Local\\SorvelTestNameA_semaphore", "Local\\SorvelTestNameA_mutex" },
                                             NameCase { "Local\\SorvelTestNameB", "Local\\SorvelTestNameB_mutex" },
                                             NameCase { "Local\\SorvelTestNameC_semaphore_x", "Local\\SorvelTestNameC_semaphore_x_mutex" }));
} // namespace
