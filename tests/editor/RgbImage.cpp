/*
 * Keeps tightly packed 8-bit RGB pixels and loads any picture by having ImageMagick convert it to
 * a binary PPM in the temporary folder, then reading that back. A failed conversion, a wrong
 * header or a byte count that does not fit the size gives an empty, invalid image.
 */
#include "RgbImage.h"

#include "ChildProcess.h"

#include <unistd.h>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <iterator>

namespace editortest
{
RgbImage::RgbImage (int w, int h, std::vector<std::uint8_t> bytes) : width (w), height (h), pixels (std::move (bytes))
{
    // The buffer must hold exactly three bytes per pixel, e.g. 12 for 2 by 2; otherwise the object
    // becomes an empty image.
    if (pixels.size() != static_cast<size_t> (w) * static_cast<size_t> (h) * 3)
        *this = RgbImage();
}

Rgb RgbImage::at (int x, int y) const
{
    if (x < 0 || y < 0 || x >= width || y >= height)
        return { -1000, -1000, -1000 };

    const auto* p = &pixels[(static_cast<size_t> (y) * static_cast<size_t> (width) + static_cast<size_t> (x)) * 3];
    return { p[0], p[1], p[2] };
}

RgbImage RgbImage::load (const std::string& path)
{
    // A binary PPM is the simplest thing to read back: header, then the raw bytes. It
    // goes to the temporary folder, never beside the picture.
    static std::atomic<int> serial { 0 };
    // The process id plus a counter keeps names distinct across threads and across test processes
    // running at once.
    const auto ppmPath = (std::filesystem::temp_directory_path()
                          / ("sorvel-editor-test-" + std::to_string (::getpid()) + "-" + std::to_string (serial++) + ".ppm"))
                             .string();

    if (runProgram ({ "convert", path, "-depth", "8", "-type", "TrueColor", "ppm:" + ppmPath }) != 0)
        return {};

    std::ifstream file (ppmPath, std::ios::binary);
    std::string magic;
    int w = 0, h = 0, maxValue = 0;
    file >> magic >> w >> h >> maxValue;
    // Skips the single whitespace byte that ends the header, so the next read starts at the first
    // pixel byte.
    file.get();

    std::vector<std::uint8_t> bytes ((std::istreambuf_iterator<char> (file)), std::istreambuf_iterator<char>());
    file.close();
    std::filesystem::remove (ppmPath);

    // Only 8-bit binary PPM is accepted; the constructor then rejects a pixel count that does not
    // match w and h.
    if (magic != "P6" || maxValue != 255)
        return {};

    return { w, h, std::move (bytes) };
}
} // namespace editortest
