#include "MainWindowOfProcess.h"
#include "app/PrivateXServer.h"
#include "ScopedEnvironment.h"
#include "X11TestInput.h"
#include "model/SampleFileTestSupport.h"
#include "model/SampleMapLayerState.h"
#include "project/CorvaneProjectDocument.h"

#include <gtest/gtest.h>

#include <chrono>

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
// Asks the window once to close, when the program has handled all before, and waits
// for the process to end: a saved project closes without a question.
bool closeAndWaitForExit (ApplicationProcess& app, unsigned long window)
{
    return app_process_test::waitUntilIdle (app, 60s) && x11_test::requestClose (window)
           && app_process_test::waitForEffect (
               window, [&]
               { return app.hasExited(); },
               60s);
}

// Ctrl+S, sent once to the window that has the keys; true once `saved` holds.
template <typename Saved>
bool saveWithCtrlS (ApplicationProcess& app, unsigned long window, Saved&& saved)
{
    return app_process_test::waitUntilIdle (app, 60s) && x11_test::pressKeys ({ "Control_L", "s" })
           && app_process_test::waitForEffect (window, saved, 60s);
}

// "Open" on the "Locate Samples..." chooser, with Return, once: a click on its top edge
// gives it the keys first. True once the project has opened with `regions` regions.
bool openTheShownFolder (ApplicationProcess& app, const x11_test::WindowInfo& chooser, int regions)
{
    const auto opened = "sample-map regions: " + juce::String (regions);
    return app_process_test::waitUntilPainted (chooser, 60s)
           && app_process_test::clickToFocus (app, chooser.id, { chooser.x + chooser.width / 2, chooser.y + 12 }, 60s)
           && app_process_test::waitUntilIdle (app, 60s) && x11_test::pressKeys ({ "Return" })
           && app_process_test::waitForEffect (
               chooser.id, [&]
               { return app.getOutput().contains (opened); },
               60s);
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
    const app_process_test::PrivateXServer server;
    ASSERT_TRUE (server.running()) << "Xvfb did not start";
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
        ASSERT_TRUE (window.has_value()) << app.describe() << "\n"
                                         << app.getOutput();
        ASSERT_TRUE (app.waitForOutput ("sample-map regions: 0", 30s)) << app.getOutput();

        ASSERT_TRUE (app_process_test::waitUntilReadyForInput (app, *window, 60s)) << app.getOutput();
        const int x = window->x + window->width * 3 / 10, y = window->y + window->height * 3 / 10;
        ASSERT_TRUE (x11_test::dropFiles (window->id, paths, window->width * 3 / 10, window->height * 3 / 10, 60000));
        ASSERT_TRUE (app.waitForOutput ("sample-map regions: 3", 60s)) << app.getOutput();

        // A click on the map gives the window the keys; Ctrl+S saves in place.
        ASSERT_TRUE (app_process_test::clickToFocus (app, window->id, { x, y }, 60s)) << app.getOutput();
        ASSERT_TRUE (saveWithCtrlS (app, window->id, [&]
                                    { return savedRegionCount (project) == 3; }))
            << "Ctrl+S did not save the project\n"
            << app.getOutput();

        // Saved: the close asks nothing and the application ends.
        ASSERT_TRUE (closeAndWaitForExit (app, window->id)) << app.getOutput();
        EXPECT_EQ (app.exitStatus(), 0) << app.describe() << "\n"
                                        << app.getOutput();
    }

    // 2. A new start with the project on the command line shows the same map.
    {
        ApplicationProcess app (scratch, withProject);
        ASSERT_TRUE (app.started()) << app.spawnErrorText();
        const auto window = waitForMainWindow (app, 30s);
        ASSERT_TRUE (window.has_value()) << app.describe() << "\n"
                                         << app.getOutput();
        EXPECT_TRUE (app.waitForOutput ("sample-map regions: 3", 60s)) << app.getOutput();
        ASSERT_TRUE (closeAndWaitForExit (app, window->id)) << app.getOutput();
        EXPECT_EQ (app.exitStatus(), 0) << app.describe() << "\n"
                                        << app.getOutput();
    }

    // 3. The samples move into the project's folder: the start asks for their folder,
    // in the project's folder, and "Open" there finds them.
    ASSERT_TRUE (samples.moveFileTo (projectFolder.getChildFile ("Moved Samples")));
    {
        ApplicationProcess app (scratch, withProject);
        ASSERT_TRUE (app.started()) << app.spawnErrorText();
        const auto window = waitForMainWindow (app, 30s);
        ASSERT_TRUE (window.has_value()) << app.describe() << "\n"
                                         << app.getOutput();

        const auto chooser = app_process_test::waitForWindowTitled (app, "Locate Samples...", 60s);
        ASSERT_TRUE (chooser.has_value()) << app.getOutput();
        EXPECT_FALSE (app.getOutput().contains ("sample-map regions: 3")) << app.getOutput();

        // Once it has drawn, a picture of it.
        ASSERT_TRUE (app_process_test::waitUntilPainted (*chooser, 60s));
        writePng (x11_test::captureWindow (chooser->id), "locate-samples-in-application.png");

        // Return presses "Open": the folder shown (the project's) is chosen.
        EXPECT_TRUE (openTheShownFolder (app, *chooser, 3)) << "Return on the chooser did not open the folder\n"
                                                            << app.getOutput();

        ASSERT_TRUE (closeAndWaitForExit (app, window->id)) << app.getOutput();
        EXPECT_EQ (app.exitStatus(), 0) << app.describe() << "\n"
                                        << app.getOutput();
    }
}

namespace
{
// Ctrl+S, once, in the window after a click on it has given it the keys: true once
// the project file, removed first, is there again.
bool saveWithKeys (ApplicationProcess& app, const x11_test::WindowInfo& window, const juce::File& project)
{
    if (! project.deleteFile())
        return false;

    return app.waitForOutput ("[Audio] startup", 60s)
           && app_process_test::clickToFocus (app, window.id, { window.x + window.width * 3 / 10, window.y + window.height * 3 / 10 }, 60s)
           && saveWithCtrlS (app, window.id, [&]
                             { return project.existsAsFile(); });
}

// Waits for the one message window over the main window, keeps a picture of it and
// closes it.
bool closeTheMessage (ApplicationProcess& app, const x11_test::WindowInfo& window, const juce::String& pictureName)
{
    std::optional<x11_test::WindowInfo> prompt;
    const bool shown = app_process_test::waitUntil ([&]
                                                    {
        const auto others = app_process_test::otherWindows (app.getPid(), window.id);
        if (others.size() == 1 && others.front().title.empty())
            prompt = others.front();
        return prompt.has_value(); },
                                                    60s);
    if (! shown)
        return false;

    if (! app_process_test::waitUntilPainted (*prompt, 60s))
        return false;
    writePng (x11_test::captureWindow (prompt->id), pictureName);

    if (! app_process_test::waitUntilIdle (app, 60s) || ! x11_test::requestClose (prompt->id))
        return false;
    return app_process_test::waitForEffect (
        window.id, [&]
        { return app_process_test::otherWindows (app.getPid(), window.id).empty(); },
        60s);
}

// The region as the project file holds it, written alone: two equal texts mean equal
// values, path and source included.
juce::String regionText (const SampleMapRegionProjectState& region)
{
    CorvaneProjectDocument::Data one;
    one.sampleMap.regions.add (region);
    return CorvaneProjectDocument::serialise (one);
}
} // namespace

// Regions whose samples are gone or damaged, in the real window: a project with a
// sample that is no audio opens with that region kept and one message about it; a
// project with two moved samples asks for their folder, finds one, opens with the
// other kept and one message about it. Ctrl+S then writes every region, the kept ones
// exactly as the project held them.
TEST (ProjectProcess, RegionsWithoutTheirSamplesStayAndAreSavedUnchangedOnADisplayOfItsOwn)
{
    const app_process_test::PrivateXServer server;
    ASSERT_TRUE (server.running()) << "Xvfb did not start";
    ScratchHome scratch ("corvane-missing");

    const auto projectFolder = scratch.root().getChildFile ("Session");
    const auto samples = projectFolder.getChildFile ("Samples");
    const auto away = scratch.root().getChildFile ("Elsewhere");
    ASSERT_TRUE (samples.createDirectory() && away.createDirectory());
    for (const juce::String name : { "Kick.wav", "Clap.wav", "Snare.wav" })
        ASSERT_TRUE (sample_file_test::writeBytes (samples.getChildFile (name), sample_file_test::simpleWav (1, 44100, 2000)).existsAsFile());
    ASSERT_TRUE (samples.getChildFile ("Damaged.wav").replaceWithText ("this is no audio"));

    const auto projectOf = [&] (const juce::StringArray& names)
    {
        CorvaneProjectDocument::Data data;
        data.sampleMap.layers.add (SampleMapLayerState {});
        data.sampleMap.selectedLayerId = 1;
        data.sampleMap.selectedLayerIds.add (1);
        int key = 36;
        for (const auto& name : names)
        {
            SampleMapRegionProjectState region;
            region.filePath = samples.getChildFile (name).getFullPathName();
            region.name = name.upToLastOccurrenceOf (".", false, false);
            region.lowNote = key;
            region.highNote = key + 5;
            region.rootNote = key + 2;
            region.volume = -3;
            key += 12;
            data.sampleMap.regions.add (region);
        }
        return data;
    };
    const auto write = [&] (const juce::String& fileName, const CorvaneProjectDocument::Data& data)
    {
        const auto file = projectFolder.getChildFile (fileName);
        juce::String error;
        EXPECT_TRUE (CorvaneProjectDocument::save (file, data, error)) << error;
        CorvaneProjectDocument::Data read;
        EXPECT_TRUE (CorvaneProjectDocument::load (file, read, error)) << error;
        return std::make_pair (file, read);
    };

    const auto [damagedProject, damagedAsRead] = write ("Damaged.SMP", projectOf ({ "Kick.wav", "Damaged.wav" }));
    const auto [movedProject, movedAsRead] = write ("Moved.SMP", projectOf ({ "Kick.wav", "Clap.wav", "Snare.wav" }));
    const ScopedEnvironment report ("CORVANE_REPORT_SAMPLE_MAP", "1");

    // 1. The damaged sample: no search (the file is there), the region stays.
    {
        ApplicationProcess app (scratch, { { damagedProject.getFullPathName() }, {}, {} });
        ASSERT_TRUE (app.started()) << app.spawnErrorText();
        const auto window = waitForMainWindow (app, 30s);
        ASSERT_TRUE (window.has_value()) << app.describe() << "\n"
                                         << app.getOutput();
        ASSERT_TRUE (app.waitForOutput ("sample-map regions: 2", 60s)) << app.getOutput();
        EXPECT_TRUE (app.waitForOutput ("sample-map regions without audio: 1", 60s)) << app.getOutput();
        ASSERT_TRUE (closeTheMessage (app, *window, "missing-samples-damaged.png")) << app.getOutput();

        ASSERT_TRUE (saveWithKeys (app, *window, damagedProject)) << "Ctrl+S did not save the project\n"
                                                                  << app.getOutput();
        CorvaneProjectDocument::Data saved;
        juce::String error;
        ASSERT_TRUE (CorvaneProjectDocument::load (damagedProject, saved, error)) << error;
        ASSERT_EQ (saved.sampleMap.regions.size(), 2);
        EXPECT_EQ (regionText (saved.sampleMap.regions[1]), regionText (damagedAsRead.sampleMap.regions[1]));
        EXPECT_EQ (saved.sampleMap.regions[0].filePath, samples.getChildFile ("Kick.wav").getFullPathName());

        ASSERT_TRUE (closeAndWaitForExit (app, window->id)) << app.getOutput();
        EXPECT_EQ (app.exitStatus(), 0) << app.describe() << "\n"
                                        << app.getOutput();
    }

    // 2. Clap moves into the project's folder, Snare out of reach: the search in the
    // project's folder finds Clap, and Snare stays without audio.
    ASSERT_TRUE (projectFolder.getChildFile ("Found").createDirectory());
    ASSERT_TRUE (samples.getChildFile ("Clap.wav").moveFileTo (projectFolder.getChildFile ("Found").getChildFile ("Clap.wav")));
    ASSERT_TRUE (samples.getChildFile ("Snare.wav").moveFileTo (away.getChildFile ("Snare.wav")));
    {
        ApplicationProcess app (scratch, { { movedProject.getFullPathName() }, {}, {} });
        ASSERT_TRUE (app.started()) << app.spawnErrorText();
        const auto window = waitForMainWindow (app, 30s);
        ASSERT_TRUE (window.has_value()) << app.describe() << "\n"
                                         << app.getOutput();

        const auto chooser = app_process_test::waitForWindowTitled (app, "Locate Samples...", 60s);
        ASSERT_TRUE (chooser.has_value()) << app.getOutput();

        ASSERT_TRUE (openTheShownFolder (app, *chooser, 3)) << "Return on the chooser did not open the folder\n"
                                                            << app.getOutput();
        EXPECT_TRUE (app.waitForOutput ("sample-map regions without audio: 1", 60s)) << app.getOutput();
        ASSERT_TRUE (closeTheMessage (app, *window, "missing-samples-moved.png")) << app.getOutput();

        // The map with the kept region drawn without its audio.
        ASSERT_TRUE (app_process_test::waitUntilPainted (*window, 60s));
        writePng (x11_test::captureWindow (window->id), "missing-samples-moved-window.png");

        ASSERT_TRUE (saveWithKeys (app, *window, movedProject)) << "Ctrl+S did not save the project\n"
                                                                << app.getOutput();
        CorvaneProjectDocument::Data saved;
        juce::String error;
        ASSERT_TRUE (CorvaneProjectDocument::load (movedProject, saved, error)) << error;
        ASSERT_EQ (saved.sampleMap.regions.size(), 3);
        EXPECT_EQ (saved.sampleMap.regions[1].filePath, projectFolder.getChildFile ("Found").getChildFile ("Clap.wav").getFullPathName());
        EXPECT_EQ (regionText (saved.sampleMap.regions[2]), regionText (movedAsRead.sampleMap.regions[2]));

        ASSERT_TRUE (closeAndWaitForExit (app, window->id)) << app.getOutput();
        EXPECT_EQ (app.exitStatus(), 0) << app.describe() << "\n"
                                        << app.getOutput();
    }
}
