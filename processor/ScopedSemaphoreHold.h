#pragma once

#include "platform/NamedSemaphore.h"

/** Holds a named semaphore for one scope: waits without time-out on entry and gives it
    back on exit, on the same thread. A handle that could not be opened is never held. */
class ScopedSemaphoreHold
{
public:
    explicit ScopedSemaphoreHold (sorvel::platform::NamedSemaphore& semaphoreToHold)
        : semaphore (semaphoreToHold), held (semaphoreToHold.wait())
    {
    }

    ~ScopedSemaphoreHold()
    {
        if (held)
            semaphore.release();
    }

    bool isHeld() const noexcept { return held; }

    ScopedSemaphoreHold (const ScopedSemaphoreHold&) = delete;
    ScopedSemaphoreHold& operator= (const ScopedSemaphoreHold&) = delete;

private:
    sorvel::platform::NamedSemaphore& semaphore;
    const bool held;
};
