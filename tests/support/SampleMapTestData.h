#pragma once

#include "model/SampleMapImportedSampleInfo.h"
#include "model/SampleMapRegion.h"

#include <juce_core/juce_core.h>

#include <memory>
#include <vector>

// Small in-memory maps for the page and document tests: audio of one constant value,
// regions that carry it, and import records as the audio-file loader makes them. No
// file is read or written (the paths name files that need not exist).
namespace sample_map_test_data
{
// One channel of `frames` samples, each `value`.
inline SampleMapSampleDataPtr constantAudio (int frames, float value = 0.5f)
{
    auto data = std::make_shared<SampleMapSampleData>();
    data->channels.assign (1, std::vector<float> ((size_t) frames, value));
    return data;
}

// A region over lowNote..highNote (rooted at lowNote) in the layer, 48 kHz, named and
// pathed after its low note, with `frames` of constant audio.
inline SampleMapRegion regionWithAudio (int layerId, int lowNote, int highNote, int frames = 100)
{
    SampleMapRegion region;
    region.filePath = "/Samples/r" + juce::String (lowNote) + ".wav";
    region.name = "r" + juce::String (lowNote);
    region.layerId = layerId;
    region.lowNote = lowNote;
    region.highNote = highNote;
    region.rootNote = lowNote;
    region.sampleRate = 48000;
    region.sampleData = constantAudio (frames);
    return region;
}

// An audio file's import record for one key (its root there), 44.1 kHz, under
// /Samples, with its audio (null: still to be loaded) and its group name.
inline SampleMapImportedSampleInfo importedSample (const juce::String& name, int key, SampleMapSampleDataPtr audio = {},
                                                   const juce::String& group = {})
{
    SampleMapImportedSampleInfo info;
    info.file = juce::File ("/Samples").getChildFile (name);
    info.fileName = name;
    info.source.kind = 1;
    info.source.sourceFilePath = info.file.getFullPathName();
    info.keyLow = key;
    info.keyHigh = key;
    info.rootNote = key;
    info.sampleRate = 44100;
    info.sampleData = std::move (audio);
    info.groupName = group;
    return info;
}
} // namespace sample_map_test_data
