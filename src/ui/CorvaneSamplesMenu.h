#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

// The one definition of the Samples menu: its items, their ids and order, their
// separators and their enabling. The menu bar shows it with the application's
// command manager (so that the items that are application commands become command
// items); the sample-map canvas and the waveform view show it in their context
// menus without one, where every item is a plain item and a choice arrives at
// invoke() with the owner's Callbacks.
//
// Message thread only. The builders keep nothing between calls.
namespace corvane::samples_menu
{
// Item ids; they share one integer space with the application's command ids.
enum ItemId : int
{
    autoFindLoop = 8209,
    quickSetLoop = 8210,
    oneCycleLoop = 8211,
    doubleLoopLength = 8212,
    halfLoopLength = 8213,
    loopEndMinusOneSample = 8214,
    loopEndPlusOneSample = 8215,
    removeLoop = 8216,
    addOptimizedCrossfade = 8217,
    removeCrossfade = 8218,
    loopFromSelection = 8219,
    setEndToLoopEnd = 8220,
    setStartToLoopStart = 8221,
    automapByMetadata = 8222,
    automapByFileName = 8223,
    automapByPitchDetection = 8224,
    optimizeMapping = 8225,
    splitAtTransients = 8226,
    mapSplits = 8227,
    advancedSynthesis = 8228,
    setRootKeyToCentreNote = 8229,
    rootKeyWidthOnly = 8230,
    remapUpSemitone = 8231,
    remapDownSemitone = 8232,
    remapUpOctave = 8233,
    remapDownOctave = 8234,
    remapVelocities = 8235,
    mirrorVelocities = 8236,
    mirrorNotes = 8237,
    pivotOnCorner = 8238,
    extend = 8239,
    extendHorizontally = 8240,
    extendVertically = 8241,
    velocityCurve = 8242,
    searchSelectionForLoop = 8448,
};

// The enable flags of the plain items, each false by default.
struct State
{
    bool mappingEnabled = false;
    bool automapEnabled = false;
    bool autoLoopEnabled = false;
    bool cycleLoopEnabled = false;
    bool loopFromSelectionEnabled = false;
    bool searchSelectionEnabled = false;
    bool loopEditEnabled = false;
    bool crossfadeEnabled = false;
    bool splitAtTransientsEnabled = false;
    bool mapSplitsEnabled = false;
    bool advancedSynthesisEnabled = false;
};

// One action per item; any of them may be empty.
struct Callbacks
{
    std::function<void()> onRemapUpSemitone;
    std::function<void()> onRemapDownSemitone;
    std::function<void()> onRemapUpOctave;
    std::function<void()> onRemapDownOctave;
    std::function<void()> onRemapVelocities;
    std::function<void()> onVelocityCurve;
    std::function<void()> onMirrorVelocities;
    std::function<void()> onMirrorNotes;
    std::function<void()> onPivotOnCorner;
    std::function<void()> onExtend;
    std::function<void()> onExtendHorizontally;
    std::function<void()> onExtendVertically;
    std::function<void()> onAutomapByMetadata;
    std::function<void()> onAutomapByFileName;
    std::function<void()> onAutomapByPitchDetection;
    std::function<void()> onOptimizeMapping;
    std::function<void()> onSetRootKeyToCentreNote;
    std::function<void()> onRootKeyWidthOnly;
    std::function<void()> onAutoFindLoop;
    std::function<void()> onQuickSetLoop;
    std::function<void()> onOneCycleLoop;
    std::function<void()> onLoopFromSelection;
    std::function<void()> onSearchSelectionForLoop;
    std::function<void()> onDoubleLoopLength;
    std::function<void()> onHalfLoopLength;
    std::function<void()> onLoopEndMinusOneSample;
    std::function<void()> onLoopEndPlusOneSample;
    std::function<void()> onRemoveLoop;
    std::function<void()> onAddOptimizedCrossfade;
    std::function<void()> onRemoveCrossfade;
    std::function<void()> onSetStartToLoopStart;
    std::function<void()> onSetEndToLoopEnd;
    std::function<void()> onSplitAtTransients;
    std::function<void()> onMapSplits;
    std::function<void()> onAdvancedSynthesis;
};

// Appends the whole menu: the remap, velocity and mirror, extend, and automap and
// root-key groups, each followed by a separator, then the loop part. With a command
// manager the items that are application commands become command items, whose
// text, shortcut and enabled state come from the command table; every other item
// is a plain item enabled by its flag.
//
// `available`, when given, also disables each plain item whose action in it is
// empty, so that an item with nothing behind it cannot be chosen.
void populateMenu (juce::PopupMenu& menu, const State& state, juce::ApplicationCommandManager* commandManager,
                   const Callbacks* available = nullptr);

// Appends the loop part alone, from "Auto Find Loop" to "Advanced Synthesis".
void populateAutoLoopAndBelowMenu (juce::PopupMenu& menu, const State& state,
                                   juce::ApplicationCommandManager* commandManager,
                                   const Callbacks* available = nullptr);

// Runs the action of the item; nothing for an empty action or an id that is not
// one of the 35 items. It does not look at any State: the caller decides whether a
// disabled item may arrive.
void invoke (int itemId, const Callbacks& callbacks);

// The action of the item in the record, or null for an id that is not an item.
const std::function<void()>* findAction (int itemId, const Callbacks& callbacks);

// Whether the item is also an application command (and so a command item when a
// command manager is given). "Mirror Notes" is not, although its key is.
bool isCommandItem (int itemId);

// The item's text, or empty for an id that is not an item.
juce::String getItemText (int itemId);
} // namespace corvane::samples_menu
