/*
 * Turns the plan settings and a root anchor note into a grid of key zones by velocity layers, then
 * into the cells a run captures. Blocks are cut from the keyboard and the velocity range is split,
 * and the two are crossed into regions whose array order is the capture order. CapturePlan holds
 * settings, anchor, regions and selection together. Rebuilding replaces the regions and resets the
 * selection, while moving the anchor alone leaves both untouched until the next rebuild.
 */
#include "creator/CreatorCapturePlan.h"
#include "model/SampleMapRegionList.h"

#include <cmath>
#include <cstdlib>

namespace corvane::creator
{
namespace
{
// Rounds towards minus infinity, where C++ division rounds towards zero. With anchor 60, start
// note 36 and step 7, -24 / 7 must give -4 so that the first block starts at 32. The built-in -3
// would start it at 39 and leave keys 36 to 38 without a zone.
int floorDivide (int numerator, int denominator) noexcept
{
    const int quotient = numerator / denominator;
    return (numerator % denominator != 0 && ((numerator < 0) != (denominator < 0))) ? quotient - 1 : quotient;
}
} // namespace

std::vector<NoteZone> buildNoteZones (const PlanSettings& settings, int rootAnchorNote)
{
    const int lo = juce::jlimit (0, 127, settings.startMidiNote);
    // Limiting the end from the start upwards keeps the range at one key or more, so the loop
    // below yields at least one zone.
    const int hi = juce::jlimit (lo, 127, settings.endMidiNote);
    const int step = juce::jlimit (1, 12, settings.noteStep);
    const int anchor = juce::jlimit (0, 127, rootAnchorNote);

    std::vector<NoteZone> zones;
    for (int blockStart = anchor + floorDivide (lo - anchor, step) * step; blockStart <= hi; blockStart += step)
    {
        NoteZone zone;
        zone.lowKey = juce::jmax (blockStart, lo);
        zone.highKey = juce::jmin (blockStart + step - 1, hi);
        // The root is taken from the unclipped block, then limited to what is left of it. For
        // block 32..38 clipped to 36..38, the middle key 35 becomes 36.
        zone.rootKey = juce::jlimit (zone.lowKey, zone.highKey, blockStart + (step - 1) / 2);
        zones.push_back (zone);
    }
    return zones;
}

std::vector<VelocityLayer> buildVelocityLayers (int velocityLayers, int velocityCurveAmount)
{
    const int layerCount = juce::jlimit (1, maximumVelocityLayers, velocityLayers);
    const int curve = juce::jlimit (-100, 100, velocityCurveAmount);
    // The curve's sign picks the formula below and its size sets the exponent, from 1 at curve 0
    // to 4 at either end.
    const float k = 1.0f + 3.0f * (float) std::abs (curve) / 100.0f;

    std::vector<VelocityLayer> layers;
    layers.reserve ((size_t) layerCount);
    // Starting one below the range makes the first layer begin at velocity 0. Each later layer
    // begins just above the last top, so there are no gaps or overlaps.
    int previousTop = -1;
    for (int x = 1; x <= layerCount; ++x)
    {
        int top = 127;
        if (x < layerCount)
        {
            const float share = juce::jmin (1.0f, (float) x / (float) layerCount);
            float shaped = share;
            // A negative curve pulls the tops down and a positive one pushes them up. With four
            // layers, the second top is 8 at curve -100, 64 at 0 and 119 at 100.
            if (curve < 0)
                shaped = std::pow (share, k);
            else if (curve > 0)
                shaped = 1.0f - std::pow (1.0f - share, k);

            // Neighbouring tops can round to the same number, and the next line then steps one up.
            // Ten layers at curve -100 round to 0, 0, 1, 3 at first and become 0, 1, 2, 3.
            const int rounded = (int) std::lround (127.0f * shaped);
            top = rounded > previousTop ? juce::jmin (rounded, 127) : previousTop + 1;
            // Leave one velocity for each layer still to come.
            top = juce::jmin (top, 127 - (layerCount - x));
        }
        layers.push_back ({ previousTop + 1, top });
        previousTop = top;
    }
    return layers;
}

SampleMapRegionList buildPlanRegions (const PlanSettings& settings, int rootAnchorNote)
{
    auto zones = buildNoteZones (settings, rootAnchorNote);
    const auto layers = buildVelocityLayers (settings.velocityLayers < 2 ? 1 : settings.velocityLayers,
                                             settings.velocityCurveAmount);

    SampleMapRegionList regions;
    regions.ensureStorageAllocated ((int) (zones.size() * layers.size()));
    const bool highKeysFirst = settings.noteCaptureDirection != 0;
    const bool loudFirst = settings.velocityCaptureDirection != 0;
    const int zoneCount = (int) zones.size();
    const int layerCount = (int) layers.size();
    for (int z = 0; z < zoneCount; ++z)
    {
        const auto& zone = zones[(size_t) (highKeysFirst ? zoneCount - 1 - z : z)];
        for (int l = 0; l < layerCount; ++l)
        {
            // The layer number follows the layer and not the capture order. With three layers
            // captured loud first, the first region of a zone has layerIndex 2 and layerId 3.
            const int layerIndex = loudFirst ? layerCount - 1 - l : l;
            const auto& layer = layers[(size_t) layerIndex];
            SampleMapRegion region;
            region.lowNote = zone.lowKey;
            region.highNote = zone.highKey;
            region.rootNote = zone.rootKey;
            region.lowVelocity = juce::jmax (0, layer.lowVelocity);
            region.highVelocity = juce::jmax (region.lowVelocity, layer.highVelocity);
            region.layerId = layerIndex + 1;
            regions.add (std::move (region));
        }
    }
    return regions;
}

// The regions can be edited through CapturePlan's non-const getter, so their values are limited
// again here. Low bounds come first because the high ones are limited against them: velocities
// 100..90 become 100..100.
juce::Array<CaptureCell> buildCapturePlan (const SampleMapRegionList& planRegions)
{
    juce::Array<CaptureCell> cells;
    cells.ensureStorageAllocated (planRegions.size());
    for (int i = 0; i < planRegions.size(); ++i)
    {
        const auto& region = planRegions.getReference (i);
        CaptureCell cell;
        cell.rootKey = juce::jlimit (0, 127, region.rootNote);
        cell.cellIndex = i;
        cell.lowVelocity = juce::jlimit (0, 127, region.lowVelocity);
        cell.highVelocity = juce::jlimit (cell.lowVelocity, 127, region.highVelocity);
        cell.regionIndex = i;
        cell.lowKey = juce::jlimit (0, 127, region.lowNote);
        cell.highKey = juce::jlimit (cell.lowKey, 127, region.highNote);
        cells.add (cell);
    }
    return cells;
}

// Values are compared as given, before any limiting, so a note step going from 12 to 20 counts as
// a change although both build blocks of 12. Whenever movesAnchor is true, rebuildsPlan is true as
// well.
PlanSettingsChange comparePlanSettings (const PlanSettings& held, const PlanSettings& incoming)
{
    PlanSettingsChange change;
    change.rebuildsPlan = held.startMidiNote != incoming.startMidiNote || held.endMidiNote != incoming.endMidiNote
                          || held.velocityLayers != incoming.velocityLayers || held.noteStep != incoming.noteStep
                          || held.velocityCurveAmount != incoming.velocityCurveAmount
                          || held.noteCaptureDirection != incoming.noteCaptureDirection
                          || held.velocityCaptureDirection != incoming.velocityCaptureDirection;
    change.movesAnchor = held.noteStep != incoming.noteStep;
    return change;
}

CapturePlan::CapturePlan()
{
    // The anchor must be in place before it is remembered and before refresh() builds from it.
    rootAnchorNote = juce::jlimit (0, 127, settings.startMidiNote);
    rememberAnchorForStep();
    refresh();
}

// Ties the anchor to the step held at the time of the call, so settings with another step have to
// be applied first. The new anchor shows in the regions only after a rebuild.
void CapturePlan::setRootAnchorNote (int note)
{
    rootAnchorNote = juce::jlimit (0, 127, note);
    rememberAnchorForStep();
}

void CapturePlan::rememberAnchorForStep()
{
    // Stored after limiting because applySettings() compares it with a limited step.
    anchoredStep = juce::jlimit (1, 12, settings.noteStep);
    anchorOfStep = rootAnchorNote;
}

// Edits made to the regions are lost here, and old selection indices are dropped because they may
// not fit the new grid.
void CapturePlan::refresh()
{
    planRegions = buildPlanRegions (settings, rootAnchorNote);
    selectedRegionIndices.clearQuick();
    if (planRegions.isEmpty())
    {
        selectedRegionIndex = -1;
        return;
    }
    selectedRegionIndices.add (0);
    selectedRegionIndex = 0;
}

bool CapturePlan::applySettings (const PlanSettings& incoming)
{
    // The comparison has to run before the held settings are overwritten, or no difference would
    // be found.
    const auto change = comparePlanSettings (settings, incoming);
    settings = incoming;
    // A new note step anchors the blocks at the start note. Going back to the step the
    // anchor was set for gives that anchor back, so a step changed and set back leaves
    // the plan as it was, whatever the start note. An anchor a whole number of new
    // steps from the start gives the same blocks as the start, so it stays.
    const int start = juce::jlimit (0, 127, settings.startMidiNote);
    const int step = juce::jlimit (1, 12, settings.noteStep);
    // Say anchor 36 was set for step 4 and the start note has since moved to 38. Step 5 gives a
    // remainder of -2, so the anchor becomes 38, and going back to step 4 restores 36. The
    // remembered pair is not updated here, which is what makes the return possible.
    if (change.movesAnchor)
    {
        if (step == anchoredStep)
            rootAnchorNote = anchorOfStep;
        else if ((rootAnchorNote - start) % step != 0)
            rootAnchorNote = start;
    }
    if (change.rebuildsPlan)
        refresh();
    return change.rebuildsPlan;
}
} // namespace corvane::creator
