#include "MainWindowOfProcess.h"
#include "app/PrivateXServer.h"
#include "app/MainComponentLayout.h"
#include "samplemap/SampleMapViewShellLayout.h"
#include "ScopedEnvironment.h"
#include "model/SampleFileTestSupport.h"

#include <gtest/gtest.h>

using namespace std::chrono_literals;
using app_process_test::ApplicationProcess;
using app_process_test::ScratchHome;
using app_process_test::waitForMainWindow;

// Audio files dragged from a file manager onto the window become regions of the
// Sample Map page, whether they land on the canvas or on the waveform view. The drag is a real XDND drop from a window of the test's own; the
// started application reports its region count on standard output because the test
// starts it with CORVANE_REPORT_SAMPLE_MAP=1.
TEST (SampleMapDropProcess, WavFilesDroppedOnTheCanvasAndOnTheWaveformViewBecomeRegions)
{
    const app_process_test::PrivateXServer server;
    ASSERT_TRUE (server.running()) << "Xvfb did not start";
    ScratchHome scratch ("corvane-drop");
    std::vector<std::string> paths;
    ASSERT_TRUE (scratch.root().getChildFile ("samples").createDirectory());
    for (const juce::String name : { "Piano A.wav", "Piano B.wav", "Piano C.wav" })
    {
        const auto file = sample_file_test::writeBytes (scratch.root().getChildFile ("samples").getChildFile (name),
                                                        sample_file_test::simpleWav (1, 44100, 2000));
        ASSERT_TRUE (file.existsAsFile());
        paths.push_back (file.getFullPathName().toStdString());
    }

    const ScopedEnvironment report ("CORVANE_REPORT_SAMPLE_MAP", "1");
    ApplicationProcess app (scratch, {});
    ASSERT_TRUE (app.started()) << app.spawnErrorText();

    const auto window = waitForMainWindow (app, 30s);
    ASSERT_TRUE (window.has_value()) << app.describe() << "\n"
                                     << app.getOutput();
    // The page is built and has published its empty map.
    ASSERT_TRUE (app.waitForOutput ("sample-map regions: 0", 30s)) << app.getOutput();

    // A point on the canvas of the Sample Map page, the page the window starts on. A
    // loaded machine may hold the message thread for seconds, so every step may wait
    // up to a minute.
    ASSERT_TRUE (x11_test::dropFiles (window->id, paths, window->width * 3 / 10, window->height * 3 / 10, 60000));

    EXPECT_TRUE (app.waitForOutput ("sample-map regions: 3", 60s)) << app.getOutput();
    EXPECT_FALSE (app.getOutput().contains ("No supported sample files")) << app.getOutput();

    // A fourth file dropped on the waveform view, which shows the last imported region,
    // joins the map as well: the view never takes it in place of that region's audio.
    // The point is the middle of the view, laid out in design units and scaled into
    // the window as the main component scales its page.
    const auto design = main_component_layout::computeDesignBounds();
    const auto pagePlacement = sample_map_view_layout::compute (design.pages.getWidth(), design.pages.getHeight());
    const auto waveformCentre = pagePlacement.waveform.getCentre() + design.pages.getPosition();
    const auto transform = main_component_layout::computeDesignTransform (window->width, window->height).toAffineTransform();
    const auto dropPoint = waveformCentre.toFloat().transformedBy (transform).roundToInt();
    const auto fourth = sample_file_test::writeBytes (scratch.root().getChildFile ("samples").getChildFile ("Piano D.wav"),
                                                      sample_file_test::simpleWav (1, 44100, 700));
    ASSERT_TRUE (x11_test::dropFiles (window->id, { fourth.getFullPathName().toStdString() }, dropPoint.x, dropPoint.y, 60000));
    EXPECT_TRUE (app.waitForOutput ("sample-map regions: 4", 60s)) << app.getOutput();

    // The window with the three regions, for a look by eye (it may still be painting).
    const auto image = x11_test::captureWindow (window->id);
    EXPECT_TRUE (image.isValid());
    const auto shot = juce::File (CORVANE_TEST_OUTPUT_DIR).getChildFile ("sample-map").getChildFile ("page-after-drop.png");
    shot.getParentDirectory().createDirectory();
    shot.deleteFile();
    if (juce::FileOutputStream stream (shot); stream.openedOk())
        juce::PNGImageFormat().writeImageToStream (image, stream);

    // The page with its regions, its sampler and its loader goes down cleanly. The
    // dropped regions are unsaved: the close asks "Unsaved Project" first, answered "No".
    ASSERT_TRUE (app_process_test::closeAnsweringNoAndWaitForExit (app, window->id, 60s)) << app.getOutput();
    EXPECT_EQ (app.exitStatus(), 0) << app.describe() << "\n"
                                    << app.getOutput();
}
