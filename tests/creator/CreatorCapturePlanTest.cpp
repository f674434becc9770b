// The Creator's capture plan: key zones from start, end, step and anchor (blocks below
// the anchor included), velocity layers from the count and curve, capture order, the
// cells handed to a run, and when a settings change rebuilds the plan. Expected values
// are worked by hand from the rules (zones, roots) or taken from the documented
// examples; the single-precision tops were checked with an independent script.

#include "creator/CreatorCapturePlan.h"
#include "model/SampleMapRegionList.h"

#include <gtest/gtest.h>

#include <utility>
#include <vector>

namespace
{
using namespace corvane::creator;

using Span = std::pair<int, int>;

std::vector<Span> spansOf (const std::vector<VelocityLayer>& layers)
{
    std::vector<Span> spans;
    for (const auto& layer : layers)
        spans.emplace_back (layer.lowVelocity, layer.highVelocity);
    return spans;
}

PlanSettings settingsWith (int start, int end, int step, int layers = 1, int curve = 0)
{
    PlanSettings s;
    s.startMidiNote = start;
    s.endMidiNote = end;
    s.noteStep = step;
    s.velocityLayers = layers;
    s.velocityCurveAmount = curve;
    return s;
}
} // namespace

TEST (CreatorCapturePlan, DefaultSettingsGiveSixtyCellsOfFifteenZonesAndFourLayers)
{
    CapturePlan plan;
    const auto& regions = plan.getPlanRegions();
    ASSERT_EQ (regions.size(), 60);
    EXPECT_EQ (plan.getRootAnchorNote(), 36);

    const Span spans[] = { { 0, 50 }, { 51, 89 }, { 90, 116 }, { 117, 127 } };
    for (int zone = 0; zone < 15; ++zone)
    {
        const int low = 36 + 4 * zone;
        for (int layer = 0; layer < 4; ++layer)
        {
            const auto& r = regions.getReference (zone * 4 + layer);
            SCOPED_TRACE ("zone " + juce::String (zone) + " layer " + juce::String (layer));
            EXPECT_EQ (r.lowNote, low);
            EXPECT_EQ (r.highNote, low + 3);
            EXPECT_EQ (r.rootNote, low + 1);
            EXPECT_EQ (r.lowVelocity, spans[layer].first);
            EXPECT_EQ (r.highVelocity, spans[layer].second);
            EXPECT_EQ (r.layerId, layer + 1);
            EXPECT_TRUE (r.filePath.isEmpty());
            EXPECT_TRUE (r.name.isEmpty());
        }
    }
    EXPECT_EQ (regions.getLast().lowNote, 92);
    EXPECT_EQ (regions.getLast().rootNote, 93);

    // The first cell alone is selected.
    EXPECT_EQ (plan.selectedRegionIndex, 0);
    EXPECT_EQ (plan.selectedRegionIndices, juce::Array<int> { 0 });

    const auto cells = plan.getCapturePlan();
    ASSERT_EQ (cells.size(), 60);
    EXPECT_EQ (cells[0], (CaptureCell { 37, 0, 0, 50, 0, 36, 39 }));
    EXPECT_EQ (cells[59], (CaptureCell { 93, 59, 117, 127, 59, 92, 95 }));
}

TEST (CreatorCapturePlan, VelocityLayerTable)
{
    struct Case
    {
        int layers, curve;
        std::vector<Span> spans;
    };
    const Case cases[] = {
        { 4, 25, { { 0, 50 }, { 51, 89 }, { 90, 116 }, { 117, 127 } } },
        { 4, 0, { { 0, 32 }, { 33, 64 }, { 65, 95 }, { 96, 127 } } }, // 63.5 rounds up
        { 4, -25, { { 0, 11 }, { 12, 38 }, { 39, 77 }, { 78, 127 } } },
        { 5, 50, { { 0, 54 }, { 55, 92 }, { 93, 114 }, { 115, 125 }, { 126, 127 } } },
        { 1, 80, { { 0, 127 } } },
        { 0, 0, { { 0, 127 } } },
        { -3, 0, { { 0, 127 } } },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.layers) + " layers, curve " + juce::String (c.curve));
        EXPECT_EQ (spansOf (buildVelocityLayers (c.layers, c.curve)), c.spans);
    }
    // A curve beyond 100 is held at 100: 127 * (1 - 0.5^4) = 119.0625 -> 119.
    EXPECT_EQ (spansOf (buildVelocityLayers (2, 1000)), (std::vector<Span> { { 0, 119 }, { 120, 127 } }));
}

TEST (CreatorCapturePlan, SteepNegativeCurveForcesOneVelocityLayersAtTheSoftEnd)
{
    const auto spans = spansOf (buildVelocityLayers (20, -100));
    ASSERT_EQ (spans.size(), 20u);
    for (int i = 0; i < 10; ++i)
        EXPECT_EQ (spans[(size_t) i], Span (i, i));
    EXPECT_EQ (spans[10], Span (10, 12));
    EXPECT_EQ (spans[11], Span (13, 16));
    EXPECT_EQ (spans.back(), Span (104, 127));
}

// With many layers and a steep positive curve the computed tops reach 127 before the
// last layer. Each layer must still get velocities of its own, never above 127, and the
// last must not come out inverted (taken literally, the top rule gives 128..131 and a
// last layer of 132-127).
TEST (CreatorCapturePlan, ManyLayersWithASteepCurveKeepEveryLayerDistinctAndWithinRange)
{
    const std::vector<int> expectedTops { 24, 44, 61, 75, 87, 97, 104, 111, 115, 117, 118, 119, 120, 121, 122, 123, 124, 125, 126, 127 };
    const auto layers = buildVelocityLayers (20, 100);
    ASSERT_EQ (layers.size(), 20u);

    int expectedLow = 0;
    for (size_t i = 0; i < layers.size(); ++i)
    {
        SCOPED_TRACE ("layer " + juce::String ((int) i));
        EXPECT_EQ (layers[i].lowVelocity, expectedLow);
        EXPECT_EQ (layers[i].highVelocity, expectedTops[i]);
        EXPECT_LE (layers[i].lowVelocity, layers[i].highVelocity);
        EXPECT_LE (layers[i].highVelocity, 127);
        expectedLow = layers[i].highVelocity + 1;
    }

    // Every velocity 0..127 lies in exactly one layer, for every count and curve.
    for (int count = 1; count <= 20; ++count)
        for (int curve = -100; curve <= 100; curve += 25)
        {
            const auto set = buildVelocityLayers (count, curve);
            ASSERT_EQ ((int) set.size(), count);
            int next = 0;
            for (const auto& layer : set)
            {
                ASSERT_EQ (layer.lowVelocity, next) << count << " layers, curve " << curve;
                ASSERT_LE (layer.lowVelocity, layer.highVelocity) << count << " layers, curve " << curve;
                next = layer.highVelocity + 1;
            }
            ASSERT_EQ (next, 128) << count << " layers, curve " << curve;
        }

    // A count beyond one layer per velocity (only from a damaged project) gives one
    // layer per velocity.
    const auto most = buildVelocityLayers (100000, 40);
    ASSERT_EQ ((int) most.size(), maximumVelocityLayers);
    for (int v = 0; v < 128; ++v)
        EXPECT_EQ (most[(size_t) v], (VelocityLayer { v, v }));
}

TEST (CreatorCapturePlan, ZoneTable)
{
    struct Case
    {
        const char* what;
        int start, end, step, anchor;
        std::vector<NoteZone> first; // leading zones
        NoteZone last;
        int count;
    };
    const Case cases[] = {
        { "start above the anchor", 38, 95, 4, 36, { { 38, 39, 38 }, { 40, 43, 41 } }, { 92, 95, 93 }, 15 },
        { "anchor above the start", 36, 95, 4, 38, { { 36, 37, 36 }, { 38, 41, 39 } }, { 94, 95, 95 }, 16 },
        { "step 5 with a one-key last zone", 36, 96, 5, 36, { { 36, 40, 38 } }, { 96, 96, 96 }, 13 },
        { "one key", 60, 60, 1, 60, { { 60, 60, 60 } }, { 60, 60, 60 }, 1 },
        { "step 12 with the root clamped", 40, 50, 12, 36, { { 40, 47, 41 } }, { 48, 50, 50 }, 2 },
        // Blocks below the anchor: 100 - 6 * 12 = 28 starts the block holding 36; its root 33 lies below the range.
        { "anchor far above the range", 36, 60, 12, 100, { { 36, 39, 36 }, { 40, 51, 45 } }, { 52, 60, 57 }, 3 },
        { "end below the start", 70, 20, 4, 36, { { 70, 70, 70 } }, { 70, 70, 70 }, 1 },
        { "everything out of range", -20, 400, 40, -9, { { 0, 11, 5 } }, { 120, 127, 125 }, 11 },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        const auto zones = buildNoteZones (settingsWith (c.start, c.end, c.step), c.anchor);
        ASSERT_EQ ((int) zones.size(), c.count);
        for (size_t i = 0; i < c.first.size(); ++i)
            EXPECT_EQ (zones[i], c.first[i]);
        EXPECT_EQ (zones.back(), c.last);
        for (size_t i = 1; i < zones.size(); ++i)
            EXPECT_EQ (zones[i].lowKey, zones[i - 1].highKey + 1); // no gaps
    }
}

TEST (CreatorCapturePlan, CaptureDirectionsReverseZonesAndLayers)
{
    auto s = settingsWith (36, 95, 4, 4, 25);
    s.noteCaptureDirection = 1;
    s.velocityCaptureDirection = 1;
    const auto regions = buildPlanRegions (s, 36);
    ASSERT_EQ (regions.size(), 60);
    EXPECT_EQ (regions[0].lowNote, 92);
    EXPECT_EQ (regions[0].lowVelocity, 117);
    EXPECT_EQ (regions[0].layerId, 4);
    EXPECT_EQ (regions[1].lowNote, 92);
    EXPECT_EQ (regions[1].lowVelocity, 90);
    EXPECT_EQ (regions[59].lowNote, 36);
    EXPECT_EQ (regions[59].highVelocity, 50);
    EXPECT_EQ (regions[59].layerId, 1);

    // Only the zone order reversed.
    s.velocityCaptureDirection = 0;
    const auto zonesDown = buildPlanRegions (s, 36);
    EXPECT_EQ (zonesDown[0].lowNote, 92);
    EXPECT_EQ (zonesDown[0].lowVelocity, 0);
}

TEST (CreatorCapturePlan, CellsClampEveryValueAndKeepHighAtLeastLow)
{
    SampleMapRegionList regions;
    SampleMapRegion inverted;
    inverted.lowNote = 50;
    inverted.highNote = 40;
    inverted.rootNote = 200;
    inverted.lowVelocity = 90;
    inverted.highVelocity = 20;
    regions.add (inverted);
    SampleMapRegion negative;
    negative.lowNote = -5;
    negative.highNote = -1;
    negative.rootNote = -3;
    negative.lowVelocity = -10;
    negative.highVelocity = 300;
    regions.add (negative);

    const auto cells = buildCapturePlan (regions);
    ASSERT_EQ (cells.size(), 2);
    EXPECT_EQ (cells[0], (CaptureCell { 127, 0, 90, 90, 0, 50, 50 }));
    EXPECT_EQ (cells[1], (CaptureCell { 0, 1, 0, 127, 1, 0, 0 }));
    EXPECT_TRUE (buildCapturePlan ({}).isEmpty());
}

TEST (CreatorCapturePlan, SettingsChangesRebuildOnlyForFieldsTheGridReads)
{
    CapturePlan plan;
    plan.getPlanRegions().remove (5); // an edit on the canvas
    plan.getPlanRegions().getReference (0).rootNote = 38;

    // Fields the grid does not read keep the edited plan.
    auto s = plan.getSettings();
    s.roundRobinCount = 3;
    s.noteLengthSeconds = 2.5;
    s.captureRelease = true;
    s.releaseThresholdDb = -60;
    s.fileBitRate = 24;
    s.fileSampleRate = 96000;
    EXPECT_FALSE (plan.applySettings (s));
    EXPECT_EQ (plan.getPlanRegions().size(), 59);
    EXPECT_EQ (plan.getPlanRegions()[0].rootNote, 38);
    EXPECT_EQ (plan.getSettings().roundRobinCount, 3);

    // A new start alone keeps the anchor: zones stay aligned to 36.
    s.startMidiNote = 38;
    EXPECT_TRUE (plan.applySettings (s));
    EXPECT_EQ (plan.getRootAnchorNote(), 36);
    EXPECT_EQ (plan.getPlanRegions()[0].lowNote, 38);
    EXPECT_EQ (plan.getPlanRegions()[0].highNote, 39);
    EXPECT_EQ (plan.getPlanRegions()[4].lowNote, 40);

    // A new step moves the anchor to the start note.
    s.noteStep = 6;
    EXPECT_TRUE (plan.applySettings (s));
    EXPECT_EQ (plan.getRootAnchorNote(), 38);
    EXPECT_EQ (plan.getPlanRegions()[0].lowNote, 38);
    EXPECT_EQ (plan.getPlanRegions()[0].highNote, 43);
    EXPECT_EQ (plan.getPlanRegions()[0].rootNote, 40);
    EXPECT_EQ (plan.selectedRegionIndex, 0);

    const struct
    {
        const char* field;
        void (*change) (PlanSettings&);
    } rebuilding[] = {
        { "end", [] (PlanSettings& p)
          { p.endMidiNote = 80; } },
        { "layers", [] (PlanSettings& p)
          { p.velocityLayers = 2; } },
        { "curve", [] (PlanSettings& p)
          { p.velocityCurveAmount = -10; } },
        { "note direction", [] (PlanSettings& p)
          { p.noteCaptureDirection = 1; } },
        { "velocity direction", [] (PlanSettings& p)
          { p.velocityCaptureDirection = 1; } },
    };
    for (const auto& r : rebuilding)
    {
        SCOPED_TRACE (r.field);
        const auto held = plan.getSettings();
        auto next = held;
        r.change (next);
        const auto change = comparePlanSettings (held, next);
        EXPECT_TRUE (change.rebuildsPlan);
        EXPECT_FALSE (change.movesAnchor);
    }
}

TEST (CreatorCapturePlan, AProjectAnchorIsClamped)
{
    CapturePlan plan;
    plan.setRootAnchorNote (-7);
    EXPECT_EQ (plan.getRootAnchorNote(), 0);
    plan.setRootAnchorNote (500);
    EXPECT_EQ (plan.getRootAnchorNote(), 127);
}

// A new note step anchors the blocks at the start note (an anchor a whole number of new
// steps from it stays: the blocks are the same), and going back to the step the anchor
// was set for gives that anchor back: a step changed and set back gives the same cells,
// also with the start off the anchor's grid.
TEST (CreatorCapturePlan, AStepChangedAndSetBackGivesTheSameCells)
{
    struct Case
    {
        const char* what;
        int anchor;
        int start;
        std::vector<int> steps; // the first is the step the anchor is set for
    };
    const Case cases[] = {
        { "38 is off the grid of 4 from 36", 36, 38, { 4, 6, 4 } },
        { "through two other steps", 36, 38, { 4, 6, 8, 4 } },
        { "48 is 3 x 4 and 2 x 6 above 36", 36, 48, { 4, 6, 4 } },
        { "a step of 1 lines every anchor up", 40, 48, { 4, 1, 4 } },
        { "38 is no whole step of 6 from 48", 38, 48, { 4, 6, 4 } },
        { "the anchor at the start", 48, 48, { 4, 5, 4 } },
        { "an anchor above the start", 50, 45, { 5, 3, 12, 5 } },
        { "the other way round", 36, 37, { 6, 4, 6 } },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        CapturePlan plan;
        auto s = plan.getSettings();
        s.startMidiNote = c.start;
        s.endMidiNote = 75;
        s.velocityLayers = 2;
        s.noteStep = c.steps.front();
        plan.applySettings (s);
        plan.setRootAnchorNote (c.anchor);
        plan.refresh();
        const auto before = plan.getCapturePlan();

        for (size_t i = 1; i + 1 < c.steps.size(); ++i)
        {
            s.noteStep = c.steps[i];
            EXPECT_TRUE (plan.applySettings (s));
            // Any other step cuts its first block at the start note.
            ASSERT_FALSE (plan.getCapturePlan().isEmpty());
            EXPECT_EQ (plan.getCapturePlan()[0].lowKey, c.start) << c.steps[i];
            EXPECT_EQ (plan.getCapturePlan()[0].highKey, c.start + c.steps[i] - 1) << c.steps[i];
        }

        s.noteStep = c.steps.back();
        EXPECT_TRUE (plan.applySettings (s));
        EXPECT_EQ (plan.getRootAnchorNote(), c.anchor);
        EXPECT_EQ (plan.getCapturePlan(), before);
    }
}

// The case as the page meets it: the default plan with From moved to 38, so its anchor
// stays at 36, then Note Step 4 -> 6 -> 4. Step 4 from anchor 36 cuts 36..39, so the
// first zone is 38..39 with root 38 (the block's root 37 lies below From), then 40..43.
TEST (CreatorCapturePlan, StepSetBackWithTheStartOffTheGridKeepsItsZones)
{
    CapturePlan plan;
    auto s = plan.getSettings();
    s.startMidiNote = 38;
    plan.applySettings (s);
    ASSERT_EQ (plan.getRootAnchorNote(), 36);
    const auto before = plan.getCapturePlan();

    s.noteStep = 6;
    plan.applySettings (s);
    EXPECT_EQ (plan.getRootAnchorNote(), 38);
    s.noteStep = 4;
    plan.applySettings (s);

    EXPECT_EQ (plan.getRootAnchorNote(), 36);
    EXPECT_EQ (plan.getCapturePlan(), before);
    const auto cells = plan.getCapturePlan();
    ASSERT_EQ (cells.size(), 15 * 4);
    EXPECT_EQ (cells[0].lowKey, 38);
    EXPECT_EQ (cells[0].highKey, 39);
    EXPECT_EQ (cells[0].rootKey, 38);
    EXPECT_EQ (cells[4].lowKey, 40);
    EXPECT_EQ (cells[4].highKey, 43);
    EXPECT_EQ (cells[4].rootKey, 41);
    EXPECT_EQ (cells[59].lowKey, 92);
    EXPECT_EQ (cells[59].highKey, 95);
}

// An anchor taken from a project belongs to the project's step: a step changed from
// there and set back gives it back.
TEST (CreatorCapturePlan, AProjectAnchorComesBackWithItsStep)
{
    CapturePlan plan;
    auto s = plan.getSettings();
    s.startMidiNote = 41;
    s.noteStep = 5;
    plan.applySettings (s);
    plan.setRootAnchorNote (39);
    plan.refresh();
    const auto before = plan.getCapturePlan();

    s.noteStep = 7;
    plan.applySettings (s);
    EXPECT_EQ (plan.getRootAnchorNote(), 41);
    s.noteStep = 5;
    plan.applySettings (s);
    EXPECT_EQ (plan.getRootAnchorNote(), 39);
    EXPECT_EQ (plan.getCapturePlan(), before);
}
