// "Automap by File Name" in the running program: a project of four regions named as a
// library names its samples (three velocity layers of C4 and one D4), all selected,
// opens; the item is chosen with a click in the real menu bar's Samples menu, the
// prompt appears with the example and its detected structure (its screenshot is kept
// in test-output/transforms), and a click on "Apply" lays the regions out, which the
// program prints. The layout is worked out by hand. "Apply" also leaves the prompt's
// section in the settings file.
//
// The clicks move a display's one pointer, so the test runs the program on an X
// server of its own.

#include "ScopedEnvironment.h"
#include "app/ApplicationProcess.h"
#include "app/CorvaneMainWindow.h"
#include "app/MainMenuLookAndFeel.h"
#include "app/MainWindowOfProcess.h"
#include "app/MenuTestSupport.h"
#include "app/PrivateXServer.h"
#include "app/ProcessScreenshots.h"
#include "app/SamplesMenuProcess.h"
#include "app/X11TestWindows.h"
#include "model/SampleFileTestSupport.h"
#include "project/CorvaneProjectDocument.h"
#include "ui/CorvaneSamplesMenu.h"

#include <gtest/gtest.h>

#include <juce_gui_basics/juce_gui_basics.h>

#include <map>
#include <vector>

namespace
{
using app_process_test::ApplicationProcess;
using app_process_test::PrivateXServer;
using app_process_test::ScratchHome;
using app_process_test::waitUntil;
using app_process_test::countNear;
using namespace std::chrono_literals;

constexpr auto answerDeadline = 60s;

// Light pixels (text) in the area.
int countLight (const juce::Image& image, juce::Rectangle<int> area)
{
    int count = 0;
    const auto clipped = area.getIntersection (image.getBounds());
    for (int y = clipped.getY(); y < clipped.getBottom(); ++y)
        for (int x = clipped.getX(); x < clipped.getRight(); ++x)
            if (image.getPixelAt (x, y).getBrightness() > 0.6f)
                ++count;
    return count;
}

// The prompt's design space is 420 by 344 units.
juce::Rectangle<int> onShot (const juce::Image& shot, juce::Rectangle<float> design)
{
    const float s = (float) shot.getWidth() / 420.0f;
    return (design * s).getSmallestIntegerContainer();
}
} // namespace

TEST (AutomapMenuProcess, FocusAutomapByFileNameRunsFromTheSamplesMenuThroughItsPrompt)
{
    if (! app_process_test::hasDisplay())
        GTEST_SKIP() << "no display; the test command starts one with xvfb-run";

    auto geometry = samples_menu_process::MenuGeometry::measure();

    samples_menu_process::Scene scene ("corvane-automap-menu");
    ASSERT_TRUE (scene.problem().isEmpty()) << scene.problem();
    auto& server = scene.server;
    auto& scratch = scene.scratch;
    const auto& samples = scene.samples;
    CorvaneProjectDocument::Data data;
    samples_menu_process::addChosenFirstLayer (data);
    for (const auto* name : { "Piano_C4_v40", "Piano_C4_v80", "Piano_C4_v127", "Piano_D4_v127" })
    {
        const auto file = sample_file_test::writeBytes (samples.getChildFile (juce::String (name) + ".wav"),
                                                        sample_file_test::simpleWav (1, 44100, 2000));
        ASSERT_TRUE (file.existsAsFile());
        SampleMapRegionProjectState region;
        region.filePath = file.getFullPathName();
        region.name = file.getFileNameWithoutExtension();
        region.layerId = 1;
        region.lowNote = 0;
        region.highNote = 127;
        region.rootNote = 60;
        region.lowVelocity = 0;
        region.highVelocity = 127;
        data.sampleMap.selectedRegionIndices.add (data.sampleMap.regions.size());
        data.sampleMap.regions.add (region);
    }
    data.sampleMap.selectedRegionIndex = 3;
    const auto project = scratch.root().getChildFile ("Automap.SMP");
    juce::String error;
    ASSERT_TRUE (CorvaneProjectDocument::save (project, data, error)) << error;

    const ScopedEnvironment report ("CORVANE_REPORT_SAMPLE_MAP", "1");
    ApplicationProcess app (scratch, { { project.getFullPathName() }, {}, server.getName() });
    ASSERT_TRUE (app.started()) << app.spawnErrorText();
    const auto window = app_process_test::waitForMainWindow (app, 3 * answerDeadline);
    ASSERT_TRUE (window.has_value()) << app.describe() << "\n"
                                     << app.getOutput();
    ASSERT_TRUE (app.waitForOutput ("sample-map regions: 4", answerDeadline)) << app.getOutput();
    ASSERT_TRUE (app_process_test::waitUntilReadyForInput (app, *window, answerDeadline)) << app.getOutput();

    samples_menu_process::SamplesMenuDriver menus (app, *window, std::move (geometry), answerDeadline);

    // Samples > Automap by File Name.
    ASSERT_TRUE (menus.chooseSamplesItem (corvane::samples_menu::automapByFileName))
        << "the Samples menu did not open, or its item could not be clicked\n"
        << app.getOutput();

    // The prompt may first show at another size before it is laid out: it is read once it
    // has its design shape, 420 by 344 units, and has drawn.
    const auto shown = app_process_test::waitForWindowTitled (app, "Automap by File Name", answerDeadline);
    ASSERT_TRUE (shown.has_value()) << "the prompt did not open\n"
                                    << app.getOutput();
    const auto dialog = app_process_test::waitForTitledPromptShape (app, *shown, 420.0, 344.0, answerDeadline);
    ASSERT_TRUE (dialog.has_value()) << "the prompt never took its 420 by 344 shape\n"
                                     << app.getOutput();

    // The picture, once painted: the labels' column and the empty separator fields on
    // their dark grounds, the example's text in its field, the two combo arrows in the
    // accent (and no accent among the labels), and the text of both buttons.
    const juce::Colour accent (0xffc88c46u), field (0xff181818u), panel (0xff141414u);
    const auto shareNear = [] (const juce::Image& image, juce::Rectangle<int> area, juce::Colour colour, int tolerance)
    {
        const auto clipped = area.getIntersection (image.getBounds());
        return clipped.isEmpty() ? 0.0 : (double) countNear (image, clipped, colour, tolerance) / (double) (clipped.getWidth() * clipped.getHeight());
    };
    const auto shows = [&] (const juce::Image& image)
    {
        if (! image.isValid())
            return false;
        const auto labels = onShot (image, { 16.0f, 54.0f, 110.0f, 180.0f });
        return shareNear (image, labels, panel, 10) > 0.6
               && countNear (image, labels, accent, 30) == 0
               && shareNear (image, onShot (image, { 140.0f, 96.0f, 260.0f, 20.0f }), field, 6) > 0.8  // separator 2, empty
               && shareNear (image, onShot (image, { 140.0f, 134.0f, 260.0f, 20.0f }), field, 6) > 0.8 // separator 3, empty
               && countLight (image, onShot (image, { 140.0f, 16.0f, 264.0f, 28.0f })) > 20            // the example's text
               && countNear (image, onShot (image, { 370.0f, 168.0f, 34.0f, 28.0f }), accent, 30) > 4  // note arrow
               && countNear (image, onShot (image, { 370.0f, 206.0f, 34.0f, 28.0f }), accent, 30) > 4  // velocity arrow
               && countLight (image, onShot (image, { 172.0f, 292.0f, 112.0f, 32.0f })) > 10           // "Apply"
               && countLight (image, onShot (image, { 292.0f, 292.0f, 112.0f, 32.0f })) > 10;          // "Cancel"
    };
    juce::Image shot;
    waitUntil ([&]
               {
        shot = app_process_test::captureTitledPromptContent (*dialog);
        return shows (shot); },
               answerDeadline);
    ASSERT_TRUE (shot.isValid());
    app_process_test::writeScreenshot (shot, "transforms", "automap-by-file-name-prompt.png");
    ASSERT_TRUE (shows (shot)) << "the prompt's picture lacks its fields, arrows or buttons";

    // "Apply", at its place in the design space.
    const float s = (float) dialog->width / 420.0f;
    x11_test::raiseWindow (dialog->id);
    ASSERT_TRUE (menus.clickWhenIdle ({ dialog->x + juce::roundToInt ((172.0f + 56.0f) * s),
                                        dialog->y + juce::roundToInt ((292.0f + 16.0f) * s) },
                                      300));
    ASSERT_TRUE (app.waitForOutput ("sample-map mapping: 60-60@60 v0-60, 60-60@60 v61-103, 60-60@60 v104-127, 62-62@62 v0-127\n",
                                    answerDeadline))
        << app.getOutput();
    EXPECT_TRUE (app_process_test::waitForEffect (
        window->id, [&]
        {
        for (const auto& w : x11_test::findWindowsOfProcess (app.getPid()))
            if (w.id == dialog->id && w.viewable)
                return false;
        return true; },
        answerDeadline));

    ASSERT_TRUE (app_process_test::closeAnsweringNoAndWaitForExit (app, window->id, 3 * answerDeadline)) << app.getOutput();
    EXPECT_EQ (app.exitStatus(), 0) << app.describe() << "\n"
                                    << app.getOutput();

    // "Apply" kept the prompt's choices in the settings file.
    bool sectionWritten = false;
    for (const auto& file : scratch.root().findChildFiles (juce::File::findFiles, true, "*.xml"))
        sectionWritten = sectionWritten || file.loadFileAsString().contains ("SampleMapAutomapPromptSettings");
    EXPECT_TRUE (sectionWritten);
}
