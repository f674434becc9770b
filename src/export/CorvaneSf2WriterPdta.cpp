// The preset data of a written bank: the "pdta" list with its one preset, one
// instrument per distinct way a layer plays its zones, one zone per sample a region
// plays, and one sample header per distinct sample.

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

// Sources of the velocity-to-attenuation modulators: note-on velocity, a general
// controller, unipolar; concave and negative (the format's default modulator), linear
// and negative, linear and positive.
constexpr uint16_t concaveFallingVelocity = 0x0502;
constexpr uint16_t linearFallingVelocity = 0x0102;
constexpr uint16_t linearRisingVelocity = 0x0002;

// The players a bank meets (FluidSynth, and the sound cards the format was made for)
// read every initialAttenuation amount at 0.4 of its centibels: 25 of them play as 1 dB.
// A modulator's amount they read in plain centibels.
constexpr int centibelsPerPlayedDecibel = 25;

// The deepest initialAttenuation a zone is written with: the map's -60 dB, 1500 cB as
// the players read them. The format's text gives 1440 cB as a generator's limit, which
// FluidSynth does not hold an amount to; a player that does plays -58 to -60 dB at
// -57.6 dB.
constexpr int mostAttenuation = 1500;

constexpr int64_t maxIndex = std::numeric_limits<uint16_t>::max();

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

// The amount a level below 0 dB is written with: played at that level, down to -60 dB;
// 0 at or above 0 dB.
int attenuationOfLevel (int64_t decibels) noexcept
{
    return (int) std::clamp (decibels * -centibelsPerPlayedDecibel, (int64_t) 0, (int64_t) mostAttenuation);
}

// The preset zones' attenuation of the instrument volume.
int presetAttenuation (int instrumentVolumeDb) noexcept
{
    return attenuationOfLevel (instrumentVolumeDb);
}

int zoneAttenuation (int volumeDb) noexcept
{
    return attenuationOfLevel (volumeDb);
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

std::vector<CorvaneSf2Writer::Modulator> CorvaneSf2Writer::velocityModulators (float velocitySensitivityDb)
{
    const int amount = velocityModulatorAmount (velocitySensitivityDb);

    // SoundFont's own response: its default modulator, as the format defines it.
    if (velocitySensitivityDb <= soundFontDefaultVelocityDb)
        return { { concaveFallingVelocity, generator::initialAttenuation, amount } };

    // The map's response, linear in decibels: velocity v plays amount x (1 - v / 127)
    // centibels down. FluidSynth reads a velocity source as v / 128, so a falling source
    // of that amount gives amount x (1 - v / 128); a rising one of -amount / 127 takes
    // the difference away, leaving amount x (1 - v / 127) at every velocity. The
    // default modulator, which would add its concave curve, is switched off by one of
    // its own identity with the amount 0.
    return { { concaveFallingVelocity, generator::initialAttenuation, 0 },
             { linearFallingVelocity, generator::initialAttenuation, amount },
             { linearRisingVelocity, generator::initialAttenuation, -roundHalfToEven (amount / 127.0) } };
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
using Writer = CorvaneSf2Writer;

// The values one zone writes, clamped as the file holds them.
struct ZoneValues
{
    int header = 0; // the sample header it plays
    uint16_t keyRange = 0, velRange = 0;
    int root = 60; // overriding root key
    int coarse = 0, fine = 0, pan = 0, attenuation = 0;
    bool pitch = true; // writes root key and tuning
    bool looped = false;
};

constexpr uint16_t fullRange = 127 << 8; // 0..127, the format's default range

// The layers in the order their ids first occur, each with its zones (entries of the
// sample list) in list order.
struct LayerInfo
{
    int layerId = 0;
    juce::String name;
    std::vector<int> entries;
};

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

        layers[found->second].entries.push_back ((int) i);
    }

    return layers;
}

// The entry whose header (and points) an entry plays: itself, or the earlier entry it
// names. A name that does not point to an earlier entry with a header of its own
// counts as none.
int headerOwnerOf (const SampleList& samples, int entry) noexcept
{
    const int owner = samples[(size_t) entry].headerOf;

    if (owner >= 0 && owner < entry && samples[(size_t) owner].headerOf < 0)
        return owner;

    return entry;
}

// One instrument: the zones of the first layer that plays them, and the layers whose
// zones come out the same after constant offsets, which their preset zones add.
struct Offsets
{
    int coarse = 0, fine = 0, pan = 0, attenuation = 0;
};

struct Instrument
{
    size_t baseLayer = 0;
    std::vector<ZoneValues> zones;
};

// The zones of one layer compared without the offsets a preset zone can add: the
// differences of the additive values to the first zone's.
std::vector<int> shapeOf (const std::vector<ZoneValues>& zones)
{
    std::vector<int> shape;
    shape.reserve (zones.size() * 10);
    const auto& first = zones.front();

    for (const auto& z : zones)
    {
        shape.insert (shape.end(), { z.header, (int) z.keyRange, (int) z.velRange, z.root, z.pitch ? 1 : 0, z.looped ? 1 : 0,
                                     z.coarse - first.coarse, z.fine - first.fine, z.pan - first.pan, z.attenuation - first.attenuation });
    }

    return shape;
}

struct VectorHash
{
    size_t operator() (const std::vector<int>& v) const noexcept
    {
        uint64_t h = 1469598103934665603ull;

        for (const int x : v)
            h = (h ^ (uint32_t) x) * 1099511628211ull;

        return (size_t) h;
    }
};

// Offsets a preset zone may add: within each generator's own range, and never a
// negative attenuation (some players clamp a preset's amount on its own). The preset
// zone's attenuation holds the instrument volume's too.
bool offsetsAllowed (const Offsets& o, bool pitch, int volumeAttenuation) noexcept
{
    if (! pitch && (o.coarse != 0 || o.fine != 0))
        return false;

    return std::abs (o.coarse) <= 120 && std::abs (o.fine) <= 99 && std::abs (o.pan) <= 500 && o.attenuation >= 0
           && o.attenuation <= mostAttenuation - volumeAttenuation;
}

// Everything the list holds, decided before a byte is written.
struct Plan
{
    std::vector<LayerInfo> layers;
    std::vector<Instrument> instruments;
    std::vector<int> instrumentOfLayer;
    std::vector<Offsets> offsetsOfLayer;
    std::vector<int> headerEntries; // the entry of each sample header, in header order
    std::vector<int> headerOfEntry; // each entry's sample header
};

Plan makePlan (const SampleList& samples, int instrumentVolumeDb)
{
    const int volumeAttenuation = presetAttenuation (instrumentVolumeDb);
    Plan plan;
    plan.layers = gatherLayers (samples);
    plan.headerOfEntry.assign (samples.size(), 0);

    for (size_t i = 0; i < samples.size(); ++i)
    {
        const int owner = headerOwnerOf (samples, (int) i);

        if (owner == (int) i)
        {
            plan.headerOfEntry[i] = (int) plan.headerEntries.size();
            plan.headerEntries.push_back ((int) i);
        }
        else
        {
            plan.headerOfEntry[i] = plan.headerOfEntry[(size_t) owner];
        }
    }

    std::unordered_map<std::vector<int>, std::vector<int>, VectorHash> instrumentsOfShape;

    for (size_t k = 0; k < plan.layers.size(); ++k)
    {
        std::vector<ZoneValues> zones;
        zones.reserve (plan.layers[k].entries.size());
        bool pitch = true;

        for (const int j : plan.layers[k].entries)
        {
            const auto& sample = samples[(size_t) j];
            ZoneValues z;
            z.header = plan.headerOfEntry[(size_t) j];
            z.keyRange = rangeAmount (sample.lowKey, sample.highKey);
            z.velRange = rangeAmount (sample.lowVelocity, sample.highVelocity);
            z.pitch = sample.writesPitchGenerators;
            z.root = z.pitch ? sample_map_limits::note.clamp (sample.rootKey) : 0;
            z.coarse = z.pitch ? std::clamp (sample.tune, -120, 120) : 0;
            z.fine = z.pitch ? std::clamp (sample.fineTune, -99, 99) : 0;
            z.pan = Writer::zonePan (sample.pan, sample.sampleType);
            z.attenuation = zoneAttenuation (sample.volume);
            z.looped = sample.looped;
            pitch = pitch && z.pitch;
            zones.push_back (z);
        }

        auto& candidates = instrumentsOfShape[shapeOf (zones)];
        int chosen = -1;
        Offsets offsets;

        for (const int i : candidates)
        {
            const auto& base = plan.instruments[(size_t) i].zones.front();
            const Offsets o { zones.front().coarse - base.coarse, zones.front().fine - base.fine, zones.front().pan - base.pan,
                              zones.front().attenuation - base.attenuation };

            if (offsetsAllowed (o, pitch, volumeAttenuation))
            {
                chosen = i;
                offsets = o;
                break;
            }
        }

        if (chosen < 0)
        {
            chosen = (int) plan.instruments.size();
            candidates.push_back (chosen);
            plan.instruments.push_back ({ k, std::move (zones) });
        }

        plan.instrumentOfLayer.push_back (chosen);
        plan.offsetsOfLayer.push_back (offsets);
    }

    return plan;
}

// The value most zones of an instrument hold (the first to reach the count on a tie).
template <typename Get>
int mostCommon (const std::vector<ZoneValues>& zones, Get get)
{
    std::unordered_map<int, int> counts;
    int best = get (zones.front()), bestCount = 0;

    for (const auto& z : zones)
    {
        const int value = get (z);
        const int count = ++counts[value];

        if (count > bestCount)
        {
            best = value;
            bestCount = count;
        }
    }

    return best;
}

// The instrument-level values of the compact form: those most zones share, which the
// global zone carries so that a zone writes only what differs.
struct CommonValues
{
    int keyRange = fullRange, velRange = fullRange, coarse = 0, fine = 0, pan = 0, attenuation = 0, looped = 0;
};

CommonValues commonValuesOf (const std::vector<ZoneValues>& zones)
{
    // The ranges stay in the zones: players differ in whether a global zone's range
    // reaches the zones after it.
    CommonValues c;
    c.coarse = mostCommon (zones, [] (const ZoneValues& z)
                           { return z.coarse; });
    c.fine = mostCommon (zones, [] (const ZoneValues& z)
                         { return z.fine; });
    c.pan = mostCommon (zones, [] (const ZoneValues& z)
                        { return z.pan; });
    c.attenuation = mostCommon (zones, [] (const ZoneValues& z)
                                { return z.attenuation; });
    c.looped = mostCommon (zones, [] (const ZoneValues& z)
                           { return z.looped ? 1 : 0; });
    return c;
}

struct PdtaBuild
{
    juce::MemoryBlock list;
    Writer::PdtaCounts counts;
};

// The list in one of its two forms. The plain form writes every generator of every
// zone; the compact one, for a bank the plain form can't address, lets each
// instrument's global zone carry the tuning, pan, level and loop mode most of its zones
// share and the sample header's original pitch the root key, so that a zone writes
// its ranges where they are not the whole keyboard and velocity span, and otherwise
// only what differs.
PdtaBuild buildForm (const Plan& plan,
                     const juce::String& bankName,
                     const SampleMapInstrumentEnvelopeSettings& envelope,
                     int instrumentVolumeDb,
                     float velocitySensitivityDb,
                     bool drumsPercussionMode,
                     const SampleList& samples,
                     bool compact)
{
    const int numLayers = (int) plan.layers.size();
    const int numInstruments = (int) plan.instruments.size();
    const short bank = drumsPercussionMode ? 128 : 0;

    // Preset header, its zones (one per layer) and the terminal records.
    juce::MemoryOutputStream phdr;
    const auto presetHeader = [&] (const juce::String& name, int bagIndex)
    {
        Writer::appendFixedString (phdr, name, 20);
        phdr.writeShort (0);    // preset number
        phdr.writeShort (bank); // 128: the percussion bank
        phdr.writeShort ((short) bagIndex);
        phdr.writeInt (0); // library
        phdr.writeInt (0); // genre
        phdr.writeInt (0); // morphology
    };

    presetHeader (Writer::makeSoundFontAsciiLabel (bankName, "Corvane"), 0);

    Records pbag, pgen;
    const int volumeAttenuation = instrumentVolumeDb < 0 ? presetAttenuation (instrumentVolumeDb) : 0;

    for (int k = 0; k < numLayers; ++k)
    {
        const auto& o = plan.offsetsOfLayer[(size_t) k];
        pbag.bag (pgen.count, 0);

        if (instrumentVolumeDb < 0 || o.attenuation != 0)
            pgen.gen (generator::initialAttenuation, volumeAttenuation + o.attenuation);

        if (o.coarse != 0)
            pgen.gen (generator::coarseTune, o.coarse);

        if (o.fine != 0)
            pgen.gen (generator::fineTune, o.fine);

        if (o.pan != 0)
            pgen.gen (generator::pan, o.pan);

        pgen.gen (generator::instrument, plan.instrumentOfLayer[(size_t) k]);
    }

    presetHeader ("EOP", numLayers);
    pbag.bag (pgen.count, 0);
    pgen.terminalGen();

    juce::MemoryOutputStream pmod;
    pmod.writeRepeatedByte (0, 10); // presets carry no modulators

    // Instruments: a global zone with the envelope and the velocity modulator, then one
    // zone per sample the layer plays.
    juce::MemoryOutputStream inst, imod;
    Records ibag, igen;
    const auto modulators = Writer::velocityModulators (velocitySensitivityDb);
    const int modulatorsPerInstrument = (int) modulators.size();
    std::vector<int> headerPitch (plan.headerEntries.size());

    for (size_t h = 0; h < plan.headerEntries.size(); ++h)
        headerPitch[h] = sample_map_limits::note.clamp (samples[(size_t) plan.headerEntries[h]].rootKey);

    for (int k = 0; k < numInstruments; ++k)
    {
        const auto& instrument = plan.instruments[(size_t) k];
        Writer::appendFixedString (inst, Writer::makeSoundFontAsciiLabel (plan.layers[instrument.baseLayer].name, "Layer"), 20);
        inst.writeShort ((short) ibag.count);

        ibag.bag (igen.count, k * modulatorsPerInstrument);
        CommonValues common;

        if (compact)
        {
            common = commonValuesOf (instrument.zones);
        }

        igen.gen (generator::attackVolEnv, Writer::envelopeTimeToTimecents (envelope.attackMs));
        igen.gen (generator::holdVolEnv, Writer::envelopeTimeToTimecents (envelope.holdMs));
        igen.gen (generator::decayVolEnv, Writer::envelopeTimeToTimecents (envelope.decayMs));
        igen.gen (generator::sustainVolEnv, Writer::sustainPercentToCentibels (envelope.sustainPercent));
        igen.gen (generator::releaseVolEnv, Writer::envelopeTimeToTimecents (envelope.releaseMs));

        if (compact)
        {
            const std::pair<uint16_t, int> globals[] = { { generator::coarseTune, common.coarse },
                                                         { generator::fineTune, common.fine },
                                                         { generator::pan, common.pan },
                                                         { generator::initialAttenuation, common.attenuation },
                                                         { generator::sampleModes, common.looped } };

            for (const auto& [op, value] : globals)
                if (value != 0)
                    igen.gen (op, value);
        }

        for (const auto& m : modulators)
        {
            imod.writeShort ((short) m.source);
            imod.writeShort ((short) m.destination);
            imod.writeShort ((short) m.amount);
            imod.writeShort ((short) m.amountSource);
            imod.writeShort ((short) m.transform);
        }

        for (const auto& z : instrument.zones)
        {
            ibag.bag (igen.count, (k + 1) * modulatorsPerInstrument);

            if (! compact)
            {
                igen.gen (generator::keyRange, z.keyRange);
                igen.gen (generator::velRange, z.velRange);

                if (z.pitch)
                {
                    igen.gen (generator::overridingRootKey, z.root);
                    igen.gen (generator::coarseTune, z.coarse);
                    igen.gen (generator::fineTune, z.fine);
                }

                igen.gen (generator::pan, z.pan);
                igen.gen (generator::initialAttenuation, z.attenuation);

                if (z.looped)
                    igen.gen (generator::sampleModes, 1); // loops continuously
            }
            else
            {
                // A zone without pitch generators plays at its header's pitch untuned.
                const int root = z.pitch ? z.root : headerPitch[(size_t) z.header];

                if (z.keyRange != common.keyRange)
                    igen.gen (generator::keyRange, z.keyRange);

                if (z.velRange != common.velRange)
                    igen.gen (generator::velRange, z.velRange);

                if (root != headerPitch[(size_t) z.header])
                    igen.gen (generator::overridingRootKey, root);

                if (z.coarse != common.coarse)
                    igen.gen (generator::coarseTune, z.coarse);

                if (z.fine != common.fine)
                    igen.gen (generator::fineTune, z.fine);

                if (z.pan != common.pan)
                    igen.gen (generator::pan, z.pan);

                if (z.attenuation != common.attenuation)
                    igen.gen (generator::initialAttenuation, z.attenuation);

                if ((z.looped ? 1 : 0) != common.looped)
                    igen.gen (generator::sampleModes, z.looped ? 1 : 0);
            }

            igen.gen (generator::sampleID, z.header);
        }
    }

    Writer::appendFixedString (inst, "EOI", 20);
    inst.writeShort ((short) ibag.count);
    ibag.bag (igen.count, numInstruments * modulatorsPerInstrument);
    igen.terminalGen();
    imod.writeRepeatedByte (0, 10);

    // Sample headers, one per distinct sample, its link naming the partner's header.
    juce::MemoryOutputStream shdr;

    for (size_t h = 0; h < plan.headerEntries.size(); ++h)
    {
        const auto& sample = samples[(size_t) plan.headerEntries[h]];
        const bool linked = sample.sampleType != Writer::monoSample && sample.sampleLink < plan.headerOfEntry.size();
        Writer::appendFixedString (shdr, sample.name, 20);
        shdr.writeInt ((int) sample.start);
        shdr.writeInt ((int) sample.end);
        shdr.writeInt ((int) sample.startLoop);
        shdr.writeInt ((int) sample.endLoop);
        shdr.writeInt (sample.sampleRate);
        shdr.writeByte ((char) headerPitch[h]);
        shdr.writeByte (0); // pitch correction
        shdr.writeShort ((short) (linked ? plan.headerOfEntry[sample.sampleLink] : sample.sampleLink));
        shdr.writeShort ((short) sample.sampleType);
    }

    Writer::appendFixedString (shdr, "EOS", 20);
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

    PdtaBuild built;
    built.counts.layers = numLayers;
    built.counts.instruments = numInstruments;
    built.counts.samples = (int64_t) plan.headerEntries.size();
    built.counts.presetGenerators = pgen.count;
    built.counts.instrumentBags = ibag.count - 1;
    built.counts.instrumentGenerators = igen.count;
    built.counts.instrumentModulators = (int64_t) numInstruments * modulatorsPerInstrument;
    built.counts.compact = compact;

    juce::MemoryOutputStream list;
    list.preallocate (body.getDataSize() + 8);
    list.write ("LIST", 4);
    list.writeInt ((int) body.getDataSize());
    list.write (body.getData(), body.getDataSize());
    built.list = list.getMemoryBlock();
    built.counts.bytes = (int64_t) built.list.getSize();
    return built;
}

// Whether the counts fit the format's 16-bit indices: sample indices (links, sample
// IDs) and every bag, generator and instrument index; a terminal record holds the
// count of the records before it.
Writer::Limit indexLimitOf (const Writer::PdtaCounts& counts) noexcept
{
    if (counts.samples > maxIndex)
        return Writer::Limit::samples;

    if (counts.layers > maxIndex || counts.instruments > maxIndex || counts.presetGenerators > maxIndex
        || counts.instrumentBags > maxIndex || counts.instrumentGenerators > maxIndex || counts.instrumentModulators > maxIndex)
        return Writer::Limit::zones;

    return Writer::Limit::none;
}

// The plain form when it fits the format, else the compact one.
PdtaBuild buildPdta (const juce::String& bankName,
                     const SampleMapInstrumentEnvelopeSettings& envelope,
                     int instrumentVolumeDb,
                     float velocitySensitivityDb,
                     bool drumsPercussionMode,
                     const SampleList& samples)
{
    const auto plan = makePlan (samples, instrumentVolumeDb);
    auto plain = buildForm (plan, bankName, envelope, instrumentVolumeDb, velocitySensitivityDb, drumsPercussionMode, samples, false);

    if (indexLimitOf (plain.counts) == Writer::Limit::none)
        return plain;

    return buildForm (plan, bankName, envelope, instrumentVolumeDb, velocitySensitivityDb, drumsPercussionMode, samples, true);
}

// The largest INFO list: ifil, isng and an INAM text of 256 bytes.
constexpr int64_t largestInfoListBytes = 12 + (8 + 4) + (8 + 8) + (8 + 256);
} // namespace

juce::MemoryBlock CorvaneSf2Writer::buildPdtaList (const juce::String& bankName,
                                                   const SampleMapInstrumentEnvelopeSettings& envelope,
                                                   int instrumentVolumeDb,
                                                   float velocitySensitivityDb,
                                                   bool drumsPercussionMode,
                                                   const std::vector<SoundFontSampleData>& samples)
{
    return buildPdta (bankName, envelope, instrumentVolumeDb, velocitySensitivityDb, drumsPercussionMode, samples).list;
}

CorvaneSf2Writer::PdtaList CorvaneSf2Writer::buildPdtaListAndCounts (const juce::String& bankName,
                                                                     const SampleMapInstrumentEnvelopeSettings& envelope,
                                                                     int instrumentVolumeDb,
                                                                     float velocitySensitivityDb,
                                                                     bool drumsPercussionMode,
                                                                     const std::vector<SoundFontSampleData>& samples)
{
    auto built = buildPdta (bankName, envelope, instrumentVolumeDb, velocitySensitivityDb, drumsPercussionMode, samples);
    return { std::move (built.list), built.counts };
}

CorvaneSf2Writer::PdtaCounts CorvaneSf2Writer::countPdtaRecords (int instrumentVolumeDb, const std::vector<SoundFontSampleData>& samples)
{
    return buildPdta ({}, {}, instrumentVolumeDb, 0.0f, false, samples).counts;
}

CorvaneSf2Writer::Limit CorvaneSf2Writer::limitOf (const PdtaCounts& counts, int64_t infoListBytes, uint64_t totalPoints) noexcept
{
    if (const auto limit = indexLimitOf (counts); limit != Limit::none)
        return limit;

    if (totalPoints > std::numeric_limits<uint32_t>::max())
        return Limit::fileSize;

    // RIFF size: "sfbk", the INFO list, the sdta list (12 + 8 + the points), the pdta list.
    const auto riffSize = 4 + (uint64_t) infoListBytes + 20 + 2 * totalPoints + (uint64_t) counts.bytes;
    return riffSize > std::numeric_limits<uint32_t>::max() ? Limit::fileSize : Limit::none;
}

juce::String CorvaneSf2Writer::checkFormatLimits (int instrumentVolumeDb,
                                                  const std::vector<SoundFontSampleData>& samples,
                                                  int64_t infoListBytes,
                                                  uint64_t totalPoints)
{
    return describeLimit (limitOf (countPdtaRecords (instrumentVolumeDb, samples), infoListBytes, totalPoints));
}

CorvaneSf2Writer::Limit CorvaneSf2Writer::findPlannedLimit (int instrumentVolumeDb, const std::vector<PlannedRegion>& regions)
{
    // The writer's samples: one a channel, at least 48 points each and 46 zero points
    // after them; a region that plays an earlier region's audio plays its samples.
    std::vector<SoundFontSampleData> samples;
    std::vector<int> firstEntryOf (regions.size(), 0);
    uint64_t points = 0;

    for (size_t i = 0; i < regions.size(); ++i)
    {
        const auto& region = regions[i];
        const int audioOf = region.audioOf >= 0 && (size_t) region.audioOf < i ? region.audioOf : -1;
        const int channels = std::clamp (audioOf >= 0 ? regions[(size_t) audioOf].numChannels : region.numChannels, 1, 2);
        firstEntryOf[i] = (int) samples.size();

        if (audioOf < 0)
            points += (uint64_t) channels * ((uint64_t) std::max (region.frames, (int64_t) minimumSamplePoints) + (uint64_t) trailingZeroPoints);

        // More zones than the format can address need no further counting.
        if (samples.size() > (size_t) maxIndex * 2)
            return Limit::zones;

        for (int c = 0; c < channels; ++c)
        {
            SoundFontSampleData s;
            s.layerId = region.layerId;
            s.lowKey = region.lowKey;
            s.highKey = region.highKey;
            s.lowVelocity = region.lowVelocity;
            s.highVelocity = region.highVelocity;
            s.rootKey = region.rootKey;
            s.tune = region.tune;
            s.fineTune = region.fineTune;
            s.volume = region.volume;
            s.pan = region.pan;
            s.looped = audioOf >= 0 ? regions[(size_t) audioOf].looped : region.looped;
            s.sampleType = channels == 1 ? monoSample : (c == 0 ? leftSample : rightSample);
            s.headerOf = audioOf >= 0 ? firstEntryOf[(size_t) audioOf] + c : -1;
            const auto partner = c == 0 ? samples.size() + 1 : samples.size() - 1;
            s.sampleLink = channels == 1 ? (uint16_t) 0 : (uint16_t) std::min<size_t> (partner, (size_t) maxIndex);
            samples.push_back (std::move (s));
        }
    }

    const auto counts = buildPdta ({}, {}, instrumentVolumeDb, 0.0f, false, samples).counts;
    return limitOf (counts, largestInfoListBytes, points);
}

juce::String CorvaneSf2Writer::describeLimit (Limit limit, const juce::String& layerName)
{
    if (limit == Limit::none)
        return {};

    if (layerName.isEmpty())
        return limit == Limit::samples ? tooManySamplesError : limit == Limit::zones ? tooManyZonesError
                                                                                     : tooLargeError;

    const auto what = limit == Limit::samples ? "more than 65535 samples, more than one SoundFont 2 file can address."
                      : limit == Limit::zones ? "more than 65535 zones or generators, more than one SoundFont 2 file can address."
                                              : "more than the 4 GB one SoundFont 2 file can hold.";
    return "The layer \"" + layerName + "\" alone would need " + what;
}
