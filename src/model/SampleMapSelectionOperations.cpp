/*
 * Applies mouse drags to the selected regions and works out which regions are selected.
 * applySelectionDrag pairs each selected region with its state at the start of the drag and hands
 * the pairs to one function per drag mode. Results are computed from that start state plus the
 * total delta, so repeated drag events don't add up. The marquee and click functions edit the
 * index list in place and then derive the primary index from it, so the order of the list matters:
 * its last entry is the fallback primary.
 */
#include "model/SampleMapSelectionOperations.h"
#include "model/SampleMapRegionList.h"

#include "model/SampleMapFieldLimits.h"

#include <algorithm>
#include <vector>

namespace sample_map_selection_operations
{
namespace
{
// Keys and velocities share the one maxValue below, so the build must fail if their limits ever
// differ.
static_assert (sample_map_limits::note.maximum == sample_map_limits::velocity.maximum);
constexpr int maxValue = sample_map_limits::note.maximum; // highest key and velocity

// std::clamp is undefined when low > high, which a damaged region (low above high)
// could produce; this form is defined for every input and equals std::clamp otherwise.
constexpr int clampTo (int value, int low, int high) noexcept
{
    return std::min (std::max (value, low), high);
}

// A region to write and its state at the start of the drag. Both are references, so the region
// list and the start map must not gain or lose entries while participants are in use.
struct Participant
{
    SampleMapRegion& region;
    const SampleMapRegion& start;
};

juce::Array<Participant> collectParticipants (const juce::Array<int>& selectedRegionIndices,
                                              SampleMapRegionList& regions,
                                              const SampleMapDragStartRegions& dragStartRegions)
{
    juce::Array<Participant> participants;
    participants.ensureStorageAllocated (selectedRegionIndices.size());

    for (const int index : selectedRegionIndices)
    {
        // Indices that are out of range or have no start state are skipped, so such regions
        // neither move nor limit how far the others can.
        if (! juce::isPositiveAndBelow (index, regions.size()))
            continue;

        const auto found = dragStartRegions.find (index);
        if (found == dragStartRegions.end())
            continue;

        participants.add ({ regions.getReference (index), found->second });
    }
    return participants;
}

void applyMove (const juce::Array<Participant>& participants, int keyDelta, int velocityDelta)
{
    // The first pass shrinks the deltas to what every participant has room for, so the group keeps
    // its shape. With a maxValue of 127 and high notes of 120 and 100, a key delta of 10 becomes 7
    // for both. Keys and velocities are limited separately, so a group stopped on one axis still
    // slides along the other.
    for (const auto& p : participants)
    {
        const auto& o = p.start;
        keyDelta = keyDelta > 0 ? std::min (keyDelta, maxValue - o.highNote)
                                : std::max (keyDelta, -o.lowNote);
        velocityDelta = velocityDelta > 0 ? std::min (velocityDelta, maxValue - o.highVelocity)
                                          : std::max (velocityDelta, -o.lowVelocity);
    }

    for (const auto& p : participants)
    {
        const auto& o = p.start;
        auto& r = p.region;

        // The width comes from the start state and the high note is derived from the clamped low
        // one, so a move can't stretch or squash a region, even at the border.
        const int keyWidth = o.highNote - o.lowNote;
        r.lowNote = clampTo (o.lowNote + keyDelta, 0, maxValue - keyWidth);
        r.highNote = r.lowNote + keyWidth;
        // The root moves with the keys; it may lie outside them (a sample stretched
        // over keys far from its own pitch) and is only kept a note.
        r.rootNote = clampTo (o.rootNote + (r.lowNote - o.lowNote), 0, maxValue);

        const int velocityWidth = o.highVelocity - o.lowVelocity;
        r.lowVelocity = clampTo (o.lowVelocity + velocityDelta, 0, maxValue - velocityWidth);
        r.highVelocity = r.lowVelocity + velocityWidth;
    }
}

void applyLowKeyEdge (const juce::Array<Participant>& participants, int keyDelta)
{
    // Moving up is limited by the narrowest region, which keeps at least one key. Keys 40-50 and
    // 60-63 with a delta of 5 both move by 3, giving 43-50 and 63-63.
    for (const auto& p : participants)
        keyDelta = keyDelta > 0 ? std::min (keyDelta, p.start.highNote - p.start.lowNote)
                                : std::max (keyDelta, -p.start.lowNote);

    for (const auto& p : participants)
    {
        const auto& o = p.start;
        p.region.lowNote = clampTo (o.lowNote + keyDelta, 0, o.highNote);
        // The opposite edge and the root are written from the start state as well, so the outcome
        // depends on nothing but that state and the delta.
        p.region.highNote = o.highNote;
        p.region.rootNote = clampTo (o.rootNote, 0, maxValue);
    }
}

void applyHighKeyEdge (const juce::Array<Participant>& participants, int keyDelta)
{
    // Mirrors the low edge: upwards the region nearest the top sets the limit, downwards the
    // narrowest. Keys 40-50 and 60-63 with a delta of -8 both move by -3, giving 40-47 and 60-60.
    for (const auto& p : participants)
        keyDelta = keyDelta > 0 ? std::min (keyDelta, maxValue - p.start.highNote)
                                : std::max (keyDelta, p.start.lowNote - p.start.highNote);

    for (const auto& p : participants)
    {
        const auto& o = p.start;
        p.region.lowNote = o.lowNote;
        p.region.highNote = clampTo (o.highNote + keyDelta, o.lowNote, maxValue);
        p.region.rootNote = clampTo (o.rootNote, 0, maxValue);
    }
}

void applyHighVelocityEdge (const juce::Array<Participant>& participants, int velocityDelta)
{
    // Unlike the key edges, each region limits its own delta, so one at its limit doesn't hold
    // back the rest. With a maxValue of 127, highs of 100 and 120 dragged by 20 end at 120 and
    // 127.
    for (const auto& p : participants)
    {
        const auto& o = p.start;
        const int d = velocityDelta > 0 ? std::min (velocityDelta, maxValue - o.highVelocity)
                                        : std::max (velocityDelta, o.lowVelocity - o.highVelocity);
        p.region.lowVelocity = o.lowVelocity;
        p.region.highVelocity = clampTo (o.highVelocity + d, o.lowVelocity, maxValue);
    }
}

void applyLowVelocityEdge (const juce::Array<Participant>& participants, int velocityDelta)
{
    // Limited per region as well: lows of 20 and 5 dragged by -10 end at 10 and 0. Upwards the low
    // edge stops at the region's own high velocity.
    for (const auto& p : participants)
    {
        const auto& o = p.start;
        const int d = velocityDelta <= 0 ? std::max (velocityDelta, -o.lowVelocity)
                                         : std::min (velocityDelta, o.highVelocity - o.lowVelocity);
        p.region.lowVelocity = clampTo (o.lowVelocity + d, 0, o.highVelocity);
        p.region.highVelocity = o.highVelocity;
    }
}

// Positive-area overlap: touching edges and rectangles without area never count.
bool overlapsWithArea (SampleMapCanvasRect a, SampleMapCanvasRect b) noexcept
{
    return a.hasArea() && b.hasArea()
           && a.x < b.getRight() && b.x < a.getRight()
           && a.y < b.getBottom() && b.y < a.getBottom();
}

int lastOrNone (const juce::Array<int>& selection) noexcept
{
    return selection.isEmpty() ? -1 : selection.getLast();
}
} // namespace

void applySelectionDrag (const juce::Array<int>& selectedRegionIndices,
                         SampleMapRegionList& regions,
                         SampleMapDragMode mode,
                         int keyDelta,
                         int velocityDelta,
                         const SampleMapDragStartRegions& dragStartRegions)
{
    const auto participants = collectParticipants (selectedRegionIndices, regions, dragStartRegions);

    switch (mode)
    {
        case SampleMapDragMode::move:
            applyMove (participants, keyDelta, velocityDelta);
            break;
        case SampleMapDragMode::lowKeyEdge:
            applyLowKeyEdge (participants, keyDelta);
            break;
        case SampleMapDragMode::highKeyEdge:
            applyHighKeyEdge (participants, keyDelta);
            break;
        case SampleMapDragMode::highVelocityEdge:
            applyHighVelocityEdge (participants, velocityDelta);
            break;
        case SampleMapDragMode::lowVelocityEdge:
            applyLowVelocityEdge (participants, velocityDelta);
            break;
        // No mode, or an unknown one, leaves the regions as they are.
        case SampleMapDragMode::none:
        default:
            break;
    }
}

void selectRegionsInRectangle (const SampleMapRegionList& regions,
                               juce::Array<int>& selectedRegionIndices,
                               int& primaryRegionIndex,
                               SampleMapCanvasRect marquee,
                               bool additive,
                               bool toggle,
                               const juce::Array<int>* baseSelection,
                               int layerId,
                               const RegionBoundsFunction& getRegionBounds,
                               const RegionFilterFunction& isRegionShown)
{
    // Toggle takes precedence over additive and restarts from the base selection on each call, so
    // a region the marquee has left again returns to its base state. Additive builds on the
    // current list instead, so regions once caught stay selected.
    if (toggle)
    {
        if (baseSelection != nullptr)
            selectedRegionIndices = *baseSelection;
        else
            selectedRegionIndices.clearQuick();
    }
    else if (! additive)
    {
        selectedRegionIndices.clearQuick();
    }

    // A marquee without area picks nothing, but the reset above still stands: a plain one leaves
    // an empty selection.
    const bool marqueeHasArea = marquee.hasArea();

    if (! regions.isEmpty() && marqueeHasArea && getRegionBounds)
    {
        // Membership flags keep a marquee over thousands of regions linear: every
        // drag event recomputes the whole selection.
        const auto numRegions = static_cast<size_t> (regions.size());
        std::vector<char> isSelected (numRegions, 0), isInBase (numRegions, 0), isRemoved (numRegions, 0);
        const auto mark = [numRegions] (std::vector<char>& flags, const juce::Array<int>& indices)
        {
            // The list may hold indices beyond the current regions, so each is checked before it
            // is used as a slot.
            for (const int index : indices)
                if (index >= 0 && static_cast<size_t> (index) < numRegions)
                    flags[static_cast<size_t> (index)] = 1;
        };
        mark (isSelected, selectedRegionIndices);
        if (toggle && baseSelection != nullptr)
            mark (isInBase, *baseSelection);

        // Additions are gathered apart and appended at the end, so existing entries keep their
        // order.
        juce::Array<int> added;
        bool anyRemoved = false;

        for (int index = 0; index < regions.size(); ++index)
        {
            const auto& region = regions.getReference (index);

            // A layer id below 1 means no restriction to a layer.
            if (layerId >= 1 && region.layerId != layerId)
                continue;

            // An unset filter lets every region through. Both cheap tests come before the bounds
            // are asked for.
            if (isRegionShown && ! isRegionShown (index, region))
                continue;

            if (! overlapsWithArea (getRegionBounds (index, region), marquee))
                continue;

            const auto slot = static_cast<size_t> (index);
            // Outside toggle mode these flags are all 0, so nothing is removed. With base 5, 2 and
            // a marquee over 2, 3 and 7, region 2 is taken out and the list becomes 5, 3, 7, with
            // 7 as primary.
            if (isInBase[slot] != 0)
            {
                // The toggle marquee inverts the base selection inside the rectangle.
                isRemoved[slot] = 1;
                isSelected[slot] = 0;
                anyRemoved = true;
            }
            else if (isSelected[slot] == 0)
            {
                isSelected[slot] = 1;
                added.add (index);
            }
        }

        if (anyRemoved)
            selectedRegionIndices.removeIf ([&] (int index)
                                            { return index >= 0 && static_cast<size_t> (index) < numRegions
                                                     && isRemoved[static_cast<size_t> (index)] != 0; });
        selectedRegionIndices.addArray (added);
    }

    // Runs even when no region was tested, so an emptied selection gives a primary of -1 instead
    // of keeping a stale index.
    primaryRegionIndex = lastOrNone (selectedRegionIndices);
}

void setPrimarySelection (juce::Array<int>& selectedRegionIndices,
                          int& primaryRegionIndex,
                          int clickedIndex,
                          bool toggle,
                          int numRegions)
{
    const bool inRange = juce::isPositiveAndBelow (clickedIndex, numRegions);

    if (toggle)
    {
        // A toggle click on no region changes neither the list nor the primary index, whereas a
        // plain click there clears the list and sets the primary to -1.
        if (! inRange)
            return;

        // Removes every copy of the index, because one left over from a duplicate would keep the
        // region selected.
        if (selectedRegionIndices.contains (clickedIndex))
            selectedRegionIndices.removeAllInstancesOf (clickedIndex);
        else
            selectedRegionIndices.add (clickedIndex);
    }
    else
    {
        selectedRegionIndices.clearQuick();
        if (inRange)
            selectedRegionIndices.add (clickedIndex);
    }

    // A region just added becomes primary. One just toggled off hands over to the last entry:
    // taking 4 out of 1, 4, 6 makes 6 primary.
    primaryRegionIndex = selectedRegionIndices.contains (clickedIndex) ? clickedIndex
                                                                       : lastOrNone (selectedRegionIndices);
}
} // namespace sample_map_selection_operations
