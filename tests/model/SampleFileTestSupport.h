#pragma once

// Small sample files made in the tests: hand-built WAV and AIFF images (so a test can
// break one chunk at a time), sample data on a bit depth's grid, scratch folders and a
// chunk finder for byte-layout checks.

#include "TestScratchFolder.h"

#include <juce_core/juce_core.h>

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <random>
#include <string>
#include <vector>

namespace sample_file_test
{
// A fresh, empty folder inside the running test's own scratch folder.
inline juce::File scratchFolder (const juce::String& name)
{
    return test_scratch::freshFolder (name);
}

// Values exactly representable at `bits` (16 or 24), so a write and a read give them back.
inline std::vector<std::vector<float>> gridChannels (int numChannels, int64_t frames, int bits, uint32_t seed)
{
    std::mt19937 random (seed);
    const int32_t steps = int32_t (1) << (bits - 1);
    std::uniform_int_distribution<int32_t> step (-steps, steps - 1);
    std::vector<std::vector<float>> channels ((size_t) numChannels, std::vector<float> ((size_t) frames));

    for (auto& c : channels)
        for (auto& s : c)
            s = (float) step (random) / (float) steps;

    return channels;
}

inline std::vector<float> meanOf (const std::vector<std::vector<float>>& channels)
{
    std::vector<float> mean (channels.front().size(), 0.0f);
    const float scale = 1.0f / (float) channels.size();

    for (size_t j = 0; j < mean.size(); ++j)
    {
        float sum = 0.0f;

        for (const auto& c : channels)
            sum += c[j];

        mean[j] = sum * scale;
    }

    return mean;
}

//==============================================================================
// Byte builders.
struct Bytes
{
    std::vector<uint8_t> data;

    Bytes& raw (const void* p, size_t n)
    {
        auto* b = static_cast<const uint8_t*> (p);
        data.insert (data.end(), b, b + n);
        return *this;
    }

    Bytes& id (const char* fourCC) { return raw (fourCC, 4); }
    Bytes& u8 (uint8_t v) { return raw (&v, 1); }

    Bytes& le16 (uint16_t v) { return u8 (uint8_t (v)).u8 (uint8_t (v >> 8)); }
    Bytes& le32 (uint32_t v) { return le16 (uint16_t (v)).le16 (uint16_t (v >> 16)); }
    Bytes& be16 (uint16_t v) { return u8 (uint8_t (v >> 8)).u8 (uint8_t (v)); }
    Bytes& be32 (uint32_t v) { return be16 (uint16_t (v >> 16)).be16 (uint16_t (v)); }

    Bytes& zeros (size_t n)
    {
        data.insert (data.end(), n, 0);
        return *this;
    }

    Bytes& append (const Bytes& other) { return raw (other.data.data(), other.data.size()); }
    size_t size() const { return data.size(); }
};

// One RIFF chunk; `declaredLength` overrides the length field when not negative.
inline Bytes riffChunk (const char* id, const Bytes& body, int64_t declaredLength = -1)
{
    Bytes b;
    b.id (id).le32 (uint32_t (declaredLength >= 0 ? declaredLength : (int64_t) body.size())).append (body);

    if ((body.size() & 1) != 0)
        b.u8 (0);

    return b;
}

inline Bytes wavFmtBody (int channels, int rate, int bits)
{
    Bytes b;
    const int bytesPerFrame = channels * bits / 8;
    b.le16 (1).le16 (uint16_t (channels)).le32 (uint32_t (rate)).le32 (uint32_t (rate * bytesPerFrame));
    b.le16 (uint16_t (bytesPerFrame)).le16 (uint16_t (bits));
    return b;
}

// 16-bit little-endian frames of a ramp, `channels` interleaved.
inline Bytes pcm16Ramp (int channels, int frames)
{
    Bytes b;

    for (int j = 0; j < frames; ++j)
        for (int c = 0; c < channels; ++c)
            b.le16 (uint16_t (int16_t ((j * 37 + c * 1000) % 20000 - 10000)));

    return b;
}

inline Bytes wavFile (const std::vector<Bytes>& chunks)
{
    Bytes body;
    body.id ("WAVE");

    for (const auto& c : chunks)
        body.append (c);

    Bytes file;
    file.id ("RIFF").le32 (uint32_t (body.size())).append (body);
    return file;
}

// A plain 16-bit WAV whose `data` chunk comes last.
inline Bytes simpleWav (int channels, int rate, int frames, const std::vector<Bytes>& extraChunksBeforeData = {})
{
    std::vector<Bytes> chunks { riffChunk ("fmt ", wavFmtBody (channels, rate, 16)) };
    chunks.insert (chunks.end(), extraChunksBeforeData.begin(), extraChunksBeforeData.end());
    chunks.push_back (riffChunk ("data", pcm16Ramp (channels, frames)));
    return wavFile (chunks);
}

// A "smpl" body with one loop (or `declaredLoops` loops claimed over the same bytes).
inline Bytes smplBody (uint32_t rootNote, uint32_t loopStart, uint32_t loopEnd, uint32_t declaredLoops = 1)
{
    Bytes b;
    b.le32 (0).le32 (0).le32 (0).le32 (rootNote).le32 (0).le32 (0).le32 (0).le32 (declaredLoops).le32 (0);
    b.le32 (0).le32 (0).le32 (loopStart).le32 (loopEnd).le32 (0).le32 (0);
    return b;
}

// AIFF chunks are padded to even lengths; the length field excludes the pad.
inline Bytes aiffChunk (const char* id, const Bytes& body, int64_t declaredLength = -1)
{
    Bytes b;
    b.id (id).be32 (uint32_t (declaredLength >= 0 ? declaredLength : (int64_t) body.size())).append (body);

    if ((body.size() & 1) != 0)
        b.u8 (0);

    return b;
}

// 80-bit extended rate (whole numbers only).
inline Bytes aiffRate (uint32_t rate)
{
    int exponent = 16383 + 31;
    uint64_t mantissa = rate;

    while ((mantissa & 0x80000000u) == 0 && exponent > 0)
    {
        mantissa <<= 1;
        --exponent;
    }

    Bytes b;
    b.be16 (uint16_t (exponent)).be32 (uint32_t (mantissa)).be32 (0);
    return b;
}

inline Bytes aiffCommBody (int channels, int32_t frames, int bits, uint32_t rate)
{
    Bytes b;
    b.be16 (uint16_t (channels)).be32 (uint32_t (frames)).be16 (uint16_t (bits)).append (aiffRate (rate));
    return b;
}

inline Bytes aiffSsndBody (int channels, int frames)
{
    Bytes b;
    b.be32 (0).be32 (0);

    for (int j = 0; j < frames; ++j)
        for (int c = 0; c < channels; ++c)
            b.be16 (uint16_t (int16_t ((j * 37 + c * 1000) % 20000 - 10000)));

    return b;
}

inline Bytes aiffFile (const std::vector<Bytes>& chunks)
{
    Bytes body;
    body.id ("AIFF");

    for (const auto& c : chunks)
        body.append (c);

    Bytes file;
    file.id ("FORM").be32 (uint32_t (body.size())).append (body);
    return file;
}

inline juce::File writeBytes (const juce::File& file, const Bytes& bytes)
{
    file.deleteFile();
    EXPECT_TRUE (file.replaceWithData (bytes.data.data(), bytes.data.size()));
    return file;
}

//==============================================================================
// The body of the first chunk with `id` in a RIFF or FORM file; empty when absent.
inline std::vector<uint8_t> findChunk (const juce::File& file, const char* id)
{
    juce::MemoryBlock block;
    file.loadFileAsData (block);
    const auto* p = static_cast<const uint8_t*> (block.getData());
    const size_t size = block.getSize();

    if (size < 12)
        return {};

    const bool bigEndian = std::memcmp (p, "FORM", 4) == 0;
    size_t pos = 12;

    while (pos + 8 <= size)
    {
        const uint32_t length = bigEndian ? (uint32_t (p[pos + 4]) << 24 | uint32_t (p[pos + 5]) << 16 | uint32_t (p[pos + 6]) << 8 | p[pos + 7])
                                          : (uint32_t (p[pos + 4]) | uint32_t (p[pos + 5]) << 8 | uint32_t (p[pos + 6]) << 16 | uint32_t (p[pos + 7]) << 24);

        if (std::memcmp (p + pos, id, 4) == 0)
        {
            const size_t end = std::min (size, pos + 8 + (size_t) length);
            return { p + pos + 8, p + end };
        }

        pos += 8 + length + (length & 1);
    }

    return {};
}

// The top-level chunks of a RIFF or FORM file in file order: id, where the chunk's
// header starts and the length its header declares.
struct ChunkEntry
{
    std::string id;
    size_t offset = 0;
    uint32_t length = 0;
};

inline std::vector<ChunkEntry> chunkList (const juce::File& file)
{
    juce::MemoryBlock block;
    file.loadFileAsData (block);
    const auto* p = static_cast<const uint8_t*> (block.getData());
    const size_t size = block.getSize();
    const bool bigEndian = size >= 4 && std::memcmp (p, "FORM", 4) == 0;
    std::vector<ChunkEntry> chunks;

    for (size_t pos = 12; pos + 8 <= size;)
    {
        const uint32_t length = bigEndian ? (uint32_t (p[pos + 4]) << 24 | uint32_t (p[pos + 5]) << 16 | uint32_t (p[pos + 6]) << 8 | p[pos + 7])
                                          : (uint32_t (p[pos + 4]) | uint32_t (p[pos + 5]) << 8 | uint32_t (p[pos + 6]) << 16 | uint32_t (p[pos + 7]) << 24);
        chunks.push_back ({ std::string (reinterpret_cast<const char*> (p + pos), 4), pos, length });
        pos += 8 + length + (length & 1);
    }

    return chunks;
}

inline std::vector<std::string> chunkIds (const juce::File& file)
{
    std::vector<std::string> ids;

    for (const auto& chunk : chunkList (file))
        ids.push_back (chunk.id);

    return ids;
}

inline uint32_t readLe32 (const std::vector<uint8_t>& b, size_t at)
{
    return uint32_t (b[at]) | uint32_t (b[at + 1]) << 8 | uint32_t (b[at + 2]) << 16 | uint32_t (b[at + 3]) << 24;
}

inline uint32_t readBe32 (const std::vector<uint8_t>& b, size_t at)
{
    return uint32_t (b[at]) << 24 | uint32_t (b[at + 1]) << 16 | uint32_t (b[at + 2]) << 8 | uint32_t (b[at + 3]);
}

inline uint16_t readBe16 (const std::vector<uint8_t>& b, size_t at)
{
    return uint16_t (b[at] << 8 | b[at + 1]);
}

// Files other than `keep` in a folder (left-over temporary files show up here).
inline juce::StringArray otherFiles (const juce::File& folder, const juce::StringArray& keep)
{
    juce::StringArray names;

    for (const auto& f : folder.findChildFiles (juce::File::findFilesAndDirectories | juce::File::ignoreHiddenFiles, false, "*", juce::File::FollowSymlinks::no))
        if (! keep.contains (f.getFileName()))
            names.add (f.getFileName());

    for (const auto& f : folder.findChildFiles (juce::File::findFilesAndDirectories, false, ".*", juce::File::FollowSymlinks::no))
        if (! keep.contains (f.getFileName()))
            names.addIfNotAlreadyThere (f.getFileName());

    return names;
}
} // namespace sample_file_test
