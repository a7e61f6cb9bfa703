// Renders a fixed table of settings through the built plug-in and writes what comes out,
// so that the Linux library and the Windows DLL can be compared sample by sample. Built
// from this one source for both platforms; compare_renders.py runs both and compares.
//
//   ParityRender OUTPUT-FOLDER
//
// Writes into the folder:
//   input.f32        the fixed input, left channel then right, 32-bit floats
//   <case>.f32       each case's output, the same way
//   cases.txt        one line a case: name, expectation (wet or dry), latency in samples
//
// Designs run asynchronously on the message thread, at a point in the block stream that
// differs between platforms and runs. Each case therefore first plays noise until the
// output is wet, then sets its parameters and plays silence long enough to clear every bit
// of history (FIFO, dry delay, shelf state, ramps), and only then renders the fixed input.
// With the block length fixed, the tilt stage transforms each block as one frame of its
// own, so the output does not depend on how many blocks went before.

#include "ParameterIndex.h"
#include "PluginPlay.h"
#include "SignalAnalysis.h"
#include "VstPluginInstance.h"
#include "VstPluginLibrary.h"

#include <chrono>
#include <cstdio>
#include <exception>
#include <memory>
#include <string>
#include <vector>

namespace
{
using namespace sorveltest;
using soundtest::Channels;
using soundtest::Signal;
using soundtest::play;

constexpr std::size_t flushLength = 16384;   // FIFO history 6499 plus up to 3249 of dry delay, with room
constexpr std::size_t inputLength = 16384;
constexpr auto designTimeout = std::chrono::seconds (20);

struct Case
{
    std::string name;
    double sampleRate;
    int blockSize;
    float tilt;
    bool linear;
    float trim = 0.0f, low = 0.0f, high = 0.0f;
    float lowFreq = 150.0f, highFreq = 4500.0f;
    bool bypass = false;

    // Dry: the plug-in must give back its input, delayed by its latency. Wet: it must not.
    bool expectDry() const { return bypass || (tilt == 0.0f && trim == 0.0f && low == 0.0f && high == 0.0f); }
};

std::string numberText (float value)
{
    char text[32];
    std::snprintf (text, sizeof (text), "%g", static_cast<double> (value));
    return text;
}

std::vector<Case> cases()
{
    std::vector<Case> table;

    for (const int blockSize : { 64, 333, 512, 4096 })
        for (const bool linear : { false, true })
            for (const float tiltValue : { -1.0f, -0.5f, 0.0f, 0.7f, 1.0f })
                table.push_back ({ "tilt" + numberText (tiltValue) + (linear ? "-linear" : "-minimum") + "-block" + std::to_string (blockSize),
                                   44100.0, blockSize, tiltValue, linear });

    // Shelves and trim, with the tilt and without, at other rates too.
    table.push_back ({ "shelves-trim-tilt0.3-minimum-48k-block512", 48000.0, 512, 0.3f, false, -3.0f, 4.5f, -2.0f, 80.0f, 9000.0f });
    table.push_back ({ "shelves-trim-tilt-0.8-linear-96k-block333", 96000.0, 333, -0.8f, true, 6.0f, -6.0f, 3.0f, 300.0f, 3000.0f });
    table.push_back ({ "shelves-only-minimum-block4096", 44100.0, 4096, 0.0f, false, 0.0f, 6.0f, -3.0f, 250.0f, 3000.0f });
    table.push_back ({ "trim-only-linear-block64", 44100.0, 64, 0.0f, true, -6.0f });
    table.push_back ({ "bypassed-tilt1-shelves-minimum-block512", 44100.0, 512, 1.0f, false, 6.0f, 6.0f, 3.0f, 100.0f, 5000.0f, true });
    return table;
}

/** Noise on both channels with an impulse each, then silence with another impulse each, so
    that both the steady response and the filters' impulse responses are compared. */
Channels fixedInput()
{
    constexpr std::size_t noiseLength = 12288;
    auto left = soundtest::whiteNoise (inputLength, 11, 0.25f);
    auto right = soundtest::whiteNoise (inputLength, 12, 0.25f);

    for (auto* channel : { &left, &right })
        std::fill (channel->begin() + noiseLength, channel->end(), 0.0f);

    left[1000] += 0.5f;
    right[7000] -= 0.5f;
    left[noiseLength + 100] = 0.8f;
    right[noiseLength + 1500] = -0.8f;
    return { left, right };
}

bool writeChannels (const std::string& path, const Channels& channels)
{
    std::FILE* file = std::fopen (path.c_str(), "wb");

    if (file == nullptr)
        return false;

    bool ok = true;

    for (const auto& channel : channels)
        ok = ok && std::fwrite (channel.data(), sizeof (float), channel.size(), file) == channel.size();

    return std::fclose (file) == 0 && ok;
}

int run (const std::string& folder)
{
    const auto library = testhost::VstPluginLibrary::load (SORVEL_PLUGIN_PATH);
    const auto input = fixedInput();

    if (! writeChannels (folder + "/input.f32", input))
    {
        std::fprintf (stderr, "ParityRender: cannot write into %s\n", folder.c_str());
        return 1;
    }

    std::string manifest;

    for (const auto& c : cases())
    {
        testhost::VstPluginInstance plugin (library);
        plugin.open();
        plugin.setParameter (tilt, 1.0f);
        plugin.setParameter (linPhase, c.linear ? 1.0f : 0.0f);
        plugin.startProcessing (c.sampleRate, c.blockSize);

        const auto blocksToWet = static_cast<int> (soundtest::playUntilWet (plugin, c.blockSize, designTimeout).size());

        if (blocksToWet == 0)
        {
            std::fprintf (stderr, "ParityRender: %s: no design within the timeout (the output never turned wet)\n", c.name.c_str());
            return 1;
        }

        plugin.setParameter (tilt, c.tilt);
        plugin.setParameter (bypass, c.bypass ? 1.0f : 0.0f);
        plugin.setParameter (trim, c.trim);
        plugin.setParameter (low, c.low);
        plugin.setParameter (high, c.high);
        plugin.setParameter (lowFreq, c.lowFreq);
        plugin.setParameter (highFreq, c.highFreq);

        play (plugin, { Signal (flushLength, 0.0f), Signal (flushLength, 0.0f) }, c.blockSize);
        const auto output = play (plugin, input, c.blockSize);
        const int latency = plugin.effect().initialDelay;
        plugin.close();

        if (! writeChannels (folder + "/" + c.name + ".f32", output))
        {
            std::fprintf (stderr, "ParityRender: cannot write %s\n", c.name.c_str());
            return 1;
        }

        manifest += c.name + " " + (c.expectDry() ? "dry" : "wet") + " " + std::to_string (latency) + "\n";
        std::printf ("%s: wet after %d block(s), latency %d\n", c.name.c_str(), blocksToWet, latency);
        std::fflush (stdout);
    }

    std::FILE* file = std::fopen ((folder + "/cases.txt").c_str(), "w");

    if (file == nullptr || std::fputs (manifest.c_str(), file) < 0 || std::fclose (file) != 0)
    {
        std::fprintf (stderr, "ParityRender: cannot write the case list\n");
        return 1;
    }

    return 0;
}
} // namespace

int main (int argc, char** argv)
{
    if (argc != 2)
    {
        std::fprintf (stderr, "usage: ParityRender OUTPUT-FOLDER\n");
        return 2;
    }

    try
    {
        return run (argv[1]);
    }
    catch (const std::exception& e)
    {
        std::fprintf (stderr, "ParityRender: %s\n", e.what());
        return 1;
    }
}
