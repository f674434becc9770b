#pragma once

#include "creator/CreatorSamplePropertiesPanel.h"
#include "model/SampleMapRegionList.h"
#include "samplemap/SampleMapCanvasController.h"

#include <juce_core/juce_core.h>

#include <optional>

// The arithmetic of editing the Creator's plan: what the cell properties panel shows
// for a selection and what its edits do to the selected cells, the root drag on the
// keyboard strip, the arrow-key moves and Delete, and the selection and captured
// marks a saved workspace restores. Plain functions over the page's arrays; indices
// outside the plan are skipped everywhere. Message thread (the arrays are the page's).
namespace corvane::creator::plan_editing
{
using PropertiesState = CreatorSamplePropertiesPanel::State;

// The cell the panel shows: the primary, else the first selected cell; -1 for none.
int shownCellIndex (const juce::Array<int>& selection, int primary);

// The panel's numbers for a selection: without a shown cell inside the plan, no
// selection and 60, 60, 60, 0, 127; otherwise that cell's root, keys and velocities,
// each marked mixed when another selected cell differs in it. Nothing edited.
PropertiesState panelStateFor (const SampleMapRegionList& regions, const juce::Array<int>& selection, int primary);

// Applies a panel report to the selected cells. A relative step is first limited once
// for the whole selection so that no cell leaves its bounds; an absolute value is
// clamped per cell (the root within the cell's keys, each low at most its high, each
// high at least its low). Members apply in the order root, low key, high key, low
// velocity, high velocity, each seeing the ones before. False when nothing was selected.
bool applyPropertiesEdit (SampleMapRegionList& regions, const juce::Array<int>& selection, const PropertiesState& edit);

// A root-key drag: the step is limited once so that every selected cell with a start
// root stays within 0..127, then each such root becomes its start plus the step. The
// root may leave its cell's keys.
void applyRootKeyDrag (SampleMapRegionList& regions,
                       const juce::Array<int>& selection,
                       int keyDelta,
                       const SampleMapDragStartRoots& startRoots);

enum class ArrowKey
{
    left,
    right,
    up,
    down
};

// The cell an arrow key moves the selection to from the primary cell: left and right
// to the next lower or higher root of all the plan's roots in the same layer, up and
// down to the layer above (while below `velocityLayers`) or below (while at least 2),
// at the same root. The first matching cell in plan order; none when the move is
// impossible or no cell matches.
std::optional<int> arrowKeyTarget (const SampleMapRegionList& regions, int primary, ArrowKey key, int velocityLayers);

// Removes the selected cells inside the plan, highest index first. The number removed.
int removeSelectedCells (SampleMapRegionList& regions, const juce::Array<int>& selection);

// The note and velocity an audition of the selection plays: the shown cell's root and
// its high velocity within 1..127; none without a shown cell inside the plan.
struct Audition
{
    int note = -1;
    int velocity = 0;
};
std::optional<Audition> auditionFor (const SampleMapRegionList& regions, const juce::Array<int>& selection, int primary);

// The first cell in plan order holding the note (and velocity); -1 for none.
int findCellFor (const SampleMapRegionList& regions, int note, int velocity);
int findCellForNoteOnly (const SampleMapRegionList& regions, int note);

// The selection and captured marks a saved workspace restores over `regionCount` cells.
struct RestoredMarks
{
    juce::Array<int> captured; // in saved order, each once
    juce::Array<int> selected; // in saved order, each once, the primary appended when missing
    int primary = -1;          // the saved primary when inside the plan, else the first selected
};
RestoredMarks restoreMarks (int regionCount,
                            const juce::Array<int>& savedCaptured,
                            const juce::Array<int>& savedSelected,
                            int savedPrimary);

// Cell colours (ARGB): selected, else captured, else planned.
juce::Colour cellFillColour (bool selected, bool captured) noexcept;
juce::Colour cellEdgeColour (bool selected, bool captured) noexcept;
} // namespace corvane::creator::plan_editing
