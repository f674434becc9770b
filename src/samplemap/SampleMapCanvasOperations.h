#pragma once

#include "model/SampleMapLayerState.h"
#include "model/SampleMapRegionList.h"
#include "samplemap/SampleMapCanvasController.h"

#include <juce_graphics/juce_graphics.h>

#include <optional>

// The model arithmetic behind a page's canvas answers: the tilt ramp shown on
// regions, the playable-region search under a note, the root-key marks and drag,
// the duplicate that starts an Alt-drag, the active layer and the region colours.
// Plain functions over the page's arrays; message thread (they change or read
// arrays the page owns).
namespace sample_map_canvas_operations
{
// Region colours (ARGB) of the Sample Map page.
juce::Colour regionFillColour (bool selected) noexcept;
juce::Colour regionEdgeColour (bool selected) noexcept;

// The layer with this id, or null.
const SampleMapLayerState* findLayer (const juce::Array<SampleMapLayerState>& layers, int layerId) noexcept;

// The layer the tilt preview shows: selectedLayerId when above 0, else the last of
// selectedLayerIds; null when that id is -1 or names no layer.
const SampleMapLayerState* findActiveLayer (const juce::Array<SampleMapLayerState>& layers,
                                            int selectedLayerId,
                                            const juce::Array<int>& selectedLayerIds) noexcept;

// The tilt of a layer at a root note, in dB: 0 at the anchor, -tilt at note 0 and
// +tilt at note 127, linear on each side (tilt clamped to -12..12, anchor and root
// to 0..127).
float tiltRampDb (int tiltDb, int anchorNote, int rootNote) noexcept;

// processGainDb plus the tilt ramp of the region's layer; processGainDb alone when
// the layer does not exist.
float regionProcessGainWithTiltDb (const juce::Array<SampleMapLayerState>& layers, const SampleMapRegion& region) noexcept;

// The first region in array order that holds the note (and the velocity, when one is
// given) and may sound: its layer exists, is not note-off triggered, not muted, and
// soloed when any layer is soloed; and no stack is active (activeStack <= 0) or the
// region's stack index + 1 equals activeStack. -1 when none qualifies. The layer
// selection plays no part.
int findPlayableRegionIndex (const SampleMapRegionList& regions,
                             const juce::Array<SampleMapLayerState>& layers,
                             const juce::Array<int>& regionStackIndices,
                             int activeStack,
                             int note,
                             std::optional<int> velocity);

// Whether a selected index naming a region has this root note.
bool isSelectedRootKey (const SampleMapRegionList& regions, const juce::Array<int>& selectedRegionIndices, int note);
// Whether the primary index names a region with this root note.
bool isPrimarySelectedRootKey (const SampleMapRegionList& regions, int primaryRegionIndex, int note);

// Moves the roots of the selected regions present in dragStartRoots to their
// drag-start root + one common delta, limited so that every dragged root stays in
// 0..127. Key ranges and velocities are untouched. Returns the delta applied.
int applyRootKeyDrag (SampleMapRegionList& regions,
                      const juce::Array<int>& selectedRegionIndices,
                      int noteDelta,
                      const SampleMapDragStartRoots& dragStartRoots);

// Whether a root-key drag by noteDelta would move any root: the common delta limited
// as applyRootKeyDrag limits it (over the selected indices in dragStartRoots) is not 0.
bool rootKeyDragChangesRoots (const juce::Array<int>& selectedRegionIndices,
                              int noteDelta,
                              const SampleMapDragStartRoots& dragStartRoots);

// Whether applying a canvas drag (sample_map_selection_operations::applySelectionDrag
// with these arguments) would change the key range, velocity range or root of any
// region. The canvas asks this before the first change of a gesture, so that a press
// that changes nothing opens no undo step. Works on copies of the dragged regions;
// `regions` is left alone.
bool selectionDragChangesRegions (const SampleMapRegionList& regions,
                                  const juce::Array<int>& selectedRegionIndices,
                                  SampleMapDragMode mode,
                                  int noteDelta,
                                  int velocityDelta,
                                  const SampleMapDragStartRegions& dragStartRegions);

// A note played from the screen (the keyboard strip): what the page marks and the
// sampler plays. A note outside 0..127 plays nothing at all; the velocity is kept in
// 1..127.
struct ScreenNote
{
    int note = 0;
    int velocity = 1;
};
std::optional<ScreenNote> screenNoteToPlay (int note, int velocity) noexcept;

// Replaces the selection by copies of the selected regions (all fields, sharing
// sample data) appended to the end of `regions`, in selection order; the primary
// becomes the last copy (-1 when none was made). Invalid indices are dropped. Returns
// false, changing nothing, when the selection is empty.
bool duplicateSelection (SampleMapRegionList& regions,
                         juce::Array<int>& selectedRegionIndices,
                         int& primaryRegionIndex);
} // namespace sample_map_canvas_operations
