#pragma once

#include <optional>
#include <string>

namespace sorvel::platform
{

namespace detail
{
struct NamedSemaphoreEntry;
}

// A binary semaphore (count 1 = free, 0 = held) shared by name among all
// handles in all processes of the calling user, the stand-in for a Windows
// semaphore of maximum count 1 in the per-logon "Local\" namespace.
//
// Each name is a lock file in a directory private to the user, held with
// flock(); the kernel drops that lock when the holding process dies, so a
// crashed host never leaves the other instances waiting. Inside one process
// all handles of a name share one in-process binary semaphore, which keeps
// threads (and several handles) of the process apart.
//
// Not owned: release() may come from another thread than the one that
// waited. Callers keep to "release only after a successful wait".
// A child forked with handles open starts with the semaphore free in-process
// and takes the file lock through a descriptor of its own.
class NamedSemaphore
{
public:
    // A closed handle: not valid.
    NamedSemaphore() = default;

    // Opens (creating it free if new) the semaphore of this name in the
    // user's private lock directory: $XDG_RUNTIME_DIR/sorvel-locks when that
    // runtime directory is safe, else /tmp/sorvel-<uid>. The variable is read
    // once per process. Check isValid().
    explicit NamedSemaphore(const std::string& name);

    // As above with the directories given instead of taken from the
    // environment; runtimeDir stands for $XDG_RUNTIME_DIR (nullopt: unset),
    // fallbackParent for /tmp. For tests.
    NamedSemaphore(const std::string& name,
                   const std::optional<std::string>& runtimeDir,
                   const std::string& fallbackParent);

    ~NamedSemaphore();

    NamedSemaphore(NamedSemaphore&& other) noexcept;
    NamedSemaphore& operator= (NamedSemaphore&& other) noexcept;
    NamedSemaphore(const NamedSemaphore&) = delete;
    NamedSemaphore& operator= (const NamedSemaphore&) = delete;

    // False when the semaphore could not be opened (no safe directory, the
    // lock file could not be created) or the handle was closed.
    bool isValid() const noexcept { return entry != nullptr; }

    // Takes the semaphore, waiting as long as it takes. Returns true when it
    // was taken; false at once on an invalid handle, or if the file lock
    // failed for a reason other than a signal (then nothing is held).
    bool wait();

    // Gives the semaphore back. Does nothing on an invalid handle or when the
    // semaphore is not held (the count never exceeds one).
    void release();

    // Drops this handle. Closing the process's last handle of a name drops
    // the file lock with it, as the process's end would; while other handles
    // of the process remain, a semaphore held through this one stays held.
    void close();

    // The lock file behind this handle; empty when not valid.
    const std::string& path() const;

private:
    detail::NamedSemaphoreEntry* entry = nullptr;
};

} // namespace sorvel::platform
