#pragma once

// Source audio and project values for the export tests, and libsndfile as the
// independent reader of the files the export writes.

#include "TestScratchFolder.h"
#include "export/CorvaneExportSettings.h"
#include "import/CorvaneSfzImporter.h"
#include "model/ImportedSampleTestSupport.h"
#include "model/SampleFileTestWav.h"
#include "project/CorvaneProjectDocument.h"

#include <juce_audio_formats/juce_audio_formats.h>
#include <juce_core/juce_core.h>

#include <gtest/gtest.h>
#include <sndfile.h>

#include <cmath>
#include <memory>
#include <string>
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

// The project of the plan sweeps: "Song" with layer 1 "Pad" playing Piano.wav (stereo,
// 300 frames) on keys 60 and 62, and layer 2 "pad" playing Bass.wav (mono, 200 frames)
// on keys 36 and 38. The two sources are written into `sources`. The layer names clash
// ignoring case; the second Piano region plays 6 dB softer, so it renders a file of its
// own whose name clashes with the first by source name; the second Bass region renders
// the same audio as the first and shares its file.
inline CorvaneProjectDocument::Data songWithPadLayers (const juce::File& sources)
{
    const auto piano = sources.getChildFile ("Piano.wav");
    const auto bass = sources.getChildFile ("Bass.wav");
    EXPECT_TRUE (writeWav (piano, rampChannels (2, 300), 44100));
    EXPECT_TRUE (writeWav (bass, rampChannels (1, 200), 44100));

    CorvaneProjectDocument::Data data;
    data.projectName = "Song";
    data.sampleMap.layers.add (layer (1, "Pad"));
    data.sampleMap.layers.add (layer (2, "pad"));
    data.sampleMap.regions.add (regionFor (piano, 60, 1));
    data.sampleMap.regions.add (regionFor (piano, 62, 1));
    data.sampleMap.regions.getReference (1).processGainDb = -6.0f;
    data.sampleMap.regions.add (regionFor (bass, 36, 2));
    data.sampleMap.regions.add (regionFor (bass, 38, 2));
    return data;
}

// The export options of one bit pattern, for sweeps over every combination: bit 0 SMP,
// 1 SFZ, 2 compact SFZ, 3 SF2, 4 split by layer, 5 native maps, 6 samples kept,
// 7 generated names. Whether any format is on is for the caller to check.
inline corvane::export_settings::Settings optionsFromBits (int bits)
{
    corvane::export_settings::Settings s;
    s.exportSmp = (bits & 1) != 0;
    s.exportSfz = (bits & 2) != 0;
    s.unityGuruCompatibleSfz = (bits & 4) != 0;
    s.exportSf2 = (bits & 8) != 0;
    s.exportLayersAsSeparateSfzSf2 = (bits & 16) != 0;
    s.exportPerrowNative = (bits & 32) != 0;
    s.exportSamples = (bits & 64) != 0;
    s.namingScheme = (bits & 128) != 0 ? 1 : 0;
    return s;
}

// The bytes of a file, for byte-for-byte comparisons (empty when it can't be read).
using test_scratch::bytesOf;

// A golden SFZ file of the export tests.
inline juce::File sfzFixture (const char* name)
{
    return juce::File (CORVANE_TEST_FIXTURES_DIR).getChildFile ("export/sfz").getChildFile (name);
}

// Every file and folder below `folder`, as paths relative to it, sorted.
inline juce::StringArray entriesBelow (const juce::File& folder)
{
    juce::StringArray entries;

    for (const auto& entry : juce::RangedDirectoryIterator (folder, true, "*", juce::File::findFilesAndDirectories))
        entries.add (entry.getFile().getRelativePathFrom (folder));

    entries.sort (false);
    return entries;
}
// The level in dB a sampler plays the SFZ region on `key` at: its sample's RMS from
// frame `from` on (over the loop, as libsndfile reads the file) plus its volume opcode;
// -200 where no region plays the key or its file cannot be read.
inline double sfzRegionLevelDb (const corvane::sfz_import::Result& imported, int key, int64_t from)
{
    for (const auto& info : imported.samples)
    {
        if (info.keyLow.value_or (0) > key || key > info.keyHigh.value_or (127))
            continue;
        const auto file = readWithSndfile<float> (info.file);
        if (! file.opened)
            return -200.0;
        double sum = 0.0;
        for (int64_t i = from; i < file.info.frames; ++i)
            sum += (double) file.sample (i, 0) * file.sample (i, 0);
        return 10.0 * std::log10 (sum / (double) (file.info.frames - from)) + info.volume.value_or (0);
    }
    return -200.0;
}

} // namespace export_test
