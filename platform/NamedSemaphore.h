#pragma once

#include <optional>
#include <string>

namespace sorvel::platform
{

namespace detail
{
struct NamedSemaphoreEntry;
}

// A lock taken and given back by name, shared by every handle of that name in every
// process of the calling user: count 1 = free, 0 = held. A holder that dies frees it,
// so a crashed host never leaves the other instances waiting.
//
// Linux: each name is a lock file in a directory private to the user, held with
// flock(); the kernel drops that lock when the holding process dies. Inside one process
// all handles of a name share one in-process binary semaphore, which keeps threads (and
// several handles) of the process apart. Not owned: release() may come from another
// thread than the one that waited. A child forked with handles open starts with the
// semaphore free in-process and takes the file lock through a descriptor of its own.
//
// Windows: a named mutex in the session's "Local\" namespace, under a name of its own:
// "Local\X_semaphore" opens the mutex "Local\X_mutex" (any other name gains "_mutex"), so
// that it neither fails where a semaphore of the given name exists nor keeps one from being
// made. Owned by the thread that waited, which is the one that releases it; the system
// hands it on when its owner dies.
//
// Either way callers keep to "release only after a successful wait, on the same thread",
// and never wait twice without a release in between.
class NamedSemaphore
{
public:
    // A closed handle: not valid.
    NamedSemaphore() = default;

    // Opens (creating it free if new) the semaphore of this name. Linux: in the user's
    // private lock directory, $XDG_RUNTIME_DIR/sorvel-locks when that runtime directory
    // is safe, else /tmp/sorvel-<uid>; the variable is read once per process. Check
    // isValid().
    explicit NamedSemaphore(const std::string& name);

#if !defined(_WIN32)
    // As above with the directories given instead of taken from the
    // environment; runtimeDir stands for $XDG_RUNTIME_DIR (nullopt: unset),
    // fallbackParent for /tmp. For tests.
    NamedSemaphore(const std::string& name,
                   const std::optional<std::string>& runtimeDir,
                   const std::string& fallbackParent);
#endif

    ~NamedSemaphore();

    NamedSemaphore(NamedSemaphore&& other) noexcept;
    NamedSemaphore& operator= (NamedSemaphore&& other) noexcept;
    NamedSemaphore(const NamedSemaphore&) = delete;
    NamedSemaphore& operator= (const NamedSemaphore&) = delete;

    // False when the semaphore could not be opened (Linux: no safe directory, the lock
    // file could not be created; Windows: the system refused the name) or the handle
    // was closed.
    bool isValid() const noexcept;

    // Takes the semaphore, waiting as long as it takes. Returns true when it was taken
    // (on Windows also when its last holder died holding it); false at once on an
    // invalid handle, or if the wait failed (then nothing is held).
    bool wait();

    // Gives the semaphore back. Does nothing on an invalid handle or when the
    // semaphore is not held (the count never exceeds one).
    void release();

    // Drops this handle. Linux: closing the process's last handle of a name drops
    // the file lock with it, as the process's end would; while other handles of the
    // process remain, a semaphore held through this one stays held.
    void close();

#if !defined(_WIN32)
    // The lock file behind this handle; empty when not valid.
    const std::string& path() const;
#endif

private:
#if defined(_WIN32)
    void* handle = nullptr;
#else
    detail::NamedSemaphoreEntry* entry = nullptr;
#endif
};

} // namespace sorvel::platform
