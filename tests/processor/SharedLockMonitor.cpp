/*
 * Keeps books on the two cross-process locks by standing in for flock(). A call on a descriptor
 * open on one of the two lock files goes through acquired() or releasing(), which track per-thread
 * holding and update shared counters. The counters live in an anonymous shared mapping made before
 * any fork, so forked children write to the same SharedBooks and the parent sees their holds and
 * violations. Until install() sets books, every descriptor counts as unwatched and flock() just
 * passes the call on.
 */
#include "SharedLockMonitor.h"

#include "platform/NamedSemaphore.h"

#include <juce_events/juce_events.h>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstring>

#include <dlfcn.h>
#include <sys/file.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

namespace
{
// Placed in shared memory, so it holds only atomics and a fixed array. messageWritten is 0 before
// a message, 1 while one is being written, and 2 once it is complete.
struct SharedBooks
{
    std::atomic<int> violations;
    std::atomic<int> processingHolders;
    std::atomic<int> processingWaiters;
    std::atomic<long> processingHolds;
    std::atomic<int> stallProcess;
    std::atomic<int> stalledProcess;
    std::atomic<int> messageWritten;
    char firstViolation[512];
};

// Matched by device and inode, so a descriptor opened on the same file through any path still
// matches.
struct LockFileIdentity
{
    dev_t device = 0;
    ino_t inode = 0;
    bool known = false;
};

SharedBooks* books = nullptr;
LockFileIdentity lockFiles[2];

std::atomic<int> messageThreadHolds[2];
// threadHolds counts every take on this thread; threadHolding says whether the lock is held now.
// Index 0 is processing and 1 is filters, as in indexOf.
thread_local int threadHolds[2] = {};
thread_local bool threadHolding[2] = {};
thread_local int processingLockFailures = 0;

int indexOf (SharedLockMonitor::Lock lock)
{
    return lock == SharedLockMonitor::Lock::processing ? 0 : 1;
}

LockFileIdentity identify (const std::string& path)
{
    struct stat st {};
    if (path.empty() || ::stat (path.c_str(), &st) != 0)
        return {};
    return { st.st_dev, st.st_ino, true };
}

/** Which of the two lock files the descriptor is open on: 0, 1, or -1 for neither. */
int watchedLockOf (int fd)
{
    if (books == nullptr)
        return -1;

    struct stat st {};
    if (fstat (fd, &st) != 0)
        return -1;

    for (int i = 0; i < 2; ++i)
        if (lockFiles[i].known && lockFiles[i].device == st.st_dev && lockFiles[i].inode == st.st_ino)
            return i;

    return -1;
}

bool onMessageThread()
{
    auto* manager = juce::MessageManager::getInstanceWithoutCreating();
    return manager != nullptr && manager->isThisTheMessageThread();
}

using FlockFunction = int (*) (int, int);

FlockFunction realFlock()
{
    static const auto function = reinterpret_cast<FlockFunction> (dlsym (RTLD_NEXT, "flock"));
    return function;
}

void acquired (int lock)
{
    // 1 - lock is the index of the other lock.
    if (threadHolding[1 - lock])
        SharedLockMonitor::reportViolation (lock == 0 ? "processing lock taken while holding the filters lock"
                                                      : "filters lock taken while holding the processing lock");

    threadHolding[lock] = true;
    ++threadHolds[lock];

    if (onMessageThread())
        ++messageThreadHolds[lock];

    if (lock != 0)
        return;

    books->processingHolds.fetch_add (1);

    // processingHolders is the number holding now, so taking the lock while it is nonzero means
    // two holders. processingHolds only ever grows.
    if (books->processingHolders.fetch_add (1) != 0)
        SharedLockMonitor::reportViolation ("two holders of the processing lock at once");

    // The chosen process records itself and then stops with the kernel lock and its count still
    // held; forgetStalledHolder takes the count back.
    if (books->stallProcess.load() == getpid())
    {
        books->stalledProcess.store (getpid());

        for (;;)
            pause();
    }
}

void releasing (int lock)
{
    if (! threadHolding[lock])
        SharedLockMonitor::reportViolation ("a lock given back by a thread that does not hold it");

    threadHolding[lock] = false;

    if (lock == 0)
        books->processingHolders.fetch_sub (1);
}
} // namespace

// The platform layer's process-level locking comes through here.
extern "C" int flock (int fd, int operation) noexcept
{
    const int lock = watchedLockOf (fd);

    if (lock < 0)
        return realFlock() (fd, operation);

    if ((operation & LOCK_UN) != 0)
    {
        // Counted as released before the kernel lock is freed, so the next holder, in any process,
        // never sees this one's count.
        releasing (lock);
        return realFlock() (fd, operation);
    }

    // Applies only to exclusive requests on the processing lock. It returns ENOLCK without
    // touching the kernel lock.
    if (lock == 0 && (operation & LOCK_EX) != 0 && processingLockFailures > 0)
    {
        --processingLockFailures;
        errno = ENOLCK;
        return -1;
    }

    // Counted around the blocking call, so other processes can see this thread waiting.
    if (lock == 0)
        books->processingWaiters.fetch_add (1);

    const int result = realFlock() (fd, operation);

    if (lock == 0)
        books->processingWaiters.fetch_sub (1);

    // Only a successful exclusive lock counts as a hold.
    if (result == 0 && (operation & LOCK_EX) != 0)
        acquired (lock);

    return result;
}

void SharedLockMonitor::install()
{
    if (books != nullptr)
        return;

    // Shared with children forked afterwards, not with unrelated processes.
    void* memory = mmap (nullptr, sizeof (SharedBooks), PROT_READ | PROT_WRITE, MAP_SHARED | MAP_ANONYMOUS, -1, 0);
    if (memory == MAP_FAILED)
    {
        std::perror ("SharedLockMonitor: mmap");
        std::abort();
    }
    auto* fresh = new (memory) SharedBooks {};

    // The real names, as every instance of every process opens them.
    const sorvel::platform::NamedSemaphore processing ("Local\\HarwenAudioPSorvel_semaphore");
    const sorvel::platform::NamedSemaphore filters ("Local\\HarwenAudioComputeFilters_semaphore");
    lockFiles[0] = identify (processing.path());
    lockFiles[1] = identify (filters.path());

    if (! lockFiles[0].known || ! lockFiles[1].known)
    {
        std::fprintf (stderr, "SharedLockMonitor: the shared lock files cannot be found\n");
        std::abort();
    }

    // Set last, so flock() starts watching only once both files are identified.
    books = fresh;
}

int SharedLockMonitor::holdsOnThisThread (Lock lock)
{
    return threadHolds[indexOf (lock)];
}

bool SharedLockMonitor::thisThreadHolds (Lock lock)
{
    return threadHolding[indexOf (lock)];
}

int SharedLockMonitor::holdsByMessageThread (Lock lock)
{
    return messageThreadHolds[indexOf (lock)].load();
}

int SharedLockMonitor::violationCount()
{
    return books != nullptr ? books->violations.load() : 0;
}

std::string SharedLockMonitor::firstViolation()
{
    // While the value is 1, another reporter is still writing, so an empty string is returned.
    if (books == nullptr || books->messageWritten.load() != 2)
        return {};
    return std::string (books->firstViolation);
}

void SharedLockMonitor::reportViolation (const char* what)
{
    if (books == nullptr)
        return;

    // Only the first violation writes its text, and the compare-exchange allows only one writer.
    if (books->violations.fetch_add (1) == 0)
    {
        int expected = 0;
        if (books->messageWritten.compare_exchange_strong (expected, 1))
        {
            std::snprintf (books->firstViolation, sizeof (books->firstViolation), "%s (process %d)", what,
                           static_cast<int> (getpid()));
            books->messageWritten.store (2);
        }
    }
}

int SharedLockMonitor::processingHolders()
{
    return books != nullptr ? books->processingHolders.load() : 0;
}

long SharedLockMonitor::processingHoldsInAllProcesses()
{
    return books != nullptr ? books->processingHolds.load() : 0;
}

int SharedLockMonitor::processingWaiters()
{
    return books != nullptr ? books->processingWaiters.load() : 0;
}

void SharedLockMonitor::stallInsideNextProcessingHold (pid_t process)
{
    // Cleared first, so a stall left from an earlier test does not look like a new one. Like the
    // two functions after it, this needs install() to have run.
    books->stalledProcess.store (0);
    books->stallProcess.store (process);
}

bool SharedLockMonitor::hasStalledInsideProcessingHold (pid_t process)
{
    return books->stalledProcess.load() == process;
}

void SharedLockMonitor::forgetStalledHolder()
{
    books->stallProcess.store (0);

    // The exchange makes sure the count is given back only once, even if this is called again.
    if (books->stalledProcess.exchange (0) != 0)
        books->processingHolders.fetch_sub (1);
}

void SharedLockMonitor::failProcessingLocksOnThisThread (int n)
{
    processingLockFailures = n;
}
