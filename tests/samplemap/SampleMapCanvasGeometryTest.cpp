// Canvas geometry worked out by hand: key width, map area, velocity placement,
// pointer mapping and the hit test with its edge bands.

#include "samplemap/SampleMapCanvasGeometry.h"
#include "model/SampleMapRegionList.h"

#include <gtest/gtest.h>

namespace geo = sample_map_canvas_geometry;

namespace
{
SampleMapRegion makeRegion (int lowNote, int highNote, int lowVelocity, int highVelocity, int layerId = 1)
{
    SampleMapRegion r;
    r.lowNote = lowNote;
    r.highNote = highNote;
    r.lowVelocity = lowVelocity;
    r.highVelocity = highVelocity;
    r.layerId = layerId;
    return r;
}

// A content of 1280 x 352: key width 1280 / 128 = 10, map area 352 - 96 = 256 high,
// so over the full window 0..127 every velocity row is 256 / 128 = 2 pixels.
constexpr int contentWidth = 1280;
constexpr int contentHeight = 352;
} // namespace

TEST (SampleMapCanvasGeometry, KeyWidthAndAreasFollowTheContentSize)
{
    EXPECT_FLOAT_EQ (geo::keyWidthForContentWidth (1280), 10.0f);
    EXPECT_FLOAT_EQ (geo::keyWidthForContentWidth (16000), 125.0f); // 1500 px showing 12 notes
    EXPECT_FLOAT_EQ (geo::keyWidthForContentWidth (64), 0.5f);

    struct Case
    {
        int height;
        juce::Rectangle<int> map, strip;
    };
    // Strip = min(Hc, 88); gap = min(rest, 8); map = what is left above.
    const Case cases[] {
        { 352, { 0, 0, 1280, 256 }, { 0, 264, 1280, 88 } },
        { 96, { 0, 0, 1280, 0 }, { 0, 8, 1280, 88 } },
        { 100, { 0, 0, 1280, 4 }, { 0, 12, 1280, 88 } },
        { 92, { 0, 0, 1280, 0 }, { 0, 4, 1280, 88 } }, // rest 4 all taken by the gap
        { 50, { 0, 0, 1280, 0 }, { 0, 0, 1280, 50 } }, // strip takes everything
        { 0, { 0, 0, 1280, 0 }, { 0, 0, 1280, 0 } },
        { -20, { 0, 0, 1280, 0 }, { 0, 0, 1280, 0 } },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.height);
        EXPECT_EQ (geo::getMapArea (contentWidth, c.height), c.map);
        EXPECT_EQ (geo::getKeyboardStripArea (contentWidth, c.height), c.strip);
    }
}

TEST (SampleMapCanvasGeometry, VelocityWindowIsClampedIntoRange)
{
    struct Case
    {
        int low, high, lo, hi, span;
    };
    const Case cases[] {
        { 0, 127, 0, 127, 128 },
        { 100, 127, 100, 127, 28 },
        { -5, 300, 0, 127, 128 },
        { 60, 20, 60, 60, 1 }, // high below low collapses onto low
        { 200, 10, 127, 127, 1 },
    };
    for (const auto& c : cases)
    {
        const auto w = geo::makeVelocityWindow (c.low, c.high);
        EXPECT_EQ (w.lo, c.lo) << c.low << ".." << c.high;
        EXPECT_EQ (w.hi, c.hi) << c.low << ".." << c.high;
        EXPECT_EQ (w.span(), c.span) << c.low << ".." << c.high;
    }
}

TEST (SampleMapCanvasGeometry, RegionRectanglesPlaceNotesAcrossAndVelocitiesUpwards)
{
    const auto map = geo::getMapArea (contentWidth, contentHeight); // 1280 x 256
    const auto full = geo::makeVelocityWindow (0, 127);
    const auto top = geo::makeVelocityWindow (100, 127); // span 28 rows of 256/28 px

    struct Case
    {
        const char* what;
        SampleMapRegion region;
        geo::VelocityWindow window;
        juce::Rectangle<float> expected;
    };
    const Case cases[] {
        // x = 60 * 10 = 600, width = 12 notes * 10 = 120; velocity 127 starts at y = 0,
        // velocity 0 ends at y = 256.
        { "full octave, all velocities", makeRegion (60, 71, 0, 127), full, { 600.0f, 0.0f, 120.0f, 256.0f } },
        // top = y(96) = 256 - 256*96/128 = 64; bottom = y(64) = 128.
        { "one key, middle velocities", makeRegion (20, 20, 64, 95), full, { 200.0f, 64.0f, 10.0f, 64.0f } },
        // Below the window 100..127: both boundaries clamp to 100, the bottom edge; a 1-pixel sliver.
        { "below the window", makeRegion (0, 127, 0, 40), top, { 0.0f, 256.0f, 1280.0f, 1.0f } },
        // Above nothing: velocities 110..119 -> top = y(120) = 256 - 256*20/28, bottom = y(110) = 256 - 256*10/28.
        { "inside the window", makeRegion (127, 127, 110, 119), top, { 1270.0f, 256.0f - 256.0f * 20.0f / 28.0f, 10.0f, 256.0f * 10.0f / 28.0f } },
        // Reaching above the window: top clamps to hiEnd = 128 -> y = 0.
        { "through the top", makeRegion (5, 6, 114, 127), top, { 50.0f, 0.0f, 20.0f, 256.0f * 14.0f / 28.0f } },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        const auto r = geo::getRegionBounds (c.region, 10.0f, map, c.window);
        EXPECT_NEAR (r.getX(), c.expected.getX(), 1.0e-3);
        EXPECT_NEAR (r.getY(), c.expected.getY(), 1.0e-3);
        EXPECT_NEAR (r.getWidth(), c.expected.getWidth(), 1.0e-3);
        EXPECT_NEAR (r.getHeight(), c.expected.getHeight(), 1.0e-3);
    }
}

TEST (SampleMapCanvasGeometry, PointerMapsToNoteAndVelocity)
{
    // Notes: floor(x / max(key width, 1)) clamped to 0..127.
    struct NoteCase
    {
        float x, keyWidth;
        int note;
    };
    const NoteCase notes[] {
        { 600.0f, 10.0f, 60 },
        { 719.9f, 10.0f, 71 },
        { 720.0f, 10.0f, 72 },
        { -5.0f, 10.0f, 0 },
        { 5000.0f, 10.0f, 127 },
        { 10.0f, 0.5f, 10 }, // key width below 1 counts as 1
        { 1562.5f, 125.0f, 12 },
    };
    for (const auto& c : notes)
        EXPECT_EQ (geo::noteAtX (c.x, c.keyWidth), c.note) << c.x << " at " << c.keyWidth;

    // Velocities: lo + round_half_even((hi - lo) * clamp((H - y) / H, 0, 1)) with H = 256.
    const auto map = geo::getMapArea (contentWidth, contentHeight);
    struct VelocityCase
    {
        float y;
        int lo, hi, velocity;
    };
    const VelocityCase velocities[] {
        { 0.0f, 0, 127, 127 },   // top edge reads the highest velocity
        { 256.0f, 0, 127, 0 },   // bottom edge the lowest
        { 128.0f, 0, 127, 64 },  // 127 * 0.5 = 63.5 -> 64 (even)
        { 128.0f, 0, 1, 0 },     // 1 * 0.5 = 0.5 -> 0 (even)
        { 64.0f, 0, 1, 1 },      // 0.75 -> 1
        { -40.0f, 0, 127, 127 }, // above the map clamps
        { 300.0f, 0, 127, 0 },   // below it too
        { 0.0f, 100, 127, 127 },
        { 256.0f, 100, 127, 100 },
        { 128.0f, 100, 127, 114 }, // 27 * 0.5 = 13.5 -> 14 (even)
        { 17.0f, 60, 60, 60 },     // a one-velocity window reads lo anywhere
    };
    for (const auto& c : velocities)
        EXPECT_EQ (geo::velocityAtY (c.y, geo::makeVelocityWindow (c.lo, c.hi), map), c.velocity)
            << "y " << c.y << " window " << c.lo << ".." << c.hi;
}

TEST (SampleMapCanvasGeometry, HitTestFindsTheTopmostVisibleRegionAndTheEdgeUnderThePoint)
{
    const auto map = geo::getMapArea (contentWidth, contentHeight);
    const auto window = geo::makeVelocityWindow (0, 127);

    SampleMapRegionList regions;
    regions.add (makeRegion (60, 71, 0, 127));   // 0: x 600..720, y 0..256
    regions.add (makeRegion (20, 20, 64, 95));   // 1: x 200..210, y 64..128 (10 px wide)
    regions.add (makeRegion (66, 80, 32, 63));   // 2: x 660..810, y 128..192, over region 0
    regions.add (makeRegion (0, 10, 0, 127, 2)); // 3: x 0..110, layer 2, hidden
    const auto visible = [] (int, const SampleMapRegion& r)
    { return r.layerId == 1; };

    using M = SampleMapDragMode;
    struct Case
    {
        float x, y;
        int index;
        M mode;
    };
    const Case cases[] {
        { 650.0f, 20.0f, 0, M::move },         // dL 50, dR 70, dT 20, dB 236
        { 604.0f, 100.0f, 0, M::lowKeyEdge },  // dL 4
        { 597.0f, 100.0f, 0, M::lowKeyEdge },  // outside the rectangle, inside the 4-px slop
        { 595.9f, 100.0f, -1, M::none },       // beyond the slop (box starts at 596)
        { 723.9f, 100.0f, 0, M::highKeyEdge }, // box ends before 724
        { 724.0f, 100.0f, -1, M::none },
        { 602.0f, 2.0f, 0, M::lowKeyEdge }, // corner: the key edge wins over the top edge
        { 700.0f, 150.0f, 2, M::move },     // the later region is on top
        { 700.0f, 130.0f, 2, M::highVelocityEdge },
        { 700.0f, 190.0f, 2, M::lowVelocityEdge },
        { 700.0f, 123.0f, 0, M::move }, // just above region 2's box (124): region 0 again
        { 204.0f, 100.0f, 1, M::move }, // 10 px wide: both side bands, neither velocity band
        { 204.0f, 66.0f, 1, M::highVelocityEdge },
        { 206.0f, 127.0f, 1, M::lowVelocityEdge },
        { 5.0f, 100.0f, -1, M::none }, // only the hidden region is there
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.x) + ", " + juce::String (c.y));
        const auto hit = geo::getRegionHit (regions, visible, { c.x, c.y }, 10.0f, map, window);
        if (c.index < 0)
        {
            EXPECT_FALSE (hit.has_value());
            continue;
        }
        ASSERT_TRUE (hit.has_value());
        EXPECT_EQ (hit->regionIndex, c.index);
        EXPECT_EQ (hit->mode, c.mode);
    }
}

TEST (SampleMapCanvasGeometry, ASliverBelowTheWindowCanStillBeHitNearTheBottomEdge)
{
    const auto map = geo::getMapArea (contentWidth, contentHeight); // 256 high
    SampleMapRegionList regions;
    regions.add (makeRegion (10, 20, 0, 40)); // window 100..127: sliver at y 256..257, x 100..210
    const auto window = geo::makeVelocityWindow (100, 127);

    struct Case
    {
        float y;
        bool hit;
    };
    // Hit box y: 256 - 4 = 252 up to 257 + 4 = 261 (exclusive).
    const Case cases[] { { 251.9f, false }, { 252.0f, true }, { 256.0f, true }, { 260.9f, true }, { 261.0f, false } };
    for (const auto& c : cases)
    {
        const auto hit = geo::getRegionHit (regions, nullptr, { 150.0f, c.y }, 10.0f, map, window);
        EXPECT_EQ (hit.has_value(), c.hit) << c.y;
        if (hit.has_value())
        {
            EXPECT_EQ (hit->mode, SampleMapDragMode::move) << c.y; // 1 px: both velocity bands
        }
    }
}
