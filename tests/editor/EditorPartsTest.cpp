// The editor's building blocks on their own: knob texts, knob names, the tilt knob's
// look-and-feel and the embedded background picture.

#include "editor/Images.h"
#include "editor/SorvelAudioProcessorEditor.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace
{
using Editor = SorvelAudioProcessorEditor;

struct KnobTextCase
{
    bool frequencyKnob;
    const char* suffix;
    double value;
    const char* expected;
};

// Google Test finds this overload by argument-dependent lookup in the same namespace, so a failing
// row is named like "mySlider 0.125 ' dB' -> '0.13 dB'" instead of as a byte dump.
void PrintTo (const KnobTextCase& c, std::ostream* os)
{
    *os << (c.frequencyKnob ? "my_freqSlider " : "mySlider ") << c.value << " '" << c.suffix << "' -> '" << c.expected << "'";
}

class KnobText : public ::testing::TestWithParam<KnobTextCase> {};

// Each row builds a fresh knob of the chosen class; the name passed to the constructor does not
// enter the text, since the KnobNames test shows both classes drop it.
TEST_P (KnobText, FollowsTheKnobsRoundingAndSuffix)
{
    const auto& c = GetParam();
    std::unique_ptr<juce::Slider> knob;

    if (c.frequencyKnob)
        knob = std::make_unique<Editor::my_freqSlider> ("low_freq_slider");
    else
        knob = std::make_unique<Editor::mySlider> ("trim_slider");

    // The suffix is set before formatting, so the expected strings show whether the knob's text
    // appends it: rows with an empty suffix expect bare numbers.
    knob->setTextValueSuffix (c.suffix);
    EXPECT_EQ (knob->getTextFromValue (c.value).toStdString(), c.expected);
}

// The rows pin the rounding: mySlider keeps two decimals and my_freqSlider one. 0.995 becomes
// "1.00", 0.1f widened to double still gives "0.10", and 0.25, exact in binary, gives "0.3" at one
// decimal, so a half rounds up there.
INSTANTIATE_TEST_SUITE_P (
    Tables, KnobText,
    ::testing::Values (
        KnobTextCase { false, " dB", -6.0, "-6.00 dB" },
        KnobTextCase { false, " dB", 6.0, "6.00 dB" },
        KnobTextCase { false, " dB", 0.0, "0.00 dB" },
        KnobTextCase { false, " dB", 0.125, "0.13 dB" },     // half-way goes away from zero
        KnobTextCase { false, " dB", -0.125, "-0.13 dB" },
        KnobTextCase { false, " dB", -0.001, "-0.00 dB" },   // below zero keeps its sign
        KnobTextCase { false, " dB", -0.0, "0.00 dB" },      // negative zero does not
        KnobTextCase { false, "", -1.0, "-1.00" },
        KnobTextCase { false, "", 0.25, "0.25" },
        KnobTextCase { false, "", 0.995, "1.00" },
        KnobTextCase { false, "", 1.005, "1.00" },           // the double lies just below 1.005
        KnobTextCase { false, "", static_cast<double> (0.1f), "0.10" },
        KnobTextCase { true, " Hz", 20.0, "20.0 Hz" },
        KnobTextCase { true, " Hz", 150.0, "150.0 Hz" },
        KnobTextCase { true, " Hz", 299.96, "300.0 Hz" },
        KnobTextCase { true, " Hz", 4500.0, "4500.0 Hz" },
        KnobTextCase { true, " Hz", 15000.0, "15000.0 Hz" },
        KnobTextCase { true, " Hz", 0.5, "0.5 Hz" },
        KnobTextCase { true, "", 0.25, "0.3" }));

// Whatever name a knob is constructed with, both classes end up with an empty component name.
TEST (KnobNames, AreDroppedWhateverTheKnobIsCalled)
{
    for (const char* name : { "tilt_slider", "trim_slider", "slider_low", "slider_high", "low_freq_slider", "high_freq_slider" })
    {
        EXPECT_TRUE (Editor::mySlider (name).getName().isEmpty()) << name;
        EXPECT_TRUE (Editor::my_freqSlider (name).getName().isEmpty()) << name;
    }
}

TEST (OtherLookAndFeel, DiffersFromV4OnlyInTheOrangeThumb)
{
    Editor::OtherLookAndFeel orange;
    juce::LookAndFeel_V4 plain;

    // ARGB with full alpha: the same orange the window test looks for on the tilt knob's thumb.
    EXPECT_EQ (orange.findColour (juce::Slider::thumbColourId).getARGB(), 0xffff8b00u);

    // Every colour id a component of this editor might ask for.
    const int ids[] = {
        juce::Slider::backgroundColourId, juce::Slider::trackColourId, juce::Slider::rotarySliderFillColourId,
        juce::Slider::rotarySliderOutlineColourId, juce::Slider::textBoxTextColourId,
        juce::Slider::textBoxBackgroundColourId, juce::Slider::textBoxHighlightColourId,
        juce::Slider::textBoxOutlineColourId, juce::Label::textColourId, juce::Label::backgroundColourId,
        juce::Label::outlineColourId, juce::TextEditor::textColourId, juce::TextEditor::backgroundColourId,
        juce::TextEditor::highlightColourId, juce::TextEditor::outlineColourId, juce::ToggleButton::textColourId,
        juce::ToggleButton::tickColourId, juce::ToggleButton::tickDisabledColourId,
        juce::GroupComponent::outlineColourId, juce::GroupComponent::textColourId,
        juce::ResizableWindow::backgroundColourId, juce::TooltipWindow::backgroundColourId,
        juce::TooltipWindow::textColourId, juce::PopupMenu::backgroundColourId,
    };

    // Each listed id is compared with a plain V4 instance, so a colour changed anywhere else fails
    // with its id printed in hex.
    for (int id : ids)
        EXPECT_EQ (orange.findColour (id), plain.findColour (id)) << "colour id 0x" << std::hex << id;

    // The colour scheme is compared as well, so a different scheme fails even if the ids listed
    // above happen to match.
    EXPECT_EQ (orange.getCurrentColourScheme().getUIColour (juce::LookAndFeel_V4::ColourScheme::windowBackground),
               plain.getCurrentColourScheme().getUIColour (juce::LookAndFeel_V4::ColourScheme::windowBackground));
}

//==============================================================================
std::uint32_t bigEndian32 (const unsigned char* p)
{
    // PNG stores integers most significant byte first: bytes 00 00 02 C3 give 2 × 256 + 195 = 707.
    return (std::uint32_t (p[0]) << 24) | (std::uint32_t (p[1]) << 16) | (std::uint32_t (p[2]) << 8) | std::uint32_t (p[3]);
}

// One chunk: its four-character type and its data, without the length field and the CRC.
struct PngChunk
{
    std::string type;
    std::vector<unsigned char> data;
};

// Walks the chunks after the 8-byte signature. Each chunk is a 4-byte length, a 4-byte type, the
// data and a 4-byte CRC, so it takes 12 + length bytes. The walk stops when fewer than 12 bytes
// remain. CRCs are not checked.
std::vector<PngChunk> readChunks (const unsigned char* bytes, size_t size)
{
    std::vector<PngChunk> chunks;

    for (size_t pos = 8; pos + 12 <= size;)
    {
        const auto length = bigEndian32 (bytes + pos);

        // A chunk whose stated length runs past the buffer ends the walk rather than being read.
        if (pos + 12 + length > size)
            break;

        chunks.push_back ({ std::string (reinterpret_cast<const char*> (bytes + pos + 4), 4),
                            std::vector<unsigned char> (bytes + pos + 8, bytes + pos + 8 + length) });
        // E.g. IHDR, 13 bytes of data, moves pos from 8 to 33.
        pos += 12 + length;
    }

    return chunks;
}

TEST (BackgroundPicture, IsTheCommittedPngWithItsHeaderAndChunks)
{
    ASSERT_NE (Images::background_png, nullptr);
    const auto* bytes = reinterpret_cast<const unsigned char*> (Images::background_png);
    const auto size = static_cast<size_t> (Images::background_pngSize);

    // The embedded bytes are the committed file, whatever its length.
    std::ifstream file (SORVEL_SOURCE_DIR "/resources/background.png", std::ios::binary);
    ASSERT_TRUE (file.good());
    const std::vector<unsigned char> onDisk ((std::istreambuf_iterator<char> (file)), std::istreambuf_iterator<char>());
    // Sizes are compared first because std::equal reads as many embedded bytes as the file has.
    ASSERT_EQ (onDisk.size(), size);
    EXPECT_TRUE (std::equal (onDisk.begin(), onDisk.end(), bytes));

    // The fixed eight-byte PNG signature.
    const unsigned char signature[] = { 0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n' };
    ASSERT_TRUE (std::equal (std::begin (signature), std::end (signature), bytes));

    const auto chunks = readChunks (bytes, size);
    // At least IHDR, one IDAT and IEND.
    ASSERT_GE (chunks.size(), 3u);

    ASSERT_EQ (chunks.front().type, "IHDR");
    const auto& ihdr = chunks.front().data;
    // IHDR is always 13 bytes: width, height, bit depth, colour type, compression, filter and
    // interlace, which gives the offsets 8, 9 and 12 below.
    ASSERT_EQ (ihdr.size(), 13u);
    EXPECT_EQ (bigEndian32 (&ihdr[0]), 707u);   // width
    EXPECT_EQ (bigEndian32 (&ihdr[4]), 196u);   // height
    EXPECT_EQ (ihdr[8], 8);                     // bits per channel
    EXPECT_EQ (ihdr[9], 2);                     // RGB, no alpha
    EXPECT_EQ (ihdr[12], 0);                    // not interlaced

    EXPECT_EQ (chunks.back().type, "IEND");

    int imageDataChunks = 0, gamma = 0, chromaticity = 0;

    for (const auto& c : chunks)
    {
        // A bool adds as 0 or 1, so each total counts the chunks of that type.
        imageDataChunks += c.type == "IDAT";
        gamma += c.type == "gAMA";
        chromaticity += c.type == "cHRM";

        if (c.type == "pHYs")
        {
            ASSERT_EQ (c.data.size(), 9u);
            // pHYs holds two 4-byte pixels-per-unit values and a unit byte; 23622 per metre ×
            // 0.0254 m ≈ 600 per inch.
            EXPECT_EQ (bigEndian32 (&c.data[0]), 23622u);   // 600 dots per inch
            EXPECT_EQ (bigEndian32 (&c.data[4]), 23622u);
            EXPECT_EQ (c.data[8], 1);                       // per metre
        }
    }

    EXPECT_EQ (imageDataChunks, 1);
    EXPECT_EQ (gamma, 1);
    EXPECT_EQ (chromaticity, 1);
}

TEST (BackgroundPicture, DecodesToAWarmGreyGradientWithOneLevelOfNoise)
{
    // Decodes through JUCE, unlike the chunk walk above, so the pixel values themselves are
    // checked.
    const auto image = juce::ImageFileFormat::loadFrom (Images::background_png, static_cast<size_t> (Images::background_pngSize));
    ASSERT_TRUE (image.isValid());
    ASSERT_EQ (image.getWidth(), 707);
    ASSERT_EQ (image.getHeight(), 196);

    const juce::Image::BitmapData pixels (image, juce::Image::BitmapData::readOnly);
    std::vector<double> rowLevel;

    for (int y = 0; y < image.getHeight(); ++y)
    {
        double sum[3] = {};
        // Low starts at 255 and high at 0, so the row's first pixel sets both.
        int low[3] = { 255, 255, 255 }, high[3] = {};

        for (int x = 0; x < image.getWidth(); ++x)
        {
            const auto c = pixels.getPixelColour (x, y);
            const int channel[3] = { c.getRed(), c.getGreen(), c.getBlue() };
            EXPECT_EQ (c.getAlpha(), 255);

            for (int k = 0; k < 3; ++k)
            {
                sum[k] += channel[k];
                low[k] = std::min (low[k], channel[k]);
                high[k] = std::max (high[k], channel[k]);
            }
        }

        // Within a row each channel varies by at most one level: the gradient runs only down the
        // picture, and the noise is a single step.
        for (int k = 0; k < 3; ++k)
            EXPECT_LE (high[k] - low[k], 1) << "row " << y << " channel " << k;

        // Warm grey: red over green over blue.
        EXPECT_GE (sum[0], sum[1]);
        EXPECT_GE (sum[1], sum[2]);
        // The row's level: the mean of all three channels over its 707 pixels.
        rowLevel.push_back ((sum[0] + sum[1] + sum[2]) / (3.0 * image.getWidth()));
    }

    // The top row must lie within one level of the mean of these three channel values; the bottom
    // row is checked the same way below.
    EXPECT_NEAR (rowLevel.front(), (0x4d + 0x4b + 0x49) / 3.0, 1.0);
    EXPECT_NEAR (rowLevel.back(), (0x38 + 0x37 + 0x36) / 3.0, 1.0);

    // Darkening all the way down, fastest in the middle rows.
    const auto drop = [&] (int from, int to) { return rowLevel[(size_t) from] - rowLevel[(size_t) to]; };
    // A drop is positive when the later row is darker; rows run 0 to 195.
    EXPECT_GT (drop (0, 195), 18.0);
    // The middle forty rows must darken more than twice as much as the top forty or the bottom
    // forty.
    EXPECT_GT (drop (78, 118), 2.0 * drop (0, 40));
    EXPECT_GT (drop (78, 118), 2.0 * drop (155, 195));

    // Ten-row steps from 0–10 to 180–190 may brighten by at most 0.3, which leaves room for noise
    // but not for a reversal.
    for (int y = 10; y < 196; y += 10)
        EXPECT_GT (drop (y - 10, y), -0.3) << "row " << y;
}
} // namespace
