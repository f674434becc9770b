/*
 * Checks three ways of working on a selection: dragging keys and velocities, sweeping a rectangle
 * over the map, and clicking. The functions under test change the lists and the primary index
 * handed to them, so a table row can hold the whole state before and after. A drag reads the
 * copies made at its start and writes the result into the regions, while the rectangle tests
 * supply bounds by region index. A primary of -1 goes with an empty selection.
 */
#include "model/SampleMapSelectionOperations.h"
#include "model/SampleMapRegionList.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace
{
namespace sel = sample_map_selection_operations;

// The five numbers of a region that the drag tests compare. { 10, 20, 0, 127, 15 } means keys 10
// to 20, velocities 0 to 127 and root 15.
struct Zone
{
    int lowNote, highNote, lowVelocity, highVelocity, rootNote;

    bool operator== (const Zone&) const = default;
};

// Lets gtest print a failing zone in words; without it the report would show only the bytes of the
// struct.
std::ostream& operator<< (std::ostream& os, const Zone& z)
{
    return os << "keys " << z.lowNote << ".." << z.highNote << " vel " << z.lowVelocity << ".."
              << z.highVelocity << " root " << z.rootNote;
}

// The layer matters only to the rectangle tests, so the drag tests leave it at its default.
SampleMapRegion makeRegion (const Zone& z, int layerId = 1)
{
    SampleMapRegion r;
    r.lowNote = z.lowNote;
    r.highNote = z.highNote;
    r.lowVelocity = z.lowVelocity;
    r.highVelocity = z.highVelocity;
    r.rootNote = z.rootNote;
    r.layerId = layerId;
    return r;
}

Zone zoneOf (const SampleMapRegion& r)
{
    return { r.lowNote, r.highNote, r.lowVelocity, r.highVelocity, r.rootNote };
}

// The deltas are what the pointer asks for, and expected is what remains after the limits. It
// needs one zone for each starting zone, in the same order.
struct DragCase
{
    const char* name;
    std::vector<Zone> zones;
    SampleMapDragMode mode;
    int keyDelta;
    int velocityDelta;
    std::vector<Zone> expected;
};

// Every region selected, drag-start copies taken from the regions as they are.
TEST (SampleMapSelectionDrag, MovesAndEdgesLandWhereTheArithmeticSays)
{
    using M = SampleMapDragMode;
    // Moves and key edges share one delta, cut to what each selected region allows: with a high
    // key at 125, +10 becomes +2 and 10..20 lands on 12..22. Velocity edges are limited region by
    // region: +20 takes 100 to 120 and 120 to 127. In a move the root follows the cut delta and is
    // clamped by itself, without holding back the keys. An edge drag leaves the root where it is,
    // even outside the keys.
    const DragCase cases[] = {
        { "move +10 stops both at the top", { { 10, 20, 0, 127, 15 }, { 120, 125, 0, 127, 122 } }, M::move, 10, 0, { { 12, 22, 0, 127, 17 }, { 122, 127, 0, 127, 124 } } },
        { "move -15 stops both at the bottom", { { 10, 20, 0, 127, 15 }, { 120, 125, 0, 127, 122 } }, M::move, -15, 0, { { 0, 10, 0, 127, 5 }, { 110, 115, 0, 127, 112 } } },
        { "move: root follows the keys", { { 60, 64, 0, 127, 62 } }, M::move, 3, 0, { { 63, 67, 0, 127, 65 } } },
        { "move: a root above the range moves with it", { { 60, 64, 0, 127, 70 } }, M::move, 3, 0, { { 63, 67, 0, 127, 73 } } },
        { "move: a root below the range moves with it", { { 60, 64, 0, 127, 50 } }, M::move, 3, 0, { { 63, 67, 0, 127, 53 } } },
        // The keys have room for +10, the root (125) only for +2: it stops at the last note.
        { "move: a root pushed past 127 stays at 127", { { 100, 110, 0, 127, 125 } }, M::move, 10, 0, { { 110, 120, 0, 127, 127 } } },
        { "move: a root pushed below 0 stays at 0", { { 10, 20, 0, 127, 3 } }, M::move, -8, 0, { { 2, 12, 0, 127, 0 } } },
        { "move: two regions, roots inside and outside, one delta",
          { { 30, 40, 0, 127, 35 }, { 50, 52, 0, 127, 90 } },
          M::move,
          -6,
          0,
          { { 24, 34, 0, 127, 29 }, { 44, 46, 0, 127, 84 } } },
        { "move velocities up by a common delta", { { 0, 0, 0, 63, 0 }, { 1, 1, 64, 120, 1 } }, M::move, 0, 10, { { 0, 0, 7, 70, 0 }, { 1, 1, 71, 127, 1 } } },
        { "move velocities down by a common delta", { { 0, 0, 5, 63, 0 }, { 1, 1, 64, 120, 1 } }, M::move, 0, -20, { { 0, 0, 0, 58, 0 }, { 1, 1, 59, 115, 1 } } },
        { "move both axes at once", { { 40, 44, 20, 40, 42 } }, M::move, -4, 7, { { 36, 40, 27, 47, 38 } } },
        { "move a full-width region cannot move", { { 0, 127, 0, 127, 60 } }, M::move, 5, -5, { { 0, 127, 0, 127, 60 } } },
        { "low-key edge +5 limited by the narrower region", { { 40, 50, 0, 127, 44 }, { 45, 47, 0, 127, 46 } }, M::lowKeyEdge, 5, 0, { { 42, 50, 0, 127, 44 }, { 47, 47, 0, 127, 46 } } },
        { "low-key edge -8 limited by the lowest region", { { 5, 10, 0, 127, 7 }, { 20, 30, 0, 127, 25 } }, M::lowKeyEdge, -8, 0, { { 0, 10, 0, 127, 7 }, { 15, 30, 0, 127, 25 } } },
        { "low-key edge leaves a root outside the range", { { 60, 70, 0, 127, 61 } }, M::lowKeyEdge, 5, 0, { { 65, 70, 0, 127, 61 } } },
        { "high-key edge +5 limited by the top", { { 40, 50, 0, 127, 45 }, { 60, 125, 0, 127, 60 } }, M::highKeyEdge, 5, 0, { { 40, 52, 0, 127, 45 }, { 60, 127, 0, 127, 60 } } },
        { "high-key edge -5 limited by the narrower region", { { 40, 42, 0, 127, 42 }, { 60, 70, 0, 127, 70 } }, M::highKeyEdge, -5, 0, { { 40, 40, 0, 127, 42 }, { 60, 68, 0, 127, 70 } } },
        { "key edges ignore the velocity delta", { { 40, 50, 10, 20, 45 } }, M::highKeyEdge, 1, 30, { { 40, 51, 10, 20, 45 } } },
        { "high-velocity edge +20: each region on its own", { { 0, 0, 0, 100, 0 }, { 1, 1, 0, 120, 1 } }, M::highVelocityEdge, 0, 20, { { 0, 0, 0, 120, 0 }, { 1, 1, 0, 127, 1 } } },
        { "high-velocity edge -30 stops at the low edge", { { 0, 0, 50, 60, 0 }, { 1, 1, 0, 100, 1 } }, M::highVelocityEdge, 0, -30, { { 0, 0, 50, 50, 0 }, { 1, 1, 0, 70, 1 } } },
        { "high-velocity edge ignores the key delta", { { 10, 20, 0, 100, 15 } }, M::highVelocityEdge, 9, 5, { { 10, 20, 0, 105, 15 } } },
        { "low-velocity edge -20: each region on its own", { { 0, 0, 10, 100, 0 }, { 1, 1, 30, 40, 1 } }, M::lowVelocityEdge, 0, -20, { { 0, 0, 0, 100, 0 }, { 1, 1, 10, 40, 1 } } },
        { "low-velocity edge +20 stops at the high edge", { { 0, 0, 10, 100, 0 }, { 1, 1, 30, 40, 1 } }, M::lowVelocityEdge, 0, 20, { { 0, 0, 30, 100, 0 }, { 1, 1, 40, 40, 1 } } },
        { "no mode changes nothing", { { 10, 20, 0, 127, 15 } }, M::none, 5, 5, { { 10, 20, 0, 127, 15 } } },
        { "unknown mode changes nothing", { { 10, 20, 0, 127, 15 } }, static_cast<M> (9), 5, 5, { { 10, 20, 0, 127, 15 } } },
    };

    for (const auto& c : cases)
    {
        SampleMapRegionList regions;
        juce::Array<int> selection;
        SampleMapDragStartRegions starts;
        for (const auto& zone : c.zones)
        {
            // The size before the add is the index the region is about to get, so the copy and the
            // selection entry must be made before the region goes in.
            starts[regions.size()] = makeRegion (zone);
            selection.add (regions.size());
            regions.add (makeRegion (zone));
        }

        sel::applySelectionDrag (selection, regions, c.mode, c.keyDelta, c.velocityDelta, starts);

        // Stops here on a mismatch, since the loop indexes the expected zones by region.
        ASSERT_EQ (regions.size(), static_cast<int> (c.expected.size())) << c.name;
        for (int i = 0; i < regions.size(); ++i)
            EXPECT_EQ (zoneOf (regions[i]), c.expected[static_cast<size_t> (i)]) << c.name << ", region " << i;
    }
}

TEST (SampleMapSelectionDrag, EveryStepStartsFromTheDragStartCopies)
{
    const Zone start { 60, 64, 20, 40, 62 };
    SampleMapRegionList regions { makeRegion (start) };
    const SampleMapDragStartRegions starts { { 0, makeRegion (start) } };

    // A drag into the wall and back: the region follows the pointer, with no memory of the clamp.
    for (const int delta : { 30, 70, 90, 10 })
        sel::applySelectionDrag ({ 0 }, regions, SampleMapDragMode::move, delta, -delta, starts);

    // Only the last step, +10 keys and -10 velocity, counts, and it is taken from the starting
    // zone: 60..64 gives 70..74 and 20..40 gives 10..30. The step of +70 had been cut to +63, and
    // none of that may remain.
    EXPECT_EQ (zoneOf (regions[0]), (Zone { 70, 74, 10, 30, 72 }));

    sel::applySelectionDrag ({ 0 }, regions, SampleMapDragMode::move, 0, 0, starts);
    EXPECT_EQ (zoneOf (regions[0]), start);
}

// A root outside the keys that meets the last note on the way keeps no trace of it.
TEST (SampleMapSelectionDrag, ARootStoppedAtTheLastNoteIsWholeAgainWhenTheDragComesBack)
{
    // The keys have room for +17 but the root only for +2, so a move of +10 stops the root and not
    // the keys.
    const Zone start { 100, 110, 0, 127, 125 };
    SampleMapRegionList regions { makeRegion (start) };
    const SampleMapDragStartRegions starts { { 0, makeRegion (start) } };

    sel::applySelectionDrag ({ 0 }, regions, SampleMapDragMode::move, 10, 0, starts);
    EXPECT_EQ (zoneOf (regions[0]), (Zone { 110, 120, 0, 127, 127 }));
    // Counted from the starting root, 125 - 4 is 121. Counted from the root stopped at 127 it
    // would be 123, which is how a drag built on the previous step would show.
    sel::applySelectionDrag ({ 0 }, regions, SampleMapDragMode::move, -4, 0, starts);
    EXPECT_EQ (zoneOf (regions[0]), (Zone { 96, 106, 0, 127, 121 }));
    sel::applySelectionDrag ({ 0 }, regions, SampleMapDragMode::move, 0, 0, starts);
    EXPECT_EQ (zoneOf (regions[0]), start);
}

TEST (SampleMapSelectionDrag, OnlySelectedRegionsWithADragStartCopyTakePart)
{
    SampleMapRegionList regions { makeRegion ({ 10, 10, 0, 127, 10 }), makeRegion ({ 20, 20, 0, 127, 20 }),
                                  makeRegion ({ 126, 126, 0, 127, 126 }) };
    // Region 1 is selected but has no copy; region 2 has a copy but is not selected,
    // so its nearness to the top does not limit the others; index 7 does not exist.
    const SampleMapDragStartRegions starts { { 0, regions[0] }, { 2, regions[2] }, { 7, regions[0] } };

    // Region 2 at key 126 would allow only +1, so region 0 reaching 15 proves that it was left out
    // of the limit. Index 7 has a copy but no region and -3 has neither; both are passed over.
    sel::applySelectionDrag ({ 0, 1, 7, -3 }, regions, SampleMapDragMode::move, 5, 0, starts);

    EXPECT_EQ (regions[0].lowNote, 15);
    EXPECT_EQ (regions[1].lowNote, 20);
    EXPECT_EQ (regions[2].lowNote, 126);
}

// Canvas rectangles are given per region, so hits do not depend on a layout.
struct MarqueeCase
{
    const char* name;
    juce::Array<int> selectionBefore;
    // Left, top, width and height. The rectangle { 120, 10, 10, 10 } starts where region 1 ends,
    // at 100 + 20, and so only touches it.
    SampleMapCanvasRect marquee;
    bool additive;
    bool toggle;
    // The selection that a toggling sweep inverts. An empty optional is handed on as a null
    // pointer.
    std::optional<juce::Array<int>> base;
    int layerId;
    juce::Array<int> expectedSelection;
    int expectedPrimary;
};

TEST (SampleMapMarquee, SelectsTheRegionsTheRectangleOverlaps)
{
    // 0 and 2 lie in the marquee (0,0)-(100,100); 1 touches its right edge only; 3 is
    // inside but has no width; 4 lies outside; 5 is inside but on layer 2; 6 is inside
    // but not shown.
    const SampleMapCanvasRect bounds[] = {
        { 10, 10, 20, 20 },
        { 100, 10, 20, 20 },
        { 50, 50, 10, 10 },
        { 40, 40, 0, 20 },
        { 200, 200, 10, 10 },
        { 70, 10, 10, 10 },
        { 80, 80, 5, 5 },
    };
    SampleMapRegionList regions;
    for (int i = 0; i < 7; ++i)
        regions.add (makeRegion ({ i, i, 0, 127, i }, i == 5 ? 2 : 1));

    // Looks up the table above by index, so the table needs an entry for each region added to the
    // list.
    const auto getBounds = [&] (int index, const SampleMapRegion&)
    { return bounds[index]; };
    const auto isShown = [] (int index, const SampleMapRegion&)
    { return index != 6; };
    const SampleMapCanvasRect all { 0, 0, 100, 100 };

    // Order counts in the expected selections: what is kept comes first, the hits follow in region
    // order, and the primary is the last entry. A toggle works on the base and ignores the current
    // selection: base { 0, 4 } with hits 0 and 2 loses 0 and gains 2, giving { 4, 2 }, and the
    // selected region 1 is gone. Layer 0 takes regions of every layer.
    const MarqueeCase cases[] = {
        { "plain", { 4 }, all, false, false, std::nullopt, 1, { 0, 2 }, 2 },
        { "every layer", {}, all, false, false, std::nullopt, 0, { 0, 2, 5 }, 5 },
        { "only layer 2", {}, all, false, false, std::nullopt, 2, { 5 }, 5 },
        { "zero width selects nothing", { 4 }, { 0, 0, 0, 100 }, false, false, std::nullopt, 0, {}, -1 },
        { "zero width additive keeps the selection", { 4, 1 }, { 0, 0, 0, 100 }, true, false, std::nullopt, 0, { 4, 1 }, 1 },
        { "additive keeps the previous selection", { 4 }, all, true, false, std::nullopt, 1, { 4, 0, 2 }, 2 },
        { "additive adds no duplicate", { 2 }, all, true, false, std::nullopt, 1, { 2, 0 }, 0 },
        { "toggle inverts the base inside the rectangle", { 1 }, all, false, true, juce::Array<int> { 0, 4 }, 1, { 4, 2 }, 2 },
        { "toggle without a base starts empty", { 1 }, all, false, true, std::nullopt, 1, { 0, 2 }, 2 },
        { "toggle that hits nothing restores the base", { 1 }, { 300, 300, 5, 5 }, false, true, juce::Array<int> { 4 }, 1, { 4 }, 4 },
        { "touching edges do not count", {}, { 120, 10, 10, 10 }, false, false, std::nullopt, 1, {}, -1 },
        { "negative height selects nothing", { 0 }, { 0, 100, 100, -100 }, false, false, std::nullopt, 1, {}, -1 },
    };

    for (const auto& c : cases)
    {
        auto selection = c.selectionBefore;
        // No region has index 99, so a call that forgot to set the primary would be caught.
        int primary = 99;
        // The base pointer refers into the table row, which outlives the call.
        sel::selectRegionsInRectangle (regions, selection, primary, c.marquee, c.additive, c.toggle,
                                       c.base ? &*c.base : nullptr, c.layerId, getBounds, isShown);
        EXPECT_EQ (selection, c.expectedSelection) << c.name;
        EXPECT_EQ (primary, c.expectedPrimary) << c.name;
    }
}

TEST (SampleMapMarquee, AnEmptyMapEmptiesTheSelection)
{
    // Index 3 has no region in the empty map, so both the selection and the primary have to let go
    // of it.
    juce::Array<int> selection { 3 };
    int primary = 3;
    sel::selectRegionsInRectangle ({}, selection, primary, { 0, 0, 10, 10 }, false, false, nullptr, 0,
                                   [] (int, const SampleMapRegion&)
                                   { return SampleMapCanvasRect { 0, 0, 5, 5 }; },
                                   {});
    EXPECT_TRUE (selection.isEmpty());
    EXPECT_EQ (primary, -1);
}

struct ClickCase
{
    const char* name;
    // The order is the order of selecting, with the newest at the end. That is what the primary
    // falls back on when an entry is toggled off.
    juce::Array<int> selectionBefore;
    int primaryBefore;
    int clicked;
    bool toggle;
    juce::Array<int> expectedSelection;
    int expectedPrimary;
};

TEST (SampleMapClickSelection, ClicksAndToggledClicks)
{
    // Valid indices are 0 to 4, so a click on 5 tests the first one out of range.
    const int numRegions = 5;
    // Out of range, a plain click empties the selection while a toggled one leaves it and the
    // primary alone. Toggling an entry off moves the primary to the newest one left, even if the
    // old primary is still selected: { 1, 3, 2 } with primary 1 loses 3 and ends with primary 2.
    const ClickCase cases[] = {
        { "plain click selects one", { 1, 2 }, 2, 3, false, { 3 }, 3 },
        { "plain click out of range empties", { 1, 2 }, 2, 5, false, {}, -1 },
        { "plain click on -1 empties", { 1 }, 1, -1, false, {}, -1 },
        { "toggle out of range changes nothing", { 1, 2 }, 2, 7, true, { 1, 2 }, 2 },
        { "toggle -1 changes nothing", { 1, 2 }, 1, -1, true, { 1, 2 }, 1 },
        { "toggle adds and makes primary", { 1, 2 }, 2, 0, true, { 1, 2, 0 }, 0 },
        { "toggling the primary off moves it to the newest", { 1, 3, 2 }, 2, 2, true, { 1, 3 }, 3 },
        { "toggling another off moves the primary to the newest", { 1, 3, 2 }, 1, 3, true, { 1, 2 }, 2 },
        { "toggling the last one off leaves none", { 4 }, 4, 4, true, {}, -1 },
    };

    for (const auto& c : cases)
    {
        // Working copies, because the call edits the selection and the primary in place and the
        // table row is const.
        auto selection = c.selectionBefore;
        int primary = c.primaryBefore;
        sel::setPrimarySelection (selection, primary, c.clicked, c.toggle, numRegions);
        EXPECT_EQ (selection, c.expectedSelection) << c.name;
        EXPECT_EQ (primary, c.expectedPrimary) << c.name;
    }
}
} // namespace
