#pragma once

#include "document/SampleMapChange.h"
#include "model/SampleMapRegionList.h"
#include "model/SampleMapUndoState.h"

#include <juce_core/juce_core.h>

#include <array>
#include <functional>
#include <cstdint>
#include <optional>
#include <vector>

// The editable sample map without a window: regions, layers, the per-layer
// selections, the arranger-native templates, the instrument settings and the
// selection (one SampleMapUndoState), the undo and redo histories (whole states that
// share the regions no edit changed, newest last, at most 100 undo steps; a recorded
// step empties the redo history) and
// the region clipboard (copies sharing their audio, never undone or saved).
//
// Every change reaches the rest of the application through commit: one undo step
// (none for an empty change), the edit counter and the map's version (edits of the
// map only), then every observer once. Undo, redo, a gesture's step taken back and
// the emptying of the histories are told the same way. Message thread only.
class SampleMapDocument
{
public:
    class Observer
    {
    public:
        virtual ~Observer() = default;
        // Called once per committed change, after the state and the history are final.
        virtual void sampleMapDocumentChanged (const SampleMapChange& change) = 0;
    };

    // One default layer, shown and active; the instrument at its defaults.
    SampleMapDocument();

    const SampleMapUndoState& getState() const noexcept { return state; }
    // The state as an undo step stores it (instrument values clamped).
    SampleMapUndoState captureSnapshot() const;

    //==============================================================================
    // An edit scope: takes the state before (when undoable), lets the operation change
    // the live state and name what it changed, and hands back the change. Nothing
    // named: an empty change. The live state changes only through an edit.
    //
    // With checks on (see setEditChecks) finish compares the state with the state the
    // edit began from and reports every aspect that changed but was not named.
    class Edit
    {
    public:
        SampleMapUndoState& state() noexcept { return document.state; }
        SampleMapRegionList& clipboard() noexcept { return document.clipboard; }
        // The state when the edit began; empty for an edit that is not undoable.
        const std::optional<SampleMapUndoState>& before() const noexcept { return stateBefore; }
        // Names what changed; region values named here may be any regions' values.
        void changed (std::uint32_t aspects) noexcept
        {
            change.add (aspects);
            if ((aspects & SampleMapChange::regionValues) != 0)
                anyRegionValues = true;
        }
        // Names the region at `index` as one whose values the edit is about to change;
        // called before the change, so it takes the region's place as it still is. An
        // edit that names every region it changes this way (and changes region values
        // no other way) tells its observers which ones (SampleMapChange::changedRegions).
        void changingRegion (int index);
        void reloadPrimaryAudio() noexcept { change.reloadPrimaryAudio = true; }
        // The undo step is recorded under this gesture's rule.
        void inGesture (SampleMapGesture kind) noexcept { gesture = kind; }
        // Records the state the edit began from as an undo step, also when the edit
        // changes nothing else (a command that leaves its step even when the map was
        // already as it makes it).
        void recordStep() noexcept
        {
            change.add (SampleMapChange::history);
            stepRequested = true;
        }
        // What the page sets up on its own (a setting read, audio read from its file, a
        // selection still being made): the observers are told, but no undo step is
        // recorded and the map counts as unedited.
        void noEditOfTheMap() noexcept { change.noEditOfTheMap = true; }
        // A selection still being made (see SampleMapChange::selectionInProgress); no
        // edit of the map.
        void selectionInProgress() noexcept
        {
            change.selectionInProgress = true;
            change.noEditOfTheMap = true;
        }
        // Rewrites the regions the undo and redo histories, an instrument gesture's
        // pending step and the clipboard hold (a sample file saved over: they are to
        // read the kept copy of its earlier audio). `rewrite` returns whether it changed
        // the region. Declares the history, and the clipboard when one of its regions
        // changed.
        void rewriteRegionsOutsideTheMap (const std::function<bool (SampleMapRegion&)>& rewrite);
        // Forgets the state an instrument gesture started from (a new map replaces the
        // one the gesture began on), so that its end records nothing. Declares the
        // history when there was one.
        void forgetPendingInstrumentStep();
        bool hasChanged() const noexcept { return ! change.empty(); }
        SampleMapChange finish();

    private:
        friend class SampleMapDocument;
        Edit (SampleMapDocument& owner, bool undoable);
        SampleMapDocument& document;
        std::optional<SampleMapUndoState> stateBefore;
        // The raw state and clipboard at the start, kept only while checks are on.
        std::optional<SampleMapUndoState> checkedState;
        std::optional<SampleMapRegionList> checkedClipboard;
        std::optional<SampleMapGesture> gesture;
        SampleMapChange change;
        bool stepRequested = false;
        // Region values were named without saying which regions.
        bool anyRegionValues = false;
    };

    // The aspects in which `after` differs from `before` (the clipboards too, when
    // given) that `declared` does not cover. Regions whose values differ need region
    // values or the region set; other regions, another order or another layer of a
    // region the region set; the layer records, the shown and active layers and the
    // arranger-native templates layers or the region set; the selection and its primary
    // region the selection (or the region set, which renumbers it); the per-layer
    // selections any of those three; the instrument settings the instrument; the
    // clipboard the clipboard. Any thread.
    static std::uint32_t undeclaredAspects (const SampleMapUndoState& before, const SampleMapUndoState& after,
                                            std::uint32_t declared,
                                            const SampleMapRegionList* clipboardBefore = nullptr,
                                            const SampleMapRegionList* clipboardAfter = nullptr);

    // Whether every edit's finish checks its declared aspects (on by default in builds
    // with assertions; the tests turn it on), and what hears of an edit that changed
    // more than it declared (the aspects missing); unset: an assertion.
    static void setEditChecks (bool enabled, std::function<void (std::uint32_t missing)> onUndeclared = {});
    static bool areEditChecksEnabled() noexcept;

    Edit beginEdit (bool undoable = true) { return Edit (*this, undoable); }
    // An edit under a gesture's rule; it takes the state before only when the gesture
    // would still record it (so a long drag copies the map once, not at every step).
    Edit beginGestureEdit (SampleMapGesture kind);

    // Applies a finished change: nothing at all when it is empty; else its undo step
    // (by the gesture rule), the edit counter, then every observer. A change that the
    // size limit refuses (see setSizeLimit) is not applied: the map is put back as its
    // undo step holds it, nothing is recorded, nobody is told of a change and the limit's
    // sentence is shown; false then.
    bool commit (SampleMapChange change);

    // The limit every change of the map is held to (the project file's), in the one
    // place every edit passes, so that no command can go around it. `refusal` gives
    // the sentence that refuses the change from the map `before` (a change's undo step)
    // to the map `after` (told what the change names), empty when it may be made;
    // `refused` shows that sentence.
    // Unset: no limit. A change without an undo step (a live preview, a gesture's later
    // steps, what the page sets up on its own) adds nothing to the map and is not held.
    struct SizeLimit
    {
        std::function<juce::String (const SampleMapUndoState& before, const SampleMapUndoState& after, const SampleMapChange& change)> refusal;
        std::function<void (const juce::String& sentence)> refused;
    };
    void setSizeLimit (SizeLimit limit) { sizeLimit = std::move (limit); }

    //==============================================================================
    // Undo and redo swap the live state with the newest step of the other history and
    // tell the observers (no step recorded); false when that history is empty.
    bool undo();
    bool redo();
    bool canUndo() const noexcept { return ! undoStack.isEmpty(); }
    bool canRedo() const noexcept { return ! redoStack.isEmpty(); }
    // Empties both histories and forgets an instrument gesture's pending step, as an
    // edit of the history that the observers are told of (SampleMapChange::historyCleared);
    // nothing when there was nothing to forget. The map itself stays as it is.
    void clearHistory();
    // Each stored step carries its number and the version of the map it holds
    // (SampleMapUndoState::historyStep and mapVersion).
    const juce::Array<SampleMapUndoState>& getUndoStack() const noexcept { return undoStack; }
    const juce::Array<SampleMapUndoState>& getRedoStack() const noexcept { return redoStack; }

    // Every recorded step has a number of its own, never given again in this document,
    // counting up from 1; it keeps it while undo and redo move it between the two
    // histories. The number of the step undo would take back now; 0 when there is none.
    std::uint64_t getNewestUndoStep() const noexcept { return undoStack.isEmpty() ? 0 : undoStack.getLast().historyStep; }
    // Whether undo or redo can still reach the step of that number.
    bool holdsStep (std::uint64_t step) const noexcept;

    // The version of the map as it is now: what the project file keeps of it (regions,
    // layers, templates, the instrument). Every edit of the map (see getEditCount)
    // gives the map a version never given before; undo and redo give back the version
    // of the map the step holds, and a gesture that leaves the map as it found it the
    // version it started from. So two equal versions mean the same map, without
    // comparing it; a map edited back by hand has a new version all the same. The
    // selection, the shown layers and the clipboard have no part in it.
    std::uint64_t getMapVersion() const noexcept { return mapVersion; }

    //==============================================================================
    // Gestures (see SampleMapGesture).
    struct GestureState
    {
        bool active = false;
        bool stepTaken = false;
    };
    void beginGesture (SampleMapGesture kind);
    // Ends the gesture; the instrument panel's records its step now when it changed
    // the instrument (told to the observers as a history change). Another gesture that
    // leaves the map as its step holds it (a drag back to where it started) changed
    // nothing: its step goes, the steps its recording pushed out (the redo history,
    // the oldest undo step of a full history) come back and the edit count returns to
    // where it stood, told to the observers as a history change.
    void endGesture (SampleMapGesture kind);
    bool isGestureActive (SampleMapGesture kind) const noexcept { return gestures[index (kind)].active; }
    // The state an instrument gesture started from, until it ends or another step replaces it.
    const std::optional<SampleMapUndoState>& getPendingInstrumentStep() const noexcept { return pendingInstrumentStep; }

    //==============================================================================
    const SampleMapRegionList& getClipboard() const noexcept { return clipboard; }

    // Bumped by every committed change of what the map holds (regions, layers, the
    // instrument), by undo and redo; the owner's unsaved mark looks again when it moved
    // (the mark itself compares getMapVersion). A change of the selection, of the shown layers or of
    // the clipboard alone is no edit of the map and leaves it alone, as does one that
    // the page sets up on its own (Edit::noEditOfTheMap).
    std::uint64_t getEditCount() const noexcept { return editCount; }

    // Whether a change counts as an edit of the map (see getEditCount).
    static bool isEditOfTheMap (const SampleMapChange& change) noexcept;

    void addObserver (Observer* observer);
    void removeObserver (Observer* observer);

    // Whether two states differ in the instrument settings.
    static bool instrumentDiffers (const SampleMapUndoState& a, const SampleMapUndoState& b);

private:
    // Tests set a document up in place, as no edit path of the application may.
    friend struct SampleMapDocumentTestAccess;

    // What recording one undo step pushed out of the histories.
    struct DisplacedSteps
    {
        juce::Array<SampleMapUndoState> redo;
        juce::Array<SampleMapUndoState> oldestUndo; // oldest first
    };
    // The step a gesture recorded, with what it displaced, while nothing else has
    // changed the histories since.
    struct GestureStep
    {
        bool held = false;
        std::uint64_t historySerial = 0;
        std::uint64_t editCountBefore = 0;
        std::uint64_t mapVersionBefore = 0;
        DisplacedSteps displaced;
    };

    static constexpr size_t index (SampleMapGesture kind) noexcept { return (size_t) kind; }
    // Stores the step under a new number, holding the map of that version.
    DisplacedSteps pushStep (SampleMapUndoState step, std::uint64_t version);
    // Undo (from the undo history to the redo history) or redo.
    bool moveStep (juce::Array<SampleMapUndoState>& from, juce::Array<SampleMapUndoState>& to, SampleMapChange::HistoryMove move);
    // Keeps a gesture's newly recorded step so that its end can take it back.
    void holdGestureStep (SampleMapGesture kind, DisplacedSteps displaced, std::uint64_t editCountBefore,
                          std::uint64_t mapVersionBefore);
    // Whether the map (regions, layers, instrument) is as the step holds it.
    bool mapMatches (const SampleMapUndoState& step) const;
    void notify (const SampleMapChange& change);
    void applySnapshot (SampleMapUndoState snapshot);
    static SampleMapChange wholeStateChange (SampleMapChange::HistoryMove move, std::uint64_t step);
    // What undo or redo changed, from `before` (the map as it was) to the live state.
    SampleMapChange historyChange (const SampleMapUndoState& before, SampleMapChange::HistoryMove move,
                                   std::uint64_t step) const;

    SampleMapUndoState state;
    juce::Array<SampleMapUndoState> undoStack, redoStack;
    std::uint64_t lastStepNumber = 0;
    // The live map's version and the last one given.
    std::uint64_t mapVersion = 1, lastMapVersion = 1;
    SampleMapRegionList clipboard;
    std::array<GestureState, 4> gestures {};
    std::array<GestureStep, 4> gestureSteps {};
    // Moves on at every change of the histories.
    std::uint64_t historySerial = 0;
    std::optional<SampleMapUndoState> pendingInstrumentStep;
    std::uint64_t editCount = 0;
    std::vector<Observer*> observers;
    SizeLimit sizeLimit;

    JUCE_DECLARE_NON_COPYABLE (SampleMapDocument)
};
