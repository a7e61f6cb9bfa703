#pragma once

#include <chrono>
#include <functional>
#include <string>
#include <vector>

#include <sys/types.h>

/** A forked child of the test process running one function; its result comes back as
    the exit status. A child still running when the object goes is killed, so that a
    failing test never leaves a child behind holding a lock.

    The child's copy of JUCE's message queue would share its wake-up socket with the
    parent's; the child's sockets are pointed at /dev/null first, so that a message the
    child posts (and never handles) cannot disturb the parent's queue. */
class ChildProcess
{
public:
    explicit ChildProcess (const std::function<int()>& body);
    ~ChildProcess();

    ChildProcess (const ChildProcess&) = delete;
    ChildProcess& operator= (const ChildProcess&) = delete;

    pid_t pid() const { return childPid; }

    /** The exit code; 128 + the signal if a signal ended it; -1 if it did not end in
        time (it is killed then). */
    int finish (std::chrono::milliseconds timeout);

    /** True while the child has not ended. */
    bool isRunning();

    /** Ends the child at once with SIGKILL and reaps it. */
    void kill();

    /** Runs a program with arguments; its standard output is returned in output. */
    static int runProgram (const std::string& path, const std::vector<std::string>& arguments,
                           std::string& output, std::chrono::milliseconds timeout);

private:
    ChildProcess() = default;

    pid_t childPid = -1;
    bool reaped = false;
    int exitCode = -1;
};
