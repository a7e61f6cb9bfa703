#pragma once

#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

namespace editortest
{
struct Rgb
{
    int r = 0, g = 0, b = 0;

    bool near (Rgb other, int tolerance) const
    {
        return std::abs (r - other.r) <= tolerance && std::abs (g - other.g) <= tolerance && std::abs (b - other.b) <= tolerance;
    }
};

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

/** Saves the whole screen of the X server named in DISPLAY as a PNG file (ImageMagick's
    import) and loads it back; an empty image when that fails. */
RgbImage takeScreenshot (const std::string& pngPath);
} // namespace editortest
