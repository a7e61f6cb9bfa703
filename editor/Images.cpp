/*
 * Paints the component as a plain fill and binds its static picture members to the embedded data.
 */
#include "editor/Images.h"

#include "SorvelBinaryData.h"

void Images::paint (juce::Graphics& g)
{
    g.fillAll (juce::Colour (0xff323e44));
}

void Images::resized() {}

const char* const Images::background_png = SorvelBinaryData::background_png;
const int Images::background_pngSize = SorvelBinaryData::background_pngSize;
