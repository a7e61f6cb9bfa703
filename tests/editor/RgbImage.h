#pragma once

#include "Rgb.h"

#include <cstdint>
#include <string>
#include <vector>

namespace editortest
{
/** 8-bit RGB pixels, row by row, without padding. */
class RgbImage
{
public:
    RgbImage() = default;
    RgbImage (int w, int h, std::vector<std::uint8_t> bytes);

    /** Any picture file ImageMagick reads; an empty image when it cannot. */
    static RgbImage load (const std::string& path);

    bool isValid() const noexcept { return width > 0 && height > 0; }
    int getWidth() const noexcept { return width; }
    int getHeight() const noexcept { return height; }
    Rgb at (int x, int y) const;

private:
    int width = 0, height = 0;
    std::vector<std::uint8_t> pixels;
};
} // namespace editortest
