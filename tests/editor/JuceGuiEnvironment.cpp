#include "JuceTestEnvironment.h"

namespace
{
// JUCE's GUI and message system for the whole test program, on the main thread, which
// becomes JUCE's message thread.
[[maybe_unused]] auto* const environment = ::testing::AddGlobalTestEnvironment (new JuceTestEnvironment);
} // namespace
