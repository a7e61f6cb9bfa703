/*
 * Starts Xvfb as a child process, learns through a pipe the display number it chose, and points
 * DISPLAY at it for this process and its children. Construction waits up to 30 seconds for that
 * number and throws when it does not come. Destruction stops the server before restoring or
 * removing DISPLAY.
 */
#include "XvfbServer.h"

#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <stdexcept>

namespace editortest
{
XvfbServer::XvfbServer (int width, int height)
{
    // fds[0] is the read end, fds[1] the write end.
    int fds[2];

    // The write end goes to the server; the read end stays ours.
    if (::pipe (fds) != 0)
        throw std::runtime_error ("Xvfb: no pipe");

    ::fcntl (fds[0], F_SETFD, FD_CLOEXEC);

    // -displayfd lets the server pick a free display and write its number when ready.
    try
    {
        server = std::make_unique<ChildProcess> (std::vector<std::string> { "Xvfb", "-displayfd", std::to_string (fds[1]),
                                                                             "-screen", "0",
                                                                             std::to_string (width) + "x" + std::to_string (height) + "x24",
                                                                             "-nolisten", "tcp", "-noreset" },
                                                ChildProcess::Orphan::ends);
    }
    catch (...)
    {
        ::close (fds[0]);
        ::close (fds[1]);
        // Both pipe ends are closed before rethrowing, so a failed start leaks no descriptors.
        throw;
    }

    ::close (fds[1]);

    std::string number;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds (30);

    // Reads one byte at a time until the newline that ends the number; because this process closed
    // its copy of the write end, read returns 0 once the server exits, ending the loop instead of
    // blocking.
    while (number.empty() || number.back() != '\n')
    {
        pollfd p { fds[0], POLLIN, 0 };
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds> (deadline - std::chrono::steady_clock::now()).count();

        // The remaining time is recomputed on each turn, so all polls together stay within the
        // 30-second deadline.
        if (left <= 0 || ::poll (&p, 1, static_cast<int> (left)) <= 0)
            break;

        char c = 0;

        if (::read (fds[0], &c, 1) != 1)
            break;

        number += c;
    }

    ::close (fds[0]);

    if (number.empty() || number.back() != '\n')
        throw std::runtime_error ("Xvfb did not start");

    // E.g. "99\n" becomes the display name ":99".
    number.pop_back();
    name = ":" + number;

    // Copied into a string, because the pointer from getenv may not stay valid after the setenv
    // below.
    if (const char* old = std::getenv ("DISPLAY"))
    {
        hadDisplay = true;
        previousDisplay = old;
    }

    ::setenv ("DISPLAY", name.c_str(), 1);
}

XvfbServer::~XvfbServer()
{
    // The server is stopped first, so it is gone before the old DISPLAY comes back.
    server.reset();

    if (hadDisplay)
        ::setenv ("DISPLAY", previousDisplay.c_str(), 1);
    else
        ::unsetenv ("DISPLAY");
}
} // namespace editortest
