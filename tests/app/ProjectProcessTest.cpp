#include "MainWindowOfProcess.h"
#include "ScopedEnvironment.h"
#include "X11TestInput.h"
#include "model/SampleFileTestSupport.h"
#include "project/CorvaneProjectDocument.h"

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

using namespace std::chrono_literals;
using app_process_test::ApplicationProcess;
using app_process_test::ScratchHome;
using app_process_test::waitForMainWindow;

// A project's way through the application: samples dropped on the window are saved
// into the project with Ctrl+S, the application quits without a question (the project
// is saved), a new start with the project on its command line shows the same map,
// and once the samples have moved the start asks for their folder and finds them.
// The started application reports its region count on standard output.
namespace
{
bool closeAndWaitForExit (ApplicationProcess& app, unsigned long window)
{
    if (! x11_test::requestClose (window))
        return false;

    return app_process_test::waitUntil ([&]
    {
        if (app.waitForExit (200ms))
            return true;
        x11_test::wakeEventLoop (window);
        return false;
    }, 60s);
}

int savedRegionCount (const juce::File& project)
{
    CorvaneProjectDocument::Data data;
    juce::String error;
    return CorvaneProjectDocument::load (project, data, error) ? data.sampleMap.regions.size() : -1;
}

void writePng (const juce::Image& image, const juce::String& name)
{
    const auto shot = juce::File (CORVANE_TEST_OUTPUT_DIR).getChildFile ("project").getChildFile (name);
    shot.getParentDirectory().createDirectory();
    shot.deleteFile();
    if (juce::FileOutputStream stream (shot); stream.openedOk())
        juce::PNGImageFormat().writeImageToStream (image, stream);
}
} // namespace

TEST (ProjectProcess, ASavedProjectReopensWithItsMapAndFindsItsMovedSamplesOnADisplayOfItsOwn)
{
    x11_test::prepareDisplayForCloseRequests();
    ScratchHome scratch ("corvane-project");

    // The samples beside the project's folder; later they move into it.
    const auto projectFolder = scratch.root().getChildFile ("Session");
    const auto samples = scratch.root().getChildFile ("Samples");
    ASSERT_TRUE (projectFolder.createDirectory());
    ASSERT_TRUE (samples.createDirectory());
    std::vector<std::string> paths;
    for (const juce::String name : { "Piano A.wav", "Piano B.wav", "Piano C.wav" })
    {
        const auto file = sample_file_test::writeBytes (samples.getChildFile (name), sample_file_test::simpleWav (1, 44100, 2000));
        ASSERT_TRUE (file.existsAsFile());
        paths.push_back (file.getFullPathName().toStdString());
    }

    // An empty project to start from, so that Ctrl+S saves in place without a chooser.
    const auto project = projectFolder.getChildFile ("Piano.SMP");
    {
        CorvaneProjectDocument::Data empty;
        empty.sampleMap.layers.add (SampleMapLayerState {});
        juce::String error;
        ASSERT_TRUE (CorvaneProjectDocument::save (project, empty, error)) << error;
    }

    const ScopedEnvironment report ("CORVANE_REPORT_SAMPLE_MAP", "1");
    const ApplicationProcess::Options withProject { { project.getFullPathName() }, {}, {} };

    // 1. Open the project, drop the samples, save with Ctrl+S, quit.
    {
        ApplicationProcess app (scratch, withProject);
        ASSERT_TRUE (app.started()) << app.spawnErrorText();
        const auto window = waitForMainWindow (app, 30s);
        ASSERT_TRUE (window.has_value()) << app.describe() << "\n" << app.getOutput();
        ASSERT_TRUE (app.waitForOutput ("sample-map regions: 0", 30s)) << app.getOutput();

        const int x = window->x + window->width * 3 / 10, y = window->y + window->height * 3 / 10;
        ASSERT_TRUE (x11_test::dropFiles (window->id, paths, window->width * 3 / 10, window->height * 3 / 10, 60000));
        ASSERT_TRUE (app.waitForOutput ("sample-map regions: 3", 60s)) << app.getOutput();

        // The pointer over the window gives it the keys.
        ASSERT_TRUE (x11_test::clickAt (x, y));
        const bool saved = app_process_test::waitUntil ([&]
        {
            if (savedRegionCount (project) == 3)
                return true;
            x11_test::pressKeys ({ "Control_L", "s" });
            return app_process_test::waitUntil ([&] { return savedRegionCount (project) == 3; }, 3s);
        }, 60s);
        ASSERT_TRUE (saved) << app.getOutput();

        // Saved: the close asks nothing and the application ends.
        ASSERT_TRUE (closeAndWaitForExit (app, window->id)) << app.getOutput();
        EXPECT_EQ (app.exitStatus(), 0) << app.describe() << "\n" << app.getOutput();
    }

    // 2. A new start with the project on the command line shows the same map.
    {
        ApplicationProcess app (scratch, withProject);
        ASSERT_TRUE (app.started()) << app.spawnErrorText();
        const auto window = waitForMainWindow (app, 30s);
        ASSERT_TRUE (window.has_value()) << app.describe() << "\n" << app.getOutput();
        EXPECT_TRUE (app.waitForOutput ("sample-map regions: 3", 60s)) << app.getOutput();
        ASSERT_TRUE (closeAndWaitForExit (app, window->id)) << app.getOutput();
        EXPECT_EQ (app.exitStatus(), 0) << app.describe() << "\n" << app.getOutput();
    }

    // 3. The samples move into the project's folder: the start asks for their folder,
    // in the project's folder, and "Open" there finds them.
    ASSERT_TRUE (samples.moveFileTo (projectFolder.getChildFile ("Moved Samples")));
    {
        ApplicationProcess app (scratch, withProject);
        ASSERT_TRUE (app.started()) << app.spawnErrorText();
        const auto window = waitForMainWindow (app, 30s);
        ASSERT_TRUE (window.has_value()) << app.describe() << "\n" << app.getOutput();

        std::optional<x11_test::WindowInfo> chooser;
        app_process_test::waitUntil ([&]
        {
            for (const auto& w : x11_test::findWindowsOfProcess (app.getPid()))
                if (w.title == "Locate Samples..." && w.viewable && w.width > 0)
                    chooser = w;
            return chooser.has_value();
        }, 60s);
        ASSERT_TRUE (chooser.has_value()) << app.getOutput();
        EXPECT_FALSE (app.getOutput().contains ("sample-map regions: 3")) << app.getOutput();

        // Let it paint, then keep a picture of it.
        std::this_thread::sleep_for (1s);
        writePng (x11_test::captureWindow (chooser->id), "locate-samples-in-application.png");

        // Return presses "Open": the folder shown (the project's) is chosen.
        x11_test::raiseWindow (chooser->id);
        const bool found = app_process_test::waitUntil ([&]
        {
            if (app.getOutput().contains ("sample-map regions: 3"))
                return true;
            x11_test::clickAt (chooser->x + chooser->width / 2, chooser->y + 12);
            x11_test::pressKeys ({ "Return" });
            return app.waitForOutput ("sample-map regions: 3", 5s);
        }, 60s);
        EXPECT_TRUE (found) << app.getOutput();

        ASSERT_TRUE (closeAndWaitForExit (app, window->id)) << app.getOutput();
        EXPECT_EQ (app.exitStatus(), 0) << app.describe() << "\n" << app.getOutput();
    }
}
