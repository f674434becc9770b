#include "samplemap/SampleMapCanvasPainting.h"
#include "model/SampleMapRegionList.h"
#include "samplemap/SampleMapContextMenu.h"
#include "samplemap/SampleMapLoopLengthToast.h"
#include "samplemap/SampleMapVelocityScale.h"
#include "samplemap/SampleMapView.h"
#include "support/SampleMapDocumentTestAccess.h"

#include <gtest/gtest.h>

// The canvas decorations (velocity labels, octave lines), the region-move animation,
// the loop-length toast and the context-menu completion.
namespace
{
SampleMapRegion region (int note)
{
    SampleMapRegion r;
    r.filePath = "/Samples/n" + juce::String (note) + ".wav";
    r.lowNote = r.highNote = r.rootNote = note;
    r.sampleRate = 44100;
    return r;
}
} // namespace

TEST (SampleMapVelocityScale, LabelsFollowTheWindow)
{
    struct Case
    {
        int low, high;
        juce::Array<int> labels;
    };
    const Case cases[] = {
        // round(95.25) = 95, round(63.5) = 64 (to even), round(31.75) = 32.
        { 0, 127, { 127, 95, 64, 32, 0 } },
        // 62, 61.5 -> 62 (dropped), 61, 60.5 -> 60, 60 (dropped).
        { 60, 62, { 62, 61, 60 } },
        { 64, 64, { 64 } },
    };
    for (const auto& c : cases)
        EXPECT_EQ (SampleMapVelocityScale::labelledVelocities (c.low, c.high), c.labels) << c.low << ".." << c.high;

    // A 462-high strip: Hm = 366. Full window: 127 -> -7 raised to 2; 0 -> 359 limited to 352;
    // 64 -> 366 - 64/127 x 366 - 7 = 174.56 -> 175.
    EXPECT_EQ (SampleMapVelocityScale::labelTop (127, 0, 127, 366), 2);
    EXPECT_EQ (SampleMapVelocityScale::labelTop (0, 0, 127, 366), 352);
    EXPECT_EQ (SampleMapVelocityScale::labelTop (64, 0, 127, 366), 175);
    // One velocity: its line is Hm, so the label sits at Hm - 14.
    EXPECT_EQ (SampleMapVelocityScale::labelTop (64, 64, 64, 366), 352);
    // A strip shorter than 97 pixels: Hm 0, every box at 2.
    EXPECT_EQ (SampleMapVelocityScale::labelTop (0, 0, 127, 0), 2);
    EXPECT_EQ (SampleMapVelocityScale::labelTop (127, 0, 127, 0), 2);
}

TEST (SampleMapCanvasDecorations, OctaveLinesStandAtEveryC)
{
    // Key width 10 over a 1280 x 40 area: lines at 0, 120, ..., 1200 and 1279.
    juce::Image image (juce::Image::ARGB, 1280, 40, true, juce::SoftwareImageType());
    {
        juce::Graphics g (image);
        sample_map_canvas_painting::paintOctaveLines (g, { 0, 0, 1280, 40 }, 10.0f, juce::Colours::white);
    }
    juce::Array<int> columns;
    for (int x = 0; x < image.getWidth(); ++x)
        if (image.getPixelAt (x, 20).getAlpha() == 255)
            columns.add (x);
    EXPECT_EQ (columns, juce::Array<int> ({ 0, 120, 240, 360, 480, 600, 720, 840, 960, 1080, 1200, 1279 }));

    // Key width 2.625 puts every other C on a half pixel: halves round away from zero
    // (12 x 2.625 = 31.5 -> 32, 36 x 2.625 = 94.5 -> 95, ...); the last line at 336 - 1.
    juce::Image halves (juce::Image::ARGB, 336, 4, true, juce::SoftwareImageType());
    {
        juce::Graphics g (halves);
        sample_map_canvas_painting::paintOctaveLines (g, { 0, 0, 336, 4 }, 2.625f, juce::Colours::white);
    }
    columns.clearQuick();
    for (int x = 0; x < halves.getWidth(); ++x)
        if (halves.getPixelAt (x, 2).getAlpha() == 255)
            columns.add (x);
    EXPECT_EQ (columns, juce::Array<int> ({ 0, 32, 63, 95, 126, 158, 189, 221, 252, 284, 315, 335 }));

    // An area of height 0 draws nothing.
    juce::Image empty (juce::Image::ARGB, 100, 10, true, juce::SoftwareImageType());
    {
        juce::Graphics g (empty);
        sample_map_canvas_painting::paintOctaveLines (g, { 0, 0, 100, 0 }, 10.0f, juce::Colours::white);
    }
    for (int x = 0; x < empty.getWidth(); ++x)
        EXPECT_EQ (empty.getPixelAt (x, 0).getAlpha(), 0);
}

TEST (SampleMapRegionAnimation, CaptureKeepsValidIndicesAndLastsTwoHundredTwentyMs)
{
    SampleMapRegionList regions;
    for (int i = 0; i < 10; ++i)
        regions.add (region (60 + i));
    const auto animation = sample_map_region_animation::capture ({ 3, 99, -1 }, regions);
    EXPECT_EQ (animation.regionIndices, juce::Array<int> ({ 3 }));
    ASSERT_EQ (animation.regionsBefore.size(), 1);
    EXPECT_EQ (animation.regionsBefore[0].lowNote, 63);
    EXPECT_EQ (animation.durationMs, 220.0);
    EXPECT_FALSE (animation.active);

    // Eased progress: 1/16 of the way at t = 0.25, half at 0.5, 15/16 at 0.75.
    EXPECT_DOUBLE_EQ (sample_map_region_animation::easeInOutCubic (0.25), 1.0 / 16.0);
    EXPECT_DOUBLE_EQ (sample_map_region_animation::easeInOutCubic (0.5), 0.5);
    EXPECT_DOUBLE_EQ (sample_map_region_animation::easeInOutCubic (0.75), 15.0 / 16.0);
}

TEST (SampleMapRegionAnimation, TheRegionRectangleEasesFromTheOldPlaceToTheTarget)
{
    const auto span = [] (int lowNote, int highNote, int lowVelocity, int highVelocity)
    {
        auto r = region (lowNote);
        r.highNote = highNote;
        r.lowVelocity = lowVelocity;
        r.highVelocity = highVelocity;
        return r;
    };
    namespace geo = sample_map_canvas_geometry;
    // Content 1280 wide (key width 10) with a 256-pixel map area.
    const juce::Rectangle<int> mapArea { 0, 0, 1280, 256 };

    auto animation = sample_map_region_animation::capture ({ 0, 5 }, { span (0, 11, 0, 127) });
    ASSERT_EQ (animation.regionIndices, juce::Array<int> { 0 }); // 5 names no region
    animation.startTimeMs = 1000.0;
    animation.active = true;

    // Start (0, 0, 120, 256), target (600, 0, 120, 256): x = 600 * eased progress.
    const juce::Rectangle<float> target { 600.0f, 0.0f, 120.0f, 256.0f };
    const geo::VelocityWindow full;
    struct Case
    {
        double elapsedMs;
        float x;
    };
    const Case cases[] {
        { 0.0, 0.0f },
        { -50.0, 0.0f },   // before the start: progress 0
        { 55.0, 37.5f },   // t = 0.25: 4 t^3 = 1/16 of the way
        { 110.0, 300.0f }, // t = 0.5: half way
        { 165.0, 562.5f }, // t = 0.75: 1 - (0.5)^3 / 2 = 15/16
        { 220.0, 600.0f }, // run out: the target
        { 500.0, 600.0f },
    };
    for (const auto& c : cases)
    {
        const auto r = sample_map_region_animation::getAnimatedRegionBounds (animation, 0, 10.0f, mapArea, target, full,
                                                                             1000.0 + c.elapsedMs);
        EXPECT_NEAR (r.getX(), c.x, 1.0e-3) << c.elapsedMs;
        EXPECT_FLOAT_EQ (r.getWidth(), 120.0f);
        EXPECT_FLOAT_EQ (r.getHeight(), 256.0f);
    }

    // A zero duration counts as 1 ms.
    auto instant = animation;
    instant.durationMs = 0.0;
    EXPECT_NEAR (sample_map_region_animation::getAnimatedRegionBounds (instant, 0, 10.0f, mapArea, target, full, 1000.5).getX(),
                 300.0f, 1.0e-3);
    EXPECT_EQ (sample_map_region_animation::getAnimatedRegionBounds (instant, 0, 10.0f, mapArea, target, full, 1001.0), target);

    // The old copy is placed over the given window: velocities 96..127 over the window
    // 64..127 (span 64, 4 px a velocity) run from y(128) = 0 to y(96) = 128.
    auto upper = sample_map_region_animation::capture ({ 0 }, { span (0, 11, 96, 127) });
    upper.startTimeMs = 1000.0;
    upper.active = true;
    EXPECT_EQ (sample_map_region_animation::getAnimatedRegionBounds (upper, 0, 10.0f, mapArea, target,
                                                                     geo::makeVelocityWindow (64, 127), 1000.0),
               juce::Rectangle<float> (0.0f, 0.0f, 120.0f, 128.0f));

    // Not animated: the target unchanged.
    EXPECT_EQ (sample_map_region_animation::getAnimatedRegionBounds (animation, 1, 10.0f, mapArea, target, full, 1110.0), target);
    animation.active = false;
    EXPECT_EQ (sample_map_region_animation::getAnimatedRegionBounds (animation, 0, 10.0f, mapArea, target, full, 1110.0), target);
}

TEST (SampleMapRegionAnimation, ThePageRunsItFor220MsAndEndsItCleanly)
{
    SampleMapView page;
    sample_map_test::mutableRegions (page) = { region (60), region (62) };
    page.getStackFilter().noteRegionsReplaced();

    // An animation without valid indices ends a running one and starts nothing.
    page.getAnimations().beginRegionBoundsAnimation (sample_map_region_animation::capture ({ 7 }, page.getRegions()));
    EXPECT_FALSE (page.getBoundsAnimation().active);
    EXPECT_FALSE (page.isTimerRunning());

    auto before = sample_map_region_animation::capture ({ 1 }, page.getRegions());
    sample_map_test::mutableRegions (page).getReference (1).lowNote = 70;
    page.getAnimations().beginRegionBoundsAnimation (before);
    const auto& running = page.getBoundsAnimation();
    ASSERT_TRUE (running.active);
    EXPECT_TRUE (page.isTimerRunning());
    EXPECT_EQ (page.getTimerInterval(), 16);
    const double start = running.startTimeMs;

    // At 219 ms it still runs; at 220 ms the step ends it and the timer can stop.
    page.getAnimations().stepAnimations (start + 219.0);
    EXPECT_TRUE (running.active);
    page.getAnimations().stepAnimations (start + 220.0);
    EXPECT_FALSE (running.active);
    EXPECT_TRUE (running.regionIndices.isEmpty());
    EXPECT_TRUE (running.regionsBefore.isEmpty());
    EXPECT_EQ (running.startTimeMs, 0.0);
    EXPECT_FALSE (page.isTimerRunning());

    // An undo snapshot ends a running animation first.
    page.getAnimations().beginRegionBoundsAnimation (sample_map_region_animation::capture ({ 0 }, page.getRegions()));
    ASSERT_TRUE (running.active);
    sample_map_test::recordUndoStep (page);
    EXPECT_FALSE (running.active);
}

TEST (SampleMapLoopLengthToast, FadesInHoldsAndFadesOut)
{
    using namespace sample_map_loop_length_toast;
    struct Case
    {
        double ms;
        std::optional<float> alpha;
    };
    const Case cases[] = {
        { 0.0, 0.0f },
        { 80.0, 0.5f },
        { 160.0, 1.0f },
        { 1000.0, 1.0f },
        { 1159.9, 1.0f },
        { 1270.0, 0.5f }, // 1 - 110/220
        { 1379.0, 1.0f / 220.0f },
        { 1380.0, std::nullopt },
        { 5000.0, std::nullopt },
    };
    for (const auto& c : cases)
    {
        const auto alpha = alphaAt (c.ms);
        ASSERT_EQ (alpha.has_value(), c.alpha.has_value()) << c.ms;
        if (alpha.has_value())
        {
            EXPECT_NEAR (*alpha, *c.alpha, 1e-6f) << c.ms;
        }
    }

    // The opacity is the alpha itself (visible when alpha is 1), in 256 levels.
    EXPECT_EQ (componentAlpha (1.0f), 1.0f);
    EXPECT_EQ (componentAlpha (0.0f), 0.0f);
    EXPECT_EQ (componentAlpha (0.5f), 128.0f / 255.0f); // round(127.5) = 128

    // Placement: a 600 x 300 canvas at (8, 8): 360 x 84 at (8 + 120, 8 + 108).
    EXPECT_EQ (placement ({ 8, 8, 600, 300 }), juce::Rectangle<int> (128, 116, 360, 84));
    // Smaller than 200 x 92: 160 x 52, still centred (it sticks out): x = 8 + (100 - 160) / 2,
    // y = 8 + (50 - 52) / 2, halves towards zero.
    EXPECT_EQ (placement ({ 8, 8, 100, 50 }), juce::Rectangle<int> (-22, 7, 160, 52));
}

TEST (SampleMapLoopLengthToast, ThePageShowsItAndHidesItAtTheEndOfItsCycle)
{
    SampleMapView page;
    page.setSize (1200, 900);
    auto& toast = page.getAnimations().getLoopLengthToast();
    EXPECT_FALSE (toast.isVisible());
    EXPECT_EQ (toast.getBounds(), sample_map_loop_length_toast::placement (page.getCanvasPanel().getBounds()));

    page.getAnimations().showLoopLengthToast ("Loop End +1 Sample");
    EXPECT_TRUE (toast.isVisible());
    EXPECT_EQ (toast.text, "Loop End +1 Sample");
    EXPECT_EQ (toast.getAlpha(), 0.0f);
    EXPECT_TRUE (page.getAnimations().isLoopLengthToastActive());
    EXPECT_TRUE (page.isTimerRunning());

    const double shownAt = juce::Time::getMillisecondCounterHiRes();
    page.getAnimations().stepAnimations (shownAt + 500.0);
    EXPECT_EQ (toast.getAlpha(), 1.0f);

    // An animation that ends meanwhile leaves the timer running for the toast.
    sample_map_test::mutableRegions (page) = { region (60) };
    page.getAnimations().beginRegionBoundsAnimation (sample_map_region_animation::capture ({ 0 }, page.getRegions()));
    page.getAnimations().clearRegionBoundsAnimation();
    EXPECT_TRUE (page.isTimerRunning());

    page.getAnimations().stepAnimations (shownAt + 5000.0);
    EXPECT_FALSE (toast.isVisible());
    EXPECT_FALSE (page.getAnimations().isLoopLengthToastActive());
    EXPECT_EQ (toast.getAlpha(), 0.0f);
    // No mouse click is ever taken by the toast.
    bool self = true, children = true;
    toast.getInterceptsMouseClicks (self, children);
    EXPECT_FALSE (self);
    EXPECT_FALSE (children);
}

TEST (SampleMapContextMenu, TheCompletionRunsOnlyWhileTheOwnerExists)
{
    sample_map_context_menu::Holder holder { std::make_unique<juce::PopupMenu>(), 1 };
    juce::Array<int> results;
    const std::function<void (int)> record = [&] (int id)
    { results.add (id); };

    juce::Component owner;
    // Dismissed: the callback still hears 0, the menu is destroyed.
    sample_map_context_menu::complete (&owner, holder, 1, 0, record);
    EXPECT_EQ (holder.menu, nullptr);
    EXPECT_EQ (results, juce::Array<int> ({ 0 }));

    // The owner is gone: nothing is called.
    holder.menu = std::make_unique<juce::PopupMenu>();
    sample_map_context_menu::complete (nullptr, holder, 1, 5, record);
    EXPECT_EQ (results.size(), 1);

    // A later menu (generation 2) replaced the first: the first one's completion
    // leaves it open and still reports its own choice.
    holder.generation = 2;
    sample_map_context_menu::complete (&owner, holder, 1, 7, record);
    EXPECT_NE (holder.menu, nullptr);
    EXPECT_EQ (results, juce::Array<int> ({ 0, 7 }));
    sample_map_context_menu::complete (&owner, holder, 2, 0, record);
    EXPECT_EQ (holder.menu, nullptr);

    // Item height round(24 x scale), at least 1.
    EXPECT_EQ (sample_map_context_menu::makeOptions ({ 5, 6 }, 1.5f).getStandardItemHeight(), 36);
    EXPECT_EQ (sample_map_context_menu::makeOptions ({ 5, 6 }, 0.01f).getStandardItemHeight(), 1);
    EXPECT_EQ (sample_map_context_menu::makeOptions ({ 5, 6 }, 1.0f).getTargetScreenArea(), juce::Rectangle<int> (5, 6, 1, 1));
}
