// The Sample Map page in the running program, read as a user reads it. A project opens
// with three regions side by side (Left, Middle, Right; Middle selected), three thin
// velocity-1 regions at keys 60 and 72, and a second, empty layer that plays at
// note-off; the Interface setting names middle C "C3".
//
// - Delete on the selected Middle selects its neighbour to the right: the program
//   names Right as the primary region, and the canvas shows the selection's orange
//   fill over the right third instead of the middle one.
// - The bottom strip shows Right, a WAV without a loop: the loop box reads "Loop OFF",
//   the loop rows "Off", the two curve boxes carry their captions ("Xfade", "Sweep"),
//   and no row or box cuts its text ("-0.1 dBFS" whole); the note-off layer carries its
//   blue "Note Off" badge.
// - Velocity Curve over every region fails on key 60's two layers; its message names
//   the key "C3", as the canvas keyboard labels key 60.
//
// The pictures are kept in build/test-output/page/. The clicks and keys move a
// display's one pointer and focus, so the program runs on an X server of its own.

#include "ScopedEnvironment.h"
#include "app/ApplicationProcess.h"
#include "app/CorvaneMainWindow.h"
#include "app/MainWindowOfProcess.h"
#include "app/MenuTestSupport.h"
#include "app/PrivateXServer.h"
#include "app/ProcessScreenshots.h"
#include "app/SamplesMenuProcess.h"
#include "app/X11TestInput.h"
#include "app/X11TestWindows.h"
#include "model/SampleFileTestSupport.h"
#include "project/CorvaneProjectDocument.h"
#include "ui/CorvaneSamplesMenu.h"

#include <gtest/gtest.h>

#include <juce_gui_basics/juce_gui_basics.h>

#include <set>

namespace
{
using app_process_test::ApplicationProcess;
using app_process_test::PrivateXServer;
using app_process_test::ScratchHome;
using app_process_test::waitUntil;
using namespace std::chrono_literals;

constexpr auto answerDeadline = 60s;

// The canvas in the window's design space (1500 by 1034, the menu bar on top): keys 0
// to 127 from x 17 to 1163, velocities 127 to 0 from y 85 to 598.
constexpr float canvasLeft = 17.0f, canvasWidth = 1146.0f;

float keyX (float key)
{
    return canvasLeft + (key + 0.5f) * canvasWidth / 128.0f;
}

// The canvas area over keys first..last, high on the velocity axis (above the thin
// velocity-1 regions), in design space.
juce::Rectangle<float> keysArea (float first, float last)
{
    return { keyX (first), 140.0f, keyX (last) - keyX (first), 380.0f };
}

// Pixels of the area (image coordinates) that show a selected region's orange fill or
// an unselected region's blue one.
struct RegionFill
{
    int orange = 0, blue = 0;
};

RegionFill fillIn (const juce::Image& image, juce::Rectangle<int> area)
{
    RegionFill fill;
    const auto clipped = area.getIntersection (image.getBounds());
    for (int y = clipped.getY(); y < clipped.getBottom(); ++y)
        for (int x = clipped.getX(); x < clipped.getRight(); ++x)
        {
            const auto c = image.getPixelAt (x, y);
            const int r = c.getRed(), g = c.getGreen(), b = c.getBlue();
            if (r > b + 30 && g > b + 12)
                ++fill.orange;
            else if (b > r + 25)
                ++fill.blue;
        }
    return fill;
}

// The last line of the output that starts with `prefix`, after it; empty when none.
juce::String lastLine (const juce::String& output, const juce::String& prefix)
{
    juce::String found;
    for (const auto& line : juce::StringArray::fromLines (output))
        if (line.startsWith (prefix))
            found = line.substring (prefix.length());
    return found;
}

bool addRegion (CorvaneProjectDocument::Data& data, const juce::File& folder, const juce::String& name, int low, int high,
                int root, int lowVelocity, int highVelocity)
{
    const auto file = sample_file_test::writeBytes (folder.getChildFile (name + ".wav"), sample_file_test::simpleWav (1, 44100, 4410));
    if (! file.existsAsFile())
        return false;
    SampleMapRegionProjectState region;
    region.filePath = file.getFullPathName();
    region.name = name;
    region.layerId = 1;
    region.lowNote = low;
    region.highNote = high;
    region.rootNote = root;
    region.lowVelocity = lowVelocity;
    region.highVelocity = highVelocity;
    region.crossfadeCurveId = 2;
    region.crossfadeHiCutCurveMode = 1;
    data.sampleMap.regions.add (region);
    return true;
}
} // namespace

TEST (SampleMapPageProcess, FocusDeleteWalksRightTheStripShowsWholeValuesAndNotesAreNamedAsTheKeyboardNamesThem)
{
    if (! app_process_test::hasDisplay())
        GTEST_SKIP() << "no display; the test command starts one with xvfb-run";

    auto geometry = samples_menu_process::MenuGeometry::measure();

    samples_menu_process::Scene scene ("corvane-page-read");
    ASSERT_TRUE (scene.problem().isEmpty()) << scene.problem();
    auto& server = scene.server;
    auto& scratch = scene.scratch;
    const auto& samples = scene.samples;

    CorvaneProjectDocument::Data data;
    samples_menu_process::addChosenFirstLayer (data);
    SampleMapLayerState release;
    release.id = 2;
    release.name = "Release";
    release.noteOffTrigger = true;
    data.sampleMap.layers.add (release);
    ASSERT_TRUE (addRegion (data, samples, "Left", 0, 39, 20, 0, 127));
    ASSERT_TRUE (addRegion (data, samples, "Middle", 44, 83, 60, 0, 127));
    ASSERT_TRUE (addRegion (data, samples, "Right", 88, 127, 100, 0, 127));
    ASSERT_TRUE (addRegion (data, samples, "Soft A", 60, 60, 60, 1, 1));
    ASSERT_TRUE (addRegion (data, samples, "Soft B", 60, 60, 60, 1, 1));
    ASSERT_TRUE (addRegion (data, samples, "Soft C", 72, 72, 72, 1, 1));
    data.sampleMap.selectedRegionIndices = { 1 };
    data.sampleMap.selectedRegionIndex = 1;
    const auto project = scratch.root().getChildFile ("Page.SMP");
    juce::String error;
    ASSERT_TRUE (CorvaneProjectDocument::save (project, data, error)) << error;

    // The Interface page's middle-C setting: "C3" (stored as "yamaha").
    const auto settingsFile = scratch.settingsFolder().getChildFile ("app-settings.xml");
    auto settings = juce::parseXML (settingsFile);
    ASSERT_NE (settings, nullptr);
    settings->createNewChildElement ("CorvaneUi")->setAttribute ("middleC", "yamaha");
    ASSERT_TRUE (settings->writeTo (settingsFile));

    const ScopedEnvironment report ("CORVANE_REPORT_SAMPLE_MAP", "1");
    ApplicationProcess app (scratch, { { project.getFullPathName() }, {}, server.getName() });
    const auto window = app_process_test::waitForMapReady (app, 6, answerDeadline);
    ASSERT_TRUE (window.has_value()) << app.spawnErrorText() << app.describe() << "\n"
                                     << app.getOutput();

    const app_process_test::MainWindowDesignSpace design { *window };
    const auto onImage = [&] (juce::Rectangle<float> area)
    {
        const auto topLeft = design.windowPoint (area.getTopLeft()) - juce::Point<int> (window->x, window->y);
        const auto bottomRight = design.windowPoint (area.getBottomRight()) - juce::Point<int> (window->x, window->y);
        return juce::Rectangle<int> (topLeft, bottomRight);
    };
    const auto left = onImage (keysArea (4, 35)), middle = onImage (keysArea (48, 79)), right = onImage (keysArea (92, 123));
    const auto capture = [&]
    { return x11_test::captureWindow (window->id); };

    // Before: Middle is the selected region, the regions beside it are not.
    juce::Image before;
    app_process_test::waitForEffect (
        window->id, [&]
        {
            before = capture();
            return before.isValid() && fillIn (before, middle).orange > 2000 && fillIn (before, left).blue > 2000; },
        answerDeadline);
    ASSERT_GT (fillIn (before, middle).orange, 2000) << "the selected Middle shows the selection's orange fill";
    ASSERT_LT (fillIn (before, right).orange, 200) << "Right is not selected yet";

    // A click on Middle gives the canvas the keys (Middle stays selected); Delete
    // removes it.
    const auto middleOnScreen = design.windowPoint ({ keyX (64), 300.0f });
    ASSERT_TRUE (app_process_test::clickToFocus (app, window->id, middleOnScreen, answerDeadline)) << app.getOutput();
    ASSERT_TRUE (app_process_test::waitUntilIdle (app, answerDeadline));
    const auto beforeDelete = app.getOutput().length();
    ASSERT_TRUE (x11_test::pressKeys ({ "Delete" }));
    ASSERT_TRUE (app_process_test::waitForEffect (
        window->id, [&]
        {
            const auto since = app.getOutput().substring (beforeDelete);
            return since.contains ("sample-map regions: 5") && since.contains ("sample-map primary: Right"); },
        answerDeadline))
        << "Delete on Middle did not select Right, its neighbour to the right\n"
        << app.getOutput().substring (beforeDelete);

    juce::Image afterDelete;
    app_process_test::waitForEffect (
        window->id, [&]
        {
            afterDelete = capture();
            return afterDelete.isValid() && fillIn (afterDelete, right).orange > 2000 && fillIn (afterDelete, middle).orange < 200; },
        answerDeadline);
    app_process_test::writeScreenshot (afterDelete, "page", "delete-selects-the-right-neighbour.png");
    EXPECT_GT (fillIn (afterDelete, right).orange, 2000) << "the picture shows Right, the right third, in the selection's orange";
    EXPECT_LT (fillIn (afterDelete, middle).orange, 200) << "the picture shows no region left where Middle was";
    EXPECT_LT (fillIn (afterDelete, left).orange, 200) << "the picture shows Left unselected";
    EXPECT_GT (fillIn (afterDelete, left).blue, 2000) << "the picture shows Left in an unselected region's blue";

    // The strip shows Right, a WAV without a loop.
    const auto shows = lastLine (app.getOutput().substring (beforeDelete), "sample-map shows: ");
    ASSERT_TRUE (shows.isNotEmpty()) << app.getOutput().substring (beforeDelete);
    auto fields = juce::StringArray::fromTokens (shows.upToLastOccurrenceOf ("; cut: ", false, false), "|", "");
    fields.trim();
    const auto shown = [&] (const juce::String& name)
    {
        for (const auto& field : fields)
            if (field.startsWith (name + "="))
                return field.fromFirstOccurrenceOf ("=", false, false);
        return juce::String ("(not shown)");
    };
    EXPECT_EQ (shown ("Loop Mode"), "Loop OFF") << "the picture's loop box reads \"Loop OFF\" for a WAV without a loop";
    EXPECT_EQ (shown ("Loop Start"), "Off") << "the picture's \"Loop Start\" row shows no loop value";
    EXPECT_EQ (shown ("Loop End"), "Off") << "the picture's \"Loop End\" row shows no loop value";
    EXPECT_TRUE (fields.contains ("Xfade=S Curve"))
        << "the picture's crossfade curve box is captioned \"Xfade\": " << shows;
    EXPECT_EQ (shown ("Sweep"), "Linear") << "the picture's hi-cut sweep box is captioned \"Sweep\"";
    EXPECT_EQ (shown ("Level"), "-0.1 dBFS") << "the picture's \"Level\" row shows \"-0.1 dBFS\" whole";
    EXPECT_FALSE (shows.contains ("...")) << shows;
    EXPECT_EQ (shows.fromLastOccurrenceOf ("; cut: ", false, false), "none")
        << "every row and box of the picture shows its name and value whole";

    // The empty "Release" layer plays at note-off: its row carries the blue badge.
    const auto layers = onImage ({ 1206.0f, 85.0f, 281.0f, 297.0f });
    EXPECT_GT (app_process_test::countNear (afterDelete, layers, juce::Colour (0xff3470c1u), 14), 150)
        << "the picture's layer list marks \"Release\" with its blue \"Note Off\" badge";

    // Velocity Curve over every region: key 60's two velocity-1 layers cannot spread.
    const auto beforeSelectAll = app.getOutput().length();
    ASSERT_TRUE (app_process_test::waitUntilIdle (app, answerDeadline));
    ASSERT_TRUE (x11_test::pressKeys ({ "Control_L", "a" }));
    ASSERT_TRUE (app_process_test::waitForEffect (
        window->id, [&]
        { return app.getOutput().substring (beforeSelectAll).contains ("sample-map selected: 5"); },
        answerDeadline))
        << app.getOutput().substring (beforeSelectAll);
    ASSERT_TRUE (app_process_test::otherWindows (app.getPid(), window->id).empty()) << "no prompt is open before the command";

    std::set<unsigned long> known;
    for (const auto& w : x11_test::findWindowsOfProcess (app.getPid()))
        known.insert (w.id);
    samples_menu_process::SamplesMenuDriver menus (app, *window, std::move (geometry), answerDeadline);
    const auto beforeCurve = app.getOutput().length();
    const auto samplesMenu = menus.openMenu (corvane::menu_bar::samplesMenu);
    ASSERT_TRUE (samplesMenu.has_value()) << "the Samples menu did not open";
    const double curveShare = menus.samplesItemShare (corvane::samples_menu::velocityCurve);
    ASSERT_TRUE (menus.chooseItem (*samplesMenu, curveShare));
    ASSERT_TRUE (app_process_test::waitForEffect (
        window->id, [&]
        { return app.getOutput().substring (beforeCurve).contains ("sample-map keyboard: "); },
        answerDeadline))
        << app.getOutput().substring (beforeCurve);
    const auto message = lastLine (app.getOutput().substring (beforeCurve), "sample-map message: Velocity Curve: ");
    const auto keyboardName = lastLine (app.getOutput().substring (beforeCurve), "sample-map keyboard: key 60 reads ");
    EXPECT_EQ (keyboardName, "C3") << "the picture's keyboard labels key 60 \"C3\", as the setting says";
    EXPECT_TRUE (message.contains ("note " + keyboardName + " ")) << "the picture's message names key 60 \"" << keyboardName
                                                                  << "\" as the keyboard does: " << message;

    // The message: the one window that was not there before (the menu has gone), once
    // it stays in one place (JUCE maps a prompt at the screen's corner first) and has
    // drawn.
    std::optional<x11_test::WindowInfo> prompt;
    std::optional<x11_test::WindowInfo> lastSeen;
    ASSERT_TRUE (waitUntil (
        [&]
        {
            std::vector<x11_test::WindowInfo> fresh;
            for (const auto& w : app_process_test::otherWindows (app.getPid(), window->id))
                if (known.count (w.id) == 0)
                    fresh.push_back (w);
            if (fresh.size() != 1)
            {
                lastSeen.reset();
                return false;
            }
            const auto& only = fresh.front();
            const bool settled = lastSeen && lastSeen->id == only.id && lastSeen->x == only.x
                                 && lastSeen->y == only.y && lastSeen->width == only.width
                                 && x11_test::hasPainted ({ only.x, only.y, only.width, only.height });
            lastSeen = only;
            if (settled)
                prompt = only;
            return settled;
        },
        answerDeadline))
        << "the Velocity Curve message did not open\n"
        << app.getOutput().substring (beforeCurve);
    const juce::Rectangle<int> windowArea (window->x, window->y, window->width, window->height);
    EXPECT_TRUE (windowArea.contains (juce::Rectangle<int> (prompt->x, prompt->y, prompt->width, prompt->height).getCentre()))
        << "the message opens over the window";
    // The picture once the window has drawn again where the menu was: the menu's lit
    // "Velocity Curve" item is gone from it.
    const auto shownArea = windowArea.getIntersection (x11_test::screenBounds());
    const auto litItem = juce::Rectangle<int> (samplesMenu->x + 20, samplesMenu->y + (int) std::lround (curveShare * samplesMenu->height) - 3,
                                               samplesMenu->width / 2, 6)
                             .translated (-shownArea.getX(), -shownArea.getY());
    const juce::Colour accent (0xffc88c46u);
    juce::Image withMessage;
    waitUntil (
        [&]
        {
            withMessage = x11_test::captureScreenArea (shownArea);
            return withMessage.isValid() && app_process_test::countNear (withMessage, litItem, accent, 8) < 20;
        },
        answerDeadline);
    EXPECT_LT (app_process_test::countNear (withMessage, litItem, accent, 8), 20)
        << "the picture shows the canvas again where the Samples menu was";
    app_process_test::writeScreenshot (withMessage, "page", "velocity-curve-message-names-keys-as-the-keyboard.png");

    ASSERT_TRUE (x11_test::requestClose (prompt->id));
    ASSERT_TRUE (app_process_test::waitForEffect (
        window->id, [&]
        { return ! app_process_test::viewableWindow (app.getPid(), prompt->id).has_value(); },
        answerDeadline))
        << "the message did not close";

    ASSERT_TRUE (app_process_test::closeAnsweringNoAndWaitForExit (app, window->id, 3 * answerDeadline)) << app.getOutput();
    EXPECT_EQ (app.exitStatus(), 0) << app.describe() << "\n"
                                    << app.getOutput();
}
