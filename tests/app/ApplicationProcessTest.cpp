// The executable as a user meets it: started as a process with its own home and
// settings folder, its window found and captured through X11, files handed over
// by a second start, the child modes' exit statuses, and a clean close.

#include "app/ApplicationProcess.h"
#include "app/CorvaneAssociatedFileHandler.h"
#include "app/LocalHttpServer.h"
#include "app/MainWindowOfProcess.h"
#include "app/PrivateXServer.h"
#include "app/X11TestWindows.h"
#include "ui/LookTestImages.h"

#include <gtest/gtest-spi.h>
#include <gtest/gtest.h>

#include <juce_gui_basics/juce_gui_basics.h>

#include <cstring>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <fcntl.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

namespace
{
using app_process_test::ApplicationProcess;
using app_process_test::ScratchHome;
using app_process_test::waitForMainWindow;
using app_process_test::waitUntil;
using namespace std::chrono_literals;

// Every test here runs the program on an X server of its own; one that shows a window
// closes it through its close button.
class ApplicationProcesses : public testing::Test
{
protected:
    void SetUp() override
    {
        ownDisplay.emplace();
        ASSERT_TRUE (ownDisplay->running()) << "Xvfb did not start";
    }

    void TearDown() override { ownDisplay.reset(); }

    std::optional<app_process_test::PrivateXServer> ownDisplay;
};

// Closes the window as its close button does and expects a clean exit.
void closeAndExpectCleanExit (ApplicationProcess& app, const x11_test::WindowInfo& window)
{
    ASSERT_TRUE (x11_test::requestClose (window.id));
    ASSERT_TRUE (app.waitForExit (60s)) << "the application did not end after its window was closed\n"
                                        << app.getOutput();
    EXPECT_EQ (app.exitStatus(), 0) << app.describe() << "\n"
                                    << app.getOutput();
}

int count (const juce::String& text, const juce::String& part)
{
    int n = 0;
    for (int i = text.indexOf (part); i >= 0; i = text.indexOf (i + 1, part))
        ++n;
    return n;
}

// Waits for a viewable window of the process other than its main window (a message
// prompt), closes it through its close request and waits until it is gone.
bool closeOnePromptWindow (ApplicationProcess& app)
{
    std::optional<x11_test::WindowInfo> prompt;
    const auto findPrompt = [&]
    {
        prompt.reset();
        for (const auto& w : x11_test::findWindowsOfProcess (app.getPid()))
            if (w.viewable && ! app_process_test::isMainWindowTitle (w.title))
                prompt = w;
        return prompt.has_value();
    };

    if (! waitUntil (findPrompt, 60s))
        return false;

    // One close request, once the program waits for input.
    const auto id = prompt->id;
    if (! app_process_test::waitUntilIdle (app, 60s) || ! x11_test::requestClose (id))
        return false;

    return app_process_test::waitForEffect (
        id, [&]
        {
        for (const auto& w : x11_test::findWindowsOfProcess (app.getPid()))
            if (w.id == id && w.viewable)
                return false;
        return true; },
        60s);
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
    ScratchHome scratch;
    // A path holding a mode switch is still a file of a normal start.
    const auto instrument = scratch.makeFile ("--plugin-scan/Strings.sfz");
    const auto project = scratch.makeFile ("maps/Grand Piano.smp");

    ApplicationProcess first (scratch, {});
    ASSERT_TRUE (first.started()) << first.spawnErrorText();

    const auto window = waitForMainWindow (first, 60s);
    ASSERT_TRUE (window.has_value()) << "no window; the application " << first.describe() << "\n"
                                     << first.getOutput();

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

    // Once the content has painted (the menu bar's colour shows in its corner) and two
    // captures in a row agree, keep a screenshot for a person to look at.
    juce::Image screenshot, previous;
    EXPECT_TRUE (waitUntil ([&]
                            {
        previous = screenshot;
        screenshot = x11_test::captureWindow (window->id);
        return screenshot.isValid() && screenshot.getPixelAt (3, 3) == juce::Colour (0xff1e1e1eu)
               && previous.isValid() && look_test::imagesEqual (previous, screenshot); },
                            60s))
        << "the menu bar did not show, or the window kept changing";
    ASSERT_TRUE (screenshot.isValid());
    writePng (screenshot, "main-window.png");

    const auto settingsFolder = scratch.settingsFolder();
    EXPECT_TRUE (settingsFolder.getChildFile ("instance.socket").exists());

    // A second start hands over the existing files it names and ends with status 0
    // without a window of its own.
    {
        ApplicationProcess second (scratch, { { instrument.getFullPathName(), "--no-such-option", "missing.smp" }, {}, {} });
        ASSERT_TRUE (second.waitForExit (60s)) << second.getOutput();
        EXPECT_EQ (second.exitStatus(), 0) << second.describe() << "\n"
                                           << second.getOutput();
        EXPECT_TRUE (x11_test::findWindowsOfProcess (second.getPid()).empty());
    }
    // The instrument is no SFZ the importer can read: its failure is reported in a
    // prompt window of the running instance, which the test closes.
    EXPECT_TRUE (closeOnePromptWindow (first)) << first.getOutput();

    // A relative name is resolved in the second start's working folder. A file whose
    // import failed counts as not opened, so the same file handed over again is no
    // duplicate: it is tried, and fails, again.
    {
        ApplicationProcess second (scratch, { { "Strings.sfz" }, instrument.getParentDirectory(), {} });
        ASSERT_TRUE (second.waitForExit (60s));
        EXPECT_EQ (second.exitStatus(), 0) << second.describe();
    }
    EXPECT_TRUE (closeOnePromptWindow (first)) << first.getOutput();

    // A project is handed over as well (whether it opens is the project document's
    // matter, tested in-process).
    {
        ApplicationProcess second (scratch, { { "Grand Piano.smp" }, project.getParentDirectory(), {} });
        ASSERT_TRUE (second.waitForExit (60s));
        EXPECT_EQ (second.exitStatus(), 0) << second.describe();
    }

    ASSERT_FALSE (first.hasExited()) << first.describe() << "\n"
                                     << first.getOutput();
    closeAndExpectCleanExit (first, *window);

    // Clean up after itself; the width was written.
    EXPECT_FALSE (settingsFolder.getChildFile ("instance.socket").exists());
    const auto settings = juce::XmlDocument::parse (settingsFolder.getChildFile ("app-settings.xml"));
    ASSERT_NE (settings, nullptr);
    const auto* windowSettings = settings->getChildByName ("WindowSettings");
    ASSERT_NE (windowSettings, nullptr);
    EXPECT_EQ (windowSettings->getIntAttribute ("lastWindowWidth"), window->width);
}

TEST_F (ApplicationProcesses, StartsWithoutASoundCardReportsItAndShowsItsWindow)
{
    // The test machines have no sound card and no sound server.
    if (juce::File ("/dev/snd").isDirectory())
        GTEST_SKIP() << "this machine has sound devices";

    ScratchHome scratch;
    ApplicationProcess app (scratch, {});
    ASSERT_TRUE (app.started()) << app.spawnErrorText();

    const auto window = waitForMainWindow (app, 60s);
    ASSERT_TRUE (window.has_value()) << "no window; the application " << app.describe() << "\n"
                                     << app.getOutput();
    ASSERT_TRUE (app.waitForOutput ("Audio device init failed: ", 60s)) << app.getOutput();

    const auto output = app.getOutput();
    EXPECT_EQ (count (output, "Audio device init failed: "), 1) << output;
    // The device summary comes first, without an open device.
    const int summary = output.indexOf ("[Audio] startup | type=");
    ASSERT_GE (summary, 0) << output;
    EXPECT_LT (summary, output.indexOf ("Audio device init failed: "));
    EXPECT_FALSE (output.substring (summary, output.indexOf (summary, "\n")).contains ("openDevice="));

    // It runs on without sound: the content paints (the menu bar's colour shows in its
    // corner), and it closes cleanly.
    EXPECT_TRUE (waitUntil ([&]
                            {
        const auto screenshot = x11_test::captureWindow (window->id);
        return screenshot.isValid() && screenshot.getPixelAt (3, 3) == juce::Colour (0xff1e1e1eu); },
                            60s))
        << "the menu bar did not show";
    EXPECT_FALSE (app.hasExited()) << app.describe();
    closeAndExpectCleanExit (app, *window);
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

    const auto runChildModes = [&]
    {
        for (const auto& c : childModes)
        {
            SCOPED_TRACE (c.what);
            ApplicationProcess child (scratch, { c.arguments, {}, {} });
            ASSERT_TRUE (child.started());
            ASSERT_TRUE (child.waitForExit (60s)) << child.getOutput();
            EXPECT_EQ (child.exitStatus(), c.status) << child.describe() << "\n"
                                                     << child.getOutput();
        }
    };

    // Without a running instance: child modes open no window and take no part in the
    // single-instance lock.
    {
        SCOPED_TRACE ("alone");
        runChildModes();
        EXPECT_FALSE (scratch.settingsFolder().getChildFile ("instance.lock").exists());
    }

    ApplicationProcess running (scratch, {});
    const auto window = waitForMainWindow (running, 60s);
    ASSERT_TRUE (window.has_value()) << running.describe() << "\n"
                                     << running.getOutput();

    {
        SCOPED_TRACE ("beside a running instance");
        runChildModes();
    }

    // A switch in another letter case is no switch: that start is a normal one and
    // hands over (nothing) to the running instance.
    {
        ApplicationProcess other (scratch, { { "--PLUGIN-SCAN" }, {}, {} });
        ASSERT_TRUE (other.waitForExit (60s));
        EXPECT_EQ (other.exitStatus(), 0) << other.describe() << "\n"
                                          << other.getOutput();
        EXPECT_TRUE (running.waitForOutput ("[Handover] received | files=0", 60s)) << running.getOutput();
    }

    closeAndExpectCleanExit (running, *window);
}

// What an outside caller may send a running instance: more files than one request
// holds, a name that is not UTF-8, files that are no documents, and idle connections
// queued ahead of the real start.
TEST_F (ApplicationProcesses, ASecondStartHandsOverManyFilesOddNamesAndPastIdleClients)
{
    ScratchHome scratch;

    ApplicationProcess running (scratch, {});
    const auto window = waitForMainWindow (running, 60s);
    ASSERT_TRUE (window.has_value()) << running.describe() << "\n"
                                     << running.getOutput();

    // 70 files (more than the 64 of one request), named so that none is opened.
    juce::StringArray arguments;
    for (int i = 0; i < 70; ++i)
        arguments.add (scratch.makeFile ("takes/Take " + juce::String (i) + ".txt").getFullPathName());
    arguments.add ("/dev/null");
    arguments.add ("/proc/self/mem");

    // Names that are not UTF-8: Latin-1 "café.txt" (one byte 0xe9), and an overlong
    // form of NUL, which JUCE's own reading of its arguments would copy past the end
    // of the string it allocates.
    const auto latin1 = scratch.root().getFullPathName().toStdString() + "/caf\xe9.txt";
    const auto overlong = scratch.root().getFullPathName().toStdString() + "/\xc0\x80-take.txt";
    // Removed by name before the scratch folder goes: JUCE's folder listing overruns
    // its string buffer on the overlong form.
    struct RemovedAtEnd
    {
        std::vector<std::string> names;
        ~RemovedAtEnd()
        {
            for (const auto& name : names)
                ::unlink (name.c_str());
        }
    } oddNames { { latin1, overlong } };
    for (const auto& name : oddNames.names)
    {
        const int fd = ::open (name.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        ASSERT_GE (fd, 0);
        ::close (fd);
    }

    // Eight connections that never say anything, queued before the real start.
    std::vector<int> idle;
    for (int i = 0; i < 8; ++i)
    {
        const int client = ::socket (AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_un address {};
        address.sun_family = AF_UNIX;
        const auto path = scratch.settingsFolder().getChildFile ("instance.socket").getFullPathName().toStdString();
        std::strncpy (address.sun_path, path.c_str(), sizeof (address.sun_path) - 1);
        ASSERT_EQ (::connect (client, reinterpret_cast<sockaddr*> (&address), sizeof (address)), 0);
        idle.push_back (client);
    }

    {
        ApplicationProcess second (scratch, { arguments, {}, {} }, { latin1, overlong });
        ASSERT_TRUE (second.waitForExit (60s)) << second.getOutput();
        EXPECT_EQ (second.exitStatus(), 0) << second.describe() << "\n"
                                           << second.getOutput();
    }

    // All 70 documents arrive in one hand-over; each name that is not UTF-8 is passed
    // over with a line of its own; /dev/null and /proc/self/mem are not accepted.
    EXPECT_TRUE (running.waitForOutput ("[Handover] received | files=70\n", 60s)) << running.getOutput();
    EXPECT_EQ (count (running.getOutput(), "passed over a file whose name is not valid UTF-8"), 2) << running.getOutput();
    EXPECT_EQ (count (running.getOutput(), "[Handover] received"), 1) << running.getOutput();

    for (const int client : idle)
        ::close (client);

    closeAndExpectCleanExit (running, *window);
}

// A first start given a project whose name is not UTF-8 cannot open it (nothing past
// the start reads such a name), and says so in a message over its window, naming the
// file as well as it can be shown.
TEST_F (ApplicationProcesses, AFirstStartSaysWhyItCannotOpenAFileWhoseNameIsNotUtf8)
{
    ScratchHome scratch;
    const auto latin1 = scratch.root().getFullPathName().toStdString() + "/caf\xe9.SMP";
    struct RemovedAtEnd
    {
        std::string name;
        ~RemovedAtEnd() { ::unlink (name.c_str()); }
    } oddName { latin1 };
    {
        const int fd = ::open (latin1.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        ASSERT_GE (fd, 0);
        ASSERT_GT (::write (fd, "<CorvaneProject/>", 17), 0);
        ::close (fd);
    }

    ApplicationProcess app (scratch, {}, { latin1 });
    ASSERT_TRUE (app.started()) << app.spawnErrorText();
    const auto window = waitForMainWindow (app, 60s);
    ASSERT_TRUE (window.has_value()) << app.describe() << "\n"
                                     << app.getOutput();

    // The sentence, with the byte that is not UTF-8 shown as U+FFFD.
    const auto sentence = "Couldn't open a file whose name is not valid UTF-8: " + scratch.root().getFullPathName()
                          + "/caf" + juce::String::charToString ((juce::juce_wchar) 0xfffd) + ".SMP";
    EXPECT_TRUE (app.waitForOutput (sentence, 60s)) << app.getOutput();

    // One message window over the main one; a picture of it is kept.
    std::optional<x11_test::WindowInfo> prompt;
    ASSERT_TRUE (waitUntil ([&]
                            {
        const auto others = app_process_test::otherWindows (app.getPid(), window->id);
        if (others.size() == 1)
            prompt = others.front();
        return prompt.has_value(); },
                            60s))
        << app.getOutput();
    ASSERT_TRUE (waitUntil ([&]
                            { return x11_test::hasPainted ({ prompt->x, prompt->y, prompt->width, prompt->height }); },
                            60s));
    writePng (x11_test::captureWindow (prompt->id), "name-not-utf8-message.png");

    ASSERT_TRUE (x11_test::requestClose (prompt->id));
    ASSERT_TRUE (waitUntil ([&]
                            { return app_process_test::otherWindows (app.getPid(), window->id).empty(); },
                            60s));
    closeAndExpectCleanExit (app, *window);
}

TEST_F (ApplicationProcesses, UsersWithSeparateSettingsFoldersRunSeparateInstances)
{
    ScratchHome firstUser ("corvane-user-a"), secondUser ("corvane-user-b");
    ApplicationProcess first (firstUser, {});
    ApplicationProcess second (secondUser, {});

    const auto firstWindow = waitForMainWindow (first, 60s);
    const auto secondWindow = waitForMainWindow (second, 60s);
    ASSERT_TRUE (firstWindow.has_value()) << first.describe() << "\n"
                                          << first.getOutput();
    ASSERT_TRUE (secondWindow.has_value()) << second.describe() << "\n"
                                           << second.getOutput();

    closeAndExpectCleanExit (second, *secondWindow);
    closeAndExpectCleanExit (first, *firstWindow);
}

TEST_F (ApplicationProcesses, StartUpUpdateCheckAsksTheAddressInItsSetting)
{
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
    const auto window = waitForMainWindow (app, 60s);
    ASSERT_TRUE (window.has_value()) << app.describe() << "\n"
                                     << app.getOutput();

    // The server counts a connection when it accepts it and records the request only
    // after reading it: wait for the request itself.
    ASSERT_TRUE (waitUntil ([&]
                            { return ! server.getRequests().empty(); },
                            60s))
        << app.getOutput();
    const auto requests = server.getRequests();
    EXPECT_EQ (requests.front().rfind ("GET /corvane/latest.txt ", 0), 0u) << requests.front();

    closeAndExpectCleanExit (app, *window);
}

TEST_F (ApplicationProcesses, WithoutADisplayEndsWithAMessageInsteadOfACrash)
{
    ScratchHome scratch;
    ApplicationProcess app (scratch, { {}, {}, std::string (":4711") });
    ASSERT_TRUE (app.started());
    ASSERT_TRUE (app.waitForExit (60s)) << app.getOutput();
    EXPECT_EQ (app.exitStatus(), 1) << app.describe() << "\n"
                                    << app.getOutput();
    EXPECT_TRUE (app.getOutput().contains ("display")) << app.getOutput();
}

// A test that starts the program without an X server of its own fails there, before
// the program can take input meant for another test's window on the run's shared
// display; a server that has ended no longer counts.
TEST (ApplicationProcessDisplay, TheSharedDisplayIsRefusedAlsoAfterAServerOfTheTestsOwnHasEnded)
{
    if (! app_process_test::hasDisplay())
        GTEST_SKIP() << "no display; the test command starts one with xvfb-run";

    ScratchHome scratch;
    const std::string shared = std::getenv ("DISPLAY");
    const auto refused = [&]
    {
        std::unique_ptr<ApplicationProcess> app;
        EXPECT_NONFATAL_FAILURE (app = std::make_unique<ApplicationProcess> (scratch, ApplicationProcess::Options {}),
                                 "the run's shared display");
        return app != nullptr && ! app->started();
    };

    EXPECT_TRUE (refused());
    {
        const app_process_test::PrivateXServer server;
        ASSERT_TRUE (server.running()) << "Xvfb did not start";
        EXPECT_NE (server.getName(), shared);
    }
    EXPECT_EQ (std::string (std::getenv ("DISPLAY")), shared);
    EXPECT_TRUE (refused());
}
} // namespace
