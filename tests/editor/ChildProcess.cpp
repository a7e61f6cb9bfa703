/*
 * Starts test programs and follows them to their end. For Orphan::runsOn the constructor spawns
 * directly with posix_spawnp. Otherwise it forks a child that asks the kernel to kill it when the
 * parent thread dies, and that reports a failed exec through a close-on-exec pipe. poll() reaps
 * without blocking and caches the status, and wait() polls every 5 ms up to a deadline. The
 * destructor sends SIGTERM, then SIGKILL, waiting up to five seconds after each.
 */
#include "ChildProcess.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <stdexcept>
#include <thread>

extern char** environ;

namespace editortest
{
ChildProcess::ChildProcess (const std::vector<std::string>& arguments, Orphan orphan)
{
    std::vector<char*> argv;

    for (const auto& a : arguments)
        argv.push_back (const_cast<char*> (a.c_str()));

    argv.push_back (nullptr);

    if (orphan == Orphan::runsOn)
    {
        if (posix_spawnp (&processId, argv[0], nullptr, nullptr, argv.data(), environ) != 0)
            throw std::runtime_error ("cannot start " + arguments.front());

        return;
    }

    // A server left behind would keep the test's output open, and CTest waiting for it.
    int ready[2];

    // O_CLOEXEC closes the pipe on a successful exec, so the parent's read sees end of file (0
    // bytes); a failed exec writes one byte first.
    if (::pipe2 (ready, O_CLOEXEC) != 0)
        throw std::runtime_error ("cannot start " + arguments.front());

    const pid_t parent = ::getpid();
    processId = ::fork();

    if (processId == 0)
    {
        ::prctl (PR_SET_PDEATHSIG, SIGKILL);

        // If the parent ended before prctl took effect, no death signal would ever come, so the
        // child only execs while its parent is still the same process.
        if (::getppid() == parent)
            ::execvp (argv[0], argv.data());

        const char failed = 1;
        [[maybe_unused]] const auto written = ::write (ready[1], &failed, 1);
        ::_exit (127);
    }

    ::close (ready[1]);
    char failed = 0;
    // A failed fork (processId -1) counts as a failure without reading.
    const auto got = processId > 0 ? ::read (ready[0], &failed, 1) : 1;
    ::close (ready[0]);

    if (got != 0)
    {
        // Reaps the child that exited with 127 so it leaves no zombie.
        if (processId > 0)
            ::waitpid (processId, nullptr, 0);

        throw std::runtime_error ("cannot start " + arguments.front());
    }
}

ChildProcess::~ChildProcess()
{
    if (! poll().has_value())
    {
        terminate();

        if (! wait (std::chrono::seconds (5)).has_value())
        {
            ::kill (processId, SIGKILL);
            wait (std::chrono::seconds (5));
        }
    }
}

std::optional<int> ChildProcess::poll()
{
    if (exitStatus.has_value())
        return exitStatus;

    int status = 0;

    if (::waitpid (processId, &status, WNOHANG) == processId)
        exitStatus = WIFEXITED (status) ? WEXITSTATUS (status) : 128 + WTERMSIG (status);

    return exitStatus;
}

std::optional<int> ChildProcess::wait (std::chrono::milliseconds timeout)
{
    const auto deadline = std::chrono::steady_clock::now() + timeout;

    while (! poll().has_value() && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for (std::chrono::milliseconds (5));

    return exitStatus;
}

void ChildProcess::terminate()
{
    if (! exitStatus.has_value())
        ::kill (processId, SIGTERM);
}

int runProgram (const std::vector<std::string>& arguments, std::chrono::milliseconds timeout)
{
    try
    {
        ChildProcess child (arguments);
        // A program still running at the deadline yields -1; the child's destructor then
        // terminates it.
        return child.wait (timeout).value_or (-1);
    }
    catch (const std::runtime_error&)
    {
        return -1;
    }
}
} // namespace editortest
