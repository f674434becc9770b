// The executable started on the known plug-in list: a damaged settings file of an
// earlier version keeps its list across two starts, and a long list leaves the
// start-up's message thread free.

#include "app/ApplicationProcess.h"
#include "app/MainWindowOfProcess.h"
#include "app/PrivateXServer.h"
#include "app/ProcessScreenshots.h"
#include "app/X11TestWindows.h"

#include "ScopedEnvironment.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <gtest/gtest.h>

#include <chrono>
#include <iostream>
#include <optional>
#include <string>
#include <unistd.h>
#include <vector>

namespace
{
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
constexpr bool underSanitizer = true;
#else
constexpr bool underSanitizer = false;
#endif

using app_process_test::ApplicationProcess;
using app_process_test::ScratchHome;
using app_process_test::waitForMainWindow;
using app_process_test::waitUntil;
using namespace std::chrono_literals;

juce::PluginDescription makeType (int i)
{
    juce::PluginDescription d;
    d.name = "Plug-in " + juce::String (i);
    d.descriptiveName = d.name;
    d.pluginFormatName = "VST3";
    d.manufacturerName = "Maker " + juce::String (i % 40);
    d.category = i % 3 == 0 ? "Instrument|Synth" : "Fx";
    d.version = "1.2." + juce::String (i % 7);
    d.fileOrIdentifier = "/home/user/.vst3/Maker " + juce::String (i % 40) + "/Plug-in " + juce::String (i) + ".vst3";
    d.uniqueId = 0x100000 + i;
    d.deprecatedUid = d.uniqueId;
    d.isInstrument = i % 3 == 0;
    d.numInputChannels = 2;
    d.numOutputChannels = 2;
    return d;
}

// One "PLUGIN" entry on one line, as JUCE writes it.
juce::String entryText (int i)
{
    return makeType (i).createXml()->toString (juce::XmlElement::TextFormat().singleLine().withoutHeader());
}

// `count` "PLUGIN" entries, one a line, each indented by `indent`. A stream: appending
// to one juce::String copies it whole at every step.
void writeEntries (juce::MemoryOutputStream& text, int count, const char* indent)
{
    for (int i = 0; i < count; ++i)
        text << indent << entryText (i) << "\r\n";
}

// A settings file as an earlier version wrote it, with a known list of three good
// entries and one damaged part.
struct DamagedFile
{
    const char* name;
    juce::String text;
};

std::vector<DamagedFile> damagedFiles()
{
    const auto head = juce::String ("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n");
    const auto open = juce::String ("<CorvaneSettings version=\"1\">\r\n  <UpdateCheckSettings versionFileUrl=\"http://127.0.0.1:9/v.txt\"/>\r\n"
                                    "  <KNOWNPLUGINS>\r\n    ")
                      + entryText (0) + "\r\n    " + entryText (1) + "\r\n    " + entryText (2) + "\r\n";
    const auto close = juce::String ("  </KNOWNPLUGINS>\r\n</CorvaneSettings>\r\n");
    return {
        { "nested", head + open + "    <PLUGIN name=\"Deep\">" + juce::String::repeatedString ("<a>", 100)
                        + juce::String::repeatedString ("</a>", 100) + "</PLUGIN>\r\n" + close },
        { "cut", head + open + "    <PLUGIN name=\"Cut\" format=\"VS" },
        { "reference", head + open + "    <PLUGIN name=\"Bad&#xFFFFFFFF;\" format=\"VST3\" file=\"/x.vst3\"/>\r\n" + close },
        { "doctype", head + "<!DOCTYPE CorvaneSettings>\r\n" + open + close },
    };
}

// The program's output lines holding `text`.
int linesHolding (const juce::String& output, const juce::String& text)
{
    int count = 0;
    for (const auto& line : juce::StringArray::fromLines (output))
        count += line.contains (text) ? 1 : 0;
    return count;
}

// Waits for the line the program writes once it has taken the known list over.
bool waitForKnownList (ApplicationProcess& app, int types, std::chrono::milliseconds timeout)
{
    const auto line = "[Plugins] known list | types=" + juce::String (types);
    return waitUntil ([&]
                      { return app.hasExited() || app.getOutput().contains (line); },
                      timeout)
           && app.getOutput().contains (line);
}

// The prompt of the program, once it has drawn; none when no prompt opens in time.
std::optional<x11_test::WindowInfo> waitForPrompt (ApplicationProcess& app, unsigned long mainWindow,
                                                   std::chrono::milliseconds timeout)
{
    std::optional<x11_test::WindowInfo> prompt;
    waitUntil ([&]
               {
        const auto others = app_process_test::otherWindows (app.getPid(), mainWindow);
        if (others.size() == 1 && others.front().title.empty())
            prompt = others.front();
        return prompt.has_value() || app.hasExited(); },
               timeout);
    if (prompt.has_value() && ! app_process_test::waitUntilPainted (*prompt, timeout))
        return std::nullopt;
    return prompt;
}

// Pixels much brighter than the prompt's dark background: its text.
int lightPixels (const juce::Image& image)
{
    int count = 0;
    for (int y = 0; y < image.getHeight(); ++y)
        for (int x = 0; x < image.getWidth(); ++x)
            count += image.getPixelAt (x, y).getBrightness() > 0.6f ? 1 : 0;
    return count;
}

int storedEntries (const juce::File& file)
{
    const auto xml = juce::parseXML (file);
    if (xml == nullptr || ! xml->hasTagName ("KNOWNPLUGINS"))
        return -1;
    return xml->getNumChildElements();
}

TEST (KnownListStartupProcess, ADamagedSettingsFileKeepsItsListAfterTheSecondStartAndIsSaidOnce)
{
    const app_process_test::PrivateXServer server;
    ASSERT_TRUE (server.running()) << "Xvfb did not start";

    // The settings that keep a started instance's update check on this machine are
    // lost with the damaged file.
    const ScopedRequestsKeptLocal requestsKeptLocal;

    for (const auto& damaged : damagedFiles())
    {
        SCOPED_TRACE (damaged.name);
        ScratchHome scratch ("corvane-damaged-known-list");
        const auto settingsFolder = scratch.settingsFolder();
        ASSERT_TRUE (settingsFolder.getChildFile ("app-settings.xml").replaceWithText (damaged.text));
        const auto copy = settingsFolder.getChildFile ("app-settings.unreadable.xml");

        // The first start: the list arrives, one prompt says what was recovered and where
        // the damaged copy is.
        {
            ApplicationProcess app (scratch, {});
            ASSERT_TRUE (app.started()) << app.spawnErrorText();
            const auto window = waitForMainWindow (app, 60s);
            ASSERT_TRUE (window.has_value()) << app.describe() << "\n"
                                             << app.getOutput();
            ASSERT_TRUE (waitForKnownList (app, 3, 60s)) << app.getOutput();

            const auto prompt = waitForPrompt (app, window->id, 60s);
            ASSERT_TRUE (prompt.has_value()) << "no prompt\n"
                                             << app.getOutput();
            const auto picture = x11_test::captureWindow (prompt->id);
            app_process_test::writeScreenshot (picture, "settings-recovery", juce::String ("recovered-") + damaged.name + ".png");
            EXPECT_GT (lightPixels (picture), 200) << "the prompt shows its text";

            const auto output = app.getOutput();
            EXPECT_EQ (linesHolding (output, "3 plug-ins of its list of known plug-ins were recovered"), 2)
                << "the message, once, and the catalogue's line\n"
                << output;
            EXPECT_EQ (linesHolding (output, "\"" + copy.getFullPathName() + "\""), 2) << output;

            ASSERT_TRUE (app_process_test::waitUntilIdle (app, 60s) && x11_test::requestClose (prompt->id));
            ASSERT_TRUE (app_process_test::waitForEffect (
                window->id, [&]
                { return app_process_test::otherWindows (app.getPid(), window->id).empty(); },
                60s));
            ASSERT_TRUE (app_process_test::closeAnsweringNoAndWaitForExit (app, window->id, 60s)) << app.getOutput();
            EXPECT_EQ (app.exitStatus(), 0) << app.describe() << "\n"
                                            << app.getOutput();
        }

        EXPECT_EQ (copy.loadFileAsString(), damaged.text) << "the damaged file is kept as it was";
        EXPECT_EQ (storedEntries (settingsFolder.getChildFile ("known-plugins.xml")), 3);
        ASSERT_NE (juce::parseXML (settingsFolder.getChildFile ("app-settings.xml")), nullptr) << "a new settings file";

        // The second start: the three entries, and no message.
        {
            ApplicationProcess app (scratch, {});
            ASSERT_TRUE (app.started()) << app.spawnErrorText();
            const auto window = waitForMainWindow (app, 60s);
            ASSERT_TRUE (window.has_value()) << app.describe() << "\n"
                                             << app.getOutput();
            ASSERT_TRUE (waitForKnownList (app, 3, 60s)) << app.getOutput();
            ASSERT_TRUE (app_process_test::waitUntilIdle (app, 60s));
            EXPECT_TRUE (app_process_test::otherWindows (app.getPid(), window->id).empty()) << "no prompt";
            EXPECT_FALSE (app.getOutput().contains ("recovered")) << app.getOutput();
            ASSERT_TRUE (app_process_test::closeAnsweringNoAndWaitForExit (app, window->id, 60s)) << app.getOutput();
        }
        EXPECT_EQ (storedEntries (settingsFolder.getChildFile ("known-plugins.xml")), 3);
    }
}

// A settings file of this version cut short in its interface section, beside the known
// list's own file, whole or cut short too: the first start keeps each damaged file
// aside and says so in one message that names both copies, what was kept and what was
// lost; the kept settings are in force and stay so.
TEST (KnownListStartupProcess, ACutShortSettingsFileBesideTheListsOwnFileIsSaidOnceWithWhatWasKeptAndLost)
{
    const app_process_test::PrivateXServer server;
    ASSERT_TRUE (server.running()) << "Xvfb did not start";
    const ScopedRequestsKeptLocal requestsKeptLocal;

    const auto settingsText = juce::String ("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n\r\n<CorvaneSettings version=\"1\">\r\n"
                                            "  <UpdateCheckSettings versionFileUrl=\"http://127.0.0.1:9/v.txt\"/>\r\n"
                                            "  <CacheSettings maxCacheSizeGb=\"7\"/>\r\n"
                                            "  <PluginScanSettings useSingleWorker=\"1\"/>\r\n"
                                            "  <CorvaneUi showRegionNames=\"1\" canvasZoom=\"");
    juce::String list = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n\r\n<KNOWNPLUGINS>\r\n";
    for (int i = 0; i < 3; ++i)
        list << "  " << entryText (i) << "\r\n";
    const auto wholeList = list + "</KNOWNPLUGINS>\r\n";
    const auto cutList = list + "  <PLUGIN name=\"Cut\" format=\"VS";

    for (const bool listDamaged : { false, true })
    {
        SCOPED_TRACE (listDamaged ? "the list cut short too" : "a whole list");
        ScratchHome scratch ("corvane-cut-settings");
        const auto settingsFolder = scratch.settingsFolder();
        ASSERT_TRUE (settingsFolder.getChildFile ("app-settings.xml").replaceWithText (settingsText));
        ASSERT_TRUE (settingsFolder.getChildFile ("known-plugins.xml").replaceWithText (listDamaged ? cutList : wholeList));
        const auto settingsCopy = settingsFolder.getChildFile ("app-settings.unreadable.xml");
        const auto listCopy = settingsFolder.getChildFile ("known-plugins.unreadable.xml");

        ApplicationProcess app (scratch, {});
        ASSERT_TRUE (app.started()) << app.spawnErrorText();
        const auto window = waitForMainWindow (app, 60s);
        ASSERT_TRUE (window.has_value()) << app.describe() << "\n"
                                         << app.getOutput();
        ASSERT_TRUE (waitForKnownList (app, 3, 60s)) << app.getOutput();

        const auto prompt = waitForPrompt (app, window->id, 60s);
        ASSERT_TRUE (prompt.has_value()) << "no prompt\n"
                                         << app.getOutput();
        const auto picture = x11_test::captureWindow (prompt->id);
        app_process_test::writeScreenshot (picture, "settings-recovery", juce::String ("cut-settings") + (listDamaged ? "-and-list" : "") + ".png");
        EXPECT_GT (lightPixels (picture), 200) << "the prompt shows its text";

        // The message, as the program wrote it out when it showed the prompt.
        const auto output = app.getOutput();
        const auto settingsSentence = "The settings file was damaged, so Corvane kept it as \"" + settingsCopy.getFullPathName()
                                      + "\" and started a new one with the settings it could read whole: \"UpdateCheckSettings\", "
                                        "\"CacheSettings\", \"PluginScanSettings\". Lost and back to their defaults: \"CorvaneUi\", "
                                        "and whatever followed them in the cut-short file.";
        EXPECT_TRUE (output.contains (settingsSentence)) << output;
        EXPECT_EQ (output.contains ("The list of known plug-ins was damaged, so Corvane kept it as \"" + listCopy.getFullPathName() + "\""),
                   listDamaged)
            << output;

        // Once: after the prompt is closed and the program is idle, no other prompt.
        ASSERT_TRUE (app_process_test::waitUntilIdle (app, 60s) && x11_test::requestClose (prompt->id));
        ASSERT_TRUE (app_process_test::waitForEffect (
            window->id, [&]
            { return app_process_test::otherWindows (app.getPid(), window->id).empty(); },
            60s));
        ASSERT_TRUE (app_process_test::waitUntilIdle (app, 60s));
        EXPECT_TRUE (app_process_test::otherWindows (app.getPid(), window->id).empty()) << "a second prompt";
        EXPECT_EQ (linesHolding (app.getOutput(), settingsSentence), linesHolding (output, settingsSentence));
        ASSERT_TRUE (app_process_test::closeAnsweringNoAndWaitForExit (app, window->id, 60s)) << app.getOutput();

        EXPECT_EQ (settingsCopy.loadFileAsString(), settingsText) << "the damaged file is kept as it was";
        EXPECT_EQ (listCopy.existsAsFile(), listDamaged);
        const auto kept = juce::parseXML (settingsFolder.getChildFile ("app-settings.xml"));
        ASSERT_NE (kept, nullptr);
        ASSERT_NE (kept->getChildByName ("CacheSettings"), nullptr);
        EXPECT_EQ (kept->getChildByName ("CacheSettings")->getIntAttribute ("maxCacheSizeGb"), 7);
        ASSERT_NE (kept->getChildByName ("PluginScanSettings"), nullptr);
        EXPECT_TRUE (kept->getChildByName ("PluginScanSettings")->getBoolAttribute ("useSingleWorker"));
        EXPECT_EQ (storedEntries (settingsFolder.getChildFile ("known-plugins.xml")), 3);
    }
}

// An earlier version wrote its list into the settings file after this version had
// given the list a file of its own: the start takes the earlier version's list, keeps
// the other as a copy and says so in one prompt.
TEST (KnownListStartupProcess, AnEarlierVersionsListBesideADifferentOwnListIsTakenAndTheOtherKeptAndSaid)
{
    const app_process_test::PrivateXServer server;
    ASSERT_TRUE (server.running()) << "Xvfb did not start";
    const ScopedRequestsKeptLocal requestsKeptLocal;

    ScratchHome scratch ("corvane-replaced-known-list");
    const auto settingsFolder = scratch.settingsFolder();
    juce::MemoryOutputStream settings;
    settings << "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n\r\n<CorvaneSettings version=\"1\">\r\n"
             << "  <UpdateCheckSettings versionFileUrl=\"http://127.0.0.1:9/v.txt\"/>\r\n  <KNOWNPLUGINS>\r\n";
    writeEntries (settings, 2, "    ");
    settings << "  </KNOWNPLUGINS>\r\n</CorvaneSettings>\r\n";
    ASSERT_TRUE (settingsFolder.getChildFile ("app-settings.xml").replaceWithData (settings.getData(), settings.getDataSize()));
    juce::MemoryOutputStream own;
    own << "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n\r\n<KNOWNPLUGINS>\r\n";
    writeEntries (own, 3, "  ");
    own << "</KNOWNPLUGINS>\r\n";
    const auto ownText = own.toString();
    ASSERT_TRUE (settingsFolder.getChildFile ("known-plugins.xml").replaceWithText (ownText));
    const auto copy = settingsFolder.getChildFile ("known-plugins.replaced.xml");

    ApplicationProcess app (scratch, {});
    ASSERT_TRUE (app.started()) << app.spawnErrorText();
    const auto window = waitForMainWindow (app, 60s);
    ASSERT_TRUE (window.has_value()) << app.describe() << "\n"
                                     << app.getOutput();
    ASSERT_TRUE (waitForKnownList (app, 2, 60s)) << app.getOutput();
    const auto prompt = waitForPrompt (app, window->id, 60s);
    ASSERT_TRUE (prompt.has_value()) << "no prompt\n"
                                     << app.getOutput();
    ASSERT_TRUE (app_process_test::waitUntilIdle (app, 60s));

    const auto sentence = "took the earlier version's list (2 plug-ins) and kept the other as \"" + copy.getFullPathName() + "\" (3 plug-ins).";
    EXPECT_EQ (linesHolding (app.getOutput(), sentence), 2) << "the message, once, and the catalogue's line\n"
                                                            << app.getOutput();
    ASSERT_TRUE (x11_test::requestClose (prompt->id));
    ASSERT_TRUE (app_process_test::waitForEffect (
        window->id, [&]
        { return app_process_test::otherWindows (app.getPid(), window->id).empty(); },
        60s));
    ASSERT_TRUE (app_process_test::closeAnsweringNoAndWaitForExit (app, window->id, 60s)) << app.getOutput();

    EXPECT_EQ (copy.loadFileAsString(), ownText) << "the list not taken is kept as it was";
    EXPECT_EQ (storedEntries (settingsFolder.getChildFile ("known-plugins.xml")), 2);
    const auto kept = juce::parseXML (settingsFolder.getChildFile ("app-settings.xml"));
    ASSERT_NE (kept, nullptr);
    EXPECT_EQ (kept->getChildByName ("KNOWNPLUGINS"), nullptr);
}

// Clock ticks a process's thread has run, from /proc (user and system time).
long threadTicks (pid_t pid)
{
    const auto stat = juce::File ("/proc/" + juce::String (pid) + "/task/" + juce::String (pid) + "/stat").loadFileAsString();
    const auto fields = juce::StringArray::fromTokens (stat.fromLastOccurrenceOf (")", false, false), " ", "");
    // After the name: state is field 3, utime 14 and stime 15 (1-based over the whole line).
    return fields.size() > 13 ? fields[11].getLargeIntValue() + fields[12].getLargeIntValue() : -1;
}

struct StartFigures
{
    double idleMs = 0; // from the start to a message thread idle with the list taken over
    double messageThreadCpuMs = 0;
};

std::optional<StartFigures> measureStartIn (ScratchHome& scratch, int count);

// Starts the program on a known list of `count` entries in its own file, waits for the
// window, the list and an idle message thread, and closes it again.
std::optional<StartFigures> measureStart (const app_process_test::PrivateXServer&, int count)
{
    ScratchHome scratch ("corvane-known-list-start");
    juce::MemoryOutputStream text;
    text << "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n\r\n<KNOWNPLUGINS>\r\n";
    writeEntries (text, count, "  ");
    text << "</KNOWNPLUGINS>\r\n";
    if (! scratch.settingsFolder().getChildFile ("known-plugins.xml").replaceWithData (text.getData(), text.getDataSize()))
        return std::nullopt;
    return measureStartIn (scratch, count);
}

// Starts the program on what the scratch home holds, waits until it has taken over a
// known list of `count` entries and its message thread is idle, and closes it again.
std::optional<StartFigures> measureStartIn (ScratchHome& scratch, int count)
{
    const auto started = std::chrono::steady_clock::now();
    ApplicationProcess app (scratch, {});
    if (! app.started())
        return std::nullopt;
    const auto window = waitForMainWindow (app, 120s);
    if (! window.has_value() || ! waitForKnownList (app, count, 120s) || ! app_process_test::waitUntilIdle (app, 120s))
    {
        ADD_FAILURE() << "the program did not start with its list of " << count << "\n"
                      << app.getOutput();
        return std::nullopt;
    }

    StartFigures figures;
    figures.idleMs = std::chrono::duration<double, std::milli> (std::chrono::steady_clock::now() - started).count();
    figures.messageThreadCpuMs = 1000.0 * (double) threadTicks (app.getPid()) / (double) ::sysconf (_SC_CLK_TCK);
    EXPECT_TRUE (app_process_test::closeAnsweringNoAndWaitForExit (app, window->id, 60s)) << app.getOutput();
    return figures;
}

// The time to an idle message thread with the known list taken over, for an empty
// list and lists of 4,000 and 16,000 plug-ins (written to the test output for a
// person to compare; the machine's load moves these times, so only the list's arrival
// is asserted, and that the message thread's own work does not grow with the list by
// more than its whole work without one).
TEST (KnownListStartupProcess, TimeToAnIdleMessageThreadWithLongLists)
{
    const app_process_test::PrivateXServer server;
    ASSERT_TRUE (server.running()) << "Xvfb did not start";

    juce::String report;
    std::optional<StartFigures> empty;
    for (const int count : { 0, 4000, 16000 })
    {
        const auto figures = measureStart (server, count);
        ASSERT_TRUE (figures.has_value());
        if (count == 0)
            empty = figures;
        report << count << " plug-ins: idle after " << juce::String (figures->idleMs, 0) << " ms, message thread ran "
               << juce::String (figures->messageThreadCpuMs, 0) << " ms\n";
        // A sanitizer build slows the reading of a long list far more than the rest of
        // the start, so the bound is checked in the plain build.
        if (count > 0 && ! underSanitizer)
        {
            EXPECT_LT (figures->messageThreadCpuMs, 2.0 * empty->messageThreadCpuMs + 100.0) << report;
        }
    }

    std::cout << report;
    app_process_test::screenshotFolder ("startup").getChildFile ("known-list-start.txt").replaceWithText (report);
}

// An earlier version kept the known list in the settings file. The first start on such a
// file moves the list out once, and costs about what the next start costs, which reads it
// from its own file: the message thread's own work and the time to an idle window stay
// within a small factor of the second start's, for 16,000 and 64,000 plug-ins. Both
// starts run under the same load, one after the other.
TEST (KnownListStartupProcess, TheFirstStartOnAnEarlierVersionsLongListCostsAboutWhatTheNextStartCosts)
{
    const app_process_test::PrivateXServer server;
    ASSERT_TRUE (server.running()) << "Xvfb did not start";
    const ScopedRequestsKeptLocal requestsKeptLocal;

    // A sanitizer build checks no bound below and gains nothing from the longer list
    // but time.
    std::vector<int> counts { 16000 };
    if (! underSanitizer)
        counts.push_back (64000);

    juce::String report;
    for (const int count : counts)
    {
        SCOPED_TRACE (count);
        ScratchHome scratch ("corvane-earlier-known-list");
        const auto settingsFolder = scratch.settingsFolder();
        const auto settingsFile = settingsFolder.getChildFile ("app-settings.xml");

        // The settings file as an earlier version wrote it: the list between small
        // sections.
        juce::MemoryOutputStream text;
        text << "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n\r\n<CorvaneSettings version=\"1\">\r\n"
             << "  <UpdateCheckSettings versionFileUrl=\"http://127.0.0.1:9/v.txt\"/>\r\n"
             << "  <CacheSettings maxCacheSizeGb=\"7\"/>\r\n  <KNOWNPLUGINS>\r\n";
        writeEntries (text, count, "    ");
        text << "  </KNOWNPLUGINS>\r\n  <PluginScanSettings useSingleWorker=\"1\"/>\r\n</CorvaneSettings>\r\n";
        ASSERT_TRUE (settingsFile.replaceWithData (text.getData(), text.getDataSize()));

        const auto first = measureStartIn (scratch, count);
        ASSERT_TRUE (first.has_value());

        // Moved: the list in its own file, the other sections kept in a small settings file.
        EXPECT_EQ (storedEntries (settingsFolder.getChildFile ("known-plugins.xml")), count);
        const auto settings = juce::parseXML (settingsFile);
        ASSERT_NE (settings, nullptr);
        EXPECT_EQ (settings->getChildByName ("KNOWNPLUGINS"), nullptr);
        ASSERT_NE (settings->getChildByName ("CacheSettings"), nullptr);
        EXPECT_EQ (settings->getChildByName ("CacheSettings")->getIntAttribute ("maxCacheSizeGb"), 7);
        ASSERT_NE (settings->getChildByName ("PluginScanSettings"), nullptr);
        EXPECT_TRUE (settings->getChildByName ("PluginScanSettings")->getBoolAttribute ("useSingleWorker"));
        EXPECT_LT (settingsFile.getSize(), 4096);
        EXPECT_FALSE (settingsFolder.getChildFile ("known-plugins.replaced.xml").exists());

        const auto second = measureStartIn (scratch, count);
        ASSERT_TRUE (second.has_value());

        report << count << " plug-ins, first start: idle after " << juce::String (first->idleMs, 0) << " ms, message thread ran "
               << juce::String (first->messageThreadCpuMs, 0) << " ms; second start: idle after " << juce::String (second->idleMs, 0)
               << " ms, message thread ran " << juce::String (second->messageThreadCpuMs, 0) << " ms\n";

        // A sanitizer build slows the long list's walk far more than the rest of the
        // start, so the bounds are checked in the plain build.
        if (! underSanitizer)
        {
            EXPECT_LT (first->messageThreadCpuMs, 3.0 * second->messageThreadCpuMs) << report;
            // The second adds room for the disk, which under load may take its time
            // over writing the moved list (some 30 MB at 64,000), and is well short of
            // a first start that reads the list where it was (over 2 s at 16,000).
            EXPECT_LT (first->idleMs, 3.0 * second->idleMs + 1000.0) << report;
        }
    }

    std::cout << report;
    app_process_test::screenshotFolder ("startup").getChildFile ("earlier-known-list-start.txt").replaceWithText (report);
}
} // namespace
