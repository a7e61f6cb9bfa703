// Pins the binary layout of our VST 2 interface declarations to what 64-bit
// hosts and plug-ins use. A slip here breaks every real host, silently.

#include <cstddef>
#include <cstdint>

namespace Vst2
{
#include "pluginterfaces/vst2.x/aeffect.h"
#include "pluginterfaces/vst2.x/aeffectx.h"
}

#if INTPTR_MAX == INT64_MAX

namespace Vst2
{
// Effect record
static_assert (sizeof (AEffect) == 192, "AEffect size");
static_assert (offsetof (AEffect, magic) == 0, "AEffect::magic");
static_assert (offsetof (AEffect, dispatcher) == 8, "AEffect::dispatcher");
static_assert (offsetof (AEffect, process) == 16, "AEffect::process");
static_assert (offsetof (AEffect, setParameter) == 24, "AEffect::setParameter");
static_assert (offsetof (AEffect, getParameter) == 32, "AEffect::getParameter");
static_assert (offsetof (AEffect, numPrograms) == 40, "AEffect::numPrograms");
static_assert (offsetof (AEffect, numParams) == 44, "AEffect::numParams");
static_assert (offsetof (AEffect, numInputs) == 48, "AEffect::numInputs");
static_assert (offsetof (AEffect, numOutputs) == 52, "AEffect::numOutputs");
static_assert (offsetof (AEffect, flags) == 56, "AEffect::flags");
static_assert (offsetof (AEffect, resvd1) == 64, "AEffect::resvd1");
static_assert (offsetof (AEffect, resvd2) == 72, "AEffect::resvd2");
static_assert (offsetof (AEffect, initialDelay) == 80, "AEffect::initialDelay");
static_assert (offsetof (AEffect, realQualities) == 84, "AEffect::realQualities");
static_assert (offsetof (AEffect, offQualities) == 88, "AEffect::offQualities");
static_assert (offsetof (AEffect, ioRatio) == 92, "AEffect::ioRatio");
static_assert (offsetof (AEffect, object) == 96, "AEffect::object");
static_assert (offsetof (AEffect, user) == 104, "AEffect::user");
static_assert (offsetof (AEffect, uniqueID) == 112, "AEffect::uniqueID");
static_assert (offsetof (AEffect, version) == 116, "AEffect::version");
static_assert (offsetof (AEffect, processReplacing) == 120, "AEffect::processReplacing");
static_assert (offsetof (AEffect, processDoubleReplacing) == 128, "AEffect::processDoubleReplacing");
static_assert (offsetof (AEffect, future) == 136, "AEffect::future");
}

#endif
