#include "import/CorvaneSf2Importer.h"

#include "import/CorvaneSf2SampleWriter.h"
#include "import/CorvaneSf2Structure.h"
#include "import/CorvaneSf2ZoneWalk.h"
#include "model/SampleMapFileOperations.h"
#include "model/SampleMapModes.h"
#include "model/files/RegularFile.h"
#include "project/CorvaneImportedAudioCache.h"

#include <algorithm>
#include <array>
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

// Sets the zone's mapping, tuning, sample points and loop on an info read back from
// its cache file. The file holds the whole sample (frame 0 is the header's start); the
// zone's address offsets move the clip and loop points within it.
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
        info.clipPoints = WaveformClipPoints {};

    auto& clip = *info.clipPoints;
    const int64_t lastFrame = std::max ((int64_t) 0, numFrames - 1);
    clip.sampleStart = std::clamp (state.startOffset, (int64_t) 0, lastFrame);
    clip.sampleEnd = std::clamp (lastFrame + state.endOffset, clip.sampleStart, lastFrame);
    clip.loopStart = -1;
    clip.loopEnd = -1;
    info.loopModeId.reset();

    // Loop points relative to the sample's first frame; the end is exclusive.
    const int64_t loopStart = (int64_t) header.loopStart - (int64_t) header.start + state.loopStartOffset;
    const int64_t loopEnd = (int64_t) header.loopEnd - (int64_t) header.start + state.loopEndOffset;
    const bool loopValid = clip.sampleStart <= loopStart && loopStart < loopEnd && loopEnd <= clip.sampleEnd + 1;

    if (state.loop && loopValid)
    {
        clip.loopStart = loopStart;
        clip.loopEnd = loopEnd - 1; // the format's exclusive end becomes the inclusive one
        info.loopModeId = static_cast<int> (corvane::LoopMode::forward);
    }
}

// Counts the zones whose pitch or mapping uses a generator the sample map has no field
// for, so the import can say what it left out.
struct UnmappedGenerators
{
    int scaleTuning = 0;
    int keynum = 0;
    int velocity = 0;

    void count (const ZoneState& state) noexcept
    {
        scaleTuning += state.scaleTuning != 100 ? 1 : 0;
        keynum += state.keynum.has_value() ? 1 : 0;
        velocity += state.velocity.has_value() ? 1 : 0;
    }

    juce::String describe() const
    {
        juce::StringArray lines;
        const auto line = [&lines] (int zones, const char* name, const char* effect)
        {
            if (zones > 0)
                lines.add (juce::String (zones) + (zones == 1 ? " zone sets " : " zones set ") + name
                           + ", which the sample map has no field for; " + effect + ".");
        };

        line (scaleTuning, "scaleTuning", "the regions follow the keys in semitones");
        line (keynum, "keynum", "the regions play at the key that is pressed");
        line (velocity, "velocity", "the regions play at the velocity that is played");
        return lines.joinIntoString ("\n");
    }
};

// One import: the bank, the cache folder and what this import has written so far.
class Import
{
public:
    Import (const juce::File& sf2File, const Bank& parsedBank)
        : file (sf2File), bank (parsedBank), input (sf2File)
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
            if (! readSampleData (source))
            {
                error = "The SF2 sample data is invalid.";
                return false;
            }

            if (! writeSampleWav (channelData(), source, target, error))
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
            samples.resize ((size_t) source.numFrames); // past a shorter channel's own frames: silence
            const auto* in = channels[(size_t) channel].data();
            const auto count = (size_t) source.channelFrames[(size_t) channel];

            for (size_t i = 0; i < count; ++i)
                samples[i] = (float) (int16_t) (uint16_t) (in[2 * i] | (in[2 * i + 1] << 8)) * (1.0f / 32768.0f);
        }

        info->sampleData = std::move (data);
        return info;
    }

    // Reads the 16-bit data of the source's channels from the file. The bank's sample
    // data is read one sample at a time, never held whole: an import's memory is the
    // converted audio it returns.
    bool readSampleData (const SampleSource& source)
    {
        for (int channel = 0; channel < source.numChannels; ++channel)
        {
            auto& data = channels[(size_t) channel];
            const auto size = (size_t) source.channelFrames[(size_t) channel] * 2;
            data.resize (size);

            if (! input.openedOk()
                || ! input.setPosition ((juce::int64) bank.sampleData.offset + (juce::int64) source.channelStart[(size_t) channel] * 2)
                || input.read (data.data(), (int) size) != (int) size)
                return false;
        }

        return true;
    }

    std::array<Bytes, 2> channelData() const { return { Bytes (channels[0]), Bytes (channels[1]) }; }

    const juce::File& file;
    const Bank& bank;
    juce::FileInputStream input;
    std::array<std::vector<uint8_t>, 2> channels; // of the sample being written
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

    if (sf2File.exists() && ! sf2File.isDirectory() && ! corvane::isRegularFile (sf2File))
    {
        result.error = "Couldn't read the SF2 file, because it isn't a regular file.";
        return result;
    }

    // The bank is mapped for reading its structure, which touches only the chunk
    // headers and the preset, instrument and sample lists; the sample data is read
    // later, one sample at a time. Chunk offsets are 32-bit; a larger file can't be
    // addressed.
    std::unique_ptr<juce::MemoryMappedFile> mapped;

    if (sf2File.existsAsFile() && sf2File.getSize() <= (juce::int64) std::numeric_limits<int>::max())
        mapped = std::make_unique<juce::MemoryMappedFile> (sf2File, juce::MemoryMappedFile::readOnly);

    const bool emptyFile = sf2File.existsAsFile() && sf2File.getSize() == 0;

    if (! emptyFile && (mapped == nullptr || mapped->getData() == nullptr))
    {
        result.error = "Couldn't read the SF2 file.";
        return result;
    }

    const Bytes bytes = emptyFile ? Bytes() : Bytes (static_cast<const uint8_t*> (mapped->getData()), mapped->getSize());
    Bank bank;

    if (! parseBank (bytes, bank, result.error))
        return result;

    auto walk = walkZones (bank);

    if (walk.error.isNotEmpty())
    {
        result.error = walk.error;
        return result;
    }

    mapped.reset(); // the structure is read; the sample data is read as it is needed
    Import import (sf2File, bank);
    UnmappedGenerators unmapped;

    for (const auto& emission : walk.emissions)
    {
        juce::String error;
        const auto before = result.samples.size();

        if (! import.emit (emission, result.samples, error))
        {
            result.error = error;
            break;
        }

        if (result.samples.size() > before)
            unmapped.count (emission.state);
    }

    import.runCacheMaintenance();

    if (result.error.isEmpty() && result.samples.isEmpty())
        result.error = "Couldn't import any playable regions from the SF2 file.";

    if (! result.samples.isEmpty())
        result.warnings = unmapped.describe();

    return result;
}
} // namespace corvane::sf2_import
