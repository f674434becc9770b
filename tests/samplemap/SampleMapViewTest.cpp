/*
 * Drives a SampleMapView the way its owner, its child views and a MIDI source would, and checks
 * what comes back. Regions and layers are either imported or written straight into the page's
 * document, and a published playable map is what note lookups see. Checks therefore read either
 * the page's own state, the callbacks the owner receives, or the regions the current map returns
 * for a note. After a direct write to the document the tests publish by hand before asking what
 * sounds, while the page's own setters are expected to publish themselves. Audio loading runs on a
 * worker, so those tests pump the message loop before they look.
 */
#include "samplemap/SampleMapPageTestSupport.h"
#include "model/SampleMapRegionList.h"

#include "MessageLoopTestSupport.h"
#include "TestScratchFolder.h"
#include "app/SettingsTestFolder.h"
#include "model/SampleFileTestSupport.h"
#include "support/SampleMapTestData.h"
#include "support/SampleMapDocumentTestAccess.h"

#include <gtest/gtest.h>

using corvane::test::SettingsTestFolder;
using sample_map_page_test::makePage;
using sample_map_test_data::constantAudio;
using sample_map_test_data::importedSample;
using sample_map_test_data::regionWithAudio;

namespace
{
// Keeps a copy of each region the map reports for a note, in the order reported, so a test can
// look at the regions after the lookup has ended.
struct CountingSink final : SampleMapPlayableMap::RegionSink
{
    std::vector<SampleMapPlaybackRegion> found;
    void addRegion (const SampleMapPlaybackRegion& region) override { found.push_back (region); }
};

// Asks the currently published map, not the page's region list, so an edit shows up here after a
// publish and not before. Without a map the result is empty, the same as for a note with no
// region; tests that care about the difference check the map pointer themselves. The velocity of
// 100 is used by all callers here.
std::vector<SampleMapPlaybackRegion> soundingRegions (const SampleMapView& page, int note, int velocity = 100)
{
    CountingSink sink;
    if (const auto map = page.getPreview().getPlayableMapPublisher().current())
        map->regionsForNote (note, velocity, false, sink);
    return sink.found;
}
} // namespace

TEST (SampleMapView, AFreshPageHasOneSelectedLayerNoRegionsAndAnEmptyPublishedMap)
{
    // Declared before the page so that it is destroyed after it: the page lives its whole life
    // with the test settings folder in place.
    SettingsTestFolder folder;
    auto page = makePage();

    // An assertion that ends the test, because getFirst() on an empty array would hand back a
    // default layer and the checks below would then report misleading values.
    ASSERT_EQ (page->getLayers().size(), 1);
    const int id = page->getLayers().getFirst().id;
    EXPECT_EQ (id, 1);
    EXPECT_EQ (page->getLayers().getFirst().name, "Layer 1");
    EXPECT_EQ (page->getSelectedLayerId(), id);
    EXPECT_EQ (page->getSelectedLayerIds(), juce::Array<int> { id });

    EXPECT_TRUE (page->getRegions().isEmpty());
    EXPECT_TRUE (page->getSelectedRegionIndices().isEmpty());
    // No primary region is -1, since 0 is already the index of the first region.
    EXPECT_EQ (page->getPrimaryRegionIndex(), -1);
    EXPECT_TRUE (page->getUndoStack().isEmpty());
    EXPECT_FALSE (page->isTimerRunning());
    EXPECT_EQ (page->getPreview().getPlayedNote(), -1);
    EXPECT_EQ (page->getPreview().getPlayedVelocity(), 0);
    EXPECT_EQ (page->getInstrumentVolumeDb(), 0);
    EXPECT_TRUE (page->getInstrumentEnvelope() == (SampleMapInstrumentEnvelopeSettings { 0, 0, 5000, 100, 35 }));
    EXPECT_TRUE (page->getPreview().doesMirrorShowWholeSample());

    // The children and their first state.
    EXPECT_EQ (page->getWaveformMirror().emptyMessage, "No Sample Selected");
    EXPECT_EQ (page->getRegionPropertiesPanel().layoutMode, 0);
    EXPECT_EQ (page->getProcessPropertiesPanel().layoutMode, 1);
    EXPECT_TRUE (page->getProcessPropertiesPanel().zeroCrossingToggle.isVisible());
    // The column's toggles get no height at its standard height (the strip's are the wired ones).
    EXPECT_EQ (page->getRegionPropertiesPanel().zeroCrossingToggle.getHeight(), 0);
    // The casts give the list one element type; a braced list of different panel pointer types
    // would not deduce.
    for (auto* child : { (juce::Component*) &page->getCanvasPanel(), (juce::Component*) &page->getWaveformMirror(),
                         (juce::Component*) &page->getLayerPanel(), (juce::Component*) &page->getProcessPropertiesPanel(),
                         (juce::Component*) &page->getInstrumentPanel() })
    {
        EXPECT_EQ (child->getParentComponent(), page.get());
        EXPECT_TRUE (child->isVisible());
    }
    EXPECT_TRUE (page->getRegionPropertiesPanel().isVisible());
    EXPECT_TRUE (page->getWantsKeyboardFocus());

    // The instrument panel shows the page's values and takes edits.
    auto& instrument = page->getInstrumentPanel();
    EXPECT_EQ (instrument.volumeSlider.getValue(), 0.0);
    EXPECT_EQ (instrument.velocitySlider.getValue(), -30.0);
    EXPECT_EQ (instrument.volumeValueLabel.getText(), "0 dB");
    EXPECT_EQ (instrument.velocityValueLabel.getText(), "-30 dB");
    EXPECT_FALSE (instrument.drumsToggle.getToggleState());
    EXPECT_TRUE (instrument.volumeSlider.isEnabled());

    // The sampler has a map from the start, holding nothing.
    const auto map = page->getPreview().getPlayableMapPublisher().current();
    // An empty map is not the same as no map: soundingRegions returns nothing in both cases, so
    // the pointer is checked first and the size after it.
    ASSERT_NE (map, nullptr);
    EXPECT_EQ (map->size(), 0);
    EXPECT_EQ (page->getStackFilter().getStackCount(), 0);
}

TEST (SampleMapView, ThePrimarySelectionReachesTheOwnerWithItsPayload)
{
    SampleMapView page;
    auto first = regionWithAudio (1, 60, 60);
    // The first region carries imported clip points alone, the second carries imported points and
    // an override, and the third carries neither. Together they cover which points the payload
    // picks: the override if there is one, else the imported points, else none.
    first.sourceClipPoints = WaveformClipPoints { 1, 90, -1, -1, 0, 0, 0 };
    auto second = regionWithAudio (1, 62, 62);
    second.sourceClipPoints = WaveformClipPoints { 0, 99, -1, -1, 0, 0, 0 };
    second.clipPointsOverride = WaveformClipPoints { 5, 80, 10, 70, 4, 0, 0 };
    // Out of order and with a duplicate on purpose: the view is expected to get 100, 300, sorted
    // and with each frame once.
    second.pendingSplitMarkers = { 300, 100, 300 };
    auto unnamed = regionWithAudio (1, 64, 64);
    unnamed.filePath = {};
    sample_map_test::mutableRegions (page).addArray (SampleMapRegionList { first, second, unnamed });

    std::vector<SampleMapPrimarySelectionPayload> payloads;
    int cleared = 0;
    page.onPrimarySelectionChanged = [&] (const SampleMapPrimarySelectionPayload& p)
    { payloads.push_back (p); };
    page.onPrimarySelectionCleared = [&]
    { ++cleared; };

    // The second argument asks for a reload. The payload repeats it as true here because the
    // region has a path; the region without a path below gets false for the same request.
    page.setSelection ({ 0 }, true);
    ASSERT_EQ (payloads.size(), 1u);
    EXPECT_EQ (payloads[0].filePath, first.filePath);
    EXPECT_EQ (payloads[0].sampleData, first.sampleData); // the same shared audio
    EXPECT_EQ (payloads[0].sampleRate, 48000);
    ASSERT_TRUE (payloads[0].clipPoints.has_value());
    EXPECT_TRUE (*payloads[0].clipPoints == *first.sourceClipPoints); // no edit: the imported points
    EXPECT_TRUE (payloads[0].reload);

    // A transient preview left on the view goes with the next selection change.
    page.getWaveformMirror().transientMarkers = { 10, 20 };
    // Selecting another region does two things to the view besides notifying the owner: it drops
    // the transient markers set above and installs the new region's split markers.
    page.setSelection ({ 1 }, false);
    EXPECT_TRUE (page.getWaveformMirror().transientMarkers.isEmpty());
    ASSERT_EQ (payloads.size(), 2u);
    EXPECT_TRUE (*payloads[1].clipPoints == *second.clipPointsOverride); // the edit wins
    EXPECT_FALSE (payloads[1].reload);
    EXPECT_EQ (page.getWaveformMirror().splitMarkers, (juce::Array<juce::int64> { 100, 300 }));

    // A reload asked for a region without a path is no reload.
    page.setSelection ({ 2 }, true);
    ASSERT_EQ (payloads.size(), 3u);
    EXPECT_FALSE (payloads[2].reload);
    EXPECT_FALSE (payloads[2].clipPoints.has_value());

    // Two regions, or none: the cleared callback.
    page.setSelection ({ 0, 1 }, false);
    EXPECT_EQ (cleared, 1);
    page.setSelection ({}, false);
    EXPECT_EQ (cleared, 2);
    EXPECT_EQ (payloads.size(), 3u);
    EXPECT_EQ (page.getPrimaryRegionIndex(), -1);

    // Empty callbacks are skipped.
    page.onPrimarySelectionChanged = nullptr;
    page.onPrimarySelectionCleared = nullptr;
    page.setSelection ({ 0 }, false);
    page.setSelection ({}, false);
}

TEST (SampleMapView, TheWaveformViewsReportsReachTheOwnerOnlyOutsideAMirrorSync)
{
    SampleMapView page;
    auto& mirror = page.getWaveformMirror();
    mirror.loadFromChannelSamples ({ std::vector<float> (1000, 0.25f) }, 44100, -1);
    mirror.setClipPoints ({ 100, 800, -1, -1, 0, 0, 0 });

    std::vector<WaveformClipPoints> clips;
    std::vector<juce::int64> positions;
    page.onClipPointsChanged = [&] (const WaveformClipPoints& p)
    { clips.push_back (p); };
    page.onPreviewPositionChanged = [&] (juce::int64 frame)
    { positions.push_back (frame); };

    const WaveformClipPoints edited { 120, 700, -1, -1, 0, 0, 0 };
    // The callbacks on the view are the ones the page installed, so calling them here stands for a
    // user's edit and runs the page's forwarding to its owner.
    mirror.onClipPointsChanged (edited);
    mirror.onPlayheadPositionChosen (900);
    ASSERT_EQ (clips.size(), 1u);
    EXPECT_TRUE (clips[0] == edited);
    // The owner hears the position as the view reported it.
    EXPECT_EQ (positions, (std::vector<juce::int64> { 900 }));

    // With the flag set, the same two reports must leave both counts at 1. Otherwise changes made
    // to the view during a sync would come back to the owner as if the user had made them.
    page.getPreview().setMirrorSyncInProgress (true);
    mirror.onClipPointsChanged (edited);
    mirror.onPlayheadPositionChosen (300);
    EXPECT_EQ (clips.size(), 1u);
    EXPECT_EQ (positions.size(), 1u);
    // Cleared by hand so that the gesture and range checks below run outside a sync.
    page.getPreview().setMirrorSyncInProgress (false);

    // A waveform gesture sets its flag for its length.
    mirror.onHandleDragStarted();
    EXPECT_TRUE (page.isWaveformGestureActive());
    mirror.onHandleDragEnded();
    EXPECT_FALSE (page.isWaveformGestureActive());

    // Whole sample shown when the view spans the first to the last frame within 0.1 %
    // of the length: with 10001 frames (n = 10000) a start up to 10 and an end from
    // 9990 on.
    mirror.loadFromChannelSamples ({ std::vector<float> (10001, 0.25f) }, 44100, -1);
    // Each limit is tried on both sides: 0.1 % of 10000 is 10, so an end of 9990 passes and 9989
    // fails, a start of 10 passes and 11 fails. The last case reaches past both ends of the sample
    // and still counts as whole.
    struct RangeCase
    {
        juce::int64 start, end;
        bool whole;
    };
    for (const auto c : { RangeCase { 0, 10000, true }, RangeCase { 0, 9990, true }, RangeCase { 0, 9989, false },
                          RangeCase { 10, 10000, true }, RangeCase { 11, 10000, false }, RangeCase { -50, 50000, true } })
    {
        // The fields are written directly, so the callback is called by hand to tell the page that
        // the range moved.
        mirror.visibleStart = c.start;
        mirror.visibleEnd = c.end;
        mirror.onVisibleRangeChanged();
        EXPECT_EQ (page.getPreview().doesMirrorShowWholeSample(), c.whole) << c.start << ".." << c.end;
    }

    // The commands with nothing behind them yet stay disabled.
    EXPECT_FALSE (mirror.canSplitAtTransients());
    EXPECT_FALSE (mirror.canMapSplits());
    EXPECT_FALSE (mirror.canRunAdvancedSynthesis());
    // The loop prompts are behind the mirror's menu.
    EXPECT_TRUE (mirror.onAutoFindLoop);
    EXPECT_TRUE (mirror.onQuickSetLoop);
    EXPECT_TRUE (mirror.onOneCycleLoop);
}

TEST (SampleMapView, KeysTheOwnerHandlesReturnItsAnswer)
{
    SampleMapView page;
    // With no owner callback set, the key is reported as not handled.
    EXPECT_FALSE (page.keyPressed (juce::KeyPress (juce::KeyPress::returnKey)));

    std::vector<juce::KeyPress> keys;
    // Answers true for Space and false for Return, while recording both. A false for Return thus
    // comes from the owner's answer, which the recorded key proves, and a false for 'x' comes
    // without the owner being asked.
    page.onUnhandledKeyPress = [&] (const juce::KeyPress& key)
    {
        keys.push_back (key);
        return key == juce::KeyPress (juce::KeyPress::spaceKey);
    };
    EXPECT_TRUE (page.handleKeyPressed (juce::KeyPress (juce::KeyPress::spaceKey)));
    EXPECT_FALSE (page.keyPressed (juce::KeyPress (juce::KeyPress::returnKey)));
    // Only Space and Return go to the owner; other keys travel on unanswered.
    EXPECT_FALSE (page.keyPressed (juce::KeyPress ('x')));
    ASSERT_EQ (keys.size(), 2u);
    EXPECT_EQ (keys[1], juce::KeyPress (juce::KeyPress::returnKey));
}

TEST (SampleMapView, ImportedSamplesArePlacedSelectedUndoableAndPublishedToTheSampler)
{
    SampleMapView page;
    int changed = 0;
    page.onPrimarySelectionChanged = [&] (const SampleMapPrimarySelectionPayload&)
    { ++changed; };

    // Three samples in a single call make a single undo step, so one undo would take the whole
    // import back.
    page.getInstrumentImports().importSampleInfos ({ importedSample ("a.wav", 48, constantAudio (100)), importedSample ("b.wav", 60, constantAudio (200)),
                                                     importedSample ("c.wav", 72, constantAudio (300)) },
                                                   "Load Samples");

    ASSERT_EQ (page.getRegions().size(), 3);
    EXPECT_EQ (page.getUndoStack().size(), 1);
    EXPECT_TRUE (page.getUndoStack().getFirst().regions.isEmpty()); // the map before the import
    EXPECT_EQ (page.getSelectedRegionIndices(), (juce::Array<int> { 0, 1, 2 }));
    // With several regions selected the primary one is the last of them, index 2.
    EXPECT_EQ (page.getPrimaryRegionIndex(), 2);

    const auto map = page.getPreview().getPlayableMapPublisher().current();
    ASSERT_NE (map, nullptr);
    EXPECT_EQ (map->size(), 3);
    // Each key plays its own sample: 100, 200 and 300 frames long.
    for (auto [note, frames] : { std::pair { 48, 100 }, std::pair { 60, 200 }, std::pair { 72, 300 } })
    {
        const auto found = soundingRegions (page, note);
        ASSERT_EQ (found.size(), 1u) << note;
        EXPECT_EQ (found[0].sampleData->floatChannels()[0].size(), (size_t) frames);
        EXPECT_EQ (found[0].clipPoints.sampleEnd, frames - 1); // the whole sample without metadata
    }
    // Note 50 lies between the roots 48 and 60. That nothing sounds there shows the import did not
    // stretch the samples over the gap.
    EXPECT_TRUE (soundingRegions (page, 50).empty());
}

TEST (SampleMapView, EditsOfLayersStacksAndEnvelopeArePublished)
{
    SampleMapView page;
    auto& regions = sample_map_test::mutableRegions (page);
    // Two regions on the same key overlap and land in two stacks.
    regions.add (regionWithAudio (1, 60, 62));
    regions.add (regionWithAudio (1, 61, 61));
    // The regions were added behind the page's back, so the stack layout is marked stale before
    // publishing; both the stack count and the stack choice below depend on a fresh layout.
    page.getStackFilter().markStackLayoutDirty();
    page.getPreview().publishPlayableMap();
    EXPECT_EQ (soundingRegions (page, 61).size(), 2u);
    EXPECT_EQ (page.getStackFilter().getStackCount(), 2);

    // Only the chosen stack plays.
    page.setActiveStack (2);
    auto found = soundingRegions (page, 61);
    ASSERT_EQ (found.size(), 1u);
    EXPECT_EQ (found[0].rootNote, 61);
    EXPECT_TRUE (soundingRegions (page, 60).empty());
    page.setActiveStack (0);
    EXPECT_EQ (soundingRegions (page, 61).size(), 2u);

    // The envelope reaches every played region, clamped.
    page.getInstrumentSettings().setInstrumentEnvelope ({ 20000, 5, 300, 150, 40 });
    found = soundingRegions (page, 60);
    ASSERT_EQ (found.size(), 1u);
    EXPECT_TRUE (found[0].envelope == (SampleMapInstrumentEnvelopeSettings { 10000, 5, 300, 100, 40 }));

    // A muted layer is silent once published; tilt +6 dB anchored at 60 lifts a root at
    // 127 by 6 dB (a root at 62 by 6 x 2 / 67).
    sample_map_test::mutableLayers (page).getReference (0).mute = true;
    page.getPreview().publishPlayableMap();
    EXPECT_TRUE (soundingRegions (page, 60).empty());
    sample_map_test::mutableLayers (page).getReference (0).mute = false;
    sample_map_test::mutableLayers (page).getReference (0).tiltDb = 6;
    // Only the roots change; the key ranges stay, so both regions still answer note 61. The gain
    // follows the root, not the played note: (127 - 60) / 67 x 6 is 6 dB and (62 - 60) / 67 x 6 is
    // about 0.18 dB, whereas note 61 would give both the same value.
    regions.getReference (0).rootNote = 127;
    regions.getReference (1).rootNote = 62;
    page.getPreview().publishPlayableMap();
    found = soundingRegions (page, 61);
    ASSERT_EQ (found.size(), 2u);
    EXPECT_FLOAT_EQ (found[0].processGainDb, 6.0f);
    EXPECT_NEAR (found[1].processGainDb, 12.0f / 67.0f, 1e-5);
}

TEST (SampleMapView, RegionsWithoutAudioAreLoadedOnAWorkerAndThenSound)
{
    const auto folder = test_scratch::uniqueTemporaryFolder ("page-audio");
    const auto wav = sample_file_test::writeBytes (folder.getChildFile ("tone.wav"), sample_file_test::simpleWav (1, 44100, 500));

    SampleMapView page;
    SampleMapRegion region;
    region.filePath = wav.getFullPathName();
    region.layerId = 1;
    region.lowNote = 60;
    region.highNote = 60;
    region.rootNote = 60;
    // Left at 0 so that the 44100 found after loading must have come from the file.
    region.sampleRate = 0;
    sample_map_test::mutableRegions (page).add (region);
    SampleMapRegion missing = region;
    // This file is never written, so its load has to fail while the other one succeeds.
    missing.filePath = folder.getChildFile ("gone.wav").getFullPathName();
    missing.lowNote = missing.highNote = 62;
    sample_map_test::mutableRegions (page).add (missing);
    page.getStackFilter().markStackLayoutDirty();
    page.getPreview().publishPlayableMap();

    // Published at once, found but silent while the audio is missing.
    ASSERT_EQ (page.getPreview().getPlayableMapPublisher().current()->size(), 2);
    EXPECT_TRUE (soundingRegions (page, 60).empty());

    page.getPreview().loadMissingRegionAudio();
    // Pumping, not just sleeping, lets work posted to the message thread run while the test waits.
    // The condition goes through the published map, so it also shows that a finished load
    // republishes without being asked.
    ASSERT_TRUE (message_loop_test::pumpUntil ([&]
                                               { return ! soundingRegions (page, 60).empty(); },
                                               10000));

    const auto& loaded = page.getRegions().getReference (0);
    ASSERT_NE (loaded.sampleData, nullptr);
    EXPECT_EQ (loaded.sampleData->floatChannels()[0].size(), 500u);
    EXPECT_EQ (loaded.sampleRate, 44100);
    const auto found = soundingRegions (page, 60);
    EXPECT_EQ (found[0].clipPoints.sampleEnd, 499);
    // A file that cannot be read leaves its region silent and the others alone.
    ASSERT_TRUE (message_loop_test::pumpUntil ([&]
                                               { return ! page.getPreview().isLoadingRegionAudio(); },
                                               10000));
    EXPECT_TRUE (message_loop_test::drainPostedMessages());
    EXPECT_EQ (page.getRegions().getReference (1).sampleData, nullptr);
    EXPECT_TRUE (soundingRegions (page, 62).empty());

    folder.deleteRecursively();
}

TEST (SampleMapView, AudioThatArrivesAfterTheRegionChangedIsDropped)
{
    const auto folder = test_scratch::uniqueTemporaryFolder ("page-audio-late");
    const auto wav = sample_file_test::writeBytes (folder.getChildFile ("tone.wav"), sample_file_test::simpleWav (1, 44100, 50));

    {
        // The inner scope ends the page's life while its second load may still be running; the
        // messages are drained after that, with the page already gone.
        SampleMapView page;
        SampleMapRegion region;
        region.filePath = wav.getFullPathName();
        region.lowNote = region.highNote = 60;
        sample_map_test::mutableRegions (page).add (region);
        page.getPreview().loadMissingRegionAudio();
        // The region now names another file: the audio read for the first is not installed.
        sample_map_test::mutableRegions (page).getReference (0).filePath = folder.getChildFile ("other.wav").getFullPathName();
        ASSERT_TRUE (message_loop_test::pumpUntil ([&]
                                                   { return ! page.getPreview().isLoadingRegionAudio(); },
                                                   10000));
        EXPECT_TRUE (message_loop_test::drainPostedMessages());
        EXPECT_EQ (page.getRegions().getReference (0).sampleData, nullptr);

        // And a page that goes while its worker reads takes the worker down with it.
        sample_map_test::mutableRegions (page).getReference (0).filePath = wav.getFullPathName();
        page.getPreview().loadMissingRegionAudio();
    }
    EXPECT_TRUE (message_loop_test::drainPostedMessages());
    // Removed last, after the page whose worker may have been reading the file.
    folder.deleteRecursively();
}

TEST (SampleMapView, NotesFromMidiMoveTheIndicatorAndSelectRegions)
{
    SampleMapView page;
    sample_map_test::mutableRegions (page).add (regionWithAudio (1, 60, 60));

    // Velocity 200 is limited to 127, and the 0 below is raised to 1: a note-on with velocity 0 is
    // shown as a played note here, not taken as a note-off.
    page.getPreview().handleMidiNoteOn (60, 200);
    EXPECT_EQ (page.getPreview().getPlayedNote(), 60);
    EXPECT_EQ (page.getPreview().getPlayedVelocity(), 127);
    EXPECT_TRUE (page.getKeyboardState().isNoteOn (1, 60));

    page.getPreview().handleMidiNoteOn (62, 0);
    // The indicator shows one note at a time, so a new note releases the previous key even though
    // no note-off came for it. Note 62 has no region, which makes no difference to the indicator.
    EXPECT_FALSE (page.getKeyboardState().isNoteOn (1, 60));
    EXPECT_TRUE (page.getKeyboardState().isNoteOn (1, 62));
    EXPECT_EQ (page.getPreview().getPlayedVelocity(), 1);

    page.getPreview().handleMidiNoteOff (60); // not the shown note
    EXPECT_EQ (page.getPreview().getPlayedNote(), 62);
    page.getPreview().handleMidiNoteOff (62);
    EXPECT_EQ (page.getPreview().getPlayedNote(), -1);
    EXPECT_EQ (page.getPreview().getPlayedVelocity(), 0);
    // 200 is outside the MIDI note range of 0 to 127 and is ignored, so the indicator stays at -1.
    page.getPreview().handleMidiNoteOn (200, 100);
    EXPECT_EQ (page.getPreview().getPlayedNote(), -1);

    int cleared = 0, changed = 0;
    page.onPrimarySelectionChanged = [&] (const SampleMapPrimarySelectionPayload&)
    { ++changed; };
    page.onPrimarySelectionCleared = [&]
    { ++cleared; };
    page.getPreview().selectRegionFromMidi (0);
    EXPECT_EQ (page.getSelectedRegionIndices(), juce::Array<int> { 0 });
    EXPECT_EQ (changed, 1);
    // The argument is a region index, and the page has just one region. An index past the end
    // clears the selection instead of leaving the old one in place, and the owner hears about it.
    page.getPreview().selectRegionFromMidi (5);
    EXPECT_TRUE (page.getSelectedRegionIndices().isEmpty());
    EXPECT_EQ (cleared, 1);
}
