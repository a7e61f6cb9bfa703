/*
 * Replaces the global allocation and deallocation operators, so every new and delete in the
 * executable goes through allocate and deallocate. allocate checks the calling thread's arming
 * state, then mallocs the block, fills it with the poison byte and counts it in a process-wide
 * atomic; deallocate takes it off the count and frees it. Arming is thread_local, so a fault armed
 * on one thread never touches allocations made by other threads, while liveBlocks sees every
 * thread.
 */
#include "AllocationFaults.h"

#include <atomic>
#include <cstdlib>
#include <cstring>
#include <new>

namespace
{
constexpr unsigned char poison = 0xa5;

std::atomic<long> live { 0 };

enum class Mode
{
    off,
    nth,
    all
};

thread_local Mode mode = Mode::off;
thread_local int failAt = 0;
thread_local std::size_t armedSize = 0;
thread_local int seen = 0;

bool shouldFail (std::size_t size)
{
    // Allocations below armedSize neither fail nor advance seen. In nth mode with failAt 3, the
    // third qualifying allocation fails; the fourth makes seen 4, so it and every later one
    // succeed.
    if (mode == Mode::off || size < armedSize)
        return false;

    ++seen;
    return mode == Mode::all || seen == failAt;
}

void* allocate (std::size_t size)
{
    if (shouldFail (size))
        throw std::bad_alloc();

    // A zero-byte request still gets a distinct non-null block, and the memset below then writes
    // nothing.
    void* block = std::malloc (size == 0 ? 1 : size);

    if (block == nullptr)
        throw std::bad_alloc();

    std::memset (block, poison, size);
    ++live;
    return block;
}

void deallocate (void* block) noexcept
{
    // Deleting null leaves the live count unchanged.
    if (block != nullptr)
    {
        --live;
        std::free (block);
    }
}
} // namespace

void* operator new (std::size_t size)
{
    return allocate (size);
}

void* operator new[] (std::size_t size)
{
    return allocate (size);
}

void* operator new (std::size_t size, const std::nothrow_t&) noexcept
{
    // An injected failure throws inside allocate; the nothrow forms turn it into a null return.
    try
    {
        return allocate (size);
    }
    catch (...)
    {
        return nullptr;
    }
}

void* operator new[] (std::size_t size, const std::nothrow_t&) noexcept
{
    try
    {
        return allocate (size);
    }
    catch (...)
    {
        return nullptr;
    }
}

void operator delete (void* block) noexcept
{
    deallocate (block);
}

void operator delete[] (void* block) noexcept
{
    deallocate (block);
}

void operator delete (void* block, std::size_t) noexcept
{
    deallocate (block);
}

void operator delete[] (void* block, std::size_t) noexcept
{
    deallocate (block);
}

void operator delete (void* block, const std::nothrow_t&) noexcept
{
    deallocate (block);
}

void operator delete[] (void* block, const std::nothrow_t&) noexcept
{
    deallocate (block);
}

long AllocationFaults::liveBlocks()
{
    return live.load();
}

void AllocationFaults::failNthOnThisThread (int n, std::size_t minimumSize)
{
    // An n of zero or less disarms instead of arming.
    mode = n > 0 ? Mode::nth : Mode::off;
    failAt = n;
    armedSize = minimumSize;
    seen = 0;
}

void AllocationFaults::failAllOnThisThread (std::size_t minimumSize)
{
    mode = Mode::all;
    armedSize = minimumSize;
    seen = 0;
}

void AllocationFaults::disarmOnThisThread()
{
    mode = Mode::off;
}

int AllocationFaults::seenSinceArming()
{
    return seen;
}
