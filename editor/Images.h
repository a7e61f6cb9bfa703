#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

/** Holds the embedded background picture. Only its two static members are used; no
    object of the class is ever made. */
class Images : public juce::Component
{
public:
    Images() = default;

    void paint (juce::Graphics& g) override;
    void resized() override;

    /** The whole PNG file and its length in bytes. */
    static const char* const background_png;
    static const int background_pngSize;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (Images)
};
