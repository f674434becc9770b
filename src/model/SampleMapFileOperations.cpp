#include "model/SampleMapFileOperations.h"

#include "model/MetadataIntegerText.h"
#include "model/SampleFileMetadataKeys.h"
#include "model/SampleFileReader.h"
#include "model/SampleMapFieldLimits.h"
#include "model/SampleMapModes.h"
#include "model/WaveformFileIO.h"

#include <cmath>
#include <limits>

namespace sample_map_file_operations
{
namespace
{
// A value without range: atoi's conversion of the first usable text.
std::optional<int> findUnlimitedInt (const juce::StringPairArray& metadata, std::span<const char* const> keyNames)
{
    if (auto value = waveform_file_io::findMetadataInt (metadata, keyNames))
        return metadata_integer_text::saturateToInt (*value);

    return std::nullopt;
}

int truncateRate (double rate) noexcept
{
    if (! std::isfinite (rate))
        return 0;

    return (int) std::clamp (std::trunc (rate), (double) std::numeric_limits<int>::min(), (double) std::numeric_limits<int>::max());
}
} // namespace

bool isSupportedAudioFile (const juce::File& file)
{
    if (file.getFullPathName().isEmpty() || ! file.exists() || file.isDirectory())
        return false;

    const auto extension = file.getFileExtension().toLowerCase();
    return extension == ".wav" || extension == ".aif" || extension == ".aiff" || extension == ".flac";
}

std::optional<int> findMetadataInt (const juce::StringPairArray& metadata, std::span<const char* const> keyNames)
{
    if (auto value = findUnlimitedInt (metadata, keyNames))
        return sample_map_limits::note.clamp (*value);

    return std::nullopt;
}

std::optional<int> findMetadataInt (const juce::StringPairArray& metadata, std::initializer_list<const char*> keyNames)
{
    return findMetadataInt (metadata, std::span<const char* const> (keyNames.begin(), keyNames.size()));
}

void fillFromMetadata (SampleMapImportedSampleInfo& info,
                       const juce::StringPairArray& metadata,
                       int64_t numFrames,
                       ImportedAudioMetadataMode metadataMode)
{
    namespace keys = sample_file_metadata_keys;

    if (metadataMode != readFileMetadata)
    {
        WaveformClipPoints whole;
        whole.sampleStart = 0;
        whole.sampleEnd = std::max (numFrames, (int64_t) 1) - 1;
        info.clipPoints = whole;
        return;
    }

    info.clipPoints = waveform_file_io::readClipPointsFromMetadata (metadata, numFrames);

    info.keyLow = findMetadataInt (metadata, keys::lowKey);
    info.keyHigh = findMetadataInt (metadata, keys::highKey);
    info.lowVelocity = findMetadataInt (metadata, keys::lowVelocity);
    info.highVelocity = findMetadataInt (metadata, keys::highVelocity);
    info.rootNote = findMetadataInt (metadata, keys::rootKey);
    info.tune = findUnlimitedInt (metadata, keys::tune);
    info.fineTune = findUnlimitedInt (metadata, keys::fineTune);

    if (auto volume = findUnlimitedInt (metadata, keys::volume))
        info.volume = sample_map_limits::volume.clamp (*volume);

    info.pan = findUnlimitedInt (metadata, keys::pan);
    info.crossfadeCurve = findUnlimitedInt (metadata, keys::crossfadeCurve);
    info.crossfadeHiCutStartHz = findUnlimitedInt (metadata, keys::crossfadeHiCutStartHz);
    info.crossfadeHiCutCurveMode = findUnlimitedInt (metadata, keys::crossfadeHiCutCurveMode);
    info.crossfadeHiCutCurve = findUnlimitedInt (metadata, keys::crossfadeHiCutCurve);
}

std::optional<SampleMapImportedSampleInfo> readImportedSampleInfo (const juce::File& file,
                                                                   bool loadSampleData,
                                                                   ImportedAudioMetadataMode metadataMode,
                                                                   juce::String& error)
{
    error.clear();

    if (! isSupportedAudioFile (file))
    {
        error = "The file isn't a WAV, AIFF or FLAC file.";
        return std::nullopt;
    }

    auto opened = sample_file_reader::open (file);

    if (opened.reader == nullptr)
    {
        error = opened.error;
        return std::nullopt;
    }

    const auto& reader = *opened.reader;

    SampleMapImportedSampleInfo info;
    info.file = file;
    info.source.kind = static_cast<int> (SampleMapSourceKind::audioFile);
    info.source.sourceFilePath = file.getFullPathName();
    info.source.displayName = file.getFileNameWithoutExtension();
    info.fileName = file.getFileName();
    info.sampleRate = truncateRate (reader.sampleRate);
    info.numChannels = std::max (1, (int) reader.numChannels);

    fillFromMetadata (info, reader.metadataValues, reader.lengthInSamples, metadataMode);

    if (loadSampleData)
    {
        auto data = std::make_shared<SampleMapSampleData>();

        if (! sample_file_reader::readAll (*opened.reader, data->channels, nullptr, error))
            return std::nullopt;

        info.sampleData = std::move (data);
    }

    return info;
}

std::optional<SampleMapImportedSampleInfo> readImportedSampleInfo (const juce::File& file,
                                                                   bool loadSampleData,
                                                                   ImportedAudioMetadataMode metadataMode)
{
    juce::String ignored;
    return readImportedSampleInfo (file, loadSampleData, metadataMode, ignored);
}
} // namespace sample_map_file_operations
