/*
 * Exercises the canvas context menu in stages. Regions are written straight into the page and the
 * stack filter is told, then computeContextMenuState turns a selection into enable flags,
 * populateMenu joins those flags with the page's callbacks, and handleContextMenuResult runs an id
 * together with the selection the menu opened for. The last two suites put real menu windows and
 * dialogs on the desktop; these open and close through the message loop, so the tests pump it
 * before judging a result. The dialog tests also reset the dialog and prompt state that outlives a
 * single page.
 */
#include "samplemap/SampleMapPageTestSupport.h"

#include "MessageLoopTestSupport.h"
#include "app/SettingsTestFolder.h"
#include "sampleeditor/SampleMapAutoLoopPromptComponent.h"
#include "sampleeditor/SampleMapCycleLoopPromptComponent.h"
#include "ui/CorvaneDialogStyle.h"
#include "support/SampleMapDocumentTestAccess.h"

#include <gtest/gtest.h>

// The canvas context menu: its enable flags for a selection, the items that stay
// disabled because nothing stands behind them, the dispatch of the chosen id, and the
// independence of two menus opened one after the other.

using corvane::test::SettingsTestFolder;
using sample_map_page_test::makePage;
namespace ids = corvane::samples_menu;

namespace
{
// Clip points for a 1000-frame range, 0 to 999, in which only the loop varies. A loop start of -1
// stands for no loop, the same value that Remove Loop leaves behind.
WaveformClipPoints points (int64_t loopStart, int64_t loopEnd)
{
    return { 0, 999, loopStart, loopEnd, 0, 0, 0 };
}

// A region one key wide whose root is that key. Leaving `edited` empty lets the source points
// count; once `edited` is set it hides them, even when it holds no loop.
SampleMapRegion region (int note, std::optional<WaveformClipPoints> edited, std::optional<WaveformClipPoints> source = {})
{
    SampleMapRegion r;
    r.lowNote = r.highNote = r.rootNote = note;
    r.clipPointsOverride = edited;
    r.sourceClipPoints = source;
    return r;
}

// Which items of the menu built for the state (with the page's actions) are enabled.
std::map<int, bool> enabledItems (const ids::State& state, const ids::Callbacks& callbacks)
{
    juce::PopupMenu menu;
    ids::populateMenu (menu, state, nullptr, &callbacks);
    std::map<int, bool> enabled;
    // The iterator stays on the menu's top level unless asked to descend. Separators carry id 0,
    // so skipping that id leaves the items that can be chosen.
    for (juce::PopupMenu::MenuItemIterator it (menu); it.next();)
        if (it.getItem().itemID != 0)
            enabled[it.getItem().itemID] = it.getItem().isEnabled;
    return enabled;
}
} // namespace

// Each case feeds two inputs: the selection is passed to computeContextMenuState as an argument,
// while the primary region comes from the page itself. That is how a case can have a primary
// region and yet an empty selection.
TEST (SampleMapViewContextMenu, EnableFlagsFollowTheSelection)
{
    SettingsTestFolder folder;
    auto page = makePage();
    struct Case
    {
        const char* name;
        std::vector<SampleMapRegion> regions;
        juce::Array<int> selection;
        int primary; // set directly, -1 for none
        bool any, loop, mapSplits, synthesis;
    };
    // No loop, but one pending split marker, so Map Splits is the sole flag this region can turn
    // on by being primary.
    auto withSplits = region (10, points (-1, -1));
    withSplits.pendingSplitMarkers.add (500);
    // The loop column needs just one selected region with a usable loop, whose start is not
    // negative and whose end is not before it. So 0..0 counts and 9..5 does not, and in the pair
    // case the second region is enough. Edited -1..5 over imported 1..5 gives no loop, because the
    // edited points win.
    const Case cases[] = {
        { "nothing selected", { region (10, points (1, 5)) }, {}, -1, false, false, false, false },
        // Map Splits follows the primary region alone.
        { "nothing selected, primary with splits", { withSplits }, {}, 0, false, false, true, false },
        { "edited loop", { region (10, points (1, 5)) }, { 0 }, 0, true, true, false, true },
        { "imported loop only", { region (10, {}, points (1, 5)) }, { 0 }, 0, true, true, false, true },
        { "edited points clear the imported loop", { region (10, points (-1, 5), points (1, 5)) }, { 0 }, 0, true, false, false, true },
        { "first loopless, second 0..0", { region (10, points (-1, -1)), region (11, points (0, 0)) }, { 0, 1 }, 1, true, true, false, true },
        { "end before start", { region (10, points (9, 5)) }, { 0 }, 0, true, false, false, true },
        { "neither set of points", { region (10, {}) }, { 0 }, 0, true, false, false, true },
        // An index no longer valid keeps Advanced Synthesis off, the rest on.
        { "stale index", { region (10, points (1, 5)) }, { 0, 4 }, 0, true, true, false, false },
    };

    // One page serves all cases, so regions, filter and selection are replaced on every pass and
    // nothing carries over from the case before.
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        sample_map_test::mutableRegions (*page).clearQuick();
        for (const auto& r : c.regions)
            sample_map_test::mutableRegions (*page).add (r);
        page->getStackFilter().noteRegionsReplaced();
        // Selecting the primary region alone is the way to make it primary here. The case's own
        // selection is deliberately not set on the page; it goes in as the argument below.
        page->setSelection (c.primary >= 0 ? juce::Array<int> { c.primary } : juce::Array<int>(), false);

        const auto state = page->getContextMenuCommands().computeContextMenuState (c.selection);
        EXPECT_EQ (state.mappingEnabled, c.any);
        EXPECT_EQ (state.automapEnabled, c.any);
        EXPECT_EQ (state.autoLoopEnabled, c.any);
        EXPECT_EQ (state.cycleLoopEnabled, c.any);
        EXPECT_EQ (state.splitAtTransientsEnabled, c.any);
        // These two flags are expected off in every case, whatever is selected, so they have no
        // column in the table.
        EXPECT_FALSE (state.loopFromSelectionEnabled);
        EXPECT_FALSE (state.searchSelectionEnabled);
        EXPECT_EQ (state.loopEditEnabled, c.loop);
        EXPECT_EQ (state.crossfadeEnabled, c.loop);
        EXPECT_EQ (state.mapSplitsEnabled, c.mapSplits);
        EXPECT_EQ (state.advancedSynthesisEnabled, c.synthesis);
    }
}

// An item can be off because of its flag or because no action stands behind it. Forcing the flags
// on separates the two causes, so an item still disabled here lacks an action.
TEST (SampleMapViewContextMenu, ItemsWithoutAnOperationAreDisabled)
{
    SettingsTestFolder folder;
    auto page = makePage();
    sample_map_test::mutableRegions (*page).add (region (10, points (1, 5)));
    page->getStackFilter().noteRegionsReplaced();
    page->setSelection ({ 0 }, false);

    const auto selection = page->getSelectedRegionIndices();
    auto state = page->getContextMenuCommands().computeContextMenuState (selection);
    // Every flag on, to see which items the page's actions alone leave off.
    state.mapSplitsEnabled = state.advancedSynthesisEnabled = state.loopFromSelectionEnabled = state.searchSelectionEnabled = true;
    // The region's loop 1..5 has already turned on the loop and crossfade flags, so with the four
    // forced above no flag holds an item back.
    const auto enabled = enabledItems (state, page->getContextMenuCommands().makeContextMenuCallbacks (selection));

    for (const int id : { ids::remapUpSemitone, ids::remapDownSemitone, ids::remapUpOctave, ids::remapDownOctave,
                          ids::autoFindLoop, ids::quickSetLoop, ids::oneCycleLoop, ids::doubleLoopLength, ids::halfLoopLength,
                          ids::loopEndMinusOneSample, ids::loopEndPlusOneSample, ids::removeLoop, ids::addOptimizedCrossfade,
                          ids::removeCrossfade, ids::setStartToLoopStart, ids::setEndToLoopEnd, ids::mirrorVelocities,
                          ids::mirrorNotes, ids::pivotOnCorner, ids::extend, ids::extendHorizontally, ids::extendVertically,
                          ids::optimizeMapping, ids::setRootKeyToCentreNote, ids::rootKeyWidthOnly,
                          ids::remapVelocities, ids::velocityCurve, ids::automapByMetadata, ids::automapByFileName,
                          ids::splitAtTransients, ids::mapSplits, ids::automapByPitchDetection, ids::advancedSynthesis })
        EXPECT_TRUE (enabled.at (id)) << ids::getItemText (id);

    // Both flags were forced on, so the missing actions alone disable these. at() throws for an id
    // that is absent, which means the items must be in the menu and greyed out, not left out.
    for (const int id : { ids::loopFromSelection, ids::searchSelectionForLoop })
        EXPECT_FALSE (enabled.at (id)) << ids::getItemText (id);
    // The 33 enabled ids and the 2 disabled ones make 35. A new menu item breaks this count until
    // it is added to one of the two lists.
    EXPECT_EQ (enabled.size(), 35u);
}

TEST (SampleMapViewContextMenu, TheChosenIdRunsThePageOperation)
{
    SettingsTestFolder folder;
    auto page = makePage();
    // The regions sit on keys 40, 50 and 60, each with the loop 100..199 inside 0..999.
    for (int i = 0; i < 3; ++i)
        sample_map_test::mutableRegions (*page).add (region (40 + i * 10, points (100, 199)));
    page->getStackFilter().noteRegionsReplaced();
    page->setSelection ({ 0, 1 }, false);
    // A copy, since `auto` drops any reference; the selection change below therefore cannot reach
    // it.
    const auto atOpening = page->getSelectedRegionIndices();

    // The selection changes while the menu is open: the page operations act on the
    // selection as it is now, "Set End to Loop End" on the one the menu opened for.
    page->setSelection ({ 2 }, false);
    // Regions 0 and 1 move their end from 999 to the loop end 199, while region 2, the one
    // selected now, keeps 999.
    page->getContextMenuCommands().handleContextMenuResult (ids::setEndToLoopEnd, atOpening);
    EXPECT_EQ (page->getRegions()[0].clipPointsOverride->sampleEnd, 199);
    EXPECT_EQ (page->getRegions()[1].clipPointsOverride->sampleEnd, 199);
    EXPECT_EQ (page->getRegions()[2].clipPointsOverride->sampleEnd, 999);

    // The same stale argument is passed, yet the loop goes from region 2 and region 0 keeps its
    // start at 100.
    page->getContextMenuCommands().handleContextMenuResult (ids::removeLoop, atOpening);
    EXPECT_EQ (page->getRegions()[2].clipPointsOverride->loopStart, -1);
    EXPECT_EQ (page->getRegions()[0].clipPointsOverride->loopStart, 100);

    // Region 2 moves from key 60 to 61, and region 0 stays on 40.
    page->getContextMenuCommands().handleContextMenuResult (ids::remapUpSemitone, atOpening);
    EXPECT_EQ (page->getRegions()[2].lowNote, 61);
    EXPECT_EQ (page->getRegions()[0].lowNote, 40);

    // Dismissed, ids without an operation and ids that are no item change nothing.
    const auto undoSteps = page->getUndoStack().size();
    // 0 is the result JUCE reports for a menu closed without a choice. The cast gives the list a
    // single element type.
    for (const int id : { 0, (int) ids::loopFromSelection, 4711 })
        page->getContextMenuCommands().handleContextMenuResult (id, atOpening);
    EXPECT_EQ (page->getUndoStack().size(), undoSteps);
    EXPECT_EQ (page->getSelectedRegionIndices(), juce::Array<int> ({ 2 }));
}

// Popup menus close when another window takes the focus: this test runs on a display
// of its own (tests/CMakeLists.txt), and its suite stays out of the thread-test
// patterns there, which would run it on the shared display as well.
TEST (SampleMapCanvasMenuWindows, ASecondMenuOutlivesTheFirstOnesCompletionOnADisplayOfItsOwn)
{
    SettingsTestFolder folder;
    auto page = makePage();
    page->setBounds (0, 0, 1200, 800);
    page->addToDesktop (0);
    page->setVisible (true);
    for (int i = 0; i < 2; ++i)
        sample_map_test::mutableRegions (*page).add (region (40 + i * 10, points (100, 199)));
    page->getStackFilter().noteRegionsReplaced();

    // The windows on the desktop that came after those in `before`.
    auto& desktop = juce::Desktop::getInstance();
    // Takes a snapshot of the desktop's top-level components. Comparing a later snapshot with it
    // finds a menu's window, which the test has no other handle to.
    const auto windows = [&desktop]
    {
        juce::Array<juce::Component*> all;
        for (int i = 0; i < desktop.getNumComponents(); ++i)
            all.add (desktop.getComponent (i));
        return all;
    };
    const auto newWindow = [&] (const juce::Array<juce::Component*>& before) -> juce::Component*
    {
        for (auto* c : windows())
            if (! before.contains (c))
                return c;
        return nullptr;
    };

    page->setSelection ({ 0 }, false);
    const auto beforeFirst = windows();
    page->getContextMenuCommands().showContextMenu ({ 100, 100 });
    auto& holder = page->getContextMenuCommands().getContextMenuHolder();
    ASSERT_NE (holder.menu, nullptr);
    const auto first = holder.generation;
    // Turns null by itself when the window is deleted, which the wait after the dismissal relies
    // on. A plain pointer would dangle there.
    juce::Component::SafePointer<juce::Component> firstWindow;
    ASSERT_TRUE (message_loop_test::pumpUntil ([&]
                                               { return (firstWindow = newWindow (beforeFirst)) != nullptr; }));

    page->setSelection ({ 1 }, false);
    const auto beforeSecond = windows();
    page->getContextMenuCommands().showContextMenu ({ 300, 300 });
    ASSERT_NE (holder.menu, nullptr);
    // Each opening raises the generation by one, even though the first menu is still on screen.
    EXPECT_EQ (holder.generation, first + 1);
    // Kept only to compare addresses later: the holder must still own this very menu after the
    // first one has completed.
    const auto* second = holder.menu.get();
    juce::Component::SafePointer<juce::Component> secondWindow;
    ASSERT_TRUE (message_loop_test::pumpUntil ([&]
                                               { return (secondWindow = newWindow (beforeSecond)) != nullptr; }));

    // Both menus are open. The first one is dismissed: its completion must leave the
    // second one open and held.
    ASSERT_NE (firstWindow, nullptr);
    // Ends the first menu with result 0, as if dismissed, without touching the second.
    firstWindow->exitModalState (0);
    EXPECT_TRUE (message_loop_test::pumpUntil ([&]
                                               { return firstWindow == nullptr; }));
    // The window can vanish before its completion has been delivered. Draining the queue first
    // ensures that a late completion has had its chance to disturb the holder when the next line
    // looks.
    EXPECT_TRUE (message_loop_test::drainPostedMessages());
    EXPECT_EQ (holder.menu.get(), second);
    EXPECT_NE (secondWindow, nullptr);

    juce::PopupMenu::dismissAllActiveMenus();
    // Now the completion belongs to the menu being held, so this time the holder must let go of
    // it.
    EXPECT_TRUE (message_loop_test::pumpUntil ([&]
                                               { return holder.menu == nullptr; }));
    // Nothing was chosen: the selection and the regions are as they were.
    EXPECT_EQ (page->getSelectedRegionIndices(), juce::Array<int> ({ 1 }));
    EXPECT_TRUE (page->getUndoStack().isEmpty());
    page->removeFromDesktop();
}

namespace
{
// Gives each prompt test a page with three looped regions and no dialogs open. Batch work is
// replaced by a recorder that notes its title, so a test can tell whether any was started.
class SampleMapViewContextMenuPrompts : public testing::Test
{
protected:
    void SetUp() override
    {
        // The shutdown flag, the tracked dialogs and the remembered prompt values live outside the
        // page, so an earlier test could have left them changed.
        corvane::ui::dialog_style::setApplicationShuttingDown (false);
        corvane::ui::dialog_style::closeTrackedDialogs();
        corvane::autoloop_prompt_state::values() = {};
        page = makePage();
        page->setBounds (0, 0, 900, 600);
        for (int i = 0; i < 3; ++i)
            sample_map_test::mutableRegions (*page).add (region (48 + i, points (100, 199)));
        page->getStackFilter().noteRegionsReplaced();
        page->getLoopCommands().loopBatchLauncher = [this] (const juce::String& title, SampleMapLoopCommands::LoopBatchWork, auto)
        {
            launchedTitles.add (title);
        };
    }

    void TearDown() override
    {
        corvane::ui::dialog_style::closeTrackedDialogs();
        corvane::autoloop_prompt_state::values() = {};
        // What closing posted runs before the next test.
        message_loop_test::drainPostedMessages();
    }

    // The one open dialog's title and content.
    std::pair<juce::String, juce::Component*> openDialog()
    {
        const auto open = corvane::ui::dialog_style::getOpenDialogs();
        // Anything other than exactly one open dialog gives an empty title and a null content, so
        // a second dialog fails the caller's checks just as a missing one does.
        if (open.size() != 1)
            return {};
        auto* dialog = dynamic_cast<juce::DialogWindow*> (open.front());
        return dialog != nullptr ? std::make_pair (dialog->getName(), dialog->getContentComponent())
                                 : std::make_pair (juce::String(), (juce::Component*) nullptr);
    }

    // Declared before the page, so it is set up first and destroyed after the page.
    SettingsTestFolder folder;
    std::unique_ptr<SampleMapView> page;
    juce::StringArray launchedTitles;
};
} // namespace

TEST_F (SampleMapViewContextMenuPrompts, TheLoopItemsOpenThePromptsForTheSelectionAtTheClick)
{
    struct Case
    {
        int id;
        const char* title;
        const char* button; // "" for the one-cycle prompt
    };
    const Case cases[] = {
        { ids::autoFindLoop, "Auto Find Loop", "Search" },
        { ids::quickSetLoop, "Quick Set Loop", "Set" },
        { ids::oneCycleLoop, "One Cycle Loop", "" },
    };

    // Each pass selects regions 0 and 2, runs the id as the menu would, and identifies the prompt
    // by its title and content type. The two auto-loop items share one component and differ in the
    // confirm button's text.
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.title);
        page->setSelection ({ 0, 2 }, false);
        const auto atOpening = page->getSelectedRegionIndices();
        page->getContextMenuCommands().handleContextMenuResult (c.id, atOpening);

        const auto [title, content] = openDialog();
        EXPECT_EQ (title, juce::String (c.title));
        ASSERT_NE (content, nullptr);
        if (juce::String (c.button).isNotEmpty())
        {
            auto* prompt = dynamic_cast<SampleMapAutoLoopPromptComponent*> (content);
            ASSERT_NE (prompt, nullptr);
            EXPECT_EQ (prompt->getConfirmButton().getButtonText(), juce::String (c.button));
        }
        else
        {
            EXPECT_NE (dynamic_cast<SampleMapCycleLoopPromptComponent*> (content), nullptr);
        }
        corvane::ui::dialog_style::closeTrackedDialogs();
        // Dialogs go away through the message loop. The next pass must not start until this one is
        // gone, or openDialog would find two and return nothing.
        ASSERT_TRUE (message_loop_test::pumpUntil ([]
                                                   { return corvane::ui::dialog_style::getOpenDialogs().empty(); },
                                                   3000));
    }

    // The auto-loop prompts need the selection the menu opened for: with none, nothing opens.
    page->setSelection ({}, false);
    page->getContextMenuCommands().handleContextMenuResult (ids::quickSetLoop, {});
    page->getContextMenuCommands().handleContextMenuResult (ids::oneCycleLoop, {});
    EXPECT_TRUE (corvane::ui::dialog_style::getOpenDialogs().empty());
    // No prompt was confirmed in this test, so opening and closing them must not have launched any
    // batch work.
    EXPECT_TRUE (launchedTitles.isEmpty());
}
