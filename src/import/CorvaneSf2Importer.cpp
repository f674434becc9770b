#include "import/CorvaneSf2Importer.h"

#include "import/CorvaneSf2SampleWriter.h"
#include "import/CorvaneSf2Structure.h"
#include "import/CorvaneSf2ZoneWalk.h"
#include "model/SampleMapFileOperations.h"
#include "model/SampleMapModes.h"
#include "project/CorvaneImportedAudioCache.h"

#include <algorithm>
#include <limits>
#include <map>
#include <optional>
#include <vector>

namespace corvane::sf2_import
{
namespace
{
using namespace detail;

int addSaturating (int a, int b) noexcept
{
    const auto sum = (int64_t) a + b;
    return (int) std::clamp (sum, (int64_t) std::numeric_limits<int>::min(), (int64_t) std::numeric_limits<int>::max());
}

// Sets the zone's mapping, tuning and loop on an info read back from its cache file.
void applyZone (SampleMapImportedSampleInfo& info,
                const ZoneEmission& emission,
                const SampleHeader& header,
                int64_t numFrames)
{
    const auto& state = emission.state;

    info.keyLow = std::clamp (state.lowKey, 0, 127);
    info.keyHigh = std::clamp (state.highKey, *info.keyLow, 127);
    info.lowVelocity = std::clamp (state.lowVelocity, 0, 127);
    info.highVelocity = std::clamp (state.highVelocity, *info.lowVelocity, 127);
    info.rootNote = state.rootKey ? std::clamp (*state.rootKey, 0, 127) : (int) header.originalPitch;
    info.tune = state.coarseTune;
    info.fineTune = addSaturating (header.pitchCorrection, state.fineTune);
    info.volume = state.volume;
    info.pan = std::clamp (emission.panOverride.value_or (state.pan), -100, 100);

    if (! info.clipPoints)
    {
        WaveformClipPoints whole;
        whole.sampleEnd = std::max ((int64_t) 0, numFrames - 1);
        info.clipPoints = whole;
    }

    auto& clip = *info.clipPoints;
    clip.loopStart = -1;
    clip.loopEnd = -1;
    info.loopModeId.reset();

    const bool loopValid = header.start < header.end && header.start <= header.loopStart
                           && header.loopStart < header.loopEnd && header.loopEnd <= header.end;
    const bool loops = state.loop.value_or (loopValid);

    if (loops && loopValid)
    {
        const int64_t start = header.start;
        clip.loopStart = std::clamp ((int64_t) header.loopStart - start, clip.sampleStart, std::max (clip.sampleStart, clip.sampleEnd));
        const int64_t inclusiveEnd = header.loopEnd == header.start ? 0 : (int64_t) header.loopEnd - start - 1;
        clip.loopEnd = std::clamp (inclusiveEnd, clip.loopStart, std::max (clip.loopStart, clip.sampleEnd));
        info.loopModeId = static_cast<int> (corvane::LoopMode::forward);
    }
}

// One import: the bank, the cache folder and what this import has written so far.
class Import
{
public:
    Import (const juce::File& sf2File, Bytes fileBytes, const Bank& parsedBank)
        : file (sf2File), bytes (fileBytes), bank (parsedBank)
    {
    }

    // Writes (or reuses) the zone's cache file and appends its info. False with the
    // error when the walk must stop.
    bool emit (const ZoneEmission& emission, juce::Array<SampleMapImportedSampleInfo>& samples, juce::String& error)
    {
        SampleSource source;

        if (! locateSampleSource (bank, emission.sampleIndex, source, error))
            return false;

        const auto& header = bank.samples[(size_t) emission.sampleIndex];

        if (! ensureFolder (error))
            return false;

        const auto target = folder.getChildFile (imported_audio_cache::sanitiseStem (header.name) + "_"
                                                 + juce::String (emission.sampleIndex) + (source.isStereo() ? "_st" : "")
                                                 + ".wav");
        const auto key = target.getFullPathName();

        // A file's name fixes its content (sample index, and "_st" with the partner its
        // header links), so a sample reached again in this import is not written twice.
        auto found = written.find (key);

        if (found == written.end())
        {
            if (! writeSampleWav (bytes, bank, source, target, error))
                return false;

            imported_audio_cache::markCacheFileUsed (target);
            writtenFiles.push_back (target);
            found = written.emplace (key, readBack (target, source)).first;
        }

        if (! found->second.has_value())
            return true; // the file does not read back: no info, but no failure either

        auto info = *found->second;
        info.source.kind = static_cast<int> (SampleMapSourceKind::sf2Sample);
        info.source.sourceFilePath = file.getFullPathName();
        info.source.sourceId = juce::String (emission.sampleIndex);
        info.source.cacheFilePath = target.getFullPathName();
        info.source.displayName = target.getFileNameWithoutExtension();
        info.fileName = target.getFileName();
        info.groupName = bank.instruments[(size_t) emission.instrumentIndex].name;
        info.groupIndex = emission.instrumentIndex;

        applyZone (info, emission, header, source.numFrames);
        samples.add (std::move (info));
        return true;
    }

    // One maintenance pass for the whole import, sparing what it wrote.
    void runCacheMaintenance() const
    {
        if (writtenFiles.empty())
            return;

        imported_audio_cache::MaintenanceOptions options;
        options.sparedFiles = writtenFiles;
        imported_audio_cache::runMaintenance (options);
    }

private:
    // The info of a file just written, as the sample-file reader gives it with its
    // metadata ignored. The reader opens the file and reads its header; the audio is
    // then taken from the bank, which is exactly what decoding the file would give
    // (v * 256 read back as 24 bits is v / 32768), at a fraction of the cost. A file
    // that reads back otherwise than it was written is decoded in full instead.
    std::optional<SampleMapImportedSampleInfo> readBack (const juce::File& target, const SampleSource& source) const
    {
        namespace files = sample_map_file_operations;
        auto info = files::readImportedSampleInfo (target, false, files::ignoreFileMetadata);

        if (! info.has_value())
            return info;

        const bool asWritten = info->numChannels == source.numChannels && info->clipPoints.has_value()
                               && info->clipPoints->sampleEnd == source.numFrames - 1;

        if (! asWritten)
            return files::readImportedSampleInfo (target, true, files::ignoreFileMetadata);

        auto data = std::make_shared<SampleMapSampleData>();
        data->channels.resize ((size_t) source.numChannels);

        for (int channel = 0; channel < source.numChannels; ++channel)
        {
            auto& samples = data->channels[(size_t) channel];
            samples.resize ((size_t) source.numFrames);

            for (int64_t i = 0; i < source.numFrames; ++i)
                samples[(size_t) i] = (float) readSampleValue (bytes, bank, source.channelStart[(size_t) channel] + i) / 32768.0f;
        }

        info->sampleData = std::move (data);
        return info;
    }

    const juce::File& file;
    Bytes bytes;
    const Bank& bank;
    juce::File folder;
    std::map<juce::String, std::optional<SampleMapImportedSampleInfo>> written;
    std::vector<juce::File> writtenFiles;

    bool ensureFolder (juce::String& error)
    {
        if (folder.getFullPathName().isEmpty())
            folder = imported_audio_cache::getCacheDirectoryForSource (file);

        if (folder.getFullPathName().isEmpty() || ! (folder.isDirectory() || folder.createDirectory()))
        {
            folder = juce::File();
            error = "Couldn't create the imported audio folder.";
            return false;
        }

        return true;
    }
};
} // namespace

Result importFile (const juce::File& sf2File)
{
    Result result;

    // Chunk offsets are 32-bit; a larger file can't be addressed (nor sensibly held).
    juce::MemoryBlock block;

    if (! sf2File.existsAsFile() || sf2File.getSize() > (juce::int64) std::numeric_limits<int>::max()
        || ! sf2File.loadFileAsData (block))
    {
        result.error = "Couldn't read the SF2 file.";
        return result;
    }

    const Bytes bytes (static_cast<const uint8_t*> (block.getData()), block.getSize());
    Bank bank;

    if (! parseBank (bytes, bank, result.error))
        return result;

    auto walk = walkZones (bank);

    if (walk.error.isNotEmpty())
    {
        result.error = walk.error;
        return result;
    }

    Import import (sf2File, bytes, bank);

    for (const auto& emission : walk.emissions)
    {
        juce::String error;

        if (! import.emit (emission, result.samples, error))
        {
            result.error = error;
            break;
        }
    }

    import.runCacheMaintenance();

    if (result.error.isEmpty() && result.samples.isEmpty())
        result.error = "Couldn't import any playable regions from the SF2 file.";

    return result;
}
} // namespace corvane::sf2_import
