#pragma once

#include "model/SampleMapRegionList.h"
#include "project/CreatorPlanSettings.h"

#include <juce_core/juce_core.h>

#include <vector>

// The Creator's capture plan: a grid of key zones by velocity layers built from the
// plan settings and a root anchor note, held as one SampleMapRegion per cell so the
// page can draw and edit it with the sample map's canvas, and handed to a run as a
// list of capture cells. Plain values and functions; message thread in use, but
// nothing here touches shared state.
namespace corvane::creator
{
// One cell of a run, in capture order.
struct CaptureCell
{
    int rootKey = 60;  // the key that is played
    int cellIndex = 0; // position in the capture plan
    int lowVelocity = 0;
    int highVelocity = 127; // the note is played at this velocity
    int regionIndex = 0;    // the plan region the cell was made from (equal to cellIndex)
    int lowKey = 60;
    int highKey = 60;

    bool operator== (const CaptureCell&) const = default;
};

// One key zone: its first and last key and the key that is played for it.
struct NoteZone
{
    int lowKey = 0;
    int highKey = 0;
    int rootKey = 0;

    bool operator== (const NoteZone&) const = default;
};

// One velocity layer, softest first.
struct VelocityLayer
{
    int lowVelocity = 0;
    int highVelocity = 127;

    bool operator== (const VelocityLayer&) const = default;
};

// At most one layer per velocity: more layers could not each get a velocity of their own.
inline constexpr int maximumVelocityLayers = 128;

// The zones of the key range start..end (clamped to 0..127, end at least start):
// blocks of `noteStep` keys (1..12) starting at anchor + m * step for any integer m,
// clipped to the range, from the block that holds the start note up; each zone's
// root is its block's start plus (step - 1) / 2, clamped into the zone.
std::vector<NoteZone> buildNoteZones (const PlanSettings& settings, int rootAnchorNote);

// The velocity layers for a layer count and a curve (-100..100). Each layer's top is
// 127 * f (X / N) rounded, in single precision, with f the identity for curve 0,
// x^k below and 1 - (1 - x)^k above, k = 1 + 3 |curve| / 100; the last layer ends at
// 127. A top never repeats the previous one and always leaves one velocity for each
// layer above it, so every layer holds at least one velocity of its own and none
// passes 127. The count is limited to 1..maximumVelocityLayers.
std::vector<VelocityLayer> buildVelocityLayers (int velocityLayers, int velocityCurveAmount);

// The plan regions in capture order: zones outer (low to high keys, or high to low
// when noteCaptureDirection is not 0), layers inner (soft to loud, or loud to soft
// when velocityCaptureDirection is not 0). Each is a default region with the zone's
// keys and root, the layer's velocities and layerId = layer number from the softest, 1 up.
SampleMapRegionList buildPlanRegions (const PlanSettings& settings, int rootAnchorNote);

// One cell per plan region in array order, every value clamped into 0..127 and each
// high bound at least its low bound.
juce::Array<CaptureCell> buildCapturePlan (const SampleMapRegionList& planRegions);

// What a settings change does to the plan.
struct PlanSettingsChange
{
    bool rebuildsPlan = false; // a field the grid reads differs
    bool movesAnchor = false;  // the note step differs: the anchor may move to the new start note
};
PlanSettingsChange comparePlanSettings (const PlanSettings& held, const PlanSettings& incoming);

// The plan as the Creator page owns it: the settings, the root anchor, the plan
// regions and their selection.
class CapturePlan
{
public:
    // Built from the default settings with the anchor at their start note.
    CapturePlan();

    const PlanSettings& getSettings() const noexcept { return settings; }
    int getRootAnchorNote() const noexcept { return rootAnchorNote; }
    const SampleMapRegionList& getPlanRegions() const noexcept { return planRegions; }
    SampleMapRegionList& getPlanRegions() noexcept { return planRegions; }

    // Rebuilds the regions from the settings and the anchor and selects the first one
    // (or nothing, primary -1, when the plan is empty).
    void refresh();

    // Takes every field of the new settings; a change of a field the grid reads
    // rebuilds the plan, other changes keep the regions, edits included. A new note
    // step moves the anchor to the new start note, unless the anchor lies a whole
    // number of new steps from it (the same blocks); the step the anchor was set for
    // (at construction or by setRootAnchorNote) gives that anchor back, so a step
    // changed and set back gives the plan it had. True when the plan was rebuilt.
    bool applySettings (const PlanSettings& incoming);

    // A project's anchor, clamped to 0..127, for the note step held now; the regions
    // are left as they are.
    void setRootAnchorNote (int note);

    juce::Array<CaptureCell> getCapturePlan() const { return buildCapturePlan (planRegions); }

    juce::Array<int> selectedRegionIndices;
    int selectedRegionIndex = -1;

private:
    void rememberAnchorForStep();

    PlanSettings settings;
    int rootAnchorNote = 36;
    // The anchor set for a note step, given back when that step comes back.
    int anchoredStep = 4;
    int anchorOfStep = 36;
    SampleMapRegionList planRegions;
};
} // namespace corvane::creator
