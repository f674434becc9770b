/*
 * Answers questions about the page's region and layer arrays, and edits regions in two functions:
 * applyRootKeyDrag and duplicateSelection. Nothing is kept between calls, so the caller passes the
 * arrays, selection and drag-start values each time. Selections are positions in the region list,
 * checked against its size before a region is read. The two drag predicates answer in advance what
 * a drag would do, so their limits must stay the same as those of the drag itself.
 */
#include "samplemap/SampleMapCanvasOperations.h"
#include "model/SampleMapRegionList.h"
#include "model/SampleMapFieldLimits.h"
#include "model/SampleMapLayerTilt.h"

namespace sample_map_canvas_operations
{
namespace
{
// The upper bound is applied last, so it wins if low exceeds high.
constexpr int clampTo (int value, int low, int high) noexcept
{
    return std::min (std::max (value, low), high);
}
} // namespace

juce::Colour regionFillColour (bool selected) noexcept
{
    // The top byte is alpha: 0x59 is 89 of 255, about 35 percent, selected or not, so what lies
    // beneath shows through.
    return juce::Colour (selected ? 0x59c88c46u : 0x594678b4u);
}

juce::Colour regionEdgeColour (bool selected) noexcept
{
    return juce::Colour (selected ? 0xb2c88c46u : 0xb26ea0dcu);
}

// The first match wins if an id occurs twice. The pointer refers into the array, so it must not be
// kept across a change to it.
const SampleMapLayerState* findLayer (const juce::Array<SampleMapLayerState>& layers, int layerId) noexcept
{
    for (const auto& layer : layers)
        if (layer.id == layerId)
            return &layer;
    return nullptr;
}

const SampleMapLayerState* findActiveLayer (const juce::Array<SampleMapLayerState>& layers,
                                            int selectedLayerId,
                                            const juce::Array<int>& selectedLayerIds) noexcept
{
    // Zero and negative ids both count as no single selection: 0 with the list {3, 7} looks up
    // layer 7.
    const int id = selectedLayerId > 0 ? selectedLayerId
                                       : (selectedLayerIds.isEmpty() ? -1 : selectedLayerIds.getLast());
    return findLayer (layers, id);
}

float tiltRampDb (int tiltDb, int anchorNote, int rootNote) noexcept
{
    return sampleMapLayerTiltGainDb (tiltDb, anchorNote, rootNote);
}

float regionProcessGainWithTiltDb (const juce::Array<SampleMapLayerState>& layers, const SampleMapRegion& region) noexcept
{
    const auto* layer = findLayer (layers, region.layerId);
    if (layer == nullptr)
        return region.processGainDb;
    // The tilt is taken at the root, not across the key range: -3 dB in a layer tilted 6 dB with
    // its anchor at 60 gives 3 dB at root 127.
    return region.processGainDb + tiltRampDb (layer->tiltDb, layer->anchorNote, region.rootNote);
}

int findPlayableRegionIndex (const SampleMapRegionList& regions,
                             const juce::Array<SampleMapLayerState>& layers,
                             const juce::Array<int>& regionStackIndices,
                             int activeStack,
                             int note,
                             std::optional<int> velocity)
{
    // Solo has to be known over all layers before any region is judged. A layer both soloed and
    // muted still silences the unsoloed ones.
    bool anySoloed = false;
    for (const auto& layer : layers)
        anySoloed = anySoloed || layer.solo;

    for (int i = 0; i < regions.size(); ++i)
    {
        const auto& region = regions.getReference (i);
        if (note < region.lowNote || note > region.highNote)
            continue;
        if (velocity.has_value() && (*velocity < region.lowVelocity || *velocity > region.highVelocity))
            continue;

        const auto* layer = findLayer (layers, region.layerId);
        if (layer == nullptr || layer->noteOffTrigger || layer->mute || (anySoloed && ! layer->solo))
            continue;

        if (activeStack > 0)
        {
            // The stack list runs parallel to the regions and counts from 0, while activeStack
            // counts from 1: entry 0 matches activeStack 1. A region without an entry is passed
            // over.
            if (! juce::isPositiveAndBelow (i, regionStackIndices.size()) || regionStackIndices[i] + 1 != activeStack)
                continue;
        }
        return i;
    }
    return -1;
}

bool isSelectedRootKey (const SampleMapRegionList& regions, const juce::Array<int>& selectedRegionIndices, int note)
{
    for (const int index : selectedRegionIndices)
        if (juce::isPositiveAndBelow (index, regions.size()) && regions.getReference (index).rootNote == note)
            return true;
    return false;
}

bool isPrimarySelectedRootKey (const SampleMapRegionList& regions, int primaryRegionIndex, int note)
{
    return juce::isPositiveAndBelow (primaryRegionIndex, regions.size())
           && regions.getReference (primaryRegionIndex).rootNote == note;
}

// The limit must be settled over the whole selection before any root is written, or earlier roots
// would move further than later ones. Starts 10 and 120 with a delta of 20: the first allows 20,
// the second only 7, so the roots become 17 and 127 and 7 is returned.
int applyRootKeyDrag (SampleMapRegionList& regions,
                      const juce::Array<int>& selectedRegionIndices,
                      int noteDelta,
                      const SampleMapDragStartRoots& dragStartRoots)
{
    int delta = noteDelta;
    for (const int index : selectedRegionIndices)
    {
        const auto found = dragStartRoots.find (index);
        if (found != dragStartRoots.end())
            delta = clampTo (delta, -found->second, sample_map_limits::note.maximum - found->second);
    }

    for (const int index : selectedRegionIndices)
    {
        if (! juce::isPositiveAndBelow (index, regions.size()))
            continue;
        const auto found = dragStartRoots.find (index);
        // Counts from the drag-start root, not the current one, so repeated calls during a drag
        // don't add up.
        if (found != dragStartRoots.end())
            regions.getReference (index).rootNote = found->second + delta;
    }
    return delta;
}

std::optional<ScreenNote> screenNoteToPlay (int note, int velocity) noexcept
{
    // A bad note is refused rather than clamped, which would sound a different key; a velocity of
    // 0 is raised to 1.
    if (! sample_map_limits::note.contains (note))
        return std::nullopt;
    return ScreenNote { note, sample_map_limits::noteOnVelocity.clamp (velocity) };
}

bool rootKeyDragChangesRoots (const juce::Array<int>& selectedRegionIndices,
                              int noteDelta,
                              const SampleMapDragStartRoots& dragStartRoots)
{
    // Without this flag, a nonzero delta with no dragged root would count as a change.
    bool anyRoot = false;
    int delta = noteDelta;
    for (const int index : selectedRegionIndices)
    {
        const auto found = dragStartRoots.find (index);
        if (found != dragStartRoots.end())
        {
            anyRoot = true;
            // A start root of 127 dragged by 5 is limited to 0 here, so the answer is false.
            delta = clampTo (delta, -found->second, sample_map_limits::note.maximum - found->second);
        }
    }
    return anyRoot && delta != 0;
}

bool selectionDragChangesRegions (const SampleMapRegionList& regions,
                                  const juce::Array<int>& selectedRegionIndices,
                                  SampleMapDragMode mode,
                                  int noteDelta,
                                  int velocityDelta,
                                  const SampleMapDragStartRegions& dragStartRegions)
{
    if (mode == SampleMapDragMode::none || (noteDelta == 0 && velocityDelta == 0))
        return false;

    // The dragged regions under indices 0..n-1 of a scratch array, so the model's own
    // drag rule decides (its common clamps over the whole selection included).
    SampleMapRegionList scratch;
    juce::Array<int> scratchSelection;
    juce::Array<int> sourceIndices;
    SampleMapDragStartRegions scratchStart;
    for (const int index : selectedRegionIndices)
    {
        if (! juce::isPositiveAndBelow (index, regions.size()))
            continue;
        const auto found = dragStartRegions.find (index);
        if (found == dragStartRegions.end())
            continue;
        // The size before the add is the index the copy is about to get, so this and the next line
        // must come before scratch.add. A selection of {7, 2} becomes 0 and 1, with sourceIndices
        // holding {7, 2} for the way back.
        scratchStart.emplace (scratch.size(), found->second);
        scratchSelection.add (scratch.size());
        sourceIndices.add (index);
        scratch.add (regions.getReference (index));
    }

    sample_map_selection_operations::applySelectionDrag (scratchSelection, scratch, mode, noteDelta, velocityDelta, scratchStart);

    for (int i = 0; i < scratch.size(); ++i)
    {
        // Compares with the regions as they are now, not with their drag-start values. Both lists
        // grew together, so the unchecked read is in range.
        const auto& before = regions.getReference (sourceIndices.getUnchecked (i));
        const auto& after = scratch.getReference (i);
        if (before.lowNote != after.lowNote || before.highNote != after.highNote
            || before.lowVelocity != after.lowVelocity || before.highVelocity != after.highVelocity
            || before.rootNote != after.rootNote)
            return true;
    }
    return false;
}

bool duplicateSelection (SampleMapRegionList& regions,
                         juce::Array<int>& selectedRegionIndices,
                         int& primaryRegionIndex)
{
    if (selectedRegionIndices.isEmpty())
        return false;

    // The loop needs its own copy, as the selection is emptied and refilled with the new indices.
    const auto sources = selectedRegionIndices;
    selectedRegionIndices.clearQuick();
    primaryRegionIndex = -1;

    for (const int index : sources)
    {
        if (! juce::isPositiveAndBelow (index, regions.size()))
            continue;
        // Copy first: add() may reallocate the storage the reference points into.
        const SampleMapRegion copy = regions.getReference (index);
        regions.add (copy);
        // With five regions and {1, 3} selected, the copies land at 5 and 6, which become the
        // selection, with 6 as primary.
        selectedRegionIndices.add (regions.size() - 1);
    }

    primaryRegionIndex = selectedRegionIndices.isEmpty() ? -1 : selectedRegionIndices.getLast();
    // True says the selection was replaced, even when no copy was made and it is now empty.
    return true;
}
} // namespace sample_map_canvas_operations
