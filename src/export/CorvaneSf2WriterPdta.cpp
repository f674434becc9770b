// The preset data of a written bank: the "pdta" list with its one preset, one
// instrument per layer and one zone per SoundFont sample.

#include "export/CorvaneSf2Writer.h"

#include "model/SampleMapFieldLimits.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <unordered_map>
#include <unordered_set>

namespace
{
using SampleList = std::vector<CorvaneSf2Writer::SoundFontSampleData>;

// SoundFont 2.01 generator numbers.
namespace generator
{
constexpr uint16_t pan = 17;
constexpr uint16_t attackVolEnv = 34;
constexpr uint16_t holdVolEnv = 35;
constexpr uint16_t decayVolEnv = 36;
constexpr uint16_t sustainVolEnv = 37;
constexpr uint16_t releaseVolEnv = 38;
constexpr uint16_t instrument = 41;
constexpr uint16_t keyRange = 43;
constexpr uint16_t velRange = 44;
constexpr uint16_t initialAttenuation = 48;
constexpr uint16_t coarseTune = 51;
constexpr uint16_t fineTune = 52;
constexpr uint16_t sampleID = 53;
constexpr uint16_t sampleModes = 54;
constexpr uint16_t overridingRootKey = 58;
} // namespace generator

// Note-on velocity, general controller, negative, unipolar, concave: the source of the
// velocity-to-attenuation modulator.
constexpr uint16_t velocityModulatorSource = 0x0502;

constexpr int64_t maxIndex = std::numeric_limits<uint16_t>::max();

// One instrument: the samples of one layer id, in list order.
struct LayerInfo
{
    int layerId = 0;
    juce::String name;
    std::vector<int> sampleIndices;
};

// One per distinct layer id, in the order each id first occurs. Linear in the samples.
std::vector<LayerInfo> gatherLayers (const SampleList& samples)
{
    std::vector<LayerInfo> layers;
    std::unordered_map<int, size_t> layerOfId;

    for (size_t i = 0; i < samples.size(); ++i)
    {
        const auto& sample = samples[i];
        const auto [found, isNew] = layerOfId.try_emplace (sample.layerId, layers.size());

        if (isNew)
            layers.push_back ({ sample.layerId, sample.layerName, {} });

        layers[found->second].sampleIndices.push_back ((int) i);
    }

    return layers;
}

// The largest INFO list: ifil, isng and an INAM text of 256 bytes.
constexpr int64_t largestInfoListBytes = 12 + (8 + 4) + (8 + 8) + (8 + 256);

// Record counts and sizes of a bank.
struct Tally
{
    int64_t layers = 0, samples = 0, instrumentGenerators = 0;
    uint64_t points = 0;
};

CorvaneSf2Writer::PdtaCounts countsOf (int instrumentVolumeDb, const Tally& tally)
{
    CorvaneSf2Writer::PdtaCounts counts;
    counts.layers = tally.layers;
    counts.samples = tally.samples;
    counts.presetGenerators = counts.layers * (instrumentVolumeDb < 0 ? 2 : 1);
    counts.instrumentBags = counts.layers + counts.samples;
    counts.instrumentGenerators = 5 * counts.layers + tally.instrumentGenerators;

    const int64_t L = counts.layers, S = counts.samples;
    counts.bytes = 12 + 9 * 8                               // list header and type, nine sub-chunk headers
                   + 38 * 2                                 // phdr
                   + 4 * (L + 1)                            // pbag
                   + 10                                     // pmod
                   + 4 * (counts.presetGenerators + 1)      // pgen
                   + 22 * (L + 1)                           // inst
                   + 4 * (counts.instrumentBags + 1)        // ibag
                   + 10 * (L + 1)                           // imod
                   + 4 * (counts.instrumentGenerators + 1)  // igen
                   + 46 * (S + 1);                          // shdr
    return counts;
}

// Sample indices (links, sample IDs) and every bag, generator and modulator index are
// 16-bit; a terminal record holds the count of the records before it. Sizes are 32-bit.
CorvaneSf2Writer::Limit limitOf (int instrumentVolumeDb, const Tally& tally, int64_t infoListBytes)
{
    using Limit = CorvaneSf2Writer::Limit;
    const auto counts = countsOf (instrumentVolumeDb, tally);

    if (counts.samples > maxIndex)
        return Limit::samples;

    if (counts.layers > maxIndex || counts.presetGenerators > maxIndex || counts.instrumentBags > maxIndex
        || counts.instrumentGenerators > maxIndex)
        return Limit::zones;

    if (tally.points > std::numeric_limits<uint32_t>::max())
        return Limit::fileSize;

    // RIFF size: "sfbk", the INFO list, the sdta list (12 + 8 + the points), the pdta list.
    const auto riffSize = 4 + (uint64_t) infoListBytes + 20 + 2 * tally.points + (uint64_t) counts.bytes;
    return riffSize > std::numeric_limits<uint32_t>::max() ? Limit::fileSize : Limit::none;
}

// Nearest integer, a tie going to the even one (independent of the floating-point
// rounding mode).
int roundHalfToEven (double value) noexcept
{
    const double floor = std::floor (value);
    const double fraction = value - floor;

    if (fraction > 0.5 || (fraction == 0.5 && std::fmod (floor, 2.0) != 0.0))
        return (int) (floor + 1.0);

    return (int) floor;
}

int presetAttenuation (int instrumentVolumeDb) noexcept
{
    return -10 * std::max (instrumentVolumeDb, -60);
}

int zoneAttenuation (int volumeDb) noexcept
{
    return (int) std::clamp ((int64_t) volumeDb * -10, (int64_t) 0, (int64_t) 1440);
}

// The generators of one sample's zone: the two ranges, pan and attenuation, the sample
// ID, the three pitch generators when written, and the sample mode when it loops.
int zoneGeneratorCount (bool writesPitchGenerators, bool looped) noexcept
{
    return 4 + 1 + (writesPitchGenerators ? 3 : 0) + (looped ? 1 : 0);
}

int sampleZoneGeneratorCount (const CorvaneSf2Writer::SoundFontSampleData& sample) noexcept
{
    return zoneGeneratorCount (sample.writesPitchGenerators, sample.looped);
}

uint16_t rangeAmount (int low, int high) noexcept
{
    return (uint16_t) (sample_map_limits::note.clamp (low) | (sample_map_limits::note.clamp (high) << 8));
}

struct Records
{
    juce::MemoryOutputStream out;
    int count = 0;

    void bag (int generatorIndex, int modulatorIndex)
    {
        out.writeShort ((short) generatorIndex);
        out.writeShort ((short) modulatorIndex);
        ++count;
    }

    void gen (uint16_t op, int amount)
    {
        out.writeShort ((short) op);
        out.writeShort ((short) (uint16_t) amount);
        ++count;
    }

    void terminalGen() { out.writeInt (0); }
};

void appendChunk (juce::MemoryOutputStream& list, const char* id, const juce::MemoryOutputStream& records)
{
    list.write (id, 4);
    list.writeInt ((int) records.getDataSize());
    list.write (records.getData(), records.getDataSize()); // every record has an even size
}
} // namespace

//==============================================================================
int CorvaneSf2Writer::envelopeTimeToTimecents (int milliseconds) noexcept
{
    milliseconds = sample_map_limits::envelopeTimeMs.clamp (milliseconds);

    if (milliseconds == 0)
        return -12000;

    const double seconds = std::max (milliseconds / 1000.0, 0.001);
    return roundHalfToEven (1200.0 * std::log2 (seconds));
}

int CorvaneSf2Writer::sustainPercentToCentibels (int percent) noexcept
{
    percent = sample_map_limits::sustainPercent.clamp (percent);

    if (percent == 100)
        return 0;

    if (percent == 0)
        return 1000;

    const float centibels = -200.0f * std::log10 ((float) percent / 100.0f); // single precision
    return roundHalfToEven ((double) centibels);
}

int CorvaneSf2Writer::velocityModulatorAmount (float velocitySensitivityDb) noexcept
{
    if (! (velocitySensitivityDb <= 0.0f)) // above 0, or not a number
        return 0;

    return roundHalfToEven (10.0 * std::min (96.0, -(double) velocitySensitivityDb));
}

int CorvaneSf2Writer::zonePan (int pan, uint16_t sampleType) noexcept
{
    const int v = 5 * sample_map_limits::pan.clamp (pan);

    if (sampleType == rightSample)
        return std::min (v, 0) + 500;

    if (sampleType == leftSample)
        return std::max (v, 0) - 500;

    return v;
}

namespace
{
Tally tallyOf (const SampleList& samples, uint64_t totalPoints)
{
    Tally tally;
    std::unordered_set<int> layerIds;

    for (const auto& sample : samples)
    {
        layerIds.insert (sample.layerId);
        tally.instrumentGenerators += sampleZoneGeneratorCount (sample);
    }

    tally.layers = (int64_t) layerIds.size();
    tally.samples = (int64_t) samples.size();
    tally.points = totalPoints;
    return tally;
}
} // namespace

CorvaneSf2Writer::PdtaCounts CorvaneSf2Writer::countPdtaRecords (int instrumentVolumeDb, const std::vector<SoundFontSampleData>& samples)
{
    return countsOf (instrumentVolumeDb, tallyOf (samples, 0));
}

juce::String CorvaneSf2Writer::checkFormatLimits (int instrumentVolumeDb,
                                                  const std::vector<SoundFontSampleData>& samples,
                                                  int64_t infoListBytes,
                                                  uint64_t totalPoints)
{
    return describeLimit (limitOf (instrumentVolumeDb, tallyOf (samples, totalPoints), infoListBytes));
}

CorvaneSf2Writer::Limit CorvaneSf2Writer::findPlannedLimit (int instrumentVolumeDb, const std::vector<PlannedRegion>& regions)
{
    Tally tally;
    std::unordered_set<int> layerIds;

    for (const auto& region : regions)
    {
        layerIds.insert (region.layerId);

        // The writer's samples: one a channel, at least 48 points each and 46 zero
        // points after them; every zone carries its pitch generators.
        const auto channels = (int64_t) std::clamp (region.numChannels, 1, 2);
        const auto ownPoints = (uint64_t) std::max (region.frames, (int64_t) minimumSamplePoints);
        tally.samples += channels;
        tally.instrumentGenerators += channels * zoneGeneratorCount (true, region.looped);
        if (! region.sharesAudio)
            tally.points += (uint64_t) channels * (ownPoints + (uint64_t) trailingZeroPoints);
    }

    tally.layers = (int64_t) layerIds.size();
    return limitOf (instrumentVolumeDb, tally, largestInfoListBytes);
}

juce::String CorvaneSf2Writer::describeLimit (Limit limit, const juce::String& layerName)
{
    if (limit == Limit::none)
        return {};

    if (layerName.isEmpty())
        return limit == Limit::samples ? tooManySamplesError : limit == Limit::zones ? tooManyZonesError : tooLargeError;

    const auto what = limit == Limit::samples ? "more than 65535 samples, more than one SoundFont 2 file can address."
                      : limit == Limit::zones ? "more than 65535 zones or generators, more than one SoundFont 2 file can address."
                                              : "more than the 4 GB one SoundFont 2 file can hold.";
    return "The layer \"" + layerName + "\" alone would need " + what;
}

juce::MemoryBlock CorvaneSf2Writer::buildPdtaList (const juce::String& bankName,
                                                   const SampleMapInstrumentEnvelopeSettings& envelope,
                                                   int instrumentVolumeDb,
                                                   float velocitySensitivityDb,
                                                   bool drumsPercussionMode,
                                                   const std::vector<SoundFontSampleData>& samples)
{
    const auto layers = gatherLayers (samples);
    const int numLayers = (int) layers.size();
    const short bank = drumsPercussionMode ? 128 : 0;

    // Preset header, its zones (one per instrument) and the terminal records.
    juce::MemoryOutputStream phdr;
    const auto presetHeader = [&] (const juce::String& name, int bagIndex)
    {
        appendFixedString (phdr, name, 20);
        phdr.writeShort (0);    // preset number
        phdr.writeShort (bank); // 128: the percussion bank
        phdr.writeShort ((short) bagIndex);
        phdr.writeInt (0); // library
        phdr.writeInt (0); // genre
        phdr.writeInt (0); // morphology
    };

    presetHeader (makeSoundFontAsciiLabel (bankName, "Corvane"), 0);

    Records pbag, pgen;

    for (int k = 0; k < numLayers; ++k)
    {
        pbag.bag (pgen.count, 0);

        if (instrumentVolumeDb < 0)
            pgen.gen (generator::initialAttenuation, presetAttenuation (instrumentVolumeDb));

        pgen.gen (generator::instrument, k);
    }

    presetHeader ("EOP", numLayers);
    pbag.bag (pgen.count, 0);
    pgen.terminalGen();

    juce::MemoryOutputStream pmod;
    pmod.writeRepeatedByte (0, 10); // presets carry no modulators

    // Instruments: a global zone with the envelope and the velocity modulator, then one
    // zone per sample.
    juce::MemoryOutputStream inst, imod;
    Records ibag, igen;
    const int modulatorAmount = velocityModulatorAmount (velocitySensitivityDb);

    for (int k = 0; k < numLayers; ++k)
    {
        const auto& layer = layers[(size_t) k];
        appendFixedString (inst, makeSoundFontAsciiLabel (layer.name, "Layer"), 20);
        inst.writeShort ((short) ibag.count);

        ibag.bag (igen.count, k);
        igen.gen (generator::attackVolEnv, envelopeTimeToTimecents (envelope.attackMs));
        igen.gen (generator::holdVolEnv, envelopeTimeToTimecents (envelope.holdMs));
        igen.gen (generator::decayVolEnv, envelopeTimeToTimecents (envelope.decayMs));
        igen.gen (generator::sustainVolEnv, sustainPercentToCentibels (envelope.sustainPercent));
        igen.gen (generator::releaseVolEnv, envelopeTimeToTimecents (envelope.releaseMs));

        imod.writeShort ((short) velocityModulatorSource);
        imod.writeShort ((short) generator::initialAttenuation);
        imod.writeShort ((short) modulatorAmount);
        imod.writeShort (0); // amount source
        imod.writeShort (0); // transform

        for (const int j : layer.sampleIndices)
        {
            const auto& sample = samples[(size_t) j];
            ibag.bag (igen.count, k + 1);
            igen.gen (generator::keyRange, rangeAmount (sample.lowKey, sample.highKey));
            igen.gen (generator::velRange, rangeAmount (sample.lowVelocity, sample.highVelocity));

            if (sample.writesPitchGenerators)
            {
                igen.gen (generator::overridingRootKey, sample_map_limits::note.clamp (sample.rootKey));
                igen.gen (generator::coarseTune, std::clamp (sample.tune, -120, 120));
                igen.gen (generator::fineTune, std::clamp (sample.fineTune, -99, 99));
            }

            igen.gen (generator::pan, zonePan (sample.pan, sample.sampleType));
            igen.gen (generator::initialAttenuation, zoneAttenuation (sample.volume));

            if (sample.looped)
                igen.gen (generator::sampleModes, 1); // loops continuously

            igen.gen (generator::sampleID, j);
        }
    }

    appendFixedString (inst, "EOI", 20);
    inst.writeShort ((short) ibag.count);
    ibag.bag (igen.count, numLayers);
    igen.terminalGen();
    imod.writeRepeatedByte (0, 10);

    // Sample headers.
    juce::MemoryOutputStream shdr;

    for (const auto& sample : samples)
    {
        appendFixedString (shdr, sample.name, 20);
        shdr.writeInt ((int) sample.start);
        shdr.writeInt ((int) sample.end);
        shdr.writeInt ((int) sample.startLoop);
        shdr.writeInt ((int) sample.endLoop);
        shdr.writeInt (sample.sampleRate);
        shdr.writeByte ((char) sample_map_limits::note.clamp (sample.rootKey));
        shdr.writeByte (0); // pitch correction
        shdr.writeShort ((short) sample.sampleLink);
        shdr.writeShort ((short) sample.sampleType);
    }

    appendFixedString (shdr, "EOS", 20);
    shdr.writeRepeatedByte (0, 26);

    juce::MemoryOutputStream body;
    body.write ("pdta", 4);
    appendChunk (body, "phdr", phdr);
    appendChunk (body, "pbag", pbag.out);
    appendChunk (body, "pmod", pmod);
    appendChunk (body, "pgen", pgen.out);
    appendChunk (body, "inst", inst);
    appendChunk (body, "ibag", ibag.out);
    appendChunk (body, "imod", imod);
    appendChunk (body, "igen", igen.out);
    appendChunk (body, "shdr", shdr);

    juce::MemoryOutputStream list;
    list.write ("LIST", 4);
    list.writeInt ((int) body.getDataSize());
    list.write (body.getData(), body.getDataSize());
    return list.getMemoryBlock();
}
