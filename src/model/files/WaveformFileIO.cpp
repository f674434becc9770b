/*
 * Loads a whole audio file or stream into one value holding samples, format figures and clip
 * points. The file overload checks the path and opens it, then hands the stream to loadFromStream,
 * which opens a reader, decodes every frame and takes the clip points from the metadata. Both
 * clear the caller's data and error first and fill the data only once decoding has succeeded, so a
 * failed call leaves defaults behind.
 */
#include "model/files/WaveformFileIO.h"

#include "model/files/SampleFileMetadata.h"
#include "model/files/RegularFile.h"
#include "model/files/SampleFileReader.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace waveform_file_io
{
namespace
{
constexpr int readBlockFrames = 32768;

int roundRate (double rate) noexcept
{
    // A NaN would pass through std::clamp unchanged, and casting it to int is undefined;
    // infinities give 0 here too.
    if (! std::isfinite (rate))
        return 0;

    const double rounded = std::round (rate); // halves away from zero
    // Clamped while still a double, because casting a value outside int's range is undefined: a
    // rate of 1e12 gives 2147483647.
    return (int) std::clamp (rounded, (double) std::numeric_limits<int>::min(), (double) std::numeric_limits<int>::max());
}
} // namespace

bool loadFromStream (std::unique_ptr<juce::InputStream> stream, LoadedWaveformData& data, juce::String& error)
{
    data = {};
    error.clear();

    auto opened = sample_file_reader::open (std::move (stream));

    if (opened.reader == nullptr)
    {
        error = opened.error;
        return false;
    }

    auto& reader = *opened.reader;

    if (reader.lengthInSamples < 1)
    {
        error = "The sample file holds no audio.";
        return false;
    }

    // Filled apart from `data`, so that a read failing halfway leaves the caller with defaults
    // instead of some of the channels.
    LoadedWaveformData loaded;

    if (! sample_file_reader::readAll (reader, loaded.channels, &loaded.analysisSamples, error, readBlockFrames))
        return false;

    loaded.sampleRate = roundRate (reader.sampleRate);
    loaded.bitDepth = (int) reader.bitsPerSample;
    loaded.numChannels = (int) loaded.channels.size();
    // Must be set before the next line, which passes it on as the file's length.
    loaded.totalFrames = (int64_t) loaded.analysisSamples.size();
    loaded.clipPoints = readClipPointsFromMetadata (reader.metadataValues, loaded.totalFrames);
    loaded.warning = opened.warning;

    data = std::move (loaded);
    return true;
}

bool loadFromFile (const juce::File& file, LoadedWaveformData& data, juce::String& error)
{
    data = {};
    error.clear();

    if (file.getFullPathName().isEmpty() || ! file.exists())
    {
        error = "The sample file doesn't exist.";
        return false;
    }

    if (file.isDirectory())
    {
        error = "That path is a folder, not a sample file.";
        return false;
    }

    if (! corvane::isRegularFile (file))
    {
        error = sample_file_reader::notRegularFile;
        return false;
    }

    auto stream = file.createInputStream();

    if (stream == nullptr)
    {
        error = "The sample file couldn't be opened.";
        return false;
    }

    if (! loadFromStream (std::move (stream), data, error))
        return false;

    // Set after loading, since loadFromStream resets `data` and would wipe a path stored earlier.
    data.filePath = file.getFullPathName();
    return true;
}

bool loadFromFile (const juce::File& file, LoadedWaveformData& data)
{
    juce::String ignored;
    return loadFromFile (file, data, ignored);
}
} // namespace waveform_file_io
