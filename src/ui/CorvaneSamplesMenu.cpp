/*
 * Builds the Samples menu and routes a chosen id back to its action. One constant table ties each
 * item id to its text and to a pointer to a Callbacks member, and findEntry() is the way into it
 * for both. populateMenu() appends the upper groups and hands the rest to
 * populateAutoLoopAndBelowMenu(); both add their items through addItem(), which picks a command
 * item or a plain one. After a choice, invoke() looks the same id up in the Callbacks it is given.
 * A new item therefore needs an enum value, a Callbacks member, a table row and a place in a
 * builder.
 */
#include "ui/CorvaneSamplesMenu.h"

namespace corvane::samples_menu
{
namespace
{
using Member = std::function<void()> Callbacks::*;

struct ItemEntry
{
    int id;
    const char* text;
    // A pointer to a data member, not to a function object: it selects a field and yields an
    // action only once combined with a particular Callbacks record, so one constant table serves
    // every owner.
    Member member;
};

// In the order of the Callbacks members; the menu order differs for 8223 and 8224.
const ItemEntry itemTable[] = {
    { remapUpSemitone, "Remap Up by 1 Semitone", &Callbacks::onRemapUpSemitone },
    { remapDownSemitone, "Remap Down by 1 Semitone", &Callbacks::onRemapDownSemitone },
    { remapUpOctave, "Remap Up by 1 Octave", &Callbacks::onRemapUpOctave },
    { remapDownOctave, "Remap Down by 1 Octave", &Callbacks::onRemapDownOctave },
    { remapVelocities, "Remap Velocities", &Callbacks::onRemapVelocities },
    { velocityCurve, "Velocity Curve", &Callbacks::onVelocityCurve },
    { mirrorVelocities, "Mirror Velocities", &Callbacks::onMirrorVelocities },
    { mirrorNotes, "Mirror Notes", &Callbacks::onMirrorNotes },
    { pivotOnCorner, "Pivot On Corner", &Callbacks::onPivotOnCorner },
    { extend, "Extend", &Callbacks::onExtend },
    { extendHorizontally, "Extend Horizontally", &Callbacks::onExtendHorizontally },
    { extendVertically, "Extend Vertically", &Callbacks::onExtendVertically },
    { automapByMetadata, "Automap by Metadata", &Callbacks::onAutomapByMetadata },
    { automapByFileName, "Automap by File Name", &Callbacks::onAutomapByFileName },
    { automapByPitchDetection, "Automap by Pitch Detection", &Callbacks::onAutomapByPitchDetection },
    { optimizeMapping, "Optimize Mapping", &Callbacks::onOptimizeMapping },
    { setRootKeyToCentreNote, "Set Root Key to Current Centre Note", &Callbacks::onSetRootKeyToCentreNote },
    { rootKeyWidthOnly, "Root Key Width Only", &Callbacks::onRootKeyWidthOnly },
    { autoFindLoop, "Auto Find Loop", &Callbacks::onAutoFindLoop },
    { quickSetLoop, "Quick Set Loop", &Callbacks::onQuickSetLoop },
    { oneCycleLoop, "One Cycle Loop", &Callbacks::onOneCycleLoop },
    { loopFromSelection, "Loop From Selection", &Callbacks::onLoopFromSelection },
    { searchSelectionForLoop, "Search Selection for Loop", &Callbacks::onSearchSelectionForLoop },
    { doubleLoopLength, "Double Loop Length", &Callbacks::onDoubleLoopLength },
    { halfLoopLength, "Half Loop Length", &Callbacks::onHalfLoopLength },
    { loopEndMinusOneSample, "Set Loop End -1 Sample", &Callbacks::onLoopEndMinusOneSample },
    { loopEndPlusOneSample, "Set Loop End +1 Sample", &Callbacks::onLoopEndPlusOneSample },
    { removeLoop, "Remove Loop", &Callbacks::onRemoveLoop },
    { addOptimizedCrossfade, "Add Optimized Crossfade", &Callbacks::onAddOptimizedCrossfade },
    { removeCrossfade, "Remove Crossfade", &Callbacks::onRemoveCrossfade },
    { setStartToLoopStart, "Set Start to Loop Start", &Callbacks::onSetStartToLoopStart },
    { setEndToLoopEnd, "Set End to Loop End", &Callbacks::onSetEndToLoopEnd },
    { splitAtTransients, "Split at Transients", &Callbacks::onSplitAtTransients },
    { mapSplits, "Map Splits", &Callbacks::onMapSplits },
    { advancedSynthesis, "Advanced Synthesis", &Callbacks::onAdvancedSynthesis },
};

const ItemEntry* findEntry (int itemId)
{
    // The first match wins, so ids must stay unique in the table; a second row with the same id
    // would never be reached. The returned pointer refers to static data and stays valid.
    for (const auto& entry : itemTable)
        if (entry.id == itemId)
            return &entry;
    return nullptr;
}

// Adds one item by the rule of the menu: a command item when a manager is given and
// the item is an application command, else a plain item enabled by its flag (and by
// its action, when the available actions are given).
void addItem (juce::PopupMenu& menu, int itemId, bool flag, juce::ApplicationCommandManager* commandManager,
              const Callbacks* available)
{
    // The flag and the available actions are not consulted on this path. With a manager, 8213
    // becomes a command item while 8214 in the same group still falls through to the plain branch.
    if (commandManager != nullptr && isCommandItem (itemId))
    {
        menu.addCommandItem (commandManager, itemId);
        return;
    }

    bool enabled = flag;
    // This can only turn the item off, never on: 8237 with a true flag but an empty onMirrorNotes
    // ends up disabled, and a false flag stays false whatever the action holds.
    if (available != nullptr)
        if (const auto* action = findAction (itemId, *available); action == nullptr || ! *action)
            enabled = false;

    menu.addItem (itemId, getItemText (itemId), enabled, false);
}
} // namespace

// The result points into the caller's record, so it is valid only as long as that record is. Null
// means an unknown id, while a non-null result may still be an empty function; callers have to
// test both.
const std::function<void()>* findAction (int itemId, const Callbacks& callbacks)
{
    if (const auto* entry = findEntry (itemId))
        return &(callbacks.*(entry->member));
    return nullptr;
}

juce::String getItemText (int itemId)
{
    if (const auto* entry = findEntry (itemId))
        return entry->text;
    return {};
}

// This list is kept by hand, apart from the table. An id left out falls to the default and is
// added as a plain item even when a manager is given.
bool isCommandItem (int itemId)
{
    switch (itemId)
    {
        case doubleLoopLength:
        case halfLoopLength:
        case removeLoop:
        case automapByMetadata:
        case splitAtTransients:
        case mapSplits:
        case advancedSynthesis:
        case remapUpSemitone:
        case remapDownSemitone:
        case remapUpOctave:
        case remapDownOctave:
        case remapVelocities:
        case mirrorVelocities:
        case pivotOnCorner:
        case extend:
        case extendHorizontally:
        case extendVertically:
        case velocityCurve:
            return true;
        default:
            return false;
    }
}

void populateMenu (juce::PopupMenu& menu, const State& state, juce::ApplicationCommandManager* commandManager,
                   const Callbacks* available)
{
    // Capturing by reference is fine because the lambda is used only within this call.
    const auto add = [&] (int id, bool flag)
    { addItem (menu, id, flag, commandManager, available); };

    for (const auto id : { remapUpSemitone, remapDownSemitone, remapUpOctave, remapDownOctave })
        add (id, state.mappingEnabled);
    menu.addSeparator();

    for (const auto id : { remapVelocities, velocityCurve, mirrorVelocities, mirrorNotes, pivotOnCorner })
        add (id, state.mappingEnabled);
    menu.addSeparator();

    for (const auto id : { extend, extendHorizontally, extendVertically })
        add (id, state.mappingEnabled);
    menu.addSeparator();

    // Pitch detection (8224) comes before file name (8223) here: the menu order is set by these
    // lists, not by the ids or the table.
    for (const auto id : { automapByMetadata, automapByPitchDetection, automapByFileName, optimizeMapping,
                           setRootKeyToCentreNote, rootKeyWidthOnly })
        add (id, state.automapEnabled);
    menu.addSeparator();

    // The separator just added divides the two parts, so the loop part must not start with one of
    // its own.
    populateAutoLoopAndBelowMenu (menu, state, commandManager, available);
}

void populateAutoLoopAndBelowMenu (juce::PopupMenu& menu, const State& state,
                                   juce::ApplicationCommandManager* commandManager, const Callbacks* available)
{
    // The same manager and actions apply as in the upper part, so a menu made of this part alone
    // follows the same rules for each item.
    const auto add = [&] (int id, bool flag)
    { addItem (menu, id, flag, commandManager, available); };

    add (autoFindLoop, state.autoLoopEnabled);
    add (quickSetLoop, state.autoLoopEnabled);
    add (oneCycleLoop, state.cycleLoopEnabled);
    add (loopFromSelection, state.loopFromSelectionEnabled);
    add (searchSelectionForLoop, state.searchSelectionEnabled);
    menu.addSeparator();

    // One flag covers all five, but with a manager it reaches only 8214 and 8215, since the other
    // three are then command items.
    for (const auto id : { doubleLoopLength, halfLoopLength, loopEndMinusOneSample, loopEndPlusOneSample, removeLoop })
        add (id, state.loopEditEnabled);
    menu.addSeparator();

    add (addOptimizedCrossfade, state.crossfadeEnabled);
    add (removeCrossfade, state.crossfadeEnabled);
    menu.addSeparator();

    add (setStartToLoopStart, state.loopEditEnabled);
    add (setEndToLoopEnd, state.loopEditEnabled);
    menu.addSeparator();

    add (splitAtTransients, state.splitAtTransientsEnabled);
    add (mapSplits, state.mapSplitsEnabled);
    menu.addSeparator();

    // No separator follows the last item, so a caller that appends more has to add its own.
    add (advancedSynthesis, state.advancedSynthesisEnabled);
}

void invoke (int itemId, const Callbacks& callbacks)
{
    // An id such as 0, which JUCE returns when a menu is dismissed, has no table row and ends here
    // quietly. The action runs in place rather than from a copy, so the Callbacks record must stay
    // alive until it returns.
    if (const auto* action = findAction (itemId, callbacks); action != nullptr && *action)
        (*action)();
}
} // namespace corvane::samples_menu
