#pragma once

#include "RgbImage.h"

#include <string>

namespace editortest
{
/** Saves the whole screen of the X server named in DISPLAY as a PNG file (ImageMagick's
    import) and loads it back; an empty image when that fails. */
RgbImage takeScreenshot (const std::string& pngPath);
} // namespace editortest
