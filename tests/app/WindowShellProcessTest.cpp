// The running window as a user sees it on the screen, with nobody moving the pointer:
// the area under a prompt that has closed is drawn again at once, and a second start
// that names the project already open brings the window, with that project's regions,
// in front of a window that covered it. The screen is read as it shows (all windows as
// they are stacked), never by raising the window first, so each test runs alone on a
// display of its own ("OnADisplayOfItsOwn").

#include "MainWindowOfProcess.h"
#include "app/PrivateXServer.h"
#include "ScopedEnvironment.h"
#include "app/CorvaneMainWindow.h"
#include "app/MainComponentLayout.h"
#include "export/ExportTestSupport.h"
#include "project/CorvaneProjectDocument.h"
#include "samplemap/SampleMapCanvasGeometry.h"
#include "samplemap/SampleMapView.h"
#include "ui/LookTestImages.h"

#include <gtest/gtest.h>

using namespace std::chrono_literals;
using app_process_test::ApplicationProcess;
using app_process_test::ScratchHome;
using app_process_test::waitForMainWindow;
using app_process_test::waitUntil;

namespace
{
juce::Rectangle<int> boundsOf (const x11_test::WindowInfo& window)
{
    return { window.x, window.y, window.width, window.height };
}

juce::Point<int> originOf (const x11_test::WindowInfo& window)
{
    return { window.x, window.y };
}

void writePng (const juce::Image& image, const juce::String& name)
{
    const auto shot = juce::File (CORVANE_TEST_OUTPUT_DIR).getChildFile ("page").getChildFile (name);
    shot.getParentDirectory().createDirectory();
    shot.deleteFile();
    if (juce::FileOutputStream stream (shot); ! stream.openedOk() || ! juce::PNGImageFormat().writeImageToStream (image, stream))
        ADD_FAILURE() << "could not write " << shot.getFullPathName();
}

// The screen area once it has painted (something other than black) and two reads in a
// row agree; invalid when that does not happen within the time.
juce::Image settledScreenArea (juce::Rectangle<int> area, std::chrono::milliseconds timeout)
{
    juce::Image shot, previous;
    const bool settled = waitUntil ([&]
                                    {
        previous = shot;
        shot = x11_test::captureScreenArea (area);
        return shot.isValid() && x11_test::hasPainted (area) && previous.isValid() && look_test::imagesEqual (previous, shot); },
                                    timeout);
    return settled ? shot : juce::Image();
}

// The share of pixels of `shown` that equal those of `expected` (same size).
double shareOfEqualPixels (const juce::Image& shown, const juce::Image& expected)
{
    if (! shown.isValid() || ! expected.isValid() || shown.getBounds() != expected.getBounds())
        return 0.0;

    int equal = 0;
    for (int y = 0; y < shown.getHeight(); ++y)
        for (int x = 0; x < shown.getWidth(); ++x)
            if (shown.getPixelAt (x, y) == expected.getPixelAt (x, y))
                ++equal;
    return (double) equal / (double) (shown.getWidth() * shown.getHeight());
}
} // namespace

// The message that a project file could not be read closes on its window's close
// request; what lay under it is drawn again at once, though the pointer stays where it
// was and nothing else happens in the window.
TEST (WindowShellProcess, TheAreaUnderAClosedPromptIsDrawnAgainWithoutAPointerMoveOnADisplayOfItsOwn)
{
    const app_process_test::PrivateXServer server;
    ASSERT_TRUE (server.running()) << "Xvfb did not start";
    ScratchHome scratch ("corvane-prompt-area");
    const auto broken = scratch.makeFile ("projects/Broken.smp", "x");

    const ScopedEnvironment report ("CORVANE_REPORT_SAMPLE_MAP", "1");
    ApplicationProcess app (scratch, {});
    ASSERT_TRUE (app.started()) << app.spawnErrorText();
    const auto window = waitForMainWindow (app, 30s);
    ASSERT_TRUE (window.has_value()) << app.describe() << "\n"
                                     << app.getOutput();
    ASSERT_TRUE (app.waitForOutput ("sample-map regions: 0", 60s)) << app.getOutput();

    // The window as it shows before the message.
    const auto before = settledScreenArea (boundsOf (*window), 30s);
    ASSERT_TRUE (before.isValid()) << "the window did not settle";

    // A second start hands the file over; it cannot be read, and a message says so.
    {
        ApplicationProcess second (scratch, { { broken.getFullPathName() }, {}, {} });
        ASSERT_TRUE (second.waitForExit (60s)) << second.getOutput();
        EXPECT_EQ (second.exitStatus(), 0) << second.describe();
    }

    std::optional<x11_test::WindowInfo> prompt;
    ASSERT_TRUE (waitUntil ([&]
                            {
        const auto others = app_process_test::otherWindows (app.getPid(), window->id);
        prompt = others.empty() ? std::nullopt : std::optional (others.front());
        return prompt.has_value() && settledScreenArea (boundsOf (*prompt), 1s).isValid(); },
                            60s))
        << "no message\n"
        << app.getOutput();

    const auto area = boundsOf (*prompt).getIntersection (boundsOf (*window));
    const auto underPrompt = before.getClippedImage (area - originOf (*window));
    writePng (x11_test::captureScreenArea (boundsOf (*window)), "prompt-over-window.png");
    ASSERT_LT (shareOfEqualPixels (x11_test::captureScreenArea (area), underPrompt), 0.9) << "the message did not show over the window";

    // One close request, and no pointer move or other nudge afterwards.
    ASSERT_TRUE (x11_test::requestClose (prompt->id));
    ASSERT_TRUE (waitUntil ([&]
                            { return app_process_test::otherWindows (app.getPid(), window->id).empty(); },
                            60s))
        << "the message did not close on its close request";

    // Drawn again without further input: what lay under the message shows again.
    juce::Image shown;
    const bool drawnAgain = waitUntil ([&]
                                       {
        shown = x11_test::captureScreenArea (area);
        return shareOfEqualPixels (shown, underPrompt) > 0.995; },
                                       60s);
    writePng (x11_test::captureScreenArea (boundsOf (*window)), "window-after-prompt-closed.png");
    EXPECT_TRUE (drawnAgain) << "the area of the closed message still shows "
                             << juce::roundToInt (100.0 * (1.0 - shareOfEqualPixels (shown, underPrompt)))
                             << "% other pixels than before it opened";

    ASSERT_TRUE (app_process_test::closeAnsweringNoAndWaitForExit (app, window->id, 60s)) << app.getOutput();
    EXPECT_EQ (app.exitStatus(), 0) << app.describe() << "\n"
                                    << app.getOutput();
}

// The project the running window has open, named again by a second start (a double
// click on it in a file manager): the window comes in front of the window that covered
// it and shows the project's regions where the map puts them.
TEST (WindowShellProcess, ASecondStartNamingTheOpenProjectBringsItsWindowForwardOnADisplayOfItsOwn)
{
    const app_process_test::PrivateXServer server;
    ASSERT_TRUE (server.running()) << "Xvfb did not start";
    ScratchHome scratch ("corvane-open-project-again");

    // "Song": one region over keys 36..47 at every velocity, one over keys 72..83 at
    // velocities 0..63, all 128 keys in view.
    const auto folder = scratch.root().getChildFile ("Song");
    const auto low = folder.getChildFile ("Samples/Low.wav"), high = folder.getChildFile ("Samples/High.wav");
    ASSERT_TRUE (export_test::writeWav (low, export_test::rampChannels (1, 3000), 44100, 16));
    ASSERT_TRUE (export_test::writeWav (high, export_test::rampChannels (1, 3000), 44100, 16));

    CorvaneProjectDocument::Data song;
    song.projectName = "Song";
    song.sampleMap.layers.add (export_test::layer (1, "Keys"));
    song.sampleMap.selectedLayerId = 1;
    song.sampleMap.selectedLayerIds.add (1);
    auto lowRegion = export_test::regionFor (low, 40);
    lowRegion.lowNote = 36;
    lowRegion.highNote = 47;
    auto highRegion = export_test::regionFor (high, 76);
    highRegion.lowNote = 72;
    highRegion.highNote = 83;
    highRegion.lowVelocity = 0;
    highRegion.highVelocity = 63;
    song.sampleMap.regions.add (lowRegion);
    song.sampleMap.regions.add (highRegion);
    const auto project = folder.getChildFile ("Song.smp");
    juce::String error;
    ASSERT_TRUE (CorvaneProjectDocument::save (project, song, error)) << error;

    const ScopedEnvironment report ("CORVANE_REPORT_SAMPLE_MAP", "1");
    ApplicationProcess app (scratch, { { project.getFullPathName() }, {}, {} });
    ASSERT_TRUE (app.started()) << app.spawnErrorText();
    const auto window = waitForMainWindow (app, 30s);
    ASSERT_TRUE (window.has_value()) << app.describe() << "\n"
                                     << app.getOutput();
    ASSERT_TRUE (app.waitForOutput ("sample-map regions: 2", 60s)) << app.getOutput();
    ASSERT_TRUE (settledScreenArea (boundsOf (*window), 30s).isValid()) << "the window did not settle";

    // The canvas's map area on the screen: the page's layout at the design size (the
    // window shows it at scale 1 on the test's 1920 by 1080 screen).
    ASSERT_EQ (window->width, CorvaneMainWindow::designWidth);
    juce::Rectangle<int> map;
    {
        const auto pages = main_component_layout::computeDesignBounds().pages;
        SampleMapView page;
        page.setSize (pages.getWidth(), pages.getHeight());
        auto& viewport = page.getCanvasPanel().getViewport();
        const auto& content = page.getCanvasPanel().getContent();
        const auto viewportInPage = page.getLocalArea (&viewport, viewport.getLocalBounds());
        map = sample_map_canvas_geometry::getMapArea (content.getWidth(), content.getHeight())
              + viewportInPage.getPosition() + pages.getPosition() + juce::Point<int> (0, CorvaneMainWindow::menuBarHeight)
              + originOf (*window);
    }
    ASSERT_GT (map.getWidth(), 128);
    ASSERT_GT (map.getHeight(), 100);

    // Points at the middle of a key (clear of the key lines) and clear of the velocity
    // lines: inside each region, and on empty canvas beside and above them.
    const auto at = [&map] (double key, double heightShare)
    {
        return juce::Point<int> (map.getX() + juce::roundToInt ((key + 0.5) * map.getWidth() / 128.0),
                                 map.getY() + juce::roundToInt (heightShare * map.getHeight()));
    };
    const juce::Point<int> insideLow = at (41, 0.4), insideHigh = at (77, 0.85);
    const juce::Point<int> emptyBeside = at (60, 0.85), emptyAbove = at (77, 0.2);

    // Another program's window over the whole window.
    const juce::Colour coverColour (0xffff00ffu);
    const auto cover = x11_test::showCoveringWindow (boundsOf (*window), coverColour);
    ASSERT_NE (cover, nullptr);
    ASSERT_TRUE (waitUntil ([&]
                            {
        const auto shot = x11_test::captureScreenArea ({ insideLow.x, insideLow.y, 1, 1 });
        return shot.isValid() && shot.getPixelAt (0, 0) == coverColour; },
                            60s));

    // The second start names the open project, relative to its own working folder.
    {
        ApplicationProcess second (scratch, { { "Song.smp" }, folder, {} });
        ASSERT_TRUE (second.waitForExit (60s)) << second.getOutput();
        EXPECT_EQ (second.exitStatus(), 0) << second.describe();
    }
    ASSERT_TRUE (app.waitForOutput ("[Handover] received | files=1", 30s)) << app.getOutput();

    const auto pixel = [] (juce::Point<int> p)
    {
        const auto shot = x11_test::captureScreenArea ({ p.x, p.y, 1, 1 });
        return shot.isValid() ? shot.getPixelAt (0, 0) : juce::Colour();
    };
    const auto showsTheMap = [&]
    {
        for (const auto p : { insideLow, insideHigh, emptyBeside, emptyAbove })
            if (pixel (p) == coverColour)
                return false;
        // Region fill inside, bare canvas outside.
        return look_test::channelDistance (pixel (insideLow), pixel (insideHigh)) <= 8
               && look_test::channelDistance (pixel (emptyBeside), pixel (emptyAbove)) <= 8
               && look_test::channelDistance (pixel (insideLow), pixel (emptyBeside)) > 24
               && look_test::channelDistance (pixel (insideHigh), pixel (emptyAbove)) > 24;
    };
    const bool shown = waitUntil (showsTheMap, 60s);
    writePng (x11_test::captureScreenArea (boundsOf (*window)), "open-project-named-again.png");
    EXPECT_TRUE (shown) << "the window with the project's regions did not come in front of the covering window ("
                        << look_test::hex (pixel (insideLow)) << " " << look_test::hex (pixel (insideHigh)) << " "
                        << look_test::hex (pixel (emptyBeside)) << " " << look_test::hex (pixel (emptyAbove)) << ")";

    // Still the one project, not opened over itself.
    EXPECT_FALSE (app.getOutput().fromLastOccurrenceOf ("[Handover] received", false, false).contains ("sample-map regions"))
        << app.getOutput();

    ASSERT_TRUE (app_process_test::closeAnsweringNoAndWaitForExit (app, window->id, 60s)) << app.getOutput();
    EXPECT_EQ (app.exitStatus(), 0) << app.describe() << "\n"
                                    << app.getOutput();
}

// The window given 800 by 600 from outside (a window manager's resize, another
// program's request) takes back the shape of its content, so the scaled content fills
// it: no band of bare background under the pages. A window of that shape shows the
// content's last rows (the keyboard strip under the map) at its bottom edge.
TEST (WindowShellProcess, AWindowResizedFromOutsideKeepsItsContentsShapeWithNoEmptyBandOnADisplayOfItsOwn)
{
    const app_process_test::PrivateXServer server;
    ASSERT_TRUE (server.running()) << "Xvfb did not start";
    ScratchHome scratch ("corvane-window-resized");

    const ScopedEnvironment report ("CORVANE_REPORT_SAMPLE_MAP", "1");
    ApplicationProcess app (scratch, {});
    ASSERT_TRUE (app.started()) << app.spawnErrorText();
    const auto window = waitForMainWindow (app, 30s);
    ASSERT_TRUE (window.has_value()) << app.describe() << "\n"
                                     << app.getOutput();
    ASSERT_TRUE (app.waitForOutput ("sample-map regions: 0", 60s)) << app.getOutput();

    ASSERT_TRUE (x11_test::resizeWindow (window->id, 800, 600));

    // The content's shape: 1500 by 1034 design units (the pages and the menu bar).
    const auto hasContentShape = [] (const x11_test::WindowInfo& w)
    {
        const auto expectedHeight = (double) w.width * (double) CorvaneMainWindow::designHeight
                                    / (double) CorvaneMainWindow::designWidth;
        return std::abs ((double) w.height - expectedHeight) <= 1.5;
    };
    std::optional<x11_test::WindowInfo> resized;
    const bool reshaped = waitUntil ([&]
                                     {
        resized = app_process_test::viewableWindow (app.getPid(), window->id);
        x11_test::wakeEventLoop (window->id);
        return resized.has_value() && resized->width == 800 && hasContentShape (*resized); },
                                     60s);
    ASSERT_TRUE (resized.has_value());
    EXPECT_TRUE (reshaped) << "the window stays " << resized->width << " by " << resized->height
                           << ", not the shape of its content";

    // The bottom rows show the content (the panels under the map, their frames and
    // controls), not bare background, once the window has drawn at its new size.
    const auto background = juce::Colour (0xff141414u);
    const auto drawnInLastRows = [&] (const juce::Image& shot)
    {
        int drawn = 0;
        for (int y = juce::jmax (0, shot.getHeight() - 6); y < shot.getHeight(); ++y)
            for (int x = 0; x < shot.getWidth(); ++x)
            {
                const auto c = shot.getPixelAt (x, y);
                if (std::abs (c.getRed() - background.getRed()) > 6 || std::abs (c.getGreen() - background.getGreen()) > 6
                    || std::abs (c.getBlue() - background.getBlue()) > 6)
                    ++drawn;
            }
        return drawn;
    };
    juce::Image shot;
    const bool contentAtTheBottom = waitUntil ([&]
                                               {
        shot = x11_test::captureScreenArea (boundsOf (*resized));
        return shot.isValid() && drawnInLastRows (shot) > shot.getWidth() / 4; },
                                               30s);
    writePng (shot, "window-resized-from-outside.png");
    EXPECT_TRUE (contentAtTheBottom) << "the window's last rows show nothing but background";

    ASSERT_TRUE (app_process_test::closeAnsweringNoAndWaitForExit (app, window->id, 60s)) << app.getOutput();
    EXPECT_EQ (app.exitStatus(), 0) << app.describe() << "\n"
                                    << app.getOutput();
}
