#pragma once

#include <functional>

namespace editortest
{
/** Handles JUCE messages (timer ticks, posted clicks) on the calling thread, which must
    be the message thread, for the given time. */
void pumpMessagesFor (int milliseconds);

/** Pumps until the condition holds or the time is up; returns the condition. */
bool pumpMessagesUntil (const std::function<bool()>& condition, int timeoutMilliseconds);
} // namespace editortest
