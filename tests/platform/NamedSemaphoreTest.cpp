/*
 * Tests a named binary lock that excludes threads, separate handles and separate processes alike.
 * The tests cover blocking until release, release from a thread other than the holder, freeing
 * when a holder is killed or closes its handle, the mapping of names to .lock files, and the
 * refusal of unsafe directories and symlinked lock files. Pipe, Actor and SharedMemory let a test
 * signal between actors, run a body on a detached thread or in a forked child with a bounded wait,
 * and count events across forks. Each test gets a fresh root containing a private runtime
 * directory and a sticky, world-writable fallback parent, which the fixture's open passes to every
 * handle.
 */
#include "platform/NamedSemaphore.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cctype>
#include <condition_variable>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <new>
#include <optional>
#include <ostream>
#include <string>
#include <thread>
#include <vector>

#include <fcntl.h>
#include <poll.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace
{

using sorvel::platform::NamedSemaphore;
using namespace std::chrono_literals;
namespace fs = std::filesystem;

// Correctness never depends on these: the first only gives a wrong
// implementation time to show itself, the second only turns a hang into a failure.
constexpr auto blockedWindow = 200ms;
constexpr auto generousTimeout = 20s;

// A uid other than the test's, used to own foreign directories and as the identity of children
// that drop root.
constexpr uid_t otherUid = 65534;

std::string uniqueName(const std::string& tag)
{
    // The pid separates concurrent runs and the counter separates names within one run. The
    // counter is not atomic, so names are made on the test's own thread.
    static int counter = 0;
    return "Local\\SorvelTest_" + tag + "_" + std::to_string(getpid()) + "_" + std::to_string(++counter);
}

// One-way signal between threads or processes.
class Pipe
{
public:
    Pipe()
    {
        // O_CLOEXEC keeps the pipe out of any program a child execs. On failure both ends stay -1,
        // so signal and received simply fail and the waiting side times out.
        if (pipe2(fds, O_CLOEXEC) != 0)
            fds[0] = fds[1] = -1;
    }
    ~Pipe()
    {
        for (const int fd : fds)
            if (fd >= 0)
                ::close(fd);
    }
    Pipe(const Pipe&) = delete;
    Pipe& operator= (const Pipe&) = delete;

    void signal()
    {
        const char byte = 'x';
        // Retries only when a signal interrupts the write; any other error is dropped.
        while (write(fds[1], &byte, 1) < 0 && errno == EINTR) {}
    }

    // True when a signal came within the timeout.
    template <typename Duration>
    bool received(Duration timeout)
    {
        pollfd p { fds[0], POLLIN, 0 };
        const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(timeout).count();
        // Exactly one descriptor is polled, so any result other than 1 means a timeout (0) or an
        // error (-1).
        if (poll(&p, 1, static_cast<int>(ms)) != 1)
            return false;
        char byte = 0;
        // Consumes the byte, so each signal is received at most once.
        return read(fds[0], &byte, 1) == 1;
    }

private:
    int fds[2] { -1, -1 };
};

// A body run on a new thread or in a forked child, with a bounded wait for its
// end. A thread that does not end in time is left running (it owns what it
// uses), so a failing test reports instead of hanging.
class Actor
{
public:
    static Actor thread(std::function<int()> body)
    {
        Actor actor;
        // The state is shared with the thread, so a thread that outlives finish, or the Actor
        // itself, still writes into live memory.
        auto state = std::make_shared<ThreadState>();
        actor.state = state;
        std::thread([state, body = std::move(body)] {
            const int result = body();
            const std::lock_guard<std::mutex> lock(state->mutex);
            state->result = result;
            state->done = true;
            state->finished.notify_all();
        }).detach();
        return actor;
    }

    static Actor process(const std::function<int()>& body)
    {
        Actor actor;
        actor.pid = fork();
        if (actor.pid == 0)
        {
            // 100 is the exit code for a body that threw.
            int code = 100;
            try
            {
                code = body();
            }
            catch (...)
            {
            }
            // _exit runs no atexit handlers or static destructors inherited from the parent, and
            // it does not flush the parent's stdio buffers a second time.
            _exit(code);
        }
        return actor;
    }

    // The body's result, or -1 if it did not end in time (a child is then killed).
    int finish()
    {
        // Thread actors have state; process actors have only a pid.
        if (state != nullptr)
        {
            std::unique_lock<std::mutex> lock(state->mutex);
            // The predicate guards against spurious wakeups and also covers a body that finished
            // before the wait began.
            if (!state->finished.wait_for(lock, generousTimeout, [this] { return state->done; }))
                return -1;
            return state->result;
        }
        const auto deadline = std::chrono::steady_clock::now() + generousTimeout;
        while (std::chrono::steady_clock::now() < deadline)
        {
            int status = 0;
            // Polls with WNOHANG every 5 ms, because waitpid has no timeout of its own.
            const pid_t done = waitpid(pid, &status, WNOHANG);
            if (done == pid)
                return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
            // The pid is not a child of this process, or it was already reaped.
            if (done < 0)
                return -1;
            std::this_thread::sleep_for(5ms);
        }
        // Kills and reaps the child, so no zombie and no stray lock holder outlives the test.
        kill(pid, SIGKILL);
        waitpid(pid, nullptr, 0);
        return -1;
    }

    void killProcess()
    {
        // Kills the child without warning, so a test can check what becomes of a lock whose holder
        // never released it.
        kill(pid, SIGKILL);
        waitpid(pid, nullptr, 0);
    }

private:
    struct ThreadState
    {
        std::mutex mutex;
        std::condition_variable finished;
        bool done = false;
        int result = 0;
    };

    std::shared_ptr<ThreadState> state;
    pid_t pid = -1;
};

// Memory that forked children share with the test.
template <typename T>
class SharedMemory
{
public:
    SharedMemory()
    {
        // MAP_SHARED anonymous memory stays the same pages across fork, so the children's writes
        // are seen by the parent.
        void* memory = mmap(nullptr, sizeof(T), PROT_READ | PROT_WRITE, MAP_SHARED | MAP_ANONYMOUS, -1, 0);
        // Placement new value-initializes T, so the counters start at zero. On failure object
        // stays null, which the tests check before use.
        object = memory == MAP_FAILED ? nullptr : new (memory) T {};
    }
    ~SharedMemory()
    {
        if (object != nullptr)
            munmap(object, sizeof(T));
    }
    SharedMemory(const SharedMemory&) = delete;
    SharedMemory& operator= (const SharedMemory&) = delete;

    T* operator->() { return object; }
    T& operator*() { return *object; }

private:
    T* object = nullptr;
};

// Every test works in its own directories: a private runtime directory and a
// sticky, world-writable stand-in for /tmp.
class NamedSemaphoreTest : public ::testing::Test
{
public:
    void SetUp() override
    {
        char pattern[] = "/tmp/sorvel-platform-test-XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        root = pattern;
        ASSERT_EQ(chmod(root.c_str(), 0755), 0); // other users reach the stand-in for /tmp
        runtimeDir = root + "/run";
        fallbackParent = root + "/tmp";
        ASSERT_EQ(mkdir(runtimeDir.c_str(), 0700), 0);
        ASSERT_EQ(mkdir(fallbackParent.c_str(), 0777), 0);
        // The chmod follows the mkdir because mkdir's mode is cut by the umask. 01777 adds the
        // sticky bit, as on /tmp.
        ASSERT_EQ(chmod(fallbackParent.c_str(), 01777), 0);
    }

    void TearDown() override
    {
        std::error_code ignored;
        fs::remove_all(root, ignored);
    }

    NamedSemaphore open(const std::string& name) const
    {
        // Points the handle at the fixture's directories rather than at the real environment.
        return NamedSemaphore(name, runtimeDir, fallbackParent);
    }

    // One fallback directory per effective uid: for uid 1000 it is <fallbackParent>/sorvel-1000.
    std::string fallbackDir() const { return fallbackParent + "/sorvel-" + std::to_string(geteuid()); }

    std::string root, runtimeDir, fallbackParent;
};

// --- Mutual exclusion ------------------------------------------------------

struct ExclusionCase
{
    const char* label;
    int processes;
    int handlesPerProcess;
    int threadsPerHandle;
};

struct ExclusionCounters
{
    // inside counts the current holders, and mostInside keeps the highest count seen, which must
    // stay 1.
    std::atomic<int> inside;
    std::atomic<int> mostInside;
    std::atomic<int> passes;
    std::atomic<int> failedWaits;
};

void PrintTo(const ExclusionCase& c, std::ostream* os)
{
    *os << c.label;
}

class NamedSemaphoreExclusionTest : public NamedSemaphoreTest,
                                    public ::testing::WithParamInterface<ExclusionCase>
{
};

TEST_P(NamedSemaphoreExclusionTest, OneHolderAtATime)
{
    const ExclusionCase c = GetParam();
    const std::string name = uniqueName("exclusion");
    constexpr int iterations = 200;
    SharedMemory<ExclusionCounters> counters;
    // A failed mmap leaves a null pointer, and the test stops before dereferencing it.
    ASSERT_NE(&*counters, nullptr);

    // Runs directly in the test process or once in each forked child. References to counters stay
    // valid in a child because fork keeps the shared mapping at the same address.
    const auto runOneProcess = [&]() -> int {
        std::vector<NamedSemaphore> handles;
        for (int h = 0; h < c.handlesPerProcess; ++h)
            handles.push_back(open(name));
        std::vector<std::thread> threads;
        for (auto& handle : handles)
        {
            // An invalid handle ends the actor with 1.
            if (!handle.isValid())
                return 1;
            for (int t = 0; t < c.threadsPerHandle; ++t)
                threads.emplace_back([&handle, &counters] {
                    for (int i = 0; i < iterations; ++i)
                    {
                        if (!handle.wait())
                        {
                            ++counters->failedWaits;
                            return;
                        }
                        const int now = ++counters->inside;
                        int most = counters->mostInside.load();
                        // Lock-free maximum. compare_exchange_weak reloads most when another
                        // thread changed the value first, and the loop stops once the stored peak
                        // is at least now.
                        while (now > most && !counters->mostInside.compare_exchange_weak(most, now)) {}
                        // Holds long enough that a second holder, if the lock let one in, would
                        // overlap and raise the peak.
                        std::this_thread::sleep_for(20us);
                        // Decremented before the release, so under a working lock the next holder
                        // never sees 2.
                        --counters->inside;
                        ++counters->passes;
                        handle.release();
                    }
                });
        }
        for (auto& thread : threads)
            thread.join();
        return 0;
    };

    // With a single process the body runs here, and no fork is needed.
    if (c.processes == 1)
    {
        EXPECT_EQ(runOneProcess(), 0);
    }
    else
    {
        std::vector<Actor> children;
        for (int p = 0; p < c.processes; ++p)
            children.push_back(Actor::process(runOneProcess));
        for (auto& child : children)
            EXPECT_EQ(child.finish(), 0);
    }

    EXPECT_EQ(counters->mostInside.load(), 1);
    EXPECT_EQ(counters->failedWaits.load(), 0);
    // For the mixed case this is 2 × 2 × 2 × 200 = 1600 passes.
    EXPECT_EQ(counters->passes.load(), c.processes * c.handlesPerProcess * c.threadsPerHandle * iterations);
}

// Contention comes from threads on one handle, from several handles in one process, from several
// processes, and from all three mixed.
INSTANTIATE_TEST_SUITE_P(
    Holders, NamedSemaphoreExclusionTest,
    ::testing::Values(ExclusionCase { "ThreadsOnOneHandle", 1, 1, 4 },
                      ExclusionCase { "HandlesInOneProcess", 1, 4, 1 },
                      ExclusionCase { "Processes", 4, 1, 1 },
                      ExclusionCase { "ProcessesWithHandlesAndThreads", 2, 2, 2 }),
    [](const auto& info) { return std::string(info.param.label); });

// --- A waiter blocks until the holder releases --------------------------------

enum class Where
{
    threadWithSharedHandle, // the handle opened by the test
    threadWithOwnHandle,
    processWithSharedHandle, // a forked child using the handle it inherited
    processWithOwnHandle     // a forked child of a test that never opened the name
};

struct BlockingCase
{
    const char* label;
    Where holder;
    Where waiter;
};

void PrintTo(const BlockingCase& c, std::ostream* os)
{
    *os << c.label;
}

class NamedSemaphoreBlockingTest : public NamedSemaphoreTest,
                                   public ::testing::WithParamInterface<BlockingCase>
{
};

TEST_P(NamedSemaphoreBlockingTest, WaiterGetsInOnlyAfterRelease)
{
    const BlockingCase c = GetParam();
    const std::string name = uniqueName("blocking");
    // The parent opens the name only when neither side is a child that must open it first. With
    // two processWithOwnHandle actors the parent never opens it.
    const bool parentOpens = c.holder != Where::processWithOwnHandle && c.waiter != Where::processWithOwnHandle;
    // Made even when unused, so the lambdas can always capture it; a default-constructed handle is
    // invalid.
    auto shared = std::make_shared<NamedSemaphore>();
    if (parentOpens)
    {
        *shared = open(name);
        ASSERT_TRUE(shared->isValid());
    }
    // The pipes are held by shared_ptrs, so detached threads keep them alive after the test ends.
    // Forked children use their inherited copies.
    auto held = std::make_shared<Pipe>(), letGo = std::make_shared<Pipe>(), gotIn = std::make_shared<Pipe>();

    const auto start = [&](Where where, std::function<int(NamedSemaphore&)> body) {
        const auto run = [this, name, shared, where, body]() -> int {
            const bool own = where == Where::threadWithOwnHandle || where == Where::processWithOwnHandle;
            if (!own)
                return body(*shared);
            // An own handle is opened inside the actor, so in a process actor the first open of
            // the name happens in the child.
            NamedSemaphore handle = open(name);
            return body(handle);
        };
        const bool inProcess = where == Where::threadWithSharedHandle || where == Where::threadWithOwnHandle;
        return inProcess ? Actor::thread(run) : Actor::process(run);
    };

    Actor holder = start(c.holder, [held, letGo](NamedSemaphore& s) {
        if (!s.wait())
            return 1;
        held->signal();
        if (!letGo->received(generousTimeout))
            return 2;
        s.release();
        return 0;
    });
    // The waiter starts only after the holder has the lock, so the check below tests blocking and
    // not start order.
    ASSERT_TRUE(held->received(generousTimeout));

    Actor waiter = start(c.waiter, [gotIn](NamedSemaphore& s) {
        if (!s.wait())
            return 1;
        gotIn->signal();
        s.release();
        return 0;
    });

    // A waiter getting in within this window would mean the lock was not exclusive.
    EXPECT_FALSE(gotIn->received(blockedWindow)) << "the waiter got in while the holder held the semaphore";
    letGo->signal();
    EXPECT_TRUE(gotIn->received(generousTimeout)) << "the waiter did not get in after the release";
    EXPECT_EQ(holder.finish(), 0);
    EXPECT_EQ(waiter.finish(), 0);
}

INSTANTIATE_TEST_SUITE_P(
    HolderAndWaiter, NamedSemaphoreBlockingTest,
    ::testing::Values(
        BlockingCase { "TwoThreadsOnOneHandle", Where::threadWithSharedHandle, Where::threadWithSharedHandle },
        BlockingCase { "TwoHandlesInOneProcess", Where::threadWithOwnHandle, Where::threadWithOwnHandle },
        BlockingCase { "TwoProcesses", Where::processWithOwnHandle, Where::processWithOwnHandle },
        BlockingCase { "ParentThreadAndForkedChild", Where::threadWithSharedHandle, Where::processWithSharedHandle },
        BlockingCase { "ForkedChildAndParentThread", Where::processWithSharedHandle, Where::threadWithSharedHandle }),
    [](const auto& info) { return std::string(info.param.label); });

// --- Not owned, binary --------------------------------------------------------

TEST_F(NamedSemaphoreTest, ReleaseFromAnotherThreadFreesItForThreadsAndProcesses)
{
    const std::string name = uniqueName("handover");
    auto handle = std::make_shared<NamedSemaphore>(open(name));
    ASSERT_TRUE(handle->wait());

    // The release comes from a thread that never waited, so the lock is not tied to the thread
    // that took it.
    std::thread([handle] { handle->release(); }).join();

    // The child opens its own handle, which shows that the release is visible to other processes.
    Actor otherProcess = Actor::process([this, name] {
        NamedSemaphore own = open(name);
        if (!own.wait())
            return 1;
        own.release();
        return 0;
    });
    EXPECT_EQ(otherProcess.finish(), 0);

    // The same handle can then be taken again by yet another thread.
    Actor otherThread = Actor::thread([handle] {
        if (!handle->wait())
            return 1;
        handle->release();
        return 0;
    });
    EXPECT_EQ(otherThread.finish(), 0);
}

TEST_F(NamedSemaphoreTest, ExtraReleaseDoesNotLetTwoHoldersIn)
{
    const std::string name = uniqueName("binary");
    auto handle = std::make_shared<NamedSemaphore>(open(name));
    ASSERT_TRUE(handle->wait());
    handle->release();
    handle->release(); // a counting semaphore would now stand at 2
    // Takes the lock again. If releases were counted, the waiter below would still find one left
    // over.
    ASSERT_TRUE(handle->wait());

    auto gotIn = std::make_shared<Pipe>();
    Actor waiter = Actor::thread([handle, gotIn] {
        if (!handle->wait())
            return 1;
        gotIn->signal();
        handle->release();
        return 0;
    });
    EXPECT_FALSE(gotIn->received(blockedWindow));
    handle->release();
    EXPECT_TRUE(gotIn->received(generousTimeout));
    EXPECT_EQ(waiter.finish(), 0);
}

TEST_F(NamedSemaphoreTest, DifferentNamesDoNotExcludeEachOther)
{
    const std::string first = uniqueName("first"), second = uniqueName("second");
    NamedSemaphore held = open(first);
    ASSERT_TRUE(held.wait());

    // If both names shared one lock, this child would block until finish kills it and returns -1.
    Actor otherProcess = Actor::process([this, second] {
        NamedSemaphore other = open(second);
        if (!other.wait())
            return 1;
        other.release();
        return 0;
    });
    EXPECT_EQ(otherProcess.finish(), 0);
    held.release();
}

// --- A holder that dies -------------------------------------------------------

class NamedSemaphoreKilledHolderTest : public NamedSemaphoreTest, public ::testing::WithParamInterface<bool>
{
};

// The test process is the third process: it keeps the name open throughout and
// is already waiting when the holder is killed.
TEST_P(NamedSemaphoreKilledHolderTest, FreesTheLockForTheOthers)
{
    // Whether the test process opens the name before forking the holder, so that the holder's
    // child also carries a copy of that handle, or only afterwards.
    const bool openedBeforeFork = GetParam();
    const std::string name = uniqueName("killed");
    auto third = std::make_shared<NamedSemaphore>();
    if (openedBeforeFork)
        *third = open(name);

    Pipe held;
    // held is captured by reference; after the fork the child uses its own copy of the pipe's
    // descriptors.
    Actor holder = Actor::process([this, name, &held] {
        NamedSemaphore handle = open(name);
        if (!handle.wait())
            return 1;
        held.signal();
        // The holder never releases; only the kill below ends it.
        for (;;)
            pause();
    });
    ASSERT_TRUE(held.received(generousTimeout));

    if (!openedBeforeFork)
        *third = open(name);
    ASSERT_TRUE(third->isValid());
    auto gotIn = std::make_shared<Pipe>();
    Actor waiter = Actor::thread([third, gotIn] {
        if (!third->wait())
            return 1;
        gotIn->signal();
        third->release();
        return 0;
    });
    // Confirms that the third process is really blocked before the holder is killed.
    EXPECT_FALSE(gotIn->received(blockedWindow)) << "the holder did not hold the semaphore";

    // SIGKILL gives the holder no chance to release, so the lock must be freed by the end of the
    // process itself.
    holder.killProcess();
    EXPECT_TRUE(gotIn->received(generousTimeout)) << "the third process stayed blocked";
    EXPECT_EQ(waiter.finish(), 0);

    // A process that opens the name only after the kill must get in as well.
    Actor newProcess = Actor::process([this, name] {
        NamedSemaphore handle = open(name);
        if (!handle.wait())
            return 1;
        handle.release();
        return 0;
    });
    EXPECT_EQ(newProcess.finish(), 0) << "a new process stayed blocked";
}

INSTANTIATE_TEST_SUITE_P(ThirdProcessOpens, NamedSemaphoreKilledHolderTest, ::testing::Bool(),
                         [](const auto& info) { return info.param ? "BeforeFork" : "AfterFork"; });

TEST_F(NamedSemaphoreTest, ClosingTheProcesssLastHandleWhileHeldFreesIt)
{
    const std::string name = uniqueName("closed");
    NamedSemaphore handle = open(name);
    ASSERT_TRUE(handle.wait());
    // Closes the only handle while it is still held, without a release.
    handle.close();

    Actor other = Actor::process([this, name] {
        NamedSemaphore own = open(name);
        if (!own.wait())
            return 1;
        own.release();
        return 0;
    });
    EXPECT_EQ(other.finish(), 0);
}

TEST_F(NamedSemaphoreTest, MovedHandleKeepsTheSemaphore)
{
    const std::string name = uniqueName("moved");
    NamedSemaphore first = open(name);
    ASSERT_TRUE(first.wait());
    // Moving carries the held lock along: the waiter stays blocked until the release is made
    // through the new object.
    auto moved = std::make_shared<NamedSemaphore>(std::move(first));

    auto gotIn = std::make_shared<Pipe>();
    Actor waiter = Actor::thread([this, name, gotIn] {
        NamedSemaphore own = open(name);
        if (!own.wait())
            return 1;
        gotIn->signal();
        own.release();
        return 0;
    });
    EXPECT_FALSE(gotIn->received(blockedWindow));
    moved->release();
    EXPECT_TRUE(gotIn->received(generousTimeout));
    EXPECT_EQ(waiter.finish(), 0);
}

// --- Where the lock files live ------------------------------------------------

struct NameCase
{
    const char* name;
    const char* file;
};

void PrintTo(const NameCase& c, std::ostream* os)
{
    *os << c.name;
}

class NamedSemaphoreNameTest : public NamedSemaphoreTest, public ::testing::WithParamInterface<NameCase>
{
};

TEST_P(NamedSemaphoreNameTest, MapsToOneFileInThePrivateDirectory)
{
    const NameCase c = GetParam();
    const mode_t oldMask = umask(0); // the modes must not depend on the caller's umask
    NamedSemaphore handle = open(c.name);
    umask(oldMask);
    ASSERT_TRUE(handle.isValid());

    const std::string dir = runtimeDir + "/sorvel-locks";
    // Backslash, slash, space, colon, asterisk and non-ASCII bytes each become one underscore, and
    // ".lock" is appended; "a/../../b" becomes "a_.._.._b.lock".
    EXPECT_EQ(handle.path(), dir + "/" + c.file);

    struct stat st {};
    ASSERT_EQ(lstat(dir.c_str(), &st), 0);
    EXPECT_TRUE(S_ISDIR(st.st_mode));
    // 0700 for the directory and 0600 for the file even under a zero umask, so the modes are set
    // explicitly rather than left to the umask.
    EXPECT_EQ(st.st_mode & 07777, 0700u);
    ASSERT_EQ(lstat(handle.path().c_str(), &st), 0);
    EXPECT_TRUE(S_ISREG(st.st_mode));
    EXPECT_EQ(st.st_mode & 07777, 0600u);

    // Nothing else was created: no sub-directory from a separator in the name.
    std::vector<std::string> entries;
    for (const auto& e : fs::directory_iterator(dir))
        entries.push_back(e.path().filename().string());
    EXPECT_EQ(entries, std::vector<std::string> { c.file });
    // The runtime directory holds only sorvel-locks.
    EXPECT_EQ(std::distance(fs::directory_iterator(runtimeDir), fs::directory_iterator()), 1);
}

// Dots are kept but gain the suffix, so "." and ".." become "..lock" and "...lock" and can never
// name the directory itself or its parent.
INSTANTIATE_TEST_SUITE_P(
    Names, NamedSemaphoreNameTest,
    ::testing::Values(NameCase { "Local\\HarwenAudioPSorvel_semaphore", "Local_HarwenAudioPSorvel_semaphore.lock" },
                      NameCase { "Local\\HarwenAudioComputeFilters_semaphore",
                                 "Local_HarwenAudioComputeFilters_semaphore.lock" },
                      NameCase { "..", "...lock" },
                      NameCase { ".", "..lock" },
                      NameCase { "a/../../b", "a_.._.._b.lock" },
                      NameCase { "Local\\x y:z*", "Local_x_y_z_.lock" },
                      NameCase { "Gr\xc3\xbc\xc3\x9f", "Gr____.lock" }),
    [](const auto& info) {
        // gtest accepts only letters, digits and underscores in test names, and the index keeps
        // labels that map alike apart.
        std::string label = info.param.file;
        for (char& c : label)
            if (!std::isalnum(static_cast<unsigned char>(c)))
                c = '_';
        return label + "_" + std::to_string(info.index);
    });

TEST_F(NamedSemaphoreTest, ByNameAloneUsesTheRuntimeDirFromTheEnvironment)
{
    // The variable is saved and restored, so the tests that follow see the environment unchanged.
    const char* previous = std::getenv("XDG_RUNTIME_DIR");
    const std::optional<std::string> saved = previous ? std::optional<std::string>(previous) : std::nullopt;
    setenv("XDG_RUNTIME_DIR", runtimeDir.c_str(), 1);
    // The single-argument constructor reads XDG_RUNTIME_DIR as it is built, so the variable can be
    // restored right after.
    NamedSemaphore handle("Local\\HarwenAudioPSorvel_semaphore");
    if (saved)
        setenv("XDG_RUNTIME_DIR", saved->c_str(), 1);
    else
        unsetenv("XDG_RUNTIME_DIR");

    EXPECT_EQ(handle.path(), runtimeDir + "/sorvel-locks/Local_HarwenAudioPSorvel_semaphore.lock");
}

TEST_F(NamedSemaphoreTest, LockDirectoryIsPrivateWhateverTheUmask)
{
    const std::string dir = runtimeDir + "/sorvel-locks";
    // From no mask up to one that also removes the owner's write bit.
    for (const mode_t mask : { 0000, 0022, 0077, 0277 })
    {
        SCOPED_TRACE(mask);
        // Removed every round, so the directory is created anew under each mask.
        fs::remove_all(dir);
        const mode_t oldMask = umask(mask);
        NamedSemaphore handle = open(uniqueName("umask"));
        umask(oldMask);
        ASSERT_TRUE(handle.isValid());

        struct stat st {};
        ASSERT_EQ(lstat(dir.c_str(), &st), 0);
        EXPECT_EQ(st.st_mode & 07777, 0700u);
        ASSERT_EQ(lstat(handle.path().c_str(), &st), 0);
        // Only group and other bits are checked, since a mask such as 0277 may also narrow the
        // owner's bits on the file.
        EXPECT_EQ(st.st_mode & 0077, 0u);
    }
}

// Directories that must not hold our locks: the runtime directory is passed
// over for the fallback, and an unsafe fallback leaves the handle invalid.
enum class Expect
{
    runtimeDir,
    fallback,
    invalid
};

struct DirectoryCase
{
    const char* label;
    std::function<void(const NamedSemaphoreTest&)> prepare; // as root
    bool runtimeDirSet;
    std::string runtimeSuffix; // appended to the runtime directory's path
    Expect expect;
};

void PrintTo(const DirectoryCase& c, std::ostream* os)
{
    *os << c.label;
}

class NamedSemaphoreDirectoryTest : public NamedSemaphoreTest, public ::testing::WithParamInterface<DirectoryCase>
{
public:
    // mkdir may fail because the path already exists; chmod then sets the exact mode whatever the
    // umask, and lchown gives the path to owner without following a symlink there.
    static void makeDir(const std::string& path, mode_t mode, uid_t owner = geteuid())
    {
        mkdir(path.c_str(), 0700);
        chmod(path.c_str(), mode);
        if (lchown(path.c_str(), owner, static_cast<gid_t>(-1)) != 0)
            ADD_FAILURE() << "chown " << path;
    }
};

TEST_P(NamedSemaphoreDirectoryTest, RefusesUnsafeDirectories)
{
    const DirectoryCase& c = GetParam();
    // Giving a directory to another uid needs root, so without it the whole table is skipped.
    if (geteuid() != 0)
        GTEST_SKIP() << "needs root to make directories of another user";
    c.prepare(*this);

    const std::optional<std::string> runtime =
        c.runtimeDirSet ? std::optional<std::string>(runtimeDir + c.runtimeSuffix) : std::nullopt;
    NamedSemaphore handle(uniqueName("dir"), runtime, fallbackParent);

    switch (c.expect)
    {
        case Expect::runtimeDir:
            // rfind with a start position of 0 returns 0 only when the path begins with the
            // prefix.
            EXPECT_EQ(handle.path().rfind(runtimeDir + "/sorvel-locks/", 0), 0u) << handle.path();
            break;
        case Expect::fallback:
            EXPECT_EQ(handle.path().rfind(fallbackDir() + "/", 0), 0u) << handle.path();
            break;
        case Expect::invalid:
            EXPECT_FALSE(handle.isValid()) << handle.path();
            // An invalid handle must also refuse to wait.
            EXPECT_FALSE(handle.wait());
            break;
    }
}

using T = NamedSemaphoreDirectoryTest;
// Prepare step for cases that need only the fixture's directories.
const auto nothing = [](const NamedSemaphoreTest&) {};

// A runtime directory that others can read is still accepted. One that is group- or
// world-writable, owned by another user, missing, a file or reached through a symlink sends the
// handle to the fallback, as does a foreign or symlinked sorvel-locks. A fallback that is foreign,
// open to others, a symlink or a file, or that has no parent, leaves the handle invalid.
INSTANTIATE_TEST_SUITE_P(
    Directories, NamedSemaphoreDirectoryTest,
    ::testing::Values(
        // The runtime directory
        DirectoryCase { "RuntimeDirPrivate", nothing, true, "", Expect::runtimeDir },
        DirectoryCase { "RuntimeDirWithTrailingSlash", nothing, true, "/", Expect::runtimeDir },
        DirectoryCase { "RuntimeDirReadableByOthers",
                        [](const NamedSemaphoreTest& t) { chmod(t.runtimeDir.c_str(), 0755); }, true, "",
                        Expect::runtimeDir },
        DirectoryCase { "RuntimeDirUnset", nothing, false, "", Expect::fallback },
        DirectoryCase { "RuntimeDirOfAnotherUser",
                        [](const NamedSemaphoreTest& t) { T::makeDir(t.runtimeDir, 0700, otherUid); }, true, "",
                        Expect::fallback },
        DirectoryCase { "RuntimeDirWorldWritable",
                        [](const NamedSemaphoreTest& t) { chmod(t.runtimeDir.c_str(), 0777); }, true, "",
                        Expect::fallback },
        DirectoryCase { "RuntimeDirGroupWritable",
                        [](const NamedSemaphoreTest& t) { chmod(t.runtimeDir.c_str(), 0770); }, true, "",
                        Expect::fallback },
        DirectoryCase { "RuntimeDirSymlinkToPrivateDir",
                        [](const NamedSemaphoreTest& t) {
                            // The target is private and owned by the test, so the refusal rests on
                            // the symlink alone.
                            T::makeDir(t.root + "/real", 0700);
                            symlink((t.root + "/real").c_str(), (t.runtimeDir + "/link").c_str());
                        },
                        true, "/link", Expect::fallback },
        DirectoryCase { "RuntimeDirSymlinkWithTrailingSlash",
                        [](const NamedSemaphoreTest& t) {
                            T::makeDir(t.root + "/real", 0700);
                            symlink((t.root + "/real").c_str(), (t.runtimeDir + "/link").c_str());
                        },
                        true, "/link/", Expect::fallback },
        DirectoryCase { "RuntimeDirMissing", nothing, true, "/missing", Expect::fallback },
        DirectoryCase { "RuntimeDirIsAFile",
                        [](const NamedSemaphoreTest& t) {
                            // ::open because the fixture's member open hides the POSIX function.
                            close(::open((t.runtimeDir + "/file").c_str(), O_CREAT | O_WRONLY, 0600));
                        },
                        true, "/file", Expect::fallback },
        DirectoryCase { "RuntimeLockDirOfAnotherUser",
                        [](const NamedSemaphoreTest& t) { T::makeDir(t.runtimeDir + "/sorvel-locks", 0700, otherUid); },
                        true, "", Expect::fallback },
        DirectoryCase { "RuntimeLockDirIsASymlink",
                        [](const NamedSemaphoreTest& t) {
                            T::makeDir(t.root + "/real", 0700);
                            symlink((t.root + "/real").c_str(), (t.runtimeDir + "/sorvel-locks").c_str());
                        },
                        true, "", Expect::fallback },
        // The fallback under the stand-in for /tmp
        DirectoryCase { "FallbackCreated",
                        [](const NamedSemaphoreTest& t) { chmod(t.runtimeDir.c_str(), 0777); }, true, "",
                        Expect::fallback },
        DirectoryCase { "FallbackExistingPrivate",
                        [](const NamedSemaphoreTest& t) { T::makeDir(t.fallbackDir(), 0700); }, false, "",
                        Expect::fallback },
        DirectoryCase { "FallbackOfAnotherUser",
                        [](const NamedSemaphoreTest& t) { T::makeDir(t.fallbackDir(), 0700, otherUid); }, false, "",
                        Expect::invalid },
        DirectoryCase { "FallbackOursButOpenToOthers",
                        [](const NamedSemaphoreTest& t) { T::makeDir(t.fallbackDir(), 0755); }, false, "",
                        Expect::invalid },
        DirectoryCase { "FallbackOursButWorldWritable",
                        [](const NamedSemaphoreTest& t) { T::makeDir(t.fallbackDir(), 0777); }, false, "",
                        Expect::invalid },
        DirectoryCase { "FallbackIsASymlinkToAPrivateDir",
                        [](const NamedSemaphoreTest& t) {
                            T::makeDir(t.root + "/real", 0700);
                            symlink((t.root + "/real").c_str(), t.fallbackDir().c_str());
                        },
                        false, "", Expect::invalid },
        DirectoryCase { "FallbackIsAFile",
                        [](const NamedSemaphoreTest& t) {
                            close(::open(t.fallbackDir().c_str(), O_CREAT | O_WRONLY, 0600));
                        },
                        false, "", Expect::invalid },
        DirectoryCase { "FallbackParentMissing",
                        [](const NamedSemaphoreTest& t) { fs::remove_all(t.fallbackParent); }, false, "",
                        Expect::invalid }),
    [](const auto& info) { return std::string(info.param.label); });

TEST_F(NamedSemaphoreTest, RefusesALockFileThatIsASymlink)
{
    const std::string name = "Local\\planted";
    ASSERT_EQ(mkdir(fallbackDir().c_str(), 0700), 0);
    const std::string target = root + "/target";
    // A planted lock file that points at a path which does not exist yet; following it would
    // create the target.
    ASSERT_EQ(symlink(target.c_str(), (fallbackDir() + "/Local_planted.lock").c_str()), 0);

    // With no runtime directory the handle must use the fallback, where the planted link sits.
    NamedSemaphore handle(name, std::nullopt, fallbackParent);
    EXPECT_FALSE(handle.isValid());
    EXPECT_FALSE(fs::exists(target)) << "the symlink was followed";
}

// Another user's processes have their own objects: they neither block on ours
// nor can they open our lock file.
TEST_F(NamedSemaphoreTest, AnotherUserHasItsOwnObject)
{
    if (geteuid() != 0)
        GTEST_SKIP() << "needs root to run a child as another user";
    const std::string name = uniqueName("users");
    NamedSemaphore ours(name, std::nullopt, fallbackParent);
    ASSERT_TRUE(ours.wait());
    const std::string ourPath = ours.path();

    Actor otherUser = Actor::process([this, name, ourPath] {
        // setgid comes before setuid, because after the uid is dropped the process can no longer
        // change its group.
        if (setgid(otherUid) != 0 || setuid(otherUid) != 0)
            return 1;
        NamedSemaphore theirs(name, std::nullopt, fallbackParent);
        // The other user must get a different path, from its own fallback directory keyed by its
        // uid.
        if (!theirs.isValid() || theirs.path() == ourPath)
            return 2;
        // It must get in while ours is still held.
        if (!theirs.wait())
            return 3;
        theirs.release();
        const int fd = ::open(ourPath.c_str(), O_RDONLY);
        // EACCES rather than a missing file: our file exists but is closed to other users.
        return fd < 0 && errno == EACCES ? 0 : 4;
    });
    EXPECT_EQ(otherUser.finish(), 0);
    ours.release();
}

// Owner-only bits may be masked off the new lock file; the user must still be
// able to open it again (checked as a user without root's override).
TEST_F(NamedSemaphoreTest, NarrowUmaskDoesNotLockTheUserOut)
{
    if (geteuid() != 0)
        GTEST_SKIP() << "needs root to run a child as another user";
    const std::string name = uniqueName("narrow");

    Actor otherUser = Actor::process([this, name] {
        if (setgid(otherUid) != 0 || setuid(otherUid) != 0)
            return 1;
        // 0277 also masks off the owner's write bit on files created from here on.
        umask(0277);
        {
            const NamedSemaphore first(name, std::nullopt, fallbackParent); // creates the file
        }
        NamedSemaphore again(name, std::nullopt, fallbackParent);
        return again.isValid() && again.wait() ? 0 : 2;
    });
    EXPECT_EQ(otherUser.finish(), 0);
}

// --- Invalid handles ----------------------------------------------------------

TEST_F(NamedSemaphoreTest, InvalidHandlesDoNothing)
{
    NamedSemaphore moved = open(uniqueName("movedfrom"));
    // moved is left as a moved-from handle; target holds the live one.
    NamedSemaphore target = std::move(moved);
    NamedSemaphore closed = open(uniqueName("closed"));
    closed.close();

    std::vector<std::pair<const char*, std::shared_ptr<NamedSemaphore>>> handles;
    handles.emplace_back("default", std::make_shared<NamedSemaphore>());
    // No runtime directory, and a fallback parent that does not exist.
    handles.emplace_back("no usable directory",
                         std::make_shared<NamedSemaphore>("Local\\x", std::nullopt, root + "/missing"));
    handles.emplace_back("empty name", std::make_shared<NamedSemaphore>(open("")));
    handles.emplace_back("moved from", std::make_shared<NamedSemaphore>(std::move(moved)));
    handles.emplace_back("closed", std::make_shared<NamedSemaphore>(std::move(closed)));

    for (const auto& labelled : handles)
    {
        SCOPED_TRACE(labelled.first);
        const auto handle = labelled.second;
        EXPECT_FALSE(handle->isValid());
        EXPECT_TRUE(handle->path().empty());
        Actor use = Actor::thread([handle] {
            // Two waits in a row: on an invalid handle neither may succeed. The thread runs with a
            // bounded wait, so a wait that blocks shows up as -1 from finish.
            const bool took = handle->wait() || handle->wait();
            handle->release();
            handle->close();
            // Closing twice must do nothing.
            handle->close();
            return took ? 1 : 0;
        });
        EXPECT_EQ(use.finish(), 0);
    }
    // The moved-to handle stays valid through all of this.
    EXPECT_TRUE(target.isValid());
}

} // namespace
