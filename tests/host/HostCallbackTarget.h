#pragma once

#include "Vst2.h"

namespace testhost
{

// Receives the host callbacks a plug-in instance makes.
class HostCallbackTarget
{
public:
    virtual ~HostCallbackTarget() = default;

    virtual Vst2::VstIntPtr handleHostCallback (Vst2::AEffect* effect, Vst2::VstInt32 opcode, Vst2::VstInt32 index,
                                                Vst2::VstIntPtr value, void* ptr, float opt) = 0;
};

} // namespace testhost
