/*
 * Works out what edits, drags, arrow keys, deletion and restoring do to a plan, using only the
 * arrays and numbers passed in. No state is kept between calls, and the caller must store results
 * and refresh its display. A selection is a list of positions in the plan, so it goes stale once
 * cells are removed. Edits to several cells run in two passes: the first finds the step that all
 * of them allow, the second applies it, which keeps the cells' spacing.
 */
#include "creator/CreatorPlanEditing.h"
#include "model/SampleMapRegionList.h"

#include <algorithm>
#include <set>

namespace corvane::creator::plan_editing
{
namespace
{
// Also turns away -1, so "no primary" and a stale index take the same path.
bool inPlan (const SampleMapRegionList& regions, int index) noexcept
{
    return index >= 0 && index < regions.size();
}

// The lowest and highest step every selected cell allows for one number.
struct StepBounds
{
    // 127 either way is the widest step between two values in 0..127, so the first narrow() can
    // only tighten it.
    int lowest = -127;
    int highest = 127;

    // Keeps the overlap of the ranges seen so far: -5..7 followed by -2..10 leaves -2..7.
    void narrow (int low, int high) noexcept
    {
        lowest = std::max (lowest, low);
        highest = std::min (highest, high);
    }

    // A root drag can leave roots outside their cells' keys, and the ranges of two such cells may
    // not overlap, leaving lowest above highest. These tests then still return one of the two
    // bounds, a case in which juce::jlimit would assert.
    int clamp (int step) const noexcept
    {
        if (step < lowest)
            return lowest;
        if (step > highest)
            return highest;
        return step;
    }
};
} // namespace

int shownCellIndex (const juce::Array<int>& selection, int primary)
{
    // The primary is returned without checking it against the plan or the list, so callers must
    // test the result.
    if (primary >= 0)
        return primary;
    return selection.isEmpty() ? -1 : selection.getFirst();
}

PropertiesState panelStateFor (const SampleMapRegionList& regions, const juce::Array<int>& selection, int primary)
{
    PropertiesState state;
    state.hasSelection = false;
    state.rootKey = { 60 };
    state.lowKey = { 60 };
    state.highKey = { 60 };
    state.lowVelocity = { 0 };
    state.highVelocity = { 127 };

    const int shown = shownCellIndex (selection, primary);
    // A primary past the end of the plan ends here as no selection, even if the list holds valid
    // cells, because shownCellIndex() doesn't fall back to them.
    if (shown < 0 || shown >= regions.size())
        return state;

    const auto& cell = regions.getReference (shown);
    state.hasSelection = true;
    state.rootKey.value = cell.rootNote;
    state.lowKey.value = cell.lowNote;
    state.highKey.value = cell.highNote;
    state.lowVelocity.value = cell.lowVelocity;
    state.highVelocity.value = cell.highVelocity;

    for (const int index : selection)
    {
        if (! inPlan (regions, index))
            continue;
        const auto& other = regions.getReference (index);
        // Once set, a mixed mark stays set: roots 60, 62, 60 are mixed although the last one
        // agrees. The shown cell may be in the list too, as it never differs from itself.
        state.rootKey.mixed = state.rootKey.mixed || other.rootNote != cell.rootNote;
        state.lowKey.mixed = state.lowKey.mixed || other.lowNote != cell.lowNote;
        state.highKey.mixed = state.highKey.mixed || other.highNote != cell.highNote;
        state.lowVelocity.mixed = state.lowVelocity.mixed || other.lowVelocity != cell.lowVelocity;
        state.highVelocity.mixed = state.highVelocity.mixed || other.highVelocity != cell.highVelocity;
    }
    return state;
}

bool applyPropertiesEdit (SampleMapRegionList& regions, const juce::Array<int>& selection, const PropertiesState& edit)
{
    // Only an empty list gives false. A list whose indices are all outside the plan changes
    // nothing and still returns true.
    if (selection.isEmpty())
        return false;

    // All ranges are measured before any cell changes, since a step fitted to one cell at a time
    // would move the cells by different amounts.
    StepBounds root, lowKey, highKey, lowVelocity, highVelocity;
    for (const int index : selection)
    {
        if (! inPlan (regions, index))
            continue;
        const auto& cell = regions.getReference (index);
        // A cell with keys 58..63 and root 60 allows root steps of -2..3, and low key steps of
        // -58..5.
        root.narrow (cell.lowNote - cell.rootNote, cell.highNote - cell.rootNote);
        lowKey.narrow (-cell.lowNote, cell.highNote - cell.lowNote);
        highKey.narrow (cell.lowNote - cell.highNote, 127 - cell.highNote);
        lowVelocity.narrow (-cell.lowVelocity, cell.highVelocity - cell.lowVelocity);
        highVelocity.narrow (cell.lowVelocity - cell.highVelocity, 127 - cell.highVelocity);
    }

    // With a second cell that allows -1..6, the shared root range is -1..3, so a requested step of
    // 5 moves both roots by 3.
    const int rootStep = root.clamp (edit.rootKey.delta);
    const int lowKeyStep = lowKey.clamp (edit.lowKey.delta);
    const int highKeyStep = highKey.clamp (edit.highKey.delta);
    const int lowVelocityStep = lowVelocity.clamp (edit.lowVelocity.delta);
    const int highVelocityStep = highVelocity.clamp (edit.highVelocity.delta);

    // A relative step is added once per list entry, so the selection must hold each cell only
    // once.
    for (const int index : selection)
    {
        if (! inPlan (regions, index))
            continue;
        auto& cell = regions.getReference (index);

        // An absolute root is held within the keys as they stand before this edit's own key
        // changes.
        if (edit.rootKey.edited)
            cell.rootNote = edit.rootKey.relative ? cell.rootNote + rootStep
                                                  : juce::jlimit (cell.lowNote, cell.highNote, edit.rootKey.value);
        // The limit is the high key before its own edit. With keys 60..64 and absolute edits to 70
        // and 72, the low key stops at 64 and the high key then becomes 72.
        if (edit.lowKey.edited)
            cell.lowNote = edit.lowKey.relative ? cell.lowNote + lowKeyStep : juce::jlimit (0, cell.highNote, edit.lowKey.value);
        if (edit.highKey.edited)
            cell.highNote = edit.highKey.relative ? cell.highNote + highKeyStep
                                                  : juce::jlimit (cell.lowNote, 127, edit.highKey.value);
        if (edit.lowVelocity.edited)
            cell.lowVelocity = edit.lowVelocity.relative ? cell.lowVelocity + lowVelocityStep
                                                         : juce::jlimit (0, cell.highVelocity, edit.lowVelocity.value);
        // An absolute value is held at or above the low velocity just stored, not the one the cell
        // had before the edit.
        if (edit.highVelocity.edited)
            cell.highVelocity = edit.highVelocity.relative ? cell.highVelocity + highVelocityStep
                                                           : juce::jlimit (cell.lowVelocity, 127, edit.highVelocity.value);
    }
    return true;
}

void applyRootKeyDrag (SampleMapRegionList& regions,
                       const juce::Array<int>& selection,
                       int keyDelta,
                       const SampleMapDragStartRoots& startRoots)
{
    int delta = keyDelta;
    for (const int index : selection)
    {
        const auto start = startRoots.find (index);
        if (! inPlan (regions, index) || start == startRoots.end())
            continue;
        // Each cell cuts the step further: with start roots 60 and 120, a step of 10 passes the
        // first and becomes 7 at the second, so both move by 7. For start roots within 0..127
        // every range includes 0, so a later cut can't break an earlier limit.
        delta = juce::jlimit (-start->second, 127 - start->second, delta);
    }

    for (const int index : selection)
    {
        const auto start = startRoots.find (index);
        if (! inPlan (regions, index) || start == startRoots.end())
            continue;
        regions.getReference (index).rootNote = start->second + delta;
    }
}

std::optional<int> arrowKeyTarget (const SampleMapRegionList& regions, int primary, ArrowKey key, int velocityLayers)
{
    if (regions.isEmpty() || ! inPlan (regions, primary))
        return std::nullopt;

    // The set sorts the roots and drops repeats, so neighbours don't depend on plan order: 72, 60,
    // 66, 60 becomes 60, 66, 72.
    std::set<int> roots;
    for (const auto& cell : regions)
        roots.insert (cell.rootNote);

    const auto& from = regions.getReference (primary);
    int targetRoot = from.rootNote;
    int targetLayer = from.layerId;
    // Always found, because the primary cell's own root was inserted above.
    const auto here = roots.find (from.rootNote);

    switch (key)
    {
        case ArrowKey::left:
            // The lowest root has no predecessor, so std::prev must not be reached from it.
            if (here == roots.begin())
                return std::nullopt;
            targetRoot = *std::prev (here);
            break;
        case ArrowKey::right:
            if (std::next (here) == roots.end())
                return std::nullopt;
            targetRoot = *std::next (here);
            break;
        case ArrowKey::up:
            if (from.layerId >= velocityLayers)
                return std::nullopt;
            targetLayer = from.layerId + 1;
            break;
        case ArrowKey::down:
            // Layer 1 is the lowest that can be reached: layer 2 moves to 1, and layer 1 stays
            // put.
            if (from.layerId < 2)
                return std::nullopt;
            targetLayer = from.layerId - 1;
            break;
    }

    // Root and layer must both match. If the neighbouring root has no cell in this layer, the move
    // fails rather than trying a root further on.
    for (int i = 0; i < regions.size(); ++i)
        if (regions.getReference (i).rootNote == targetRoot && regions.getReference (i).layerId == targetLayer)
            return i;
    return std::nullopt;
}

int removeSelectedCells (SampleMapRegionList& regions, const juce::Array<int>& selection)
{
    // Descending order keeps the remaining indices valid: for 1 and 3, removing 1 first would
    // shift the other cell to 2. The set also drops repeats, so no position is removed twice.
    std::set<int, std::greater<>> doomed;
    for (const int index : selection)
        if (inPlan (regions, index))
            doomed.insert (index);

    for (const int index : doomed)
        regions.remove (index);
    return (int) doomed.size();
}

std::optional<Audition> auditionFor (const SampleMapRegionList& regions, const juce::Array<int>& selection, int primary)
{
    const int shown = shownCellIndex (selection, primary);
    if (! inPlan (regions, shown))
        return std::nullopt;
    const auto& cell = regions.getReference (shown);
    // A high velocity of 0 is raised to 1, since a MIDI note-on with velocity 0 means note-off.
    return Audition { cell.rootNote, juce::jlimit (1, 127, cell.highVelocity) };
}

int findCellFor (const SampleMapRegionList& regions, int note, int velocity)
{
    for (int i = 0; i < regions.size(); ++i)
    {
        const auto& cell = regions.getReference (i);
        // Both ends of each range count as inside. Where cells overlap, the one earlier in the
        // plan wins.
        if (cell.lowNote <= note && note <= cell.highNote && cell.lowVelocity <= velocity && velocity <= cell.highVelocity)
            return i;
    }
    return -1;
}

int findCellForNoteOnly (const SampleMapRegionList& regions, int note)
{
    for (int i = 0; i < regions.size(); ++i)
        if (regions.getReference (i).lowNote <= note && note <= regions.getReference (i).highNote)
            return i;
    return -1;
}

RestoredMarks restoreMarks (int regionCount, const juce::Array<int>& savedCaptured, const juce::Array<int>& savedSelected, int savedPrimary)
{
    RestoredMarks marks;
    for (const int index : savedCaptured)
        if (index >= 0 && index < regionCount)
            marks.captured.addIfNotAlreadyThere (index);

    for (const int index : savedSelected)
        if (index >= 0 && index < regionCount)
            marks.selected.addIfNotAlreadyThere (index);

    // With 4 cells, a saved selection of 5, 2, 2 and a primary of 1 give a selection of 2, 1 and
    // primary 1. With a saved primary of 7 instead, the selection is just 2, which becomes the
    // primary.
    if (savedPrimary >= 0 && savedPrimary < regionCount)
    {
        marks.primary = savedPrimary;
        marks.selected.addIfNotAlreadyThere (savedPrimary);
    }
    else if (! marks.selected.isEmpty())
    {
        marks.primary = marks.selected.getFirst();
    }
    return marks;
}

juce::Colour cellFillColour (bool selected, bool captured) noexcept
{
    // Selection is tested first, so a selected cell looks the same whether or not it is captured.
    if (selected)
        return juce::Colour (0x59c88c46u);
    return captured ? juce::Colour (0x594678b4u) : juce::Colour (0x945c242cu);
}

juce::Colour cellEdgeColour (bool selected, bool captured) noexcept
{
    // Same precedence as the fill. In each state the edge has a higher alpha than the fill, so
    // outlines stand out where translucent cells overlap.
    if (selected)
        return juce::Colour (0xb2c88c46u);
    return captured ? juce::Colour (0xb26ea0dcu) : juce::Colour (0xcca85266u);
}
} // namespace corvane::creator::plan_editing
