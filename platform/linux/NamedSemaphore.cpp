#include "platform/NamedSemaphore.h"

#include <atomic>
#include <cerrno>
#include <condition_variable>
#include <cstdlib>
#include <map>
#include <memory>
#include <mutex>
#include <utility>

#include <fcntl.h>
#include <pthread.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <unistd.h>

namespace sorvel::platform
{

namespace detail
{

// What every handle of one name in this process shares.
struct NamedSemaphoreEntry
{
    // How the lock file was found, to open it afresh in a forked child.
    std::string name;
    std::optional<std::string> runtimeDir;
    std::string fallbackParent;

    std::string path;
    int handles = 0; // guarded by the registry's mutex

    std::mutex mutex;
    std::condition_variable freed;
    bool held = false;
    int fd = -1;
    unsigned forkGeneration = 0; // the process whose state held and fd are (see below)
};

} // namespace detail

namespace
{

using Entry = detail::NamedSemaphoreEntry;

struct Registry
{
    std::mutex mutex;
    std::map<std::string, Entry*> entries; // by lock file path
};

// Counts the forks that led to this process: a forked child sees a number its parent never
// had. Cheaper than asking for the process id at every wait and release, which costs a
// system call each time.
std::atomic<unsigned> currentForkGeneration { 0 };

void enterForkedChild()
{
    currentForkGeneration.fetch_add (1, std::memory_order_relaxed);
}

// Leaked on purpose: handles may be closed during static destruction. The fork handler is
// in place before the first entry exists.
Registry& registry()
{
    static auto* instance = []
    {
        ::pthread_atfork (nullptr, nullptr, enterForkedChild);
        return new Registry;
    }();
    return *instance;
}

struct LockFile
{
    int fd = -1;
    std::string path;
};

// The semaphore's name as a file name: "Local\X" must not reach into a
// sub-directory, and the ".lock" suffix keeps it from being "." or "..".
std::string lockFileName(const std::string& name)
{
    std::string file;
    for (const char c : name)
    {
        const bool safe = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9')
                          || c == '_' || c == '.' || c == '-';
        file += safe ? c : '_';
    }
    return file + ".lock";
}

std::string withoutTrailingSlashes(std::string path)
{
    // A trailing slash would make O_NOFOLLOW follow a symlink.
    while (path.size() > 1 && path.back() == '/')
        path.pop_back();
    return path;
}

std::string joinPath(const std::string& dir, const std::string& leaf)
{
    return dir == "/" ? "/" + leaf : dir + "/" + leaf;
}

bool ownedByUs(const struct stat& st)
{
    return st.st_uid == geteuid();
}

// The per-user runtime directory, accepted only as an absolute path to a real
// directory of ours that nobody else may write into.
int openRuntimeDir(const std::string& dir)
{
    if (dir.empty() || dir[0] != '/')
        return -1;

    const int fd = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0)
        return -1;

    struct stat st {};
    if (fstat(fd, &st) != 0 || !S_ISDIR(st.st_mode) || !ownedByUs(st) || (st.st_mode & (S_IWGRP | S_IWOTH)) != 0)
    {
        ::close(fd);
        return -1;
    }
    return fd;
}

// Our own lock directory under parentFd, created if missing. Checked through
// the descriptor itself, so a symlink or another user's directory put there
// first is refused rather than used.
int openPrivateDir(int parentFd, const std::string& leaf)
{
    const bool created = mkdirat(parentFd, leaf.c_str(), 0700) == 0;
    if (!created && errno != EEXIST)
        return -1;

    const int fd = openat(parentFd, leaf.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0)
        return -1;

    struct stat st {};
    bool ok = fstat(fd, &st) == 0 && S_ISDIR(st.st_mode) && ownedByUs(st);
    if (ok && created && (st.st_mode & 07777) != 0700)
        ok = fchmod(fd, 0700) == 0 && fstat(fd, &st) == 0; // the umask may have narrowed it
    if (!ok || (st.st_mode & 07777) != 0700)
    {
        ::close(fd);
        return -1;
    }
    return fd;
}

LockFile openLockFileIn(int parentFd, const std::string& parentPath, const std::string& leaf,
                        const std::string& file)
{
    std::string path = joinPath(joinPath(parentPath, leaf), file);
    const int dirFd = openPrivateDir(parentFd, leaf);
    if (dirFd < 0)
        return {};

    // Read-only is enough for flock, and opens even if a narrow umask left
    // the file without the owner's write bit.
    int fd = -1;
    do
        fd = openat(dirFd, file.c_str(), O_RDONLY | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0600);
    while (fd < 0 && errno == EINTR);
    ::close(dirFd);
    if (fd < 0)
        return {};

    struct stat st {};
    if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || !ownedByUs(st))
    {
        ::close(fd);
        return {};
    }
    return { fd, std::move(path) };
}

// The runtime directory's "sorvel-locks" when that directory is safe,
// otherwise "sorvel-<uid>" under the fallback parent.
LockFile openLockFile(const std::string& name, const std::optional<std::string>& runtimeDir,
                      const std::string& fallbackParent)
{
    if (name.empty())
        return {};

    const std::string file = lockFileName(name);

    if (runtimeDir.has_value())
    {
        const std::string dir = withoutTrailingSlashes(*runtimeDir);
        const std::string leaf = "sorvel-locks";
        const int parentFd = openRuntimeDir(dir);
        if (parentFd >= 0)
        {
            LockFile lockFile = openLockFileIn(parentFd, dir, leaf, file);
            ::close(parentFd);
            if (lockFile.fd >= 0)
                return lockFile;
        }
    }

    const std::string parent = withoutTrailingSlashes(fallbackParent);
    const std::string leaf = "sorvel-" + std::to_string(geteuid());
    const int parentFd = ::open(parent.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (parentFd < 0)
        return {};
    LockFile lockFile = openLockFileIn(parentFd, parent, leaf, file);
    ::close(parentFd);
    return lockFile;
}

std::optional<std::string> readRuntimeDirFromEnvironment()
{
    const char* dir = std::getenv("XDG_RUNTIME_DIR");
    if (dir == nullptr || *dir == '\0')
        return std::nullopt;
    return std::string(dir);
}

// Read once per process: handles are shared by lock file path, so a variable that changed
// between two openings would otherwise give one name two locks inside one process.
const std::optional<std::string>& runtimeDirFromEnvironment()
{
    static const std::optional<std::string> dir = readRuntimeDirFromEnvironment();
    return dir;
}

// In a child forked after the parent opened the file, the in-process state
// and the descriptor are the parent's: its holders are not our threads, and the
// inherited descriptor shares the parent's flock. Start afresh with a
// descriptor of our own. Called with e.mutex held.
void leaveParentState(Entry& e)
{
    const auto generation = currentForkGeneration.load (std::memory_order_relaxed);

    if (e.forkGeneration == generation)
        return;

    e.forkGeneration = generation;
    e.held = false;

    LockFile fresh;
    try
    {
        fresh = openLockFile(e.name, e.runtimeDir, e.fallbackParent);
    }
    catch (...)
    {
        return; // out of memory: keep the inherited descriptor
    }
    if (fresh.fd < 0 || fresh.path != e.path)
    {
        if (fresh.fd >= 0)
            ::close(fresh.fd);
        return; // keep the inherited one: shared with the parent, but usable
    }
    ::close(e.fd); // closing without unlocking leaves the parent's lock alone
    e.fd = fresh.fd;
}

} // namespace

NamedSemaphore::NamedSemaphore(const std::string& name)
    : NamedSemaphore(name, runtimeDirFromEnvironment(), "/tmp")
{
}

NamedSemaphore::NamedSemaphore(const std::string& name, const std::optional<std::string>& runtimeDir,
                               const std::string& fallbackParent)
{
    try
    {
        registry(); // installs the fork handler before the first entry can be inherited

        LockFile lockFile = openLockFile(name, runtimeDir, fallbackParent);
        if (lockFile.fd < 0)
            return;

        try
        {
            auto fresh = std::make_unique<Entry>();
            fresh->name = name;
            fresh->runtimeDir = runtimeDir;
            fresh->fallbackParent = fallbackParent;
            fresh->path = lockFile.path;
            fresh->fd = lockFile.fd;
            fresh->forkGeneration = currentForkGeneration.load (std::memory_order_relaxed);

            Registry& reg = registry();
            const std::lock_guard<std::mutex> lock(reg.mutex);
            const auto [slot, inserted] = reg.entries.try_emplace(lockFile.path, fresh.get());
            if (inserted)
                fresh.release();
            else
                ::close(lockFile.fd); // this process has the file open already
            ++slot->second->handles;
            entry = slot->second;
        }
        catch (...)
        {
            ::close(lockFile.fd);
            throw;
        }
    }
    catch (...)
    {
        // Out of memory: the handle stays invalid.
    }
}

NamedSemaphore::~NamedSemaphore()
{
    close();
}

NamedSemaphore::NamedSemaphore(NamedSemaphore&& other) noexcept
    : entry(std::exchange(other.entry, nullptr))
{
}

NamedSemaphore& NamedSemaphore::operator= (NamedSemaphore&& other) noexcept
{
    if (this != &other)
    {
        close();
        entry = std::exchange(other.entry, nullptr);
    }
    return *this;
}

bool NamedSemaphore::wait()
{
    if (entry == nullptr)
        return false;

    Entry& e = *entry;
    int fd = -1;
    {
        // First the other threads of this process...
        std::unique_lock<std::mutex> lock(e.mutex);
        leaveParentState(e);
        e.freed.wait(lock, [&e] { return !e.held; });
        e.held = true;
        fd = e.fd;
    }

    // ...then the other processes; only one thread of this process gets here.
    int result = 0;
    do
        result = flock(fd, LOCK_EX);
    while (result != 0 && errno == EINTR);

    if (result != 0)
    {
        const std::lock_guard<std::mutex> lock(e.mutex);
        e.held = false;
        e.freed.notify_one();
        return false;
    }
    return true;
}

void NamedSemaphore::release()
{
    if (entry == nullptr)
        return;

    Entry& e = *entry;
    const std::lock_guard<std::mutex> lock(e.mutex);
    leaveParentState(e);
    if (!e.held)
        return;
    flock(e.fd, LOCK_UN);
    e.held = false;
    e.freed.notify_one();
}

void NamedSemaphore::close()
{
    if (entry == nullptr)
        return;

    Registry& reg = registry();
    const std::lock_guard<std::mutex> lock(reg.mutex);
    if (--entry->handles == 0)
    {
        reg.entries.erase(entry->path);
        ::close(entry->fd); // the kernel drops the file lock with it, if still held
        delete entry;
    }
    entry = nullptr;
}

bool NamedSemaphore::isValid() const noexcept
{
    return entry != nullptr;
}

const std::string& NamedSemaphore::path() const
{
    static const std::string none;
    return entry != nullptr ? entry->path : none;
}

} // namespace sorvel::platform
