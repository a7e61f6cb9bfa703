// The editor in a real window: the built plug-in loaded by our VST 2 test host, its
// editor opened into an X11 window on a virtual X server of the test's own, driven by
// effEditIdle as a DAW drives it on Linux, looked at through screenshots and used
// through real mouse and keyboard events (xdotool, over the XTest extension).

#include "ChildProcess.h"
#include "HostWindow.h"
#include "Screenshot.h"
#include "XvfbServer.h"

#include "VstPluginInstance.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <functional>
#include <thread>

namespace
{
using namespace std::chrono_literals;
using editortest::Rgb;
using editortest::RgbImage;

constexpr int editorWidth = 700, editorHeight = 193;
constexpr int hostWindowX = 40, hostWindowY = 30;

// JUCE's splash overlay covers part of the window for 2 s after the first paint in the
// process, then fades for 2 s more.
constexpr auto splashTime = 4500ms;

//==============================================================================
editortest::XvfbServer* screen = nullptr;

class VirtualScreen : public ::testing::Environment
{
public:
    void SetUp() override
    {
        editortest::HostWindow::prepareXlibLikeAHost();
        server = std::make_unique<editortest::XvfbServer> (1024, 768);
        screen = server.get();
    }

    void TearDown() override
    {
        screen = nullptr;
        server.reset();
    }

private:
    std::unique_ptr<editortest::XvfbServer> server;
};

[[maybe_unused]] auto* const virtualScreen = ::testing::AddGlobalTestEnvironment (new VirtualScreen);

std::shared_ptr<testhost::VstPluginLibrary> pluginLibrary()
{
    // Loaded once, after the X server is up: the plug-in's GUI code connects on load.
    static auto library = testhost::VstPluginLibrary::load (SORVEL_PLUGIN_PATH);
    return library;
}

std::string artefactPath (const std::string& fileName)
{
    std::filesystem::create_directories (SORVEL_TEST_ARTEFACTS_DIR);
    return std::string (SORVEL_TEST_ARTEFACTS_DIR) + "/" + fileName;
}

//==============================================================================
// Where JUCE's V4 look draws a knob's thumb: on the arc inside the area above the text
// box, 10 pixels in, at the angle of the value's proportion of the range.
struct Knob
{
    const char* name;
    int x, y, width, height, textBoxHeight;
};

constexpr Knob tiltKnob { "tilt_slider", 14, 19, 391, 136, 20 };
constexpr Knob trimKnob { "trim_slider", 574, 27, 111, 94, 20 };
constexpr Knob lowKnob { "slider_low", 354, 20, 70, 80, 16 };
constexpr Knob highKnob { "slider_high", 467, 20, 70, 80, 16 };
constexpr Knob lowFreqKnob { "low_freq_slider", 354, 100, 70, 80, 16 };
constexpr Knob highFreqKnob { "high_freq_slider", 467, 100, 70, 80, 16 };

struct Spot
{
    int x, y;
};

Spot thumbCentre (const Knob& k, double proportion)
{
    const double pi = 3.14159265358979323846;
    const double w = k.width - 20.0, h = k.height - k.textBoxHeight - 20.0;
    const double radius = std::min (w, h) / 2.0;
    const double lineWidth = std::min (8.0, radius * 0.5);
    const double arcRadius = radius - lineWidth * 0.5;
    const double angle = pi * 1.2 + proportion * pi * 1.6;

    return { static_cast<int> (std::lround (k.x + 10.0 + w / 2.0 + arcRadius * std::cos (angle - pi / 2.0))),
             static_cast<int> (std::lround (k.y + 10.0 + h / 2.0 + arcRadius * std::sin (angle - pi / 2.0))) };
}

// The frequency knobs' skew of 0.5: proportion = ((v - start) / (end - start)) ^ 0.5.
double skewedProportion (double value, double start, double end)
{
    return std::sqrt (std::clamp ((value - start) / (end - start), 0.0, 1.0));
}

//==============================================================================
class EditorInHostWindow : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_NE (screen, nullptr) << "no virtual X server";
        instance = std::make_unique<testhost::VstPluginInstance> (pluginLibrary());
        instance->open();
        instance->startProcessing (44100.0, 512);
    }

    void TearDown() override
    {
        if (instance != nullptr)
            instance->close();

        instance.reset();
        window.reset();

        // The host's handler only counts X protocol errors; the plug-in must cause none.
        EXPECT_EQ (editortest::HostWindow::errorCount(), 0);
    }

    void openEditor()
    {
        window = std::make_unique<editortest::HostWindow> (hostWindowX, hostWindowY, editorWidth, editorHeight);
        ASSERT_TRUE (instance->openEditor (window->nativeHandle()));
        instance->idleFor (1s);   // first paint, first timer ticks, even on a loaded machine
    }

    /** Editor coordinates to screen coordinates. */
    Spot onScreen (int x, int y) const
    {
        const auto origin = window->screenOrigin();
        return { origin.x + x, origin.y + y };
    }

    /** Runs a program while the editor keeps idling, as it would under a real mouse. */
    void runWhileIdling (const std::vector<std::string>& arguments)
    {
        editortest::ChildProcess child (arguments);
        ASSERT_TRUE (instance->idleUntil ([&] { return child.poll().has_value(); }, 20s)) << arguments.front() << " hangs";
        ASSERT_EQ (child.poll().value_or (-1), 0) << arguments.front() << " failed";
    }

    void clickAt (int x, int y)
    {
        const auto p = onScreen (x, y);
        runWhileIdling ({ "xdotool", "mousemove", std::to_string (p.x), std::to_string (p.y), "click", "1" });
    }

    /** The automation and gestures the plug-in sent, in order. */
    std::vector<testhost::HostCallbackEvent> parameterTraffic() const
    {
        std::vector<testhost::HostCallbackEvent> traffic;

        for (const auto& e : instance->callbacks().events())
            if (e.opcode == Vst2::audioMasterAutomate || e.opcode == Vst2::audioMasterBeginEdit || e.opcode == Vst2::audioMasterEndEdit)
                traffic.push_back (e);

        return traffic;
    }

    /** Waits for the host to hear of a change, then checks that all it heard was one
        automation of this parameter to this value, without gestures. */
    void expectOnlyAutomationOf (int index, float value)
    {
        ASSERT_TRUE (instance->idleUntil ([&] { return instance->callbacks().count (Vst2::audioMasterAutomate) >= 1; }, 5s));
        instance->idleFor (200ms);

        const auto traffic = parameterTraffic();
        ASSERT_EQ (traffic.size(), 1u);
        EXPECT_EQ (traffic[0].opcode, Vst2::audioMasterAutomate);
        EXPECT_EQ (traffic[0].index, index);
        EXPECT_EQ (traffic[0].opt, value);
        EXPECT_EQ (instance->getParameter (index), value);
    }

    RgbImage screenshot (const std::string& fileName)
    {
        auto image = editortest::takeScreenshot (artefactPath (fileName));
        EXPECT_TRUE (image.isValid()) << "no screenshot";
        return image;
    }

    std::unique_ptr<testhost::VstPluginInstance> instance;
    std::unique_ptr<editortest::HostWindow> window;
};

//==============================================================================
int countMatching (const RgbImage& image, Spot topLeft, int width, int height, const std::function<bool (Rgb)>& matches)
{
    int count = 0;

    for (int y = topLeft.y; y < topLeft.y + height; ++y)
        for (int x = topLeft.x; x < topLeft.x + width; ++x)
            count += matches (image.at (x, y)) ? 1 : 0;

    return count;
}

bool isTextLike (Rgb c) { return std::max ({ c.r, c.g, c.b }) >= 0x80; }

TEST_F (EditorInHostWindow, ShowsThePictureTheThumbsAndTheLabelsWhereTheLayoutPutsThem)
{
    const auto rect = instance->getEditorRect();
    ASSERT_TRUE (rect.has_value());
    EXPECT_EQ (rect->right - rect->left, editorWidth);
    EXPECT_EQ (rect->bottom - rect->top, editorHeight);

    openEditor();
    instance->idleFor (splashTime);

    const auto shot = screenshot ("editor-window.png");
    ASSERT_TRUE (shot.isValid());
    const auto picture = RgbImage::load (SORVEL_SOURCE_DIR "/resources/background.png");
    ASSERT_TRUE (picture.isValid());

    // The picture, unscaled from its top-left corner, where no child draws: left of the
    // splash's reach, and right of it once the splash is gone.
    struct Area
    {
        int x, y, width, height;
    };

    for (const Area& a : { Area { 280, 30, 50, 65 }, Area { 545, 135, 20, 25 }, Area { 640, 140, 40, 20 } })
    {
        int different = 0;

        for (int y = a.y; y < a.y + a.height; ++y)
            for (int x = a.x; x < a.x + a.width; ++x)
            {
                const auto p = onScreen (x, y);
                different += shot.at (p.x, p.y).near (picture.at (x, y), 1) ? 0 : 1;
            }

        EXPECT_EQ (different, 0) << "picture area at " << a.x << "," << a.y;
    }

    // Thumbs: orange on the tilt knob, the process-wide grey on the others, each where
    // the knob's value puts it (tilt, trim and gains at 0, corners at 150 and 4500 Hz).
    const Rgb orange { 0xff, 0x8b, 0x00 }, grey { 0x7b, 0x7b, 0x7b };

    struct ThumbCase
    {
        Knob knob;
        double proportion;
        Rgb colour;
    };

    const ThumbCase thumbs[] = {
        { tiltKnob, 0.5, orange },
        { trimKnob, 0.5, grey },
        { lowKnob, 0.5, grey },
        { highKnob, 0.5, grey },
        { lowFreqKnob, skewedProportion (150, 20, 300), grey },
        { highFreqKnob, skewedProportion (4500, 3000, 15000), grey },
    };

    for (const auto& t : thumbs)
    {
        const auto c = thumbCentre (t.knob, t.proportion);
        const auto p = onScreen (c.x - 3, c.y - 3);
        const auto colour = t.colour;
        EXPECT_GE (countMatching (shot, p, 7, 7, [colour] (Rgb px) { return px.near (colour, 8); }), 40)
            << t.knob.name << " thumb at " << c.x << "," << c.y;
    }

    // Labels and titles show text inside their own bounds.
    struct TextCase
    {
        const char* what;
        Area area;
    };

    const TextCase texts[] = {
        { "tiltGroup title", { 4, 0, 100, 16 } },
        { "trimGroup title", { 576, 14, 60, 16 } },
        { "makerLabel", { 572, 167, 120, 24 } },
        { "bypass", { 8, 27, 104, 24 } },
        { "lin_phase", { 9, 54, 150, 24 } },
        { "lowLabel", { 339, 21, 30, 24 } },
        { "tiltLowLabel", { 275, 107, 60, 24 } },
        { "tiltHighLabel", { 137, 107, 32, 24 } },
        { "tiltUnitLabel", { 158, 159, 133, 24 } },
        { "lowFreqLabel", { 322, 139, 32, 24 } },
        { "high_freq_slider text box", { 467, 164, 70, 16 } },
    };

    for (const auto& t : texts)
        EXPECT_GE (countMatching (shot, onScreen (t.area.x, t.area.y), t.area.width, t.area.height, isTextLike), 10) << t.what;
}

TEST_F (EditorInHostWindow, BypassClicksSendBeginAutomateAndEnd)
{
    openEditor();
    instance->callbacks().clear();

    clickAt (8 + 12, 27 + 12);
    ASSERT_TRUE (instance->idleUntil ([&] { return instance->callbacks().count (Vst2::audioMasterEndEdit) >= 1; }, 5s));

    auto traffic = parameterTraffic();
    ASSERT_EQ (traffic.size(), 3u);
    EXPECT_EQ (traffic[0].opcode, Vst2::audioMasterBeginEdit);
    EXPECT_EQ (traffic[0].index, 1);
    EXPECT_EQ (traffic[1].opcode, Vst2::audioMasterAutomate);
    EXPECT_EQ (traffic[1].index, 1);
    EXPECT_EQ (traffic[1].opt, 1.0f);
    EXPECT_EQ (traffic[2].opcode, Vst2::audioMasterEndEdit);
    EXPECT_EQ (traffic[2].index, 1);
    EXPECT_EQ (instance->getParameter (1), 1.0f);

    instance->callbacks().clear();
    clickAt (8 + 12, 27 + 12);
    ASSERT_TRUE (instance->idleUntil ([&] { return instance->callbacks().count (Vst2::audioMasterEndEdit) >= 1; }, 5s));

    traffic = parameterTraffic();
    ASSERT_EQ (traffic.size(), 3u);
    EXPECT_EQ (traffic[1].opcode, Vst2::audioMasterAutomate);
    EXPECT_EQ (traffic[1].opt, 0.0f);
    EXPECT_EQ (instance->getParameter (1), 0.0f);
}

TEST_F (EditorInHostWindow, TypingIntoTheHighFrequencyBoxSendsTheRawValueWithoutGestures)
{
    openEditor();
    instance->callbacks().clear();

    // The knob's text box lies below the knob: 16 pixels high, as wide as the knob.
    clickAt (467 + 35, 164 + 8);
    instance->idleFor (100ms);
    runWhileIdling ({ "xdotool", "type", "--delay", "40", "6000" });
    runWhileIdling ({ "xdotool", "key", "Return" });

    expectOnlyAutomationOf (7, 6000.0f);
}

TEST_F (EditorInHostWindow, DoubleClickReturnsAKnobToItsDefaultAndSendsIt)
{
    instance->setParameter (7, 9000.0f);
    openEditor();
    instance->callbacks().clear();

    const auto p = onScreen (highFreqKnob.x + highFreqKnob.width / 2, highFreqKnob.y + 30);
    runWhileIdling ({ "xdotool", "mousemove", std::to_string (p.x), std::to_string (p.y), "click", "--repeat", "2", "--delay", "60", "1" });

    expectOnlyAutomationOf (7, 4500.0f);
}

TEST_F (EditorInHostWindow, HostChangesMoveTheKnobsAndNothingGoesBack)
{
    openEditor();
    instance->callbacks().clear();

    instance->setParameter (6, 0.5f);      // below the knob's range: shown at its start
    instance->setParameter (7, 9000.0f);
    instance->setParameter (2, 1.0f);
    instance->idleFor (1s);

    EXPECT_TRUE (parameterTraffic().empty());
    EXPECT_EQ (instance->getParameter (6), 0.5f);
    EXPECT_EQ (instance->getParameter (7), 9000.0f);

    const auto shot = screenshot ("editor-window-host-change.png");
    ASSERT_TRUE (shot.isValid());

    const Rgb grey { 0x7b, 0x7b, 0x7b };

    for (const auto& [knob, proportion] : { std::pair { lowFreqKnob, 0.0 }, std::pair { highFreqKnob, skewedProportion (9000, 3000, 15000) } })
    {
        const auto c = thumbCentre (knob, proportion);
        EXPECT_GE (countMatching (shot, onScreen (c.x - 3, c.y - 3), 7, 7, [grey] (Rgb px) { return px.near (grey, 8); }), 40)
            << knob.name << " thumb at " << c.x << "," << c.y;
    }
}

TEST_F (EditorInHostWindow, OpensAndClosesRepeatedlyWhileAudioRuns)
{
    std::atomic<bool> stop { false };
    std::atomic<long> blocks { 0 };

    std::thread audio ([&] {
        std::vector<std::vector<float>> channels (2, std::vector<float> (512, 0.0f));

        while (! stop)
        {
            for (auto& c : channels)
                for (size_t i = 0; i < c.size(); ++i)
                    c[i] = 0.25f * std::sin (0.05f * static_cast<float> (i));

            instance->processInPlace (channels);
            ++blocks;
            std::this_thread::sleep_for (2ms);
        }
    });

    const auto residentKilobytes = [] {
        std::ifstream status ("/proc/self/status");
        std::string line;

        while (std::getline (status, line))
            if (line.rfind ("VmRSS:", 0) == 0)
                return std::stol (line.substr (6));

        return 0L;
    };

    window = std::make_unique<editortest::HostWindow> (hostWindowX, hostWindowY, editorWidth, editorHeight);
    long residentAfterWarmUp = 0, blocksAfterWarmUp = 0;
    const int warmUp = 5, cycles = 80;

    for (int i = 0; i < warmUp + cycles; ++i)
    {
        ASSERT_TRUE (instance->openEditor (window->nativeHandle())) << "cycle " << i;
        instance->idleFor (60ms);
        EXPECT_EQ (window->countChildWindows(), 1) << "cycle " << i;
        instance->closeEditor();
        EXPECT_EQ (window->countChildWindows(), 0) << "cycle " << i;

        if (i + 1 == warmUp)
        {
            residentAfterWarmUp = residentKilobytes();
            blocksAfterWarmUp = blocks;
        }
    }

    const long blocksDuringCycles = blocks - blocksAfterWarmUp;
    stop = true;
    audio.join();

    EXPECT_GT (blocksDuringCycles, 10) << "the audio thread did not run alongside";

    // Leaking the children alone costs about 37 kB an opening, well over this bound in
    // eighty openings; the process's own noise stays a few hundred kB.
    EXPECT_LT (residentKilobytes() - residentAfterWarmUp, 1024) << "kB grown over " << cycles << " openings";
}
} // namespace
