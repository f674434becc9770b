// The canvas content's mouse gestures and the keyboard strip, driven with synthesised
// mouse events on a content that is never shown, through a controller that applies
// the edits with the model's own operations and records every undo step, note and
// menu request.
//
// Geometry used throughout (worked by hand): content 1280 × 352, so key width 10,
// map height 352 − 96 = 256 and the window 0..127; a region's velocities lo..hi lie
// at y = 256 − 2 × (hi + 1) .. 256 − 2 × lo; the pointer at y reads velocity
// round(127 × (256 − y) / 256). The strip is 88 high at the bottom.

#include "CanvasTestController.h"

#include "samplemap/SampleMapCanvasContent.h"
#include "samplemap/SampleMapCanvasGeometry.h"
#include "samplemap/SampleMapCanvasOperations.h"

#include <gtest/gtest.h>

using canvas_test::makeRegion;
using canvas_test::TestMap;

namespace
{
const juce::ModifierKeys left (juce::ModifierKeys::leftButtonModifier);
const juce::ModifierKeys right (juce::ModifierKeys::rightButtonModifier);
const juce::ModifierKeys shiftLeft (juce::ModifierKeys::leftButtonModifier | juce::ModifierKeys::shiftModifier);
const juce::ModifierKeys altLeft (juce::ModifierKeys::leftButtonModifier | juce::ModifierKeys::altModifier);
const juce::ModifierKeys commandLeft (juce::ModifierKeys::leftButtonModifier | juce::ModifierKeys::commandModifier);

juce::MouseEvent makeEvent (juce::Component& c, juce::Point<float> at, juce::ModifierKeys mods, juce::Point<float> down, bool dragged)
{
    const auto now = juce::Time::getCurrentTime();
    return juce::MouseEvent (juce::Desktop::getInstance().getMainMouseSource(), at, mods, juce::MouseInputSource::defaultPressure,
                             0.0f, 0.0f, 0.0f, 0.0f, &c, &c, now, down, now, 1, dragged);
}

// The map with its edits applied by the model's operations, counting undo steps; its
// marquee selects over the content's own geometry.
struct RecordingMap : TestMap
{
    SampleMapCanvasContent content { *this };

    void selectCanvasRegionsInRectangle (juce::Rectangle<float> r, bool additive, bool toggle, const juce::Array<int>* base,
                                         bool) override
    {
        const auto mapArea = content.getMapArea();
        const auto window = content.getVelocityWindow();
        const float keyWidth = sample_map_canvas_geometry::keyWidthForContentWidth (content.getWidth());
        sample_map_selection_operations::selectRegionsInRectangle (
            regions, selection, primary, r, additive, toggle, base, 0,
            [=] (int, const SampleMapRegion& region)
            { return sample_map_canvas_geometry::getRegionBounds (region, keyWidth, mapArea, window); },
            [this] (int i, const SampleMapRegion& region)
            { return isCanvasRegionVisible (i, region); });
    }

    RecordingMap()
    {
        addLayers (1);
        regions.add (makeRegion (60, 71, 0, 63, 1, 65));     // 0: x 600..720, y 128..256
        regions.add (makeRegion (36, 47, 64, 127, 1, 40));   // 1: x 360..480, y 0..128
        regions.add (makeRegion (117, 127, 0, 127, 1, 120)); // 2: x 1170..1280, y 0..256
        content.setSize (1280, 352);
    }

    void press (juce::Point<float> at, juce::ModifierKeys mods = left) { content.mouseDown (makeEvent (content, at, mods, at, false)); }
    void drag (juce::Point<float> from, juce::Point<float> to, juce::ModifierKeys mods = left)
    {
        content.mouseDrag (makeEvent (content, to, mods, from, true));
    }
    void release (juce::Point<float> from, juce::Point<float> at, juce::ModifierKeys mods = left)
    {
        content.mouseUp (makeEvent (content, at, mods, from, from != at));
    }
    void click (juce::Point<float> at, juce::ModifierKeys mods = left)
    {
        press (at, mods);
        release (at, at, mods);
    }
    void dragGesture (juce::Point<float> from, std::initializer_list<juce::Point<float>> path, juce::ModifierKeys mods = left)
    {
        press (from, mods);
        juce::Point<float> last = from;
        for (auto p : path)
            drag (from, last = p, mods);
        release (from, last, mods);
    }

    // The strip finds keys only where it is really on screen, as in the page's window.
    void showOnDesktop()
    {
        content.addToDesktop (juce::ComponentPeer::windowIsTemporary);
        content.setVisible (true);
    }

    // Strip events in the strip's own coordinates.
    SampleMapCanvasContent::KeyboardRenderer& strip() { return content.getKeyboardRenderer(); }
    juce::Point<float> keyPoint (int note, float y)
    {
        return { strip().getRectangleForKey (note).getCentreX(), y };
    }
    void stripPress (juce::Point<float> at, juce::ModifierKeys mods = left) { strip().mouseDown (makeEvent (strip(), at, mods, at, false)); }
    void stripDrag (juce::Point<float> from, juce::Point<float> to, juce::ModifierKeys mods = left)
    {
        strip().mouseDrag (makeEvent (strip(), to, mods, from, true));
    }
    void stripRelease (juce::Point<float> from, juce::Point<float> at, juce::ModifierKeys mods = left)
    {
        strip().mouseUp (makeEvent (strip(), at, mods, from, from != at));
    }
};

struct Span
{
    int lowNote, highNote, lowVelocity, highVelocity, root;
};
Span spanOf (const SampleMapRegion& r) { return { r.lowNote, r.highNote, r.lowVelocity, r.highVelocity, r.rootNote }; }
::testing::AssertionResult hasSpan (const SampleMapRegion& r, Span s)
{
    const auto a = spanOf (r);
    if (a.lowNote == s.lowNote && a.highNote == s.highNote && a.lowVelocity == s.lowVelocity && a.highVelocity == s.highVelocity
        && a.root == s.root)
        return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "notes " << a.lowNote << ".." << a.highNote << " velocities " << a.lowVelocity << ".."
                                         << a.highVelocity << " root " << a.root;
}
} // namespace

TEST (SampleMapCanvasMouse, ClicksSelectWithoutAnUndoStep)
{
    RecordingMap m;
    // A click on a region body selects it alone.
    m.click ({ 660.0f, 200.0f });
    EXPECT_EQ (m.selection, juce::Array<int> ({ 0 }));
    EXPECT_EQ (m.primary, 0);
    // Shift-click adds, a second Shift-click removes.
    m.click ({ 420.0f, 60.0f }, shiftLeft);
    EXPECT_EQ (m.selection, juce::Array<int> ({ 0, 1 }));
    EXPECT_EQ (m.primary, 1);
    // A plain click on one of several selected regions keeps them at the press and
    // reduces the selection to it at the release.
    m.press ({ 660.0f, 200.0f });
    EXPECT_EQ (m.selection, juce::Array<int> ({ 0, 1 }));
    m.release ({ 660.0f, 200.0f }, { 660.0f, 200.0f });
    EXPECT_EQ (m.selection, juce::Array<int> ({ 0 }));
    // ... unless the pointer moved more than half a pixel (here 3 pixels, within the
    // same note and velocity, which changes nothing).
    m.select ({ 0, 1 });
    m.dragGesture ({ 660.0f, 200.0f }, { { 663.0f, 200.0f } });
    EXPECT_EQ (m.selection, juce::Array<int> ({ 0, 1 }));
    // Command-click toggles a region on release.
    m.click ({ 420.0f, 60.0f }, commandLeft);
    EXPECT_EQ (m.selection, juce::Array<int> ({ 0 }));
    m.click ({ 420.0f, 60.0f }, commandLeft);
    EXPECT_EQ (m.selection, juce::Array<int> ({ 0, 1 }));
    // A Shift-click on empty space keeps the selection, a plain one empties it.
    m.click ({ 100.0f, 100.0f }, shiftLeft);
    EXPECT_EQ (m.selection, juce::Array<int> ({ 0, 1 }));
    m.click ({ 100.0f, 100.0f });
    EXPECT_TRUE (m.selection.isEmpty());
    EXPECT_EQ (m.primary, -1);
    // A double click on a region selects it alone; on empty space it empties.
    m.select ({ 0, 1 });
    m.content.mouseDoubleClick (makeEvent (m.content, { 1200.0f, 100.0f }, left, { 1200.0f, 100.0f }, false));
    EXPECT_EQ (m.selection, juce::Array<int> ({ 2 }));
    m.content.mouseDoubleClick (makeEvent (m.content, { 100.0f, 100.0f }, left, { 100.0f, 100.0f }, false));
    EXPECT_TRUE (m.selection.isEmpty());

    // None of these changed a region, so none opened an undo step (the redo history
    // of the page stays intact).
    EXPECT_EQ (m.undoSteps, 0);
    EXPECT_TRUE (hasSpan (m.regions[0], { 60, 71, 0, 63, 65 }));
    EXPECT_TRUE (hasSpan (m.regions[1], { 36, 47, 64, 127, 40 }));
}

TEST (SampleMapCanvasMouse, MoveIsOneUndoStepAndReturnsExactly)
{
    RecordingMap m;
    // Press on the body of region 0 at note 66, velocity round(127 × 56 / 256) = 28.
    m.press ({ 660.0f, 200.0f });
    EXPECT_EQ (m.undoSteps, 0);
    m.drag ({ 660.0f, 200.0f }, { 700.0f, 200.0f }); // +4 notes
    EXPECT_EQ (m.undoSteps, 1);
    EXPECT_TRUE (hasSpan (m.regions[0], { 64, 75, 0, 63, 69 }));
    // Up 40 pixels: velocity round(127 × 96 / 256) = 48, +20.
    m.drag ({ 660.0f, 200.0f }, { 680.0f, 160.0f });
    EXPECT_TRUE (hasSpan (m.regions[0], { 62, 73, 20, 83, 67 }));
    // Back to the press: exactly as before, still one undo step.
    m.drag ({ 660.0f, 200.0f }, { 660.0f, 200.0f });
    EXPECT_TRUE (hasSpan (m.regions[0], { 60, 71, 0, 63, 65 }));
    m.drag ({ 660.0f, 200.0f }, { 1000.0f, 200.0f }); // note 100: +34 (127 − 71 leaves room for 56)
    m.release ({ 660.0f, 200.0f }, { 1000.0f, 200.0f });
    EXPECT_TRUE (hasSpan (m.regions[0], { 94, 105, 0, 63, 99 }));
    EXPECT_EQ (m.undoSteps, 1);
    EXPECT_EQ (m.selection, juce::Array<int> ({ 0 }));

    // Moving a selection whose highest key is 125 by +5 moves every region by +2.
    RecordingMap n;
    n.regions.set (2, makeRegion (115, 125, 0, 127, 1, 120));
    n.select ({ 0, 2 });
    n.dragGesture ({ 660.0f, 200.0f }, { { 710.0f, 200.0f } });
    EXPECT_TRUE (hasSpan (n.regions[0], { 62, 73, 0, 63, 67 }));
    EXPECT_TRUE (hasSpan (n.regions[2], { 117, 127, 0, 127, 122 }));
    EXPECT_EQ (n.undoSteps, 1);

    // A drag that cannot change anything (the region already ends at 127) opens no
    // undo step.
    RecordingMap o;
    o.dragGesture ({ 1200.0f, 100.0f }, { { 1250.0f, 100.0f }, { 1270.0f, 100.0f } });
    EXPECT_TRUE (hasSpan (o.regions[2], { 117, 127, 0, 127, 120 }));
    EXPECT_EQ (o.undoSteps, 0);
}

TEST (SampleMapCanvasMouse, EdgeDragsResize)
{
    struct Case
    {
        const char* name;
        juce::Point<float> press, to;
        Span after;
    };
    const Case cases[] {
        // Low-key edge (2 pixels inside x 600): to x 652 → note 65, +5.
        { "low key", { 602.0f, 200.0f }, { 652.0f, 200.0f }, { 65, 71, 0, 63, 65 } },
        // ... 20 notes right stops at the high key.
        { "low key clamped", { 602.0f, 200.0f }, { 802.0f, 200.0f }, { 71, 71, 0, 63, 65 } },
        // High-key edge (x 720) to 690: note 69 − 72 = −3.
        { "high key", { 719.0f, 200.0f }, { 689.0f, 200.0f }, { 60, 68, 0, 63, 65 } },
        // High-velocity edge (y 128): press at y 130 reads round(62.51) = 63; y 108
        // reads round(73.42) = 73: +10.
        { "high velocity", { 660.0f, 130.0f }, { 660.0f, 108.0f }, { 60, 71, 0, 73, 65 } },
        // Low-velocity edge (y 256): press at 254 reads round(0.99) = 1; y 214 reads
        // round(20.84) = 21: +20.
        { "low velocity", { 660.0f, 254.0f }, { 660.0f, 214.0f }, { 60, 71, 20, 63, 65 } },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        RecordingMap m;
        m.dragGesture (c.press, { c.to });
        EXPECT_TRUE (hasSpan (m.regions[0], c.after));
        EXPECT_EQ (m.undoSteps, 1);
    }
}

TEST (SampleMapCanvasMouse, AltDragDuplicatesInOneUndoStep)
{
    RecordingMap m;
    m.select ({ 0, 1 });
    m.press ({ 660.0f, 200.0f }, altLeft);
    // The copies are appended and selected at the press; one undo step.
    ASSERT_EQ (m.regions.size(), 5);
    EXPECT_EQ (m.selection, juce::Array<int> ({ 3, 4 }));
    EXPECT_EQ (m.primary, 4);
    m.drag ({ 660.0f, 200.0f }, { 700.0f, 200.0f }, altLeft);
    m.release ({ 660.0f, 200.0f }, { 700.0f, 200.0f }, altLeft);
    EXPECT_EQ (m.undoSteps, 1);
    // The copies moved by +4; the sources stayed.
    EXPECT_TRUE (hasSpan (m.regions[0], { 60, 71, 0, 63, 65 }));
    EXPECT_TRUE (hasSpan (m.regions[1], { 36, 47, 64, 127, 40 }));
    EXPECT_TRUE (hasSpan (m.regions[3], { 64, 75, 0, 63, 69 }));
    EXPECT_TRUE (hasSpan (m.regions[4], { 40, 51, 64, 127, 44 }));

    // Alt on an edge resizes the region itself.
    RecordingMap e;
    e.dragGesture ({ 602.0f, 200.0f }, { { 652.0f, 200.0f } }, altLeft);
    EXPECT_EQ (e.regions.size(), 3);
    EXPECT_TRUE (hasSpan (e.regions[0], { 65, 71, 0, 63, 65 }));
    EXPECT_EQ (e.undoSteps, 1);
}

TEST (SampleMapCanvasMouse, MarqueeSelects)
{
    RecordingMap m;
    // From empty space over region 1 only (x 360..480, y 0..128).
    m.dragGesture ({ 100.0f, 20.0f }, { { 300.0f, 100.0f }, { 500.0f, 120.0f } });
    EXPECT_EQ (m.selection, juce::Array<int> ({ 1 }));
    EXPECT_EQ (m.marqueeFinalised, 1);
    // Shift-marquee adds region 0 (x 600..720, y 128..256).
    m.dragGesture ({ 590.0f, 140.0f }, { { 650.0f, 180.0f } }, shiftLeft);
    EXPECT_EQ (m.selection, juce::Array<int> ({ 1, 0 }));
    // A Command-marquee over both toggles them against the selection at the press:
    // region 2 is added, 0 and 1 removed.
    m.dragGesture ({ 350.0f, 100.0f }, { { 1250.0f, 150.0f } }, commandLeft);
    EXPECT_EQ (m.selection, juce::Array<int> ({ 2 }));
    EXPECT_EQ (m.undoSteps, 0);
}

TEST (SampleMapCanvasMouse, PopupClickAsksForTheMenu)
{
    RecordingMap m;
    m.select ({ 1 });
    // On an unselected region: that region alone, then the menu.
    m.click ({ 660.0f, 200.0f }, right);
    EXPECT_EQ (m.selection, juce::Array<int> ({ 0 }));
    ASSERT_EQ (m.menus.size(), 1u);
    EXPECT_EQ (m.menus[0], juce::Point<int> (660, 200)); // the content is at the screen origin
    // On a selected region the selection stays.
    m.select ({ 0, 1 });
    m.click ({ 420.0f, 60.0f }, right);
    EXPECT_EQ (m.selection, juce::Array<int> ({ 0, 1 }));
    EXPECT_EQ (m.menus.size(), 2u);
    EXPECT_EQ (m.undoSteps, 0);
}

TEST (SampleMapCanvasStrip, PlaysWithPressHeightVelocity)
{
    RecordingMap m;
    m.showOnDesktop();
    // White key 60: d = 87; y 43.5 → 127 × 0.5 = 63.5 → 64 (halves to even); the top
    // edge plays 1 (0 raised to 1), the bottom edge 127.
    const auto mid = m.keyPoint (60, 43.5f);
    m.stripPress (mid);
    EXPECT_EQ (m.content.getStripNote(), 60);
    EXPECT_TRUE (m.content.getKeyboardState().isNoteOn (1, 60));
    m.stripRelease (mid, mid);
    EXPECT_FALSE (m.content.getKeyboardState().isNoteOn (1, 60));
    m.stripPress (m.keyPoint (62, 0.0f));
    m.stripRelease (m.keyPoint (62, 0.0f), m.keyPoint (62, 0.0f));
    m.stripPress (m.keyPoint (64, 87.0f));
    m.stripRelease (m.keyPoint (64, 87.0f), m.keyPoint (64, 87.0f));
    // Black key 61: L = 88 × 0.62 = 54.56, d = 53.56; y 10 → 127 × 10 / 53.56 = 23.71 → 24.
    m.stripPress (m.keyPoint (61, 10.0f));
    m.stripRelease (m.keyPoint (61, 10.0f), m.keyPoint (61, 10.0f));
    EXPECT_EQ (m.notes, (std::vector<std::string> { "on 60 64", "off 60", "on 62 1", "off 62", "on 64 127", "off 64", "on 61 24",
                                                    "off 61" }));

    // Sliding plays one key at a time; off the strip releases; the release then has
    // nothing left to release.
    m.notes.clear();
    const auto from = m.keyPoint (60, 60.0f);
    m.stripPress (from);
    m.stripDrag (from, m.keyPoint (60, 70.0f)); // same key: nothing new
    m.stripDrag (from, m.keyPoint (62, 60.0f));
    m.stripDrag (from, { from.x, -20.0f });
    m.stripRelease (from, { from.x, -20.0f });
    // y 60 on a white key: 127 × 60 / 87 = 87.59 → 88.
    EXPECT_EQ (m.notes, (std::vector<std::string> { "on 60 88", "off 60", "on 62 88", "off 62" }));
    EXPECT_EQ (m.content.getStripNote(), -1);
    EXPECT_EQ (m.undoSteps, 0);
}

TEST (SampleMapCanvasStrip, SelectsTheRegionThatWouldSound)
{
    RecordingMap m;
    m.showOnDesktop();
    m.selectWithMidi = true;
    // Key 67 at y 43.5 (velocity 64): region 0 holds 60..71 but only velocities 0..63,
    // so the note-only search finds it.
    m.stripPress (m.keyPoint (67, 43.5f));
    m.stripRelease (m.keyPoint (67, 43.5f), m.keyPoint (67, 43.5f));
    EXPECT_EQ (m.selection, juce::Array<int> ({ 0 }));
    // Key 40 at velocity 64 is region 1's.
    m.stripPress (m.keyPoint (40, 43.5f));
    m.stripRelease (m.keyPoint (40, 43.5f), m.keyPoint (40, 43.5f));
    EXPECT_EQ (m.selection, juce::Array<int> ({ 1 }));
    // No region under key 9: the selection empties while the note still plays.
    m.stripPress (m.keyPoint (9, 43.5f));
    m.stripRelease (m.keyPoint (9, 43.5f), m.keyPoint (9, 43.5f));
    EXPECT_TRUE (m.selection.isEmpty());
    EXPECT_EQ (m.notes.back(), "off 9");
    EXPECT_EQ (m.notes[m.notes.size() - 2], "on 9 64");
}

TEST (SampleMapCanvasStrip, RootKeyDrag)
{
    // Points at y 70 lie below the black keys, on the white key itself.
    RecordingMap m;
    m.showOnDesktop();
    m.select ({ 0, 2 }); // roots 65 and 120
    // Command on a key that is no selected root: nothing, and nothing plays.
    m.stripPress (m.keyPoint (64, 70.0f), commandLeft);
    m.stripDrag (m.keyPoint (64, 70.0f), m.keyPoint (67, 70.0f), commandLeft);
    m.stripRelease (m.keyPoint (64, 70.0f), m.keyPoint (67, 70.0f), commandLeft);
    EXPECT_TRUE (m.notes.empty());
    EXPECT_FALSE (m.content.getKeyboardState().isNoteOn (1, 67));
    // Command-press on root 65 without moving: no change, no undo step.
    m.stripPress (m.keyPoint (65, 70.0f), commandLeft);
    EXPECT_TRUE (m.content.isRootKeyDragActive());
    m.stripRelease (m.keyPoint (65, 70.0f), m.keyPoint (65, 70.0f), commandLeft);
    EXPECT_EQ (m.undoSteps, 0);
    // Dragging root 65 to 69 (+4), then to 74 (+9, limited by root 120 to +7); one
    // undo step.
    const auto from = m.keyPoint (65, 70.0f);
    m.stripPress (from, commandLeft);
    m.stripDrag (from, m.keyPoint (69, 70.0f), commandLeft);
    EXPECT_EQ (m.regions[0].rootNote, 69);
    m.stripDrag (from, m.keyPoint (74, 70.0f), commandLeft);
    m.stripDrag (from, { from.x, -30.0f }, commandLeft); // off the strip: roots stay
    m.stripRelease (from, { from.x, -30.0f }, commandLeft);
    EXPECT_EQ (m.regions[0].rootNote, 72);
    EXPECT_EQ (m.regions[2].rootNote, 127);
    EXPECT_EQ (m.regions[0].lowNote, 60); // key ranges untouched
    EXPECT_EQ (m.undoSteps, 1);
    EXPECT_TRUE (m.notes.empty());
    EXPECT_FALSE (m.content.isRootKeyDragActive());
}

TEST (SampleMapCanvasStrip, ScreenNotesOutsideTheKeysPlayNothing)
{
    namespace ops = sample_map_canvas_operations;
    struct Case
    {
        int note, velocity;
        bool plays;
        int playedVelocity;
    };
    const Case cases[] {
        { 60, 64, true, 64 },
        { 0, 1, true, 1 },
        { 127, 127, true, 127 },
        { 60, 0, true, 1 },     // velocity raised to 1
        { 60, 300, true, 127 }, // ... and limited to 127
        { 60, -5, true, 1 },
        { 128, 64, false, 0 },
        { 200, 64, false, 0 },
        { -1, 64, false, 0 },
    };
    for (const auto& c : cases)
    {
        const auto played = ops::screenNoteToPlay (c.note, c.velocity);
        ASSERT_EQ (played.has_value(), c.plays) << c.note;
        if (played)
        {
            EXPECT_EQ (played->note, c.note);
            EXPECT_EQ (played->velocity, c.playedVelocity) << c.velocity;
        }
    }

    // The strip's velocity rule at its limits (by hand: d = max(L − 1, 1)).
    namespace geo = sample_map_canvas_geometry;
    EXPECT_EQ (geo::stripVelocityAt (-10.0f, 60, 88.0f), 1);
    EXPECT_EQ (geo::stripVelocityAt (500.0f, 60, 88.0f), 127);
    EXPECT_EQ (geo::stripVelocityAt (0.5f, 60, 1.0f), 64); // a 1-pixel strip: d = 1; 63.5 → 64
    EXPECT_TRUE (geo::isBlackKey (61) && geo::isBlackKey (70) && ! geo::isBlackKey (64) && ! geo::isBlackKey (72));
}
