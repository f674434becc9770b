#pragma once

#include <juce_core/juce_core.h>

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

// The generator state of one zone or of a combination of zones.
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
    int volume = 0;     // dB
    int pan = 0;        // -100 left .. +100 right
    std::optional<bool> loop;

    // Applies one generator; operators the importer does not use are ignored. An
    // assigning operator lets the last one win, an adding one sums them (saturating).
    void apply (const Generator& generator) noexcept;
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
};

// Reads the structure of a whole file. False with the user-facing error when the file
// is not an SF2 file, misses a list or sub-chunk, or has too few headers to play.
bool parseBank (Bytes bytes, Bank& bank, juce::String& error);
} // namespace corvane::sf2_import::detail
