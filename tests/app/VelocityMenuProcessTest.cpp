// "Remap Velocities" and "Velocity Curve" in the running program: a project whose key
// C3 holds four velocity layers (all selected) opens; each prompt is opened from the
// Samples menu of the real menu bar and driven with the pointer as a user would: the
// remap's step slider pulled to Auto, then OK; the curve's slider dragged to its right
// end (the map previews it), then Cancel (the map comes back), then dragged again and
// OK. The program prints the map after each change; the results are compared with the
// bands worked out by hand. The prompts' pictures are kept in
// build/test-output/transforms/ and checked for what they must show.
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
#include "app/X11TestInput.h"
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
const juce::Colour accent (0xffc88c46u);

juce::String layoutLine (const juce::StringArray& regions)
{
    return "sample-map mapping: " + regions.joinIntoString (", ") + "\n";
}

// A rectangle of a prompt's design space (its content size) on its picture or screen.
juce::Rectangle<int> scaled (juce::Rectangle<float> design, float scale)
{
    return (design * scale).getSmallestIntegerContainer();
}
} // namespace

TEST (VelocityMenuProcess, FocusRemapAndCurvePromptsRunFromTheSamplesMenu)
{
    if (! app_process_test::hasDisplay())
        GTEST_SKIP() << "no display; the test command starts one with xvfb-run";

    auto geometry = samples_menu_process::MenuGeometry::measure();

    // Key 60: four layers with uneven bands, all selected; key 72: one region, not.
    samples_menu_process::Scene scene ("corvane-velocity-menu");
    ASSERT_TRUE (scene.problem().isEmpty()) << scene.problem();
    auto& server = scene.server;
    auto& scratch = scene.scratch;
    const auto& samples = scene.samples;
    CorvaneProjectDocument::Data data;
    samples_menu_process::addChosenFirstLayer (data);
    const int zones[][4] = { { 60, 0, 10, 0 }, { 60, 11, 20, 0 }, { 60, 21, 30, 0 }, { 60, 31, 127, 0 }, { 72, 0, 127, 0 } };
    int number = 0;
    for (const auto& zone : zones)
    {
        const auto file = sample_file_test::writeBytes (samples.getChildFile ("Take " + juce::String (++number) + ".wav"),
                                                        sample_file_test::simpleWav (1, 44100, 2000));
        ASSERT_TRUE (file.existsAsFile());
        SampleMapRegionProjectState region;
        region.filePath = file.getFullPathName();
        region.name = file.getFileNameWithoutExtension();
        region.layerId = 1;
        region.lowNote = region.highNote = region.rootNote = zone[0];
        region.lowVelocity = zone[1];
        region.highVelocity = zone[2];
        data.sampleMap.regions.add (region);
    }
    data.sampleMap.selectedRegionIndices = { 0, 1, 2, 3 };
    data.sampleMap.selectedRegionIndex = 3;
    const auto project = scratch.root().getChildFile ("Layers.SMP");
    juce::String error;
    ASSERT_TRUE (CorvaneProjectDocument::save (project, data, error)) << error;

    const ScopedEnvironment report ("CORVANE_REPORT_SAMPLE_MAP", "1");
    ApplicationProcess app (scratch, { { project.getFullPathName() }, {}, server.getName() });
    ASSERT_TRUE (app.started()) << app.spawnErrorText();
    const auto window = app_process_test::waitForMainWindow (app, 3 * answerDeadline);
    ASSERT_TRUE (window.has_value()) << app.describe() << "\n"
                                     << app.getOutput();
    ASSERT_TRUE (app.waitForOutput ("sample-map regions: 5", answerDeadline)) << app.getOutput();
    ASSERT_TRUE (app_process_test::waitUntilReadyForInput (app, *window, answerDeadline)) << app.getOutput();

    samples_menu_process::SamplesMenuDriver menus (app, *window, std::move (geometry), answerDeadline);
    const auto clickWhenIdle = [&] (juce::Point<int> where, int settleMs)
    { return menus.clickWhenIdle (where, settleMs); };

    // Samples > the item (see SamplesMenuDriver); then the prompt's window, once it has
    // drawn.
    const auto openPrompt = [&] (int itemId, const std::string& title, double designHeight) -> std::optional<x11_test::WindowInfo>
    {
        if (! menus.chooseSamplesItem (itemId))
            return std::nullopt;
        // The prompt may first show at another size before it is laid out: its place and
        // size are read once it has its design shape (420 units wide) and has drawn.
        const auto prompt = app_process_test::waitForWindowTitled (app, title, answerDeadline);
        if (! prompt)
            return std::nullopt;
        return app_process_test::waitForTitledPromptShape (app, *prompt, 420.0, designHeight, answerDeadline);
    };
    // The prompt's picture once `shows` holds for it.
    const auto captureWhen = [&] (const x11_test::WindowInfo& prompt, const std::function<bool (const juce::Image&)>& shows)
    {
        juce::Image shot;
        app_process_test::waitForEffect (
            prompt.id, [&]
            {
            shot = app_process_test::captureTitledPromptContent (prompt);
            return shot.isValid() && shows (shot); },
            answerDeadline);
        return shot;
    };
    const auto gone = [&] (const x11_test::WindowInfo& prompt)
    {
        return app_process_test::waitForEffect (
            window->id, [&]
            {
            for (const auto& w : x11_test::findWindowsOfProcess (app.getPid()))
                if (w.id == prompt.id && w.viewable)
                    return false;
            return true; },
            answerDeadline);
    };

    //==============================================================================
    // Remap Velocities: 420 by 178 units; rows at y 16, 54 and 92 (Start, Step, End),
    // sliders from x 136, 186 wide; OK at (204, 130).
    const auto remap = openPrompt (corvane::samples_menu::remapVelocities, "Remap Velocities", 178.0);
    ASSERT_TRUE (remap.has_value()) << "the remap prompt did not open\n"
                                    << app.getOutput();
    const float remapScale = (float) remap->width / 420.0f;
    EXPECT_NEAR ((float) remap->height / remapScale, 178.0f, 2.0f);
    const auto sliderRow = [&] (int row)
    { return scaled ({ 136.0f, 16.0f + 38.0f * (float) row, 186.0f, 28.0f }, remapScale); };

    // The first prompt: step 8, so the End row is faded; Start and Step are not.
    const auto firstRemap = captureWhen (*remap, [&] (const juce::Image& shot)
                                         { return countNear (shot, sliderRow (1), accent) > 20; });
    app_process_test::writeScreenshot (firstRemap, "transforms", "remap-velocities-step-8.png");
    EXPECT_GT (countNear (firstRemap, sliderRow (1), accent), 20) << "the step slider shows its accent";
    EXPECT_EQ (countNear (firstRemap, sliderRow (2), accent, 12), 0) << "the End row is faded while the step is 8";

    // The step slider pulled to its left end: Auto, and the End row comes alive.
    const auto stepSlider = sliderRow (1).translated (remap->x, remap->y);
    x11_test::raiseWindow (remap->id);
    ASSERT_TRUE (app_process_test::waitUntilIdle (app, answerDeadline));
    ASSERT_TRUE (x11_test::dragButton (stepSlider.getCentreX(), stepSlider.getCentreY(), stepSlider.getX() - 20,
                                       stepSlider.getCentreY()));
    const auto autoRemap = captureWhen (*remap, [&] (const juce::Image& shot)
                                        { return countNear (shot, sliderRow (2), accent, 12) > 20; });
    app_process_test::writeScreenshot (autoRemap, "transforms", "remap-velocities-auto.png");
    EXPECT_GT (countNear (autoRemap, sliderRow (2), accent, 12), 20) << "the End row is usable with the Auto step";

    // OK: Auto over 0..127 gives the four layers 32 velocities each.
    const auto remapOk = scaled ({ 204.0f, 130.0f, 96.0f, 28.0f }, remapScale).translated (remap->x, remap->y);
    ASSERT_TRUE (clickWhenIdle (remapOk.getCentre(), 150));
    ASSERT_TRUE (app.waitForOutput (layoutLine ({ "60-60@60 v0-31", "60-60@60 v32-63", "60-60@60 v64-95", "60-60@60 v96-127",
                                                  "72-72@72 v0-127" }),
                                    answerDeadline))
        << app.getOutput();
    ASSERT_TRUE (gone (*remap)) << "the remap prompt did not close";

    //==============================================================================
    // Velocity Curve: 420 by 102 units; the slider at (136, 16, 186, 28), OK at
    // (204, 54), Cancel at (308, 54).
    const auto curved = layoutLine ({ "60-60@60 v0-87", "60-60@60 v88-119", "60-60@60 v120-126", "60-60@60 v127-127",
                                      "72-72@72 v0-127" });
    const auto remapped = layoutLine ({ "60-60@60 v0-31", "60-60@60 v32-63", "60-60@60 v64-95", "60-60@60 v96-127",
                                        "72-72@72 v0-127" });
    for (const bool confirm : { false, true })
    {
        SCOPED_TRACE (confirm ? "OK" : "Cancel");
        const auto curve = openPrompt (corvane::samples_menu::velocityCurve, "Velocity Curve", 102.0);
        ASSERT_TRUE (curve.has_value()) << "the curve prompt did not open\n"
                                        << app.getOutput();
        const float curveScale = (float) curve->width / 420.0f;
        EXPECT_NEAR ((float) curve->height / curveScale, 102.0f, 2.0f);
        const auto slider = scaled ({ 136.0f, 16.0f, 186.0f, 28.0f }, curveScale);
        const auto rightQuarter = slider.withTrimmedLeft (slider.getWidth() * 3 / 4);

        // At 0 the thumb stands in the middle: no accent in the slider's right quarter.
        const auto atZero = captureWhen (*curve, [&] (const juce::Image& shot)
                                         { return countNear (shot, slider, accent) > 20; });
        EXPECT_EQ (countNear (atZero, rightQuarter, accent), 0) << "the curve starts at 0";

        // Dragged from the middle to beyond the right end: 100, previewed on the map.
        const auto onScreen = slider.translated (curve->x, curve->y);
        x11_test::raiseWindow (curve->id);
        ASSERT_TRUE (app_process_test::waitUntilIdle (app, answerDeadline));
        const auto outputBefore = app.getOutput().length();
        ASSERT_TRUE (x11_test::dragButton (onScreen.getCentreX(), onScreen.getCentreY(), onScreen.getRight() + 20,
                                           onScreen.getCentreY()));
        ASSERT_TRUE (waitUntil ([&]
                                { return app.getOutput().substring (outputBefore).contains (curved); },
                                answerDeadline))
            << app.getOutput();
        const auto atHundred = captureWhen (*curve, [&] (const juce::Image& shot)
                                            { return countNear (shot, rightQuarter, accent) > 20; });
        app_process_test::writeScreenshot (atHundred, "transforms", confirm ? "velocity-curve-100-ok.png" : "velocity-curve-100.png");
        EXPECT_GT (countNear (atHundred, rightQuarter, accent), 20) << "the thumb stands at the right end";

        const auto button = scaled ({ confirm ? 204.0f : 308.0f, 54.0f, 96.0f, 28.0f }, curveScale).translated (curve->x, curve->y);
        const auto beforeButton = app.getOutput().length();
        ASSERT_TRUE (clickWhenIdle (button.getCentre(), 150));
        // OK applies the curve once more; Cancel puts the remapped bands back.
        ASSERT_TRUE (waitUntil ([&]
                                { return app.getOutput().substring (beforeButton).contains (confirm ? curved : remapped); },
                                answerDeadline))
            << app.getOutput();
        ASSERT_TRUE (gone (*curve)) << "the curve prompt did not close";
    }

    // Each change is an edit of the project; a close may still ask.
    ASSERT_TRUE (app_process_test::closeAnsweringNoAndWaitForExit (app, window->id, 3 * answerDeadline)) << app.getOutput();
    EXPECT_EQ (app.exitStatus(), 0) << app.describe() << "\n"
                                    << app.getOutput();
}
