// The arithmetic of editing the Creator's plan: the cell properties panel's numbers
// for a selection and its edits, the root drag, arrow-key moves, Delete, the audition
// of a cell and the marks a saved workspace restores. Expected values are worked out
// by hand from the cells each case builds.

#include "creator/CreatorCapturePlan.h"
#include "model/SampleMapRegionList.h"
#include "creator/CreatorPlanEditing.h"

#include <gtest/gtest.h>

#include <optional>
#include <vector>

namespace
{
namespace editing = corvane::creator::plan_editing;
using Arrow = editing::ArrowKey;
using State = editing::PropertiesState;

// Only the root, the key and velocity limits and the layer are set, so any other region field
// keeps its default. The layer matters to the arrow-key cases; elsewhere the default of 1 will do.
SampleMapRegion cell (int root, int lowKey, int highKey, int lowVelocity, int highVelocity, int layer = 1)
{
    SampleMapRegion region;
    region.rootNote = root;
    region.lowNote = lowKey;
    region.highNote = highKey;
    region.lowVelocity = lowVelocity;
    region.highVelocity = highVelocity;
    region.layerId = layer;
    return region;
}

// The five numbers an edit may change, in the order the braced expectations below list them;
// reordering the members would silently change what those expectations mean. The layer is not part
// of the comparison.
struct Bounds
{
    int root, lowKey, highKey, lowVelocity, highVelocity;
    bool operator== (const Bounds&) const = default;
};

Bounds boundsOf (const SampleMapRegion& region)
{
    return { region.rootNote, region.lowNote, region.highNote, region.lowVelocity, region.highVelocity };
}

// GoogleTest finds this operator through the namespace of Bounds and prints readable numbers when
// a comparison fails, so it has to stay in the same namespace as the struct.
std::ostream& operator<< (std::ostream& out, const Bounds& b)
{
    return out << "root " << b.root << " keys " << b.lowKey << ".." << b.highKey << " vel " << b.lowVelocity << ".."
               << b.highVelocity;
}

// Stands for a typed number: relative is not set, so value is what gets applied and delta plays no
// part.
CreatorSamplePropertiesPanel::PropertyEdit absolute (int value)
{
    CreatorSamplePropertiesPanel::PropertyEdit edit;
    edit.edited = true;
    edit.value = value;
    return edit;
}

// Stands for a step applied to a selection whose cells differ, hence mixed is set as well. The
// amount travels in delta, and value is left at its default.
CreatorSamplePropertiesPanel::PropertyEdit relative (int delta)
{
    CreatorSamplePropertiesPanel::PropertyEdit edit;
    edit.edited = true;
    edit.relative = true;
    edit.mixed = true;
    edit.delta = delta;
    return edit;
}
} // namespace

TEST (CreatorPlanEditing, PropertiesEditsClampAsTheCellsAllow)
{
    struct Case
    {
        const char* what;
        std::vector<SampleMapRegion> cells;
        juce::Array<int> selection;
        State edit;
        std::vector<Bounds> expected;
    };

    // Builds a state with exactly one edited property, picked by pointer to member. The other
    // properties stay unmarked, so a case that changes a second number fails.
    const auto with = [] (auto member, CreatorSamplePropertiesPanel::PropertyEdit value)
    {
        State state;
        state.hasSelection = true;
        state.*member = value;
        return state;
    };

    // Both keys are edited at once to pin the order of application. On keys 36..39 the low key 50
    // is first held to the old high key 39, then the high key 60 is accepted against that new low
    // key, giving 39..60 rather than 50..60.
    State lowAndHighKey;
    lowAndHighKey.lowKey = absolute (50);
    lowAndHighKey.highKey = absolute (60);

    // Absolute values are clamped for each cell on its own, while a relative step is cut once to
    // the tightest room in the selection and then applied to all, which keeps the cells' spacing.
    // With roots 37 and 40 under high keys 39 and 43 the rooms are 2 and 3, so +5 becomes +2 and
    // the roots end at 39 and 42. Key edits leave the root where it was, even when it then lies
    // outside the new keys.
    const std::vector<Case> cases {
        { "a relative low key of -5 stops where the lower cell reaches key 0",
          { cell (4, 2, 6, 0, 127), cell (42, 40, 44, 0, 127) },
          { 0, 1 },
          with (&State::lowKey, relative (-5)),
          { { 4, 0, 6, 0, 127 }, { 42, 38, 44, 0, 127 } } },
        { "an absolute high velocity of 200 is 127 on every cell",
          { cell (37, 36, 39, 0, 50), cell (41, 40, 43, 51, 80) },
          { 0, 1 },
          with (&State::highVelocity, absolute (200)),
          { { 37, 36, 39, 0, 127 }, { 41, 40, 43, 51, 127 } } },
        { "a relative root of +5 stops at the narrowest room up to a high key",
          { cell (37, 36, 39, 0, 127), cell (40, 40, 43, 0, 127) },
          { 0, 1 },
          with (&State::rootKey, relative (5)),
          { { 39, 36, 39, 0, 127 }, { 42, 40, 43, 0, 127 } } },
        { "an absolute root outside the keys lands on the nearer key",
          { cell (37, 36, 39, 0, 127) },
          { 0 },
          with (&State::rootKey, absolute (50)),
          { { 39, 36, 39, 0, 127 } } },
        { "an absolute low key above the high key becomes the high key",
          { cell (37, 36, 39, 0, 127) },
          { 0 },
          with (&State::lowKey, absolute (100)),
          { { 37, 39, 39, 0, 127 } } },
        { "an absolute high key below the low key becomes the low key",
          { cell (37, 36, 39, 0, 127) },
          { 0 },
          with (&State::highKey, absolute (10)),
          { { 37, 36, 36, 0, 127 } } },
        { "a relative low velocity below 0 on a cell already at 0 moves nothing",
          { cell (37, 36, 39, 0, 50), cell (37, 36, 39, 51, 80) },
          { 0, 1 },
          with (&State::lowVelocity, relative (-100)),
          { { 37, 36, 39, 0, 50 }, { 37, 36, 39, 51, 80 } } },
        { "a relative high velocity stops where the loudest cell reaches 127",
          { cell (37, 36, 39, 0, 120), cell (37, 36, 39, 0, 50) },
          { 0, 1 },
          with (&State::highVelocity, relative (20)),
          { { 37, 36, 39, 0, 127 }, { 37, 36, 39, 0, 57 } } },
        { "a relative high key never passes below a low key",
          { cell (37, 36, 39, 0, 127) },
          { 0 },
          with (&State::highKey, relative (-10)),
          { { 37, 36, 36, 0, 127 } } },
        { "the high key sees the low key already edited",
          { cell (37, 36, 39, 0, 127) },
          { 0 },
          lowAndHighKey,
          { { 37, 39, 60, 0, 127 } } },
        { "cells outside the selection and indices beyond the plan are left alone",
          { cell (37, 36, 39, 0, 127), cell (41, 40, 43, 0, 127) },
          { 1, 7 },
          with (&State::lowVelocity, absolute (10)),
          { { 37, 36, 39, 0, 127 }, { 41, 40, 43, 10, 127 } } },
        { "an edit that is not marked edited changes nothing",
          { cell (37, 36, 39, 0, 127) },
          { 0 },
          State {},
          { { 37, 36, 39, 0, 127 } } },
    };

    for (const auto& c : cases)
    {
        SampleMapRegionList regions;
        for (const auto& r : c.cells)
            regions.add (r);
        // True is expected even where no number changes, as with the unmarked edit or the step
        // that has no room. The result therefore cannot be read as "something moved".
        EXPECT_TRUE (editing::applyPropertiesEdit (regions, c.selection, c.edit)) << c.what;
        // Has to be an ASSERT, because the loop below indexes the expected list by the region
        // count.
        ASSERT_EQ (regions.size(), (int) c.expected.size()) << c.what;
        for (int i = 0; i < regions.size(); ++i)
            EXPECT_EQ (boundsOf (regions[i]), c.expected[(size_t) i]) << c.what << ", cell " << i;
    }

    SampleMapRegionList one { cell (37, 36, 39, 0, 127) };
    // An empty selection is the one situation here that reports false, although the edit itself is
    // valid and marked.
    EXPECT_FALSE (editing::applyPropertiesEdit (one, {}, with (&State::rootKey, absolute (38))));
    EXPECT_EQ (boundsOf (one[0]), (Bounds { 37, 36, 39, 0, 127 })) << "nothing selected changes nothing";
}

TEST (CreatorPlanEditing, PanelShowsTheShownCellAndMarksDifferences)
{
    // Cells 0 and 1 differ only in their low key, 36 against 34, while cell 2 differs from both in
    // every number. That lets the mixed flags be checked one property at a time.
    const SampleMapRegionList regions { cell (37, 36, 39, 0, 50), cell (37, 34, 39, 0, 50), cell (41, 40, 43, 51, 80) };

    // With neither a selection nor a primary the panel still gets presentable numbers: key 60
    // three times and the full velocity range 0..127.
    const auto none = editing::panelStateFor (regions, {}, -1);
    EXPECT_FALSE (none.hasSelection);
    EXPECT_EQ (none.rootKey.value, 60);
    EXPECT_EQ (none.lowKey.value, 60);
    EXPECT_EQ (none.highKey.value, 60);
    EXPECT_EQ (none.lowVelocity.value, 0);
    EXPECT_EQ (none.highVelocity.value, 127);

    // Cell 1 is validly selected, yet a primary of 9 does not fall back to it. Only the -1 case
    // further down is shown to use the selection instead.
    const auto beyond = editing::panelStateFor (regions, { 1 }, 9);
    EXPECT_FALSE (beyond.hasSelection) << "a primary beyond the plan shows nothing";

    // Two cells sharing the root but not the low key.
    const auto shared = editing::panelStateFor (regions, { 0, 1 }, 0);
    EXPECT_TRUE (shared.hasSelection);
    EXPECT_EQ (shared.rootKey.value, 37);
    EXPECT_FALSE (shared.rootKey.mixed);
    EXPECT_EQ (shared.lowKey.value, 36);
    // The value and the flag have different sources: 36 is the primary's own low key, and mixed is
    // set because the other selected cell has 34.
    EXPECT_TRUE (shared.lowKey.mixed);
    EXPECT_FALSE (shared.highKey.mixed);
    EXPECT_FALSE (shared.lowVelocity.mixed);
    EXPECT_FALSE (shared.highVelocity.mixed);

    // Without a primary the first selected cell is shown.
    const auto firstSelected = editing::panelStateFor (regions, { 2, 0 }, -1);
    // First means first in selection order, not lowest index: the selection { 2, 0 } shows cell 2
    // with root 41.
    EXPECT_EQ (firstSelected.rootKey.value, 41);
    EXPECT_EQ (firstSelected.lowVelocity.value, 51);
    EXPECT_EQ (firstSelected.highVelocity.value, 80);
    EXPECT_TRUE (firstSelected.rootKey.mixed);
    // A freshly built state carries no pending edit, so the number shown is not mistaken for one
    // the user entered.
    EXPECT_FALSE (firstSelected.rootKey.edited);
    EXPECT_EQ (firstSelected.rootKey.delta, 0);
}

TEST (CreatorPlanEditing, RootDragMovesEveryRootByOneClampedStep)
{
    struct Case
    {
        const char* what;
        int delta;
        std::vector<int> startRoots;
        std::vector<int> expectedRoots;
    };
    // The step is clamped once for the whole selection so that the intervals between roots
    // survive. Root 120 has room for 7 up to 127, so +10 moves 37 to 44 as well; root 20 limits
    // -50 to -20, which takes 60 to 40.
    const std::vector<Case> cases {
        { "+10 with roots 120 and 37 moves both by 7", 10, { 120, 37 }, { 127, 44 } },
        { "-50 with roots 20 and 60 moves both by -20", -50, { 20, 60 }, { 0, 40 } },
        { "a step that fits moves each root by it", 3, { 50, 60 }, { 53, 63 } },
    };

    for (const auto& c : cases)
    {
        SampleMapRegionList regions;
        // Keyed by the cell's index in the plan, the same index that goes into the selection.
        SampleMapDragStartRoots starts;
        juce::Array<int> selection;
        for (size_t i = 0; i < c.startRoots.size(); ++i)
        {
            // Keys 0..0 lie far from every start root, so the expected results also show that the
            // cell's keys do not limit the drag.
            regions.add (cell (c.startRoots[i], 0, 0, 0, 127));
            starts[(int) i] = c.startRoots[i];
            selection.add ((int) i);
        }
        // A selected cell without a start root neither limits nor moves.
        regions.add (cell (126, 126, 126, 0, 127));
        // At root 126 this cell would cut +10 down to 1 if it counted towards the limit, so the
        // first case would catch it being included.
        selection.add (regions.size() - 1);

        editing::applyRootKeyDrag (regions, selection, c.delta, starts);
        for (size_t i = 0; i < c.expectedRoots.size(); ++i)
            EXPECT_EQ (regions[(int) i].rootNote, c.expectedRoots[i]) << c.what;
        EXPECT_EQ (regions.getLast().rootNote, 126) << c.what;
    }

    // The root may leave its cell's keys.
    SampleMapRegionList regions { cell (37, 36, 39, 0, 127) };
    // 37 + 10 gives 47, above the high key 39. The properties panel's root edit differs here, as
    // it holds the root within the keys.
    editing::applyRootKeyDrag (regions, { 0 }, 10, { { 0, 37 } });
    EXPECT_EQ (regions[0].rootNote, 47);
}

TEST (CreatorPlanEditing, ArrowKeysOnTheDefaultPlan)
{
    // The default plan: fifteen zones of four keys from 36 (roots 37, 41, ... 93), four
    // layers each, zones outer and layers inner: cell 4z + (layer - 1).
    const auto regions = corvane::creator::buildPlanRegions ({}, 36);
    // Stops the test early if the plan has another size, since the cases below rely on indices up
    // to 59.
    ASSERT_EQ (regions.size(), 60);

    struct Case
    {
        int from;
        Arrow key;
        std::optional<int> to;
    };
    // Left and right change the zone and keep the layer, an index step of 4; up and down change
    // the layer within the zone, a step of 1. Index 6 is zone 1, layer 3, so down gives 5, and
    // left from 5 gives 1. Nothing wraps: up from 3, the top layer of zone 0, has no target rather
    // than running on into zone 1.
    const std::vector<Case> cases {
        { 0, Arrow::right, 4 },
        { 0, Arrow::left, std::nullopt },
        { 0, Arrow::up, 1 },
        { 0, Arrow::down, std::nullopt },
        { 3, Arrow::up, std::nullopt },
        { 6, Arrow::down, 5 },
        { 5, Arrow::left, 1 },
        { 56, Arrow::right, std::nullopt },
        { 59, Arrow::left, 55 },
    };
    for (const auto& c : cases)
        EXPECT_EQ (editing::arrowKeyTarget (regions, c.from, c.key, 4), c.to) << "from " << c.from << " key " << (int) c.key;

    EXPECT_EQ (editing::arrowKeyTarget (regions, -1, Arrow::right, 4), std::nullopt) << "no primary";
    EXPECT_EQ (editing::arrowKeyTarget (regions, 60, Arrow::right, 4), std::nullopt) << "primary beyond the plan";

    // The next root exists, but not in this layer.
    const SampleMapRegionList sparse { cell (37, 36, 39, 0, 50, 1), cell (41, 40, 43, 51, 127, 2) };
    // The target must match both the next root and the current layer. Root 41 exists only in layer
    // 2, so there is no move, and no jump to the nearest cell either.
    EXPECT_EQ (editing::arrowKeyTarget (sparse, 0, Arrow::right, 2), std::nullopt);
    EXPECT_EQ (editing::arrowKeyTarget (sparse, 0, Arrow::up, 2), std::nullopt) << "no layer-2 cell at root 37";
}

TEST (CreatorPlanEditing, DeleteRemovesExactlyTheSelectedCells)
{
    SampleMapRegionList regions;
    for (int i = 0; i < 10; ++i)
        regions.add (cell (10 + i, 10 + i, 10 + i, 0, 127));

    // Indices refer to the plan as it was before the call, whatever their order. The repeated 2
    // counts once and 30 is ignored, so the result is 3 cells removed, not 5 entries processed.
    EXPECT_EQ (editing::removeSelectedCells (regions, { 7, 2, 4, 2, 30 }), 3);
    ASSERT_EQ (regions.size(), 7);
    // Roots were 10 plus the index, so losing 2, 4 and 7 takes out 12, 14 and 17 and leaves the
    // others in their order. Removing in ascending order without adjusting the indices would take
    // out the wrong cells.
    const std::vector<int> remainingRoots { 10, 11, 13, 15, 16, 18, 19 };
    for (int i = 0; i < regions.size(); ++i)
        EXPECT_EQ (regions[i].rootNote, remainingRoots[(size_t) i]) << "cell " << i;
    // The capture plan is derived from the regions, so the deleted cells have no entry left in it.
    EXPECT_EQ (corvane::creator::buildCapturePlan (regions).size(), 7);

    EXPECT_EQ (editing::removeSelectedCells (regions, {}), 0);
    EXPECT_EQ (regions.size(), 7);
}

TEST (CreatorPlanEditing, AuditionPlaysTheRootAtTheHighVelocity)
{
    const SampleMapRegionList regions { cell (37, 36, 39, 0, 50), cell (41, 40, 43, 0, 0), cell (45, 44, 47, 0, 200) };

    const auto first = editing::auditionFor (regions, { 0 }, 0);
    ASSERT_TRUE (first.has_value());
    EXPECT_EQ (first->note, 37);
    EXPECT_EQ (first->velocity, 50);

    const auto silent = editing::auditionFor (regions, { 1 }, 1);
    ASSERT_TRUE (silent.has_value());
    // The floor of 1 matters because a MIDI note-on with velocity 0 is treated as a note-off and
    // would sound nothing.
    EXPECT_EQ (silent->velocity, 1) << "a cell whose high velocity is 0 is played at 1";

    EXPECT_EQ (editing::auditionFor (regions, { 2, 0 }, -1)->note, 45) << "without a primary, the first selected";
    EXPECT_FALSE (editing::auditionFor (regions, {}, -1).has_value());
    // An index beyond the three cells yields an empty result, the same as having nothing selected.
    EXPECT_FALSE (editing::auditionFor (regions, { 5 }, 5).has_value());
}

TEST (CreatorPlanEditing, FindsTheFirstCellUnderANote)
{
    const SampleMapRegionList regions { cell (37, 36, 39, 0, 50), cell (37, 36, 39, 51, 127), cell (41, 38, 43, 0, 127) };
    // Cell 0 holds the note but ends at velocity 50. Cells 1 and 2 both match note 38 at velocity
    // 60, and the lower index wins.
    EXPECT_EQ (editing::findCellFor (regions, 38, 60), 1);
    EXPECT_EQ (editing::findCellFor (regions, 38, 20), 0);
    // Both upper limits are inclusive: note 43 and velocity 127 are the very edge of cell 2.
    EXPECT_EQ (editing::findCellFor (regions, 43, 127), 2);
    EXPECT_EQ (editing::findCellFor (regions, 44, 10), -1);
    // Without a velocity the first cell whose keys hold the note is taken, although all three
    // cells contain 38.
    EXPECT_EQ (editing::findCellForNoteOnly (regions, 38), 0);
    EXPECT_EQ (editing::findCellForNoteOnly (regions, 42), 2);
    EXPECT_EQ (editing::findCellForNoteOnly (regions, 35), -1);
}

TEST (CreatorPlanEditing, RestoredMarksKeepOnlyWhatFitsThePlan)
{
    struct Case
    {
        const char* what;
        juce::Array<int> captured, selected;
        int primary;
        juce::Array<int> expectedCaptured, expectedSelected;
        int expectedPrimary;
    };
    // The plan has five cells, so 0..4 are valid and -1 stands for no primary. For { 4, 9, 4, -2 }
    // with primary 0, the 9 and -2 are out of range and the second 4 is a repeat, leaving 4; the
    // primary is then appended, giving { 4, 0 }. Whenever something is selected, the primary ends
    // up as one of the selected cells.
    const std::vector<Case> cases {
        { "captured 3, 3, 99 of five mark 3 once", { 3, 3, 99 }, {}, -1, { 3 }, {}, -1 },
        { "no selection and primary 2 select 2", {}, {}, 2, {}, { 2 }, 2 },
        { "selected 1 and 4 without a primary make 1 the primary", {}, { 1, 4 }, -1, {}, { 1, 4 }, 1 },
        { "a primary beyond the plan gives way to the first selected", {}, { 1 }, 7, {}, { 1 }, 1 },
        { "a primary not yet selected is appended", {}, { 4, 9, 4, -2 }, 0, {}, { 4, 0 }, 0 },
        { "negative captured indices are dropped", { -1, 0 }, {}, -1, { 0 }, {}, -1 },
    };
    for (const auto& c : cases)
    {
        const auto marks = editing::restoreMarks (5, c.captured, c.selected, c.primary);
        EXPECT_EQ (marks.captured, c.expectedCaptured) << c.what;
        EXPECT_EQ (marks.selected, c.expectedSelected) << c.what;
        EXPECT_EQ (marks.primary, c.expectedPrimary) << c.what;
    }
}
