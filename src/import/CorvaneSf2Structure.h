#pragma once

#include <juce_core/juce_core.h>

#include <array>
#include <bitset>
#include <cstdint>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <vector>

// The parts of a SoundFont 2 file the importer reads: the RIFF "sfbk" lists "sdta" and
// "pdta", their sub-chunks and the fixed-size records of the preset, instrument and
// sample lists. Everything else (INFO, modulators, the 24-bit "sm24" extension) is
// skipped. All integers are little-endian.
//
// Every size, count and index read from the file is checked against the bytes before
// it is used: nothing here reads outside `bytes` or moves backwards, whatever the file
// holds. Plain functions over bytes in memory; any thread.
namespace corvane::sf2_import::detail
{
using Bytes = std::span<const uint8_t>;

// Where a chunk's data lies in the file, in bytes.
struct Chunk
{
    int offset = 0;
    int size = 0;
};

struct PresetHeader
{
    juce::String name;
    uint16_t bagIndex = 0;
};

struct InstrumentHeader
{
    juce::String name;
    uint16_t bagIndex = 0;
};

struct Bag
{
    uint16_t generatorIndex = 0;
    uint16_t modulatorIndex = 0; // not used
};

struct Generator
{
    uint16_t op = 0;
    int16_t signedAmount = 0;
    uint16_t unsignedAmount = 0;
};

// Frame positions are in the sample data; end and loop end are exclusive.
struct SampleHeader
{
    juce::String name;
    uint32_t start = 0;
    uint32_t end = 0;
    uint32_t loopStart = 0;
    uint32_t loopEnd = 0;
    uint32_t sampleRate = 0;
    uint8_t originalPitch = 0;
    int8_t pitchCorrection = 0;
    uint16_t sampleLink = 0;
    uint16_t sampleType = 0;
};

// Sample types (the low three bits of SampleHeader::sampleType) that pair.
inline constexpr int sampleTypeRight = 2;
inline constexpr int sampleTypeLeft = 4;

inline int sampleTypeOf (const SampleHeader& header) noexcept { return header.sampleType & 7; }

// Generator operators the importer reads (the names are the format's).
namespace generator
{
inline constexpr int startAddrsOffset = 0;
inline constexpr int endAddrsOffset = 1;
inline constexpr int startloopAddrsOffset = 2;
inline constexpr int endloopAddrsOffset = 3;
inline constexpr int startAddrsCoarseOffset = 4;
inline constexpr int endAddrsCoarseOffset = 12;
inline constexpr int pan = 17;
inline constexpr int instrument = 41;
inline constexpr int keyRange = 43;
inline constexpr int velRange = 44;
inline constexpr int startloopAddrsCoarseOffset = 45;
inline constexpr int keynum = 46;
inline constexpr int velocity = 47;
inline constexpr int initialAttenuation = 48;
inline constexpr int endloopAddrsCoarseOffset = 50;
inline constexpr int coarseTune = 51;
inline constexpr int fineTune = 52;
inline constexpr int sampleID = 53;
inline constexpr int sampleModes = 54;
inline constexpr int scaleTuning = 56;
inline constexpr int overridingRootKey = 58;

// Operators 0..60 are defined; higher ones are ignored.
inline constexpr int count = 61;

// The format's default amount of an operator that a zone does not set.
int16_t defaultAmount (int op) noexcept;
} // namespace generator

// The generators of one zone as written: an operator given twice keeps the last
// amount. A local zone's generators replace the global zone's of the same operator
// (overlay); nothing is summed within one level.
struct ZoneGenerators
{
    std::array<uint16_t, generator::count> amounts {};
    std::bitset<generator::count> present;

    void apply (const Generator& generator) noexcept;

    bool has (int op) const noexcept { return op >= 0 && op < generator::count && present.test ((size_t) op); }
    // The amount as written, or the format's default when the zone does not set it.
    int16_t signedAmount (int op) const noexcept;
    uint16_t unsignedAmount (int op) const noexcept { return (uint16_t) signedAmount (op); }

    std::optional<int> instrumentIndex() const;
    std::optional<int> sampleIndex() const;

    // The local zone with the global zone's generators it does not set itself.
    static ZoneGenerators overlay (const ZoneGenerators* global, const ZoneGenerators& local);
};

// What one instrument zone plays, its instrument level combined with the preset level
// that reaches it: ranges intersected, preset amounts added as offsets to the
// instrument's (attenuation, pan, tuning, scaleTuning), the instrument-only generators
// (sample modes, root key, address offsets, keynum, velocity) from the instrument.
struct ZoneState
{
    int lowKey = 0;
    int highKey = 127;
    int lowVelocity = 0;
    int highVelocity = 127;
    std::optional<int> instrumentIndex;
    std::optional<int> sampleIndex;
    std::optional<int> rootKey;
    int coarseTune = 0; // semitones
    int fineTune = 0;   // cents
    int volume = 0;     // dB, volumeOfAttenuation of the attenuation
    // initialAttenuation in centibels as the levels sum it, before the format's limit
    // of 0..1440: the import tells the user about what the map can't hold of it.
    int attenuation = 0;
    int pan = 0;       // -100 left .. +100 right
    bool loop = false; // sampleModes 1 or 3

    // Frames added to the sample header's start, end, loop start and loop end.
    int64_t startOffset = 0;
    int64_t endOffset = 0;
    int64_t loopStartOffset = 0;
    int64_t loopEndOffset = 0;

    // Pitch and mapping the sample map has no field for; reported, not imported.
    int scaleTuning = 100; // cents per key
    std::optional<int> keynum;
    std::optional<int> velocity;
};

// Record sizes of the lists.
inline constexpr int presetHeaderSize = 38;
inline constexpr int instrumentHeaderSize = 22;
inline constexpr int bagSize = 4;
inline constexpr int generatorSize = 4;
inline constexpr int sampleHeaderSize = 46;

// The 20-byte name at `offset`, up to the first NUL, trimmed. UTF-8 when the bytes are
// valid UTF-8, else one character a byte (Latin-1). Empty when it lies outside `bytes`.
juce::String readFixedString (Bytes bytes, size_t offset);

// The first "LIST" chunk of the given list type among the chunks that follow the RIFF
// header at offset 12: its data after the list type. The walk ends at a chunk whose
// size is 2^31 or more or that reaches past the end of the file.
std::optional<Chunk> findListChunk (Bytes bytes, const char* listType);

// The sub-chunks of a list, by four-character id (a later one replaces an earlier one
// of the same id). The walk ends at a sub-chunk that reaches past the list.
std::map<std::string, Chunk> findSubChunks (Bytes bytes, const Chunk& list);

// The records of a list chunk, including the final terminal record, read while a
// whole record fits into the chunk. The chunk must lie inside `bytes`.
std::vector<PresetHeader> parsePresetHeaders (Bytes bytes, const Chunk& chunk);
std::vector<InstrumentHeader> parseInstrumentHeaders (Bytes bytes, const Chunk& chunk);
std::vector<Bag> parseBags (Bytes bytes, const Chunk& chunk);
std::vector<Generator> parseGenerators (Bytes bytes, const Chunk& chunk);
std::vector<SampleHeader> parseSampleHeaders (Bytes bytes, const Chunk& chunk);

// Everything the zone walk needs of one file.
struct Bank
{
    std::vector<PresetHeader> presets;
    std::vector<Bag> presetBags;
    std::vector<Generator> presetGenerators;
    std::vector<InstrumentHeader> instruments;
    std::vector<Bag> instrumentBags;
    std::vector<Generator> instrumentGenerators;
    std::vector<SampleHeader> samples;
    Chunk sampleData; // "smpl": 16-bit samples
    // Whether "sdta" holds the "sm24" chunk of low bytes that makes the samples 24-bit
    // (its bytes are not read).
    bool hasSampleLowBytes = false;
};

// Reads the structure of a whole file. False with the user-facing error when the file
// is not an SF2 file, misses a list or sub-chunk, or has too few headers to play.
bool parseBank (Bytes bytes, Bank& bank, juce::String& error);

// FluidSynth takes 0.4 of a bank's initialAttenuation (the factor of the EMU sound
// cards most banks were made on, which the other common players follow too: 25 cB play
// as 1 dB), summed with its velocity and volume attenuation before it limits the total
// to 0..144 dB: a sum below 0 plays that much louder, as far as the other attenuation
// leaves room.
inline constexpr double fluidSynthAttenuationFactor = 0.4;

// The gain in dB FluidSynth gives a zone whose initialAttenuation sums to `centibels`
// below 0 (0 for a sum at or above 0), where its other attenuation leaves room.
double fluidSynthGainOfAttenuation (int centibels) noexcept;

// The decibels FluidSynth plays a zone down whose initialAttenuation sums to
// `centibels` at or above 0 (0 for a sum below 0): 0.4 of the sum, at most 144 dB.
double fluidSynthAttenuationDb (int centibels) noexcept;

// The region volume in dB of a zone whose initialAttenuation sums to `centibels`: the
// level FluidSynth plays it at, rounded to whole dB. At or above 0, 0.4 of the sum
// down (60 cB give -2 dB, 150 cB -6 dB), which an export writes back as 25 cB a dB.
// Below 0 no bank can hold it again: the export renders a region's gain into its
// samples, and the volume is the gain FluidSynth gives the zone (the map limits it to
// +12).
int volumeOfAttenuation (int centibels) noexcept;
} // namespace corvane::sf2_import::detail
