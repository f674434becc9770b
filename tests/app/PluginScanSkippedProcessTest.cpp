// The plug-ins a scan skips, in the running program: a scan started on the Settings
// dialog's Plugins page over a folder with the two good test plug-ins, the crashing
// one and the hanging one lists the two bad ones with their reasons under the table
// (their text read from what the page reports it shows, their rows seen drawn in the
// screenshot, test-output/plugins), and "Scan Again" on the crashing one, mended since,
// scans it again: it joins the known plug-ins and leaves the skipped list.
//
// Runs on an X server of its own, as the other process tests that click in the window.

#include "ScopedEnvironment.h"
#include "app/PrivateXServer.h"
#include "app/ProcessScreenshots.h"
#include "app/SettingsDialogOfProcess.h"
#include "app/X11TestWindows.h"
#include "plugins/PluginScanTestSupport.h"
#include "plugins/PluginsSettingsComponent.h"

#include <gtest/gtest.h>

#include <juce_gui_basics/juce_gui_basics.h>

#include <sys/stat.h>
#include <vector>

namespace
{
using app_process_test::PrivateXServer;
using app_process_test::hasDisplay;
using namespace settings_process_test;

const juce::String reportPrefix = "Plugins page shows: ";

void writePng (const juce::Image& image, const juce::String& name)
{
    app_process_test::writeScreenshot (image, "plugins", name);
}

// What the page reported it shows, one entry a report, oldest first.
juce::StringArray pageReports (const ApplicationProcess& app)
{
    juce::StringArray reports;
    for (const auto& line : juce::StringArray::fromLines (app.getOutput()))
        if (line.startsWith (reportPrefix))
            reports.add (line.substring (reportPrefix.length()));
    return reports;
}

// The status line and the skipped rows of one report ("none": the list is hidden).
struct Shown
{
    juce::String status;
    juce::StringArray skipped;
};

Shown parse (const juce::String& report)
{
    Shown shown;
    shown.status = report.upToLastOccurrenceOf (" | skipped: ", false, false);
    const auto rows = report.fromLastOccurrenceOf (" | skipped: ", false, false);
    if (rows != "none")
        shown.skipped = juce::StringArray::fromTokens (rows, ";", {});
    shown.skipped.trim();
    return shown;
}

// The page's last report once the program has handled the end of a scan. The status of
// the end and the rows are set by one message but reported one after the other, and the
// program's output may reach the test after it waits for input again: the report is the
// one whose rows are as many as its status counts, or the last one at the deadline.
std::optional<Shown> shownAfterScan (RunningProgram& program, int scansBefore)
{
    const auto isEnd = [] (const juce::String& report)
    { return report.startsWith ("Scan complete") || report.startsWith ("Scan incomplete"); };
    const auto ended = [&]
    {
        // Ends of scans: reports of an end whose report before was none.
        const auto reports = pageReports (program.app);
        int ends = 0;
        for (int i = 0; i < reports.size(); ++i)
            ends += isEnd (reports[i]) && (i == 0 || ! isEnd (reports[i - 1])) ? 1 : 0;
        return ends > scansBefore;
    };
    if (! app_process_test::waitForEffect (program.window->id, ended, 4 * answerDeadline)
        || ! app_process_test::waitUntilIdle (program.app, answerDeadline))
        return std::nullopt;
    const auto complete = [&]
    {
        const auto shown = parse (pageReports (program.app).strings.getLast());
        const auto counted = shown.status.upToFirstOccurrenceOf ("\n", false, false).fromLastOccurrenceOf (", ", false, false);
        const int rows = counted.endsWith (" skipped") ? counted.getIntValue() : 0;
        return shown.skipped.size() == rows;
    };
    app_process_test::waitForEffect (program.window->id, complete, answerDeadline);
    return parse (pageReports (program.app).strings.getLast());
}

// Where the skipped list's parts are in the dialog's design space: the Plugins page as
// the dialog lays it out (964 by 624 at (8, 48)) with `count` skipped plug-ins.
struct SkippedListPlaces
{
    std::vector<juce::Rectangle<float>> rows;
    juce::Rectangle<float> scanAgain;
};

SkippedListPlaces placesOnThePage (int count)
{
    PluginsSettingsComponent page;
    page.setSize (964, 624);
    page.showTab (PluginsSettingsComponent::Tab::plugins);
    juce::Array<main_component_plugin_scan::SkippedPlugin> skipped;
    for (int i = 0; i < count; ++i)
        skipped.add ({ "/plugins/P" + juce::String (i) + ".vst3", "crashed while scanning" });
    page.setSkippedPlugins (skipped);

    const auto inDialog = [&page] (juce::Component& part, juce::Rectangle<int> area)
    { return page.getLocalArea (&part, area).toFloat() + juce::Point<float> (8.0f, 48.0f); };
    auto& list = page.getSkippedList();
    SkippedListPlaces places;
    for (int row = 0; row < count; ++row)
        places.rows.push_back (inDialog (list, list.getRowPosition (row, true)));
    places.scanAgain = inDialog (page.getScanAgainButton(), page.getScanAgainButton().getLocalBounds());
    return places;
}

using PluginScanSkippedProcess = testing::Test;

TEST_F (PluginScanSkippedProcess, TheSkippedPlugInsShowWithTheirReasonsAndOneIsScannedAgain)
{
    if (! hasDisplay())
        GTEST_SKIP() << "no display; the test command starts one with xvfb-run";

    juce::Desktop::getInstance().getDisplays();
    const auto places = placesOnThePage (2);
    const auto placesOfOne = placesOnThePage (1);

    PrivateXServer server;
    ASSERT_TRUE (server.running()) << "Xvfb did not start";
    const auto displayHold = x11_test::holdDisplayWithCloseRequests();
    ASSERT_NE (displayHold, nullptr);

    ScratchHome scratch ("corvane-skipped-plugins");
    const auto plugins = plugin_scan_test::makePluginFolder (scratch.root().getChildFile ("plugins"), 0, true);
    ASSERT_TRUE (scratch.settingsFolder()
                     .getChildFile ("plugin-search-paths.txt")
                     .replaceWithText (plugins.folder.getFullPathName()));

    // The scan's exchange folder and its list of skipped plug-ins in a private folder of
    // this test, never those of other runs; the page's reports on; the hanging plug-in
    // tried again with a long limit of 12 seconds instead of 15 minutes.
    const auto runtime = scratch.root().getChildFile ("runtime");
    ASSERT_TRUE (runtime.createDirectory());
    ASSERT_EQ (::chmod (runtime.getFullPathName().toRawUTF8(), 0700), 0);
    const ScopedEnvironment runtimeFolder ("XDG_RUNTIME_DIR", runtime.getFullPathName().toRawUTF8());
    const ScopedEnvironment report ("CORVANE_REPORT_PLUGINS_PAGE", "1");
    const ScopedEnvironment longLimit ("CORVANE_PLUGIN_SCAN_LONG_STALL_MS", "12000");

    RunningProgram program (scratch, server.getName());
    ASSERT_TRUE (program.start()) << program.app.describe() << "\n"
                                  << program.app.getOutput();

    const auto dialog = program.openSettings();
    ASSERT_TRUE (dialog.has_value()) << "no Settings dialog\n"
                                     << program.app.getOutput();
    program.captureWhen (*dialog, [] (const juce::Image& shot)
                         { return showsSelectedTab (shot, 0); });
    ASSERT_TRUE (program.clickInDialog (*dialog, tabButton (3).getCentre()));
    program.captureWhen (*dialog, [] (const juce::Image& shot)
                         { return showsSelectedTab (shot, 3); });
    ASSERT_TRUE (program.clickInDialog (*dialog, pluginsInnerTab (1).getCentre()));
    program.captureWhen (*dialog, [] (const juce::Image& shot)
                         { return showsInnerTab (shot, 1); });

    // "Scan": the good ones are known, the bad ones skipped, each with its reason.
    ASSERT_TRUE (program.clickInDialog (*dialog, scanButton));
    const auto first = shownAfterScan (program, 0);
    ASSERT_TRUE (first.has_value()) << "the scan did not end\n"
                                    << program.app.getOutput();
    EXPECT_EQ (first->status, "Scan complete: 2 plugins, 2 skipped");
    EXPECT_EQ (plugin_scan_test::sorted (first->skipped),
               juce::StringArray ({ "CorvaneTestCrashOnLoad: crashed while scanning",
                                    "CorvaneTestHangOnLoad: did not answer within 10 seconds" }));
    ASSERT_EQ (first->skipped.size(), 2) << program.app.getOutput();

    const auto skippedShot = program.captureWhen (*dialog, [&] (const juce::Image& shot)
                                                  { return lightTextPixels (shot, places.rows[1]) > 40; });
    writePng (skippedShot, "plugins-skipped.png");
    for (int row = 0; row < 2; ++row)
        EXPECT_GT (lightTextPixels (skippedShot, places.rows[row]), 40) << "skipped row " << row << " is not drawn";
    EXPECT_GT (lightTextPixels (skippedShot, places.scanAgain), 20) << "no \"Scan Again\" button";
    EXPECT_GT (lightTextPixels (skippedShot, tableRow (0)), 40) << "the good plug-ins are not listed";
    EXPECT_GT (lightTextPixels (skippedShot, tableRow (1)), 40) << "the good plug-ins are not listed";

    // The crashing one is mended (its file now holds the good effect); "Scan Again" on
    // its row scans it again, and the next scan tries the hanging one once more with
    // the long limit.
    const int crashingRow = first->skipped[0].startsWith (test_plugins::crashOnLoadName) ? 0 : 1;
    plugin_scan_test::makeBundleCopy (plugins.folder, test_plugins::effectName, test_plugins::crashOnLoadName);
    const int reportsBefore = pageReports (program.app).size();
    ASSERT_TRUE (program.clickInDialog (*dialog, places.rows[crashingRow].getCentre()));
    ASSERT_TRUE (program.clickInDialog (*dialog, places.scanAgain.getCentre()));
    const auto again = shownAfterScan (program, 1);
    ASSERT_TRUE (again.has_value()) << "the second scan did not end\n"
                                    << program.app.getOutput();

    auto during = pageReports (program.app);
    during.removeRange (0, reportsBefore);
    EXPECT_TRUE (during.contains ("Scanning plugins... | skipped: " + first->skipped.joinIntoString ("; ")))
        << "\"Scan Again\" started no scan:\n"
        << during.joinIntoString ("\n");
    EXPECT_EQ (again->status, "Scan complete: 3 plugins, 1 skipped");
    EXPECT_EQ (again->skipped, juce::StringArray ("CorvaneTestHangOnLoad: did not answer within 12 seconds"));

    const auto afterShot = program.captureWhen (*dialog, [&] (const juce::Image& shot)
                                                { return lightTextPixels (shot, tableRow (2)) > 40; });
    writePng (afterShot, "plugins-skipped-after-scan-again.png");
    EXPECT_GT (lightTextPixels (afterShot, tableRow (2)), 40) << "the mended plug-in is not listed";
    EXPECT_GT (lightTextPixels (afterShot, placesOfOne.rows[0]), 40) << "the hanging plug-in's row is not drawn";

    ASSERT_TRUE (program.closeDialog (*dialog)) << "the Settings dialog did not close";
    ASSERT_TRUE (program.quit()) << program.app.getOutput();
    EXPECT_EQ (program.app.exitStatus(), 0) << program.app.describe() << "\n"
                                            << program.app.getOutput();
}
} // namespace
