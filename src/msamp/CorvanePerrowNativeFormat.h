#pragma once

#include <juce_core/juce_core.h>

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

// The arranger's native sample maps: a ".msamp" of chunks (one "HDER" header with
// the link to its payload, one "RGIN" record per zone) and a ".mspl" payload that
// embeds every zone's audio as a whole WAV, AIFF or FLAC file.
//
// Framing: a chunk is a 4-letter identifier, a big-endian uint32 payload length and
// the payload, with no padding. Numbers inside payloads are little-endian. The ".mspl"
// starts with the int32 79013, then one "HDER" (int32 version 2, int32 count, and per
// entry an int32 type and a NUL-terminated UTF-8 name), then one "CHNK" per entry
// holding the embedded file's bytes unchanged.
//
// Writers assemble whole files in memory; readers take whole files in memory (a
// ".mspl" of the written form may instead be read from its head and its chunk
// headers, so that its embedded files are never held) and never fail on framing: every length and offset is checked against the data with 64-bit
// arithmetic before it is used, a chunk running past the end ends the walk, and what
// can't be read counts as absent. Pure functions; any thread.
namespace corvane::perrow_native_format
{
inline constexpr int32_t monolithicMagic = 79013;
inline constexpr int32_t defaultMapVersion = 7;
inline constexpr int32_t monolithicVersion = 2;
inline constexpr uint64_t maximumPayloadBytes = 0xffffffffull;

// The refusal of a payload the 32-bit length field can't frame.
inline constexpr const char* payloadTooLargeMessage =
    "A Perrow native export file can't hold a sample of 4 GB or more.";

// Embedded file types of the ".mspl" entry table.
enum EmbeddedType : int32_t
{
    wavType = 0,
    aiffType = 1,
    flacType = 2
};

//==============================================================================
// Writing

// What a ".msamp" header carries besides its link: the version and the bytes after
// the link text, taken over from a stored map (or 7 and none).
struct MapHeader
{
    int32_t version = defaultMapVersion;
    juce::MemoryBlock tail;
};

// One "RGIN" record as written; the 64-byte form (a trailing int32 0) is used when the
// header's version, read as unsigned, is greater than 9.
struct RegionRecord
{
    int32_t slot = 0;
    int32_t rootKey = 60;
    int32_t lowKey = 0;
    int32_t highKey = 127;
    int32_t lowVelocity = 0;
    int32_t highVelocity = 127;
    int64_t sampleStart = 0;
    int64_t sampleEnd = 0; // exclusive
    int32_t loopMode = 0;  // 2 for a forward loop, else 0
    int64_t loopStart = 0;
    int64_t loopEnd = 0; // exclusive
};

// Whether the records of a map of this version take 64 bytes (else 60).
bool usesLongRegionRecords (int32_t version) noexcept;

// The ".msamp": "HDER" (version, "/" + the payload's file name, NUL, tail), then one
// "RGIN" per record in order. False with one sentence when a payload can't be framed.
bool buildMapFile (const MapHeader& header, const juce::String& monolithicFileName, const std::vector<RegionRecord>& records,
                   juce::MemoryBlock& out, juce::String& error);

// One embedded file of a ".mspl".
struct EmbeddedFile
{
    int32_t type = wavType;
    juce::String name;
    const void* data = nullptr;
    size_t size = 0;
};

// The ".mspl": magic, "HDER" with version 2, the count and the entries, then one
// "CHNK" per file. False with one sentence when a payload can't be framed.
bool buildMonolithicFile (const std::vector<EmbeddedFile>& files, juce::MemoryBlock& out, juce::String& error);

// The header a stored ".msamp" (the template's Base64 text) gives a new map: version 7
// and no tail for an empty text or data that does not start with a whole "HDER" of at
// least 4 bytes; else its version and the bytes after its link text. False when the
// text decodes neither as juce::MemoryBlock::toBase64Encoding text nor as standard
// Base64 (RFC 4648, white space ignored).
bool headerFromStoredMap (const juce::String& base64, MapHeader& header);

// Standard Base64 with "=" padding, spaces, tabs and line breaks ignored. False for an
// empty text, a length that is not a multiple of 4, a character outside the alphabet
// or a misplaced "=".
bool decodeStandardBase64 (const juce::String& text, juce::MemoryBlock& out);

//==============================================================================
// Reading

// One chunk found by the walk: its identifier and where its payload lies.
struct Chunk
{
    std::string id; // the identifier's bytes up to a NUL
    uint64_t payloadOffset = 0;
    uint64_t length = 0;
};

// The chunks from offset `start`, in order, up to the first whose length runs past the
// end of the data (which ends the walk).
std::vector<Chunk> walkChunks (const uint8_t* data, size_t size, size_t start = 0);

// The payload's file name a ".msamp" links to (its link text, else any "HDER" text,
// else a printable run naming a ".mspl" anywhere in the file), without folders; empty
// when none is found.
juce::String findLinkedMonolithicName (const uint8_t* data, size_t size);

// A link text as the reader keeps it: characters below U+0020 dropped, "\" read as
// "/", trimmed, quotes trimmed from both ends, cut after the last ".mspl", trimmed.
juce::String normaliseLinkText (const juce::String& text);

// One "RGIN" record as read; a key or velocity outside 0..127 is absent, and the ends
// are inclusive (a stored exclusive end of 0 stays 0).
struct ReadRegionRecord
{
    int32_t slot = 0;
    std::optional<int> lowKey, highKey, rootKey, lowVelocity, highVelocity;
    std::optional<int64_t> sampleStart, sampleEnd;
    int32_t loopMode = 0;
    std::optional<int64_t> loopStart, loopEnd;
};

// Every "RGIN" of at least 24 bytes, ordered by slot.
std::vector<ReadRegionRecord> readRegionRecords (const uint8_t* data, size_t size);

// One embedded file of a ".mspl": its name and the byte range of its data.
struct EmbeddedRange
{
    juce::String name;
    int32_t type = 0;
    uint64_t begin = 0;
    uint64_t end = 0;
};

// A ".mspl" of the written form: its entries in order. Nullopt when any demand of the
// form fails (the caller then scans for signatures).
std::optional<std::vector<EmbeddedRange>> readWrittenMonolithic (const uint8_t* data, size_t size);

// The same for a ".mspl" read from its file without holding it: `head` is its first
// headSize bytes (the magic, the "HDER" and the whole name table must lie in them),
// fileSize its whole size, and `readChunkHeader` gives the 8 bytes of a "CHNK" header
// at an offset (false when they can't be read). One call of it per entry.
using ChunkHeaderReader = std::function<bool (uint64_t offset, uint8_t* header)>;

std::optional<std::vector<EmbeddedRange>> readWrittenMonolithic (const uint8_t* head, size_t headSize, uint64_t fileSize,
                                                                 const ChunkHeaderReader& readChunkHeader);

// What the signature scan finds in a ".mspl" of another form: the embedded files
// (named by the printable runs before the first one, else "Sample" with the type's
// extension) and the bytes around them, one segment more than there are files.
struct ScannedMonolithic
{
    std::vector<EmbeddedRange> files;
    std::vector<std::pair<uint64_t, uint64_t>> segments;
};

ScannedMonolithic scanMonolithic (const uint8_t* data, size_t size);

// 1 WAV, 2 AIFF, 3 FLAC when an embedded file's signature starts at `offset`, else 0.
int detectEmbeddedAudioType (const uint8_t* data, size_t size, uint64_t offset) noexcept;
} // namespace corvane::perrow_native_format
