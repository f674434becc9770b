#pragma once

#include "model/WaveformClipPoints.h"
#include "model/files/SampleFileMetadata.h"

#include <juce_core/juce_core.h>

#include <cstdint>
#include <initializer_list>
#include <memory>
#include <optional>
#include <span>
#include <vector>

// Reading sample files (WAV, AIFF, FLAC; any file the basic audio formats read) into
// memory with the clip and loop points of their sampler metadata. Writing is in
// WaveformFileSave.h, the metadata in SampleFileMetadata.h.
//
// Any thread: every call builds its own format registry and reader and touches only
// its arguments.
namespace waveform_file_io
{
// One sample file in memory. A value; its owner releases the vectors with it.
struct LoadedWaveformData
{
    std::vector<float> analysisSamples;       // per frame, the channels' sum times 1 / numChannels
    std::vector<std::vector<float>> channels; // every channel of the file, in file order, totalFrames long
    juce::String filePath;
    int sampleRate = 44100; // rounded to the nearest integer, halves away from zero
    int bitDepth = 24;      // bits per sample as the reader reports them
    int numChannels = 1;
    int64_t totalFrames = 0;
    WaveformClipPoints clipPoints; // from the file's metadata
    juce::String warning;          // one sentence when the file was read but not whole (cut short)
};

// Reads the whole file. False when the path is empty, missing, a folder or not a
// regular file (a pipe, a device), when no reader takes the content, when it has no
// frame, or when the file is damaged or beyond the limits in SampleMapFieldLimits.h;
// `data` is then at its defaults. A WAV or AIFF cut short gives the whole frames it
// holds (never zero-filled) and says so in data.warning. Nothing is logged; the
// overload with `error` gives one sentence saying why a read failed.
bool loadFromFile (const juce::File& file, LoadedWaveformData& data);
bool loadFromFile (const juce::File& file, LoadedWaveformData& data, juce::String& error);

// The same from a stream (for example a memory block), without a file path. The stream
// must be seekable and know its length.
bool loadFromStream (std::unique_ptr<juce::InputStream> stream, LoadedWaveformData& data, juce::String& error);
} // namespace waveform_file_io
