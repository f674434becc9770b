#pragma once

#include "model/SampleMapUndoState.h"

#include <juce_core/juce_core.h>

#include <cstdint>
#include <optional>
#include <vector>

// The edit gestures of the Sample Map page. Within a gesture only the first commit
// that changes something records an undo step, so a whole drag is one step; the
// instrument panel's gesture instead keeps the state of its start and records it when
// the gesture ends, only when the instrument then differs from it.
enum class SampleMapGesture
{
    canvasEdit,      // a drag of regions or their edges on the canvas
    regionProperty,  // a drag on a row of the region properties
    waveformClip,    // a handle drag in the waveform view
    instrumentPanel, // a drag or click on the instrument panel
};

// What one operation on the sample map document changed, and the undo step it
// carries. Operations build it; SampleMapDocument::commit applies it. An empty change
// (no aspect) is no edit at all: it records nothing and tells nobody.
struct SampleMapChange
{
    enum Aspect : std::uint32_t
    {
        none = 0,
        // Values of existing regions (keys, velocities, clip points, gains...).
        regionValues = 1u << 0,
        // Which regions exist, their order or their layer: a frozen stack layout of
        // the old regions must not be reused.
        regionSet = 1u << 1,
        // The layer records, or which layers are shown and which is active.
        layers = 1u << 2,
        // The region selection or its primary region.
        selection = 1u << 3,
        // Envelope, instrument volume, velocity sensitivity and response, drums mode.
        instrument = 1u << 4,
        // The region clipboard.
        clipboard = 1u << 5,
        // Regions that may lack their audio were added: it is to be loaded.
        regionAudio = 1u << 6,
        // The undo or redo history changed on its own (a step recorded at a gesture's
        // end, or a step an edit records without changing the map).
        history = 1u << 7,
    };

    // Everything of the map: what a loaded project or a state from the history changes.
    static constexpr std::uint32_t wholeMap = regionValues | regionSet | layers | selection | instrument | regionAudio;

    std::uint32_t aspects = none;

    // Where a region was before the change: what its box on the canvas, its stack and
    // its place in the playable map are made from.
    struct RegionPlace
    {
        int index = -1;
        int lowNote = 0, highNote = 0, lowVelocity = 0, highVelocity = 0, rootNote = 0, layerId = 0;

        bool operator== (const RegionPlace&) const = default;
    };
    // With `regionValues`: the regions whose values changed, each once in ascending
    // order, with their places before the change, when the edit named them all
    // (Edit::changingRegion). Empty: any region may have changed. Observers that redo
    // only what those regions touch use regionsNamed(), which also rules out changes
    // of the region set and of the layers.
    std::vector<RegionPlace> changedRegions;
    static RegionPlace placeOf (int index, const SampleMapRegion& region) noexcept
    {
        return { index, region.lowNote, region.highNote, region.lowVelocity, region.highVelocity, region.rootNote, region.layerId };
    }
    // With `selection`: the primary region's audio is to be read again from its file.
    bool reloadPrimaryAudio = false;
    // The state before the operation, when the operation is undoable.
    std::optional<SampleMapUndoState> undoStep;
    // The gesture whose rule records the undo step (none: a step of its own).
    std::optional<SampleMapGesture> gesture;
    // A live preview shown while a prompt is open: told to the observers like any change
    // but no edit of the map (the edit counter stays), since the prompt's end either
    // commits the real edit or puts the map back as it was.
    bool livePreview = false;
    // What the page sets up on its own (Edit::noEditOfTheMap): told to the observers
    // like any change, but no undo step and no edit of the map.
    bool noEditOfTheMap = false;
    // With `selection`: a selection still being made (a marquee being dragged). The
    // canvas shows it; the owner hears of the primary region when it is final.
    bool selectionInProgress = false;
    // Set by commit: the change came from undo or redo.
    bool fromHistory = false;
    // Set by commit: an undo step was recorded for this change.
    bool undoRecorded = false;

    // How the change moved through the history: not at all, or undo took a step back,
    // or redo did one again (set by undo and redo, with fromHistory).
    enum class HistoryMove
    {
        none,
        undo,
        redo,
    };
    HistoryMove historyMove = HistoryMove::none;
    // The number of the step this change recorded (undoRecorded), or that undo took
    // back or redo did again; 0 for none (SampleMapDocument::getNewestUndoStep).
    std::uint64_t historyStep = 0;
    // With `history`: both histories were emptied (SampleMapDocument::clearHistory), so
    // no step known before can be undone or redone any more.
    bool historyCleared = false;

    bool empty() const noexcept { return aspects == none; }
    // Only the values of the regions in changedRegions changed of the map (the
    // selection, the clipboard or the history may have changed beside them).
    bool regionsNamed() const noexcept
    {
        return has (regionValues) && ! has (regionSet | layers) && ! changedRegions.empty();
    }
    bool has (std::uint32_t aspect) const noexcept { return (aspects & aspect) != 0; }
    SampleMapChange& add (std::uint32_t aspect) noexcept
    {
        aspects |= aspect;
        return *this;
    }
};
