#include "model/SampleMapFileOperations.h"

#include "model/files/SampleFileMetadata.h"
#include "model/files/RegularFileReader.h"
#include "model/files/SampleFileReader.h"
#include "model/SampleMapFieldLimits.h"
#include "model/SampleMapMissingAudio.h"
#include "model/SampleMapModes.h"
#include "model/StrictUtf8.h"
#include "model/SampleMapSourceFileResolver.h"
#include "model/WaveformClipEditing.h"
#include "model/files/WaveformFileIO.h"
#include "model/WaveformProcessingWorker.h"
#include "model/files/FileNameBytes.h"

#include <cmath>
#include <limits>

namespace sample_map_file_operations
{
namespace
{
int truncateRate (double rate) noexcept
{
    if (! std::isfinite (rate))
        return 0;

    return (int) std::clamp (std::trunc (rate), (double) std::numeric_limits<int>::min(), (double) std::numeric_limits<int>::max());
}

bool hasAudio (const SampleMapSampleDataPtr& data) noexcept
{
    return data != nullptr && data->holdsFrames();
}

// Moves the worker's clip points (taken from the file) to the region's, through the
// clip edits with the worker's snap function (it only clamps: snapping is off after
// a load) and loop mode, so the result keeps the clip-point invariants.
void applyRegionClipPoints (WaveformProcessingWorker& worker, const WaveformClipPoints& p)
{
    namespace edit = waveform_clip_editing;
    auto& points = worker.clipPoints;
    const auto snap = worker.makeSnapFn();

    edit::setSampleStart (points, p.sampleStart, worker.totalFrames, snap, worker.loopMode);
    edit::setSampleEnd (points, p.sampleEnd, worker.totalFrames, snap, worker.loopMode);

    // Without a loop of its own the region keeps the file's loop, which the two
    // calls above have moved inside the new clip. The region's loop is set as a whole:
    // point by point, its start would be limited by the end of the file's loop.
    if (p.loopStart >= 0 && p.loopEnd >= p.loopStart)
        edit::applyLoopSelection (points, p.loopStart, p.loopEnd, 0, snap, worker.loopMode);

    points.crossfadeLength = std::clamp<int64_t> (p.crossfadeLength, 0, edit::crossfadeLimit (points, worker.loopMode));

    const int64_t clipLength = std::max<int64_t> (0, points.sampleEnd - points.sampleStart);
    points.fadeInLength = std::clamp<int64_t> (p.fadeInLength, 0, clipLength);
    points.fadeOutLength = std::clamp<int64_t> (p.fadeOutLength, 0, clipLength);
}

// A position of the clip made relative to the written range, or -1 outside it.
int64_t relativeToRange (int64_t position, int64_t start, int64_t end) noexcept
{
    return position >= start && position <= end ? position - start : -1;
}

bool hasSupportedExtension (const juce::File& file)
{
    return corvane::hasFileExtensionBytes (file, ".wav;.aif;.aiff;.flac");
}

const char* const notSupportedAudioFile = "The file isn't a WAV, AIFF or FLAC file.";
} // namespace

bool isSupportedAudioFile (const juce::File& file)
{
    return hasSupportedExtension (file) && corvane::statusOf (file).existsAsFile();
}

std::optional<int> findMetadataInt (const juce::StringPairArray& metadata, std::span<const char* const> keyNames)
{
    return sample_file_metadata::findNote (metadata, keyNames);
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
    if (metadataMode != readFileMetadata)
    {
        WaveformClipPoints whole;
        whole.sampleStart = 0;
        whole.sampleEnd = std::max (numFrames, (int64_t) 1) - 1;
        info.clipPoints = whole;
        return;
    }

    const auto record = sample_file_metadata::read (metadata, numFrames);
    info.clipPoints = record.clipPoints;
    info.keyLow = record.keyLow;
    info.keyHigh = record.keyHigh;
    info.lowVelocity = record.lowVelocity;
    info.highVelocity = record.highVelocity;
    info.rootNote = record.rootNote;
    info.tune = record.tune;
    info.fineTune = record.fineTune;
    info.volume = record.volume;
    info.pan = record.pan;
    info.crossfadeCurve = record.crossfadeCurve;
    info.crossfadeHiCutStartHz = record.crossfadeHiCutStartHz;
    info.crossfadeHiCutCurveMode = record.crossfadeHiCutCurveMode;
    info.crossfadeHiCutCurve = record.crossfadeHiCutCurve;
}

std::optional<SampleMapImportedSampleInfo> readImportedSampleInfo (const juce::File& file,
                                                                   bool loadSampleData,
                                                                   ImportedAudioMetadataMode metadataMode,
                                                                   juce::String& error)
{
    // Another extension is refused before the file is opened.
    if (! hasSupportedExtension (file))
    {
        error = notSupportedAudioFile;
        return std::nullopt;
    }

    return readImportedSampleInfo (file, std::make_unique<corvane::RegularFileReader> (file), loadSampleData, metadataMode, error);
}

std::optional<SampleMapImportedSampleInfo> readImportedSampleInfo (const juce::File& file,
                                                                   std::unique_ptr<corvane::RegularFileReader> openedFile,
                                                                   bool loadSampleData,
                                                                   ImportedAudioMetadataMode metadataMode,
                                                                   juce::String& error)
{
    error.clear();

    // A folder or nothing at the path is no audio file. The opening answers that; only
    // a path that could not be opened is asked about again.
    if (! hasSupportedExtension (file) || openedFile == nullptr || openedFile->isFolder()
        || (! openedFile->wasOpened() && ! corvane::statusOf (file).existsAsFile()))
    {
        error = notSupportedAudioFile;
        return std::nullopt;
    }

    // Without the audio only the header and metadata chunks are read: the readers do
    // that in many small reads, which a buffer turns into a few. Decoding reads in
    // large blocks and takes the file stream as it is.
    auto opened = sample_file_reader::open (std::move (openedFile), ! loadSampleData, file);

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
    // The names the region shows and the project saves are made readable text: a
    // file name from disk may hold bytes that are not UTF-8 or a surrogate (ED A0 80),
    // which no project file can hold. The path keeps the name's bytes, so that the
    // file is still found.
    int replaced = 0;
    info.source.displayName = corvane::strict_utf8::cleaned (file.getFileNameWithoutExtension());
    info.fileName = corvane::strict_utf8::cleaned (file.getFileName(), &replaced);
    info.sampleRate = truncateRate (reader.sampleRate);
    info.numChannels = std::max (1, (int) reader.numChannels);
    info.warning = opened.warning;
    if (replaced > 0)
        info.warning = (info.warning.isEmpty() ? juce::String() : info.warning + " ") + "The file name of " + info.fileName
                       + " held characters that a project file can't hold, shown as \""
                       + juce::String::charToString ((juce::juce_wchar) 0xfffd) + "\".";

    fillFromMetadata (info, reader.metadataValues, reader.lengthInSamples, metadataMode);

    if (loadSampleData)
    {
        auto data = std::make_shared<SampleMapSampleData>();

        if (! sample_file_reader::readAllAtOwnDepth (*opened.reader, *data, error))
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

waveform_file_io::SaveRequest::MappingMetadata makeRegionMappingMetadata (const SampleMapRegion& region)
{
    waveform_file_io::SaveRequest::MappingMetadata m;
    m.keyLow = region.lowNote;
    m.keyHigh = region.highNote;
    m.lowVelocity = region.lowVelocity;
    m.highVelocity = region.highVelocity;
    m.rootNote = region.rootNote;
    m.tune = region.tune;
    m.fineTune = sample_map_limits::effectiveFineTune (region.fineTune, region.pitchCorrectionCents, region.pitchCorrectionEnabled);
    m.volume = region.volume;
    m.pan = region.pan;
    m.crossfadeCurve = region.crossfadeCurveId;
    m.crossfadeHiCutStartHz = region.crossfadeHiCutStartHz;
    m.crossfadeHiCutCurveMode = region.crossfadeHiCutCurveMode;
    m.crossfadeHiCutCurve = region.crossfadeHiCutCurve;
    return m;
}

bool ensureRegionSampleDataLoaded (SampleMapRegion& region)
{
    if (hasAudio (region.sampleData))
        return true;

    // Its path may name a whole parent file or a file that is not audio: nothing is
    // read for it until the project is opened again.
    if (sample_map_missing_audio::isMissing (region))
        return false;

    const auto file = SampleMapSourceFileResolver::getExistingFile (region.filePath);

    if (file == juce::File())
        return false;

    auto info = readImportedSampleInfo (file, true, readFileMetadata);

    if (! info.has_value() || ! hasAudio (info->sampleData))
        return false;

    region.sampleData = std::move (info->sampleData);

    if (! region.sourceClipPoints.has_value())
        region.sourceClipPoints = info->clipPoints;

    if (region.sampleRate < 1)
        region.sampleRate = info->sampleRate;

    return true;
}

bool saveRegionToFile (const SampleMapRegion& region, const juce::File& target, juce::String& error,
                       AtomicFileReplacement::Kind fileKind)
{
    error.clear();

    const auto audioFile = SampleMapSourceFileResolver::getRegionSourceFile (region.source, region.filePath);

    if (audioFile == juce::File())
    {
        error = "Couldn't find source file for " + region.name + ".";
        return false;
    }

    // One worker per save: it holds this sample only and goes with the call.
    WaveformProcessingWorker worker;

    if (! worker.loadFromFile (audioFile) || worker.sourceChannels.empty() || worker.totalFrames < 1)
    {
        error = "Couldn't load " + audioFile.getFileName() + ".";
        return false;
    }

    if (region.clipPointsOverride.has_value())
        applyRegionClipPoints (worker, *region.clipPointsOverride);
    else if (region.sourceClipPoints.has_value())
        applyRegionClipPoints (worker, *region.sourceClipPoints);

    // Channels and gain. Both changes are made before the one rebuild they need.
    const auto channelMode = static_cast<WaveformChannelMode> (worker.numChannels < 2 ? defaultChannelModeIdForChannelCount (worker.numChannels)
                                                                                      : region.channelModeId);
    const float gainDb = sample_map_limits::regionSaveGainDb.clamp (region.normalizeGainDb + region.processGainDb);
    bool rebuild = false;

    if (channelMode != worker.channelMode)
    {
        worker.channelMode = channelMode;
        rebuild = true;
    }

    if (std::abs (gainDb - worker.gainDb) > 0.001f)
    {
        worker.gainDb = gainDb;
        rebuild = true;
    }

    if (rebuild)
        worker.updateProcessedChannels();

    worker.crossfadeCurve = region.crossfadeCurveId;
    worker.crossfadeHiCutStartHz = sample_map_limits::hiCutStartHz.clamp (region.crossfadeHiCutStartHz);
    worker.crossfadeHiCutCurveMode = sample_map_limits::sanitiseHiCutCurveMode (region.crossfadeHiCutCurveMode);
    worker.crossfadeHiCutCurve = sample_map_limits::hiCutCurve.clamp (region.crossfadeHiCutCurve);

    // The range to write; loop, crossfade and fades count from its start.
    const auto& points = worker.clipPoints;
    const int64_t lastFrame = worker.totalFrames - 1;
    const int64_t start = std::clamp<int64_t> (points.sampleStart, 0, lastFrame);
    const int64_t end = std::clamp<int64_t> (points.sampleEnd, start, lastFrame);
    const int64_t loopStart = relativeToRange (points.loopStart, start, end);
    const int64_t loopEnd = relativeToRange (points.loopEnd, start, end);
    const int64_t crossfadeStart = loopStart < 0 ? -1 : std::max<int64_t> (0, loopStart - points.crossfadeLength);
    const int64_t fadeInLength = std::clamp<int64_t> (points.fadeInLength, 0, end - start);
    const int64_t fadeOutLength = std::clamp<int64_t> (points.fadeOutLength, 0, end - start);

    return worker.saveRangeToFile (target,
                                   start,
                                   end,
                                   loopStart,
                                   loopEnd,
                                   crossfadeStart,
                                   points.crossfadeLength,
                                   fadeInLength,
                                   fadeOutLength,
                                   makeRegionMappingMetadata (region),
                                   0, // keep the audio's own rate
                                   sample_map_limits::sampleFileBitDepth.defaultValue,
                                   sample_map_limits::flacCompressionLevel.defaultValue,
                                   error,
                                   fileKind);
}
} // namespace sample_map_file_operations
