// What the Sample Map page shows and plays after its selection changes, driven through
// the real main component with a real single-region preview source: a click on empty
// canvas empties the panels and the file info and stops the preview, a click in the
// waveform view moves a running preview, a selection change draws the playhead where
// the preview plays, a property drag ends its undo step when MIDI emptied the
// selection under it, and a Delete leaves nothing selected. The preview
// source is rendered on the test thread.

#include "app/MainComponent.h"
#include "app/MainComponentFileInfo.h"
#include "app/MainComponentWithPreview.h"
#include "audio/SampleAudioSource.h"
#include "samplemap/SampleMapCanvasGeometry.h"
#include "samplemap/SampleMapPageTestSupport.h"
#include "samplemap/SampleMapPreviewTestSupport.h"

#include "MessageLoopTestSupport.h"
#include "support/SampleMapDocumentTestAccess.h"

#include <gtest/gtest.h>

namespace
{
using P = SampleMapRegionPropertiesPanel::Property;
using sample_map_preview_test::loopedRegion;
using sample_map_preview_test::PreviewEngine;

const juce::KeyPress space (juce::KeyPress::spaceKey);
const juce::KeyPress deleteKey (juce::KeyPress::deleteKey);

// A region named `name` on one key, its audio a constant 0.25 at 48 kHz for `frames`
// frames, without a loop (the file path names nothing on disk).
SampleMapRegion plainRegion (const juce::String& name, int note, int frames)
{
    auto r = loopedRegion();
    r.name = name;
    r.filePath = "/nowhere/" + name + ".wav";
    r.lowNote = r.highNote = r.rootNote = note;
    auto data = std::make_shared<SampleMapSampleData>();
    data->channels.assign (1, std::vector<float> ((size_t) frames, 0.25f));
    r.sampleData = std::move (data);
    r.sourceClipPoints = WaveformClipPoints { 0, frames - 1, -1, -1, 0, 0, 0 };
    return r;
}

struct Fixture : main_component_preview_test::MainComponentWithPreview
{
    explicit Fixture (const std::vector<SampleMapRegion>& regions)
    {
        for (const auto& r : regions)
            sample_map_test::mutableRegions (*page).add (r);
        page->getStackFilter().noteRegionsReplaced();
        page->getPreview().publishPlayableMap();
    }

    // A plain left click at a point of the canvas content, and the posted selection
    // event that follows it.
    void clickCanvas (juce::Point<float> at)
    {
        auto& content = page->getCanvasContent();
        const juce::ModifierKeys left (juce::ModifierKeys::leftButtonModifier);
        const auto now = juce::Time::getCurrentTime();
        const auto event = [&] (bool up)
        {
            return juce::MouseEvent (juce::Desktop::getInstance().getMainMouseSource(), at, up ? juce::ModifierKeys() : left,
                                     juce::MouseInputSource::defaultPressure, 0.0f, 0.0f, 0.0f, 0.0f, &content, &content, now,
                                     at, now, 1, false);
        };
        content.mouseDown (event (false));
        content.mouseUp (event (true));
        message_loop_test::drainPostedMessages();
    }

    // The middle of a key's column, half way up the map.
    juce::Point<float> pointOnKey (int note)
    {
        auto& content = page->getCanvasContent();
        const float keyWidth = sample_map_canvas_geometry::keyWidthForContentWidth (content.getWidth());
        const auto map = sample_map_canvas_geometry::getMapArea (content.getWidth(), content.getHeight());
        return { ((float) note + 0.5f) * keyWidth, (float) map.getCentreY() };
    }

    juce::String rowText (P property) { return page->getRegionPropertiesPanel().getRow (property)->valueLabel.getText(); }
};
} // namespace

TEST (MainComponentSelection, AClickOnEmptyCanvasEmptiesThePanelsAndTheFileInfoAndStopsThePreview)
{
    Fixture f ({ plainRegion ("Piano", 60, 4800) });
    auto& row = *f.page->getRegionPropertiesPanel().getRow (P::volume);
    ASSERT_GT (f.page->getCanvasContent().getWidth(), 128);

    // A click on the region selects it: the rows are enabled, the file info names it.
    f.clickCanvas (f.pointOnKey (60));
    ASSERT_EQ (f.page->getSelectedRegionIndices(), juce::Array<int> { 0 });
    ASSERT_TRUE (row.enabled);
    ASSERT_EQ (f.main->getProjectInfoDisplay().fileText, "Piano.wav");
    ASSERT_TRUE (f.page->onUnhandledKeyPress (space));
    f.render (512);
    ASSERT_TRUE (f.engine->source.isPlaying());

    // A value is being typed into the row when the user clicks on empty canvas.
    row.valueLabel.showEditor();
    ASSERT_NE (row.valueLabel.getCurrentTextEditor(), nullptr);
    row.valueLabel.getCurrentTextEditor()->setText ("5", false);

    f.clickCanvas (f.pointOnKey (100));
    EXPECT_TRUE (f.page->getSelectedRegionIndices().isEmpty());
    EXPECT_EQ (f.page->getPrimaryRegionIndex(), -1);
    EXPECT_FALSE (row.enabled);
    EXPECT_FALSE (f.page->getRegionPropertiesPanel().getRow (P::lowNote)->enabled);
    EXPECT_FALSE (f.page->getProcessPropertiesPanel().loopModeBox.isEnabled());
    // The editor of the disabled row is gone with what was typed.
    EXPECT_EQ (row.valueLabel.getCurrentTextEditor(), nullptr);
    const auto shown = f.rowText (P::volume);
    EXPECT_NE (shown, "5");

    // The owner shows no sample and the preview stops.
    EXPECT_EQ (f.main->getProjectInfoDisplay().fileText, main_component_file_info::defaultFileText);
    EXPECT_EQ (f.page->getWaveformMirror().totalFrames, 0);
    f.render (2048);
    EXPECT_FALSE (f.engine->source.isPlaying());

    // A value typed into the disabled row afterwards is not shown as applied, and the
    // region keeps its own.
    row.valueLabel.setText ("5", juce::sendNotificationSync);
    EXPECT_EQ (f.rowText (P::volume), shown);
    EXPECT_EQ (f.page->getRegions()[0].volume, plainRegion ("Piano", 60, 4800).volume);
    EXPECT_TRUE (f.page->getUndoStack().isEmpty());
}

TEST (MainComponentSelection, AClickInTheWaveformViewMovesTheRunningPreviewIntoTheClip)
{
    // One second at 48 kHz, its clip 1000..40999.
    auto region = plainRegion ("Long", 60, 48000);
    region.clipPointsOverride = WaveformClipPoints { 1000, 40999, -1, -1, 0, 0, 0 };

    struct Case
    {
        const char* name;
        juce::int64 clicked;
        int playsFrom; // the clicked frame clamped into the clip
    };
    const Case cases[] = {
        { "inside the clip", 30000, 30000 },
        { "before the clip start", 10, 1000 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        Fixture f ({ region });
        f.page->setSelection ({ 0 }, false);
        message_loop_test::drainPostedMessages();
        ASSERT_TRUE (f.page->onUnhandledKeyPress (space));
        f.render (512);
        ASSERT_TRUE (f.engine->source.isPlaying());
        ASSERT_LT (f.engine->source.getPlayState().position, 2000.0);

        f.page->getWaveformMirror().onPlayheadPositionChosen (c.clicked);
        EXPECT_EQ (f.page->getPreview().getPreviewStartPosition(), c.playsFrom);

        // The seek fades out, jumps and plays on from there: after the block in which it
        // completed, the playhead lies less than a block past the chosen frame.
        constexpr int block = 64;
        bool seekSeen = false;
        for (int rendered = 0; rendered < 48000; rendered += block)
        {
            f.render (block);
            if (f.engine->source.getPlayState().seekPending)
            {
                seekSeen = true;
                continue;
            }
            break;
        }
        EXPECT_TRUE (seekSeen);
        const auto state = f.engine->source.getPlayState();
        EXPECT_GE (state.position, (double) c.playsFrom);
        EXPECT_LE (state.position, (double) (c.playsFrom + block));
        EXPECT_TRUE (f.engine->source.isPlaying());
        EXPECT_EQ (f.page->getPreview().getPreviewMode(), 1);
    }
}

TEST (MainComponentSelection, ASelectionChangeDrawsThePlayheadWhereTheRunningPreviewIs)
{
    Fixture f ({ plainRegion ("First", 60, 48000), plainRegion ("Second", 62, 48000) });
    f.page->setSelection ({ 0 }, false);
    message_loop_test::drainPostedMessages();
    ASSERT_TRUE (f.page->onUnhandledKeyPress (space));
    auto& mirror = f.page->getWaveformMirror();
    ASSERT_EQ (mirror.playheadFraction, 0.0);

    // A tenth of the sample played (4800 of 48000 frames at the sample's own rate);
    // no timer step has drawn it yet.
    f.render (4800);
    ASSERT_TRUE (f.engine->source.isPlaying());

    // The selection changes before the owner has shown the next region: the line is
    // drawn where the preview plays at once.
    f.page->setSelection ({ 1 }, false);
    EXPECT_NEAR (mirror.playheadFraction, 0.1, 1.0e-3);
    EXPECT_TRUE (mirror.showPlayhead);
}

TEST (MainComponentSelection, APropertyDragEndsItsUndoStepWhenMidiEmptiedTheSelectionUnderIt)
{
    Fixture f ({ plainRegion ("Piano", 60, 4800), plainRegion ("Organ", 62, 4800) });
    f.page->setSelectRegionsWithMidiEnabled (true);
    f.page->setSelection ({ 0 }, false);
    message_loop_test::drainPostedMessages();
    auto& sampler = f.page->getPreview().getSamplerEngine();
    auto& row = *f.page->getRegionPropertiesPanel().getRow (P::volume);
    const int stepsBefore = f.page->getUndoStack().size();

    // A drag on "Volume"; a MIDI note under which no region lies empties the selection
    // before the mouse comes up.
    row.beginDrag (500);
    row.dragTo (490);
    ASSERT_TRUE (f.page->getRegionPropertyCommits().isRegionPropertyGestureActive());
    sampler.handleIncomingMidiMessage (nullptr, juce::MidiMessage::noteOn (1, 100, (juce::uint8) 100));
    sampler.processMessageThreadWork();
    ASSERT_TRUE (f.page->getSelectedRegionIndices().isEmpty());
    ASSERT_FALSE (row.enabled);
    row.dragTo (480);
    row.endDrag();
    EXPECT_FALSE (f.page->getRegionPropertyCommits().isRegionPropertyGestureActive());
    EXPECT_EQ (f.page->getUndoStack().size(), stepsBefore + 1);

    // MIDI selects the other region: two typed values are two undo steps of their own.
    sampler.handleIncomingMidiMessage (nullptr, juce::MidiMessage::noteOn (1, 62, (juce::uint8) 100));
    sampler.processMessageThreadWork();
    ASSERT_EQ (f.page->getSelectedRegionIndices(), juce::Array<int> { 1 });
    row.valueLabel.setText ("-3", juce::sendNotificationSync);
    row.valueLabel.setText ("-6", juce::sendNotificationSync);
    EXPECT_EQ (f.page->getRegions()[1].volume, -6);
    EXPECT_EQ (f.page->getUndoStack().size(), stepsBefore + 3);
    ASSERT_TRUE (f.page->undo());
    EXPECT_EQ (f.page->getRegions()[1].volume, -3);
}

TEST (MainComponentSelection, DeleteWalksToTheNeighbourOnTheRightAndStopsThePreviewWhenNothingIsLeftSelected)
{
    Fixture f ({ plainRegion ("Low", 40, 4800), plainRegion ("Mid", 60, 4800), plainRegion ("High", 80, 4800) });
    f.page->setSelection ({ 1 }, false);
    message_loop_test::drainPostedMessages();
    ASSERT_TRUE (f.page->onUnhandledKeyPress (space));
    f.render (512);
    ASSERT_TRUE (f.engine->source.isPlaying());

    // The deleted region's neighbour to the right takes the selection and the file line.
    EXPECT_TRUE (f.page->keyPressed (deleteKey));
    message_loop_test::drainPostedMessages();
    ASSERT_EQ (f.page->getRegions().size(), 2);
    EXPECT_EQ (f.page->getRegions()[0].name, "Low");
    EXPECT_EQ (f.page->getRegions()[1].name, "High");
    EXPECT_EQ (f.page->getSelectedRegionIndices(), juce::Array<int> ({ 1 }));
    EXPECT_EQ (f.page->getPrimaryRegionIndex(), 1);
    EXPECT_EQ (f.main->getProjectInfoDisplay().fileText, "High.wav");

    // The next Delete removes that neighbour; with nothing to its right, nothing is
    // selected and nothing plays on.
    EXPECT_TRUE (f.page->keyPressed (deleteKey));
    message_loop_test::drainPostedMessages();
    ASSERT_EQ (f.page->getRegions().size(), 1);
    EXPECT_EQ (f.page->getRegions()[0].name, "Low");
    EXPECT_TRUE (f.page->getSelectedRegionIndices().isEmpty());
    EXPECT_EQ (f.page->getPrimaryRegionIndex(), -1);
    EXPECT_EQ (f.main->getProjectInfoDisplay().fileText, main_component_file_info::defaultFileText);
    f.render (2048);
    EXPECT_FALSE (f.engine->source.isPlaying());
    EXPECT_EQ (f.page->getPreview().getPreviewMode(), 0);

    // A third Delete has nothing to remove.
    EXPECT_FALSE (f.page->keyPressed (deleteKey));
    EXPECT_EQ (f.page->getRegions().size(), 1);
    EXPECT_EQ (f.page->getUndoStack().size(), 2);
}
