#pragma once

#include <cstdlib>
#include <new>

#include <sys/mman.h>

/** One object in memory that forked children share with the test process. T must be
    usable from several processes at once (lock-free atomics and plain data). */
template <typename T>
class SharedMemory
{
public:
    SharedMemory()
    {
        void* memory = mmap (nullptr, sizeof (T), PROT_READ | PROT_WRITE, MAP_SHARED | MAP_ANONYMOUS, -1, 0);

        if (memory == MAP_FAILED)
            std::abort();

        object = new (memory) T {};
    }

    ~SharedMemory() { munmap (object, sizeof (T)); }

    SharedMemory (const SharedMemory&) = delete;
    SharedMemory& operator= (const SharedMemory&) = delete;

    T* operator->() const { return object; }
    T& operator*() const { return *object; }

private:
    T* object = nullptr;
};
