// The menu bar: every menu's items and enabled states compared with a golden
// listing per state, every enabled choice running its operation exactly once
// through the path the framework takes, the recent projects, and the Help items.

#include "app/CorvaneMainWindow.h"
#include "app/CorvaneUserManual.h"
#include "app/CorvaneWindowPlacement.h"
#include "app/HalvekAsyncTask.h"
#include "app/MainComponentFakes.h"
#include "app/MainComponentUpdateCheck.h"
#include "app/MenuTestSupport.h"
#include "app/SettingsTestFolder.h"
#include "ui/CorvaneAboutPrompt.h"
#include "ui/DialogTestSupport.h"

#include <optional>

#include <gtest/gtest.h>

#include <map>

namespace
{
using namespace menu_test;
using corvane::test::SettingsTestFolder;
using main_component_test::FakeParts;

// Both this folder and the output folder come from paths compiled in as macros, so the tests find
// their fixtures whatever directory they are started from.
juce::File goldenFolder()
{
    return juce::File (CORVANE_TEST_FIXTURES_DIR).getChildFile ("menus");
}

// Creates the folder on each call, which does nothing when it is already there, so callers can
// write a file into the result straight away.
juce::File outputFolder()
{
    auto folder = juce::File (CORVANE_TEST_OUTPUT_DIR).getChildFile ("menus");
    folder.createDirectory();
    return folder;
}

// Builds a region whose clip points are overridden to loop from start to end. The sample end is
// 48000, so a loop passed in has to lie below that; arrangeLoopSet uses 100 to 4000.
SampleMapRegion regionWithLoop (std::int64_t start, std::int64_t end)
{
    SampleMapRegion region;
    WaveformClipPoints points;
    points.sampleEnd = 48000;
    points.loopStart = start;
    points.loopEnd = end;
    region.clipPointsOverride = points;
    return region;
}

// Stands in for the opener of the manual and writes a line per request instead of starting a
// viewer or a browser. It returns true, so the caller sees a request that succeeded. The log is
// shared with the recording commands, which lets a test check the manual and the other operations
// in one list.
class RecordingManualOpener final : public corvane::user_manual::Opener
{
public:
    explicit RecordingManualOpener (std::shared_ptr<std::vector<std::string>> logToUse) : log (std::move (logToUse)) {}
    bool openDocument (const juce::File& file) override
    {
        log->push_back ("manual.document " + file.getFileName().toStdString());
        return true;
    }
    bool openInBrowser (const juce::String& address) override
    {
        log->push_back ("manual.browser " + address.toStdString());
        return true;
    }
    std::shared_ptr<std::vector<std::string>> log;
};

// Keeps the title of a message and drops its text, so a test does not depend on the wording of a
// network error. A request to open the browser is answered with false and leaves no line in the
// log.
class RecordingUpdatePrompts final : public main_component_actions::UpdateCheckPrompts
{
public:
    explicit RecordingUpdatePrompts (std::shared_ptr<std::vector<std::string>> logToUse) : log (std::move (logToUse)) {}
    void showMessage (juce::Component*, const juce::String& title, const juce::String&) override
    {
        log->push_back ("updates.message " + title.toStdString());
    }
    bool openInBrowser (const juce::String&) override { return false; }
    std::shared_ptr<std::vector<std::string>> log;
};

// Fixture that puts a main component on fake parts, joined to a command manager, a command target
// and a menu model. Tests call build first, then one of the arrange methods, because these change
// the state and the fake sample map that the built component reads when a menu is made or an item
// is chosen. Operations end up as lines in log or, for those that the fakes record, in parts.log.
class MenuBar : public dialog_test::DialogTest
{
public:
    void SetUp() override
    {
        DialogTest::SetUp();

        // A check for updates asks this machine, where nothing answers.
        juce::XmlElement settingsXml ("CorvaneSettings");
        settingsXml.setAttribute ("version", "1");
        settingsXml.createNewChildElement ("UpdateCheckSettings")
            ->setAttribute ("versionFileUrl", "http://127.0.0.1:9/corvane/latest-version.txt");
        // The folder has to exist before the XML is written into it, and the file is written
        // before any test builds a main component.
        settings.settingsFolder().createDirectory();
        settingsXml.writeTo (settings.settingsFile());

        // The two recorders are members of this fixture and are installed as plain pointers, so
        // TearDown has to take them out again before the fixture is destroyed.
        corvane::user_manual::setOpener (&manualOpener);
        main_component_actions::setUpdateCheckPrompts (&updatePrompts);
    }

    void TearDown() override
    {
        // The order matters: background tasks end first, then the messages they posted run while
        // the main component still exists, and then it is destroyed. The recorders are uninstalled
        // after that, so anything still running up to then reports to a live object.
        halvek::async_tasks::abortAllAndWait (5000);
        EXPECT_TRUE (dialog_test::drainPostedMessages());
        main.reset();
        corvane::user_manual::setOpener (nullptr);
        main_component_actions::setUpdateCheckPrompts (nullptr);
        DialogTest::TearDown();
    }

    // A main component on the fakes; with seams, every operation records its name.
    void build (bool withSeams)
    {
        // The target and the model hold plain pointers to the main component, so both are set
        // again on each build. The target gets its pointer before the commands are registered,
        // because registering asks the target about its commands. The key mappings are reset last,
        // since the defaults are taken from the commands registered by then.
        auto made = parts.make();
        if (! withSeams)
            made.projectActions = {};
        main = std::make_unique<MainComponent> (std::move (made));
        if (withSeams)
            seams = installRecordingSeams (main->getCommandTargets(), log, state);
        target.mainComponent = main.get();
        model.mainComponent = main.get();
        manager.registerAllCommandsForTarget (&target);
        manager.setFirstCommandTarget (&target);
        manager.getKeyMappings()->resetToDefaultMappings();
    }

    // Regions 0..2 selected 0 and 1, primary 0; layers 1 and 2 selected, 1 active;
    // a layer in the clipboard; histories, paste and select all available; two
    // recent projects; a time selection in the waveform view.
    void arrangeRegionsSelected()
    {
        // Three regions, matching projectRegions below. The fake sample map holds the regions and
        // their selection, while the shared state holds what the recorders answer, so the two have
        // to be kept in step by hand.
        parts.sampleMap->regions = { SampleMapRegion(), SampleMapRegion(), SampleMapRegion() };
        parts.sampleMap->selected = { 0, 1 };
        state->primaryRegion = 0;
        state->activeLayer = 1;
        state->selectedLayers = { 1, 2 };
        state->layerInClipboard = true;
        state->canUndo = state->canRedo = state->canPaste = state->canSelectAll = true;
        state->projectRegions = 3;
        // Absolute paths outside a home folder, so their text in the menu is not shortened to "~"
        // and the golden listing is the same on different machines.
        state->recentFiles = { juce::File ("/srv/maps/Grand Piano.smp"), juce::File ("/srv/maps/Strings.smp") };
        state->timeSelection = { 1200, 4800 };
    }

    // As above, and the primary region loops and holds pending split markers.
    void arrangeLoopSet()
    {
        arrangeRegionsSelected();
        // Replaces region 0, which arrangeRegionsSelected made the primary one. The markers are
        // added afterwards because this replaces the whole region, and the marker at 2000 falls
        // inside the loop from 100 to 4000.
        parts.sampleMap->regions.set (0, regionWithLoop (100, 4000));
        parts.sampleMap->regions.getReference (0).pendingSplitMarkers = { 2000 };
        state->canUpdateSfz = true;
    }

    // Writes the listing to the output folder before comparing, so a failure leaves a file to
    // compare with the golden one, and a missing golden file can be made from it. The assertion
    // leaves this helper alone and not the calling test, so the cases after a failing one still
    // run.
    void expectGolden (const juce::String& name, const juce::String& listing)
    {
        // Plain text without a byte order mark and with "\n" line ends. The comparison below is on
        // the exact text, so a golden file needs the same line ends.
        outputFolder().getChildFile (name + ".txt").replaceWithText (listing, false, false, "\n");
        const auto golden = goldenFolder().getChildFile (name + ".txt");
        ASSERT_TRUE (golden.existsAsFile()) << golden.getFullPathName();
        EXPECT_EQ (listing, golden.loadFileAsString())
            << "compare " << outputFolder().getChildFile (name + ".txt").getFullPathName() << " with "
            << golden.getFullPathName();
    }

    SettingsTestFolder settings;
    FakeParts parts;
    // The recorders the seams point at; they outlive the main component.
    std::unique_ptr<RecordingCommands> seams;
    std::unique_ptr<MainComponent> main;
    std::shared_ptr<std::vector<std::string>> log = std::make_shared<std::vector<std::string>>();
    std::shared_ptr<SeamState> state = std::make_shared<SeamState>();
    // The recorders copy the log pointer when they are constructed, so they have to stay declared
    // after log. In the same way the model has to follow the manager that it is built from.
    RecordingManualOpener manualOpener { log };
    RecordingUpdatePrompts updatePrompts { log };
    juce::ApplicationCommandManager manager;
    CommandTarget target;
    MenuModel model { manager };
};

// Fixes the order of the names, which the other tests rely on when they pass a menu index: 0 is
// File and 6 is Help. An index outside 0 to 6, on either side, gives an empty menu.
TEST_F (MenuBar, NamesTheSevenMenus)
{
    EXPECT_EQ (corvane::menu_bar::getMenuBarNames().joinIntoString (","), "File,Edit,View,Samples,Layers,Options,Help");
    build (true);
    for (const int index : { -1, 7, 100 })
        EXPECT_EQ (corvane::menu_bar::getMenuForIndex (index, main.get(), manager).getNumItems(), 0);
}

TEST_F (MenuBar, MenusMatchTheirGoldenListings)
{
    // One golden listing: its file name, whether the recording seams are installed, and what to
    // arrange once the component is built. "nothing-installed" and "nothing-loaded" differ in the
    // seams alone: the first has no project actions either, the second has recorders over a
    // default state.
    struct Case
    {
        const char* golden;
        bool seams;
        std::function<void (MenuBar&)> arrange;
    };

    const Case cases[] = {
        { "no-main-component", false, [] (MenuBar& t)
          { t.model.mainComponent = nullptr; t.target.mainComponent = nullptr; } },
        { "nothing-installed", false, [] (MenuBar&) {} },
        { "nothing-loaded", true, [] (MenuBar&) {} },
        { "regions-selected", true, [] (MenuBar& t)
          { t.arrangeRegionsSelected(); } },
        { "loop-set", true, [] (MenuBar& t)
          { t.arrangeLoopSet(); } },
        { "loop-set-creator-page", true, [] (MenuBar& t)
          {
              t.arrangeLoopSet();
              t.main->setSelectedTab (SampleEditorTabBar::creator);
          } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.golden);
        // The old component goes before the new one is made; assigning over it in build would have
        // both alive for a moment. The state is reset too, so that nothing arranged for one case
        // shows up in the next listing.
        main.reset();
        *state = {};
        build (c.seams);
        c.arrange (*this);
        // Passes the model's pointer and not main, because the first case sets the model's pointer
        // to null while the built component lives on.
        expectGolden (c.golden, listMenus (model.mainComponent, manager));
    }
}

// Every enabled item of every menu, chosen as the framework does it: a command item
// is invoked through the command manager, and then every choice is reported to the
// model.
TEST_F (MenuBar, EveryEnabledChoiceRunsItsOperationOnce)
{
    build (true);
    arrangeLoopSet();
    // A single recent project replaces the two from arrangeLoopSet, so the recent list offers id
    // 12288 alone. With two, 12289 would be offered as well, and the table below has no entry for
    // it.
    const auto recent = settings.getBase().getChildFile ("Recent.smp");
    ASSERT_TRUE (recent.replaceWithText ("<project/>"));
    state->recentFiles = { recent };

    // What each choice runs, from the reference's dispatch and command tables.
    const std::map<int, std::string> expected = {
        { 9477, "project.new" },
        { 9478, "project.load" },
        { 12288, "project.open Recent.smp" },
        { 9474, "project.save" },
        { 9475, "project.saveAs" },
        { 9476, "project.updateSfz" },
        { 4097, "project.quit" },
        { 9472, "samples.save" },
        { 9473, "samples.saveAs" },
        { 8193, "import.sfz" },
        { 8194, "import.sf2" },
        { 8195, "import.msamp" },
        { 8192, "samples.load" },
        { 9479, "project.export" },
        { 9480, "map.undo" },
        { 9481, "map.redo" },
        { 10240, "map.selectAll" },
        { 9482, "map.copy" },
        { 9483, "map.paste" },
        { 9484, "map.cut" },
        { 9485, "map.delete" },
        { 10496, "mapCanvas.zoomKeys -12.0|mapCanvas.zoomVelocities -12" },
        { 10497, "mapCanvas.zoomKeys 12.0|mapCanvas.zoomVelocities 12" },
        { 10498, "mapCanvas.zoomKeys -12.0" },
        { 10499, "mapCanvas.zoomKeys 12.0" },
        { 10500, "mapCanvas.zoomVelocities -12" },
        { 10501, "mapCanvas.zoomVelocities 12" },
        { 8231, "samples.remapUpSemitone" },
        { 8232, "samples.remapDownSemitone" },
        { 8233, "samples.remapUpOctave" },
        { 8234, "samples.remapDownOctave" },
        { 8235, "samples.remapVelocities" },
        { 8242, "samples.velocityCurve" },
        { 8236, "samples.mirrorVelocities" },
        { 8237, "samples.mirrorNotes" },
        { 8238, "samples.pivotOnCorner" },
        { 8239, "samples.extend" },
        { 8240, "samples.extendHorizontally" },
        { 8241, "samples.extendVertically" },
        { 8222, "samples.automapByMetadata" },
        { 8224, "samples.automapByPitchDetection" },
        { 8223, "samples.automapByFileName" },
        { 8225, "samples.optimizeMapping" },
        { 8229, "samples.setRootKeyToCentreNote" },
        { 8230, "samples.rootKeyWidthOnly" },
        { 8209, "samples.autoFindLoop" },
        { 8210, "samples.quickSetLoop" },
        { 8211, "samples.oneCycleLoop" },
        { 8219, "samples.loopFromSelection" },
        { 8448, "samples.searchSelectionForLoop" },
        { 8212, "samples.doubleLoopLength" },
        { 8213, "samples.halfLoopLength" },
        { 8214, "samples.loopEndMinusOneSample" },
        { 8215, "samples.loopEndPlusOneSample" },
        { 8216, "samples.removeLoop" },
        { 8217, "samples.addOptimizedCrossfade" },
        { 8218, "samples.removeCrossfade" },
        { 8221, "samples.setStartToLoopStart" },
        { 8220, "samples.setEndToLoopEnd" },
        { 8226, "samples.splitAtTransients" },
        { 8227, "samples.mapSplits" },
        { 8228, "samples.advancedSynthesis" },
        { 8704, "layer.add" },
        { 8705, "layer.rename" },
        { 8706, "layer.duplicate" },
        { 8707, "layer.copy" },
        { 8708, "layer.paste" },
        { 8709, "layer.delete" },
        { 8710, "layer.merge 1 2" },
        { 8711, "settings.open" },
        { 8714, "manual.browser " + corvane::user_manual::getManualPageAddress().toStdString() },
    };

    // Counts how often each id was chosen, for the check at the end that the menus and the table
    // hold the same ids.
    std::map<int, int> chosen;
    // Walks a menu and its submenus, choosing each enabled item and comparing what ran with the
    // table. It is a std::function because it calls itself. Submenus keep the index of their top
    // menu, as that is the index reported to the model.
    const std::function<void (const juce::PopupMenu&, int)> chooseAll = [&] (const juce::PopupMenu& popup, int index)
    {
        for (juce::PopupMenu::MenuItemIterator it (popup); it.next();)
        {
            const auto& item = it.getItem();
            if (item.subMenu != nullptr)
            {
                chooseAll (*item.subMenu, index);
                continue;
            }
            // About and the update check are left out, since they open a window or start a
            // background request instead of recording an operation; both have tests of their own
            // below.
            if (item.isSeparator || ! item.isEnabled || item.itemID == corvane::menu_bar::aboutCorvane
                || item.itemID == corvane::menu_bar::checkForUpdates)
                continue;

            SCOPED_TRACE (item.text);
            ++chosen[item.itemID];
            // Both logs are emptied before each choice, so the lines compared below belong to this
            // item alone.
            log->clear();
            parts.log->clear();

            // A command item runs here, through its manager, and the false asks for a direct call,
            // so its line is in the log before the code goes on. The model is then told of the
            // same id and has to ignore it. If it did not, Undo would give "map.undo|map.undo" and
            // fail against "map.undo".
            if (item.commandManager != nullptr)
            {
                juce::ApplicationCommandTarget::InvocationInfo info (item.itemID);
                info.invocationMethod = juce::ApplicationCommandTarget::InvocationInfo::fromMenu;
                EXPECT_TRUE (item.commandManager->invoke (info, false));
            }
            model.menuItemSelected (item.itemID, index);

            juce::StringArray ran;
            for (const auto& line : *log)
                ran.add (line);
            // The fakes log other calls too, so just the project and import lines are taken over.
            // Lines from the recorders come first in the joined text. One choice may run two
            // operations: 10496 gives "mapCanvas.zoomKeys -12.0|mapCanvas.zoomVelocities -12".
            for (const auto& line : *parts.log)
                if (line.rfind ("project.", 0) == 0 || line.rfind ("import.", 0) == 0)
                    ran.add (line);
            const auto found = expected.find (item.itemID);
            ASSERT_NE (found, expected.end()) << item.itemID;
            EXPECT_EQ (ran.joinIntoString ("|"), juce::String (found->second)) << item.itemID;
        }
    };

    for (int index = 0; index < 7; ++index)
        chooseAll (model.getMenuForIndex (index, {}), index);

    // Every item of the table was offered, enabled, once.
    EXPECT_EQ (chosen.size(), expected.size());
    // An id missing from the table has already failed above, so equal sizes mean that the two sets
    // of ids are the same. A count of 2 would mean that an id stands in two places in the menus.
    for (const auto& [id, count] : chosen)
        EXPECT_EQ (count, 1) << id;
}

// Guards the other half of the rule that a choice runs once: an id that the command manager
// performs must do nothing when it also reaches dispatch. 8237 is in the command table but appears
// in the menus as a plain item, so dispatch is what has to run it.
TEST_F (MenuBar, IdsTheCommandManagerPerformsAreIgnoredByTheDispatcher)
{
    build (true);
    arrangeLoopSet();

    // Every registered command but "Mirror Notes" (a plain item in the menus).
    for (const auto& command : corvane::menu_commands::getCommandTable())
    {
        log->clear();
        corvane::menu_bar::dispatch (command.id, main.get());
        if (command.id == 8237)
            EXPECT_EQ (*log, std::vector<std::string> { "samples.mirrorNotes" });
        else
            EXPECT_TRUE (log->empty()) << command.id;
    }

    // Ids of no item, and any id without a main component, do nothing.
    for (const int id : { 0, 8196, 8713, 8716, 9471, 12288 + 100, 20000 })
        corvane::menu_bar::dispatch (id, main.get());
    // These are ids that do have an item, among them a recent project at 12288, so here it is the
    // null main component that has to stop them.
    for (const int id : { 8704, 8711, 8712, 9479, 12288 })
        corvane::menu_bar::dispatch (id, nullptr);
    EXPECT_TRUE (log->empty());
    EXPECT_EQ (main->getAboutDialog(), nullptr);
}

// The ids below are the same set as the plain items of the "page" case in the last test. Commands
// of the table other than 8237 are left out, because dispatch ignores them on any page and they
// would prove nothing here.
TEST_F (MenuBar, PageBoundItemsDoNothingOnTheCreatorPage)
{
    build (true);
    arrangeLoopSet();
    main->setSelectedTab (SampleEditorTabBar::creator);

    for (const int id : { 8214, 8215, 8217, 8218, 8220, 8221, 8223, 8224, 8225, 8229, 8230, 8237, 8448, 8704, 8708,
                          8710, 8209, 8210, 8211, 8219, 8705, 8706, 8707, 8709 })
        corvane::menu_bar::dispatch (id, main.get());
    EXPECT_TRUE (log->empty());

    // The rest still act there.
    corvane::menu_bar::dispatch (9479, main.get());
    corvane::menu_bar::dispatch (8711, main.get());
    EXPECT_EQ (*log, (std::vector<std::string> { "project.export", "settings.open" }));
}

// Calls dispatch directly, so the enabled state of the items cannot hold anything back and the
// checks have to happen at the moment of choosing. With one layer selected and an empty clipboard,
// neither paste nor merge runs.
TEST_F (MenuBar, LayerPasteAndMergeCheckTheirStateWhenChosen)
{
    build (true);
    state->selectedLayers = { 3 };
    state->layerInClipboard = false;
    corvane::menu_bar::dispatch (8708, main.get());
    corvane::menu_bar::dispatch (8710, main.get());
    EXPECT_TRUE (log->empty());

    // The selection is deliberately out of order: the merge receives the layers as 3 5 4, in the
    // order of the selection and not sorted.
    state->selectedLayers = { 3, 5, 4 };
    state->layerInClipboard = true;
    corvane::menu_bar::dispatch (8708, main.get());
    corvane::menu_bar::dispatch (8710, main.get());
    EXPECT_EQ (*log, (std::vector<std::string> { "layer.paste", "layer.merge 3 5 4" }));
}

//==============================================================================
TEST (MenuBarRecent, ShortensTheHomeFolderAtAWholeFolderName)
{
    // The home folder is replaced by "~" where it ends at a folder boundary. "/Users/anna" begins
    // with the letters of "/Users/ann", but the next character is "a" and not a separator, so that
    // path stays whole. An empty home folder shortens nothing. The last row has letters beyond
    // ASCII, which is why the texts are read as UTF-8.
    const struct
    {
        const char *path, *home, *text;
    } cases[] = {
        { "/Users/ann", "/Users/ann", "~" },
        { "/Users/ann/a.SMP", "/Users/ann", "~/a.SMP" },
        { "/Users/ann/Documents/Piano.SMP", "/Users/ann", "~/Documents/Piano.SMP" },
        { "/Users/anna/a.SMP", "/Users/ann", "/Users/anna/a.SMP" },
        { "/Users/Ann/a.SMP", "/Users/ann", "/Users/Ann/a.SMP" }, // case counts
        { "/srv/a.smp", "", "/srv/a.smp" },
        { "/home/j\xc3\xb6rg/Fl\xc3\xb6te.smp", "/home/j\xc3\xb6rg", "~/Fl\xc3\xb6te.smp" },
    };

    for (const auto& c : cases)
        EXPECT_EQ (corvane::menu_bar::getRecentProjectText (juce::File (juce::String::fromUTF8 (c.path)),
                                                            juce::String::fromUTF8 (c.home)),
                   juce::String::fromUTF8 (c.text))
            << c.path;
}

TEST_F (MenuBar, RecentItemsAreReadAgainWhenChosen)
{
    build (true);
    const auto home = juce::File::getSpecialLocation (juce::File::userHomeDirectory);
    // The first path is built from the real home folder of the machine, so its text begins with
    // "~" wherever the test runs; the second lies outside it and is shown in full.
    state->recentFiles = { home.getChildFile ("Documents/Piano.smp"), juce::File ("/srv/Organ.smp") };

    const auto file = model.getMenuForIndex (0, {});
    juce::StringArray lines;
    appendListing (file, lines);
    // In a listing line "+" marks an enabled item and "-" a disabled one, followed by the id and
    // the text. Recent projects count up from 12288 by their position in the list.
    EXPECT_TRUE (lines.contains ("    + 12288 ~/Documents/Piano.smp")) << lines.joinIntoString ("\n");
    EXPECT_TRUE (lines.contains ("    + 12289 /srv/Organ.smp")) << lines.joinIntoString ("\n");

    // A stale menu: the list changed after it was built. The item opens the file now
    // at its position, and a position past the end opens nothing.
    const auto first = settings.getBase().getChildFile ("First.smp");
    const auto second = settings.getBase().getChildFile ("Second.sfz");
    first.replaceWithText ("x");
    second.replaceWithText ("x");
    state->recentFiles = { second };
    parts.log->clear();
    // The list now holds one file. 12289 means position 1, which is past its end, so nothing
    // opens; 12288 means position 0, which is now Second.sfz and no longer the Piano project the
    // menu was built with. With its .sfz ending the file goes to the SFZ import.
    model.menuItemSelected (12289, 0);
    model.menuItemSelected (12288, 0);
    EXPECT_EQ (main_component_test::linesStartingWith (*parts.log, "import."),
               std::vector<std::string> { "import.sfz Second.sfz" });

    // Without the project commands the list is empty.
    main->getCommandTargets().project = nullptr;
    lines.clear();
    appendListing (model.getMenuForIndex (0, {}), lines);
    EXPECT_TRUE (lines.contains ("    - 12288 No Recent"));
    parts.log->clear();
    model.menuItemSelected (12288, 0);
    EXPECT_TRUE (main_component_test::linesStartingWith (*parts.log, "import.").empty());
}

//==============================================================================
TEST_F (MenuBar, AboutOpensOnceWithItsCreditsAndAgainAfterClosing)
{
    // Built without the recorders, as the About window needs none of the project operations. The
    // index 6 passed below is the Help menu.
    build (false);

    model.menuItemSelected (corvane::menu_bar::aboutCorvane, 6);
    auto* first = main->getAboutDialog();
    ASSERT_NE (first, nullptr);
    auto* content = dynamic_cast<corvane::ui::CorvaneAboutPromptContent*> (
        dynamic_cast<juce::DialogWindow*> (first)->getContentComponent());
    ASSERT_NE (content, nullptr);
    EXPECT_EQ (content->getTitleLabel().getText(), "About Corvane");
    EXPECT_EQ (content->getVersionLabel().getText(), "Corvane v" + corvane::ui::getApplicationVersionText());
    const auto credits = content->getCreditsEditor().getText();
    EXPECT_TRUE (credits.contains ("JUCE"));
    EXPECT_TRUE (credits.contains ("Rubber Band Library"));
    EXPECT_TRUE (credits.contains ("GPL-2.0-or-later"));

    // A second request brings the open one forward; there is still one.
    model.menuItemSelected (corvane::menu_bar::aboutCorvane, 6);
    // The same pointer shows that the second request did not replace the window. The count over
    // the desktop then rules out a second one that the main component does not refer to; windows
    // are recognised by the type of their content, not by their title.
    EXPECT_EQ (main->getAboutDialog(), first);
    int aboutWindows = 0;
    for (int i = 0; i < juce::Desktop::getInstance().getNumComponents(); ++i)
        if (auto* window = dynamic_cast<juce::DialogWindow*> (juce::Desktop::getInstance().getComponent (i)))
            if (dynamic_cast<corvane::ui::CorvaneAboutPromptContent*> (window->getContentComponent()) != nullptr)
                ++aboutWindows;
    EXPECT_EQ (aboutWindows, 1);

    // Closed with its button: the reference empties, and the next request builds anew.
    content->getButton().triggerClick();
    ASSERT_TRUE (dialog_test::pumpUntil ([this]
                                         { return main->getAboutDialog() == nullptr; }));
    model.menuItemSelected (corvane::menu_bar::aboutCorvane, 6);
    EXPECT_NE (main->getAboutDialog(), nullptr);
}

// The settings written in SetUp point the check at an address where nothing answers, so the
// message reports a failure. It arrives from a background task, hence the wait with a limit of its
// own. The log holds the title alone, so the text of the error does not matter.
TEST_F (MenuBar, CheckForUpdatesReportsUnderItsTitle)
{
    build (false);
    model.menuItemSelected (corvane::menu_bar::checkForUpdates, 6);
    ASSERT_TRUE (dialog_test::pumpUntil ([this]
                                         { return ! log->empty(); },
                                         15000));
    EXPECT_EQ (*log, std::vector<std::string> { "updates.message Check for Updates" });
}
} // namespace

//==============================================================================
// The seven menus in the "loop set" state, opened from the main window's own menu
// bar and drawn as they are on screen (test-output/menus/loop-set-*.png), so the
// enabled items can be seen beside the disabled ones.
// A popup menu closes when its process loses the keyboard focus, so this test runs on
// a display of its own (see tests/CMakeLists.txt) and takes the focus before each menu.
TEST_F (MenuBar, MenusOfTheLoopSetStateOpenFromTheWindowsMenuBarOnADisplayOfItsOwn)
{
    // Without a display no window can be shown, so the test is skipped and does not fail.
    if (std::getenv ("DISPLAY") == nullptr)
        GTEST_SKIP() << "needs a display";

    corvane::window_settings::writeSettings ({ false, 1500 });
    // Repeats the steps of build by hand, because the window takes ownership of the main component
    // while build would leave it with the fixture. The plain pointer is taken before the move, and
    // the fixture's own main stays empty. The window is a local, so it and the component are gone
    // before TearDown runs.
    auto made = parts.make();
    auto owned = std::make_unique<MainComponent> (std::move (made));
    auto* mainComponent = owned.get();
    seams = installRecordingSeams (mainComponent->getCommandTargets(), log, state);
    target.mainComponent = mainComponent;
    model.mainComponent = mainComponent;
    manager.registerAllCommandsForTarget (&target);
    manager.setFirstCommandTarget (&target);
    manager.getKeyMappings()->resetToDefaultMappings();
    arrangeLoopSet();

    CorvaneMainWindow window ("Corvane", &model, std::move (owned), &manager);
    window.onQuitConfirmed = [] {};
    ASSERT_TRUE (dialog_test::pumpUntil ([&]
                                         { return window.isShowing(); }));

    // Looks for a popup menu among the top-level components: one that is showing and is neither
    // the main window nor a dialog. It gives null when there is none, and the waits below use that
    // to tell both opening and closing.
    const auto findPopup = [&]() -> juce::Component*
    {
        for (int i = 0; i < juce::Desktop::getInstance().getNumComponents(); ++i)
            if (auto* c = juce::Desktop::getInstance().getComponent (i); c != &window && c->isShowing()
                                                                         && dynamic_cast<juce::DialogWindow*> (c) == nullptr)
                return c;
        return nullptr;
    };

    const auto names = corvane::menu_bar::getMenuBarNames();
    for (int index = 0; index < names.size(); ++index)
    {
        SCOPED_TRACE (names[index]);
        // Opened once, from the window in front, and it stays open: whatever its
        // opening posted has run and it is still there.
        window.toFront (true);
        window.getMenuBar().showMenu (index);
        ASSERT_TRUE (dialog_test::pumpUntil ([&]
                                             { return findPopup() != nullptr; }));
        ASSERT_TRUE (dialog_test::drainPostedMessages());
        // Looked up again after the posted messages have run, so a menu that closed straight away
        // is caught here. The safe pointer turns null when the menu is deleted, which the wait at
        // the end of the loop depends on.
        juce::Component::SafePointer<juce::Component> popup (findPopup());
        ASSERT_NE (popup, nullptr);

        // The window and the menu on one image, each where it is on screen.
        const auto windowArea = window.getScreenBounds();
        const auto popupArea = popup->getScreenBounds();
        // The union holds both areas, and its top left corner is taken off each position. With the
        // window at (100, 50) and the menu at (90, 80) the corner is (90, 50), so the window is
        // drawn at (10, 0) and the menu at (0, 30). The menu is drawn second and so lies on top.
        const auto area = windowArea.getUnion (popupArea);
        juce::Image image (juce::Image::RGB, area.getWidth(), area.getHeight(), true, juce::SoftwareImageType());
        {
            // The graphics context lives in a block of its own, so drawing is finished before the
            // image is written out.
            juce::Graphics g (image);
            g.drawImageAt (window.createComponentSnapshot (window.getLocalBounds()), windowArea.getX() - area.getX(),
                           windowArea.getY() - area.getY());
            g.drawImageAt (popup->createComponentSnapshot (popup->getLocalBounds()), popupArea.getX() - area.getX(),
                           popupArea.getY() - area.getY());
        }
        // Numbered from 1 in the order of the bar, which gives names from "loop-set-1-file.png" to
        // "loop-set-7-help.png".
        const auto file = outputFolder().getChildFile ("loop-set-" + juce::String (index + 1) + "-"
                                                       + names[index].toLowerCase() + ".png");
        // juce::FileOutputStream appends to a file that exists, so the image of an earlier run has
        // to be deleted first.
        file.deleteFile();
        juce::FileOutputStream stream (file);
        ASSERT_TRUE (stream.openedOk());
        juce::PNGImageFormat().writeImageToStream (image, stream);

        // Closed and deleted before the next one opens, and the bar done with it: the
        // menu's end reaches the bar in a posted callback, which posts the bar a message
        // of its own; both have run once two rounds of posted messages have.
        juce::PopupMenu::dismissAllActiveMenus();
        ASSERT_TRUE (dialog_test::pumpUntil ([&]
                                             { return popup == nullptr && findPopup() == nullptr; }));
        ASSERT_TRUE (dialog_test::drainPostedMessages());
        ASSERT_TRUE (dialog_test::drainPostedMessages());
    }
}

// An item or a command whose interface is absent is disabled, and choosing it anyway
// runs nothing: each interface in turn is taken away from a main component whose every
// other interface records.
TEST_F (MenuBar, AnItemWithoutItsInterfaceIsDisabledAndRunsNothing)
{
    using Targets = MainComponentCommandTargets;
    // One interface to take away, with the ids that depend on it. Items and commands are kept
    // apart because they are checked and run in different ways: items through the menu listing and
    // the model, commands through the command target and perform.
    struct Case
    {
        const char* interface;
        std::function<void (Targets&)> remove;
        std::vector<int> items;    // plain items, all enabled while the interface is there
        std::vector<int> commands; // commands of the table, likewise
    };
    const Case cases[] = {
        { "project", [] (Targets& t)
          { t.project = nullptr; },
          { 9479, 12288 },
          { 9477, 9476, 4097 } },
        { "sample files", [] (Targets& t)
          { t.sampleFiles = nullptr; },
          { 8192, 9473 },
          { 9472 } },
        { "imports", [] (Targets& t)
          { t.imports = nullptr; },
          { 8193, 8194, 8195 },
          {} },
        { "settings", [] (Targets& t)
          { t.settings = nullptr; },
          { 8711 },
          {} },
        { "page", [] (Targets& t)
          { t.sampleMap = nullptr; },
          { 8704, 8705, 8706, 8707, 8708, 8709, 8710, 8209, 8210, 8211, 8219, 8448, 8214, 8215, 8217, 8218, 8221, 8220, 8223, 8224, 8225, 8229, 8230, 8237 },
          { 9480, 9481, 10240, 9482, 9483, 9484, 9485, 8222, 8231, 8232, 8233, 8234, 8235, 8236, 8238, 8239, 8240, 8241, 8242, 8226, 8227, 8228, 8212, 8213, 8216 } },
        { "canvas", [] (Targets& t)
          { t.sampleMapCanvas = nullptr; },
          {},
          { 10496, 10497, 10498, 10499, 10500, 10501 } },
    };

    // Searches the listings of all the menus for an id and tells whether it is enabled; an id that
    // no menu lists gives an empty result. For "    + 12288 ~/a.smp" the leading spaces are
    // trimmed, the two characters "+ " are skipped, and the text up to the next space is "12288".
    const auto findItem = [this] (int id) -> std::optional<bool>
    {
        for (int index = 0; index < corvane::menu_bar::getMenuBarNames().size(); ++index)
        {
            juce::StringArray lines;
            appendListing (model.getMenuForIndex (index, {}), lines);
            for (const auto& line : lines)
            {
                const auto trimmed = line.trimStart();
                if (trimmed.substring (2).upToFirstOccurrenceOf (" ", false, false) == juce::String (id))
                    return trimmed.startsWith ("+");
            }
        }
        return std::nullopt;
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.interface);
        // A fresh component per case, because the interface removed in the case before is still
        // missing from the old one.
        main.reset();
        *state = {};
        build (true);
        arrangeLoopSet();
        const auto recent = settings.getBase().getChildFile ("Recent.smp");
        ASSERT_TRUE (recent.replaceWithText ("<project/>"));
        state->recentFiles = { recent };

        // Checked first with the interface in place. Without this an item that is disabled for
        // some other reason would pass the checks below and prove nothing.
        for (const int id : c.items)
            EXPECT_EQ (findItem (id), std::optional<bool> (true)) << id << " with the interface";
        for (const int id : c.commands)
            EXPECT_TRUE (main_component_test::commandEnabled (main.get(), id)) << id << " with the interface";

        // Taken away from the component that is already running, so the menus and commands have to
        // look at the interface when they are asked and not just once at the start.
        c.remove (main->getCommandTargets());
        log->clear();
        parts.log->clear();
        for (const int id : c.items)
        {
            // Either a disabled item or one that is no longer listed will do. The item is then
            // chosen all the same, to show that the dispatcher checks for the interface itself and
            // does not rely on the menu being disabled.
            EXPECT_NE (findItem (id), std::optional<bool> (true)) << id << " without the interface";
            model.menuItemSelected (id, 0);
        }
        for (const int id : c.commands)
        {
            EXPECT_FALSE (main_component_test::commandEnabled (main.get(), id)) << id << " without the interface";
            // perform has to return true although nothing runs: the id still counts as a command
            // of the table. That nothing ran is checked by the empty log below.
            EXPECT_TRUE (corvane::menu_commands::perform (id, main.get()));
        }
        EXPECT_TRUE (log->empty()) << log->front();
        // The fakes keep a log of their own, and opening a recent project would show up there, so
        // it is searched as well for the choice of 12288.
        EXPECT_TRUE (main_component_test::linesStartingWith (*parts.log, "project.open").empty());
    }
}
