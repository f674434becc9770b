#include "import/CorvaneSf2Importer.h"

#include "import/CorvaneSf2SampleWriter.h"
#include "import/CorvaneSf2Structure.h"
#include "import/CorvaneSf2ZoneWalk.h"
#include "model/AtomicFileReplacement.h"
#include "model/FolderCreation.h"
#include "model/files/RegularFile.h"
#include "model/SampleMapFieldLimits.h"
#include "model/SampleMapFileOperations.h"
#include "model/SampleMapModes.h"
#include "project/CorvaneImportedAudioCache.h"

#include <algorithm>
#include <climits>
#include <array>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <map>
#include <memory>
#include <optional>
#include <unordered_map>
#include <vector>

namespace corvane::sf2_import
{
namespace
{
using namespace detail;

// The tuning of a zone as the map can hold it, at the same pitch where it can. The
// map's tune holds whole semitones in -48..48 and its fine tune -100..100 cents; what
// they cannot hold moves into the root key (a root one key lower plays a semitone
// higher), which stays in 0..127.
struct ZoneTuning
{
    int rootNote = 60;
    int tune = 0;
    int fineTune = 0;
    int semitonesLost = 0; // how far the zone still plays off its pitch (either way)
};

ZoneTuning tuningFor (int64_t root, int64_t coarse, int64_t fine)
{
    // Whole semitones of fine tune beyond the map's cents go to the coarse tune.
    if (! sample_map_limits::fineTuneCents.contains ((int) std::clamp<int64_t> (fine, INT_MIN, INT_MAX)))
    {
        coarse += fine / 100;
        fine -= fine / 100 * 100;
    }

    const int64_t keptCoarse = std::clamp<int64_t> (coarse, sample_map_limits::tune.minimum, sample_map_limits::tune.maximum);
    const int64_t wantedRoot = root - (coarse - keptCoarse);
    const int64_t keptRoot = std::clamp<int64_t> (wantedRoot, sample_map_limits::note.minimum, sample_map_limits::note.maximum);

    ZoneTuning t;
    t.rootNote = (int) keptRoot;
    t.tune = (int) keptCoarse;
    t.fineTune = (int) fine;
    t.semitonesLost = (int) std::min<int64_t> (std::abs (wantedRoot - keptRoot), INT_MAX);
    return t;
}

// Sets the zone's mapping, tuning, sample points and loop on an info read back from
// its cache file. The file holds the whole sample (frame 0 is the header's start); the
// zone's address offsets move the clip and loop points within it. Returns how many
// semitones off its pitch the zone still plays (tuningFor).
int applyZone (SampleMapImportedSampleInfo& info,
               const ZoneEmission& emission,
               const SampleHeader& header,
               int64_t numFrames)
{
    const auto& state = emission.state;

    info.keyLow = sample_map_limits::note.clamp (state.lowKey);
    info.keyHigh = std::clamp (state.highKey, *info.keyLow, sample_map_limits::note.maximum);
    info.lowVelocity = sample_map_limits::velocity.clamp (state.lowVelocity);
    info.highVelocity = std::clamp (state.highVelocity, *info.lowVelocity, sample_map_limits::velocity.maximum);
    // The root may lie anywhere in 0..127, also outside the zone's keys; a header pitch
    // above 127 (255 marks an unpitched sample, the rest are invalid) stands for 60.
    const int root = state.rootKey ? *state.rootKey : (header.originalPitch <= 127 ? (int) header.originalPitch : 60);
    const auto tuning = tuningFor (root, state.coarseTune, (int64_t) header.pitchCorrection + state.fineTune);
    info.rootNote = tuning.rootNote;
    info.tune = tuning.tune;
    info.fineTune = tuning.fineTune;
    info.volume = state.volume;
    info.pan = sample_map_limits::pan.clamp (emission.panOverride.value_or (state.pan));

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

    return tuning.semitonesLost;
}

// The layer's name: the instrument's, or for a further way the instrument is played,
// "<preset> - <instrument>" (just the one that is not blank when the other is).
juce::String layerName (const Bank& bank, const ImportLayer& layer)
{
    const auto& instrument = bank.instruments[(size_t) layer.instrumentIndex].name;

    if (! layer.presetIndex.has_value())
        return instrument;

    const auto& preset = bank.presets[(size_t) *layer.presetIndex].name;

    if (preset.isEmpty() || instrument.isEmpty())
        return preset + instrument;

    return preset + " - " + instrument;
}

// The bank's bytes without its sample data, at their offsets in the file: every chunk
// is read except the payloads of "smpl" and "sm24" in the "sdta" list, which stay zero
// (the system's zero pages: they take no memory) and are read later, one sample at a
// time. Bytes the walk does not reach, or that a file changing meanwhile no longer
// holds, also read as zero; the structure check then refuses what it must.
struct BankImage
{
    std::unique_ptr<uint8_t, decltype (&std::free)> data { nullptr, &std::free };
    size_t size = 0;
};

bool readBankImage (juce::FileInputStream& input, BankImage& image)
{
    const auto size = (int64_t) input.getTotalLength();
    image.size = (size_t) std::max ((int64_t) 0, size);
    image.data.reset (static_cast<uint8_t*> (std::calloc (std::max ((size_t) 1, image.size), 1)));

    if (image.data == nullptr)
        return false;

    const auto readRange = [&] (int64_t offset, int64_t length)
    {
        length = std::min (length, size - offset);
        if (offset < 0 || length <= 0 || ! input.setPosition (offset))
            return;
        input.read (image.data.get() + offset, (int) length);
    };

    const auto u32At = [&] (int64_t offset)
    {
        const auto* p = image.data.get() + offset;
        return (int64_t) ((uint32_t) p[0] | ((uint32_t) p[1] << 8) | ((uint32_t) p[2] << 16) | ((uint32_t) p[3] << 24));
    };

    const auto idAt = [&] (int64_t offset, const char* id)
    { return std::memcmp (image.data.get() + offset, id, 4) == 0; };

    readRange (0, 12);

    for (int64_t offset = 12; offset + 8 <= size;)
    {
        readRange (offset, 12); // the header and, for a list, its type
        const int64_t chunkSize = u32At (offset + 4);
        const int64_t end = std::min (size, offset + 8 + chunkSize);

        if (offset + 12 <= size && idAt (offset, "LIST") && idAt (offset + 8, "sdta"))
        {
            for (int64_t sub = offset + 12; sub + 8 <= end;)
            {
                readRange (sub, 8);
                const int64_t subSize = u32At (sub + 4);

                if (! idAt (sub, "smpl") && ! idAt (sub, "sm24"))
                    readRange (sub + 8, std::min (subSize, end - sub - 8));

                sub += 8 + subSize + (subSize & 1);
            }
        }
        else
        {
            readRange (offset + 8, end - offset - 8);
        }

        offset += 8 + chunkSize + (chunkSize & 1);
    }

    return true;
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

// Counts the zones whose initialAttenuation (centibels, the preset and instrument
// amounts summed) the region's volume can't hold as FluidSynth plays it. A sum below 0
// is held as the gain FluidSynth gives it (volumeOfAttenuation) up to the volume's
// +12 dB; beyond that the map plays it quieter than FluidSynth does. A sum FluidSynth
// plays more than the 60 dB down the volume reaches plays at -60 dB in the map.
struct AttenuationBeyondTheMap
{
    int belowZero = 0;
    int lowest = 0; // centibels
    int beyondVolume = 0;
    int deepest = 0; // centibels

    void count (const ZoneState& state) noexcept
    {
        if (fluidSynthGainOfAttenuation (state.attenuation) > heldGainDb + 0.05)
        {
            ++belowZero;
            lowest = std::min (lowest, state.attenuation);
        }
        else if (fluidSynthAttenuationDb (state.attenuation) > heldAttenuationDb + 0.05)
        {
            ++beyondVolume;
            deepest = std::max (deepest, state.attenuation);
        }
    }

    juce::String describe() const
    {
        juce::StringArray lines;
        const auto decibels = [] (double db)
        { return juce::String (db, std::abs (db - std::round (db)) < 0.05 ? 0 : 1); };

        if (belowZero > 0)
        {
            lines.add (juce::String (belowZero) + (belowZero == 1 ? " zone sums its" : " zones sum their")
                       + " initialAttenuation to below 0 cB (down to " + juce::String (lowest) + " cB), which FluidSynth plays up to "
                       + decibels (fluidSynthGainOfAttenuation (lowest)) + " dB louder; the sample map holds " + juce::String (heldGainDb)
                       + " dB of that.");
        }

        if (beyondVolume > 0)
        {
            const double deepestDb = fluidSynthAttenuationDb (deepest);
            lines.add (juce::String (beyondVolume) + (beyondVolume == 1 ? " zone sums its" : " zones sum their")
                       + " initialAttenuation to more than " + juce::String (heldCentibels) + " cB (up to " + juce::String (deepest)
                       + " cB), which FluidSynth plays up to " + decibels (deepestDb) + " dB down; the sample map plays it at -"
                       + juce::String (heldAttenuationDb) + " dB, up to " + decibels (deepestDb - heldAttenuationDb) + " dB louder.");
        }

        return lines.joinIntoString ("\n");
    }

private:
    static constexpr int heldAttenuationDb = -sample_map_limits::volume.minimum;
    static constexpr int heldCentibels = (int) (heldAttenuationDb * 10 / fluidSynthAttenuationFactor + 0.5); // 1500
    static constexpr int heldGainDb = sample_map_limits::volume.maximum;
};

// One import: the bank, the cache folder and what this import has written so far.
class Import
{
public:
    Import (const juce::File& sf2File, const Bank& parsedBank, const std::vector<ImportLayer>& walkLayers)
        : file (sf2File), bank (parsedBank), layers (walkLayers), input (sf2File)
    {
    }

    // Writes (or reuses) the zone's cache file and appends its info. False with the
    // error when the walk must stop.
    bool emit (const ZoneEmission& emission, juce::Array<SampleMapImportedSampleInfo>& samples, juce::String& error)
    {
        SampleSource source;

        if (! locateSampleSource (bank, emission.sampleIndex, source, error))
            return false;

        arrangeChannels (bank, emission, source);
        const auto& header = bank.samples[(size_t) emission.sampleIndex];

        if (! ensureFolder (error))
            return false;

        const bool swapped = source.isStereo() && emission.channels == PairChannels::swapped;
        // A file's name fixes its content (sample index, and "_st" with the partner its
        // header links, "_sx" with the two the other way round), so a sample reached
        // again in this import is not written twice.
        const auto key = (int64_t) emission.sampleIndex * 3 + (swapped ? 2 : (source.isStereo() ? 1 : 0));
        auto found = written.find (key);

        if (found == written.end())
        {
            const auto target = folder.getChildFile (imported_audio_cache::sanitiseStem (header.name) + "_"
                                                     + juce::String (emission.sampleIndex)
                                                     + (swapped ? "_sx" : (source.isStereo() ? "_st" : "")) + ".wav");

            if (! readSampleData (source))
            {
                error = "The SF2 sample data is invalid.";
                return false;
            }

            // The bank's own depth: 16-bit, or 24-bit for a bank with low bytes (which the
            // import leaves out, so each value keeps a zero low byte there).
            if (! writeSampleWav (channelData(), source, bank.hasSampleLowBytes ? 24 : 16, target, error))
                return false;

            // Just written, the file carries the time of its use already: the cache
            // keeps what was used last, and this import spares it besides.
            writtenFiles.push_back (target);

            // The file's own texts are made here, once: every zone that plays the file
            // shares them (a bank's zones reach each sample many times over).
            auto readInfo = readBack (target);
            if (readInfo.has_value())
            {
                readInfo->source.kind = static_cast<int> (SampleMapSourceKind::sf2Sample);
                readInfo->source.sourceFilePath = file.getFullPathName();
                readInfo->source.sourceId = juce::String (emission.sampleIndex);
                readInfo->source.cacheFilePath = target.getFullPathName();
                readInfo->source.displayName = target.getFileNameWithoutExtension();
                readInfo->fileName = target.getFileName();
            }
            found = written.emplace (key, std::move (readInfo)).first;
        }

        if (! found->second.has_value())
            return true; // the file does not read back: no info, but no failure either

        auto info = *found->second;
        const auto& layer = layers[(size_t) emission.layer];
        info.groupName = layerName (bank, layer);
        info.groupIndex = layer.groupIndex;

        if (const int lost = applyZone (info, emission, header, source.numFrames); lost > 0)
        {
            ++zonesOffPitch;
            mostSemitonesOff = std::max (mostSemitonesOff, lost);
        }

        samples.add (std::move (info));
        return true;
    }

    // The sentence saying which zones are tuned further than the map can follow, or empty.
    juce::String describeTuningLost() const
    {
        if (zonesOffPitch == 0)
            return {};

        return juce::String (zonesOffPitch) + (zonesOffPitch == 1 ? " zone is" : " zones are")
               + " tuned further than a root key in 0..127 and a tune of -48..48 semitones can reach; "
               + (zonesOffPitch == 1 ? "it plays " : "they play up to ") + juce::String (mostSemitonesOff)
               + (mostSemitonesOff == 1 ? " semitone" : " semitones") + (zonesOffPitch == 1 ? " off its pitch." : " off their pitch.");
    }

    // One maintenance pass for the whole import, sparing what it wrote. Returns the
    // sentence that says the cache was refused, or empty.
    // The most bytes of sample audio this import has held at once.
    std::size_t getPeakAudioBytes() const noexcept { return peakAudioBytes; }

    juce::String runCacheMaintenance() const
    {
        if (writtenFiles.empty())
            return {};

        imported_audio_cache::MaintenanceOptions options;
        options.sparedFiles = writtenFiles;
        return imported_audio_cache::runMaintenance (options).refusal;
    }

private:
    // A side that plays alone keeps only its own channel; a swapped pair puts the left
    // sample on the right channel.
    static void arrangeChannels (const Bank& bank, const ZoneEmission& emission, SampleSource& source) noexcept
    {
        if (! source.isStereo() || emission.channels == PairChannels::linked)
            return;

        if (emission.channels == PairChannels::swapped)
        {
            std::swap (source.channelStart[0], source.channelStart[1]);
            std::swap (source.channelFrames[0], source.channelFrames[1]);
            return;
        }

        // Locating puts the left sample first.
        const size_t own = sampleTypeOf (bank.samples[(size_t) emission.sampleIndex]) == sampleTypeRight ? 1 : 0;
        source.channelStart[0] = source.channelStart[own];
        source.channelFrames[0] = source.channelFrames[own];
        source.numFrames = source.channelFrames[0];
        source.numChannels = 1;
        source.partnerIndex.reset();
    }

    // The info of a file just written, as the sample-file reader gives it with its
    // metadata ignored and without its audio: the reader opens the file and reads its
    // header only. The audio is read from the file when a region first needs it (the
    // file holds each 16-bit value v as it is, or as the 24-bit v * 256; either reads
    // as v / 32768), so the import never holds a decoded copy of the bank.
    static std::optional<SampleMapImportedSampleInfo> readBack (const juce::File& target)
    {
        namespace files = sample_map_file_operations;
        return files::readImportedSampleInfo (target, false, files::ignoreFileMetadata);
    }

    // Reads the 16-bit data of the source's channels from the file. The bank's sample
    // data is read one sample (or linked pair) at a time into buffers that are reused,
    // never held whole: they are all the audio an import holds.
    bool readSampleData (const SampleSource& source)
    {
        for (int channel = 0; channel < source.numChannels; ++channel)
        {
            auto& data = channels[(size_t) channel];
            const auto size = (size_t) source.channelFrames[(size_t) channel] * 2;
            data.reserve (size); // exactly: a buffer grows to the largest sample, no further
            data.resize (size);

            if (! input.openedOk()
                || ! input.setPosition ((juce::int64) bank.sampleData.offset + (juce::int64) source.channelStart[(size_t) channel] * 2)
                || input.read (data.data(), (int) size) != (int) size)
                return false;
        }

        peakAudioBytes = std::max (peakAudioBytes, channels[0].capacity() + channels[1].capacity());
        return true;
    }

    std::array<Bytes, 2> channelData() const { return { Bytes (channels[0]), Bytes (channels[1]) }; }

    const juce::File& file;
    const Bank& bank;
    const std::vector<ImportLayer>& layers;
    juce::FileInputStream input;
    std::array<std::vector<uint8_t>, 2> channels; // of the sample being written
    std::size_t peakAudioBytes = 0;
    juce::File folder;
    // The cache folder's stale temporary files are removed once for the whole import,
    // not once for each file written into it.
    std::optional<AtomicFileReplacement::FolderSweep> folderSweep;
    // By sample index times three, plus one for a stereo file, two for a swapped one.
    std::unordered_map<int64_t, std::optional<SampleMapImportedSampleInfo>> written;
    std::vector<juce::File> writtenFiles;
    int zonesOffPitch = 0;
    int mostSemitonesOff = 0;

    bool ensureFolder (juce::String& error)
    {
        if (folder.getFullPathName().isEmpty())
            folder = imported_audio_cache::getCacheDirectoryForSource (file);

        if (! folder_creation::ensureFolder (folder))
        {
            folder = juce::File();
            error = "Couldn't create the imported audio folder.";
            return false;
        }

        if (! folderSweep.has_value())
            folderSweep.emplace (folder);

        return true;
    }
};
} // namespace

Result importFile (const juce::File& sf2File, const import_progress::Progress& progress)
{
    Result result;

    if (sf2File.exists() && ! sf2File.isDirectory() && ! corvane::isRegularFile (sf2File))
    {
        result.error = "Couldn't read the SF2 file, because it isn't a regular file.";
        return result;
    }

    // Chunk offsets are 32-bit; a larger file can't be addressed.
    BankImage image;
    juce::FileInputStream input (sf2File);

    if (! sf2File.existsAsFile() || ! input.openedOk() || input.getTotalLength() > (juce::int64) std::numeric_limits<int>::max()
        || ! readBankImage (input, image))
    {
        result.error = "Couldn't read the SF2 file.";
        return result;
    }

    const Bytes bytes (image.data.get(), image.size);
    Bank bank;

    if (! parseBank (bytes, bank, result.error))
        return result;

    auto walk = walkZones (bank);

    if (walk.error.isNotEmpty())
    {
        result.error = walk.error;
        return result;
    }

    Import import (sf2File, bank, walk.layers);
    UnmappedGenerators unmapped;
    AttenuationBeyondTheMap attenuation;
    result.samples.ensureStorageAllocated ((int) std::min (walk.emissions.size(), maxZoneEmissions));
    import_progress::Steps steps (progress, walk.emissions.size());
    std::size_t emitted = 0;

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
        {
            unmapped.count (emission.state);
            attenuation.count (emission.state);
        }

        // Between zones only: the zone's cache file is whole by now.
        if (! steps.itemDone (++emitted))
        {
            Result cancelled;
            cancelled.cancelled = true;
            return cancelled;
        }
    }

    const auto cacheRefusal = import.runCacheMaintenance();
    result.peakAudioBytes = import.getPeakAudioBytes();

    if (result.error.isEmpty() && result.samples.isEmpty())
        result.error = "Couldn't import any playable regions from the SF2 file.";

    if (! result.samples.isEmpty())
    {
        juce::StringArray warnings;
        warnings.add (unmapped.describe());
        warnings.add (attenuation.describe());
        warnings.add (import.describeTuningLost());
        warnings.add (cacheRefusal);
        warnings.removeEmptyStrings();
        result.warnings = warnings.joinIntoString ("\n");
    }

    return result;
}
} // namespace corvane::sf2_import
