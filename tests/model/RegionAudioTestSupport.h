#pragma once

// Sample files and regions for the tests of region audio: files written through the
// system's own writer (24 bit, with a loop and mapping values when asked), quiet test
// signals on the 24-bit grid, and regions that play a file.

#include "SampleFileTestSupport.h"

#include "model/SampleMapModes.h"
#include "model/SampleMapRegion.h"
#include "model/files/WaveformFileSave.h"

#include <juce_core/juce_core.h>

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

namespace region_audio_test
{
// A 24-bit grid signal at a quarter of full scale, so gains up to +12 dB stay below
// full scale. Every value is exact in a 24-bit file.
inline std::vector<std::vector<float>> quietSignal (int numChannels, int64_t frames, uint32_t seed)
{
    // Steps of 2^-21 scaled by 1/4 land on the 24-bit grid (steps of 2^-23).
    auto channels = sample_file_test::gridChannels (numChannels, frames, 22, seed);

    for (auto& c : channels)
        for (auto& s : c)
            s *= 0.25f;

    return channels;
}

// Every frame of every channel at one value.
inline std::vector<std::vector<float>> constantSignal (int numChannels, int64_t frames, float value)
{
    return std::vector<std::vector<float>> ((size_t) numChannels, std::vector<float> ((size_t) frames, value));
}

struct WavOptions
{
    int rate = 44100;
    int64_t loopStart = -1; // inclusive frames of the file
    int64_t loopEnd = -1;
    waveform_file_io::SaveRequest::MappingMetadata mapping;
};

// Writes the channels whole as a 24-bit file (its extension chooses the format).
inline juce::File writeSample (const juce::File& file, const std::vector<std::vector<float>>& channels, const WavOptions& options = {})
{
    waveform_file_io::SaveRequest request;
    request.targetFile = file;
    request.channelSamples = &channels;
    request.sourceSampleRate = options.rate;
    request.totalFrames = (int64_t) channels.front().size();
    request.rangeStart = 0;
    request.rangeEnd = request.totalFrames - 1;
    request.loopStart = options.loopStart;
    request.loopEnd = options.loopEnd;
    request.mappingMetadata = options.mapping;

    file.getParentDirectory().createDirectory();
    juce::String error;
    EXPECT_TRUE (waveform_file_io::saveRangeToFile (request, error)) << error;
    return file;
}

// A region that plays `file` as an audio-file source, without audio loaded.
inline SampleMapRegion regionForFile (const juce::File& file, const juce::String& name = "Region")
{
    SampleMapRegion region;
    region.filePath = file.getFullPathName();
    region.source.kind = static_cast<int> (SampleMapSourceKind::audioFile);
    region.source.sourceFilePath = file.getFullPathName();
    region.source.displayName = file.getFileNameWithoutExtension();
    region.name = name;
    return region;
}
} // namespace region_audio_test
