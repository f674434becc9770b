// Filling a canvas adapter in one call, and the animated region rectangle it answers
// from the page's animation record.

#include "samplemap/SampleMapCanvasAdapterWiring.h"

#include <gtest/gtest.h>

namespace wiring = sample_map_canvas_adapter_wiring;
namespace geo = sample_map_canvas_geometry;

namespace
{
// Sets the note and velocity ranges only; every other field keeps its default, since the
// rectangles worked out here depend on nothing else.
SampleMapRegion makeRegion (int lowNote, int highNote, int lowVelocity, int highVelocity)
{
    SampleMapRegion r;
    r.lowNote = lowNote;
    r.highNote = highNote;
    r.lowVelocity = lowVelocity;
    r.highVelocity = highVelocity;
    return r;
}

// Content 1280 wide (key width 10) with a 256-pixel map area.
const juce::Rectangle<int> mapArea { 0, 0, 1280, 256 };
} // namespace

// The current time is an argument of getAnimatedRegionBounds, so the test picks each moment itself
// and needs neither a clock nor a wait.
TEST (SampleMapCanvasAdapterWiring, AnimatedRectangleEasesFromTheOldPlaceToTheTarget)
{
    juce::Array<SampleMapRegion> regions { makeRegion (60, 71, 0, 127) };
    // The second list holds the regions as they were before the change. Its one entry, notes 0..11
    // at key width 10, gives the starting rectangle x 0..120.
    auto animation = sample_map_region_animation::capture ({ 0, 5 }, { makeRegion (0, 11, 0, 127) });
    ASSERT_EQ (animation.regionIndices, juce::Array<int> { 0 }); // 5 names no region
    // The start is a round number so that each time passed in below reads as 1000 plus the elapsed
    // milliseconds.
    animation.startTimeMs = 1000.0;
    animation.active = true;

    // Start (0, 0, 120, 256), target (600, 0, 120, 256): x = 600 * eased progress.
    const juce::Rectangle<float> target { 600.0f, 0.0f, 120.0f, 256.0f };
    // The default window covers all velocities: a region of 0..127 fills the 256 pixels of the map
    // area, 2 pixels a velocity.
    const geo::VelocityWindow full;
    struct Case
    {
        double elapsedMs;
        float x;
    };
    // The record's own duration is left as it is, and the table relies on it being 220 ms: 55 /
    // 220 = 0.25, 4 * 0.25^3 = 0.0625, and 600 * 0.0625 = 37.5. A different default would move the
    // rows between the start and the end.
    const Case cases[] {
        { 0.0, 0.0f },
        { -50.0, 0.0f },    // before the start: progress 0
        { 55.0, 37.5f },    // t = 0.25: 4 t^3 = 1/16 of the way
        { 110.0, 300.0f },  // t = 0.5: half way
        { 165.0, 562.5f },  // t = 0.75: 1 - (0.5)^3 / 2 = 15/16
        { 220.0, 600.0f },  // run out: the target
        { 500.0, 600.0f },
    };
    for (const auto& c : cases)
    {
        const auto r = wiring::getAnimatedRegionBounds (animation, 0, 10.0f, mapArea, target, full, 1000.0 + c.elapsedMs);
        // Only x differs between the start and the target, so x gets a tolerance for the easing
        // arithmetic while width and height must hold throughout.
        EXPECT_NEAR (r.getX(), c.x, 1.0e-3) << c.elapsedMs;
        EXPECT_FLOAT_EQ (r.getWidth(), 120.0f);
        EXPECT_FLOAT_EQ (r.getHeight(), 256.0f);
    }

    // A zero duration counts as 1 ms.
    auto instant = animation;
    // With 1 ms to run, time 1000.5 is half way (x 300) and time 1001 is the end, where the target
    // must come back exactly.
    instant.durationMs = 0.0;
    EXPECT_NEAR (wiring::getAnimatedRegionBounds (instant, 0, 10.0f, mapArea, target, full, 1000.5).getX(), 300.0f, 1.0e-3);
    EXPECT_EQ (wiring::getAnimatedRegionBounds (instant, 0, 10.0f, mapArea, target, full, 1001.0), target);

    // Not animated: the target unchanged.
    EXPECT_EQ (wiring::getAnimatedRegionBounds (animation, 1, 10.0f, mapArea, target, full, 1110.0), target);
    // At 1110 the running animation would answer x 300, so getting the target shows that the flag
    // alone switches it off, with the captured regions still in the record.
    animation.active = false;
    EXPECT_EQ (wiring::getAnimatedRegionBounds (animation, 0, 10.0f, mapArea, target, full, 1110.0), target);
}

TEST (SampleMapCanvasAdapterWiring, InitialiseAnswersTheArraysAndTheLiveAnimationRecord)
{
    juce::Array<SampleMapRegion> regions { makeRegion (60, 71, 96, 127) };
    juce::Array<int> selection { 0 };
    SampleMapRegionBoundsAnimation animation;
    // One counter is shared by all the page functions. They capture it by reference, so it is
    // declared before the adapter and outlives it.
    int calls = 0;
    auto count = [&calls] { ++calls; };

    SampleMapCanvasControllerAdapter adapter;
    // The functions are matched by position, and several neighbours have the same signature, so a
    // swapped pair would still compile. Keep this order in step with the parameters of initialise.
    wiring::initialise (
        adapter, regions, selection,
        [&] { count(); return true; },
        [&] (int, const SampleMapRegion&) { count(); return true; },
        [&] { count(); return false; },
        [&] { count(); return true; },
        [&] { count(); return MiddleCStandard::c4; },
        [&] { count(); return -1; },
        [&] { count(); return 0; },
        [&] (int, const SampleMapRegion& r) { count(); return r.processGainDb; },
        [&] { count(); return false; },
        [&] { count(); return 60; },
        [&] { count(); return 0; },
        animation,
        [&] (int, bool, bool) { count(); },
        [&] { count(); },
        [&] { count(); },
        [&] (bool) { count(); },
        [&] (juce::Rectangle<float>, bool, bool, const juce::Array<int>*, bool) { count(); },
        [&] (SampleMapDragMode, int, int, const SampleMapDragStartRegions&) { count(); },
        [&] (int) { count(); return false; },
        [&] (int) { count(); return false; },
        [&] (int, const SampleMapDragStartRoots&) { count(); },
        [&] (int, int) { count(); return -1; },
        [&] (int) { count(); return -1; },
        [&] (int, int) { count(); },
        [&] (int) { count(); },
        [&] (juce::Point<int>) { count(); },
        [&] (const juce::KeyPress&) { count(); return false; },
        [] { return geo::makeVelocityWindow (64, 127); });
    // The two colour functions are not among the arguments of initialise and are set on the
    // adapter directly. They do not count their calls.
    adapter.getCanvasRegionFillColourFn = [] (int, const SampleMapRegion&, bool) { return juce::Colours::red; };
    adapter.getCanvasRegionEdgeColourFn = [] (int, const SampleMapRegion&, bool) { return juce::Colours::blue; };

    SampleMapCanvasController& c = adapter;
    // Comparing addresses shows that the adapter answers the page's own arrays and not copies, so
    // later edits to them are seen.
    EXPECT_EQ (&c.getCanvasRegions(), &regions);
    EXPECT_EQ (&c.getCanvasSelectedRegionIndices(), &selection);

    // Every other slot reaches the page's function.
    c.hasCanvasSelectedLayer();
    c.isCanvasRegionVisible (0, regions[0]);
    c.isCanvasSelectRegionWithMidiEnabled();
    c.isCanvasShowRegionNamesEnabled();
    c.getCanvasMiddleCStandard();
    c.getCanvasActivePlayedNote();
    c.getCanvasActivePlayedVelocity();
    c.getCanvasRegionProcessGainDb (0, regions[0]);
    c.isCanvasTiltPreviewActive();
    c.getCanvasTiltPreviewAnchorNote();
    c.getCanvasTiltPreviewDb();
    c.setCanvasPrimarySelection (0, false, false);
    c.clearCanvasSelection();
    c.finaliseCanvasMarqueeSelection();
    c.beginCanvasEditGesture (false);
    c.selectCanvasRegionsInRectangle ({}, false, false, nullptr, false);
    c.applyCanvasSelectionDrag (SampleMapDragMode::move, 0, 0, {});
    c.isCanvasSelectedRootKey (60);
    c.isCanvasPrimarySelectedRootKey (60);
    c.applyCanvasRootKeyDrag (0, {});
    c.findCanvasRegionIndexFor (60, 100);
    c.findCanvasRegionIndexForNoteOnly (60);
    c.triggerCanvasNoteFromUI (60, 100);
    c.releaseCanvasNoteFromUI (60);
    c.showCanvasContextMenu ({});
    c.handleCanvasKeyPress (juce::KeyPress ('a'));
    // One call for each counting function. The velocity window function does not count, so it is
    // not part of the 26.
    EXPECT_EQ (calls, 26);

    // 16 and 17 follow the record as the page changes it after filling the adapter.
    const juce::Rectangle<float> target { 600.0f, 0.0f, 120.0f, 128.0f };
    // Nothing has been captured yet, so region 0 is not animated and its target comes back
    // unchanged.
    EXPECT_FALSE (c.hasCanvasAnimatedRegionBounds (0));
    EXPECT_EQ (c.getCanvasAnimatedRegionBounds (0, 10.0f, mapArea, target), target);

    // Assigned into the same record the adapter was given: an adapter holding a copy would still
    // answer false below. Over the full window velocities 96..127 would be 256 * 32 / 128 = 64
    // pixels high, so the height of 128 expected below also shows that the window function is
    // asked.
    animation = sample_map_region_animation::capture ({ 0 }, { makeRegion (0, 11, 96, 127) });
    animation.active = true;
    // No time is passed through this interface, so the start is put far ahead of the real clock;
    // elapsed time is then negative, as in the -50 case above.
    animation.startTimeMs = juce::Time::getMillisecondCounterHiRes() + 1.0e9; // progress stays 0
    EXPECT_TRUE (c.hasCanvasAnimatedRegionBounds (0));
    EXPECT_FALSE (c.hasCanvasAnimatedRegionBounds (1));
    // The old copy placed over the canvas's window 64..127 (span 64, 4 px a velocity):
    // top = y(128) = 0, bottom = y(96) = 256 - 256 * 32 / 64 = 128.
    EXPECT_EQ (c.getCanvasAnimatedRegionBounds (0, 10.0f, mapArea, target), juce::Rectangle<float> (0.0f, 0.0f, 120.0f, 128.0f));
}
