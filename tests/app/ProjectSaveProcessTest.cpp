// Saving a large project in the running program, on an X server of the test's own: a
// project of 100,000 regions is opened and saved with Ctrl+S. While the "Saving Project"
// progress window is up, the program's message thread keeps going back to wait for
// events (the window answers), and afterwards the file holds every region and the
// program closes without a question. A picture of the progress window is kept in
// test-output/project-save.

#include "MainWindowOfProcess.h"
#include "ScopedEnvironment.h"
#include "app/PrivateXServer.h"
#include "app/ProcessScreenshots.h"
#include "app/X11TestInput.h"
#include "model/SampleFileTestSupport.h"
#include "model/SampleMapLayerState.h"
#include "project/CorvaneProjectDocument.h"

#include <gtest/gtest.h>

#include <chrono>

namespace
{
using app_process_test::ApplicationProcess;
using app_process_test::ScratchHome;
using namespace std::chrono_literals;

// A sanitizer build opens a project many times slower: it saves a fifth of the map,
// still far past the size that saves in the background.
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
constexpr int regionCount = 20000;
#else
constexpr int regionCount = 100000;
#endif
constexpr auto deadline = 90s;

// One layer of `regionCount` regions all playing `sample`, one key and a velocity band
// each, spread over the keyboard.
CorvaneProjectDocument::Data largeProject (const juce::File& sample)
{
    CorvaneProjectDocument::Data data;
    data.projectName = "Large";
    SampleMapLayerState layer;
    layer.id = 1;
    layer.name = "Layer 1";
    data.sampleMap.layers.add (layer);
    data.sampleMap.selectedLayerId = 1;
    data.sampleMap.selectedLayerIds.add (1);
    data.sampleMap.regions.ensureStorageAllocated (regionCount);
    for (int i = 0; i < regionCount; ++i)
    {
        SampleMapRegionProjectState region;
        region.filePath = sample.getFullPathName();
        region.name = "Region " + juce::String (i);
        region.layerId = 1;
        region.lowNote = region.highNote = region.rootNote = i % 128;
        region.lowVelocity = (i / 128) % 128;
        region.highVelocity = region.lowVelocity;
        data.sampleMap.regions.add (region);
    }
    return data;
}

int savedRegionCount (const juce::File& project)
{
    CorvaneProjectDocument::Data data;
    juce::String error;
    return CorvaneProjectDocument::load (project, data, error) ? data.sampleMap.regions.size() : -1;
}
} // namespace

TEST (ProjectSaveProcess, ALargeProjectSavesBehindAProgressWindowThatKeepsAnswering)
{
    const app_process_test::PrivateXServer server;
    ASSERT_TRUE (server.running()) << "Xvfb did not start";
    ScratchHome scratch ("corvane-project-save");

    const auto folder = scratch.root().getChildFile ("Session");
    ASSERT_TRUE (folder.createDirectory());
    const auto sample = sample_file_test::writeBytes (folder.getChildFile ("Tone.wav"), sample_file_test::simpleWav (1, 44100, 400));
    ASSERT_TRUE (sample.existsAsFile());
    const auto project = folder.getChildFile ("Large.SMP");
    {
        juce::String error;
        ASSERT_TRUE (CorvaneProjectDocument::save (project, largeProject (sample), error)) << error;
    }
    // A save shows in the file's time: it starts well in the past.
    const auto longAgo = juce::Time (2001, 0, 1, 12, 0);
    ASSERT_TRUE (project.setLastModificationTime (longAgo));
    const auto written = [&]
    { return project.getLastModificationTime() > longAgo; };

    const ScopedEnvironment report ("CORVANE_REPORT_SAMPLE_MAP", "1");
    ApplicationProcess app (scratch, { { project.getFullPathName() }, {}, server.getName() });
    ASSERT_TRUE (app.started()) << app.spawnErrorText();
    const auto window = app_process_test::waitForMapReady (app, regionCount, deadline);
    ASSERT_TRUE (window.has_value()) << app.describe() << "\n"
                                     << app.getOutput();

    // A click on the header, which changes nothing, gives the window the keys.
    ASSERT_TRUE (app_process_test::clickToFocus (app, window->id,
                                                 app_process_test::MainWindowDesignSpace { *window }.componentPoint ({ 1440.0f, 25.0f }),
                                                 deadline));
    ASSERT_TRUE (app_process_test::waitUntilIdle (app, deadline) && x11_test::pressKeys ({ "Control_L", "s" }));

    const auto progress = app_process_test::waitForWindowTitled (app, "Saving Project", deadline);
    ASSERT_TRUE (progress.has_value()) << "no progress window while saving\n"
                                       << app.getOutput();

    // While the window is up and the file not yet replaced, the message thread goes back
    // to waiting for events between its ticks: it answers. A frozen thread never does.
    int answeredWhileSaving = 0;
    bool pictured = false;
    app_process_test::waitUntil ([&]
                                 {
        const bool shown = app_process_test::viewableWindow (app.getPid(), progress->id).has_value();
        if (! shown || app.hasExited())
            return true;
        if (app_process_test::isWaitingForEvents (app.getPid()) && ! written())
        {
            ++answeredWhileSaving;
            if (! pictured && x11_test::hasPainted ({ progress->x, progress->y, progress->width, progress->height }))
            {
                app_process_test::writeScreenshot (x11_test::captureWindow (progress->id), "project-save", "saving-progress.png");
                pictured = true;
            }
        }
        return false; },
                                 deadline);
    EXPECT_GT (answeredWhileSaving, 0) << "the message thread never waited for events during the save";

    ASSERT_TRUE (app_process_test::waitUntil (written, deadline)) << "Ctrl+S did not write " << project.getFullPathName();
    ASSERT_TRUE (app_process_test::waitUntilIdle (app, deadline));
    EXPECT_TRUE (app_process_test::otherWindows (app.getPid(), window->id).empty()) << "a window stayed open after the save";
    EXPECT_EQ (savedRegionCount (project), regionCount);

    // Saved: the close asks nothing and the program ends.
    ASSERT_TRUE (x11_test::requestClose (window->id));
    ASSERT_TRUE (app_process_test::waitForEffect (
        window->id, [&]
        { return app.hasExited(); },
        deadline))
        << app.getOutput();
    EXPECT_EQ (app.exitStatus(), 0) << app.describe() << "\n"
                                    << app.getOutput();
}
