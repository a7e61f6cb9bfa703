/*
 * Checks hostExecutablePath on Linux. The returned path must be absolute and canonical, and it
 * must name the same file as /proc/self/exe, compared by device and inode. A copy of the binary
 * placed under folders whose names hold spaces, capitals or non-ASCII bytes must report the copy's
 * own path. Each copy is re-executed with an environment variable set, which makes a static
 * initializer print the path and exit before gtest starts. pathReportedBy captures that output
 * through a pipe.
 */
#include "platform/HostExecutable.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace
{

using sorvel::platform::hostExecutablePath;
namespace fs = std::filesystem;

// Set only in re-executed copies. Its presence alone triggers the print; its value is ignored.
constexpr const char* printRequest = "SORVEL_TEST_PRINT_HOST_EXECUTABLE";

// Run as a copy of this binary with the variable set, it prints its own path
// and stops before any test runs.
const bool printedAndExited = [] {
    // Evaluated during static initialization, before main and so before any test is registered to
    // run.
    if (std::getenv(printRequest) != nullptr)
    {
        const std::string path = hostExecutablePath();
        std::fwrite(path.data(), 1, path.size(), stdout);
        std::fflush(stdout);
        // _exit skips gtest and every static destructor, so only the path reaches stdout.
        _exit(0);
    }
    return false;
}();

// What a copy of this binary at `where` reports as its path.
std::string pathReportedBy(const std::string& where)
{
    int fds[2];
    if (pipe(fds) != 0)
        return "<no pipe>";
    const pid_t pid = fork();
    if (pid == 0)
    {
        // The child's stdout becomes the pipe's write end, so the parent reads what the copy
        // prints.
        dup2(fds[1], STDOUT_FILENO);
        setenv(printRequest, "1", 1);
        execl(where.c_str(), where.c_str(), static_cast<char*>(nullptr));
        // Reached only if execl fails; the exit status 127 makes the parent return "<failed>".
        _exit(127);
    }
    // The parent closes its own write end, or read would never see end of file.
    close(fds[1]);
    std::string output;
    char buffer[4096];
    ssize_t n = 0;
    while ((n = read(fds[0], buffer, sizeof(buffer))) > 0)
        output.append(buffer, static_cast<std::size_t>(n));
    close(fds[0]);
    int status = 0;
    waitpid(pid, &status, 0);
    // A non-zero exit or death by a signal yields "<failed>", which can never equal a real path.
    return WIFEXITED(status) && WEXITSTATUS(status) == 0 ? output : "<failed>";
}

TEST(HostExecutablePath, IsTheRealPathOfThisBinary)
{
    const std::string path = hostExecutablePath();
    ASSERT_FALSE(path.empty());
    EXPECT_EQ(path.front(), '/');
    // canonical resolves symlinks and dot segments, so equality means the returned path contains
    // none.
    EXPECT_EQ(fs::canonical(path).string(), path) << "not a real path";

    struct stat reported {}, running {};
    ASSERT_EQ(stat(path.c_str(), &reported), 0);
    ASSERT_EQ(stat("/proc/self/exe", &running), 0);
    // Device and inode identify the file itself, however each of the two paths spells it.
    EXPECT_EQ(reported.st_dev, running.st_dev);
    EXPECT_EQ(reported.st_ino, running.st_ino);
}

class HostExecutablePathCopy : public ::testing::TestWithParam<const char*>
{
};

TEST_P(HostExecutablePathCopy, ReportsTheFolderItRunsFrom)
{
    char pattern[] = "/tmp/sorvel-host-test-XXXXXX";
    // mkdtemp replaces the X's in the buffer in place, so pattern then names the new directory.
    ASSERT_NE(mkdtemp(pattern), nullptr);
    const fs::path dir = fs::path(pattern) / GetParam();
    fs::create_directories(dir);
    const fs::path copy = dir / "host";
    fs::copy_file(hostExecutablePath(), copy);

    EXPECT_EQ(pathReportedBy(copy.string()), copy.string());

    std::error_code ignored;
    // The error_code overload keeps a failed cleanup from throwing out of the test.
    fs::remove_all(pattern, ignored);
}

INSTANTIATE_TEST_SUITE_P(Folders, HostExecutablePathCopy,
                         ::testing::Values("Steinberg/WaveLab Pro 11", "WAVELAB", "Tools/Wave Lab \xc3\x9c"));

} // namespace
