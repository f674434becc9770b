// The main component's Sample Map page callbacks: the primary selection loads the
// waveform mirror, Space and Shift+Space start and stop the single-region preview,
// Return rewinds, clip edits record undo steps, and a gain edit reaches the running
// preview. The preview source is driven on the test thread.

#include "app/MainComponent.h"
#include "app/MainComponentWithPreview.h"
#include "audio/SampleAudioSource.h"
#include "samplemap/SampleMapPageTestSupport.h"
#include "samplemap/SampleMapPreviewTestSupport.h"

#include "MessageLoopTestSupport.h"
#include "ui/CenteredMessagePrompt.h"
#include "ui/DialogTestSupport.h"
#include "support/SampleMapDocumentTestAccess.h"

#include <gtest/gtest.h>

#include <cmath>

namespace
{
using sample_map_preview_test::loopedRegion;
using sample_map_preview_test::PreviewEngine;

struct Fixture : main_component_preview_test::MainComponentWithPreview
{
    // Selects the region and waits for the posted selection event to fill the mirror.
    void select (int index)
    {
        page->setSelection ({ index }, false);
        message_loop_test::drainPostedMessages();
    }

    bool key (const juce::KeyPress& k) { return page->onUnhandledKeyPress (k); }
};

const juce::KeyPress space (juce::KeyPress::spaceKey);
const juce::KeyPress shiftSpace (juce::KeyPress::spaceKey, juce::ModifierKeys::shiftModifier, 0);
const juce::KeyPress returnKey (juce::KeyPress::returnKey);
} // namespace

TEST (MainComponentPageCallbacks, TheSelectionLoadsTheMirrorFromTheRegionsOwnAudio)
{
    Fixture f;
    sample_map_test::mutableRegions (*f.page).add (loopedRegion());
    f.page->getPreview().publishPlayableMap();

    f.select (0);
    const auto& mirror = f.page->getWaveformMirror();
    EXPECT_EQ (mirror.totalFrames, 1000);
    EXPECT_EQ (mirror.clipPoints, (WaveformClipPoints { 0, 999, 200, 599, 0, 0, 0 }));
    // Showing a region is no edit.
    EXPECT_TRUE (f.page->getUndoStack().isEmpty());

    // A cleared selection empties the mirror.
    f.page->setSelection ({}, false);
    message_loop_test::drainPostedMessages();
    EXPECT_EQ (mirror.totalFrames, 0);
}

TEST (MainComponentPageCallbacks, SpaceStartsAndStopsShiftSpacePlaysTheLoopAndReturnRewinds)
{
    Fixture f;
    // Without a sample in the mirror the keys are consumed and nothing plays.
    EXPECT_TRUE (f.key (space));
    EXPECT_FALSE (f.engine->source.isPlaying());
    EXPECT_TRUE (f.key (returnKey));
    EXPECT_FALSE (f.key (juce::KeyPress ('a')));

    sample_map_test::mutableRegions (*f.page).add (loopedRegion());
    f.select (0);

    // Space: the clip range from the preview start, with the loop.
    EXPECT_TRUE (f.key (space));
    EXPECT_EQ (f.page->getPreview().getPreviewMode(), 1);
    EXPECT_TRUE (f.engine->source.isPlaying());
    auto out = f.render (512);
    auto state = f.engine->source.getPlayState();
    EXPECT_EQ (state.windowStart, 0);
    EXPECT_EQ (state.windowEnd, 1000);
    EXPECT_TRUE (state.loopEnabled);
    EXPECT_GT (out[511], 0.2f);

    // Space again stops it (after the audio thread's ramp).
    EXPECT_TRUE (f.key (space));
    EXPECT_EQ (f.page->getPreview().getPreviewMode(), 0);
    f.render (2048);
    EXPECT_FALSE (f.engine->source.isPlaying());

    // Shift+Space plays only the loop, 200..599.
    EXPECT_TRUE (f.key (shiftSpace));
    EXPECT_EQ (f.page->getPreview().getPreviewMode(), 2);
    f.render (256);
    state = f.engine->source.getPlayState();
    EXPECT_EQ (state.windowStart, 200);
    EXPECT_EQ (state.windowEnd, 600);
    EXPECT_TRUE (state.loopEnabled);
    f.render (4000); // longer than the loop: it keeps playing
    EXPECT_TRUE (f.engine->source.isPlaying());
    EXPECT_TRUE (f.key (space));
    f.render (2048);
    EXPECT_FALSE (f.engine->source.isPlaying());

    // Return moves the preview start back to the clip start without playing.
    f.page->getWaveformMirror().onPlayheadPositionChosen (700);
    EXPECT_EQ (f.page->getPreview().getPreviewStartPosition(), 700);
    EXPECT_TRUE (f.key (returnKey));
    EXPECT_EQ (f.page->getPreview().getPreviewStartPosition(), 0);
    EXPECT_FALSE (f.page->getWaveformMirror().showPlayhead);
    EXPECT_FALSE (f.engine->source.isPlaying());
    EXPECT_EQ (f.page->getPreview().getPreviewMode(), 0);
}

// A held key repeats its press at the keyboard's rate with no key-up in between; the
// key-up comes through keyStateChanged, as the window delivers it.
TEST (MainComponentPageCallbacks, AHeldSpaceStartsThePreviewOnceUntilTheKeyGoesUp)
{
    Fixture f;
    sample_map_test::mutableRegions (*f.page).add (loopedRegion());
    f.select (0);

    ASSERT_TRUE (f.main->keyPressed (space));
    ASSERT_TRUE (f.engine->source.isPlaying());
    f.render (500); // past the start's fade-in (480 frames at 48 kHz)

    // The repeats are consumed and change nothing: the preview plays on at full level
    // from where it was, frame after frame (the sample is a constant 0.25 at the
    // device's rate with the loop 200..599).
    for (int repeat = 0; repeat < 8; ++repeat)
    {
        SCOPED_TRACE (testing::Message() << "repeat " << repeat);
        EXPECT_TRUE (f.main->keyPressed (space));
        EXPECT_EQ (f.page->getPreview().getPreviewMode(), 1);
        for (const float sample : f.render (50))
            ASSERT_FLOAT_EQ (sample, 0.25f);
    }
    // 900 frames played from frame 0: up to 599, then 300 more from the loop start.
    const auto state = f.engine->source.getPlayState();
    EXPECT_DOUBLE_EQ (state.position, 500.0);
    EXPECT_FALSE (state.stopPending);

    // Space goes up; the next press stops the preview, and its repeats do not start it.
    EXPECT_FALSE (f.main->keyStateChanged (false));
    EXPECT_TRUE (f.main->keyPressed (space));
    EXPECT_EQ (f.page->getPreview().getPreviewMode(), 0);
    f.render (2048);
    EXPECT_FALSE (f.engine->source.isPlaying());
    EXPECT_TRUE (f.main->keyPressed (space));
    EXPECT_EQ (f.page->getPreview().getPreviewMode(), 0);
    EXPECT_FALSE (f.engine->source.isPlaying());

    // Up, and a new press starts it again.
    EXPECT_FALSE (f.main->keyStateChanged (false));
    EXPECT_TRUE (f.main->keyPressed (space));
    EXPECT_EQ (f.page->getPreview().getPreviewMode(), 1);
    EXPECT_TRUE (f.engine->source.isPlaying());
}

// Without an audio output the keys still light up; the first thing played says, once,
// that nothing can be heard, whichever way it was played.
TEST (MainComponentPageCallbacks, WithoutAnAudioOutputTheFirstNotePlayedSaysSoOnce)
{
    using Prompt = corvane::ui::CenteredMessagePromptContent;
    struct Case
    {
        const char* name;
        std::function<void (Fixture&)> play;
    };
    const Case cases[] = {
        { "a key of the keyboard strip", [] (Fixture& f)
          { f.page->getCanvasController().triggerCanvasNoteFromUI (60, 100); } },
        { "a MIDI note", [] (Fixture& f)
          { f.page->getPreview().handleMidiNoteOn (60, 100); } },
        { "Space", [] (Fixture& f)
          { f.main->keyPressed (space); } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        corvane::ui::dialog_style::closeTrackedDialogs();
        Fixture f;
        f.engine->audioOutput = false;
        sample_map_test::mutableRegions (*f.page).add (loopedRegion());
        f.page->getPreview().publishPlayableMap();
        f.select (0);
        ASSERT_TRUE (corvane::ui::dialog_style::getOpenDialogs().empty());

        c.play (f);
        message_loop_test::drainPostedMessages();
        auto* prompt = dialog_test::contentOf<Prompt> (dialog_test::onlyOpenDialog());
        ASSERT_NE (prompt, nullptr);
        EXPECT_EQ (prompt->getTitleLabel().getText(), "No Audio Output");
        EXPECT_EQ (prompt->getMessageLabel().getText(), "No audio output is available, so nothing can be heard. Choose an output device under Options > Settings > Audio Devices.");
        if (std::string (c.name) == "Space")
        {
            dialog_test::writeScreenshot (*dialog_test::onlyOpenDialog(), "no-audio-output", "page");
        }
        else
        {
            // The key is lit all the same.
            EXPECT_TRUE (f.page->getKeyboardState().isNoteOn (1, 60));
        }

        prompt->getButton().triggerClick();
        EXPECT_TRUE (message_loop_test::pumpUntil ([]
                                                   { return corvane::ui::dialog_style::getOpenDialogs().empty(); },
                                                   5000));

        // Everything played afterwards is silent without a word.
        for (const auto& other : cases)
            other.play (f);
        f.main->keyStateChanged (false);
        f.main->keyPressed (space);
        message_loop_test::drainPostedMessages();
        EXPECT_TRUE (corvane::ui::dialog_style::getOpenDialogs().empty());
    }
    corvane::ui::dialog_style::closeTrackedDialogs();
}

TEST (MainComponentPageCallbacks, WithAnAudioOutputPlayingSaysNothing)
{
    corvane::ui::dialog_style::closeTrackedDialogs();
    Fixture f;
    sample_map_test::mutableRegions (*f.page).add (loopedRegion());
    f.page->getPreview().publishPlayableMap();
    f.select (0);
    f.page->getCanvasController().triggerCanvasNoteFromUI (60, 100);
    f.page->getPreview().handleMidiNoteOn (62, 100);
    f.main->keyPressed (space);
    message_loop_test::drainPostedMessages();
    EXPECT_TRUE (corvane::ui::dialog_style::getOpenDialogs().empty());
    EXPECT_TRUE (f.engine->source.isPlaying());
}

TEST (MainComponentPageCallbacks, AGainEditReachesTheRunningPreviewWithoutARestart)
{
    Fixture f;
    sample_map_test::mutableRegions (*f.page).add (loopedRegion());
    f.select (0);
    ASSERT_TRUE (f.key (space));
    f.render (800); // past the 10 ms start ramp, inside the loop 200..599
    const auto before = f.engine->source.getPlayState();
    ASSERT_GE (before.position, 200.0);

    // +6.0206 dB doubles the level: 0.25 becomes 0.5.
    sample_map_test::mutableRegions (*f.page).getReference (0).processGainDb = 20.0f * std::log10 (2.0f);
    f.page->getPreview().syncSelectedRegionPreviewProcessGain();
    const auto out = f.render (1024);
    const auto after = f.engine->source.getPlayState();

    // The playhead ran on from where it was (no jump back to the start, no ramp from
    // silence). The level moves from 0.25 to 0.5 over the 10 ms (480-frame) swap, by
    // no more than 0.25 / 480 a frame (no click), and is the new level from then on.
    EXPECT_GE (after.position, 200.0);
    EXPECT_TRUE (f.engine->source.isPlaying());
    EXPECT_NEAR (out.front(), 0.25f, 1.0e-4f);
    for (size_t i = 1; i < out.size(); ++i)
        ASSERT_LE (std::abs (out[i] - out[i - 1]), 0.25f / 480.0f * 1.01f) << "frame " << i;
    for (size_t i = 480; i < out.size(); ++i)
        ASSERT_NEAR (out[i], 0.5f, 1.0e-4f) << "frame " << i;
}

TEST (MainComponentPageCallbacks, ClipEditsRecordOneUndoStepAGestureAndFollowIntoThePreview)
{
    Fixture f;
    sample_map_test::mutableRegions (*f.page).add (loopedRegion());
    f.select (0);
    auto& mirror = f.page->getWaveformMirror();

    // Two changes in one drag: one undo step; the override holds the last values.
    mirror.onHandleDragStarted();
    mirror.onClipPointsChanged ({ 0, 999, 210, 599, 0, 0, 0 });
    mirror.onClipPointsChanged ({ 0, 999, 220, 599, 0, 0, 0 });
    mirror.onHandleDragEnded();
    EXPECT_EQ (f.page->getUndoStack().size(), 1);
    EXPECT_EQ (*f.page->getRegions()[0].clipPointsOverride, (WaveformClipPoints { 0, 999, 220, 599, 0, 0, 0 }));

    // Two separate edits: two steps; the same values again: none.
    mirror.onClipPointsChanged ({ 0, 999, 230, 599, 0, 0, 0 });
    mirror.onClipPointsChanged ({ 0, 999, 240, 599, 0, 0, 0 });
    EXPECT_EQ (f.page->getUndoStack().size(), 3);
    mirror.onClipPointsChanged ({ 0, 999, 240, 599, 0, 0, 0 });
    EXPECT_EQ (f.page->getUndoStack().size(), 3);

    // While the loop preview plays, an edit moves its window without a restart.
    mirror.setClipPoints ({ 0, 999, 240, 599, 0, 0, 0 });
    ASSERT_TRUE (f.key (shiftSpace));
    f.render (128);
    mirror.setClipPoints ({ 0, 999, 300, 699, 0, 0, 0 });
    mirror.onClipPointsChanged ({ 0, 999, 300, 699, 0, 0, 0 });
    f.render (64);
    const auto state = f.engine->source.getPlayState();
    EXPECT_EQ (state.windowStart, 300);
    EXPECT_EQ (state.windowEnd, 700);
    EXPECT_TRUE (f.engine->source.isPlaying());
}

TEST (MainComponentPageCallbacks, ALoopCommandOnARegionWithoutAReadableFileKeepsTheMirrorFilled)
{
    Fixture f;
    sample_map_test::mutableRegions (*f.page).add (loopedRegion());
    f.select (0);
    ASSERT_EQ (f.page->getWaveformMirror().totalFrames, 1000);

    ASSERT_TRUE (f.page->getLoopCommands().setLoopEndPlusOneSampleForSelectedRegions());
    message_loop_test::drainPostedMessages();
    const auto& mirror = f.page->getWaveformMirror();
    EXPECT_EQ (mirror.totalFrames, 1000);
    EXPECT_EQ (mirror.clipPoints.loopEnd, 600);
}

TEST (MainComponentPageCallbacks, AnInstrumentFileNamesTheProjectAndJoinsTheRecentFiles)
{
    Fixture f;
    const auto folder = juce::File::createTempFile ("instrument-names");
    ASSERT_TRUE (folder.createDirectory());
    const auto sfz = folder.getChildFile ("Grand Piano.sfz");
    ASSERT_TRUE (sfz.replaceWithText ("<region> sample=a.wav\n"));

    f.page->getInstrumentImports().onInstrumentFileImported (sfz, true);
    EXPECT_EQ (f.main->getProjectName(), "Grand Piano");
    ASSERT_FALSE (f.main->getRecentProjects().isEmpty());
    EXPECT_EQ (f.main->getRecentProjects().getFirst(), sfz);

    // Gone from disk: still a recent file; the new project has no name of its own.
    const auto gone = folder.getChildFile ("Gone.sfz");
    f.page->getInstrumentImports().onInstrumentFileImported (gone, true);
    EXPECT_EQ (f.main->getProjectName(), "New Project");
    EXPECT_EQ (f.main->getCurrentProjectFile(), juce::File());
    EXPECT_EQ (f.main->getRecentProjects().getFirst(), gone);

    // Added to the map: the project keeps its name.
    f.page->getInstrumentImports().onInstrumentFileImported (sfz, false);
    EXPECT_EQ (f.main->getProjectName(), "New Project");
    EXPECT_EQ (f.main->getRecentProjects().getFirst(), sfz);
    folder.deleteRecursively();
}

TEST (MainComponentPageCallbacks, AnotherRegionSelectedWhilePlayingRestartsThePreviewInTheSameMode)
{
    Fixture f;
    sample_map_test::mutableRegions (*f.page).add (loopedRegion());
    auto second = loopedRegion();
    second.name = "plain";
    second.filePath = "/nowhere/plain.wav";
    second.sampleData = std::make_shared<SampleMapSampleData>();
    second.sampleData->channels.assign (1, std::vector<float> (2000, 0.5f));
    second.sourceClipPoints.reset(); // no loop: the loop preview plays the whole clip
    sample_map_test::mutableRegions (*f.page).add (second);

    f.select (0);
    ASSERT_TRUE (f.key (shiftSpace));
    f.render (256);

    // The other region: the running preview stops and a start waits in mode 2.
    f.select (1);
    EXPECT_EQ (f.page->getPreview().getPreviewMode(), 0);
    EXPECT_EQ (f.page->getPreview().getPendingPreviewMode(), 2);
    EXPECT_EQ (f.page->getWaveformMirror().totalFrames, 2000);

    // While the old preview still ramps out, the timer waits.
    f.page->timerCallback();
    EXPECT_EQ (f.page->getPreview().getPendingPreviewMode(), 2);
    f.render (2048);
    ASSERT_FALSE (f.engine->source.isPlaying());

    // Then it starts the new sample in the same mode.
    f.page->timerCallback();
    EXPECT_EQ (f.page->getPreview().getPendingPreviewMode(), 0);
    EXPECT_EQ (f.page->getPreview().getPreviewMode(), 2);
    EXPECT_TRUE (f.engine->source.isPlaying());
    const auto out = f.render (1024);
    const auto state = f.engine->source.getPlayState();
    EXPECT_EQ (state.windowStart, 0);
    EXPECT_EQ (state.windowEnd, 2000);
    EXPECT_NEAR (out[1023], 0.5f, 1.0e-4f);
    EXPECT_TRUE (f.page->isTimerRunning());

    // Clearing the selection stops the preview and empties the mirror.
    f.page->setSelection ({}, false);
    EXPECT_EQ (f.page->getPreview().getPreviewMode(), 0);
    EXPECT_EQ (f.page->getWaveformMirror().totalFrames, 0);
}

TEST (MainComponentPageCallbacks, AGainEditWhileStoppedUpdatesOnlyTheMirror)
{
    Fixture f;
    sample_map_test::mutableRegions (*f.page).add (loopedRegion());
    f.select (0);
    ASSERT_FALSE (f.engine->source.isPlaying());

    sample_map_test::mutableRegions (*f.page).getReference (0).processGainDb = -6.0f;
    f.page->getPreview().syncSelectedRegionPreviewProcessGain();
    const auto& mirror = f.page->getWaveformMirror();
    EXPECT_TRUE (mirror.showGainedChannels);
    EXPECT_FLOAT_EQ (mirror.gainDb, -6.0f);
    EXPECT_FALSE (f.engine->source.isPlaying());
    // The source never got the samples: it still holds its one empty channel.
    f.render (64);
    EXPECT_EQ (f.engine->source.getPlayState().totalFrames, 0);
}
