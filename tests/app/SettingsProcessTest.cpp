// Options > Settings in the running program: the dialog opened by a click on the menu
// item, every tab shown by a click on its button (a screenshot of each in
// test-output/settings), a setting changed on the Interface page, the project's test
// plug-ins found by a scan started on the Plugins page after their folder was added and
// saved there, and the setting, the folder and the plug-ins found again after the
// program was closed and started anew.
//
// Runs on an X server of its own, as the other process tests that click in the window.

#include "app/PrivateXServer.h"
#include "app/ProcessScreenshots.h"
#include "app/SettingsDialogOfProcess.h"
#include "app/X11TestWindows.h"
#include "plugins/PluginScanTestSupport.h"
#include "plugins/VostrelPluginSearchPaths.h"

#include <gtest/gtest.h>

#include <juce_gui_basics/juce_gui_basics.h>

namespace
{
using app_process_test::PrivateXServer;
using app_process_test::ScratchHome;
using app_process_test::hasDisplay;
using app_process_test::waitUntil;
using app_process_test::countNear;
using namespace settings_process_test;

void writePng (const juce::Image& image, const juce::String& name)
{
    app_process_test::writeScreenshot (image, "settings", name);
}

// The tick box of the Interface page's toggle in row `row` (0: "Select regions with
// MIDI", 1: "Show region names", 2: the window size): page at (8, 48), toggles at
// y 100 + 36 row, the box 16.5 units square at x 4 in its button.
juce::Rectangle<float> interfaceTickBox (int row)
{
    return { 8.0f + 16.0f + 4.0f, 48.0f + 100.0f + 36.0f * (float) row + 5.75f, 16.5f, 16.5f };
}

bool showsTicked (const juce::Image& shot, int row)
{
    return countNear (shot, onImage (shot, interfaceTickBox (row)), accent) > 4;
}

// The selected folder row: the accent at a quarter over the sunken panel.
bool showsSelectedPathRow (const juce::Image& shot, int row)
{
    const auto selected = juce::Colour (0xff1e1e1eu).overlaidWith (juce::Colour (0x3dc88c46u));
    const auto area = onImage (shot, pathRow (row));
    return countNear (shot, area, selected, 6) > area.getWidth() * area.getHeight() / 2;
}

// The types in the stored known list (its own file, "known-plugins.xml"), or -1
// without one.
int storedPluginCount (const juce::File& knownListFile)
{
    const auto known = juce::parseXML (knownListFile);
    if (known == nullptr || ! known->hasTagName ("KNOWNPLUGINS"))
        return -1;
    int count = 0;
    for (auto* plugin : known->getChildWithTagNameIterator ("PLUGIN"))
        count += plugin != nullptr ? 1 : 0;
    return count;
}

using SettingsProcess = testing::Test;

TEST_F (SettingsProcess, FocusEveryTabOpensByClickAndAChangedSettingSurvivesARestart)
{
    if (! hasDisplay())
        GTEST_SKIP() << "no display; the test command starts one with xvfb-run";

    juce::Desktop::getInstance().getDisplays();

    PrivateXServer server;
    ASSERT_TRUE (server.running()) << "Xvfb did not start";
    const auto displayHold = x11_test::holdDisplayWithCloseRequests();
    ASSERT_NE (displayHold, nullptr);

    ScratchHome scratch ("corvane-settings");
    const auto settingsFile = scratch.settingsFolder().getChildFile ("app-settings.xml");

    // The test plug-ins in the first system folder, ~/.vst3 of the scratch home; an empty
    // search-path file, so the page's folder list starts empty.
    const auto plugins = plugin_scan_test::makePluginFolder (scratch.home().getChildFile (".vst3"), 0, false);
    const auto pathsFile = scratch.settingsFolder().getChildFile ("plugin-search-paths.txt");
    ASSERT_TRUE (pathsFile.replaceWithText (""));
    // What "Add system paths" lists in the program: its own ~/.vst3, then the machine's
    // shared folders that exist (none on a machine without installed plug-ins).
    const auto system = vostrel::mixer::plugins::getSystemPluginSearchPaths();
    juce::StringArray systemFolders { plugins.folder.getFullPathName() };
    for (int i = 1; i < system.size(); ++i)
        if (juce::File (system[i]).isDirectory())
            systemFolders.add (system[i]);

    {
        RunningProgram program (scratch, server.getName());
        ASSERT_TRUE (program.start()) << program.app.describe() << "\n"
                                      << program.app.getOutput();

        const auto dialog = program.openSettings();
        ASSERT_TRUE (dialog.has_value()) << "no Settings dialog\n"
                                         << program.app.getOutput();
        EXPECT_NEAR ((double) dialog->width / (double) dialog->height, 980.0 / 680.0, 0.01);

        // It opens on "Audio Devices", the first tab.
        const auto audio = program.captureWhen (*dialog, [] (const juce::Image& shot)
                                                { return showsSelectedTab (shot, 0); });
        writePng (audio, "settings-1-audio-devices.png");
        EXPECT_TRUE (showsSelectedTab (audio, 0));
        // The two channel lists' sunken panels, side by side below the device rows.
        for (const auto list : { juce::Rectangle<float> (24, 216, 457, 324), juce::Rectangle<float> (499, 216, 457, 324) })
            EXPECT_GT (countNear (audio, onImage (audio, list.reduced (20)), juce::Colour (0xff1e1e1eu), 4),
                       onImage (audio, list.reduced (20)).getWidth() * 10)
                << "a channel list panel is missing";

        const char* names[] = { "audio-devices", "midi-devices", "interface", "plugins" };
        for (const int index : { 1, 3, 2 })
        {
            SCOPED_TRACE (names[index]);
            ASSERT_TRUE (program.clickInDialog (*dialog, tabButton (index).getCentre()));
            const auto shot = program.captureWhen (*dialog, [index] (const juce::Image& s)
                                                   { return showsSelectedTab (s, index); });
            writePng (shot, "settings-" + juce::String (index + 1) + "-" + names[index] + ".png");
            EXPECT_TRUE (showsSelectedTab (shot, index));

            if (index == 1)
            {
                // The inputs' and outputs' boxes.
                for (const auto box : { juce::Rectangle<float> (24, 98, 457, 560), juce::Rectangle<float> (499, 98, 457, 560) })
                    EXPECT_GT (countNear (shot, onImage (shot, box.reduced (30)), juce::Colour (0xff1e1e1eu), 4), 1000);
            }
            if (index == 2)
            {
                EXPECT_FALSE (showsTicked (shot, 1)) << "region names start hidden";
            }
        }

        // On the Interface page: show the regions' names.
        ASSERT_TRUE (program.clickInDialog (*dialog, interfaceTickBox (1).getCentre()));
        const auto ticked = program.captureWhen (*dialog, [] (const juce::Image& s)
                                                 { return showsTicked (s, 1); });
        writePng (ticked, "settings-3-interface-region-names-on.png");
        EXPECT_TRUE (showsTicked (ticked, 1));
        EXPECT_FALSE (showsTicked (ticked, 0));

        // Stored at once, before the dialog closes.
        EXPECT_TRUE (waitUntil ([&]
                                {
            const auto xml = juce::parseXML (settingsFile);
            const auto* ui = xml != nullptr ? xml->getChildByName ("CorvaneUi") : nullptr;
            return ui != nullptr && ui->getStringAttribute ("showRegionNames") == "1"; },
                                answerDeadline))
            << settingsFile.loadFileAsString();

        // The Plugins page: its folder list starts empty; "Add system paths" lists the
        // folder of the test plug-ins, "Save Paths" stores it.
        ASSERT_TRUE (program.clickInDialog (*dialog, tabButton (3).getCentre()));
        const auto emptyPaths = program.captureWhen (*dialog, [] (const juce::Image& s)
                                                     { return showsSelectedTab (s, 3); });
        EXPECT_TRUE (showsInnerTab (emptyPaths, 0)) << "the page opens on its Paths";
        EXPECT_LT (lightTextPixels (emptyPaths, pathRow (0)), 5) << "no folder is listed yet";

        ASSERT_TRUE (program.clickInDialog (*dialog, addSystemPathsButton));
        const auto paths = program.captureWhen (*dialog, [] (const juce::Image& s)
                                                { return showsSelectedPathRow (s, 0); });
        ASSERT_TRUE (program.clickInDialog (*dialog, savePathsButton));
        ASSERT_TRUE (app_process_test::waitForEffect (
            dialog->id, [&]
            { return pathsFile.loadFileAsString() == systemFolders.joinIntoString (";"); },
            answerDeadline))
            << pathsFile.loadFileAsString();
        writePng (program.capture (*dialog), "settings-6-plugins-paths-saved.png");
        EXPECT_TRUE (showsSelectedPathRow (paths, 0)) << "the added folder is listed and selected";
        EXPECT_GT (lightTextPixels (paths, pathRow (0)), 40) << "the folder's path is written in its row";
        EXPECT_LT (lightTextPixels (paths, pathRow (systemFolders.size())), 5) << "no other row";

        // "Scan" runs the scan thread and its workers; the two test plug-ins are stored.
        ASSERT_TRUE (program.clickInDialog (*dialog, scanButton));
        ASSERT_TRUE (app_process_test::waitForEffect (
            dialog->id, [&]
            { return storedPluginCount (scratch.settingsFolder().getChildFile ("known-plugins.xml")) == 2; },
            3 * answerDeadline))
            << settingsFile.loadFileAsString() << "\n"
            << program.app.getOutput();

        // The "Plugins" tab lists them: two rows of text and nothing under them.
        ASSERT_TRUE (program.clickInDialog (*dialog, pluginsInnerTab (1).getCentre()));
        const auto table = program.captureWhen (*dialog, [] (const juce::Image& s)
                                                { return showsInnerTab (s, 1) && lightTextPixels (s, tableRow (1)) > 40; });
        writePng (table, "settings-7-plugins-table.png");
        EXPECT_TRUE (showsInnerTab (table, 1));
        EXPECT_GT (lightTextPixels (table, tableRow (0)), 40);
        EXPECT_GT (lightTextPixels (table, tableRow (1)), 40);
        EXPECT_LT (lightTextPixels (table, tableRow (2)), 5) << "only the two test plug-ins";

        ASSERT_TRUE (program.closeDialog (*dialog)) << "the Settings dialog did not close";
        ASSERT_TRUE (program.quit()) << program.app.getOutput();
        EXPECT_EQ (program.app.exitStatus(), 0) << program.app.describe() << "\n"
                                                << program.app.getOutput();
    }

    {
        RunningProgram program (scratch, server.getName());
        ASSERT_TRUE (program.start()) << program.app.describe() << "\n"
                                      << program.app.getOutput();

        const auto dialog = program.openSettings();
        ASSERT_TRUE (dialog.has_value()) << "no Settings dialog after the restart\n"
                                         << program.app.getOutput();
        program.captureWhen (*dialog, [] (const juce::Image& shot)
                             { return showsSelectedTab (shot, 0); });
        ASSERT_TRUE (program.clickInDialog (*dialog, tabButton (2).getCentre()));
        const auto shot = program.captureWhen (*dialog, [] (const juce::Image& s)
                                               { return showsSelectedTab (s, 2); });
        writePng (shot, "settings-5-interface-after-restart.png");
        EXPECT_TRUE (showsTicked (shot, 1)) << "the region names option was not kept";

        // The saved folder and the scanned plug-ins are back.
        ASSERT_TRUE (program.clickInDialog (*dialog, tabButton (3).getCentre()));
        const auto paths = program.captureWhen (*dialog, [] (const juce::Image& s)
                                                { return showsSelectedTab (s, 3); });
        writePng (paths, "settings-8-plugins-paths-after-restart.png");
        EXPECT_TRUE (showsSelectedPathRow (paths, 0)) << "the saved folder was not kept";
        ASSERT_TRUE (program.clickInDialog (*dialog, pluginsInnerTab (1).getCentre()));
        const auto table = program.captureWhen (*dialog, [] (const juce::Image& s)
                                                { return showsInnerTab (s, 1) && lightTextPixels (s, tableRow (1)) > 40; });
        writePng (table, "settings-9-plugins-table-after-restart.png");
        EXPECT_GT (lightTextPixels (table, tableRow (0)), 40) << "the scanned plug-ins were not kept";
        EXPECT_GT (lightTextPixels (table, tableRow (1)), 40) << "the scanned plug-ins were not kept";
        EXPECT_LT (lightTextPixels (table, tableRow (2)), 5);

        ASSERT_TRUE (program.closeDialog (*dialog));
        ASSERT_TRUE (program.quit()) << program.app.getOutput();
    }
}
} // namespace
