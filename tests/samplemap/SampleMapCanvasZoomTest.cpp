// The canvas panel's zoom, scroll and wheel arithmetic (expected values worked out by
// hand in the comments), and the panel driving its viewport, scroll bars and velocity
// window with them.

#include "CanvasTestController.h"
#include "model/SampleMapRegionList.h"

#include "samplemap/SampleMapCanvasPanel.h"
#include "samplemap/SampleMapCanvasZoom.h"

#include <gtest/gtest.h>

namespace zoom = sample_map_canvas_zoom;
using canvas_test::makeRegion;
using canvas_test::TestMap;

TEST (SampleMapCanvasZoom, ContentWidthAndViewPosition)
{
    // vw × 128 / notes, never below vw.
    struct Case
    {
        int vw;
        double notes;
        float width;
        int pixels;
    };
    const Case cases[] {
        { 1000, 128.0, 1000.0f, 1000 },
        { 1000, 120.0, 1066.6667f, 1067 }, // 128000 / 120
        { 1000, 24.0, 5333.3335f, 5333 },  // 128000 / 24
        { 1000, 12.0, 10666.667f, 10667 }, // 128000 / 12
        { 1000, 6.0, 10666.667f, 10667 },  // below 12 counts as 12
        { 640, 64.0, 1280.0f, 1280 },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.notes);
        EXPECT_NEAR (zoom::contentWidthFor (c.vw, c.notes), c.width, 0.01f);
        EXPECT_EQ (zoom::contentPixelWidth (zoom::contentWidthFor (c.vw, c.notes)), c.pixels);
    }

    // Centred view: (10666.67 - 1000) / 2 = 4833 (integer halving of 9666).
    EXPECT_EQ (zoom::centredViewX (10666.667f, 1000), 4833);
    EXPECT_EQ (zoom::centredViewX (1000.0f, 1000), 0);

    // The note at the middle: (3000 + 500) / 10666.67 × 128 = 42.
    EXPECT_NEAR (zoom::viewCentreNote (3000, 1000, 10666.667f), 42.0, 1e-4);
    EXPECT_EQ (zoom::viewCentreNote (3000, 1000, 0.0f), 0.0);
    // Back again: round(42 / 128 × 10666.67) − 500 = 3500 − 500.
    EXPECT_EQ (zoom::viewXForCentreNote (42.0, 10666.667f, 1000), 3000);
    // Note 100: round(8333.33) − 500 = 7833; note 127.5 wants 10625 − 500 = 10125,
    // clamped to 9666; note 0 wants −500, clamped to 0.
    EXPECT_EQ (zoom::viewXForCentreNote (100.0, 10666.667f, 1000), 7833);
    EXPECT_EQ (zoom::viewXForCentreNote (127.5, 10666.667f, 1000), 9666);
    EXPECT_EQ (zoom::viewXForCentreNote (0.0, 10666.667f, 1000), 0);
    EXPECT_EQ (zoom::clampViewX (20000, 10666.667f, 1000), 9666);
}

TEST (SampleMapCanvasZoom, SelectionCentres)
{
    SampleMapRegionList regions { makeRegion (36, 40, 10, 20), makeRegion (44, 47, 30, 90), makeRegion (100, 110, 0, 127) };
    // Notes 36 .. 47 + 1 → 42; velocities 10 .. 90 + 1 → 50.5. Index 9 names no region.
    EXPECT_EQ (zoom::selectionCentreNote (regions, { 0, 1, 9 }), 42.0);
    EXPECT_EQ (zoom::selectionCentreVelocity (regions, { 0, 1, 9 }), 50.5);
    EXPECT_FALSE (zoom::selectionCentreNote (regions, { 9, -1 }).has_value());
    EXPECT_FALSE (zoom::selectionCentreVelocity (regions, {}).has_value());
}

TEST (SampleMapCanvasZoom, VelocityZoom)
{
    struct Case
    {
        zoom::VelocityView before;
        int delta;
        std::optional<double> centre;
        zoom::VelocityView after;
    };
    const Case cases[] {
        // Limits: 12 stays 12, 128 stays 128 with low 0.
        { { 0, 12 }, -12, std::nullopt, { 0, 12 } },
        { { 0, 128 }, 12, std::nullopt, { 0, 128 } },
        // Middle 0 + 127 / 2 = 63.5; 116 wide: round(63.5 − 57.5) = 6.
        { { 0, 128 }, -12, std::nullopt, { 6, 116 } },
        // Selection 40..87 → centre 64; 24 wide: round(64 − 11.5) = round(52.5) = 52 (even).
        { { 30, 36 }, -12, 64.0, { 52, 24 } },
        // Selection 100..127 → centre 114; 116 wide: round(56.5) = 56, clamped to 128 − 116 = 12.
        { { 0, 128 }, -12, 114.0, { 12, 116 } },
        // Zoom out at the bottom: centre 5.5, 24 wide: round(5.5 − 11.5) = −6 → 0.
        { { 0, 12 }, 12, std::nullopt, { 0, 24 } },
    };
    for (const auto& c : cases)
    {
        const auto after = zoom::zoomVelocity (c.before, c.delta, c.centre);
        EXPECT_EQ (after.low, c.after.low) << c.before.low << "/" << c.before.count << " by " << c.delta;
        EXPECT_EQ (after.count, c.after.count) << c.before.low << "/" << c.before.count << " by " << c.delta;
    }
}

TEST (SampleMapCanvasZoom, WheelActions)
{
    using Kind = zoom::WheelAction::Kind;
    struct Case
    {
        float dx, dy;
        bool shift;
        Kind kind;
        float delta;
    };
    const Case cases[] {
        { 0.0f, 0.01f, false, Kind::velocity, 0.01f },
        { 0.0f, -0.5f, false, Kind::velocity, -0.5f },
        { 0.3f, 0.3f, false, Kind::velocity, 0.3f },   // equal sizes count as vertical
        { 0.5f, 0.1f, false, Kind::horizontal, 0.5f }, // mostly horizontal
        { 0.0f, 0.5f, true, Kind::horizontal, 0.5f },  // Shift: dx is 0, so dy drives it
        { 0.2f, 0.5f, true, Kind::horizontal, 0.2f },
        { 0.0f, 0.0f, false, Kind::none, 0.0f },
        { 0.00005f, 0.00005f, true, Kind::none, 0.0f },
    };
    for (const auto& c : cases)
    {
        const auto action = zoom::wheelActionFor (c.dx, c.dy, c.shift);
        EXPECT_EQ (action.kind, c.kind) << c.dx << ", " << c.dy << ", shift " << c.shift;
        EXPECT_EQ (action.delta, c.delta) << c.dx << ", " << c.dy << ", shift " << c.shift;
    }

    // Velocity steps: max(count × 0.08, 1.5) × |d|, rounded half away, at least 1.
    struct Step
    {
        int count;
        float d;
        int step;
    };
    const Step steps[] {
        { 12, 0.01f, 1 },  // 1.5 × 0.01 = 0.015 → at least 1
        { 12, 1.0f, 2 },   // 1.5 → 2
        { 128, 1.0f, 10 }, // 10.24
        { 128, -0.5f, 5 }, // 5.12
        { 50, 0.25f, 1 },  // 4 × 0.25
        { 100, 0.75f, 6 }, // 8 × 0.75
    };
    for (const auto& s : steps)
        EXPECT_EQ (zoom::velocityWheelStep (s.count, s.d), s.step) << s.count << " " << s.d;

    // The window after a step; in scroll-bar terms top = 127 − high.
    struct Move
    {
        zoom::VelocityView view;
        float d;
        int low;
    };
    const Move moves[] {
        { { 0, 12 }, 0.01f, 1 },    // top 116 → 115, low 128 − 12 − 115
        { { 116, 12 }, 1.0f, 116 }, // already at the top
        { { 0, 128 }, 1.0f, 0 },
        { { 40, 24 }, -1.0f, 38 }, // step 1.92 → 2 down: top 64 → 66, low 38
        { { 40, 24 }, 1.0f, 42 },
        { { 1, 24 }, -1.0f, 0 }, // stops at the bottom
    };
    for (const auto& m : moves)
        EXPECT_EQ (zoom::velocityLowAfterWheel (m.view, m.d), m.low) << m.view.low << "/" << m.view.count << " " << m.d;

    // Sideways: |d| × 140 rounded, at least 18; left for d > 0.
    EXPECT_EQ (zoom::horizontalWheelStep (0.05f), 18); // 7
    EXPECT_EQ (zoom::horizontalWheelStep (0.1f), 18);  // 14
    EXPECT_EQ (zoom::horizontalWheelStep (0.5f), 70);
    EXPECT_EQ (zoom::horizontalWheelStep (-1.0f), 140);
    EXPECT_EQ (zoom::viewXAfterWheel (500, 0.5f, 2000.0f, 1000), 430);
    EXPECT_EQ (zoom::viewXAfterWheel (500, -0.5f, 2000.0f, 1000), 570);
    EXPECT_EQ (zoom::viewXAfterWheel (10, 0.5f, 2000.0f, 1000), 0);
    EXPECT_EQ (zoom::viewXAfterWheel (990, -0.5f, 2000.0f, 1000), 1000);
}

TEST (SampleMapCanvasZoom, VelocityScrollBar)
{
    // The bar runs down from 127: the thumb at the top (start 0) shows 104..127 for 24.
    EXPECT_EQ (zoom::velocityLowForScrollBarStart (0.0, 24), 104);
    EXPECT_EQ (zoom::velocityLowForScrollBarStart (200.0, 24), 0); // clamped to 104 → low 0
    EXPECT_EQ (zoom::velocityLowForScrollBarStart (10.5, 24), 93); // top 11 (half away)
    EXPECT_EQ (zoom::velocityLowForScrollBarStart (-3.0, 12), 116);
    EXPECT_EQ (zoom::velocityScrollBarStart ({ 93, 24 }), 11.0); // 127 − 116
    EXPECT_EQ (zoom::velocityScrollBarStart ({ 0, 128 }), 0.0);
}

namespace
{
// A panel whose viewport is 1000 × 462: (W − 42) × (H − 38).
struct PanelFixture
{
    TestMap map;
    SampleMapCanvasPanel panel { map };

    PanelFixture()
    {
        map.addLayers (1);
        panel.setSize (1042, 500);
    }
};
} // namespace

TEST (SampleMapCanvasPanel, LayoutOfItsParts)
{
    PanelFixture f;
    auto& p = f.panel;
    EXPECT_EQ (p.getViewport().getBounds(), juce::Rectangle<int> (8, 8, 1000, 462));
    EXPECT_EQ (p.getVelocityScale().getBounds(), juce::Rectangle<int> (10, 8, 32, 462));
    EXPECT_EQ (p.getVelocityZoomInButton().getBounds(), juce::Rectangle<int> (1016, 8, 18, 18));
    EXPECT_EQ (p.getVelocityZoomOutButton().getBounds(), juce::Rectangle<int> (1016, 30, 18, 18));
    EXPECT_EQ (p.getVelocityScrollBar().getBounds(), juce::Rectangle<int> (1016, 56, 18, 414));
    EXPECT_EQ (p.getHorizontalScrollBar().getBounds(), juce::Rectangle<int> (8, 474, 978, 18));
    EXPECT_EQ (p.getZoomOutButton().getBounds(), juce::Rectangle<int> (994, 474, 18, 18));
    EXPECT_EQ (p.getZoomInButton().getBounds(), juce::Rectangle<int> (1016, 474, 18, 18));
    EXPECT_EQ (p.getContent().getBounds(), juce::Rectangle<int> (0, 0, 1000, 462));
    bool clicks = true, childClicks = true;
    p.getVelocityScale().getInterceptsMouseClicks (clicks, childClicks);
    EXPECT_FALSE (clicks);

    // Too narrow for a viewport: nothing is sized.
    TestMap map;
    SampleMapCanvasPanel narrow (map);
    narrow.setSize (40, 300);
    EXPECT_EQ (narrow.getViewport().getWidth(), 0);
    EXPECT_EQ (narrow.getContentWidth(), 0.0f);
}

TEST (SampleMapCanvasPanel, ZoomCentresTheSelection)
{
    PanelFixture f;
    auto& p = f.panel;
    f.map.regions.add (makeRegion (36, 47, 0, 127));
    f.map.select ({ 0 });

    p.restoreViewState ({ 24.0, 0, 0, 127 });
    EXPECT_EQ (p.getContent().getWidth(), 5333);

    // 24 → 12 notes: content 10666.67 (10667 pixels); notes 36..48 centre on 42 at x 3000.
    p.zoomBy (-12.0);
    EXPECT_EQ (p.getVisibleNotes(), 12.0);
    EXPECT_EQ (p.getContent().getWidth(), 10667);
    EXPECT_EQ (p.getViewX(), 3000);
    EXPECT_EQ (p.getHorizontalScrollBar().getCurrentRangeStart(), 3000.0);
    EXPECT_EQ (p.getHorizontalScrollBar().getCurrentRangeSize(), 1000.0);
    EXPECT_NEAR (p.getHorizontalScrollBar().getMaximumRangeLimit(), 10666.67, 0.01);

    // At 12 nothing changes.
    p.zoomBy (-12.0);
    EXPECT_EQ (p.getContent().getWidth(), 10667);
    EXPECT_EQ (p.getViewX(), 3000);

    // Without a selection the note at the middle stays there: 42 at 12 → 24 notes:
    // round(42 / 128 × 5333.33) − 500 = 1750 − 500.
    f.map.select ({});
    p.zoomBy (12.0);
    EXPECT_EQ (p.getViewX(), 1250);

    // 120 → 128: the content is exactly as wide as the viewport.
    p.restoreViewState ({ 120.0, 0, 0, 127 });
    p.zoomBy (12.0);
    EXPECT_EQ (p.getVisibleNotes(), 128.0);
    EXPECT_EQ (p.getContent().getWidth(), 1000);
    EXPECT_EQ (p.getViewX(), 0);
}

TEST (SampleMapCanvasPanel, ZoomButtonsAndVelocityWindow)
{
    PanelFixture f;
    auto& p = f.panel;
    auto& content = p.getContent();

    // Button clicks run their action directly (no message loop needed for onClick).
    p.getZoomInButton().onClick();
    EXPECT_EQ (p.getVisibleNotes(), 116.0);
    p.getZoomOutButton().onClick();
    EXPECT_EQ (p.getVisibleNotes(), 128.0);

    p.getVelocityZoomInButton().onClick();
    EXPECT_EQ (p.getVisibleVelocityCount(), 116);
    EXPECT_EQ (p.getVisibleLowVelocity(), 6); // about 63.5
    EXPECT_EQ (content.getVisibleLowVelocity(), 6);
    EXPECT_EQ (content.getVisibleHighVelocity(), 121);
    EXPECT_EQ (p.getVelocityScale().getVisibleLowVelocity(), 6);
    EXPECT_EQ (p.getVelocityScale().getVisibleHighVelocity(), 121);
    EXPECT_EQ (p.getVelocityScrollBar().getCurrentRangeStart(), 6.0); // 127 − 121
    EXPECT_EQ (p.getVelocityScrollBar().getCurrentRangeSize(), 116.0);
    p.getVelocityZoomOutButton().onClick();
    EXPECT_EQ (p.getVisibleVelocityCount(), 128);
    EXPECT_EQ (p.getVisibleLowVelocity(), 0);

    // The thumb dragged to the top shows the highest window.
    p.zoomVelocityBy (-12 * 9); // 128 − 108 = 20 wide
    EXPECT_EQ (p.getVisibleVelocityCount(), 20);
    p.scrollBarMoved (&p.getVelocityScrollBar(), 0.0);
    EXPECT_EQ (content.getVisibleLowVelocity(), 108);
    EXPECT_EQ (content.getVisibleHighVelocity(), 127);

    // Wheel down by 1: step max(1.6, 1.5) → 2 velocities down.
    juce::MouseWheelDetails wheel {};
    wheel.deltaY = -1.0f;
    p.handleWheel (wheel, false);
    EXPECT_EQ (content.getVisibleLowVelocity(), 106);
    EXPECT_EQ (content.getVisibleHighVelocity(), 125);

    // Shift-wheel scrolls sideways: 0.5 → 70 pixels to the right for d < 0.
    p.restoreViewState ({ 64.0, 0, 0, 127 });
    wheel.deltaY = -0.5f;
    p.handleWheel (wheel, true);
    EXPECT_EQ (p.getViewX(), 70);
    wheel.deltaY = 0.05f; // 18 pixels back
    p.handleWheel (wheel, true);
    EXPECT_EQ (p.getViewX(), 52);

    // The horizontal bar scrolls the view.
    p.scrollBarMoved (&p.getHorizontalScrollBar(), 400.4);
    EXPECT_EQ (p.getViewX(), 400);
}

TEST (SampleMapCanvasPanel, RestoresItsViewState)
{
    PanelFixture f;
    auto& p = f.panel;

    struct Case
    {
        SampleMapCanvasPanel::ViewState saved;
        double notes;
        int low, high, viewX;
    };
    const Case cases[] {
        { { 64.0, 300, 20, 80 }, 64.0, 20, 80, 300 },
        { { 300.0, 5, 0, 127 }, 128.0, 0, 127, 0 },     // notes clamped, content = viewport
        { { 2.0, 99999, 0, 127 }, 12.0, 0, 127, 9666 }, // view x clamped to 10666.67 − 1000
        { { 64.0, 0, 50, 40 }, 64.0, 50, 61, 0 },       // high below low: 12 wide
        { { 64.0, 0, 120, 127 }, 64.0, 116, 127, 0 },   // 8 wide → 12, low lowered to 116
        { { 64.0, 0, -5, 200 }, 64.0, 0, 127, 0 },
    };
    for (const auto& c : cases)
    {
        p.restoreViewState (c.saved);
        EXPECT_EQ (p.getVisibleNotes(), c.notes);
        const auto state = p.getViewState();
        EXPECT_EQ (state.visibleLowVelocity, c.low) << c.saved.visibleLowVelocity;
        EXPECT_EQ (state.visibleHighVelocity, c.high) << c.saved.visibleLowVelocity;
        EXPECT_EQ (state.viewX, c.viewX) << c.saved.viewX;
    }
}

TEST (SampleMapCanvasPanelScreenshot, ZoomedInstrumentMapWithButtonsAndRuler)
{
    TestMap map;
    canvas_test::fillInstrumentMap (map);
    map.select ({ 40, 41, 42 }); // layer 2, notes 51..59
    SampleMapCanvasPanel panel (map);
    panel.setSize (1042, 600);
    panel.zoomBy (-12.0 * 8);       // 32 notes, centred on the selection
    panel.zoomVelocityBy (-12 * 5); // 68 velocities around the selection's 32..63

    EXPECT_EQ (panel.getVisibleNotes(), 32.0);
    EXPECT_EQ (panel.getContent().getWidth(), 4000);
    // Notes 51..60 centre on 55.5: round(55.5 / 128 × 4000) − 500 = 1734 − 500.
    EXPECT_EQ (panel.getViewX(), 1234);
    // Velocities 32..64 centre on 48; 68 wide: round(48 − 33.5) = round(14.5) = 14.
    EXPECT_EQ (panel.getVisibleLowVelocity(), 14);

    juce::Image image (juce::Image::ARGB, panel.getWidth(), panel.getHeight(), true, juce::SoftwareImageType());
    {
        juce::Graphics g (image);
        panel.paintEntireComponent (g, true);
    }

    // The zoom buttons' face (0xff1e1e1e) inside their rounded frames, with a light
    // symbol pixel somewhere in the "+" at the bottom right.
    const auto face = image.getPixelAt (1016 + 3, 574 + 9); // bottom row at y 600 − 26
    EXPECT_TRUE (canvas_test::near (face, juce::Colour (0xff1e1e1eu)));
    int lightPixels = 0;
    for (int y = 574; y < 592; ++y)
        for (int x = 1016; x < 1034; ++x)
            lightPixels += image.getPixelAt (x, y).getBrightness() > 0.7f ? 1 : 0;
    EXPECT_GT (lightPixels, 6);
    // The ruler writes its labels in its 32 pixels left of the map.
    int rulerText = 0;
    for (int y = 8; y < 8 + 562 - 96; ++y) // the ruler is 562 high
        for (int x = 10; x < 40; ++x)
            rulerText += image.getPixelAt (x, y).getBrightness() > 0.35f ? 1 : 0;
    EXPECT_GT (rulerText, 50);
    // The thumb of the velocity bar (0xffc88c46) sits where the window is: start
    // 127 − 81 = 46 of 128, 68 long, on a 514-pixel bar from y 56: y 240.7 .. 513.8.
    EXPECT_TRUE (canvas_test::near (image.getPixelAt (1025, 300), juce::Colour (0xffc88c46u), 8));
    EXPECT_FALSE (canvas_test::near (image.getPixelAt (1025, 200), juce::Colour (0xffc88c46u), 8));

    const auto folder = juce::File (CORVANE_TEST_OUTPUT_DIR).getChildFile ("sample-map");
    ASSERT_TRUE (folder.createDirectory());
    const auto file = folder.getChildFile ("canvas-panel-zoomed.png");
    file.deleteFile();
    {
        juce::FileOutputStream out (file);
        ASSERT_TRUE (out.openedOk());
        ASSERT_TRUE (juce::PNGImageFormat().writeImageToStream (image, out));
    }
    EXPECT_GT (file.getSize(), 1000);
}
