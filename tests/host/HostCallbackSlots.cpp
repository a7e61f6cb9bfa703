/*
 * Gives each live plug-in instance its own plain callback function. A compile-time array holds one
 * slotCallback instantiation per slot, and each forwards to whatever target is registered in its
 * slot. claim registers a target under a table-wide mutex and returns the slot index together with
 * its function; release clears the slot. Per-slot shared mutexes let callbacks run at the same
 * time, while release waits for calls already running to finish.
 */
#include "HostCallbackSlots.h"

#include <array>
#include <mutex>
#include <shared_mutex>
#include <stdexcept>
#include <utility>

namespace testhost
{
namespace
{
struct Slot
{
    std::shared_mutex mutex;
    // Null marks a free slot.
    HostCallbackTarget* target = nullptr;
};

struct SlotTable
{
    std::array<Slot, HostCallbackSlots::capacity> slots;
    std::mutex claimMutex;
    std::size_t nextIndex = 0;
};

SlotTable& table()
{
    // A function-local static is built on first use, and that initialisation is thread-safe.
    static SlotTable instance;
    return instance;
}

Vst2::VstIntPtr callThroughSlot (std::size_t slotIndex, Vst2::AEffect* effect, Vst2::VstInt32 opcode,
                                 Vst2::VstInt32 index, Vst2::VstIntPtr value, void* ptr, float opt)
{
    auto& slot = table().slots[slotIndex];
    // The shared lock is held for the whole forwarded call, so release blocks until the call
    // returns and the target can be destroyed once release is done.
    std::shared_lock<std::shared_mutex> lock (slot.mutex);

    if (slot.target != nullptr)
        return slot.target->handleHostCallback (effect, opcode, index, value, ptr, opt);

    // A late call after its instance has gone: still answer like a host.
    return opcode == Vst2::audioMasterVersion ? kVstVersion : 0;
}

template <std::size_t N>
Vst2::VstIntPtr VSTCALLBACK slotCallback (Vst2::AEffect* effect, Vst2::VstInt32 opcode, Vst2::VstInt32 index,
                                          Vst2::VstIntPtr value, void* ptr, float opt)
{
    return callThroughSlot (N, effect, opcode, index, value, ptr, opt);
}

template <std::size_t... N>
constexpr std::array<Vst2::audioMasterCallback, sizeof...(N)> makeCallbacks (std::index_sequence<N...>)
{
    // Expands to one function pointer per index, e.g. a capacity of 3 gives slotCallback<0>, <1>
    // and <2>.
    return { &slotCallback<N>... };
}

constexpr auto callbacks = makeCallbacks (std::make_index_sequence<HostCallbackSlots::capacity>());
} // namespace

HostCallbackSlots::Claim HostCallbackSlots::claim (HostCallbackTarget& target)
{
    auto& t = table();
    std::lock_guard<std::mutex> claimLock (t.claimMutex);

    // Round robin, so a freed slot is reused as late as possible and a straggling
    // callback of a closed instance is not credited to a new one.
    for (std::size_t attempt = 0; attempt < capacity; ++attempt)
    {
        // The search starts at nextIndex and wraps, e.g. with nextIndex 63 and capacity 64 it
        // checks 63, then 0, 1 and so on.
        const auto index = (t.nextIndex + attempt) % capacity;
        auto& slot = t.slots[index];
        std::unique_lock<std::shared_mutex> slotLock (slot.mutex);

        if (slot.target == nullptr)
        {
            slot.target = &target;
            // The next claim starts just after this slot, not at the lowest free one.
            t.nextIndex = (index + 1) % capacity;
            return { index, callbacks[index] };
        }
    }

    // Reached only when every slot has a target.
    throw std::runtime_error ("test host: more than 64 plug-in instances alive at once");
}

void HostCallbackSlots::release (std::size_t index)
{
    // at() throws std::out_of_range for an index beyond the table instead of writing outside it.
    auto& slot = table().slots.at (index);
    std::unique_lock<std::shared_mutex> lock (slot.mutex);
    slot.target = nullptr;
}

} // namespace testhost
