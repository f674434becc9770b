// The shared Samples menu: its items, order and separators, the enable flags, the
// command items a command manager turns the application's commands into, and the
// dispatch of an item id to its action.

#include "ui/CorvaneSamplesMenu.h"

#include <gtest/gtest.h>

#include <map>

namespace
{
namespace menu = corvane::samples_menu;

// A popup menu flattened to text, with separators kept in place so that grouping can be compared
// along with order.
struct Listed
{
    juce::StringArray lines;
    int items = 0;
    int separators = 0;
};

// Walks the top level of the menu only; the iterator is not asked to go into submenus.
Listed list (const juce::PopupMenu& popup)
{
    Listed listed;
    for (juce::PopupMenu::MenuItemIterator it (popup); it.next();)
    {
        const auto& item = it.getItem();
        // Separators carry no id or text worth listing, so they are counted apart and do not add
        // to items.
        if (item.isSeparator)
        {
            ++listed.separators;
            listed.lines.add ("----");
            continue;
        }
        ++listed.items;
        // The sign gives the enabled state, then come the id and the text: a disabled item reads
        // "- 8231 Remap Up by 1 Semitone". The suffixes appear only for command items and ticked
        // items, so a line without them also proves the item is plain and unticked.
        listed.lines.add (juce::String (item.isEnabled ? "+ " : "- ") + juce::String (item.itemID) + " " + item.text
                          + (item.commandManager != nullptr ? " (command)" : "") + (item.isTicked ? " (ticked)" : ""));
    }
    return listed;
}

// The menu as the reference lists it, every item plain and disabled.
const char* const allPlainDisabled[] = {
    "- 8231 Remap Up by 1 Semitone",
    "- 8232 Remap Down by 1 Semitone",
    "- 8233 Remap Up by 1 Octave",
    "- 8234 Remap Down by 1 Octave",
    "----",
    "- 8235 Remap Velocities",
    "- 8242 Velocity Curve",
    "- 8236 Mirror Velocities",
    "- 8237 Mirror Notes",
    "- 8238 Pivot On Corner",
    "----",
    "- 8239 Extend",
    "- 8240 Extend Horizontally",
    "- 8241 Extend Vertically",
    "----",
    "- 8222 Automap by Metadata",
    "- 8224 Automap by Pitch Detection",
    "- 8223 Automap by File Name",
    "- 8225 Optimize Mapping",
    "- 8229 Set Root Key to Current Centre Note",
    "- 8230 Root Key Width Only",
    "----",
    "- 8209 Auto Find Loop",
    "- 8210 Quick Set Loop",
    "- 8211 One Cycle Loop",
    "- 8219 Loop From Selection",
    "- 8448 Search Selection for Loop",
    "----",
    "- 8212 Double Loop Length",
    "- 8213 Half Loop Length",
    "- 8214 Set Loop End -1 Sample",
    "- 8215 Set Loop End +1 Sample",
    "- 8216 Remove Loop",
    "----",
    "- 8217 Add Optimized Crossfade",
    "- 8218 Remove Crossfade",
    "----",
    "- 8221 Set Start to Loop Start",
    "- 8220 Set End to Loop End",
    "----",
    "- 8226 Split at Transients",
    "- 8227 Map Splits",
    "----",
    "- 8228 Advanced Synthesis",
};

TEST (SamplesMenu, ListsThirtyFiveItemsInNineGroups)
{
    juce::PopupMenu popup;
    // A default state has every flag off, and a null manager keeps the items plain, which is what
    // the table above expects.
    menu::populateMenu (popup, {}, nullptr);
    const auto listed = list (popup);

    EXPECT_EQ (listed.items, 35);
    EXPECT_EQ (listed.separators, 9);
    juce::StringArray expected (allPlainDisabled, (int) std::size (allPlainDisabled));
    // Joined into one string so that a mismatch shows both menus in full. The 35 items and 9
    // separators make 44 lines.
    EXPECT_EQ (listed.lines.joinIntoString ("\n"), expected.joinIntoString ("\n"));
}

// The shorter menu drops the first 18 items and the 4 separators among and after them, which
// leaves 35 - 18 = 17 items and 9 - 4 = 5 separators. Its first line is an item, so no separator
// may be left at the top.
TEST (SamplesMenu, TheWaveformMenuIsTheLoopPartAlone)
{
    juce::PopupMenu popup;
    menu::populateAutoLoopAndBelowMenu (popup, {}, nullptr);
    const auto listed = list (popup);

    EXPECT_EQ (listed.items, 17);
    EXPECT_EQ (listed.separators, 5);
    EXPECT_EQ (listed.lines[0], "- 8209 Auto Find Loop");
    EXPECT_EQ (listed.lines[listed.lines.size() - 1], "- 8228 Advanced Synthesis");
}

TEST (SamplesMenu, EachFlagEnablesItsItemsAndNoOthers)
{
    using Flag = bool menu::State::*;
    // Each id appears under exactly one flag and the lists add up to all 35 items. A new menu item
    // needs an entry here as well as in the table above.
    const struct
    {
        Flag flag;
        std::vector<int> items;
    } cases[] = {
        { &menu::State::mappingEnabled, { 8231, 8232, 8233, 8234, 8235, 8242, 8236, 8237, 8238, 8239, 8240, 8241 } },
        { &menu::State::automapEnabled, { 8222, 8224, 8223, 8225, 8229, 8230 } },
        { &menu::State::autoLoopEnabled, { 8209, 8210 } },
        { &menu::State::cycleLoopEnabled, { 8211 } },
        { &menu::State::loopFromSelectionEnabled, { 8219 } },
        { &menu::State::searchSelectionEnabled, { 8448 } },
        { &menu::State::loopEditEnabled, { 8212, 8213, 8214, 8215, 8216, 8221, 8220 } },
        { &menu::State::crossfadeEnabled, { 8217, 8218 } },
        { &menu::State::splitAtTransientsEnabled, { 8226 } },
        { &menu::State::mapSplitsEnabled, { 8227 } },
        { &menu::State::advancedSynthesisEnabled, { 8228 } },
    };

    for (const auto& c : cases)
    {
        // A fresh state for each row, so exactly one flag is on.
        menu::State state;
        state.*(c.flag) = true;
        juce::PopupMenu popup;
        menu::populateMenu (popup, state, nullptr);

        std::vector<int> enabled;
        for (juce::PopupMenu::MenuItemIterator it (popup); it.next();)
            if (! it.getItem().isSeparator && it.getItem().isEnabled)
                enabled.push_back (it.getItem().itemID);

        auto expected = c.items;
        // Both sides are sorted, so the ids in a row may be written in menu order.
        std::sort (expected.begin(), expected.end());
        std::sort (enabled.begin(), enabled.end());
        // A pointer to member does not print usefully, so the first id of the row identifies the
        // flag.
        EXPECT_EQ (enabled, expected) << "flag enabling " << c.items.front();
    }
}

TEST (SamplesMenu, AnItemWithoutAnActionIsDisabledWhenTheActionsAreGiven)
{
    menu::State state;
    state.mappingEnabled = true;
    menu::Callbacks callbacks;
    // The flag alone would enable twelve items. With the callbacks passed in, an item also needs
    // its own action, so only Mirror Notes, 8237, remains enabled. The other tests leave this
    // argument out, and there the flags decide alone.
    callbacks.onMirrorNotes = [] {};

    juce::PopupMenu popup;
    menu::populateMenu (popup, state, nullptr, &callbacks);

    std::vector<int> enabled;
    for (juce::PopupMenu::MenuItemIterator it (popup); it.next();)
        if (! it.getItem().isSeparator && it.getItem().isEnabled)
            enabled.push_back (it.getItem().itemID);
    EXPECT_EQ (enabled, std::vector<int> { 8237 });
}

// A command target that knows every registered command of the menu, all enabled
// but Remove Loop.
class Commands final : public juce::ApplicationCommandTarget
{
public:
    // Ends the chain here, so a command is either handled by this target or by none.
    juce::ApplicationCommandTarget* getNextCommandTarget() override { return nullptr; }
    void getAllCommands (juce::Array<juce::CommandID>& ids) override
    {
        for (const int id : { 8212, 8213, 8216, 8222, 8226, 8227, 8228, 8231, 8232, 8233, 8234, 8235, 8236, 8237,
                              8238, 8239, 8240, 8241, 8242 })
            ids.add (id);
    }
    void getCommandInfo (juce::CommandID id, juce::ApplicationCommandInfo& info) override
    {
        // Differs from every text in the menu, so the test can tell whether an item took its name
        // from the command or from the menu's own table.
        info.shortName = "Command " + juce::String (id);
        info.categoryName = "Sample";
        // Remove Loop is the one inactive command, which shows that the enabled state is taken
        // from the command too.
        info.setActive (id != 8216);
    }
    bool perform (const InvocationInfo&) override { return true; }
};

TEST (SamplesMenu, WithACommandManagerTheApplicationCommandsBecomeCommandItems)
{
    // Declared before the manager so that it is destroyed after it; the manager keeps a plain
    // pointer to its target.
    Commands target;
    juce::ApplicationCommandManager manager;
    manager.registerAllCommandsForTarget (&target);
    // Registering only tells the manager the names. The enabled state of a command item comes from
    // the target found for it, so this one has to be set before the menu is filled.
    manager.setFirstCommandTarget (&target);

    juce::PopupMenu popup;
    menu::populateMenu (popup, {}, &manager); // every flag false

    // Keyed by id, so two items sharing an id would merge and the final count would fall short of
    // 35.
    std::map<int, juce::String> seen;
    for (juce::PopupMenu::MenuItemIterator it (popup); it.next();)
        if (! it.getItem().isSeparator)
            seen[it.getItem().itemID] = juce::String (it.getItem().isEnabled ? "+" : "-")
                                        + (it.getItem().commandManager != nullptr ? "command " : "plain ") + it.getItem().text;

    // Command items follow the table (all enabled but 8216), whatever the flags say;
    // "Mirror Notes" stays a plain item, disabled by its flag, though it is a command.
    for (const int id : { 8212, 8213, 8222, 8226, 8227, 8228, 8231, 8232, 8233, 8234, 8235, 8236, 8238, 8239, 8240,
                          8241, 8242 })
        EXPECT_EQ (seen[id], "+command Command " + juce::String (id)) << id;
    // Looking up a missing id inserts an empty string, which then fails the text comparison, so a
    // dropped item is still noticed.
    EXPECT_EQ (seen[8216], "-command Command 8216");
    EXPECT_EQ (seen[8237], "-plain Mirror Notes");
    for (const int id : { 8209, 8210, 8211, 8214, 8215, 8217, 8218, 8219, 8220, 8221, 8223, 8224, 8225, 8229, 8230, 8448 })
        EXPECT_TRUE (seen[id].startsWith ("-plain ")) << id;
    // The checks above look up 17 + 1 + 1 + 16 = 35 different ids, so this size means that the
    // menu holds no item beyond them.
    EXPECT_EQ (seen.size(), 35u);
}

TEST (SamplesMenu, InvokeRunsTheMemberOfTheIdAndNothingElse)
{
    // The member order, by hand from the reference; 8223 (file name) comes before 8224
    // (pitch detection), the reverse of the menu.
    const int memberIds[] = { 8231, 8232, 8233, 8234, 8235, 8242, 8236, 8237, 8238, 8239, 8240, 8241,
                              8222, 8223, 8224, 8225, 8229, 8230, 8209, 8210, 8211, 8219, 8448, 8212,
                              8213, 8214, 8215, 8216, 8217, 8218, 8221, 8220, 8226, 8227, 8228 };

    // Collects the index of each action that ran, not its id. Position i in memberIds belongs to
    // position i in members, so the two arrays must be changed together: index 13, for example,
    // pairs 8223 with onAutomapByFileName.
    std::vector<int> ran;
    menu::Callbacks callbacks;
    std::function<void()>* members[] = {
        &callbacks.onRemapUpSemitone,
        &callbacks.onRemapDownSemitone,
        &callbacks.onRemapUpOctave,
        &callbacks.onRemapDownOctave,
        &callbacks.onRemapVelocities,
        &callbacks.onVelocityCurve,
        &callbacks.onMirrorVelocities,
        &callbacks.onMirrorNotes,
        &callbacks.onPivotOnCorner,
        &callbacks.onExtend,
        &callbacks.onExtendHorizontally,
        &callbacks.onExtendVertically,
        &callbacks.onAutomapByMetadata,
        &callbacks.onAutomapByFileName,
        &callbacks.onAutomapByPitchDetection,
        &callbacks.onOptimizeMapping,
        &callbacks.onSetRootKeyToCentreNote,
        &callbacks.onRootKeyWidthOnly,
        &callbacks.onAutoFindLoop,
        &callbacks.onQuickSetLoop,
        &callbacks.onOneCycleLoop,
        &callbacks.onLoopFromSelection,
        &callbacks.onSearchSelectionForLoop,
        &callbacks.onDoubleLoopLength,
        &callbacks.onHalfLoopLength,
        &callbacks.onLoopEndMinusOneSample,
        &callbacks.onLoopEndPlusOneSample,
        &callbacks.onRemoveLoop,
        &callbacks.onAddOptimizedCrossfade,
        &callbacks.onRemoveCrossfade,
        &callbacks.onSetStartToLoopStart,
        &callbacks.onSetEndToLoopEnd,
        &callbacks.onSplitAtTransients,
        &callbacks.onMapSplits,
        &callbacks.onAdvancedSynthesis,
    };
    // Guards the plain 35 used in both loops. It checks only the callbacks array, so the id array
    // has to be kept at the same length by hand.
    static_assert (std::size (members) == 35);
    for (int i = 0; i < 35; ++i)
        *members[i] = [&ran, i]
        { ran.push_back (i); };

    for (int i = 0; i < 35; ++i)
    {
        ran.clear();
        menu::invoke (memberIds[i], callbacks);
        // Comparing the whole list catches a wrong action as well as an extra one.
        EXPECT_EQ (ran, std::vector<int> { i }) << memberIds[i];
    }

    // Ids of no item, and empty members, do nothing.
    ran.clear();
    // Includes the direct neighbours of real ids: 8243 follows 8242, and 8447 and 8449 surround
    // 8448. A dispatch by range instead of by exact id would fail here.
    for (const int id : { 8200, 9000, 0, -1, 8243, 8447, 8449 })
        menu::invoke (id, callbacks);
    EXPECT_TRUE (ran.empty());
    // The id is valid but its action is empty. Calling an empty std::function throws, so invoke
    // has to test the member first; the test passes simply by not throwing.
    menu::invoke (8222, menu::Callbacks {});
}
} // namespace
