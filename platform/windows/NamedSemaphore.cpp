#include "platform/NamedSemaphore.h"

#include <new>
#include <utility>

#include <windows.h>

namespace sorvel::platform
{

namespace
{
HANDLE toHandle(void* handle)
{
    return static_cast<HANDLE>(handle);
}

// The session keeps one namespace for named objects of every type. Under the semaphore's
// own name our mutex could not be made where a build that uses semaphores (an older one of
// ours included) left its semaphore, and would keep that build from making it; a name of
// its own leaves each build its objects. "X_semaphore" becomes "X_mutex", any other name
// gains "_mutex".
std::string mutexName(const std::string& name)
{
    static const char suffix[] = "_semaphore";
    constexpr std::size_t suffixLength = sizeof(suffix) - 1;

    const bool hasSuffix = name.size() >= suffixLength
                           && name.compare(name.size() - suffixLength, suffixLength, suffix) == 0;
    return (hasSuffix ? name.substr(0, name.size() - suffixLength) : name) + "_mutex";
}
} // namespace

// A named mutex rather than a semaphore: a semaphore held by a host that crashed stays
// taken until the user logs off, and every other instance's audio thread would wait for
// it for ever. A mutex whose owner died is handed to the next waiter.
NamedSemaphore::NamedSemaphore(const std::string& name)
{
    try
    {
        handle = CreateMutexA(nullptr, FALSE, mutexName(name).c_str());
    }
    catch (const std::bad_alloc&)
    {
        // Out of memory: the handle stays invalid.
    }
}

NamedSemaphore::~NamedSemaphore()
{
    close();
}

NamedSemaphore::NamedSemaphore(NamedSemaphore&& other) noexcept
    : handle(std::exchange(other.handle, nullptr))
{
}

NamedSemaphore& NamedSemaphore::operator= (NamedSemaphore&& other) noexcept
{
    if (this != &other)
    {
        close();
        handle = std::exchange(other.handle, nullptr);
    }
    return *this;
}

bool NamedSemaphore::isValid() const noexcept
{
    return handle != nullptr;
}

bool NamedSemaphore::wait()
{
    if (handle == nullptr)
        return false;

    // An abandoned mutex is ours now, and what it guards is as the dead holder left it,
    // which the holders keep consistent at every step that can be cut short.
    const DWORD result = WaitForSingleObject(toHandle(handle), INFINITE);
    return result == WAIT_OBJECT_0 || result == WAIT_ABANDONED;
}

void NamedSemaphore::release()
{
    // Fails harmlessly when this thread does not hold it.
    if (handle != nullptr)
        ReleaseMutex(toHandle(handle));
}

void NamedSemaphore::close()
{
    if (handle != nullptr)
        CloseHandle(toHandle(std::exchange(handle, nullptr)));
}

} // namespace sorvel::platform
