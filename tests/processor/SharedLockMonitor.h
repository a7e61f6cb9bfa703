#pragma once

#include <string>

#include <sys/types.h>

/** Watches every use of the processor's two shared locks in this test executable and in
    every process forked from it.

    The platform layer takes a lock across processes with flock() once the calling
    thread has it within the process, and gives it back with flock() before the next
    thread may have it. This executable carries its own flock(), which the platform
    layer links to in place of libc's: it passes each call on and, for the two lock
    files, keeps books on who holds what. Whatever breaks the locking protocol is
    counted as a violation in memory shared with forked children:
    - a thread taking one of the two locks while it holds the other;
    - a lock given back by a thread that does not hold it;
    - two holders of the processing lock at once, in any of the processes;
    - FFTW planning, execution or plan destruction by a thread without the processing lock. */
class SharedLockMonitor
{
public:
    enum class Lock
    {
        processing,
        filters
    };

    /** Finds the two lock files by their real names. Call on the main thread before any
        test runs and before any fork. */
    static void install();

    /** Locks taken by the calling thread since it started. */
    static int holdsOnThisThread (Lock lock);
    static bool thisThreadHolds (Lock lock);

    /** Locks taken by JUCE's message thread in this process. */
    static int holdsByMessageThread (Lock lock);

    /** Across this process and its forked children. */
    static int violationCount();
    static std::string firstViolation();
    static void reportViolation (const char* what);
    static int processingHolders();
    static long processingHoldsInAllProcesses();

    /** Threads of any process that asked for the processing lock at process level and
        do not have it yet. */
    static int processingWaiters();

    /** The given process stops for good right after it has taken the processing lock
        for the next time, as a host that hangs or crashes while holding it. */
    static void stallInsideNextProcessingHold (pid_t process);
    static bool hasStalledInsideProcessingHold (pid_t process);

    /** The calling thread's next n attempts to take the processing lock at process level
        fail, as flock() does when the kernel has no lock to spare. */
    static void failProcessingLocksOnThisThread (int n);

    /** After the stalled process has been killed: its hold ended with it. */
    static void forgetStalledHolder();
};
