// The Sample Map page's canvas driven by the mouse: the page's own answers behind the
// canvas panel take one undo step for a gesture that changes regions and none for a
// click that only selects.

#include "samplemap/SampleMapView.h"
#include "support/SampleMapDocumentTestAccess.h"

#include <gtest/gtest.h>

namespace
{
SampleMapRegion zone (int lowNote, int highNote)
{
    SampleMapRegion region;
    region.filePath = "/Samples/z" + juce::String (lowNote) + ".wav";
    region.layerId = 1;
    region.lowNote = lowNote;
    region.highNote = highNote;
    region.lowVelocity = 0;
    region.highVelocity = 127;
    region.rootNote = lowNote;
    return region;
}

juce::MouseEvent makeEvent (juce::Component& c, juce::Point<float> at, juce::ModifierKeys mods, juce::Point<float> down, bool dragged)
{
    const auto now = juce::Time::getCurrentTime();
    return juce::MouseEvent (juce::Desktop::getInstance().getMainMouseSource(), at, mods, juce::MouseInputSource::defaultPressure,
                             0.0f, 0.0f, 0.0f, 0.0f, &c, &c, now, down, now, 1, dragged);
}
} // namespace

TEST (SampleMapViewCanvasMouse, ClicksTakeNoUndoStepAndADragTakesOne)
{
    SampleMapView page;
    sample_map_test::mutableRegions (page).addArray ({ zone (60, 62), zone (70, 72) });
    page.getStackFilter().markStackLayoutDirty();
    page.setSelectedLayers ({ 1 }, 1);
    auto& content = page.getCanvasContent();
    // Key width 10; map height 400: region 0 spans x 600..630 over the whole height.
    content.setSize (1280, 496);
    const juce::ModifierKeys left (juce::ModifierKeys::leftButtonModifier);
    const auto undoBefore = page.getUndoStack().size();

    const juce::Point<float> body (615.0f, 200.0f);
    content.mouseDown (makeEvent (content, body, left, body, false));
    content.mouseUp (makeEvent (content, body, left, body, false));
    EXPECT_EQ (page.getSelectedRegionIndices(), juce::Array<int> ({ 0 }));
    EXPECT_EQ (page.getUndoStack().size(), undoBefore);

    // A drag by +4 notes: one step however many events it has.
    content.mouseDown (makeEvent (content, body, left, body, false));
    for (float x : { 635.0f, 655.0f, 645.0f })
        content.mouseDrag (makeEvent (content, { x, 200.0f }, left, body, true));
    content.mouseUp (makeEvent (content, { 645.0f, 200.0f }, left, body, true));
    EXPECT_EQ (page.getRegions()[0].lowNote, 63);
    EXPECT_EQ (page.getRegions()[0].highNote, 65);
    EXPECT_EQ (page.getUndoStack().size(), undoBefore + 1);
    // The step holds the map as it was before the drag.
    EXPECT_EQ (page.getUndoStack().getLast().regions[0].lowNote, 60);
}

TEST (SampleMapViewCanvasMouse, ThePageHoldsItsCanvasInThePanel)
{
    SampleMapView page;
    EXPECT_EQ (&page.getCanvasPanel().getContent(), &page.getCanvasContent());
    EXPECT_EQ (page.getCanvasPanel().getViewport().getViewedComponent(), &page.getCanvasContent());
}

TEST (SampleMapViewCanvasMouse, ADragBackToWhereItStartedLeavesUndoAndRedoAsTheyWere)
{
    SampleMapView page;
    sample_map_test::mutableRegions (page).addArray ({ zone (60, 62), zone (70, 72) });
    page.getStackFilter().markStackLayoutDirty();
    page.setSelectedLayers ({ 1 }, 1);
    auto& content = page.getCanvasContent();
    // Key width 10; map height 400: region 0 spans x 600..630 over the whole height.
    content.setSize (1280, 496);
    const juce::ModifierKeys left (juce::ModifierKeys::leftButtonModifier);
    const juce::Point<float> body (615.0f, 200.0f);
    const auto drag = [&] (std::initializer_list<float> xs)
    {
        content.mouseDown (makeEvent (content, body, left, body, false));
        float last = body.x;
        for (float x : xs)
        {
            content.mouseDrag (makeEvent (content, { x, 200.0f }, left, body, true));
            last = x;
        }
        content.mouseUp (makeEvent (content, { last, 200.0f }, left, body, true));
    };

    // One drag by +2 notes, undone: a redo step exists.
    drag ({ 635.0f });
    ASSERT_EQ (page.getRegions()[0].lowNote, 62);
    ASSERT_TRUE (page.undo());
    ASSERT_EQ (page.getRegions()[0].lowNote, 60);
    const auto undoBefore = page.getUndoStack().size();
    ASSERT_EQ (page.getRedoStack().size(), 1);

    // Away by +3 and +1 notes, released back on the start: the map is unchanged.
    drag ({ 645.0f, 625.0f, 615.0f });
    EXPECT_EQ (page.getRegions()[0].lowNote, 60);
    EXPECT_EQ (page.getRegions()[0].highNote, 62);
    EXPECT_EQ (page.getUndoStack().size(), undoBefore);
    ASSERT_EQ (page.getRedoStack().size(), 1);
    EXPECT_EQ (page.getRedoStack()[0].regions[0].lowNote, 62);
    ASSERT_TRUE (page.redo());
    EXPECT_EQ (page.getRegions()[0].lowNote, 62);
}
