#include "ChildProcess.h"

#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <stdexcept>
#include <thread>

extern char** environ;

namespace editortest
{
ChildProcess::ChildProcess (const std::vector<std::string>& arguments)
{
    std::vector<char*> argv;

    for (const auto& a : arguments)
        argv.push_back (const_cast<char*> (a.c_str()));

    argv.push_back (nullptr);

    const int result = posix_spawnp (&processId, argv[0], nullptr, nullptr, argv.data(), environ);

    if (result != 0)
        throw std::runtime_error ("cannot start " + arguments.front());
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
        return child.wait (timeout).value_or (-1);
    }
    catch (const std::runtime_error&)
    {
        return -1;
    }
}
} // namespace editortest
