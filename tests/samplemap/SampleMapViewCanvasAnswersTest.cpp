#include "samplemap/SampleMapView.h"
#include "model/SampleMapRegionList.h"

#include "model/ImportedSampleTestSupport.h"
#include "support/SampleMapDocumentTestAccess.h"

#include <gtest/gtest.h>

#include <functional>
#include <vector>

// The Sample Map page's answers to its canvas (SampleMapPageCanvas), driven on a real
// page through the controller its canvas holds.

namespace
{
SampleMapSampleDataPtr audio (int frames)
{
    auto data = std::make_shared<SampleMapSampleData>();
    data->channels.assign (1, std::vector<float> ((size_t) frames, 0.5f));
    return data;
}

SampleMapRegion zone (int layerId, int lowNote, int highNote, int lowVelocity = 0, int highVelocity = 127)
{
    SampleMapRegion region;
    region.filePath = "/Samples/z" + juce::String (lowNote) + ".wav";
    region.layerId = layerId;
    region.lowNote = lowNote;
    region.highNote = highNote;
    region.lowVelocity = lowVelocity;
    region.highVelocity = highVelocity;
    region.rootNote = lowNote;
    region.sampleData = audio (64);
    return region;
}

using import_test::layer;

juce::MouseEvent makeEvent (juce::Component& c, juce::Point<float> at, juce::ModifierKeys mods, juce::Point<float> down, bool dragged)
{
    const auto now = juce::Time::getCurrentTime();
    return juce::MouseEvent (juce::Desktop::getInstance().getMainMouseSource(), at, mods, juce::MouseInputSource::defaultPressure,
                             0.0f, 0.0f, 0.0f, 0.0f, &c, &c, now, down, now, 1, dragged);
}

// A page with layers 1 and 2 and the given regions, both layers shown, 1 active.
struct Fixture
{
    explicit Fixture (SampleMapRegionList regions)
    {
        sample_map_test::mutableLayers (page).add (layer (2));
        sample_map_test::mutableRegions (page).addArray (regions);
        page.getStackFilter().markStackLayoutDirty();
        page.setSelectedLayers ({ 1, 2 }, 1);
        page.getPreview().publishPlayableMap();
        // Key width 10 (1280 / 128); map area 1280 x 400 (496 less the 88-pixel strip and
        // the 8-pixel gap); the whole velocity range, so velocity v spans
        // y = 400 - (v + 1) * 400 / 128 .. 400 - v * 400 / 128.
        page.getCanvasContent().setSize (1280, 496);
    }

    SampleMapView page;
    SampleMapCanvasController& canvas = page.getCanvasController();
};
} // namespace

// The visibility of every region at once, as the canvas paint asks for it: the shown
// layers and the shown stack decide it, as they decide each region's own answer.
// Regions 0 (layer 1) and 1 (layer 2) share keys 60..62, so they lie in stacks 1 and
// 2; region 2 (layer 1, keys 70..72) lies alone in stack 1.
TEST (SampleMapViewCanvasAnswers, TheVisibilityOfAllRegionsFollowsTheShownLayersAndStack)
{
    Fixture f ({ zone (1, 60, 62), zone (2, 60, 62), zone (1, 70, 72) });
    auto& page = f.page;

    struct Case
    {
        juce::Array<int> shownLayers;
        int activeLayer;
        int stack;
        std::vector<bool> expected;
    };
    const Case cases[] { { { 1, 2 }, 1, 0, { true, true, true } },
                         { { 2 }, 2, 0, { false, true, false } },
                         { { 1 }, 1, 0, { true, false, true } },
                         { { 1, 2 }, 1, 1, { true, false, true } },
                         { { 1, 2 }, 1, 2, { false, true, false } },
                         { {}, -1, 0, { false, false, false } } };
    for (const auto& c : cases)
    {
        page.setActiveStack (0);
        page.setSelectedLayers (c.shownLayers, c.activeLayer);
        page.setActiveStack (c.stack);
        EXPECT_EQ (f.canvas.getCanvasRegionVisibility(), c.expected) << c.shownLayers.size() << " layers, stack " << c.stack;
        for (int i = 0; i < page.getRegions().size(); ++i)
            EXPECT_EQ (f.canvas.isCanvasRegionVisible (i, page.getRegions()[i]), c.expected[(size_t) i]) << i;
    }
}

TEST (SampleMapViewCanvasAnswers, TheCanvasReadsThePagesLiveStateAndOptions)
{
    Fixture f ({ zone (1, 60, 62), zone (2, 70, 72) });
    auto& page = f.page;
    auto& canvas = f.canvas;

    EXPECT_EQ (&canvas.getCanvasRegions(), &page.getRegions());
    EXPECT_TRUE (canvas.hasCanvasSelectedLayer());
    EXPECT_TRUE (canvas.isCanvasRegionVisible (0, page.getRegions()[0]));
    EXPECT_TRUE (canvas.isCanvasRegionVisible (1, page.getRegions()[1]));
    EXPECT_FALSE (canvas.isCanvasSelectRegionWithMidiEnabled());
    EXPECT_FALSE (canvas.isCanvasShowRegionNamesEnabled());
    EXPECT_EQ (canvas.getCanvasMiddleCStandard(), MiddleCStandard::c4);

    juce::XmlElement section ("CorvaneUi");
    section.setAttribute ("middleC", "yamaha");
    section.setAttribute ("showRegionNames", "1");
    section.setAttribute ("selectRegionWithMidi", "1");
    page.applyUiSettingsSection (&section);
    EXPECT_TRUE (canvas.isCanvasSelectRegionWithMidiEnabled());
    EXPECT_TRUE (canvas.isCanvasShowRegionNamesEnabled());
    EXPECT_EQ (canvas.getCanvasMiddleCStandard(), MiddleCStandard::c3);

    // Only layer 2 shown: layer 1's region is hidden, and with no active layer among
    // the shown ones there is no selected layer.
    page.setSelectedLayers ({ 2 }, 2);
    EXPECT_FALSE (canvas.isCanvasRegionVisible (0, page.getRegions()[0]));
    EXPECT_TRUE (canvas.hasCanvasSelectedLayer());
    page.setSelectedLayers ({}, -1);
    EXPECT_FALSE (canvas.hasCanvasSelectedLayer());
    EXPECT_FALSE (canvas.isCanvasRegionVisible (1, page.getRegions()[1]));

    // Colours (ARGB).
    EXPECT_EQ (canvas.getCanvasRegionFillColour (0, page.getRegions()[0], true), juce::Colour (0x59c88c46u));
    EXPECT_EQ (canvas.getCanvasRegionFillColour (0, page.getRegions()[0], false), juce::Colour (0x594678b4u));
    EXPECT_EQ (canvas.getCanvasRegionEdgeColour (0, page.getRegions()[0], true), juce::Colour (0xb2c88c46u));
    EXPECT_EQ (canvas.getCanvasRegionEdgeColour (0, page.getRegions()[0], false), juce::Colour (0xb26ea0dcu));

    // No animation: the target rectangle unchanged.
    EXPECT_FALSE (canvas.hasCanvasAnimatedRegionBounds (0));
    const juce::Rectangle<float> target (1, 2, 3, 4);
    EXPECT_EQ (canvas.getCanvasAnimatedRegionBounds (0, 10.0f, { 0, 0, 1280, 400 }, target), target);
}

TEST (SampleMapViewCanvasAnswers, AnimatedBoundsFollowThePagesRecordOverTheCanvasWindow)
{
    Fixture f (SampleMapRegionList { zone (1, 60, 71, 96, 127) });
    auto& page = f.page;
    auto& canvas = f.canvas;
    const juce::Rectangle<int> mapArea { 0, 0, 1280, 256 };
    const juce::Rectangle<float> target { 600.0f, 0.0f, 120.0f, 128.0f };
    EXPECT_FALSE (canvas.hasCanvasAnimatedRegionBounds (0));
    EXPECT_EQ (canvas.getCanvasAnimatedRegionBounds (0, 10.0f, mapArea, target), target);

    // The record as a mapping command leaves it: the region was at notes 0..11. The
    // start lies far ahead, so the progress stays 0 and the answer is the old place.
    page.getCanvasContent().setVisibleVelocityRange (64, 127);
    auto before = zone (1, 0, 11, 96, 127);
    auto& animation = page.getBoundsAnimation();
    animation = sample_map_region_animation::capture ({ 0 }, { before });
    animation.active = true;
    animation.startTimeMs = juce::Time::getMillisecondCounterHiRes() + 1.0e9;
    EXPECT_TRUE (canvas.hasCanvasAnimatedRegionBounds (0));
    EXPECT_FALSE (canvas.hasCanvasAnimatedRegionBounds (1));
    // Velocities 96..127 over the canvas's window 64..127 (span 64, 4 px a velocity):
    // top = y(128) = 0, bottom = y(96) = 256 - 256 * 32 / 64 = 128.
    EXPECT_EQ (canvas.getCanvasAnimatedRegionBounds (0, 10.0f, mapArea, target), juce::Rectangle<float> (0.0f, 0.0f, 120.0f, 128.0f));

    // Run out: the target.
    animation.startTimeMs = juce::Time::getMillisecondCounterHiRes() - 1.0e6;
    EXPECT_EQ (canvas.getCanvasAnimatedRegionBounds (0, 10.0f, mapArea, target), target);
}

TEST (SampleMapViewCanvasAnswers, StacksDecideVisibilityAndPlayableSearch)
{
    // Regions 0 and 1 overlap on key 61 (two stacks); 2 lies apart in stack 1.
    Fixture f ({ zone (1, 60, 62), zone (1, 61, 61), zone (1, 64, 64) });
    auto& page = f.page;
    auto& canvas = f.canvas;
    page.setSelectedLayers ({ 1 }, 1);

    page.setActiveStack (2);
    EXPECT_FALSE (canvas.isCanvasRegionVisible (0, page.getRegions()[0]));
    EXPECT_TRUE (canvas.isCanvasRegionVisible (1, page.getRegions()[1]));
    EXPECT_FALSE (canvas.isCanvasRegionVisible (2, page.getRegions()[2]));
    EXPECT_FALSE (canvas.isCanvasRegionVisible (7, page.getRegions()[0])); // beyond the stack indices
    EXPECT_EQ (canvas.findCanvasRegionIndexForNoteOnly (61), 1);
    EXPECT_EQ (canvas.findCanvasRegionIndexForNoteOnly (60), -1);

    page.setActiveStack (0);
    EXPECT_EQ (canvas.findCanvasRegionIndexForNoteOnly (61), 0); // first in array order
    EXPECT_EQ (canvas.findCanvasRegionIndexFor (64, 100), 2);

    // Muted, note-off-triggered or not soloed while another layer is: never found, even
    // when the layer is not shown at all (the layer selection plays no part).
    auto& layers = sample_map_test::mutableLayers (page);
    sample_map_test::mutableRegions (page).getReference (2).layerId = 2;
    EXPECT_EQ (canvas.findCanvasRegionIndexFor (64, 100), 2);
    layers.getReference (1).mute = true;
    EXPECT_EQ (canvas.findCanvasRegionIndexFor (64, 100), -1);
    layers.getReference (1).mute = false;
    layers.getReference (1).noteOffTrigger = true;
    EXPECT_EQ (canvas.findCanvasRegionIndexFor (64, 100), -1);
    layers.getReference (1).noteOffTrigger = false;
    layers.getReference (0).solo = true;
    EXPECT_EQ (canvas.findCanvasRegionIndexFor (64, 100), -1);
    EXPECT_EQ (canvas.findCanvasRegionIndexFor (61, 100), 0);
}

TEST (SampleMapViewCanvasAnswers, GainShowsTheLayersTiltAndTheActiveLayersTiltIsPreviewed)
{
    Fixture f ({ zone (1, 127, 127), zone (1, 60, 60), zone (1, 0, 0), zone (2, 10, 10) });
    auto& page = f.page;
    auto& canvas = f.canvas;
    auto& layers = sample_map_test::mutableLayers (page);
    layers.getReference (0).tiltDb = 12;
    layers.getReference (0).anchorNote = 60;
    for (auto& region : sample_map_test::mutableRegions (page))
        region.processGainDb = -3.0f;
    sample_map_test::mutableRegions (page).getReference (3).layerId = 9; // no such layer

    const auto& regions = page.getRegions();
    // Tilt +12 anchored at 60: +12 at root 127, 0 at 60, -12 at 0.
    EXPECT_FLOAT_EQ (canvas.getCanvasRegionProcessGainDb (0, regions[0]), 9.0f);
    EXPECT_FLOAT_EQ (canvas.getCanvasRegionProcessGainDb (1, regions[1]), -3.0f);
    EXPECT_FLOAT_EQ (canvas.getCanvasRegionProcessGainDb (2, regions[2]), -15.0f);
    EXPECT_FLOAT_EQ (canvas.getCanvasRegionProcessGainDb (3, regions[3]), -3.0f);

    EXPECT_FALSE (canvas.isCanvasTiltPreviewActive());
    page.getRegionPropertyCommits().setTiltPreviewActive (true);
    EXPECT_TRUE (canvas.isCanvasTiltPreviewActive());
    EXPECT_EQ (canvas.getCanvasTiltPreviewAnchorNote(), 60);
    EXPECT_EQ (canvas.getCanvasTiltPreviewDb(), 12);

    // Active layer 2 (defaults), then none.
    page.setSelectedLayers ({ 1, 2 }, 2);
    EXPECT_EQ (canvas.getCanvasTiltPreviewDb(), 0);
    page.setSelectedLayers ({}, -1);
    EXPECT_EQ (canvas.getCanvasTiltPreviewAnchorNote(), 60);
    EXPECT_EQ (canvas.getCanvasTiltPreviewDb(), 0);
}

TEST (SampleMapViewCanvasAnswers, SelectionAnswersTellTheOwnerAndRememberTheLayersSelection)
{
    Fixture f ({ zone (1, 60, 60), zone (1, 62, 62), zone (2, 64, 64) });
    auto& page = f.page;
    auto& canvas = f.canvas;
    int changed = 0, cleared = 0;
    page.onPrimarySelectionChanged = [&] (const SampleMapPrimarySelectionPayload&)
    { ++changed; };
    page.onPrimarySelectionCleared = [&]
    { ++cleared; };

    canvas.setCanvasPrimarySelection (1, false, false);
    EXPECT_EQ (page.getSelectedRegionIndices(), juce::Array<int> { 1 });
    EXPECT_EQ (page.getPrimaryRegionIndex(), 1);
    EXPECT_EQ (changed, 1);

    canvas.setCanvasPrimarySelection (0, true, false);
    EXPECT_EQ (page.getSelectedRegionIndices(), (juce::Array<int> { 1, 0 }));
    EXPECT_EQ (page.getPrimaryRegionIndex(), 0);
    EXPECT_EQ (cleared, 1); // two selected
    EXPECT_TRUE (canvas.isCanvasSelectedRootKey (62));
    EXPECT_FALSE (canvas.isCanvasPrimarySelectedRootKey (62));
    EXPECT_TRUE (canvas.isCanvasPrimarySelectedRootKey (60));

    // Layer 1's selection is remembered while layer 2 is active and comes back.
    page.setSelectedLayers ({ 2 }, 2);
    EXPECT_TRUE (page.getSelectedRegionIndices().isEmpty());
    page.setSelectedLayers ({ 1, 2 }, 1);
    EXPECT_EQ (page.getSelectedRegionIndices(), (juce::Array<int> { 1, 0 }));

    canvas.clearCanvasSelection();
    EXPECT_TRUE (page.getSelectedRegionIndices().isEmpty());
    EXPECT_EQ (page.getPrimaryRegionIndex(), -1);

    // A non-toggling click beside every region empties the selection.
    canvas.setCanvasPrimarySelection (1, false, false);
    canvas.setCanvasPrimarySelection (-1, false, false);
    EXPECT_TRUE (page.getSelectedRegionIndices().isEmpty());

    // The marquee: with both layers shown it takes regions of both; finalising makes
    // the last selected the primary. Notes 59..65 at key width 10 are x 590..660.
    const juce::Rectangle<float> overAll (590.0f, 10.0f, 70.0f, 380.0f);
    canvas.selectCanvasRegionsInRectangle (overAll, false, false, nullptr, true);
    EXPECT_EQ (page.getSelectedRegionIndices(), (juce::Array<int> { 0, 1, 2 }));
    canvas.finaliseCanvasMarqueeSelection();
    EXPECT_EQ (page.getPrimaryRegionIndex(), 2);

    // With one layer shown, only that layer's regions.
    page.setSelectedLayers ({ 1 }, 1);
    canvas.selectCanvasRegionsInRectangle (overAll, false, false, nullptr, true);
    EXPECT_EQ (page.getSelectedRegionIndices(), (juce::Array<int> { 0, 1 }));
    // Toggle against a base of [0]: 0 leaves, 1 joins.
    const juce::Array<int> base { 0 };
    canvas.selectCanvasRegionsInRectangle (overAll, false, true, &base, false);
    EXPECT_EQ (page.getSelectedRegionIndices(), juce::Array<int> { 1 });
}

TEST (SampleMapViewCanvasAnswers, EveryWayOfEmptyingTheSelectionFromTheCanvasTellsTheOwner)
{
    using P = SampleMapRegionPropertiesPanel::Property;
    const juce::ModifierKeys left (juce::ModifierKeys::leftButtonModifier);
    const juce::ModifierKeys shiftLeft (juce::ModifierKeys::leftButtonModifier | juce::ModifierKeys::shiftModifier);
    // Key width 10: no region lies under note 100 (x 1000).
    const juce::Point<float> empty (1005.0f, 200.0f);

    struct Case
    {
        const char* name;
        std::function<void (SampleMapView&, SampleMapCanvasController&)> emptySelection;
    };
    const Case cases[] {
        { "a click beside every region", [] (SampleMapView&, SampleMapCanvasController& c)
          { c.setCanvasPrimarySelection (-1, false, false); } },
        { "the selection emptied", [] (SampleMapView&, SampleMapCanvasController& c)
          { c.clearCanvasSelection(); } },
        { "a click on empty canvas",
          [&] (SampleMapView& page, SampleMapCanvasController&)
          {
              auto& content = page.getCanvasContent();
              content.mouseDown (makeEvent (content, empty, left, empty, false));
              content.mouseUp (makeEvent (content, empty, left, empty, false));
          } },
        { "a double click on empty canvas",
          [&] (SampleMapView& page, SampleMapCanvasController&)
          {
              auto& content = page.getCanvasContent();
              content.mouseDoubleClick (makeEvent (content, empty, left, empty, false));
          } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        Fixture f ({ zone (1, 60, 60), zone (1, 62, 62) });
        auto& page = f.page;
        f.canvas.setCanvasPrimarySelection (1, false, false);
        ASSERT_TRUE (page.getRegionPropertiesPanel().getRow (P::lowNote)->enabled);
        int changed = 0, cleared = 0;
        page.onPrimarySelectionChanged = [&] (const SampleMapPrimarySelectionPayload&)
        { ++changed; };
        page.onPrimarySelectionCleared = [&]
        { ++cleared; };

        c.emptySelection (page, f.canvas);

        EXPECT_TRUE (page.getSelectedRegionIndices().isEmpty());
        EXPECT_EQ (page.getPrimaryRegionIndex(), -1);
        EXPECT_EQ (cleared, 1);
        EXPECT_EQ (changed, 0);
        EXPECT_FALSE (page.getRegionPropertiesPanel().getRow (P::lowNote)->enabled);
    }

    // A Shift-click on empty canvas keeps the selection, and the owner hears nothing
    // (it would reload the region it already shows).
    Fixture f ({ zone (1, 60, 60), zone (1, 62, 62) });
    auto& page = f.page;
    f.canvas.setCanvasPrimarySelection (1, false, false);
    int changed = 0, cleared = 0;
    page.onPrimarySelectionChanged = [&] (const SampleMapPrimarySelectionPayload&)
    { ++changed; };
    page.onPrimarySelectionCleared = [&]
    { ++cleared; };
    auto& content = page.getCanvasContent();
    content.mouseDown (makeEvent (content, empty, shiftLeft, empty, false));
    content.mouseUp (makeEvent (content, empty, shiftLeft, empty, false));
    EXPECT_EQ (page.getSelectedRegionIndices(), juce::Array<int> { 1 });
    EXPECT_EQ (page.getPrimaryRegionIndex(), 1);
    EXPECT_EQ (changed + cleared, 0);
    EXPECT_TRUE (page.getRegionPropertiesPanel().getRow (P::lowNote)->enabled);
}

TEST (SampleMapViewCanvasAnswers, DragsAndDuplicatesEditTheMapInOneUndoStepAndArePublished)
{
    Fixture f ({ zone (1, 60, 61), zone (1, 64, 64), zone (1, 100, 100) });
    auto& page = f.page;
    auto& canvas = f.canvas;
    canvas.setCanvasPrimarySelection (0, false, false);
    canvas.setCanvasPrimarySelection (1, true, false);

    // Alt-drag: the copies are appended, selected, and one undo step covers them.
    canvas.beginCanvasEditGesture (true);
    ASSERT_EQ (page.getRegions().size(), 5);
    EXPECT_EQ (page.getSelectedRegionIndices(), (juce::Array<int> { 3, 4 }));
    EXPECT_EQ (page.getPrimaryRegionIndex(), 4);
    EXPECT_EQ (page.getRegions()[3].lowNote, 60);
    EXPECT_EQ (page.getRegions()[3].sampleData, page.getRegions()[0].sampleData);
    ASSERT_EQ (page.getUndoStack().size(), 1);
    EXPECT_EQ (page.getUndoStack()[0].regions.size(), 3);
    EXPECT_EQ (page.getPreview().getPlayableMapPublisher().current()->size(), 5);

    // The drag moves the copies by +3 keys from their drag-start state; the sampler
    // plays them at their new keys.
    SampleMapDragStartRegions starts { { 3, page.getRegions()[3] }, { 4, page.getRegions()[4] } };
    canvas.applyCanvasSelectionDrag (SampleMapDragMode::move, 3, 0, starts);
    EXPECT_EQ (page.getRegions()[3].lowNote, 63);
    EXPECT_EQ (page.getRegions()[4].lowNote, 67);
    EXPECT_EQ (page.getRegions()[0].lowNote, 60);
    EXPECT_EQ (page.getPreview().getPlayableMapPublisher().current()->findRegionForNote (67), 4);

    // A root drag of +5 where one root is 125 moves every dragged root by +2.
    sample_map_test::mutableRegions (page).getReference (4).rootNote = 125;
    SampleMapDragStartRoots roots { { 3, page.getRegions()[3].rootNote }, { 4, 125 } };
    canvas.applyCanvasRootKeyDrag (5, roots);
    EXPECT_EQ (page.getRegions()[3].rootNote, roots[3] + 2);
    EXPECT_EQ (page.getRegions()[4].rootNote, 127);

    // A gesture without duplicate only takes the undo snapshot.
    canvas.beginCanvasEditGesture (false);
    EXPECT_EQ (page.getUndoStack().size(), 2);
    EXPECT_EQ (page.getRegions().size(), 5);
}

TEST (SampleMapViewCanvasAnswers, ScreenNotesMoveTheIndicatorAndPlayTheSampler)
{
    Fixture f (SampleMapRegionList { zone (1, 60, 62) });
    auto& page = f.page;
    auto& canvas = f.canvas;
    auto& sampler = page.getPreview().getSamplerEngine();
    auto& keys = page.getKeyboardState();

    const auto queuedBefore = sampler.getQueuedCommandCount();
    canvas.triggerCanvasNoteFromUI (200, 100);
    EXPECT_EQ (canvas.getCanvasActivePlayedNote(), -1);
    EXPECT_EQ (sampler.getQueuedCommandCount(), queuedBefore); // nothing reaches the sampler

    canvas.triggerCanvasNoteFromUI (60, 0);
    EXPECT_EQ (canvas.getCanvasActivePlayedNote(), 60);
    EXPECT_EQ (canvas.getCanvasActivePlayedVelocity(), 1);
    EXPECT_TRUE (keys.isNoteOn (1, 60));
    EXPECT_EQ (sampler.getQueuedCommandCount(), queuedBefore + 1); // one region under 60

    canvas.triggerCanvasNoteFromUI (62, 100);
    EXPECT_FALSE (keys.isNoteOn (1, 60));
    EXPECT_TRUE (keys.isNoteOn (1, 62));
    EXPECT_EQ (canvas.getCanvasActivePlayedVelocity(), 100);

    const auto beforeRelease = sampler.getQueuedCommandCount();
    canvas.releaseCanvasNoteFromUI (60); // not the shown note: the sampler still hears it
    EXPECT_GT (sampler.getQueuedCommandCount(), beforeRelease);
    EXPECT_EQ (canvas.getCanvasActivePlayedNote(), 62);
    canvas.releaseCanvasNoteFromUI (62);
    EXPECT_EQ (canvas.getCanvasActivePlayedNote(), -1);
    EXPECT_EQ (canvas.getCanvasActivePlayedVelocity(), 0);
    EXPECT_FALSE (keys.isNoteOn (1, 62));

    // Keys go to the page's key handling; the context menu opens nothing yet.
    page.onUnhandledKeyPress = [] (const juce::KeyPress& key)
    { return key.getKeyCode() == juce::KeyPress::returnKey; };
    EXPECT_TRUE (canvas.handleCanvasKeyPress (juce::KeyPress (juce::KeyPress::returnKey)));
    EXPECT_FALSE (canvas.handleCanvasKeyPress (juce::KeyPress ('a')));
    canvas.showCanvasContextMenu ({ 10, 10 });
}

// A marquee being dragged is a selection the canvas shows at each step that changes it;
// the owner hears only of the final one, and a final rectangle that changes nothing
// tells nobody. The regions' notes 60 and 62 lie at x 600..610 and 620..630.
TEST (SampleMapViewCanvasAnswers, TheOwnerHearsOfTheMarqueesFinalSelectionOnly)
{
    Fixture f ({ zone (1, 60, 60), zone (1, 62, 62) });
    auto& page = f.page;
    auto& canvas = f.canvas;
    int owner = 0;
    page.onPrimarySelectionChanged = [&] (const SampleMapPrimarySelectionPayload&)
    { ++owner; };
    page.onPrimarySelectionCleared = [&]
    { ++owner; };
    struct Recorder : SampleMapDocument::Observer
    {
        std::vector<SampleMapChange> changes;
        void sampleMapDocumentChanged (const SampleMapChange& change) override { changes.push_back (change); }
    } observer;
    page.getDocument().addObserver (&observer);

    const juce::Rectangle<float> overFirst (595.0f, 10.0f, 10.0f, 380.0f);
    const juce::Rectangle<float> overBoth (595.0f, 10.0f, 30.0f, 380.0f);
    canvas.selectCanvasRegionsInRectangle (overFirst, false, false, nullptr, false);
    canvas.selectCanvasRegionsInRectangle (overFirst, false, false, nullptr, false); // no change
    canvas.selectCanvasRegionsInRectangle (overBoth, false, false, nullptr, false);
    EXPECT_EQ (page.getSelectedRegionIndices(), (juce::Array<int> { 0, 1 }));
    EXPECT_EQ (owner, 0);
    ASSERT_EQ (observer.changes.size(), 2u);
    for (const auto& change : observer.changes)
    {
        EXPECT_EQ (change.aspects, (std::uint32_t) SampleMapChange::selection);
        EXPECT_TRUE (change.selectionInProgress);
    }

    // Released where the last step was: the final rectangle changes nothing.
    canvas.selectCanvasRegionsInRectangle (overBoth, false, false, nullptr, true);
    EXPECT_EQ (observer.changes.size(), 2u);
    EXPECT_EQ (owner, 0);
    // Released over the first region alone: the owner hears of it once.
    canvas.selectCanvasRegionsInRectangle (overFirst, false, false, nullptr, true);
    EXPECT_EQ (page.getSelectedRegionIndices(), juce::Array<int> { 0 });
    ASSERT_EQ (observer.changes.size(), 3u);
    EXPECT_FALSE (observer.changes.back().selectionInProgress);
    EXPECT_EQ (owner, 1);
    EXPECT_EQ (page.getMapEditCount(), 0u);
    EXPECT_FALSE (page.canUndo());
    page.getDocument().removeObserver (&observer);
}

// A velocity sensitivity read from "CorvaneUi" becomes the map's: the sampler plays it
// and the instrument panel shows it, while the map stays unedited and nothing is
// recorded for undo.
TEST (SampleMapViewCanvasAnswers, ASensitivityReadFromTheSettingsReachesTheSamplerAndThePanelOnly)
{
    Fixture f (SampleMapRegionList { zone (1, 60, 60) });
    auto& page = f.page;
    const auto editsBefore = page.getMapEditCount();

    juce::XmlElement section ("CorvaneUi");
    section.setAttribute ("velocitySensitivityDb", -20.0);
    page.applyUiSettingsSection (&section);

    EXPECT_FLOAT_EQ (page.getVelocitySensitivityDb(), -20.0f);
    EXPECT_FLOAT_EQ (page.getPreview().getSamplerEngine().velocitySensitivityDb.load(), -20.0f);
    EXPECT_DOUBLE_EQ (page.getInstrumentPanel().velocitySlider.getValue(), -20.0);
    EXPECT_EQ (page.getMapEditCount(), editsBefore);
    EXPECT_FALSE (page.canUndo());
}
