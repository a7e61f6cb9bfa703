#pragma once

// Our VST 2 interface declarations, inside the namespace JUCE's wrapper uses for them,
// so that host code and plug-in code name the same types the same way.

#include <cstdint>

namespace Vst2
{
#include "pluginterfaces/vst2.x/aeffect.h"
#include "pluginterfaces/vst2.x/aeffectx.h"
}
