#pragma once

#include "model/SampleMapSampleData.h"
#include "model/files/RegularFile.h"
#include "model/files/RegularFileReader.h"

#include <juce_audio_formats/juce_audio_formats.h>

#include <memory>
#include <vector>

// The one way sample files are opened and decoded, shared by the sample reader
// (waveform_file_io) and the metadata importer (sample_map_file_operations).
//
// A file is opened only after its chunk structure has been checked
// (sample_file_structure) and what its reader declares has been checked against the
// limits in SampleMapFieldLimits.h, so nothing a file states can size an allocation
// beyond those limits. Any thread; every call builds its own format registry.
namespace sample_file_reader
{
struct Opened
{
    std::unique_ptr<juce::AudioFormatReader> reader;
    juce::String error;   // one sentence when reader is null
    juce::String warning; // one sentence when the file reads but not whole (cut short)
};

// Opens a reader through the basic formats of the audio-format library (WAV, AIFF,
// FLAC, Ogg Vorbis). Refused: a damaged or incomplete structure, no reader for the
// content, more channels than the limit, a negative frame count, more samples than
// the limit, a compressed file claiming more frames than its size allows, and a WAV or
// AIFF bit depth other than 8, 16, 24 or 32. A file without frames opens. A WAV or
// AIFF cut short opens with the whole frames it holds and a warning.
Opened open (std::unique_ptr<juce::InputStream> stream);

// The same for a file, which must be a regular file: it is opened without blocking
// (corvane::RegularFileReader) and a pipe, a device or a folder is refused before a
// byte is read, since reading one can block forever. The open descriptor is what is
// read, with the length seen at opening. With `bufferHeaders`, reads go through a
// small buffer (for callers that read only the header and metadata, which the readers
// do in many small reads).
Opened open (const juce::File& file, bool bufferHeaders = false);

// The same for a file the caller has opened already (to tell who it is first), so that
// reading it asks the file system nothing more about the path; `file` is its path,
// asked about again only when the opening failed, for the sentence.
Opened open (std::unique_ptr<corvane::RegularFileReader> opened, bool bufferHeaders, const juce::File& file);

// The sentence for a path that is not a regular file.
extern const char* const notRegularFile;

// Decodes every frame of every channel into `channels` (one vector a channel, resized),
// in blocks of `blockFrames`. With `analysis`, also fills it with each frame's sum of
// the channels times 1 / channel count, in single precision. On failure returns false
// with one sentence in `error` and leaves the vectors empty.
bool readAll (juce::AudioFormatReader& reader,
              std::vector<std::vector<float>>& channels,
              std::vector<float>* analysis,
              juce::String& error,
              int blockFrames = 32768);

// Decodes every frame of every channel into `data` at the file's own depth: a file of
// 8- or 16-bit integer samples into 16-bit integers, one of 24-bit integer samples into
// packed 3-byte integers, each checked to read back as exactly the float the decoder
// gives; anything else (floats, 32-bit integers, a compressed format, a sample that
// does not read back exactly) into floats, as readAll does. On failure returns false
// with one sentence in `error` and leaves `data` empty.
bool readAllAtOwnDepth (juce::AudioFormatReader& reader,
                        SampleMapSampleData& data,
                        juce::String& error,
                        int blockFrames = 32768);
} // namespace sample_file_reader
