// The executable as a user meets it: started as a process with its own home and
// settings folder, its window found and captured through X11, files handed over
// by a second start, the child modes' exit statuses, and a clean close.

#include "app/ApplicationProcess.h"
#include "app/LocalHttpServer.h"
#include "app/X11TestWindows.h"

#include <gtest/gtest.h>

#include <juce_gui_basics/juce_gui_basics.h>

namespace
{
using app_process_test::ApplicationProcess;
using app_process_test::ScratchHome;
using app_process_test::hasDisplay;
using app_process_test::waitUntil;
using namespace std::chrono_literals;

// Every test here that shows a window closes it through its close button.
class ApplicationProcesses : public testing::Test
{
protected:
    void SetUp() override
    {
        if (hasDisplay())
            x11_test::prepareDisplayForCloseRequests();
    }
};

// The main window of a started process, once it is shown.
std::optional<x11_test::WindowInfo> waitForMainWindow (ApplicationProcess& app, std::chrono::milliseconds timeout)
{
    std::optional<x11_test::WindowInfo> window;
    waitUntil ([&] {
        if (app.hasExited())
            return true;
        for (const auto& w : x11_test::findWindowsOfProcess (app.getPid()))
            if (w.title == "Corvane" && w.viewable && w.width > 0)
                window = w;
        return window.has_value();
    }, timeout);
    return window;
}

// Closes the window as its close button does and expects a clean exit.
void closeAndExpectCleanExit (ApplicationProcess& app, const x11_test::WindowInfo& window)
{
    ASSERT_TRUE (x11_test::requestClose (window.id));
    ASSERT_TRUE (app.waitForExit (15s)) << "the application did not end after its window was closed\n" << app.getOutput();
    EXPECT_EQ (app.exitStatus(), 0) << app.describe() << "\n" << app.getOutput();
}

int count (const juce::String& text, const juce::String& part)
{
    int n = 0;
    for (int i = text.indexOf (part); i >= 0; i = text.indexOf (i + 1, part))
        ++n;
    return n;
}

juce::File outputFolder()
{
    auto folder = juce::File (CORVANE_TEST_OUTPUT_DIR).getChildFile ("app");
    test_scratch::expectFolder (folder);
    return folder;
}

void writePng (const juce::Image& image, const juce::String& name)
{
    const auto file = outputFolder().getChildFile (name);
    file.deleteFile();
    juce::FileOutputStream stream (file);
    juce::PNGImageFormat png;
    if (! stream.openedOk() || ! png.writeImageToStream (image, stream))
        ADD_FAILURE() << "could not write " << file.getFullPathName();
}

TEST_F (ApplicationProcesses, ShowsItsWindowTakesFilesFromASecondStartAndClosesCleanly)
{
    if (! hasDisplay())
        GTEST_SKIP() << "no display; the test command starts one with xvfb-run";

    ScratchHome scratch;
    // A path holding a mode switch is still a file of a normal start.
    const auto instrument = scratch.makeFile ("--plugin-scan/Strings.sfz");
    const auto project = scratch.makeFile ("maps/Grand Piano.smp");

    ApplicationProcess first (scratch, {});
    ASSERT_TRUE (first.started()) << first.spawnErrorText();

    const auto window = waitForMainWindow (first, 20s);
    ASSERT_TRUE (window.has_value()) << "no window; the application " << first.describe() << "\n" << first.getOutput();

    // 1500 by 1034 (the default width) on a screen of 1920 by 1080 or more, as the
    // test command's virtual display is; a smaller screen narrows the window.
    const auto screen = x11_test::screenBounds();
    if (screen.getWidth() >= 1920 && screen.getHeight() >= 1080)
    {
        EXPECT_EQ (window->width, 1500);
        EXPECT_EQ (window->height, 1034);
    }
    else
    {
        EXPECT_LE (window->width, screen.getWidth());
        EXPECT_LE (window->height, screen.getHeight());
    }

    // Once the content has painted (the menu bar's colour shows in its corner), keep a
    // screenshot for a person to look at.
    juce::Image screenshot;
    EXPECT_TRUE (waitUntil ([&] {
        screenshot = x11_test::captureWindow (window->id);
        return screenshot.isValid() && screenshot.getPixelAt (3, 3) == juce::Colour (0xff1e1e1eu);
    }, 10s)) << "the menu bar did not show";
    ASSERT_TRUE (screenshot.isValid());
    std::this_thread::sleep_for (300ms);
    screenshot = x11_test::captureWindow (window->id);
    writePng (screenshot, "main-window.png");

    const auto settingsFolder = scratch.settingsFolder();
    EXPECT_TRUE (settingsFolder.getChildFile ("instance.socket").exists());

    // A second start hands over the existing files it names and ends with status 0
    // without a window of its own.
    {
        ApplicationProcess second (scratch, { { instrument.getFullPathName(), "--no-such-option", "missing.smp" }, {}, {} });
        ASSERT_TRUE (second.waitForExit (15s)) << second.getOutput();
        EXPECT_EQ (second.exitStatus(), 0) << second.describe() << "\n" << second.getOutput();
        EXPECT_TRUE (x11_test::findWindowsOfProcess (second.getPid()).empty());
    }
    // No importer is installed yet: the request is recorded, and nothing opens.
    EXPECT_TRUE (first.waitForOutput ("[Files] open | file=" + instrument.getFullPathName() + " | opened=", 10s))
        << first.getOutput();

    // A relative name is resolved in the second start's working folder.
    {
        ApplicationProcess second (scratch, { { "Grand Piano.smp" }, project.getParentDirectory(), {} });
        ASSERT_TRUE (second.waitForExit (15s));
        EXPECT_EQ (second.exitStatus(), 0) << second.describe();
    }
    EXPECT_TRUE (first.waitForOutput ("[Files] open | file=" + project.getFullPathName() + " | opened=1", 10s))
        << first.getOutput();

    // The same document again at once is a duplicate and is passed over; after the
    // duplicate window it opens again.
    const auto projectOpened = "[Files] open | file=" + project.getFullPathName() + " | opened=1";
    const auto handOvers = [&] { return count (first.getOutput(), "[Handover] received"); };
    {
        ApplicationProcess second (scratch, { { project.getFullPathName() }, {}, {} });
        ASSERT_TRUE (second.waitForExit (15s));
    }
    ASSERT_TRUE (waitUntil ([&] { return handOvers() == 3; }, 10s)) << first.getOutput();
    EXPECT_EQ (count (first.getOutput(), projectOpened), 1) << first.getOutput();

    std::this_thread::sleep_for (2100ms);
    {
        ApplicationProcess second (scratch, { { project.getFullPathName() }, {}, {} });
        ASSERT_TRUE (second.waitForExit (15s));
    }
    EXPECT_TRUE (waitUntil ([&] { return count (first.getOutput(), projectOpened) == 2; }, 10s)) << first.getOutput();

    ASSERT_FALSE (first.hasExited()) << first.describe() << "\n" << first.getOutput();
    closeAndExpectCleanExit (first, *window);

    // Clean up after itself; the width was written.
    EXPECT_FALSE (settingsFolder.getChildFile ("instance.socket").exists());
    const auto settings = juce::XmlDocument::parse (settingsFolder.getChildFile ("app-settings.xml"));
    ASSERT_NE (settings, nullptr);
    const auto* windowSettings = settings->getChildByName ("WindowSettings");
    ASSERT_NE (windowSettings, nullptr);
    EXPECT_EQ (windowSettings->getIntAttribute ("lastWindowWidth"), window->width);
}

TEST_F (ApplicationProcesses, ChildModesExitWithTheirStatusesAlsoBesideARunningInstance)
{
    ScratchHome scratch;

    const struct
    {
        const char* what;
        juce::StringArray arguments;
        int status;
    } childModes[] = {
        { "scan worker", { "--plugin-scan", "--in", "x" }, 2 },
        { "load probe", { "--plugin-load-probe", "--plugin-description", "d.xml" }, 2 },
        { "load probe without a description", { "--plugin-load-probe" }, 2 },
        { "both: the scan wins", { "--plugin-load-probe", "--plugin-scan" }, 2 },
    };

    const auto runChildModes = [&] {
        for (const auto& c : childModes)
        {
            SCOPED_TRACE (c.what);
            ApplicationProcess child (scratch, { c.arguments, {}, {} });
            ASSERT_TRUE (child.started());
            ASSERT_TRUE (child.waitForExit (15s)) << child.getOutput();
            EXPECT_EQ (child.exitStatus(), c.status) << child.describe() << "\n" << child.getOutput();
        }
    };

    // Without a running instance, and without a display: child modes open no window
    // and take no part in the single-instance lock.
    {
        SCOPED_TRACE ("alone");
        runChildModes();
        EXPECT_FALSE (scratch.settingsFolder().getChildFile ("instance.lock").exists());
    }

    if (! hasDisplay())
        GTEST_SKIP() << "no display for the running instance";

    ApplicationProcess running (scratch, {});
    const auto window = waitForMainWindow (running, 20s);
    ASSERT_TRUE (window.has_value()) << running.describe() << "\n" << running.getOutput();

    {
        SCOPED_TRACE ("beside a running instance");
        runChildModes();
    }

    // A switch in another letter case is no switch: that start is a normal one and
    // hands over (nothing) to the running instance.
    {
        ApplicationProcess other (scratch, { { "--PLUGIN-SCAN" }, {}, {} });
        ASSERT_TRUE (other.waitForExit (15s));
        EXPECT_EQ (other.exitStatus(), 0) << other.describe() << "\n" << other.getOutput();
        EXPECT_TRUE (running.waitForOutput ("[Handover] received | files=0", 10s)) << running.getOutput();
    }

    closeAndExpectCleanExit (running, *window);
}

TEST_F (ApplicationProcesses, UsersWithSeparateSettingsFoldersRunSeparateInstances)
{
    if (! hasDisplay())
        GTEST_SKIP() << "no display";

    ScratchHome firstUser ("corvane-user-a"), secondUser ("corvane-user-b");
    ApplicationProcess first (firstUser, {});
    ApplicationProcess second (secondUser, {});

    const auto firstWindow = waitForMainWindow (first, 20s);
    const auto secondWindow = waitForMainWindow (second, 20s);
    ASSERT_TRUE (firstWindow.has_value()) << first.describe() << "\n" << first.getOutput();
    ASSERT_TRUE (secondWindow.has_value()) << second.describe() << "\n" << second.getOutput();

    closeAndExpectCleanExit (second, *secondWindow);
    closeAndExpectCleanExit (first, *firstWindow);
}

TEST_F (ApplicationProcesses, StartUpUpdateCheckAsksTheAddressInItsSetting)
{
    if (! hasDisplay())
        GTEST_SKIP() << "no display";

    corvane::test::LocalHttpServer server ({ 200, "0.0.1\n", false });
    ASSERT_TRUE (server.isListening());

    ScratchHome scratch;
    scratch.settingsFolder().createDirectory();
    juce::XmlElement root ("CorvaneSettings");
    root.setAttribute ("version", "1");
    auto* section = root.createNewChildElement ("UpdateCheckSettings");
    section->setAttribute ("versionFileUrl", juce::String (server.url ("/corvane/latest.txt")));
    ASSERT_TRUE (root.writeTo (scratch.settingsFolder().getChildFile ("app-settings.xml")));

    ApplicationProcess app (scratch, {});
    const auto window = waitForMainWindow (app, 20s);
    ASSERT_TRUE (window.has_value()) << app.describe() << "\n" << app.getOutput();

    // The server counts a connection when it accepts it and records the request only
    // after reading it: wait for the request itself.
    ASSERT_TRUE (waitUntil ([&] { return ! server.getRequests().empty(); }, 10s)) << app.getOutput();
    const auto requests = server.getRequests();
    EXPECT_EQ (requests.front().rfind ("GET /corvane/latest.txt ", 0), 0u) << requests.front();

    closeAndExpectCleanExit (app, *window);
}

TEST_F (ApplicationProcesses, WithoutADisplayEndsWithAMessageInsteadOfACrash)
{
    ScratchHome scratch;
    ApplicationProcess app (scratch, { {}, {}, std::string (":4711") });
    ASSERT_TRUE (app.started());
    ASSERT_TRUE (app.waitForExit (15s)) << app.getOutput();
    EXPECT_EQ (app.exitStatus(), 1) << app.describe() << "\n" << app.getOutput();
    EXPECT_TRUE (app.getOutput().contains ("display")) << app.getOutput();
}
} // namespace
