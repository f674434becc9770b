// The application command table: ids, names, categories, keys and rules as one
// table from the reference, the enabling rules against the main component's state
// and its installed operations, perform with its page check, and the default keys
// reaching the commands through the key mappings.

#include "app/MainComponentFakes.h"
#include "app/MenuTestSupport.h"
#include "app/SettingsTestFolder.h"
#include "ui/DialogTestSupport.h"

#include <gtest/gtest.h>

namespace
{
using namespace menu_test;
using corvane::menu_commands::Rule;
using corvane::test::SettingsTestFolder;
using main_component_test::FakeParts;

// Gives each rule the wording used in the reference table, so a mismatch prints as "loop" against
// "splits" and not as enum values. A new enumerator needs a case here and the same text in its
// rows.
const char* ruleName (Rule rule)
{
    // There is no default label, so a compiler that checks switches over enums can point out a
    // rule that has no case.
    switch (rule)
    {
        case Rule::always:
            return "always";
        case Rule::selection:
            return "selection";
        case Rule::loop:
            return "loop";
        case Rule::splits:
            return "splits";
        case Rule::synthesis:
            return "synthesis";
        case Rule::undo:
            return "undo";
        case Rule::redo:
            return "redo";
        case Rule::paste:
            return "paste";
        case Rule::selectAll:
            return "select all";
        case Rule::saveSamples:
            return "save samples";
        case Rule::updateSfz:
            return "update SFZ";
    }
    // Reached for a value outside the listed cases. No row of the reference table holds "?", so
    // the comparison fails instead of the function running off its end.
    return "?";
}

// The reference table, row by row in registration order. Keys are written as JUCE
// describes them on this platform ("ctrl" is the command modifier), joined by " / ".
struct Row
{
    int id;
    const char* name;
    const char* category;
    // Empty for a command without a default key. Several keys stand in the order the command lists
    // them, as in "delete / backspace".
    const char* keys;
    // Must match the text ruleName returns for the command's rule, character for character.
    const char* rule;
    // Compared with needsSampleMapPage, and separate from the enabling rule: Select All has false
    // here, yet it is disabled on the Creator page.
    bool pageCheck;
};

// Written out by hand and not derived from the application's table, so a changed id, name, key or
// rule there shows up as a failure. The order matters as well, because rows are compared by index.
const Row referenceTable[] = {
    { 9477, "New Project", "File", "ctrl + N", "always", false },
    { 9478, "Open Project", "File", "ctrl + O", "always", false },
    { 9472, "Samples", "File", "", "save samples", false },
    { 9474, "Save Project", "File", "ctrl + S", "always", false },
    { 9475, "Save Project As", "File", "ctrl + shift + S", "always", false },
    { 9476, "Update SFZ", "File", "", "update SFZ", false },
    { 4097, "Quit", "File", "ctrl + Q", "always", false },
    { 9480, "Undo", "Edit", "ctrl + Z", "undo", true },
    { 9481, "Redo", "Edit", "ctrl + shift + Z", "redo", true },
    { 10240, "Select All", "Edit", "ctrl + A", "select all", false },
    { 9482, "Copy", "Edit", "ctrl + C", "selection", true },
    { 9483, "Paste", "Edit", "ctrl + V", "paste", true },
    { 9484, "Cut", "Edit", "ctrl + X", "selection", true },
    { 9485, "Delete", "Edit", "delete / backspace", "selection", true },
    { 10496, "Zoom In", "View", "ctrl + shift + T", "always", false },
    { 10497, "Zoom Out", "View", "ctrl + shift + R", "always", false },
    { 10498, "Zoom In Horizontally", "View", "T", "always", false },
    { 10499, "Zoom Out Horizontally", "View", "R", "always", false },
    { 10500, "Zoom In Vertically", "View", "shift + T", "always", false },
    { 10501, "Zoom Out Vertically", "View", "shift + R", "always", false },
    { 8222, "Automap by Metadata", "Sample", "shift + A", "selection", true },
    { 8231, "Remap Up by 1 Semitone", "Sample", "ctrl + shift + cursor right", "selection", true },
    { 8232, "Remap Down by 1 Semitone", "Sample", "ctrl + shift + cursor left", "selection", true },
    { 8233, "Remap Up by 1 Octave", "Sample", "shift + cursor right", "selection", true },
    { 8234, "Remap Down by 1 Octave", "Sample", "shift + cursor left", "selection", true },
    { 8235, "Remap Velocities", "Sample", "", "selection", true },
    { 8242, "Velocity Curve", "Sample", "", "selection", true },
    { 8236, "Mirror Velocities", "Sample", "shift + M", "selection", true },
    { 8237, "Mirror Notes", "Sample", "shift + N", "selection", true },
    { 8238, "Pivot On Corner", "Sample", "shift + P", "selection", true },
    { 8239, "Extend", "Sample", "shift + E", "selection", true },
    { 8240, "Extend Horizontally", "Sample", "shift + H", "selection", true },
    { 8241, "Extend Vertically", "Sample", "shift + V", "selection", true },
    { 8226, "Split at Transients", "Sample", "", "selection", true },
    { 8227, "Map Splits", "Sample", "", "splits", true },
    { 8228, "Advanced Synthesis", "Sample", "", "synthesis", true },
    { 8212, "Double Loop Length", "Sample", "shift + cursor up", "loop", true },
    { 8213, "Half Loop Length", "Sample", "shift + cursor down", "loop", true },
    { 8216, "Remove Loop", "Sample", "", "loop", true },
};

// Builds the text that is compared with a row's keys. An empty array gives an empty string, which
// is what rows without a default key hold.
juce::String describeKeys (const juce::Array<juce::KeyPress>& keys)
{
    juce::StringArray texts;
    for (const auto& key : keys)
        texts.add (key.getTextDescription());
    // Delete has two default keys and becomes "delete / backspace"; a single key comes out with no
    // separator.
    return texts.joinIntoString (" / ");
}

// Checks the command list, the command table and the filled-in command information against the
// same row at each index, then the ids that are not commands.
TEST (MenuCommands, TheTableHoldsTheThirtyEightCommandsInRegistrationOrder)
{
    juce::Array<juce::CommandID> registered;
    corvane::menu_commands::getAllCommands (registered);
    // Fatal, so a missing or extra command ends the test here instead of producing a failure for
    // each row that has shifted.
    ASSERT_EQ (registered.size(), (int) std::size (referenceTable));

    const auto& table = corvane::menu_commands::getCommandTable();
    for (size_t i = 0; i < std::size (referenceTable); ++i)
    {
        const auto& row = referenceTable[i];
        SCOPED_TRACE (row.name);
        EXPECT_EQ (registered[(int) i], row.id);
        // Wrapping one side in juce::String makes this compare characters; two plain const char
        // pointers would be compared by address.
        EXPECT_EQ (ruleName (table[i].rule), juce::String (row.rule));
        EXPECT_EQ (table[i].needsSampleMapPage, row.pageCheck);

        // What the command manager is told, without a main component.
        juce::ApplicationCommandInfo info (row.id);
        info.flags = juce::ApplicationCommandInfo::isTicked; // cleared by the fill
        corvane::menu_commands::getCommandInfo (row.id, info, nullptr);
        EXPECT_EQ (info.shortName, juce::String (row.name));
        EXPECT_EQ (info.description, juce::String());
        EXPECT_EQ (info.categoryName, juce::String (row.category));
        EXPECT_EQ (describeKeys (info.defaultKeypresses), juce::String (row.keys));
        // Without a main component nothing can run, so every command is disabled.
        EXPECT_EQ (info.flags, juce::ApplicationCommandInfo::isDisabled);
    }

    // Any other id leaves the information as it was.
    for (const int other : { 0, 8192, 8209, 8448, 9473, 9479, 8712, 12288 })
    {
        // These ids include gaps between real commands: 9473 lies between Samples and Save
        // Project, and 9479 between Open Project and Undo.
        juce::ApplicationCommandInfo info (other);
        // A marker value, so that any write to the name by the fill would be noticed below.
        info.shortName = "unchanged";
        corvane::menu_commands::getCommandInfo (other, info, nullptr);
        EXPECT_EQ (info.shortName, "unchanged") << other;
        EXPECT_FALSE (corvane::menu_commands::perform (other, nullptr));
    }
    // Here the id is a real command, so the false result comes from the missing main component,
    // while in the loop above the id is unknown as well.
    EXPECT_FALSE (corvane::menu_commands::perform (9477, nullptr));
}

//==============================================================================
SampleMapRegion region (std::optional<WaveformClipPoints> source = {}, std::optional<WaveformClipPoints> edited = {})
{
    // Without arguments both sets of clip points stay empty, which gives a region with no loop.
    // The first argument is the imported set, the second the edited one.
    SampleMapRegion r;
    r.sourceClipPoints = source;
    r.clipPointsOverride = edited;
    return r;
}

// Clip points for a loop between two frame positions. Passing -1 for both gives points that are
// present but hold no loop, which differs from a region with no points at all.
WaveformClipPoints loop (std::int64_t start, std::int64_t end)
{
    WaveformClipPoints points;
    // Far beyond the loop positions used in these tests, the highest of which is 100, so the loops
    // lie inside the sample.
    points.sampleEnd = 1000;
    points.loopStart = start;
    points.loopEnd = end;
    return points;
}

// Builds a main component from fake parts and installs recorders as its operations. Tests change
// the fake page and the shared state, then read back which commands are enabled or what the
// recorders logged.
class CommandRules : public testing::Test
{
protected:
    void SetUp() override
    {
        // The component has to exist first, because the recorders are installed into the command
        // targets it owns.
        main = std::make_unique<MainComponent> (parts.make());
        seams = installRecordingSeams (main->getCommandTargets(), log, state);
    }

    void TearDown() override
    {
        // Destroyed here and not with the fixture's members, so the recorders, the log and the
        // state are all still alive while it goes.
        main.reset();
        // Runs after the component is gone, so that messages posted up to and during its
        // destruction are handled within this test and do not reach the next one.
        EXPECT_TRUE (dialog_test::drainPostedMessages());
    }

    bool enabled (int id) { return main_component_test::commandEnabled (main.get(), id); }

    // Returns names in table order. One test compares that order directly, while the rules test
    // sorts both sides first.
    juce::StringArray enabledCommands()
    {
        juce::StringArray names;
        for (const auto& command : corvane::menu_commands::getCommandTable())
            if (enabled (command.id))
                names.add (command.name);
        return names;
    }

    // Declared first, so it is constructed before the other members of the fixture and destroyed
    // after them.
    SettingsTestFolder settings;
    FakeParts parts;
    // The recorders the seams point at; they outlive the main component.
    std::unique_ptr<RecordingCommands> seams;
    std::unique_ptr<MainComponent> main;
    std::shared_ptr<std::vector<std::string>> log = std::make_shared<std::vector<std::string>>();
    // Shared with the recorders. A test changes the object through this pointer and does not
    // replace it, so the installed operations see the new answers at once.
    std::shared_ptr<SeamState> state = std::make_shared<SeamState>();
};

// Runs a list of page and state arrangements through the same steps and compares the complete set
// of enabled commands, so a command that is wrongly enabled fails a case just as a missing one
// does.
TEST_F (CommandRules, EachRuleFollowsTheStateItNames)
{
    const juce::StringArray always { "New Project", "Open Project", "Save Project", "Save Project As", "Quit", "Zoom In",
                                     "Zoom Out", "Zoom In Horizontally", "Zoom Out Horizontally",
                                     "Zoom In Vertically", "Zoom Out Vertically" };
    // The 17 commands that need a selection. Together with the 11 above they make 28, and a valid
    // selection adds Samples and Advanced Synthesis for 30.
    const juce::StringArray selection { "Copy", "Cut", "Delete", "Automap by Metadata", "Remap Up by 1 Semitone",
                                        "Remap Down by 1 Semitone", "Remap Up by 1 Octave", "Remap Down by 1 Octave",
                                        "Remap Velocities", "Velocity Curve", "Mirror Velocities", "Mirror Notes",
                                        "Pivot On Corner", "Extend", "Extend Horizontally", "Extend Vertically",
                                        "Split at Transients" };
    // Takes its first list by value, so appending leaves the shared lists unchanged for the other
    // cases.
    const auto plus = [] (juce::StringArray a, const juce::StringArray& b)
    {
        a.addArray (b);
        return a;
    };
    // Needed because the expected lists are put together by group while the enabled ones come in
    // table order: Zoom In precedes Copy in the first and follows it in the second.
    const auto sorted = [] (juce::StringArray a)
    {
        a.sort (false);
        return a;
    };

    struct Case
    {
        const char* name;
        // Called by the loop below, after the reset, and not while the list of cases is being
        // built.
        std::function<void()> arrange;
        juce::StringArray expected;
    };

    auto& page = *parts.sampleMap;
    const std::vector<Case> cases = {
        { "nothing loaded", [] {}, always },
        { "two regions selected, no loops",
          [&]
          {
              page.regions = { region(), region() };
              page.selected = { 0, 1 };
          },
          plus (plus (always, selection), { "Samples", "Advanced Synthesis" }) },
        { "an out-of-range index stops Advanced Synthesis only",
          [&]
          {
              page.regions = { region(), region() };
              // With two regions the valid indices are 0 and 1, so 2 names no region. The
              // selection is still not empty, which is enough for the selection commands and
              // Samples.
              page.selected = { 1, 2 };
          },
          plus (plus (always, selection), { "Samples" }) },
        { "one selected region loops (edited points win over imported ones)",
          [&]
          {
              // Region 0 has an edited loop from 10 to 100 over an imported one of -1, -1, and
              // region 1 has the reverse. One looping region among those selected is enough for
              // all three loop commands.
              page.regions = { region (loop (-1, -1), loop (10, 100)), region (loop (50, 60), loop (-1, -1)) };
              page.selected = { 1, 0 };
          },
          plus (plus (always, selection),
                { "Samples", "Advanced Synthesis", "Double Loop Length", "Half Loop Length", "Remove Loop" }) },
        { "a loop of one frame counts; start after end does not",
          [&]
          {
              // Region 1 alone is selected, so its loop from 9 to 8 decides, and the loop commands
              // are absent from the expected list.
              page.regions = { region (loop (7, 7)), region (loop (9, 8)) };
              page.selected = { 1 };
          },
          plus (plus (always, selection), { "Samples", "Advanced Synthesis" }) },
        { "an unselected region's loop does not count",
          [&]
          {
              page.regions = { region (loop (7, 70)), region() };
              page.selected = { 1 };
              state->primaryRegion = 1;
          },
          plus (plus (always, selection), { "Samples", "Advanced Synthesis" }) },
        { "Map Splits follows the primary region only",
          [&]
          {
              page.regions = { region(), region() };
              // The markers sit on region 1, which is also the primary region below. The primary
              // region comes from the shared state and not from the page's selection.
              page.regions.getReference (1).pendingSplitMarkers = { 100, 200 };
              page.selected = { 0, 1 };
              state->primaryRegion = 1;
          },
          plus (plus (always, selection), { "Samples", "Advanced Synthesis", "Map Splits" }) },
        { "splits on a region that is not the primary",
          [&]
          {
              page.regions = { region(), region() };
              page.regions.getReference (1).pendingSplitMarkers = { 100 };
              page.selected = { 0, 1 };
              // Both regions are selected and region 1 has a marker, but the primary region 0 has
              // none, so Map Splits stays out.
              state->primaryRegion = 0;
          },
          plus (plus (always, selection), { "Samples", "Advanced Synthesis" }) },
        { "histories, clipboard, select all and the source SFZ",
          [&]
          {
              // No region is loaded here, so these five commands depend on the answers in the
              // state and not on a selection.
              state->canUndo = state->canRedo = state->canPaste = state->canSelectAll = state->canUpdateSfz = true;
          },
          plus (always, { "Undo", "Redo", "Paste", "Select All", "Update SFZ" }) },
        { "on the Creator page only the always commands and Update SFZ remain",
          [&]
          {
              // Everything the other rules ask for is in place, so the shown page is the one thing
              // that can disable those commands.
              page.regions = { region (loop (1, 2)) };
              page.regions.getReference (0).pendingSplitMarkers = { 1 };
              page.selected = { 0 };
              state->primaryRegion = 0;
              state->canUndo = state->canRedo = state->canPaste = state->canSelectAll = state->canUpdateSfz = true;
              main->setSelectedTab (SampleEditorTabBar::creator);
          },
          plus (always, { "Update SFZ" }) },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        // Each case starts from an empty page, default answers and the Sample Map page, so the
        // order of the cases does not matter.
        page.regions.clear();
        page.selected.clear();
        *state = {};
        // Has to come before arrange, because the Creator case changes the tab as part of its own
        // arrangement.
        main->setSelectedTab (SampleEditorTabBar::sampleMap);
        c.arrange();
        EXPECT_EQ (sorted (enabledCommands()).joinIntoString (", "), sorted (c.expected).joinIntoString (", "));
    }
}

TEST_F (CommandRules, ACommandWithNothingInstalledStaysDisabled)
{
    // Takes the parts as a parameter so that the same conditions can be applied to the fixture's
    // page and later to a second one; the answers go into the shared state both times.
    const auto arrangeEverything = [this] (FakeParts& p)
    {
        p.sampleMap->regions = { region (loop (1, 2)) };
        p.sampleMap->regions.getReference (0).pendingSplitMarkers = { 1 };
        p.sampleMap->selected = { 0 };
        state->canUndo = state->canRedo = state->canPaste = state->canSelectAll = state->canUpdateSfz = true;
        state->primaryRegion = 0;
    };
    arrangeEverything (parts);
    // Shows that this arrangement satisfies every rule at once. Commands missing from the lists
    // below are therefore missing for lack of an operation and not because a rule fails.
    ASSERT_EQ (enabledCommands().size(), 39);

    // The same state with no operation installed: the rules hold, but nothing can run
    // except "Save Samples", which the main component carries out on its page itself,
    // and the project commands, which it carries out itself too.
    FakeParts bare;
    auto made = bare.make();
    // The fakes come with project actions, so they are cleared to leave the component with none
    // supplied from outside.
    made.projectActions = {};
    // The new component is constructed before the assignment destroys the old one. No recorders
    // are installed on it, unlike in SetUp.
    main = std::make_unique<MainComponent> (std::move (made));
    arrangeEverything (bare);
    EXPECT_EQ (enabledCommands().joinIntoString (", "), "New Project, Open Project, Samples, Save Project, Save Project As, Quit");

    // A canvas for the Sample Map page alone: its six zoom commands, and none of them
    // while the Creator page, which has no canvas, is shown.
    RecordingCommands recorder (log, state);
    // A scratch set of targets: the recorder fills all of it, and just the Sample Map canvas is
    // copied to the component, which leaves the other operations absent.
    MainComponentCommandTargets only;
    recorder.installOn (only);
    main->getCommandTargets().sampleMapCanvas = only.sampleMapCanvas;
    EXPECT_EQ (enabledCommands().joinIntoString (", "),
               "New Project, Open Project, Samples, Save Project, Save Project As, Quit, Zoom In, Zoom Out, "
               "Zoom In Horizontally, Zoom Out Horizontally, Zoom In Vertically, Zoom Out Vertically");
    main->setSelectedTab (SampleEditorTabBar::creator);
    for (const int zoom : { 10496, 10497, 10498, 10499, 10500, 10501 })
        EXPECT_FALSE (enabled (zoom)) << zoom;
    main->setSelectedTab (SampleEditorTabBar::sampleMap);

    // Nothing absent ever runs: performing every command records only the zooms.
    log->clear();
    for (const auto& command : corvane::menu_commands::getCommandTable())
    {
        // The File commands are skipped because the component carries out several of them itself,
        // as the first list above shows, even with nothing installed.
        if (juce::String (command.category) != "File")
        {
            // True even when the operation is absent: the result says that the id is a command and
            // a component was given, not that something ran.
            EXPECT_TRUE (corvane::menu_commands::perform (command.id, main.get()));
        }
    }
    for (const auto& line : *log)
        EXPECT_EQ (line.rfind ("mapCanvas.", 0), 0u) << line;
}

// Calls perform directly, without asking whether the command is enabled, and compares what was
// recorded on each of the two pages.
TEST_F (CommandRules, PerformRunsTheOperationOnceAndChecksThePage)
{
    parts.sampleMap->regions = { region (loop (1, 2)), region() };
    parts.sampleMap->selected = { 0, 1 };

    struct Case
    {
        int id;
        const char* onSampleMapPage;
        // Rows with an empty string here are those whose pageCheck is true in the reference table.
        const char* onCreatorPage; // empty: nothing runs there
    };

    // Worked from the table: the zoom commands act on the shown page's canvas, keys
    // by 12 semitones and velocities by 12 steps, negative to zoom in.
    const Case cases[] = {
        { 9477, "project.new", "project.new" },
        { 9478, "project.load", "project.load" },
        { 9472, "samples.save", "samples.save" },
        { 9474, "project.save", "project.save" },
        { 9475, "project.saveAs", "project.saveAs" },
        { 9476, "project.updateSfz", "project.updateSfz" },
        { 4097, "project.quit", "project.quit" },
        { 9480, "map.undo", "" },
        { 9481, "map.redo", "" },
        { 10240, "map.selectAll", "map.selectAll" },
        { 9482, "map.copy", "" },
        { 9483, "map.paste", "" },
        { 9484, "map.cut", "" },
        { 9485, "map.delete", "" },
        { 10496, "mapCanvas.zoomKeys -12.0|mapCanvas.zoomVelocities -12", "creatorCanvas.zoomKeys -12.0|creatorCanvas.zoomVelocities -12" },
        { 10497, "mapCanvas.zoomKeys 12.0|mapCanvas.zoomVelocities 12", "creatorCanvas.zoomKeys 12.0|creatorCanvas.zoomVelocities 12" },
        { 10498, "mapCanvas.zoomKeys -12.0", "creatorCanvas.zoomKeys -12.0" },
        { 10499, "mapCanvas.zoomKeys 12.0", "creatorCanvas.zoomKeys 12.0" },
        { 10500, "mapCanvas.zoomVelocities -12", "creatorCanvas.zoomVelocities -12" },
        { 10501, "mapCanvas.zoomVelocities 12", "creatorCanvas.zoomVelocities 12" },
        { 8222, "samples.automapByMetadata", "" },
        { 8231, "samples.remapUpSemitone", "" },
        { 8232, "samples.remapDownSemitone", "" },
        { 8233, "samples.remapUpOctave", "" },
        { 8234, "samples.remapDownOctave", "" },
        { 8235, "samples.remapVelocities", "" },
        { 8242, "samples.velocityCurve", "" },
        { 8236, "samples.mirrorVelocities", "" },
        { 8237, "samples.mirrorNotes", "" },
        { 8238, "samples.pivotOnCorner", "" },
        { 8239, "samples.extend", "" },
        { 8240, "samples.extendHorizontally", "" },
        { 8241, "samples.extendVertically", "" },
        { 8226, "samples.splitAtTransients", "" },
        { 8227, "samples.mapSplits", "" },
        { 8228, "samples.advancedSynthesis", "" },
        { 8212, "samples.doubleLoopLength", "" },
        { 8213, "samples.halfLoopLength", "" },
        { 8216, "samples.removeLoop", "" },
    };
    // Ties this list to the command table by length, so a new command fails here until it is given
    // a row.
    ASSERT_EQ (std::size (cases), corvane::menu_commands::getCommandTable().size());

    for (const auto tab : { SampleEditorTabBar::sampleMap, SampleEditorTabBar::creator })
    {
        main->setSelectedTab (tab);
        for (const auto& c : cases)
        {
            SCOPED_TRACE (juce::String (c.id) + (tab == SampleEditorTabBar::creator ? " on the Creator page" : ""));
            log->clear();
            // An operation may record into either log, so both are emptied; a leftover line would
            // be counted for the next command.
            parts.log->clear();
            // Performed directly, as the command manager does for an enabled command;
            // the page check still holds on the Creator page.
            EXPECT_TRUE (corvane::menu_commands::perform (c.id, main.get()));
            // Select All shows the difference between rule and page check: it is disabled on the
            // Creator page, but has no page check, so performing it directly there still records
            // map.selectAll.
            const juce::String expected = tab == SampleEditorTabBar::creator ? c.onCreatorPage : c.onSampleMapPage;
            juce::StringArray ran;
            for (const auto& line : *log)
                ran.add (line);
            // The fakes' project actions record into the parts' log.
            for (const auto& line : main_component_test::linesStartingWith (*parts.log, "project."))
                ran.add (line);
            // Comparing the whole joined text also catches an operation that runs twice. Zoom In
            // must give exactly two entries, keys first and then velocities.
            EXPECT_EQ (ran.joinIntoString ("|"), expected);
        }
    }
}

// Sends key presses through JUCE's mapping set, so the default keys, the enabled state and perform
// are exercised together.
TEST_F (CommandRules, DefaultKeysReachTheirCommandsThroughTheKeyMappings)
{
    parts.sampleMap->regions = { region (loop (1, 2)) };
    parts.sampleMap->selected = { 0 };

    juce::ApplicationCommandManager manager;
    CommandTarget target;
    // Set before registering, because the manager asks the target for its command information at
    // that point.
    target.mainComponent = main.get();
    manager.registerAllCommandsForTarget (&target);
    // Makes the manager start its search at this target and not at whichever component has the
    // keyboard focus.
    manager.setFirstCommandTarget (&target);
    // Has to follow the registration, since the mappings are rebuilt from the default keys of the
    // registered commands.
    manager.getKeyMappings()->resetToDefaultMappings();

    const auto cmd = juce::ModifierKeys::commandModifier;
    const auto shift = juce::ModifierKeys::shiftModifier;
    // The letter T appears with three sets of modifiers to show they stay apart: plain zooms keys,
    // shift zooms velocities, and command with shift does both. JUCE ignores case when it compares
    // letter keys, so 't' matches the "T" of the table.
    const struct
    {
        juce::KeyPress key;
        const char* ran;
    } cases[] = {
        { juce::KeyPress (juce::KeyPress::deleteKey), "map.delete" },
        { juce::KeyPress (juce::KeyPress::backspaceKey), "map.delete" },
        { juce::KeyPress ('t'), "mapCanvas.zoomKeys -12.0" },
        { juce::KeyPress ('r'), "mapCanvas.zoomKeys 12.0" },
        { juce::KeyPress ('t', shift, 0), "mapCanvas.zoomVelocities -12" },
        { juce::KeyPress ('r', shift, 0), "mapCanvas.zoomVelocities 12" },
        { juce::KeyPress ('t', juce::ModifierKeys (cmd | shift), 0), "mapCanvas.zoomKeys -12.0|mapCanvas.zoomVelocities -12" },
        { juce::KeyPress ('n', shift, 0), "samples.mirrorNotes" },
        { juce::KeyPress (juce::KeyPress::upKey, shift, 0), "samples.doubleLoopLength" },
        { juce::KeyPress (juce::KeyPress::rightKey, juce::ModifierKeys (cmd | shift), 0), "samples.remapUpSemitone" },
        { juce::KeyPress ('n', cmd, 0), "project.new" },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.key.getTextDescription());
        log->clear();
        EXPECT_TRUE (manager.getKeyMappings()->keyPressed (c.key, main.get()));
        // Handles whatever the key press posted before the log is read, so nothing arrives late
        // and is counted for the next key.
        ASSERT_TRUE (dialog_test::drainPostedMessages());
        juce::StringArray ran;
        for (const auto& line : *log)
            ran.add (line);
        EXPECT_EQ (ran.joinIntoString ("|"), juce::String (c.ran));
    }

    // A disabled command does not run from its key.
    parts.sampleMap->selected.clear();
    log->clear();
    // The same key ran map.delete in the first case above; the selection is what has changed
    // since.
    manager.getKeyMappings()->keyPressed (juce::KeyPress (juce::KeyPress::deleteKey), main.get());
    ASSERT_TRUE (dialog_test::drainPostedMessages());
    EXPECT_TRUE (log->empty());
}
} // namespace
