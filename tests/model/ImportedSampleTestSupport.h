#pragma once

// Imported-sample records and small maps for the import tests, and sample files with
// or without sampler metadata written through the system's own writer.

#include "model/SampleMapImportedSampleInfo.h"
#include "model/SampleMapLayerState.h"
#include "model/SampleMapRegionList.h"
#include "model/files/WaveformFileSave.h"

#include <juce_core/juce_core.h>

#include <gtest/gtest.h>

#include <cmath>
#include <optional>
#include <vector>

namespace import_test
{
// A record as the file reader gives it, without metadata; the path is /Samples/<name>.
inline SampleMapImportedSampleInfo sample (const juce::String& fileName)
{
    SampleMapImportedSampleInfo info;
    info.file = juce::File ("/Samples").getChildFile (fileName);
    info.fileName = fileName;
    info.source.kind = 1;
    info.source.sourceFilePath = info.file.getFullPathName();
    info.numChannels = 2;
    return info;
}

inline SampleMapImportedSampleInfo ranged (const juce::String& fileName, int keyLow, int keyHigh,
                                           std::optional<int> root = std::nullopt)
{
    auto info = sample (fileName);
    info.keyLow = keyLow;
    info.keyHigh = keyHigh;
    info.rootNote = root;
    return info;
}

inline SampleMapImportedSampleInfo rootOnly (const juce::String& fileName, int root)
{
    auto info = sample (fileName);
    info.rootNote = root;
    return info;
}

inline SampleMapImportedSampleInfo inGroup (SampleMapImportedSampleInfo info, const juce::String& groupName,
                                            std::optional<int> groupIndex = std::nullopt)
{
    info.groupName = groupName;
    info.groupIndex = groupIndex;
    return info;
}

// A layer with the SampleMapLayerState defaults but its id and name ("Layer <id>"
// when none is given).
inline SampleMapLayerState layer (int id, const juce::String& name)
{
    SampleMapLayerState state;
    state.id = id;
    state.name = name;
    return state;
}

inline SampleMapLayerState layer (int id)
{
    return layer (id, "Layer " + juce::String (id));
}

inline SampleMapRegion regionOn (int layerId, int lowNote, int highNote, const juce::String& name = "old.wav")
{
    SampleMapRegion region;
    region.layerId = layerId;
    region.lowNote = lowNote;
    region.highNote = highNote;
    region.rootNote = lowNote;
    region.name = name;
    region.filePath = "/Old/" + name;
    return region;
}

// Regions of `layerId` taking keys first..last, one a key.
inline SampleMapRegionList oneKeyRegions (int layerId, int first, int last)
{
    SampleMapRegionList regions;

    for (int key = first; key <= last; ++key)
        regions.add (regionOn (layerId, key, key, "old " + juce::String (key) + ".wav"));

    return regions;
}

inline juce::StringArray namesOf (const SampleMapRegionList& regions)
{
    juce::StringArray names;

    for (const auto& region : regions)
        names.add (region.name);

    return names;
}

inline std::vector<int> lowNotesOf (const SampleMapRegionList& regions)
{
    std::vector<int> notes;

    for (const auto& region : regions)
        notes.push_back (region.lowNote);

    return notes;
}

// The mapping values a written file carries; -1 leaves a key or velocity out.
struct FileMapping
{
    int keyLow = -1;
    int keyHigh = -1;
    int lowVelocity = -1;
    int highVelocity = -1;
    int rootNote = -1;
};

// A short decaying tone (`frames` frames, 16 bit) written with the system's writer; the
// extension chooses the format. Returns the file.
inline juce::File writeTone (const juce::File& file, int numChannels, int frames, const FileMapping& mapping = {},
                             int rate = 44100)
{
    std::vector<std::vector<float>> channels ((size_t) numChannels, std::vector<float> ((size_t) frames));

    for (int c = 0; c < numChannels; ++c)
        for (int j = 0; j < frames; ++j)
            channels[(size_t) c][(size_t) j] = (float) (0.5 * std::exp (-j / 4000.0) * std::sin (j * 0.05 + c));

    waveform_file_io::SaveRequest request;
    request.targetFile = file;
    request.channelSamples = &channels;
    request.sourceSampleRate = rate;
    request.bitDepth = 16;
    request.totalFrames = frames;
    request.rangeStart = 0;
    request.rangeEnd = frames - 1;
    request.mappingMetadata.keyLow = mapping.keyLow;
    request.mappingMetadata.keyHigh = mapping.keyHigh;
    request.mappingMetadata.lowVelocity = mapping.lowVelocity;
    request.mappingMetadata.highVelocity = mapping.highVelocity;
    request.mappingMetadata.rootNote = mapping.rootNote;

    juce::String error;
    EXPECT_TRUE (waveform_file_io::saveRangeToFile (request, error)) << file.getFullPathName() << ": " << error;
    return file;
}
} // namespace import_test
