#pragma once

#include "audio/SampleMapPlayableMap.h"
#include "model/SampleMapRegionList.h"
#include "audio/SampleMapSamplerEngine.h"
#include "document/SampleMapDocument.h"
#include "samplemap/SampleMapRegionAudioLoader.h"
#include "samplemap/SampleMapStackFilter.h"
#include "sampleeditor/WaveformComponent.h"

#include <juce_audio_basics/juce_audio_basics.h>

#include <atomic>
#include <functional>
#include <memory>
#include <optional>

class AudioEngineInterface;

// What the Sample Map page plays: the sampler of the whole map with the immutable
// picture of the playable map it reads, the played-note indicator, and the
// single-region preview of the primary region with its waveform mirror.
//
// It observes the page's document (after the page, which registers first): an
// instrument change reaches the sampler and the preview gain; every change of regions,
// layers or instrument publishes a new picture of the playable map (one of named
// regions' values makes only those regions' part of it again); edited values of the
// kept primary region reach the mirror and a running preview; regions that arrive
// without audio have it loaded on a worker and are published again once it is there.
//
// Message thread only, except the sampler's providers, which read the published map
// (the audio thread takes each published snapshot whole; it never locks or allocates).
class SampleMapPreview : private SampleMapDocument::Observer
{
public:
    // What the preview needs of the page around it; every function must be set.
    struct PageHooks
    {
        // (Re)starts the page's timer for the preview steps (stepPreviewTimer).
        std::function<void()> restartTimer;
        // Something is played: a MIDI note or the preview.
        std::function<void()> played;
        std::function<void()> repaintCanvas;
    };

    // `keyboardState` is the canvas's keyboard strip; `reportToStandardOutput` prints
    // the lines the process tests read (see SampleMapView::Services::reportRegionCount).
    SampleMapPreview (SampleMapDocument& document, SampleMapStackFilter& stackFilter, juce::MidiKeyboardState& keyboardState,
                      bool reportToStandardOutput, PageHooks hooks);
    ~SampleMapPreview() override;

    //==============================================================================
    // The sampler of the whole map.
    void setSamplerDeviceManager (juce::AudioDeviceManager* deviceManager);
    SampleMapSamplerEngine& getSamplerEngine() noexcept { return *samplerEngine; }
    // The map's instrument volume and velocity sensitivity into the sampler, clamped (for
    // a state set quietly, which the observer does not hear of).
    void storeVolumeAndSensitivity();
    // Rebuilds the sampler's picture of the map from the current state and publishes it.
    void publishPlayableMap();
    // After a change of named regions' values only (SampleMapChange::regionsNamed):
    // publishes the picture with those regions made again and the others' shared, or
    // the whole picture rebuilt when their stacks changed.
    void publishChangedRegions (const SampleMapChange& change);
    const SampleMapPlayableMapPublisher& getPlayableMapPublisher() const noexcept { return playableMapPublisher; }
    // Queues the regions without audio for loading on the worker; they are published
    // again when their audio arrives.
    void loadMissingRegionAudio();
    bool isLoadingRegionAudio() const { return regionAudioLoader.isBusy(); }
    // "Select Regions with MIDI": the copy the MIDI thread reads.
    void setSelectRegionWithMidi (bool enabled) noexcept { selectRegionWithMidi.store (enabled); }

    // The played-note indicator and its keys on the keyboard strip.
    int getPlayedNote() const noexcept { return playedNote; }
    int getPlayedVelocity() const noexcept { return playedVelocity; }
    // Shows `note` as played (the previous one let go); repaints the canvas.
    void showPlayedNote (int note, int velocity);
    // Lets `note` go when it is the one shown.
    void clearPlayedNote (int note);

    // The sampler's answers (wired to the sampler at construction).
    void handleMidiNoteOn (int note, int velocity);
    void handleMidiNoteOff (int note);
    void selectRegionFromMidi (int index);

    //==============================================================================
    // The single-region preview and the waveform mirror of the primary region
    // (SampleMapPreviewMirror.cpp); message thread. Every preview operation does
    // nothing while no engine (or an engine without a preview source) is attached.
    // Preview modes: 0 none, 1 the clip range from the preview start with its loop,
    // 2 only the loop (the whole clip range without a valid loop).
    void setAudioEngine (AudioEngineInterface* engine) noexcept { previewEngine = engine; }
    AudioEngineInterface* getAudioEngine() const noexcept { return previewEngine; }
    WaveformComponent& getWaveformMirror() noexcept { return waveformMirror; }
    const WaveformComponent& getWaveformMirror() const noexcept { return waveformMirror; }

    bool isMirrorSyncInProgress() const noexcept { return mirrorSyncInProgress; }
    void setMirrorSyncInProgress (bool inProgress) noexcept { mirrorSyncInProgress = inProgress; }
    // The mirror's reports while the result lives are the page's own doing, not the user's.
    [[nodiscard]] juce::ScopedValueSetter<bool> holdMirrorSync() { return juce::ScopedValueSetter<bool> (mirrorSyncInProgress, true); }
    bool doesMirrorShowWholeSample() const noexcept { return mirrorShowsWholeSample; }

    void stopPreviewPlayback (AudioEngineInterface& engine);
    void syncPreviewPlaybackConfig (AudioEngineInterface& engine, bool restart);
    // The start rule: mode, samples, configuration, start request and playhead; the
    // timer then follows the playhead at 30 ms. Nothing for mode 0 or an empty mirror.
    void startPreviewPlayback (AudioEngineInterface& engine, int mode);
    // Return: the preview start goes back to the clip start, drawn as stopped.
    void rewindPreviewPosition();
    // A position clicked in the mirror, clamped into its clip, becomes the preview start
    // and the playhead line; a running preview moves there (a faded seek).
    void choosePreviewPosition (juce::int64 position);
    // The mirror's playhead line at a frame, shown (playing) or hidden (stopped).
    void setMirrorPlayhead (juce::int64 position, bool shown);
    // A preview of `mode` that now plays: the playhead at the frame it plays from (mode 2
    // the loop start, else the clip start without a loop; other modes the preview start),
    // shown, and the timer following it.
    void showPreviewPlayingFromStart (int mode);
    // A start that waits until the running preview has stopped (a new primary region).
    void setPendingPreviewStart (int mode) noexcept;
    int getPreviewMode() const noexcept { return previewMode; }
    int getPendingPreviewMode() const noexcept { return pendingPreviewStart ? pendingPreviewMode : 0; }
    juce::int64 getPreviewStartPosition() const noexcept { return previewPlayheadFrame; }
    bool isPreviewPlaying() const noexcept;
    // A preview plays or waits to start.
    bool isSingleRegionPreviewRunning() const noexcept { return pendingPreviewStart || isPreviewPlaying(); }
    // The timer's preview steps; true while the timer must keep running for them.
    bool stepPreviewTimer();
    void restartPreviewTimer() { hooks.restartTimer(); }

    void setMirroredWaveformState (const juce::File& file, std::shared_ptr<SampleMapSampleData> data, int sampleRate,
                                   std::optional<WaveformClipPoints> points, bool showWholeRange);
    void setMirroredWaveformCrossfadeHiCut (int startHz, int curveMode, int curve);
    void setMirroredWaveformLoopMode (int loopMode);
    void clearMirroredWaveform();
    // The mirror shows the primary region's pending split markers, ascending, each once
    // (repainted only when they changed).
    void showPrimarySplitMarkers();
    void syncPreviewPlayheadAfterSelectionChange();
    void syncSelectedRegionPreviewProcessGain();
    // After an edit of region values or layers that kept the selection: the mirror
    // shows the primary region's clip points, loop sound, channel and gain, and a
    // running preview plays them (the document observer calls it).
    void refreshPreviewAfterRegionEdit();
    // The gain (dB) the primary region plays at in the mirror: normalise + process +
    // layer tilt, clamped to -96..96; 0 without a valid primary region.
    float getPrimaryRegionMirrorGainDb() const;

private:
    // SampleMapDocument::Observer
    void sampleMapDocumentChanged (const SampleMapChange& change) override;

    const SampleMapRegionList& regions() const noexcept { return document.getState().regions; }
    int primaryRegionIndex() const noexcept { return document.getState().primaryRegionIndex; }
    const juce::Array<int>& selectedRegionIndices() const noexcept { return document.getState().selectedRegionIndices; }

    void wireSampler();
    // The lines the process tests read, when they are asked for.
    void reportRegionCounts() const;
    void installLoadedAudio (std::vector<SampleMapRegionAudioLoader::Result> results);
    // The preview plays at the instrument volume: writes its gain to the engine, if any.
    void syncPreviewGain();
    // The primary region's clip points into the mirror, quietly; true when they changed.
    bool applyRegionPropertyPreviewClipPoints();
    // The mirror's playhead line at a fraction of the sample (0..1), shown or hidden;
    // repaints only on a change.
    void setMirrorPlayheadFraction (double fraction, bool shown);
    // A frame of the mirror's sample clamped into its clip range.
    juce::int64 clampToMirrorClip (juce::int64 position) const noexcept;

    // How the mirror shows a region's gain: the gained channels when process gain + layer
    // tilt is not 0 (beyond 0.001 dB) or normalisation is on; the gain (dB) normalise +
    // process + tilt, clamped to -96..96.
    struct MirrorGain
    {
        bool shown = false;
        float gainDb = 0.0f;
    };
    MirrorGain mirrorGainOf (const SampleMapRegion& region) const;

    SampleMapDocument& document;
    SampleMapStackFilter& stackFilter;
    juce::MidiKeyboardState& keyboardState;
    const bool reportToStandardOutput;
    PageHooks hooks;

    SampleMapPlayableMapPublisher playableMapPublisher;
    std::unique_ptr<SampleMapSamplerEngine> samplerEngine; // about 1 MB of queues: on the heap
    juce::AudioDeviceManager* samplerDeviceManager = nullptr;
    std::atomic<bool> selectRegionWithMidi { false };
    int playedNote = -1;
    int playedVelocity = 0;

    WaveformComponent waveformMirror;
    bool mirrorSyncInProgress = false;
    bool mirrorShowsWholeSample = true;

    AudioEngineInterface* previewEngine = nullptr;
    int previewMode = 0;
    juce::int64 previewPlayheadFrame = 0;
    // Preview start bookkeeping.
    bool pendingPreviewStart = false;
    int pendingPreviewMode = 0;
    bool previewResetStartOnStop = false;

    // Last: its worker stops before anything it reports to goes.
    SampleMapRegionAudioLoader regionAudioLoader;

    JUCE_DECLARE_NON_COPYABLE (SampleMapPreview)
};
