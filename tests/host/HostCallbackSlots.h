#pragma once

#include <cstddef>

#include "HostCallbackTarget.h"

namespace testhost
{

// A fixed pool of distinct host-callback functions, one per slot. Each instance gets
// its own function, so every callback is attributed to the right instance even when
// it arrives before the plug-in has returned its AEffect (audioMasterVersion during
// the entry point) or from a thread of the plug-in's own.
class HostCallbackSlots
{
public:
    static constexpr std::size_t capacity = 64;

    struct Claim
    {
        std::size_t index;
        Vst2::audioMasterCallback callback;
    };

    // Throws std::runtime_error when every slot is taken.
    static Claim claim (HostCallbackTarget& target);

    // Waits for callbacks in flight on the slot, then frees it. Later calls through
    // the slot's function get neutral answers.
    static void release (std::size_t index);
};

} // namespace testhost
