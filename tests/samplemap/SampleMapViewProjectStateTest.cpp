#include "samplemap/SampleMapView.h"

#include "TestScratchFolder.h"
#include "model/SampleFileTestSupport.h"

#include <gtest/gtest.h>

// The page's part of a project: the canvas clamps when a state is applied, the active
// layer joining the shown ones, capture after apply, and adding another project's
// layers as one undo step.
namespace
{
SampleMapProjectState stateWithView (double visibleNotes, int viewX, int lowVelocity, int highVelocity)
{
    SampleMapProjectState state;
    SampleMapLayerState layer;
    state.layers.add (layer);
    state.selectedLayerId = 1;
    state.selectedLayerIds.add (1);
    state.visibleNotes = visibleNotes;
    state.viewPositionX = viewX;
    state.visibleLowVelocity = lowVelocity;
    state.visibleHighVelocity = highVelocity;
    return state;
}

// A page laid out at the application's size, so its canvas viewport has a width.
struct LaidOutPage
{
    SampleMapView page;

    LaidOutPage() { page.setBounds (0, 0, 1500, 900); }
};

TEST (SampleMapViewProjectState, CanvasValuesAreClampedWhenApplied)
{
    struct Case
    {
        double notes;
        int low, high;
        double expectedNotes;
        int expectedLow, expectedCount;
        const char* what;
    };

    // Worked by hand: a window is at least 12 velocities and ends at 127 at most;
    // a reversed window is 12 wide from its low end.
    const Case cases[] = {
        { 5.0, 0, 127, 12.0, 0, 128, "5 visible keys show 12" },
        { 300.0, 0, 127, 128.0, 0, 128, "300 visible keys show 128" },
        { 64.0, 120, 127, 64.0, 116, 12, "120..127 widens to 116..127" },
        { 64.0, 0, 127, 64.0, 0, 128, "the whole range stays" },
        { 64.0, 90, 40, 64.0, 90, 12, "90 over 40 gives 90..101" },
        { 64.0, -5, 200, 64.0, 0, 128, "out-of-range ends are clamped" },
    };

    LaidOutPage laidOut;
    for (const auto& c : cases)
    {
        laidOut.page.applyProjectState (stateWithView (c.notes, 0, c.low, c.high));
        auto& panel = laidOut.page.getCanvasPanel();
        EXPECT_DOUBLE_EQ (panel.getVisibleNotes(), c.expectedNotes) << c.what;
        EXPECT_EQ (panel.getVisibleLowVelocity(), c.expectedLow) << c.what;
        EXPECT_EQ (panel.getVisibleVelocityCount(), c.expectedCount) << c.what;
    }
}

TEST (SampleMapViewProjectState, ViewPositionScrollsNoFurtherThanTheContent)
{
    LaidOutPage laidOut;
    auto& panel = laidOut.page.getCanvasPanel();

    // 24 of 128 keys visible: the content is wider than the viewport.
    laidOut.page.applyProjectState (stateWithView (24.0, 1000000, 0, 127));
    const int maximum = (int) panel.getContentWidth() - panel.getViewport().getWidth();
    ASSERT_GT (maximum, 0);
    EXPECT_NEAR (panel.getViewX(), maximum, 1);

    laidOut.page.applyProjectState (stateWithView (24.0, -50, 0, 127));
    EXPECT_EQ (panel.getViewX(), 0);

    laidOut.page.applyProjectState (stateWithView (24.0, 300, 0, 127));
    EXPECT_EQ (panel.getViewX(), 300);
}

TEST (SampleMapViewProjectState, CaptureAfterApplyGivesTheSameValuesInsideTheirRanges)
{
    LaidOutPage laidOut;
    auto state = stateWithView (36.0, 200, 20, 99);
    state.envelope = { 10, 20, 3000, 80, 400 };
    state.instrumentVolumeDb = -6;
    state.velocitySensitivityDb = -12.0f;
    state.drumsPercussionMode = true;

    laidOut.page.applyProjectState (state);
    const auto captured = laidOut.page.captureProjectState();

    EXPECT_DOUBLE_EQ (captured.visibleNotes, 36.0);
    EXPECT_EQ (captured.viewPositionX, 200);
    EXPECT_EQ (captured.visibleLowVelocity, 20);
    EXPECT_EQ (captured.visibleHighVelocity, 99);
    EXPECT_TRUE (captured.envelope == state.envelope);
    EXPECT_EQ (captured.instrumentVolumeDb, -6);
    EXPECT_FLOAT_EQ (captured.velocitySensitivityDb, -12.0f);
    EXPECT_TRUE (captured.drumsPercussionMode);
    ASSERT_EQ (captured.layers.size(), 1);
    EXPECT_EQ (captured.layers[0].name, "Layer 1");
}

TEST (SampleMapViewProjectState, TheActiveLayerIsShownEvenWhenTheStateLeftItOut)
{
    SampleMapView page;
    SampleMapProjectState state;
    for (const auto& [id, name] : { std::pair { 1, "Piano" }, std::pair { 2, "Strings" } })
    {
        SampleMapLayerState layer;
        layer.id = id;
        layer.name = name;
        state.layers.add (layer);
    }
    state.selectedLayerId = 2;
    state.selectedLayerIds = { 1 };

    page.applyProjectState (state);
    EXPECT_EQ (page.getSelectedLayerId(), 2);
    EXPECT_EQ (page.getSelectedLayerIds(), (juce::Array<int> { 1, 2 }));
}

TEST (SampleMapViewProjectState, ApplyingKeepsTheUndoHistoryAndRecordsNothing)
{
    SampleMapView page;
    page.getLayerCommands().addLayer(); // one undo step
    ASSERT_EQ (page.getUndoStack().size(), 1);

    page.applyProjectState (stateWithView (128.0, 0, 0, 127));
    EXPECT_EQ (page.getUndoStack().size(), 1);
    EXPECT_EQ (page.getLayers().size(), 1);

    page.clearUndoHistory();
    EXPECT_FALSE (page.canUndo());
    EXPECT_FALSE (page.canRedo());
}

TEST (SampleMapViewProjectState, AddedLayersAreOneUndoStepAndBecomeTheSelection)
{
    const auto folder = test_scratch::freshFolder ("page-project-add");
    const auto wav = sample_file_test::writeBytes (folder.getChildFile ("Pad C3.wav"), sample_file_test::simpleWav (1, 44100, 500));
    ASSERT_TRUE (wav.existsAsFile());

    SampleMapView page;
    // The page: layers 1 "Pad" and 3 "Keys", one region on layer 1.
    SampleMapProjectState current;
    for (const auto& [id, name] : { std::pair { 1, "Pad" }, std::pair { 3, "Keys" } })
    {
        SampleMapLayerState layer;
        layer.id = id;
        layer.name = name;
        current.layers.add (layer);
    }
    current.selectedLayerId = 1;
    current.selectedLayerIds = { 1 };
    SampleMapRegionProjectState region;
    region.filePath = wav.getFullPathName();
    region.layerId = 1;
    region.lowNote = region.highNote = region.rootNote = 48;
    current.regions.add (region);
    page.applyProjectState (current);
    ASSERT_EQ (page.getRegions().size(), 1);

    // The loaded project: layers 1 "Pad" and 2 "pad", a region on each and one naming
    // no layer of its own.
    SampleMapProjectState loaded;
    for (const auto& [id, name] : { std::pair { 1, "Pad" }, std::pair { 2, "pad" } })
    {
        SampleMapLayerState layer;
        layer.id = id;
        layer.name = name;
        loaded.layers.add (layer);
    }
    for (const int layerId : { 1, 2, 7 })
    {
        region.layerId = layerId;
        region.lowNote = region.highNote = region.rootNote = 60 + layerId;
        loaded.regions.add (region);
    }

    ASSERT_TRUE (page.importProjectStateLayers (loaded, folder.getChildFile ("Other.SMP")));

    // Worked by hand: page ids 1, 3 give the new ids 4, 5; "Pad" is taken, so "Pad 2";
    // "pad" then meets "Pad" and "Pad 2" (ignoring case), so "pad 3". Layer 7 is no
    // loaded layer: its region joins the first loaded layer (1), now 4.
    const auto& layers = page.getLayers();
    ASSERT_EQ (layers.size(), 4);
    EXPECT_EQ (layers[2].id, 4);
    EXPECT_EQ (layers[2].name, "Pad 2");
    EXPECT_EQ (layers[3].id, 5);
    EXPECT_EQ (layers[3].name, "pad 3");

    const auto& regions = page.getRegions();
    ASSERT_EQ (regions.size(), 4);
    EXPECT_EQ (regions[1].layerId, 4);
    EXPECT_EQ (regions[2].layerId, 5);
    EXPECT_EQ (regions[3].layerId, 4);

    EXPECT_EQ (page.getSelectedLayerIds(), (juce::Array<int> { 4, 5 }));
    EXPECT_EQ (page.getSelectedLayerId(), 5);
    EXPECT_EQ (page.getSelectedRegionIndices(), (juce::Array<int> { 1, 2, 3 }));
    EXPECT_EQ (page.getPrimaryRegionIndex(), 3);

    // One undo puts the page back as it was.
    ASSERT_EQ (page.getUndoStack().size(), 1);
    ASSERT_TRUE (page.undo());
    EXPECT_EQ (page.getLayers().size(), 2);
    EXPECT_EQ (page.getRegions().size(), 1);

    // A project with neither layers nor regions adds nothing and records nothing.
    page.clearUndoHistory();
    EXPECT_FALSE (page.importProjectStateLayers (SampleMapProjectState {}, folder.getChildFile ("Empty.SMP")));
    EXPECT_FALSE (page.canUndo());
}
} // namespace
