// The model arithmetic behind the canvas answers: tilt ramp, playable-region search,
// root-key marks and drag, and the duplicate that starts an Alt-drag. Expected values
// are worked out by hand in the tables.

#include "samplemap/SampleMapCanvasOperations.h"
#include "model/SampleMapRegionList.h"

#include <gtest/gtest.h>

namespace ops = sample_map_canvas_operations;

namespace
{
SampleMapRegion makeRegion (int layerId, int lowNote, int highNote, int lowVelocity, int highVelocity, int rootNote = 60)
{
    SampleMapRegion r;
    r.layerId = layerId;
    r.lowNote = lowNote;
    r.highNote = highNote;
    r.lowVelocity = lowVelocity;
    r.highVelocity = highVelocity;
    r.rootNote = rootNote;
    // The name is built from the low note and low velocity, so a test can tell which source a copy
    // came from: makeRegion (1, 40, 50, 0, 127) is named "r40-0". Two regions with the same low
    // note and low velocity would share a name.
    r.name = "r" + juce::String (lowNote) + "-" + juce::String (lowVelocity);
    return r;
}

// The flags are positional, in the order mute, note-off, solo: makeLayer (2, true) is muted,
// makeLayer (3, false, true) is a note-off layer.
SampleMapLayerState makeLayer (int id, bool mute = false, bool noteOffTrigger = false, bool solo = false)
{
    SampleMapLayerState l;
    l.id = id;
    l.name = "Layer " + juce::String (id);
    l.mute = mute;
    l.noteOffTrigger = noteOffTrigger;
    l.solo = solo;
    return l;
}
} // namespace

TEST (SampleMapCanvasOperations, TiltRampRunsFromMinusTiltAtNoteZeroThroughTheAnchorToTiltAtNote127)
{
    struct Case
    {
        int tilt, anchor, root;
        float ramp;
    };
    // The ramp has two straight parts that meet at 0 dB on the anchor, each with its own slope:
    // with anchor 60 there are 67 keys above it and 60 below. An anchor of 0 or 127 leaves one
    // side without any keys, so the rows with the root on such an anchor expect 0 where the
    // division would be by zero.
    const Case cases[] {
        { 12, 60, 127, 12.0f },                // 12 * 67 / 67
        { 12, 60, 60, 0.0f },                  // at the anchor
        { 12, 60, 0, -12.0f },                 // -12 * 60 / 60
        { 12, 60, 94, 12.0f * 34.0f / 67.0f }, // 6.0896
        { 12, 60, 30, -6.0f },                 // -12 * 30 / 60
        { -6, 60, 127, -6.0f },
        { -6, 127, 0, 6.0f },    // anchor at the top: -(-6) * 127 / 127
        { 0, 60, 127, 0.0f },    // no tilt
        { 20, 60, 127, 12.0f },  // tilt clamped to 12
        { -20, 0, 127, -12.0f }, // and to -12
        { 12, 0, 0, 0.0f },      // anchor 0, root 0
        { 12, 200, 127, 0.0f },  // anchor clamped to 127 = root
        { 12, 60, -5, -12.0f },  // root clamped to 0
        { 12, 60, 300, 12.0f },  // root clamped to 127
    };
    // The tolerance covers float rounding: 12 * 34 / 67 has no exact binary value, so the order of
    // the operations may change its last digits.
    for (const auto& c : cases)
        EXPECT_NEAR (ops::tiltRampDb (c.tilt, c.anchor, c.root), c.ramp, 1.0e-5)
            << "tilt " << c.tilt << " anchor " << c.anchor << " root " << c.root;
}

TEST (SampleMapCanvasOperations, ShownGainAddsTheLayersTiltToTheRegionsProcessGain)
{
    juce::Array<SampleMapLayerState> layers { makeLayer (1) };
    layers.getReference (0).tiltDb = 12;
    layers.getReference (0).anchorNote = 60;

    struct Case
    {
        int layerId, root;
        float gain;
    };
    const Case cases[] {
        { 1, 127, 1.5f + 12.0f },
        { 1, 60, 1.5f },
        { 1, 0, 1.5f - 12.0f },
        { 7, 127, 1.5f }, // no such layer: the region's own gain
    };
    for (const auto& c : cases)
    {
        // The region finds its layer by id, not by array position, which is why id 7 matches
        // nothing although the array has an element.
        auto region = makeRegion (c.layerId, 0, 127, 0, 127, c.root);
        region.processGainDb = 1.5f;
        EXPECT_FLOAT_EQ (ops::regionProcessGainWithTiltDb (layers, region), c.gain) << c.layerId << " " << c.root;
    }
}

TEST (SampleMapCanvasOperations, PlayableSearchSkipsMutedNoteOffUnsoloedMissingAndOtherStackLayers)
{
    // The order matters, because the expected values are indices into this list. The muted and the
    // note-off region come first at note 60, so a search that ignored those flags would answer 0
    // or 1 instead of 2 or 3.
    SampleMapRegionList regions {
        makeRegion (2, 60, 60, 0, 127),  // 0: muted layer
        makeRegion (3, 60, 60, 0, 127),  // 1: note-off layer
        makeRegion (1, 60, 64, 0, 63),   // 2
        makeRegion (1, 60, 64, 64, 127), // 3
        makeRegion (99, 70, 70, 0, 127), // 4: layer that does not exist
        makeRegion (4, 60, 60, 0, 127),  // 5: a second playable layer
        makeRegion (2, 80, 80, 0, 127),  // 6: the only region under 80, muted
    };
    juce::Array<SampleMapLayerState> layers { makeLayer (1), makeLayer (2, true), makeLayer (3, false, true), makeLayer (4) };
    // A separate copy, so that soloing id 4 (array position 3) leaves the unsoloed rows as they
    // are. With it soloed, layer 1 no longer plays and region 5 is the answer.
    auto soloed = layers;
    soloed.getReference (3).solo = true;

    const juce::Array<int> noStacks;
    // One entry for each region, counted from 0, while the active stack counts from 1 and 0 turns
    // the filter off. Stack 2 therefore shows regions 3 and 5: velocity 100 finds 3 first, and
    // velocity 10 is below region 3's range and falls to 5.
    const juce::Array<int> stacks { 0, 0, 0, 1, 0, 1, 0 };
    // Covers only regions 0 and 1, neither of them playable. Regions past its end belong to no
    // stack, so stack 1 finds nothing.
    const juce::Array<int> shortStacks { 0, 0 };

    struct Case
    {
        const char* what;
        const juce::Array<SampleMapLayerState>* layers;
        const juce::Array<int>* stackIndices;
        int activeStack, note;
        // Without a velocity only the key range counts, so note 60 gives region 2, the earlier of
        // layer 1's two regions.
        std::optional<int> velocity;
        int expected;
    };
    const Case cases[] {
        { "loud note: the upper region of layer 1", &layers, &noStacks, 0, 60, 100, 3 },
        { "soft note: the lower region", &layers, &noStacks, 0, 60, 10, 2 },
        { "note only: the first playable", &layers, &noStacks, 0, 60, std::nullopt, 2 },
        { "top of the key range", &layers, &noStacks, 0, 64, 64, 3 },
        { "no region there", &layers, &noStacks, 0, 65, 100, -1 },
        { "missing layer", &layers, &noStacks, 0, 70, 50, -1 },
        { "only region is muted", &layers, &noStacks, 0, 80, 50, -1 },
        { "only region is muted, note only", &layers, &noStacks, 0, 80, std::nullopt, -1 },
        { "another layer soloed", &soloed, &noStacks, 0, 60, 100, 5 },
        { "another layer soloed, note only", &soloed, &noStacks, 0, 60, std::nullopt, 5 },
        { "stack 2 shown", &layers, &stacks, 2, 60, 100, 3 },
        { "stack 2 shown, soft", &layers, &stacks, 2, 60, 10, 5 },
        { "stack 1 shown, soft", &layers, &stacks, 1, 60, 10, 2 },
        { "no stack shown (0)", &layers, &stacks, 0, 60, 100, 3 },
        { "regions beyond the stack indices", &layers, &shortStacks, 1, 60, 100, -1 },
    };
    for (const auto& c : cases)
        EXPECT_EQ (ops::findPlayableRegionIndex (regions, *c.layers, *c.stackIndices, c.activeStack, c.note, c.velocity), c.expected)
            << c.what;
}

TEST (SampleMapCanvasOperations, RootKeyMarksFollowTheSelectionAndThePrimary)
{
    SampleMapRegionList regions { makeRegion (1, 0, 10, 0, 127, 5), makeRegion (1, 20, 30, 0, 127, 25),
                                  makeRegion (1, 40, 50, 0, 127, 45) };
    // Out of order and with an index that has no region: 17 must be skipped, not read.
    const juce::Array<int> selection { 2, 0, 17 };

    EXPECT_TRUE (ops::isSelectedRootKey (regions, selection, 5));
    EXPECT_TRUE (ops::isSelectedRootKey (regions, selection, 45));
    EXPECT_FALSE (ops::isSelectedRootKey (regions, selection, 25)); // not selected
    // Key 0 lies in the key range of selected region 0, but only its root, 5, is marked.
    EXPECT_FALSE (ops::isSelectedRootKey (regions, selection, 0));
    EXPECT_TRUE (ops::isPrimarySelectedRootKey (regions, 0, 5));
    // 45 is the root of another selected region; the primary mark looks at the one given index
    // alone.
    EXPECT_FALSE (ops::isPrimarySelectedRootKey (regions, 0, 45));
    EXPECT_FALSE (ops::isPrimarySelectedRootKey (regions, 17, 5));
    EXPECT_FALSE (ops::isPrimarySelectedRootKey (regions, -1, 5));
}

TEST (SampleMapCanvasOperations, RootKeyDragMovesEveryDraggedRootByOneCommonDeltaWithinRange)
{
    struct Case
    {
        const char* what;
        int delta;
        // The delta the call returns after limiting it: +5 becomes 127 - 125 = 2, and both roots
        // move by 2 so that their distance stays 65. Only selected regions limit it; if region 2
        // counted, -70 would stop at -10 rather than -60.
        int applied;
        int roots[3];
    };
    // Drag-start roots 60 (region 0), 125 (region 1); region 2 (root 10) is not selected.
    const Case cases[] {
        { "+5 stops where 125 reaches 127", 5, 2, { 62, 127, 10 } },
        { "-70 stops where 60 reaches 0", -70, -60, { 0, 65, 10 } },
        { "-3 fits", -3, -3, { 57, 122, 10 } },
        { "back to the start", 0, 0, { 60, 125, 10 } },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        SampleMapRegionList regions { makeRegion (1, 58, 62, 0, 127, 60), makeRegion (1, 120, 127, 0, 127, 125),
                                      makeRegion (1, 0, 20, 0, 127, 10) };
        // Index 9 has neither a region nor a start root and must not disturb the drag.
        const juce::Array<int> selection { 0, 1, 9 };
        const SampleMapDragStartRoots roots { { 0, 60 }, { 1, 125 }, { 2, 10 } };
        // Earlier drag steps changed the roots already; the drag counts from the start.
        regions.getReference (0).rootNote = 100;

        // Region 0 stands at 100 here, so -3 must give 60 - 3 = 57, not 97, and a delta of 0 must
        // still write 60 back.
        EXPECT_EQ (ops::applyRootKeyDrag (regions, selection, c.delta, roots), c.applied);
        for (int i = 0; i < 3; ++i)
            EXPECT_EQ (regions[i].rootNote, c.roots[i]) << i;
        // Key ranges and velocities stay; a root may leave its key range.
        EXPECT_EQ (regions[0].lowNote, 58);
        EXPECT_EQ (regions[0].highNote, 62);
        EXPECT_EQ (regions[1].lowVelocity, 0);
    }
}

TEST (SampleMapCanvasOperations, DuplicateAppendsCopiesOfTheSelectionAndSelectsOnlyTheCopies)
{
    auto data = std::make_shared<SampleMapSampleData>();

    struct Case
    {
        const char* what;
        juce::Array<int> selection;
        // False only for an empty selection, which leaves the selection and the primary untouched.
        // A selection of nothing but invalid indices still counts as handled: it is emptied and
        // the primary becomes -1.
        bool result;
        juce::Array<int> newSelection;
        // The last copy becomes the primary: { 2, 0 } appends region 2 as 3 and region 0 as 4, so
        // 4.
        int primary;
        juce::StringArray appendedNames;
    };
    const Case cases[] {
        { "two selected, in selection order", { 2, 0 }, true, { 3, 4 }, 4, { "r40-0", "r0-0" } },
        { "an invalid index is dropped", { 1, 9 }, true, { 3 }, 3, { "r20-0" } },
        { "only invalid indices", { 9 }, true, {}, -1, {} },
        { "nothing selected", {}, false, {}, 7, {} },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        // Built anew for each row, since the call appends to the list.
        SampleMapRegionList regions { makeRegion (1, 0, 10, 0, 127), makeRegion (1, 20, 30, 0, 127),
                                      makeRegion (2, 40, 50, 0, 127) };
        for (auto& r : regions)
            r.sampleData = data;
        auto selection = c.selection;
        // No row produces 7 as an index, so finding it afterwards shows that the call did not
        // write the primary.
        int primary = 7;

        EXPECT_EQ (ops::duplicateSelection (regions, selection, primary), c.result);
        EXPECT_EQ (selection, c.newSelection);
        EXPECT_EQ (primary, c.primary);
        // Ends the test on a wrong size, before the loop below reads elements that might not
        // exist.
        ASSERT_EQ (regions.size(), 3 + c.appendedNames.size());
        EXPECT_EQ (regions[0].name, "r0-0"); // sources stay where they were
        EXPECT_EQ (regions[2].name, "r40-0");
        for (int i = 0; i < c.appendedNames.size(); ++i)
        {
            const auto& copy = regions.getReference (3 + i);
            EXPECT_EQ (copy.name, c.appendedNames[i]);
            EXPECT_EQ (copy.sampleData, data); // shares the sample data
        }
        // The juce::String makes this compare the text rather than two pointers.
        if (c.what == juce::String ("two selected, in selection order"))
        {
            EXPECT_EQ (regions[3].layerId, 2); // every field copied
        }
    }
}

TEST (SampleMapCanvasOperations, ActiveLayerAndRegionColours)
{
    const juce::Array<SampleMapLayerState> layers { makeLayer (1), makeLayer (2), makeLayer (3) };
    // The pointers are compared, so the result must be the element inside the given array, not a
    // copy.
    EXPECT_EQ (ops::findActiveLayer (layers, 2, { 1, 2 }), &layers.getReference (1));
    EXPECT_EQ (ops::findActiveLayer (layers, 0, { 1, 3 }), &layers.getReference (2)); // the last selected id
    EXPECT_EQ (ops::findActiveLayer (layers, 0, {}), nullptr);
    // An id that is set but matches no layer gives null; it does not fall back to the selected ids
    // as 0 does.
    EXPECT_EQ (ops::findActiveLayer (layers, 9, { 1 }), nullptr);

    // The values are ARGB: fills have alpha 0x59 (about 35 %), edges 0xb2 (about 70 %). The
    // painting tests blend these same numbers by hand, so a changed colour must be changed there
    // too.
    EXPECT_EQ (ops::regionFillColour (true).getARGB(), 0x59c88c46u);
    EXPECT_EQ (ops::regionFillColour (false).getARGB(), 0x594678b4u);
    EXPECT_EQ (ops::regionEdgeColour (true).getARGB(), 0xb2c88c46u);
    EXPECT_EQ (ops::regionEdgeColour (false).getARGB(), 0xb26ea0dcu);
}
