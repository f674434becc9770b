// The executable started on a settings folder that a damaged or hostile file got
// into: it still shows its window, puts the bad file aside and leaves no
// temporary files behind.

#include "app/ApplicationProcess.h"
#include "app/MainWindowOfProcess.h"
#include "app/PrivateXServer.h"
#include "app/X11TestWindows.h"

#include "ScopedEnvironment.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <optional>
#include <string>

namespace
{
using app_process_test::ApplicationProcess;
using app_process_test::ScratchHome;
using app_process_test::waitForMainWindow;
using app_process_test::waitUntil;
using namespace std::chrono_literals;

TEST (HostileSettingsProcess, StartsWithASettingsFileNested100000LevelsDeepAndPutsItAside)
{
    const app_process_test::PrivateXServer server;
    ASSERT_TRUE (server.running()) << "Xvfb did not start";

    // The settings that keep a started instance's update check on this machine are
    // lost with the damaged file.
    const ScopedRequestsKeptLocal requestsKeptLocal;

    ScratchHome scratch ("corvane-deep-settings");
    const auto settingsFolder = scratch.settingsFolder();
    const auto settingsFile = settingsFolder.getChildFile ("app-settings.xml");

    const auto deep = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n<CorvaneSettings version=\"1\">"
                      + juce::String::repeatedString ("<a>", 100000) + juce::String::repeatedString ("</a>", 100000)
                      + "</CorvaneSettings>\r\n";
    ASSERT_TRUE (settingsFile.replaceWithText (deep));

    ApplicationProcess app (scratch, {});
    ASSERT_TRUE (app.started()) << app.spawnErrorText();

    const auto window = waitForMainWindow (app, 30s);
    ASSERT_TRUE (window.has_value()) << "no window; the application " << app.describe() << "\n"
                                     << app.getOutput();

    ASSERT_TRUE (x11_test::requestClose (window->id));
    ASSERT_TRUE (app.waitForExit (60s)) << "the application did not end after its window was closed\n"
                                        << app.getOutput();
    EXPECT_EQ (app.exitStatus(), 0) << app.describe() << "\n"
                                    << app.getOutput();

    // The deep file is kept, byte for byte, beside a new settings file that the close
    // wrote (it holds the window width).
    EXPECT_EQ (settingsFolder.getChildFile ("app-settings.unreadable.xml").loadFileAsString(), deep);
    const auto settings = juce::parseXML (settingsFile);
    ASSERT_NE (settings, nullptr);
    EXPECT_NE (settings->getChildByName ("WindowSettings"), nullptr);
    EXPECT_LT (settingsFile.getSize(), 64 * 1024);

    // No temporary file of a save is left in the folder.
    for (const auto& file : settingsFolder.findChildFiles (juce::File::findFiles, false, "*"))
    {
        EXPECT_FALSE (file.getFileName().contains (".tmp-")) << file.getFileName();
        EXPECT_FALSE (file.getFileName().contains ("_temp")) << file.getFileName();
    }
}
} // namespace
