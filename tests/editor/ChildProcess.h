#pragma once

#include <sys/types.h>

#include <chrono>
#include <optional>
#include <string>
#include <vector>

namespace editortest
{
/** A program started by the test, found on PATH, with the test's environment. Kills
    and reaps it on destruction if it is still running. */
class ChildProcess
{
public:
    /** What becomes of the program if the test process ends without reaping it (an X
        error under Xlib's default handler, a crash). */
    enum class Orphan
    {
        runsOn,
        ends       // killed with the thread that started it
    };

    /** Throws std::runtime_error when the program cannot be started. */
    explicit ChildProcess (const std::vector<std::string>& arguments, Orphan orphan = Orphan::runsOn);
    ~ChildProcess();

    ChildProcess (const ChildProcess&) = delete;
    ChildProcess& operator= (const ChildProcess&) = delete;

    /** The exit status once the program has ended (without waiting), else nothing. */
    std::optional<int> poll();

    /** Waits for the end; the exit status, or nothing on timeout. */
    std::optional<int> wait (std::chrono::milliseconds timeout);

    void terminate();

    pid_t pid() const noexcept { return processId; }

private:
    pid_t processId = -1;
    std::optional<int> exitStatus;
};

/** Runs a program to its end; its exit status (-1 when it could not be started or did
    not end in time). */
int runProgram (const std::vector<std::string>& arguments, std::chrono::milliseconds timeout = std::chrono::seconds (30));
} // namespace editortest
