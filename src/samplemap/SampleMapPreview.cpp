#include "samplemap/SampleMapPreview.h"

#include "document/SampleMapDocumentOperations.h"
#include "model/SampleMapFieldLimits.h"
#include "model/SampleMapLayerSelectionOperations.h"
#include "model/SampleMapMissingAudio.h"
#include "model/files/LargeBufferHint.h"
#include "samplemap/SampleMapPlayableMapBuilding.h"

#include "audio/AudioEngineInterface.h"

#include <algorithm>
#include <iostream>

namespace
{
bool holdsAudio (const SampleMapRegion& region) noexcept
{
    return region.sampleData != nullptr && region.sampleData->holdsFrames();
}
} // namespace

SampleMapPreview::SampleMapPreview (SampleMapDocument& mapDocument, SampleMapStackFilter& filter,
                                    juce::MidiKeyboardState& keys, bool report, PageHooks pageHooks)
    : document (mapDocument),
      stackFilter (filter),
      keyboardState (keys),
      reportToStandardOutput (report),
      hooks (std::move (pageHooks)),
      samplerEngine (std::make_unique<SampleMapSamplerEngine>()),
      regionAudioLoader ([this] (std::vector<SampleMapRegionAudioLoader::Result> results)
                         { installLoadedAudio (std::move (results)); })
{
    waveformMirror.setOption (&WaveformComponent::emptyMessage, juce::String ("No Sample Selected"));
    // A file dropped on the view is imported into the map as anywhere else on the page;
    // it never takes the place of the primary region's audio and clip points.
    waveformMirror.loadsDroppedFiles = false;
    waveformMirror.onVisibleRangeChanged = [this]
    {
        const auto frames = waveformMirror.totalFrames;
        if (frames < 2)
        {
            mirrorShowsWholeSample = true;
            return;
        }

        const double last = (double) (frames - 1);
        const double start = juce::jlimit (0.0, last, (double) waveformMirror.visibleStart);
        const double end = juce::jlimit (start, last, (double) waveformMirror.visibleEnd);
        mirrorShowsWholeSample = start / last <= 0.001 && end / last >= 0.999;
    };

    wireSampler();
    storeVolumeAndSensitivity();

    document.addObserver (this);
}

SampleMapPreview::~SampleMapPreview()
{
    document.removeObserver (this);
    // No audio or MIDI thread reaches the sampler once it is off the device.
    samplerEngine->setDeviceManager (nullptr);
}

void SampleMapPreview::sampleMapDocumentChanged (const SampleMapChange& change)
{
    using Aspect = SampleMapChange::Aspect;
    const bool mapChanged = change.has (Aspect::regionValues | Aspect::regionSet | Aspect::layers);

    if (change.has (Aspect::instrument))
    {
        const auto& state = document.getState();
        samplerEngine->instrumentVolumeDb.store (state.instrumentVolumeDb);
        samplerEngine->velocitySensitivityDb.store (state.velocitySensitivityDb);
        samplerEngine->soundFontVelocityResponse.store (state.soundFontVelocityResponse, std::memory_order_relaxed);
        samplerEngine->applyInstrumentEnvelopeSettings (state.envelope);
        // The single-region preview plays at the instrument volume too.
        syncPreviewGain();
    }

    if (change.regionsNamed() && ! change.has (Aspect::instrument))
        publishChangedRegions (change);
    else if (mapChanged || change.has (Aspect::instrument))
        publishPlayableMap();

    // Edited values of the kept primary region reach the mirror and a running preview
    // (a new selection reaches them through the page's owner instead).
    if (change.has (Aspect::regionValues | Aspect::layers) && ! change.has (Aspect::selection | Aspect::regionSet))
        refreshPreviewAfterRegionEdit();
    if (change.has (Aspect::regionAudio))
        loadMissingRegionAudio();
}

void SampleMapPreview::storeVolumeAndSensitivity()
{
    const auto& state = document.getState();
    samplerEngine->instrumentVolumeDb.store (sample_map_limits::instrumentVolumeDb.clamp (state.instrumentVolumeDb));
    samplerEngine->velocitySensitivityDb.store (sample_map_limits::velocitySensitivityDb.clamp (state.velocitySensitivityDb));
}

void SampleMapPreview::setSamplerDeviceManager (juce::AudioDeviceManager* deviceManager)
{
    if (deviceManager == samplerDeviceManager)
        return;

    samplerDeviceManager = deviceManager;
    samplerEngine->setDeviceManager (deviceManager);
}

//==============================================================================
// The sampler's picture of the map
void SampleMapPreview::publishPlayableMap()
{
    stackFilter.refreshStackFilterState();
    const auto& state = document.getState();
    playableMapPublisher.publish (sample_map_playable_map_building::build (state.regions, state.layers, stackFilter.getRegionStackIndices(),
                                                                           stackFilter.getActiveStack(), state.envelope));
    playableMapPublisher.releaseUnused();
    reportRegionCounts();
}

void SampleMapPreview::publishChangedRegions (const SampleMapChange& change)
{
    stackFilter.refreshStackFilterState();
    const auto published = playableMapPublisher.current();
    if (published == nullptr)
    {
        publishPlayableMap();
        return;
    }

    std::vector<int> indices;
    indices.reserve (change.changedRegions.size());
    for (const auto& place : change.changedRegions)
        indices.push_back (place.index);
    const auto& state = document.getState();
    auto updated = sample_map_playable_map_building::update (*published, indices, state.regions, state.layers,
                                                             stackFilter.getRegionStackIndices(), stackFilter.getActiveStack(),
                                                             state.envelope);
    if (updated == nullptr)
    {
        publishPlayableMap();
        return;
    }
    playableMapPublisher.publish (std::move (updated));
    playableMapPublisher.releaseUnused();
    reportRegionCounts();
}

void SampleMapPreview::reportRegionCounts() const
{
    if (reportToStandardOutput)
    {
        std::cout << "sample-map regions: " << regions().size() << std::endl;
        const auto withoutAudio = std::count_if (regions().begin(), regions().end(), sample_map_missing_audio::isMissing);
        std::cout << "sample-map regions without audio: " << withoutAudio << std::endl;
    }
}

void SampleMapPreview::loadMissingRegionAudio()
{
    std::vector<SampleMapRegionAudioLoader::Request> toLoad;
    for (int i = 0; i < regions().size(); ++i)
    {
        const auto& region = regions().getReference (i);
        if (! holdsAudio (region) && region.filePath.isNotEmpty())
            toLoad.push_back ({ i, region.filePath, region.channelModeId });
    }
    regionAudioLoader.load (std::move (toLoad));
}

void SampleMapPreview::installLoadedAudio (std::vector<SampleMapRegionAudioLoader::Result> results)
{
    // Audio read from a region's own file is no edit of the map: no step is recorded and
    // the project stays as saved; the observers (this one too) show and play it.
    auto edit = document.beginEdit (false);
    auto& live = edit.state().regions;
    bool installed = false;
    for (auto& result : results)
    {
        // The map may have changed while the file was read: the audio goes only to a
        // region that still names that file and still has none.
        if (! juce::isPositiveAndBelow (result.index, live.size()))
            continue;
        auto& region = live.getReference (result.index);
        if (region.filePath != result.filePath || holdsAudio (region))
            continue;

        region.sampleData = std::move (result.sampleData);
        if (! region.sourceClipPoints.has_value())
            region.sourceClipPoints = std::move (result.sourceClipPoints);
        if (region.sampleRate < 1)
            region.sampleRate = result.sampleRate;
        installed = true;
    }
    if (installed)
        edit.changed (SampleMapChange::regionValues);
    edit.noEditOfTheMap();
    document.commit (edit.finish());

    // With the last batch in, the blocks its records and the map published before held
    // are given back: beside a large map's audio, now resident, they would stay.
    results = {};
    if (! regionAudioLoader.isBusy())
        large_buffer_hint::releaseFreeMemory();
}

//==============================================================================
// The sampler's notes and selection
void SampleMapPreview::wireSampler()
{
    samplerEngine->installPlayableMapProviders (playableMapPublisher);
    samplerEngine->onMidiNoteOn = [this] (int note, int velocity)
    { handleMidiNoteOn (note, velocity); };
    samplerEngine->onMidiNoteOff = [this] (int note)
    { handleMidiNoteOff (note); };
    samplerEngine->isSelectRegionWithMidiEnabled = [this]
    { return selectRegionWithMidi.load(); };
    samplerEngine->selectRegion = [this] (int index)
    { selectRegionFromMidi (index); };
}

void SampleMapPreview::showPlayedNote (int note, int velocity)
{
    if (sample_map_limits::note.contains (playedNote) && playedNote != note)
        keyboardState.noteOff (1, playedNote, 0.0f);

    playedNote = note;
    playedVelocity = velocity;
    keyboardState.noteOn (1, note, (float) playedVelocity / 127.0f);
    hooks.repaintCanvas();
}

void SampleMapPreview::clearPlayedNote (int note)
{
    if (note != playedNote)
        return;

    playedNote = -1;
    playedVelocity = 0;
    keyboardState.noteOff (1, note, 0.0f);
    hooks.repaintCanvas();
}

void SampleMapPreview::handleMidiNoteOn (int note, int velocity)
{
    if (! sample_map_limits::note.contains (note))
        return;

    showPlayedNote (note, sample_map_limits::noteOnVelocity.clamp (velocity));
    hooks.played();
}

void SampleMapPreview::handleMidiNoteOff (int note)
{
    clearPlayedNote (note);
}

void SampleMapPreview::selectRegionFromMidi (int index)
{
    // The played region becomes the whole selection (none for an index out of range).
    juce::Array<int> selection;
    if (juce::isPositiveAndBelow (index, regions().size()))
        selection.add (index);
    document.commit (sample_map_document_operations::select (document, selection, false));
}
