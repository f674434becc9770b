#pragma once

// Source audio and project values for the export tests, and libsndfile as the
// independent reader of the files the export writes.

#include "TestScratchFolder.h"
#include "model/ImportedSampleTestSupport.h"
#include "model/SampleFileTestWav.h"
#include "project/CorvaneProjectDocument.h"

#include <juce_audio_formats/juce_audio_formats.h>
#include <juce_core/juce_core.h>

#include <gtest/gtest.h>
#include <sndfile.h>

#include <memory>
#include <vector>

namespace export_test
{
// A WAV file written by JUCE's own WAV writer (no sampler metadata), so that the
// sources do not come from the code under test.
inline bool writeWav (const juce::File& file, const std::vector<std::vector<float>>& channels, int rate, int bits = 24)
{
    file.getParentDirectory().createDirectory();
    file.deleteFile();
    auto stream = file.createOutputStream();

    if (stream == nullptr)
        return false;

    juce::WavAudioFormat format;
    std::unique_ptr<juce::AudioFormatWriter> writer (format.createWriterFor (stream.get(), (double) rate, (unsigned int) channels.size(), bits, {}, 0));

    if (writer == nullptr)
        return false;

    stream.release(); // the writer owns it now

    std::vector<const float*> pointers;

    for (const auto& c : channels)
        pointers.push_back (c.data());

    return writer->writeFromFloatArrays (pointers.data(), (int) pointers.size(), (int) channels.front().size());
}

// Channels of `frames` frames, every frame of channel c holding values[c].
inline std::vector<std::vector<float>> constantChannels (std::vector<float> values, int64_t frames)
{
    std::vector<std::vector<float>> channels;

    for (float v : values)
        channels.emplace_back ((size_t) frames, v);

    return channels;
}

// A ramp that makes every frame distinguishable: frame j holds (j % 1000) / 2000.
inline std::vector<std::vector<float>> rampChannels (int numChannels, int64_t frames)
{
    std::vector<std::vector<float>> channels ((size_t) numChannels, std::vector<float> ((size_t) frames));

    for (int c = 0; c < numChannels; ++c)
        for (int64_t j = 0; j < frames; ++j)
            channels[(size_t) c][(size_t) j] = (float) (j % 1000) / 2000.0f * (c == 0 ? 1.0f : -1.0f);

    return channels;
}

// What libsndfile finds in a file.
using SndfileView = sample_file_test_wav::SndfileRead<float>;
using sample_file_test_wav::readWithSndfile;

// A region playing `file` on one key, as a project stores it.
inline SampleMapRegionProjectState regionFor (const juce::File& file, int note, int layerId = 1)
{
    SampleMapRegionProjectState region;
    region.filePath = file.getFullPathName();
    region.name = file.getFileNameWithoutExtension();
    region.lowNote = note;
    region.highNote = note;
    region.rootNote = note;
    region.layerId = layerId;
    return region;
}

using import_test::layer;

// Every file and folder below `folder`, as paths relative to it, sorted.
inline juce::StringArray entriesBelow (const juce::File& folder)
{
    juce::StringArray entries;

    for (const auto& entry : juce::RangedDirectoryIterator (folder, true, "*", juce::File::findFilesAndDirectories))
        entries.add (entry.getFile().getRelativePathFrom (folder));

    entries.sort (false);
    return entries;
}
} // namespace export_test
