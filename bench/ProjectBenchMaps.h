#pragma once

#include "model/files/WaveformFileSave.h"
#include "project/CorvaneProjectDocument.h"

#include <cmath>
#include <cstdlib>
#include <vector>

// What the project-open benchmarks build their maps from.
namespace project_bench_maps
{
// A 220 Hz mono tone of the given length at 44.1 kHz, written to the file.
inline juce::File writeTone (const juce::File& file, double seconds, int bitDepth)
{
    constexpr int rate = 44100;
    std::vector<std::vector<float>> channels (1, std::vector<float> ((size_t) (seconds * rate)));
    for (size_t j = 0; j < channels[0].size(); ++j)
        channels[0][j] = (float) (0.3 * std::sin (6.283185307179586 * 220.0 * (double) j / rate));

    waveform_file_io::SaveRequest request;
    request.targetFile = file;
    request.channelSamples = &channels;
    request.sourceSampleRate = rate;
    request.totalFrames = (int64_t) channels[0].size();
    request.rangeEnd = request.totalFrames - 1;
    request.bitDepth = bitDepth;
    juce::String error;
    if (! waveform_file_io::saveRangeToFile (request, error))
        std::abort();
    return file;
}

// Layers 1..count ("Layer <id>"), all shown, the first active.
inline void addLayers (CorvaneProjectDocument::Data& data, int count)
{
    for (int id = 1; id <= count; ++id)
    {
        SampleMapLayerState layer;
        layer.id = id;
        layer.name = "Layer " + juce::String (id);
        data.sampleMap.layers.add (layer);
        data.sampleMap.selectedLayerIds.add (id);
    }
    data.sampleMap.selectedLayerId = 1;
}

// A region on every key's first cell of the file, on the layer, as a 44.1 kHz mono
// recording.
inline SampleMapRegionProjectState regionOn (const juce::File& file, int layerId)
{
    SampleMapRegionProjectState region;
    region.filePath = file.getFullPathName();
    region.name = file.getFileName();
    region.layerId = layerId;
    region.sampleRate = 44100;
    region.sourceNumChannels = 1;
    return region;
}

// Eight layers holding `files` takes in `folder` ("Take <n>.wav", written unless there)
// of `regionsPerFile` regions each, made by makeRegion (take, layer id): every key and
// velocity once, cell after cell, the layers in turn.
template <typename MakeRegion>
void addRegionsCellAfterCell (CorvaneProjectDocument::Data& data, const juce::File& folder, int files, int regionsPerFile, MakeRegion&& makeRegion)
{
    addLayers (data, 8);
    for (int f = 0; f < files; ++f)
    {
        const auto take = folder.getChildFile ("Take " + juce::String (f) + ".wav");
        if (! take.existsAsFile())
            writeTone (take, 0.05, 16);
        for (int r = 0; r < regionsPerFile; ++r)
        {
            const int i = f * regionsPerFile + r;
            auto region = makeRegion (take, 1 + i % 8);
            region.lowNote = region.highNote = region.rootNote = i % 128;
            region.lowVelocity = region.highVelocity = (i / 128) % 128;
            data.sampleMap.regions.add (region);
        }
    }
}

// Saved as the application saves a project (indented, each path with its relative
// companion): about 1,400 bytes a region.
inline juce::File saveProject (const juce::File& folder, const juce::String& name, const CorvaneProjectDocument::Data& data)
{
    const auto file = folder.getChildFile (name + ".SMP");
    juce::String error;
    if (! CorvaneProjectDocument::save (file, data, error))
        std::abort();
    return file;
}
} // namespace project_bench_maps
