#include "MainWindowOfProcess.h"
#include "app/ProcessOrganBank.h"
#include "app/PrivateXServer.h"
#include "ScopedEnvironment.h"
#include "model/SampleFileTestSupport.h"

#include <gtest/gtest.h>

// Instrument files reach the running application as a user hands them over: an SFZ
// named on the command line, an SF2 handed to the running instance by a second start.
// Each ends with its regions on the Sample Map page; the started application reports
// its region count on standard output (CORVANE_REPORT_SAMPLE_MAP=1), and a screenshot
// of each window is kept in build/test-output/import/.

using namespace std::chrono_literals;
using app_process_test::ApplicationProcess;
using app_process_test::ScratchHome;
using app_process_test::waitForMainWindow;

namespace
{
// Two groups of the same two samples: three regions.
juce::File writeSfz (const juce::File& folder)
{
    folder.createDirectory();
    for (const auto* name : { "Soft.wav", "Hard.wav" })
        sample_file_test::writeBytes (folder.getChildFile (name), sample_file_test::simpleWav (1, 44100, 4000));

    const auto sfz = folder.getChildFile ("Process Piano.sfz");
    sfz.replaceWithText ("<group> group_label=Soft lovel=0 hivel=63\n"
                         "<region> sample=Soft.wav lokey=36 hikey=59 pitch_keycenter=48\n"
                         "<region> sample=Soft.wav lokey=60 hikey=84 pitch_keycenter=72\n"
                         "<group> group_label=Hard lovel=64 hivel=127\n"
                         "<region> sample=Hard.wav lokey=36 hikey=84 pitch_keycenter=60\n");
    return sfz;
}

// Keeps the window as it shows once two captures in a row agree (or after 10 s).
void keepScreenshot (unsigned long window, const juce::String& name)
{
    juce::Image shot, previous;
    app_process_test::waitUntil ([&]
                                 {
        previous = shot;
        shot = x11_test::captureWindow (window);
        if (! shot.isValid() || ! previous.isValid() || shot.getBounds() != previous.getBounds())
            return false;
        for (int y = 0; y < shot.getHeight(); y += 3)
            for (int x = 0; x < shot.getWidth(); x += 3)
                if (shot.getPixelAt (x, y) != previous.getPixelAt (x, y))
                    return false;
        return true; },
                                 60s);

    ASSERT_TRUE (shot.isValid());
    const auto file = juce::File (CORVANE_TEST_OUTPUT_DIR).getChildFile ("import").getChildFile (name);
    file.getParentDirectory().createDirectory();
    file.deleteFile();
    juce::FileOutputStream stream (file);
    ASSERT_TRUE (stream.openedOk());
    EXPECT_TRUE (juce::PNGImageFormat().writeImageToStream (shot, stream));
}

// The imported regions are unsaved: the close asks "Unsaved Project" first, answered "No".
void closeAndExpectCleanExit (ApplicationProcess& app, const x11_test::WindowInfo& window)
{
    ASSERT_TRUE (app_process_test::closeAnsweringNoAndWaitForExit (app, window.id, 60s)) << app.getOutput();
    EXPECT_EQ (app.exitStatus(), 0) << app.describe() << "\n"
                                    << app.getOutput();
}

// No prompt window of the process is open (an import error or warning would show one).
bool onlyTheMainWindowIsOpen (const ApplicationProcess& app)
{
    for (const auto& w : x11_test::findWindowsOfProcess (app.getPid()))
        if (w.viewable && ! app_process_test::isMainWindowTitle (w.title))
            return false;
    return true;
}

// The progress window is hidden just before the regions are reported; the server may
// unmap it a moment after the report.
bool onlyTheMainWindowIsLeftOpen (const ApplicationProcess& app)
{
    return app_process_test::waitUntil ([&]
                                        { return onlyTheMainWindowIsOpen (app); },
                                        60s);
}
} // namespace

TEST (InstrumentImportProcess, AnSfzNamedOnTheCommandLineOpensWithItsRegions)
{
    const app_process_test::PrivateXServer server;
    ASSERT_TRUE (server.running()) << "Xvfb did not start";
    ScratchHome scratch ("corvane-import-sfz");
    const auto sfz = writeSfz (scratch.root().getChildFile ("instruments"));

    const ScopedEnvironment report ("CORVANE_REPORT_SAMPLE_MAP", "1");
    ApplicationProcess app (scratch, { { sfz.getFullPathName() }, {}, {} });
    ASSERT_TRUE (app.started()) << app.spawnErrorText();

    const auto window = waitForMainWindow (app, 30s);
    ASSERT_TRUE (window.has_value()) << app.describe() << "\n"
                                     << app.getOutput();
    // The map was empty: no add-or-replace question, the regions arrive at once.
    ASSERT_TRUE (app.waitForOutput ("sample-map regions: 3", 60s)) << app.getOutput();
    EXPECT_TRUE (onlyTheMainWindowIsLeftOpen (app));

    keepScreenshot (window->id, "sfz-from-command-line.png");
    closeAndExpectCleanExit (app, *window);
}

TEST (InstrumentImportProcess, AnSf2HandedToTheRunningInstanceOpensWithItsRegions)
{
    const app_process_test::PrivateXServer server;
    ASSERT_TRUE (server.running()) << "Xvfb did not start";
    ScratchHome scratch ("corvane-import-sf2");
    const auto sf2 = app_process_test::writeProcessOrganBank (scratch.root().getChildFile ("banks"));

    const ScopedEnvironment report ("CORVANE_REPORT_SAMPLE_MAP", "1");
    ApplicationProcess first (scratch, {});
    ASSERT_TRUE (first.started()) << first.spawnErrorText();

    const auto window = waitForMainWindow (first, 30s);
    ASSERT_TRUE (window.has_value()) << first.describe() << "\n"
                                     << first.getOutput();
    ASSERT_TRUE (first.waitForOutput ("sample-map regions: 0", 30s)) << first.getOutput();

    {
        ApplicationProcess second (scratch, { { sf2.getFullPathName() }, {}, {} });
        ASSERT_TRUE (second.waitForExit (30s)) << second.getOutput();
        EXPECT_EQ (second.exitStatus(), 0) << second.describe() << "\n"
                                           << second.getOutput();
        EXPECT_TRUE (x11_test::findWindowsOfProcess (second.getPid()).empty());
    }

    ASSERT_TRUE (first.waitForOutput ("sample-map regions: 4", 60s)) << first.getOutput();
    EXPECT_TRUE (onlyTheMainWindowIsLeftOpen (first));
    // The extracted samples were written into the imported-audio cache of this home.
    const auto cache = scratch.settingsFolder().getChildFile ("Imported Audio Cache");
    EXPECT_EQ (cache.findChildFiles (juce::File::findFiles, true, "*.wav").size(), 2);

    keepScreenshot (window->id, "sf2-handed-over.png");
    closeAndExpectCleanExit (first, *window);
}
