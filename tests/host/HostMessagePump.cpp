/*
 * On Windows, dispatches each window message queued for the calling thread until none remain;
 * elsewhere does nothing.
 */
#include "HostMessagePump.h"

#if defined(_WIN32)
 #include <windows.h>
#endif

namespace testhost
{
void pumpWindowMessages()
{
   #if defined(_WIN32)
    MSG message;

    while (PeekMessageW (&message, nullptr, 0, 0, PM_REMOVE))
    {
        TranslateMessage (&message);
        DispatchMessageW (&message);
    }
   #endif
}
} // namespace testhost
