// The page's edits of region values through its document: the property rows, boxes
// and buttons, the loop commands, a loop batch and the mirror's clip points. Each is
// one committed change: one undo step (none when it changes nothing, the redo history
// kept), the document's observers told once, the sampler's map published anew, and a
// running preview of the primary region hearing the edit.

#include "app/MainComponent.h"
#include "model/SampleMapRegionList.h"
#include "app/MainComponentWithPreview.h"
#include "audio/SampleAudioSource.h"
#include "samplemap/SampleMapPageTestSupport.h"
#include "samplemap/SampleMapPreviewTestSupport.h"

#include "MessageLoopTestSupport.h"
#include "support/SampleMapDocumentTestAccess.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <vector>

namespace
{
using P = SampleMapRegionProperty;
using sample_map_preview_test::PreviewEngine;

struct RecordingObserver : SampleMapDocument::Observer
{
    std::vector<SampleMapChange> changes;
    void sampleMapDocumentChanged (const SampleMapChange& change) override { changes.push_back (change); }
};

// Two looped regions (loop 200..599, crossfade 30, clip 0..999), both selected, on a
// page inside the main component with a real preview source.
struct Fixture : main_component_preview_test::MainComponentWithPreview
{
    RecordingObserver observer;

    ~Fixture() { page->getDocument().removeObserver (&observer); }

    void setRegions (const SampleMapRegionList& regions, const juce::Array<int>& selection)
    {
        sample_map_test::mutableRegions (*page) = regions;
        page->getStackFilter().noteRegionsReplaced();
        page->setSelection (selection, false);
        message_loop_test::drainPostedMessages();
    }

    // One step made and undone, so that a stray step would empty the redo history;
    // from here on the observer listens.
    void fillRedoAndListen()
    {
        auto& document = page->getDocument();
        auto edit = document.beginEdit();
        edit.state().regions.getReference (0).name = "renamed";
        edit.changed (SampleMapChange::regionValues);
        document.commit (edit.finish());
        ASSERT_TRUE (page->undo());
        ASSERT_EQ (page->getRedoStack().size(), 1);
        document.addObserver (&observer);
    }

    SampleMapRegionPropertiesPanel& strip() { return page->getProcessPropertiesPanel(); }
    SampleMapRegionPropertiesPanel& column() { return page->getRegionPropertiesPanel(); }
    const SampleMapRegion& at (int i) const { return page->getRegions().getReference (i); }
    SampleMapPlaybackRegion played (int i) const
    {
        const auto* record = page->getPreview().getPlayableMapPublisher().current()->playback (i);
        if (record == nullptr)
        {
            ADD_FAILURE() << "region " << i << " has no playback record";
            return {};
        }
        return *record;
    }
};

SampleMapRegion looped (int note)
{
    auto r = sample_map_preview_test::loopedRegion();
    r.name = "n" + juce::String (note);
    r.lowNote = r.highNote = r.rootNote = note;
    r.clipPointsOverride = WaveformClipPoints { 0, 999, 200, 599, 30, 0, 0 };
    return r;
}

// Left channel 0.25, right channel -0.5.
SampleMapRegion stereoLooped()
{
    auto r = looped (60);
    auto data = std::make_shared<SampleMapSampleData>();
    data->channels = { std::vector<float> (1000, 0.25f), std::vector<float> (1000, -0.5f) };
    r.sampleData = std::move (data);
    r.sourceNumChannels = 2;
    return r;
}

void typeValue (SampleMapRegionPropertiesPanel& panel, P property, const juce::String& text)
{
    panel.getRow (property)->valueLabel.setText (text, juce::sendNotificationSync);
}

const juce::KeyPress space (juce::KeyPress::spaceKey);
} // namespace

TEST (SampleMapViewRegionEdits, EachEditIsOneCommitOfOneStepThatTheSamplerPlays)
{
    struct Case
    {
        const char* name;
        std::function<void (Fixture&)> run;
        std::function<bool (Fixture&)> applied; // read from the page's region and the published map
    };
    const Case cases[] = {
        { "typed volume", [] (Fixture& f)
          { typeValue (f.column(), P::volume, "-12"); },
          [] (Fixture& f)
          { return f.at (0).volume == -12 && f.at (1).volume == -12 && f.played (1).volume == -12; } },
        { "loop mode box", [] (Fixture& f)
          { f.strip().onLoopModeChanged (3); },
          [] (Fixture& f)
          { return f.at (0).loopModeId == 3 && f.played (0).loopModeId == 3; } },
        { "pitch correction", [] (Fixture& f)
          { sample_map_test::mutableRegions (*f.page).getReference (1).fineTune = 12; f.strip().onPitchCorrectionClicked(); },
          [] (Fixture& f)
          { return f.at (1).pitchCorrectionCents == 12 && ! f.at (1).pitchCorrectionEnabled && f.played (1).fineTune == 0; } },
        { "normalise off", [] (Fixture& f)
          { f.strip().onNormalizeToggled (false); },
          [] (Fixture& f)
          { return f.at (0).normalizeModeId == 1 && f.at (0).normalizeGainDb == 0.0f && f.played (0).normalizeGainDb == 0.0f; } },
        { "loop end +1", [] (Fixture& f)
          { f.page->getLoopCommands().setLoopEndPlusOneSampleForSelectedRegions(); },
          [] (Fixture& f)
          { return f.at (0).clipPointsOverride->loopEnd == 600 && f.played (1).clipPoints.loopEnd == 600; } },
        { "loop end -1", [] (Fixture& f)
          { f.page->getLoopCommands().setLoopEndMinusOneSampleForSelectedRegions(); },
          [] (Fixture& f)
          { return f.played (0).clipPoints.loopEnd == 598; } },
        { "half loop", [] (Fixture& f)
          { f.page->getLoopCommands().halfLoopLengthForSelectedRegions(); },
          [] (Fixture& f)
          { return f.played (0).clipPoints.loopEnd == 399; } }, // 400 frames -> 200
        { "double loop", [] (Fixture& f)
          { f.page->getLoopCommands().doubleLoopLengthForSelectedRegions(); },
          [] (Fixture& f)
          { return f.played (0).clipPoints.loopEnd == 999; } }, // 800 frames, 200..999
        { "remove crossfade", [] (Fixture& f)
          { f.page->getLoopCommands().removeCrossfadeForSelectedRegions(); },
          [] (Fixture& f)
          { return f.played (0).clipPoints.crossfadeLength == 0; } },
        { "remove loop", [] (Fixture& f)
          { f.page->getLoopCommands().removeLoopForSelectedRegions(); },
          [] (Fixture& f)
          { return f.played (1).clipPoints.loopStart == -1; } },
        { "start to loop start", [] (Fixture& f)
          { f.page->getLoopCommands().setStartToLoopStartForRegions ({ 0, 1 }); },
          [] (Fixture& f)
          { return f.played (0).clipPoints.sampleStart == 200; } },
        { "end to loop end", [] (Fixture& f)
          { f.page->getLoopCommands().setEndToLoopEndForRegions ({ 0, 1 }); },
          [] (Fixture& f)
          { return f.played (0).clipPoints.sampleEnd == 599; } },
    };

    for (const auto& c : cases)
    {
        Fixture f;
        auto a = looped (60), b = looped (62);
        a.normalizeModeId = b.normalizeModeId = 3;
        a.normalizeGainDb = b.normalizeGainDb = 4.5f;
        f.setRegions ({ a, b }, { 0, 1 });
        f.fillRedoAndListen();
        const int depth = f.page->getUndoStack().size();

        c.run (f);

        EXPECT_TRUE (c.applied (f)) << c.name;
        EXPECT_EQ (f.page->getUndoStack().size(), depth + 1) << c.name;
        EXPECT_TRUE (f.page->getRedoStack().isEmpty()) << c.name;
        ASSERT_EQ (f.observer.changes.size(), 1u) << c.name;
        EXPECT_TRUE (f.observer.changes[0].has (SampleMapChange::regionValues)) << c.name;
        EXPECT_TRUE (f.observer.changes[0].undoRecorded) << c.name;
    }
}

TEST (SampleMapViewRegionEdits, EditsThatChangeNothingRecordNoStepAndKeepTheRedoHistory)
{
    struct Case
    {
        const char* name;
        std::function<void (Fixture&)> run;
    };
    const Case cases[] = {
        { "value already held", [] (Fixture& f)
          { f.column().onValueChanged (P::volume, 0, false, 0); } },
        { "box choice already held", [] (Fixture& f)
          { f.strip().onLoopModeChanged (1); } },
        { "channel already held", [] (Fixture& f)
          { f.strip().onChannelModeChanged (1); } },
        { "remove pitch correction without any", [] (Fixture& f)
          { f.strip().onRemoveClicked(); } },
        { "toggle pitch correction without any", [] (Fixture& f)
          { f.strip().onPitchCorrectionClicked(); } },
        { "tilt already held", [] (Fixture& f)
          { f.strip().onValueChanged (P::tilt, 0, false, 0); } },
        { "clip points the region holds", [] (Fixture& f)
          { f.page->applyMirrorClipPoints (*f.at (1).clipPointsOverride); } },
        { "loop end +1 at the clip end", [] (Fixture& f)
          {
              sample_map_test::mutableRegions (*f.page).getReference (0).clipPointsOverride = WaveformClipPoints { 0, 999, 200, 999, 0, 0, 0 };
              sample_map_test::mutableRegions (*f.page).getReference (1).clipPointsOverride = WaveformClipPoints { 0, 999, 200, 999, 0, 0, 0 };
              f.page->getLoopCommands().setLoopEndPlusOneSampleForSelectedRegions();
          } },
    };

    for (const auto& c : cases)
    {
        Fixture f;
        f.setRegions ({ looped (60), looped (62) }, { 0, 1 });
        f.fillRedoAndListen();
        const int depth = f.page->getUndoStack().size();

        c.run (f);

        EXPECT_EQ (f.page->getUndoStack().size(), depth) << c.name;
        EXPECT_EQ (f.page->getRedoStack().size(), 1) << c.name;
        EXPECT_TRUE (f.observer.changes.empty()) << c.name;
    }
}

TEST (SampleMapViewRegionEdits, ARowDragIsOneStepAndEndsEvenWhenTheSelectionEmptiedItsRow)
{
    Fixture f;
    f.setRegions ({ looped (60), looped (62) }, { 0, 1 });
    f.fillRedoAndListen();
    const int depth = f.page->getUndoStack().size();
    auto& row = *f.column().getRow (P::volume);

    // A drag of three steps: one undo step, three commits.
    row.beginDrag (500);
    for (const int y : { 505, 510, 515 })
        row.dragTo (y);
    row.endDrag();
    EXPECT_EQ (f.page->getUndoStack().size(), depth + 1);
    EXPECT_EQ (f.observer.changes.size(), 3u);
    EXPECT_FALSE (f.page->getRegionPropertyCommits().isRegionPropertyGestureActive());

    // The selection empties during the next drag: its row is disabled when the
    // pointer comes up, and the gesture still ends.
    row.beginDrag (500);
    row.dragTo (510);
    ASSERT_TRUE (f.page->getRegionPropertyCommits().isRegionPropertyGestureActive());
    f.page->setSelection ({}, false);
    ASSERT_FALSE (row.enabled);
    row.endDrag();
    EXPECT_FALSE (f.page->getRegionPropertyCommits().isRegionPropertyGestureActive());
    EXPECT_EQ (f.page->getUndoStack().size(), depth + 2);

    // Later edits are steps of their own, not merged into that drag's step.
    f.page->setSelection ({ 0 }, false);
    typeValue (f.column(), P::pan, "10");
    typeValue (f.column(), P::pan, "20");
    EXPECT_EQ (f.page->getUndoStack().size(), depth + 4);
}

TEST (SampleMapViewRegionEdits, ALoopBatchCommitsOnceAndAResultThatChangesNothingRecordsNoStep)
{
    Fixture f;
    f.setRegions ({ looped (60), looped (62) }, { 0, 1 });
    std::function<void (const SampleMapLoopCommands::LoopBatchResult&)> completion;
    f.page->getLoopCommands().loopBatchLauncher = [&completion] (const juce::String&, SampleMapLoopCommands::LoopBatchWork,
                                                                 std::function<void (const SampleMapLoopCommands::LoopBatchResult&)> done)
    { completion = std::move (done); };
    f.fillRedoAndListen();
    const int depth = f.page->getUndoStack().size();

    const auto resultWith = [] (std::initializer_list<std::pair<int, WaveformClipPoints>> writes)
    {
        SampleMapLoopCommands::LoopBatchResult result;
        result.success = true;
        for (const auto& [index, points] : writes)
        {
            sample_map_auto_loop_operations::RegionWrite write;
            write.regionIndex = index;
            write.result.clipPoints = points;
            result.writes.push_back (write);
        }
        result.changedCount = (int) result.writes.size();
        return result;
    };

    // Results equal to what the regions hold: no step, nobody told.
    ASSERT_TRUE (f.page->getLoopCommands().addOptimizedCrossfadeForSelectedRegions());
    ASSERT_TRUE (completion != nullptr);
    completion (resultWith ({ { 0, *f.at (0).clipPointsOverride }, { 1, *f.at (1).clipPointsOverride } }));
    EXPECT_EQ (f.page->getUndoStack().size(), depth);
    EXPECT_EQ (f.page->getRedoStack().size(), 1);
    EXPECT_TRUE (f.observer.changes.empty());

    // New loops for both regions: one step for the batch, one commit.
    ASSERT_TRUE (f.page->getLoopCommands().addOptimizedCrossfadeForSelectedRegions());
    completion (resultWith ({ { 0, { 0, 999, 100, 299, 40, 0, 0 } }, { 1, { 0, 999, 150, 349, 50, 0, 0 } } }));
    EXPECT_EQ (f.page->getUndoStack().size(), depth + 1);
    ASSERT_EQ (f.observer.changes.size(), 1u);
    EXPECT_TRUE (f.observer.changes[0].has (SampleMapChange::regionValues));
    EXPECT_EQ (f.played (0).clipPoints.loopEnd, 299);
    EXPECT_EQ (f.played (1).clipPoints.crossfadeLength, 50);

    ASSERT_TRUE (f.page->undo());
    EXPECT_EQ (f.at (0).clipPointsOverride->loopEnd, 599);
    EXPECT_EQ (f.at (1).clipPointsOverride->loopEnd, 599);
}

TEST (SampleMapViewRegionEdits, ChoosingTheRightChannelWhileThePreviewPlaysPlaysTheRightChannel)
{
    Fixture f;
    f.setRegions ({ stereoLooped() }, { 0 });
    ASSERT_EQ (f.page->getWaveformMirror().totalFrames, 1000);
    ASSERT_TRUE (f.page->onUnhandledKeyPress (space));
    const auto before = f.render (800);          // past the start ramp, inside the loop
    ASSERT_NEAR (before.back(), 0.25f, 1.0e-3f); // both channels as they are: the left one is 0.25

    f.strip().channelModeBox.setSelectedId (3, juce::sendNotificationSync); // Right
    ASSERT_EQ (f.at (0).channelModeId, 3);
    const auto after = f.render (1024); // past the 10 ms (480-frame) swap under the playhead

    // The right channel's -0.5, without a stop.
    EXPECT_TRUE (f.engine->source.isPlaying());
    EXPECT_NEAR (after.back(), -0.5f, 1.0e-3f);
}

TEST (SampleMapViewRegionEdits, ALoopModeChoiceAndATypedEndReachTheRunningPreview)
{
    Fixture f;
    f.setRegions ({ looped (60) }, { 0 });
    ASSERT_TRUE (f.page->onUnhandledKeyPress (space));
    f.render (512);
    ASSERT_TRUE (f.engine->source.isPlaying());
    ASSERT_EQ (f.engine->source.getPlayState().loopMode, 1);

    // The loop sound follows the box while it plays.
    f.strip().onLoopModeChanged (2);
    f.render (64);
    EXPECT_EQ (f.page->getWaveformMirror().loopMode, 2);
    EXPECT_EQ (f.engine->source.getPlayState().loopMode, 2);

    // A typed sample end (counted from the imported start 0) moves the played window.
    typeValue (f.column(), P::sampleEnd, "899");
    f.render (64);
    EXPECT_EQ (f.engine->source.getPlayState().windowEnd, 900);
    EXPECT_TRUE (f.engine->source.isPlaying());
}

TEST (SampleMapViewRegionEdits, TheLoopSoundBoxesAndRowsReachTheRunningPreviewWithoutARestart)
{
    // Each edit changes one of the four settings of the loop crossfade's sound; the
    // preview source applies the region's new value while its playhead runs on.
    struct Case
    {
        const char* name;
        std::function<void (Fixture&)> run;
        std::function<bool (const SampleAudioSource::PlayState&)> heard;
    };
    const Case cases[] = {
        { "crossfade curve box: Equal Power", [] (Fixture& f)
          { f.strip().crossfadeCurveBox.setSelectedId (3, juce::sendNotificationSync); },
          [] (const SampleAudioSource::PlayState& s)
          { return s.crossfadeCurve == 3; } },
        { "hi-cut curve box: S Curve", [] (Fixture& f)
          { f.strip().hiCutCurveBox.setSelectedId (2, juce::sendNotificationSync); },
          [] (const SampleAudioSource::PlayState& s)
          { return s.hiCutCurveMode == 2; } },
        { "Filter row typed", [] (Fixture& f)
          { typeValue (f.strip(), P::filter, "1500"); },
          [] (const SampleAudioSource::PlayState& s)
          { return s.hiCutStartHz == 1500; } },
        { "Curve row typed", [] (Fixture& f)
          { typeValue (f.strip(), P::curve, "40"); },
          [] (const SampleAudioSource::PlayState& s)
          { return s.hiCutCurve == 40; } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        Fixture f;
        auto region = looped (60);
        region.crossfadeCurveId = 2;
        region.crossfadeHiCutStartHz = 20000;
        region.crossfadeHiCutCurveMode = 1;
        region.crossfadeHiCutCurve = -70;
        f.setRegions ({ region }, { 0 });
        ASSERT_TRUE (f.page->onUnhandledKeyPress (space));
        f.render (512);
        const auto before = f.engine->source.getPlayState();
        ASSERT_TRUE (f.engine->source.isPlaying());
        ASSERT_FALSE (c.heard (before));

        c.run (f);
        f.render (64);

        const auto after = f.engine->source.getPlayState();
        EXPECT_TRUE (c.heard (after));
        EXPECT_TRUE (f.engine->source.isPlaying());
        // No restart: the playhead ran on by the 64 frames rendered since (48 kHz
        // samples at 48 kHz: one frame a frame).
        EXPECT_EQ (after.position, before.position + 64.0);
    }
}

TEST (SampleMapViewRegionEdits, ALoopTheWaveformViewFoundKeepsItsCurveAndHiCutInTheRegion)
{
    // "Search Selection for Loop" in the waveform view: the search (replaced here by a
    // result worked out by hand) chooses a loop 300..699 with a 50-frame equal-power
    // crossfade and a hi-cut from 1500 Hz, S-shaped, curve 40.
    Fixture f;
    auto region = looped (60);
    region.crossfadeCurveId = 2;
    region.crossfadeHiCutStartHz = 20000;
    region.crossfadeHiCutCurveMode = 1;
    region.crossfadeHiCutCurve = -70;
    f.setRegions ({ region }, { 0 });
    auto& mirror = f.page->getWaveformMirror();
    ASSERT_EQ (mirror.totalFrames, 1000);
    f.page->getLoopCommands().selectionLoopSearchLauncher = [] (SampleMapLoopCommands::SelectionLoopSearchWork,
                                                                std::function<void (const WaveformAutoLoopOperationResult&)> completion)
    {
        WaveformAutoLoopOperationResult found;
        found.success = true;
        found.loopStart = 300;
        found.loopEnd = 699;
        found.crossfadeLength = 50;
        found.curve = corvane::CrossfadeCurve::equalPower;
        found.hasHiCut = true;
        found.hiCutStartHz = 1500;
        found.hiCutCurveMode = 2;
        found.hiCutCurve = 40;
        completion (found);
    };
    ASSERT_TRUE (f.page->onUnhandledKeyPress (space));
    f.render (512);
    f.fillRedoAndListen();
    const int depth = f.page->getUndoStack().size();

    mirror.setTimeSelection (250, 750);
    mirror.makeContextMenuCallbacks().onSearchSelectionForLoop();

    // What the view draws...
    const auto drawn = mirror.makePaintState();
    EXPECT_EQ (drawn.crossfadeCurve, 3);
    EXPECT_EQ (drawn.hiCutStartHz, 1500);
    EXPECT_EQ (drawn.hiCutCurveMode, 2);
    EXPECT_EQ (drawn.hiCutCurve, 40);

    // ...is the region's, in one undo step with the new loop...
    const auto& stored = f.at (0);
    EXPECT_EQ (stored.crossfadeCurveId, 3);
    EXPECT_EQ (stored.crossfadeHiCutStartHz, 1500);
    EXPECT_EQ (stored.crossfadeHiCutCurveMode, 2);
    EXPECT_EQ (stored.crossfadeHiCutCurve, 40);
    ASSERT_TRUE (stored.clipPointsOverride.has_value());
    EXPECT_EQ (*stored.clipPointsOverride, (WaveformClipPoints { 0, 999, 300, 699, 50, 0, 0 }));
    EXPECT_EQ (f.page->getUndoStack().size(), depth + 1);
    ASSERT_EQ (f.observer.changes.size(), 1u);

    // ...what the project (and so the export) takes, what the sampler plays...
    const auto saved = f.page->captureProjectState();
    ASSERT_EQ (saved.regions.size(), 1);
    EXPECT_EQ (saved.regions[0].crossfadeCurveId, 3);
    EXPECT_EQ (saved.regions[0].crossfadeHiCutStartHz, 1500);
    EXPECT_EQ (saved.regions[0].crossfadeHiCutCurveMode, 2);
    EXPECT_EQ (saved.regions[0].crossfadeHiCutCurve, 40);
    EXPECT_EQ (f.played (0).crossfadeCurveId, 3);
    EXPECT_EQ (f.played (0).crossfadeHiCutStartHz, 1500);

    // ...and what the running preview plays.
    f.render (64);
    const auto playing = f.engine->source.getPlayState();
    EXPECT_EQ (playing.crossfadeCurve, 3);
    EXPECT_EQ (playing.hiCutStartHz, 1500);
    EXPECT_EQ (playing.hiCutCurveMode, 2);
    EXPECT_EQ (playing.hiCutCurve, 40);
    EXPECT_EQ (playing.crossfadeLength, 50);

    // One undo takes the loop and its sound back together.
    ASSERT_TRUE (f.page->undo());
    EXPECT_EQ (f.at (0).crossfadeCurveId, 2);
    EXPECT_EQ (f.at (0).crossfadeHiCutStartHz, 20000);
    EXPECT_EQ (f.at (0).clipPointsOverride->loopStart, 200);
}

TEST (SampleMapViewRegionEdits, AnOptimisedCrossfadeFromTheWaveformViewKeepsItsCurveInTheRegion)
{
    // A 441 Hz sine at 48 kHz with a loop of 20000 frames, not a whole number of its
    // periods: the jump is audible, so the view's optimiser gives the loop a crossfade
    // and chooses its curve.
    Fixture f;
    auto region = looped (60);
    auto data = std::make_shared<SampleMapSampleData>();
    data->channels.assign (1, std::vector<float> (48000));
    for (size_t i = 0; i < 48000; ++i)
        data->channels[0][i] = 0.5f * (float) std::sin (2.0 * juce::MathConstants<double>::pi * 441.0 * (double) i / 48000.0);
    region.sampleData = std::move (data);
    region.sourceClipPoints = WaveformClipPoints { 0, 47999, 10000, 29999, 0, 0, 0 };
    region.clipPointsOverride = region.sourceClipPoints;
    region.crossfadeCurveId = 1;
    f.setRegions ({ region }, { 0 });
    auto& mirror = f.page->getWaveformMirror();
    ASSERT_EQ (mirror.totalFrames, 48000);
    f.fillRedoAndListen();
    const int depth = f.page->getUndoStack().size();

    mirror.makeContextMenuCallbacks().onAddOptimizedCrossfade();

    const auto drawn = mirror.makePaintState();
    ASSERT_GT (drawn.clipPoints.crossfadeLength, 0);
    ASSERT_NE (drawn.crossfadeCurve, 1) << "the fixture must make the optimiser choose another curve";
    EXPECT_EQ (f.at (0).crossfadeCurveId, drawn.crossfadeCurve);
    EXPECT_EQ (f.at (0).clipPointsOverride->crossfadeLength, drawn.clipPoints.crossfadeLength);
    EXPECT_EQ (f.page->captureProjectState().regions[0].crossfadeCurveId, drawn.crossfadeCurve);
    EXPECT_EQ (f.page->getUndoStack().size(), depth + 1);
}
