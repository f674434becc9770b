// The Creator page in the running program, on an X server of the test's own: the
// Creator tab shows the sixty-cell default plan on its canvas; a click selects a cell,
// a drag moves it out beside the plan and a drag on the cell properties panel's
// "High Vel" raises its top velocity; Ctrl+S saves the project, and a new start of the
// program with that project shows the plan with the moved and edited cell again.
// Screenshots in test-output/creator.

#include "app/ApplicationProcess.h"
#include "app/CorvaneMainWindow.h"
#include "app/MainWindowOfProcess.h"
#include "app/PrivateXServer.h"
#include "app/ProcessScreenshots.h"
#include "app/X11TestInput.h"
#include "app/X11TestWindows.h"
#include "creator/CreatorView.h"
#include "model/SampleMapLayerState.h"
#include "project/CorvaneProjectDocument.h"
#include "samplemap/SampleMapCanvasGeometry.h"

#include <gtest/gtest.h>

#include <chrono>

namespace
{
using app_process_test::ApplicationProcess;
using app_process_test::PrivateXServer;
using app_process_test::ScratchHome;
using app_process_test::countNear;
using namespace std::chrono_literals;

constexpr auto deadline = 60s;

// Places in the main component's design space (1500 by 1006, below the menu bar): the
// Creator tab and, on the Creator page at y 42, points of its plan canvas and the cell
// properties panel, where a page of the same size built here lays them out.
const juce::Point<float> creatorTab { 8.0f + 156.0f + 75.0f, 8.0f + 17.0f };
constexpr int pageTop = 42;

struct PagePlaces
{
    PagePlaces()
    {
        page.setBounds (0, 0, 1500, 964);
    }

    // The point of the canvas at a (fractional) note and a velocity.
    juce::Point<float> canvasPoint (float note, float velocity)
    {
        auto& content = page.getPlanCanvas().getContent();
        const auto map = content.getMapArea();
        const float y = (float) map.getY() + (float) map.getHeight() * (1.0f - velocity / 128.0f);
        return page.getLocalPoint (&content, juce::Point<float> (note * content.getKeyWidth(), y)).translated (0.0f, (float) pageTop);
    }

    // The area of the canvas holding notes lowNote..highNote and velocities
    // lowVelocity..highVelocity, less a margin of 3 units.
    juce::Rectangle<float> cellInside (int lowNote, int highNote, int lowVelocity, int highVelocity)
    {
        const auto topLeft = canvasPoint ((float) lowNote, (float) highVelocity + 1.0f);
        const auto bottomRight = canvasPoint ((float) highNote + 1.0f, (float) lowVelocity);
        return juce::Rectangle<float> (topLeft, bottomRight).reduced (3.0f);
    }

    juce::Rectangle<float> highVelocityValue()
    {
        auto& label = page.getSamplePropertiesPanel().getRow (CreatorSamplePropertiesPanel::Row::highVelocity).getValueLabel();
        return page.getLocalArea (&label, label.getLocalBounds()).toFloat().translated (0.0f, (float) pageTop);
    }

    CreatorView page;
};

class Program
{
public:
    Program (const ScratchHome& scratch, const juce::File& project, const std::string& display)
        : app (scratch, { { project.getFullPathName() }, {}, display })
    {
    }

    bool start()
    {
        if (! app.started())
            return false;
        window = app_process_test::waitForMainWindow (app, 3 * deadline);
        return window.has_value() && app_process_test::waitUntilReadyForInput (app, *window, deadline);
    }

    float scale() const { return app_process_test::MainWindowDesignSpace { *window }.scale(); }

    juce::Point<int> onScreen (juce::Point<float> design) const
    {
        return app_process_test::MainWindowDesignSpace { *window }.componentPoint (design);
    }

    juce::Rectangle<int> onCapture (juce::Rectangle<float> design) const
    {
        const auto topLeft = onScreen (design.getTopLeft()) - juce::Point<int> (window->x, window->y);
        const auto bottomRight = onScreen (design.getBottomRight()) - juce::Point<int> (window->x, window->y);
        return { topLeft, bottomRight };
    }

    bool click (juce::Point<float> design)
    {
        return app_process_test::clickToFocus (app, window->id, onScreen (design), deadline);
    }

    bool drag (juce::Point<float> from, juce::Point<float> to)
    {
        const auto a = onScreen (from), b = onScreen (to);
        return app_process_test::waitUntilIdle (app, deadline) && x11_test::dragButton (a.x, a.y, b.x, b.y, 20, 25);
    }

    juce::Image capture()
    {
        x11_test::raiseWindow (window->id);
        return x11_test::captureWindow (window->id);
    }

    // Waits until the capture shows `expected` over most of a design area; the last
    // capture is kept in `shot`.
    bool waitForColour (juce::Rectangle<float> area, std::function<juce::Colour (const juce::Image&)> expected, juce::Image& shot)
    {
        return app_process_test::waitForEffect (
            window->id, [&]
            {
            shot = capture();
            if (! shot.isValid())
                return false;
            const auto pixels = onCapture (area);
            return countNear (shot, pixels, expected (shot), 8) > pixels.getWidth() * pixels.getHeight() * 6 / 10; },
            deadline);
    }

    ApplicationProcess app;
    std::optional<x11_test::WindowInfo> window;
};

CorvaneProjectDocument::Data loadProject (const juce::File& file)
{
    CorvaneProjectDocument::Data data;
    juce::String error;
    CorvaneProjectDocument::load (file, data, error);
    return data;
}
} // namespace

TEST (CreatorPageProcess, ThePlanIsDrawnEditedSavedAndComesBackWithItsEdits)
{
    if (! app_process_test::hasDisplay())
        GTEST_SKIP() << "no display; the test command starts one with xvfb-run";

    // This process's own connection to a display is made now, to the display it was
    // started on, never to the server below, which ends before the process does.
    juce::Desktop::getInstance().getDisplays();
    PagePlaces places;

    PrivateXServer server;
    ASSERT_TRUE (server.running()) << "Xvfb did not start";
    const auto displayHold = x11_test::holdDisplayWithCloseRequests();
    ASSERT_NE (displayHold, nullptr);

    ScratchHome scratch ("corvane-creator-page");
    const auto folder = scratch.root().getChildFile ("Session");
    ASSERT_TRUE (folder.createDirectory());
    // An empty project to start from, so that Ctrl+S saves in place without a chooser.
    const auto project = folder.getChildFile ("Plan.SMP");
    {
        CorvaneProjectDocument::Data empty;
        empty.sampleMap.layers.add (SampleMapLayerState {});
        juce::String error;
        ASSERT_TRUE (CorvaneProjectDocument::save (project, empty, error)) << error;
    }

    // The empty canvas left of the plan (key 10, velocity 56) is what the cells are drawn over.
    const auto emptyCanvas = places.canvasPoint (10.5f, 56.0f);
    juce::Colour background;
    const auto onBackground = [&] (juce::uint32 argb)
    {
        return [&background, argb] (const juce::Image&)
        { return background.overlaidWith (juce::Colour (argb)); };
    };

    const juce::uint32 selectedFill = 0x59c88c46u, plannedFill = 0x945c242cu;
    // The default plan's cells 0 (keys 36..39) and 4 (keys 40..43), velocities 0..50.
    const auto firstCell = places.cellInside (36, 39, 0, 50);
    const auto fifthCell = places.cellInside (40, 43, 0, 50);
    // Cell 4 dragged eight keys down, to 32..35, with its top velocity raised to 60.
    const auto movedCell = places.cellInside (32, 35, 0, 60);

    {
        Program program (scratch, project, server.getName());
        ASSERT_TRUE (program.start()) << program.app.describe() << "\n"
                                      << program.app.getOutput();

        ASSERT_TRUE (program.click (creatorTab)) << program.app.getOutput();
        juce::Image shot;
        const bool drawn = app_process_test::waitForEffect (
            program.window->id, [&]
            {
            shot = program.capture();
            if (! shot.isValid())
                return false;
            const auto p = program.onCapture ({ emptyCanvas.x, emptyCanvas.y, 1.0f, 1.0f }).getTopLeft();
            background = shot.getPixelAt (p.x, p.y);
            const auto first = program.onCapture (firstCell), fifth = program.onCapture (fifthCell);
            return countNear (shot, first, background.overlaidWith (juce::Colour (selectedFill)), 8)
                       > first.getWidth() * first.getHeight() * 6 / 10
                   && countNear (shot, fifth, background.overlaidWith (juce::Colour (plannedFill)), 8)
                          > fifth.getWidth() * fifth.getHeight() * 6 / 10; },
            deadline);
        app_process_test::writeScreenshot (shot, "creator", "creator-process-1-default-plan.png");
        const auto firstCentre = program.onCapture (firstCell).getCentre();
        ASSERT_TRUE (drawn) << "the default plan is not drawn: first cell selected, the others planned; background "
                            << background.toString() << ", first cell " << shot.getPixelAt (firstCentre.x, firstCentre.y).toString();

        // Fifteen zones of four layers: the top layer's cells (velocities 117..127 on the
        // default curve of 25) cover keys 36..95, and nothing lies beyond key 95.
        const auto topRow = program.onCapture (places.cellInside (36, 95, 117, 127));
        EXPECT_GT (countNear (shot, topRow, background.overlaidWith (juce::Colour (plannedFill)), 8),
                   topRow.getWidth() * topRow.getHeight() * 6 / 10);
        const auto beyond = program.onCapture (places.cellInside (97, 126, 0, 127));
        EXPECT_LT (countNear (shot, beyond, background.overlaidWith (juce::Colour (plannedFill)), 8), beyond.getWidth());

        // Click cell 4, drag it eight keys down, raise its top velocity by ten.
        ASSERT_TRUE (program.click (places.canvasPoint (42.5f, 25.0f)));
        ASSERT_TRUE (program.waitForColour (fifthCell, onBackground (selectedFill), shot)) << "the clicked cell is selected";
        ASSERT_TRUE (program.waitForColour (firstCell, onBackground (plannedFill), shot)) << "the first cell no longer is";

        ASSERT_TRUE (program.drag (places.canvasPoint (42.5f, 25.0f), places.canvasPoint (34.5f, 25.0f)));
        ASSERT_TRUE (program.waitForColour (places.cellInside (32, 35, 0, 50), onBackground (selectedFill), shot))
            << "the dragged cell is at keys 32..35";

        // The value label: an upward drag of 50 pixels is ten steps.
        const auto value = program.onScreen (places.highVelocityValue().getCentre());
        ASSERT_TRUE (app_process_test::waitUntilIdle (program.app, deadline));
        ASSERT_TRUE (x11_test::dragButton (value.x, value.y, value.x, value.y - 50, 10, 30));
        ASSERT_TRUE (program.waitForColour (movedCell, onBackground (selectedFill), shot)) << "the cell reaches velocity 60";
        app_process_test::writeScreenshot (shot, "creator", "creator-process-2-edited.png");

        // Ctrl+S saves in place; the window has the keys since the clicks.
        ASSERT_TRUE (program.click (places.canvasPoint (33.5f, 25.0f)));
        ASSERT_TRUE (app_process_test::waitUntilIdle (program.app, deadline) && x11_test::pressKeys ({ "Control_L", "s" }));
        ASSERT_TRUE (app_process_test::waitForEffect (
            program.window->id, [&]
            { return loadProject (project).creator.regions.size() == 60; },
            deadline))
            << "Ctrl+S did not save the plan\n"
            << program.app.getOutput();

        const auto saved = loadProject (project);
        ASSERT_EQ (saved.creator.regions.size(), 60);
        const auto& cell = saved.creator.regions.getReference (4);
        EXPECT_EQ (cell.lowNote, 32);
        EXPECT_EQ (cell.highNote, 35);
        EXPECT_EQ (cell.lowVelocity, 0);
        EXPECT_EQ (cell.highVelocity, 60);
        EXPECT_EQ (saved.creator.selectedRegionIndex, 4);
        EXPECT_EQ (saved.selectedTab, 1);

        ASSERT_TRUE (app_process_test::waitUntilIdle (program.app, deadline) && x11_test::requestClose (program.window->id));
        ASSERT_TRUE (app_process_test::waitForEffect (
            program.window->id, [&]
            { return program.app.hasExited(); },
            deadline))
            << "a saved project closes without a question\n"
            << program.app.getOutput();
    }

    // A new start with the project: the Creator page again, the moved cell selected at
    // its new place and velocities, its old place empty, the rest of the plan as before.
    {
        Program program (scratch, project, server.getName());
        ASSERT_TRUE (program.start()) << program.app.describe() << "\n"
                                      << program.app.getOutput();
        // The project was saved on the Creator page, which it shows again; a click on
        // its tab changes nothing then.
        ASSERT_TRUE (program.click (creatorTab)) << program.app.getOutput();
        juce::Image shot;
        ASSERT_TRUE (program.waitForColour (movedCell, onBackground (selectedFill), shot))
            << "the moved cell is back, selected\n"
            << program.app.getOutput();
        app_process_test::writeScreenshot (shot, "creator", "creator-process-3-reopened.png");
        const auto oldPlace = program.onCapture (fifthCell);
        EXPECT_GT (countNear (shot, oldPlace, background, 8), oldPlace.getWidth() * oldPlace.getHeight() * 6 / 10)
            << "the cell's old place is empty";
        const auto first = program.onCapture (firstCell);
        EXPECT_GT (countNear (shot, first, background.overlaidWith (juce::Colour (plannedFill)), 8),
                   first.getWidth() * first.getHeight() * 6 / 10);

        ASSERT_TRUE (app_process_test::waitUntilIdle (program.app, deadline) && x11_test::requestClose (program.window->id));
        ASSERT_TRUE (app_process_test::waitForEffect (
            program.window->id, [&]
            { return program.app.hasExited(); },
            deadline))
            << program.app.getOutput();
    }
}
