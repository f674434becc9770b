/*
 * Feeds the sampler from the page's regions and brings its notes back to the page. Regions without
 * audio are turned into requests for the loader; its results come back to installLoadedAudio,
 * which checks each one against the current map before filling the region and publishing the map
 * again. Note callbacks drive the on-screen keyboard through one remembered note, while a region
 * chosen by MIDI goes through a document commit.
 */
#include "samplemap/SampleMapView.h"

#include "document/SampleMapDocumentOperations.h"
#include "model/SampleMapFieldLimits.h"
#include "model/SampleMapLayerSelectionOperations.h"
#include "model/SampleMapMissingAudio.h"
#include "samplemap/SampleMapPlayableMapBuilding.h"

#include <algorithm>
#include <iostream>

namespace
{
// Only the first channel is tested: sample data whose first channel is empty counts as no audio,
// so the region is requested again.
bool holdsAudio (const SampleMapRegion& region) noexcept
{
    return region.sampleData != nullptr && ! region.sampleData->channels.empty()
           && ! region.sampleData->channels.front().empty();
}
} // namespace

//==============================================================================
// The sampler's picture of the map
void SampleMapView::publishPlayableMap()
{
    refreshStackFilterState();
    playableMapPublisher.publish (sample_map_playable_map_building::build (regions, layers, regionStackIndices,
                                                                           activeStack, instrumentEnvelope));
    playableMapPublisher.releaseUnused();

    if (services.reportRegionCount)
    {
        std::cout << "sample-map regions: " << regions.size() << std::endl;
        const auto withoutAudio = std::count_if (regions.begin(), regions.end(), sample_map_missing_audio::isMissing);
        std::cout << "sample-map regions without audio: " << withoutAudio << std::endl;
    }
}

void SampleMapView::loadMissingRegionAudio()
{
    std::vector<SampleMapRegionAudioLoader::Request> toLoad;
    for (int i = 0; i < regions.size(); ++i)
    {
        // The index alone can't identify the region later, so the path travels with it and is
        // compared again on installation. Regions without a path are left out.
        const auto& region = regions.getReference (i);
        if (! holdsAudio (region) && region.filePath.isNotEmpty())
            toLoad.push_back ({ i, region.filePath, region.channelModeId });
    }
    regionAudioLoader.load (std::move (toLoad));
}

void SampleMapView::installLoadedAudio (std::vector<SampleMapRegionAudioLoader::Result> results)
{
    bool installed = false;
    for (auto& result : results)
    {
        // The map may have changed while the file was read: the audio goes only to a
        // region that still names that file and still has none.
        if (! juce::isPositiveAndBelow (result.index, regions.size()))
            continue;
        auto& region = regions.getReference (result.index);
        if (region.filePath != result.filePath || holdsAudio (region))
            continue;

        // Only gaps are filled from the file: clip points the region already has are kept, and the
        // sample rate is taken only when the region's is below 1.
        region.sampleData = std::move (result.sampleData);
        if (! region.sourceClipPoints.has_value())
            region.sourceClipPoints = std::move (result.sourceClipPoints);
        if (region.sampleRate < 1)
            region.sampleRate = result.sampleRate;
        installed = true;
    }

    // One publish covers the whole batch; a batch in which each result was dropped publishes
    // nothing.
    if (installed)
    {
        publishPlayableMap();
        repaintCanvas();
    }
}

//==============================================================================
// The sampler's notes and selection
void SampleMapView::wirePreviewSampler()
{
    samplerEngine->installPlayableMapProviders (playableMapPublisher);
    samplerEngine->onMidiNoteOn = [this] (int note, int velocity)
    { handleMidiNoteOn (note, velocity); };
    samplerEngine->onMidiNoteOff = [this] (int note)
    { handleMidiNoteOff (note); };
    samplerEngine->isSelectRegionWithMidiEnabled = [this]
    { return selectRegionWithMidiForSampler.load(); };
    samplerEngine->selectRegion = [this] (int index)
    { selectRegionFromMidi (index); };
}

void SampleMapView::handleMidiNoteOn (int note, int velocity)
{
    if (! sample_map_limits::note.contains (note))
        return;

    // One played note is shown at a time. With 60 held, a note-on for 64 first releases 60 on the
    // keyboard; striking 60 again sends no release in between.
    if (sample_map_limits::note.contains (midiPlayedNote) && midiPlayedNote != note)
        getKeyboardState().noteOff (1, midiPlayedNote, 0.0f);

    midiPlayedNote = note;
    midiPlayedVelocity = sample_map_limits::noteOnVelocity.clamp (velocity);
    getKeyboardState().noteOn (1, note, (float) midiPlayedVelocity / 127.0f);
    repaintCanvas();
    if (onPlayed)
        onPlayed();
}

void SampleMapView::handleMidiNoteOff (int note)
{
    // A release counts only for the note now shown: after 60 then 64, letting go of 60 changes
    // nothing and 64 stays lit.
    if (note != midiPlayedNote)
        return;

    midiPlayedNote = -1;
    midiPlayedVelocity = 0;
    getKeyboardState().noteOff (1, note, 0.0f);
    repaintCanvas();
}

void SampleMapView::selectRegionFromMidi (int index)
{
    // The played region becomes the whole selection (none for an index out of range).
    juce::Array<int> selection;
    if (juce::isPositiveAndBelow (index, regions.size()))
        selection.add (index);
    document.commit (sample_map_document_operations::select (document, selection, false));
}
