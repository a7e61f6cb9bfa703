/*
 * Grabs the root window into a PNG with ImageMagick, then loads it back.
 */
#include "Screenshot.h"

#include "ChildProcess.h"

namespace editortest
{
RgbImage takeScreenshot (const std::string& pngPath)
{
    if (runProgram ({ "import", "-window", "root", pngPath }) != 0)
        return {};

    return RgbImage::load (pngPath);
}
} // namespace editortest
