#include "model/files/WaveformFileIO.h"

#include "model/files/AudioFileLoopInfo.h"
#include "model/MetadataIntegerText.h"
#include "model/files/SampleFileMetadataKeys.h"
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

std::optional<int64_t> usableValue (const juce::String& value)
{
    const auto trimmed = value.trim();

    if (! metadata_integer_text::hasOnlyDigitsAndMinus (trimmed))
        return std::nullopt;

    return metadata_integer_text::toInt64 (trimmed);
}

int roundRate (double rate) noexcept
{
    if (! std::isfinite (rate))
        return 0;

    const double rounded = std::round (rate); // halves away from zero
    return (int) std::clamp (rounded, (double) std::numeric_limits<int>::min(), (double) std::numeric_limits<int>::max());
}
} // namespace

std::optional<int64_t> findMetadataInt (const juce::StringPairArray& metadata, std::span<const char* const> keyNames)
{
    const auto& keys = metadata.getAllKeys();
    const auto& values = metadata.getAllValues();

    for (const char* name : keyNames)
    {
        const int index = keys.indexOf (name, metadata.getIgnoresCase());

        if (index >= 0)
            if (auto value = usableValue (values[index]))
                return value;

        for (int i = 0; i < keys.size(); ++i)
            if (keys[i].equalsIgnoreCase (name))
                if (auto value = usableValue (values[i]))
                    return value;
    }

    return std::nullopt;
}

std::optional<int64_t> findMetadataInt (const juce::StringPairArray& metadata, std::initializer_list<const char*> keyNames)
{
    return findMetadataInt (metadata, std::span<const char* const> (keyNames.begin(), keyNames.size()));
}

WaveformClipPoints readClipPointsFromMetadata (const juce::StringPairArray& metadata, int64_t numFrames)
{
    namespace keys = sample_file_metadata_keys;

    const int64_t last = std::max (numFrames, (int64_t) 1) - 1;
    WaveformClipPoints clip;

    const auto start = findMetadataInt (metadata, keys::sampleStart);
    clip.sampleStart = (start.has_value() && *start >= 0) ? std::min (*start, last) : 0;

    const auto end = findMetadataInt (metadata, keys::sampleEnd);
    clip.sampleEnd = std::max (std::min (end.value_or (last), last), clip.sampleStart);

    clip.crossfadeLength = 0;
    clip.fadeInLength = findMetadataInt (metadata, keys::fadeIn).value_or (0);
    clip.fadeOutLength = findMetadataInt (metadata, keys::fadeOut).value_or (0);

    const auto [s, e] = audio_file_loop_info::readFromMetadata ({}, metadata);

    if (s >= 0 && e >= s)
    {
        clip.loopStart = s < clip.sampleStart ? clip.sampleStart : std::min (s, clip.sampleEnd);
        clip.loopEnd = e < clip.loopStart ? clip.loopStart : std::min (e, clip.sampleEnd);
    }
    else
    {
        clip.loopStart = -1;
        clip.loopEnd = -1;
    }

    return clip;
}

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

    LoadedWaveformData loaded;

    if (! sample_file_reader::readAll (reader, loaded.channels, &loaded.analysisSamples, error, readBlockFrames))
        return false;

    loaded.sampleRate = roundRate (reader.sampleRate);
    loaded.bitDepth = (int) reader.bitsPerSample;
    loaded.numChannels = (int) loaded.channels.size();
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

    data.filePath = file.getFullPathName();
    return true;
}

bool loadFromFile (const juce::File& file, LoadedWaveformData& data)
{
    juce::String ignored;
    return loadFromFile (file, data, ignored);
}
} // namespace waveform_file_io
