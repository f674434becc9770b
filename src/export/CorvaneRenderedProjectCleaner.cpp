/*
 * Builds the result in three passes over a copy of the project: regions, then layers, then the
 * Creator. The region pass looks up each layer's note-off flag in the copy's own layer list, so
 * that list is replaced only afterwards. Rendered files are opened just to learn their length, for
 * looped note-off regions and for the first region; the other values come from the render results.
 * With no rendered regions the copy ends up with no regions and no layers, and its Creator is
 * untouched.
 */
#include "export/CorvaneRenderedProjectCleaner.h"

#include <juce_audio_formats/juce_audio_formats.h>

#include <algorithm>
#include <memory>

namespace corvane::rendered_project_cleaner
{
namespace
{
// The file's length in frames, or -1 when no basic format opens it.
int64_t lengthInFrames (const juce::File& file)
{
    juce::AudioFormatManager formats;
    formats.registerBasicFormats();
    const std::unique_ptr<juce::AudioFormatReader> reader (formats.createReaderFor (file));
    return reader != nullptr ? (int64_t) reader->lengthInSamples : -1;
}
} // namespace

CorvaneProjectDocument::Data makeRenderedProject (const CorvaneProjectDocument::Data& project,
                                                  const juce::Array<CorvaneSmpWriter::RenderedRegion>& regions)
{
    auto copy = project;
    auto& map = copy.sampleMap;
    map.regions.clearQuick();

    // An id that matches no layer counts as not note-off, so its region gets no clip points of its
    // own.
    const auto playsAtNoteOff = [&map] (int layerId)
    {
        return std::any_of (map.layers.begin(), map.layers.end(), [layerId] (const SampleMapLayerProjectState& l)
                            { return l.id == layerId && l.noteOffTrigger; });
    };

    for (const auto& rendered : regions)
    {
        // Starts from a default region, so whatever isn't assigned below keeps its default instead
        // of a value from the project.
        SampleMapRegionProjectState region;
        region.filePath = rendered.renderedFile.getFullPathName();
        region.name = rendered.name;
        region.layerId = rendered.layerId;
        region.lowNote = rendered.lowNote;
        region.highNote = rendered.highNote;
        region.lowVelocity = rendered.lowVelocity;
        region.highVelocity = rendered.highVelocity;
        region.rootNote = rendered.rootNote;
        region.tune = rendered.tune;
        region.fineTune = rendered.fineTune;
        region.volume = rendered.volume;
        region.pan = rendered.pan;
        region.crossfadeCurveId = rendered.crossfadeCurveId;
        region.sampleRate = rendered.sampleRate;
        region.cameFromMetadata = true;

        // The file of a note-off layer's region stores no loop (a player would never
        // leave it): the copy keeps the loop the map plays until the release ends it.
        if (rendered.loopStart >= 0 && rendered.loopEnd >= rendered.loopStart && playsAtNoteOff (rendered.layerId))
        {
            // The loop end is inclusive, so it must lie below the frame count: with 1000 frames a
            // loop of 200..999 passes and gives a clip of 0..999, while an end of 1000 fails. An
            // unopened file's -1 fails too.
            if (const auto frames = lengthInFrames (rendered.renderedFile); frames > rendered.loopEnd)
            {
                region.hasClipPointsOverride = true;
                region.clipPointsOverride = { 0, frames - 1, rendered.loopStart, rendered.loopEnd, 0, 0, 0 };
            }
        }

        map.regions.add (region);
    }

    juce::Array<SampleMapLayerProjectState> layers;

    for (const auto& layer : map.layers)
    {
        const bool used = std::any_of (regions.begin(), regions.end(), [&] (const auto& r)
                                       { return r.layerId == layer.id; });

        if (! used)
            continue;

        // Built field by field, not copied, so a layer setting that isn't listed here falls back
        // to its default.
        SampleMapLayerProjectState kept;
        kept.id = layer.id;
        kept.name = layer.name;
        kept.solo = layer.solo;
        kept.mute = layer.mute;
        kept.noteOffTrigger = layer.noteOffTrigger;
        kept.levelingEnabled = false;
        kept.levelingScanStartPercent = 0.0;
        kept.levelingScanEndPercent = 100.0;
        kept.tiltDb = 0;
        kept.anchorNote = 60;
        layers.add (kept);
    }

    map.layers = layers;

    if (! regions.isEmpty())
    {
        const auto& first = regions.getReference (0);
        auto& creator = copy.creator;
        creator.hasLoadedFile = true;
        creator.filePath = first.renderedFile.getFullPathName();
        creator.clipPoints.sampleStart = 0;

        // An empty file gives 0, not -1; 1000 frames give 999. If the file can't be opened, the
        // project's previous sample end stays.
        if (const auto frames = lengthInFrames (first.renderedFile); frames >= 0)
            creator.clipPoints.sampleEnd = frames < 2 ? 0 : frames - 1;

        creator.clipPoints.loopStart = first.loopStart;
        creator.clipPoints.loopEnd = first.loopEnd;
    }

    return copy;
}
} // namespace corvane::rendered_project_cleaner
