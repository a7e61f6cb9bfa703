/*
 * Forks the test process to run a function or an external program and turns the child's wait
 * status into one integer code. The constructor forks and, in the child, points each inherited
 * socket above descriptor 2 at /dev/null, runs the body and leaves through _exit. runProgram forks
 * and execs, reading the program's standard output through a pipe until end of file or the
 * deadline. finish, isRunning and kill share childPid, reaped and exitCode so that a child is
 * waited on only once, and the destructor kills and reaps any child not yet reaped.
 */
#include "ChildProcess.h"

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <thread>

#include <dirent.h>
#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace
{
void detachFromParentMessageQueue()
{
    const int devNull = open ("/dev/null", O_RDWR | O_CLOEXEC);
    DIR* fds = opendir ("/proc/self/fd");

    if (devNull < 0 || fds == nullptr)
        _exit (101);

    std::vector<int> sockets;

    // The "." and ".." entries parse to 0 through atoi, so the fd > 2 test drops them along with
    // the standard streams.
    while (const dirent* entry = readdir (fds))
    {
        const int fd = std::atoi (entry->d_name);
        struct stat st {};

        if (fd > 2 && fd != dirfd (fds) && fstat (fd, &st) == 0 && S_ISSOCK (st.st_mode))
            sockets.push_back (fd);
    }

    closedir (fds);

    // Sockets are replaced only after closedir, so the listing is not changed while readdir walks
    // it.
    for (const int fd : sockets)
        dup3 (devNull, fd, O_CLOEXEC);

    close (devNull);
}

// Example: exit(3) gives 3, while a SIGKILL (signal 9) gives 128 + 9 = 137.
int statusToCode (int status)
{
    if (WIFEXITED (status))
        return WEXITSTATUS (status);
    if (WIFSIGNALED (status))
        return 128 + WTERMSIG (status);
    return -1;
}
} // namespace

ChildProcess::ChildProcess (const std::function<int()>& body)
{
    childPid = fork();

    if (childPid == 0)
    {
        detachFromParentMessageQueue();

        // The code stays 100 if the body throws.
        int code = 100;

        try
        {
            code = body();
        }
        catch (...)
        {
        }

        // No destructors, no atexit handlers: the parent's objects are not ours to end.
        _exit (code);
    }
}

ChildProcess::~ChildProcess()
{
    if (childPid > 0 && ! reaped)
        kill();
}

int ChildProcess::finish (std::chrono::milliseconds timeout)
{
    if (childPid <= 0)
        return -1;

    if (reaped)
        return exitCode;

    const auto deadline = std::chrono::steady_clock::now() + timeout;

    for (;;)
    {
        int status = 0;
        const pid_t done = waitpid (childPid, &status, WNOHANG);

        if (done == childPid)
        {
            reaped = true;
            exitCode = statusToCode (status);
            return exitCode;
        }

        // A waitpid error also ends the wait, and the child is then killed like one that ran out
        // of time.
        if (done < 0 || std::chrono::steady_clock::now() >= deadline)
            break;

        std::this_thread::sleep_for (std::chrono::milliseconds (2));
    }

    // kill marks the child reaped but leaves exitCode at -1, so a later finish also returns -1.
    kill();
    return -1;
}

bool ChildProcess::isRunning()
{
    if (childPid <= 0 || reaped)
        return false;

    int status = 0;
    if (waitpid (childPid, &status, WNOHANG) == childPid)
    {
        reaped = true;
        exitCode = statusToCode (status);
        return false;
    }

    return true;
}

void ChildProcess::kill()
{
    if (childPid <= 0 || reaped)
        return;

    ::kill (childPid, SIGKILL);
    // The blocking wait after SIGKILL reaps the child, so no zombie is left behind.
    waitpid (childPid, nullptr, 0);
    reaped = true;
}

int ChildProcess::runProgram (const std::string& path, const std::vector<std::string>& arguments, std::string& output,
                              std::chrono::milliseconds timeout)
{
    int pipeFds[2];
    // The flag keeps both pipe ends out of the executed program; the stdout copy made by dup2 does
    // not carry it.
    if (pipe2 (pipeFds, O_CLOEXEC) != 0)
        return -1;

    std::vector<std::string> argv { path };
    argv.insert (argv.end(), arguments.begin(), arguments.end());

    // The private constructor does not fork, and its destructor kills the program if an early
    // return leaves it running.
    ChildProcess child;
    child.childPid = fork();

    if (child.childPid == 0)
    {
        dup2 (pipeFds[1], STDOUT_FILENO);
        std::vector<char*> pointers;
        for (auto& argument : argv)
            pointers.push_back (argument.data());
        pointers.push_back (nullptr);
        execv (path.c_str(), pointers.data());
        _exit (127);
    }

    // With the parent's write end closed, read returns 0 once the program's copies of that end are
    // gone.
    close (pipeFds[1]);
    output.clear();

    const auto deadline = std::chrono::steady_clock::now() + timeout;
    // If fork failed, reading is skipped, and finish returns -1 because childPid is not positive.
    bool open = child.childPid > 0;

    while (open)
    {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds> (deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0)
            break;

        pollfd readable { pipeFds[0], POLLIN, 0 };
        if (poll (&readable, 1, static_cast<int> (left.count())) <= 0)
            continue;

        char buffer[4096];
        const ssize_t count = read (pipeFds[0], buffer, sizeof (buffer));

        if (count > 0)
            output.append (buffer, static_cast<size_t> (count));
        else if (count == 0 || errno != EINTR)
            open = false;
    }

    close (pipeFds[0]);
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds> (deadline - std::chrono::steady_clock::now());
    // Clamped to at least 1 ms: past the deadline, left is negative, and the program still gets
    // one short chance to be reaped before being killed.
    return child.finish (std::max (left, std::chrono::milliseconds (1)));
}
