#include "model/files/SampleFileStructureCheck.h"

#include <algorithm>
#include <cstring>

namespace sample_file_structure
{
namespace
{
using Bytes4 = std::array<char, 4>;

constexpr Bytes4 junkId { 'J', 'U', 'N', 'K' };

bool isId (const unsigned char* p, const char* id) noexcept
{
    return std::memcmp (p, id, 4) == 0;
}

uint32_t le32 (const unsigned char* p) noexcept
{
    return uint32_t (p[0]) | (uint32_t (p[1]) << 8) | (uint32_t (p[2]) << 16) | (uint32_t (p[3]) << 24);
}

uint64_t le64 (const unsigned char* p) noexcept
{
    return uint64_t (le32 (p)) | (uint64_t (le32 (p + 4)) << 32);
}

uint32_t be32 (const unsigned char* p) noexcept
{
    return (uint32_t (p[0]) << 24) | (uint32_t (p[1]) << 16) | (uint32_t (p[2]) << 8) | uint32_t (p[3]);
}

uint16_t be16 (const unsigned char* p) noexcept
{
    return uint16_t ((p[0] << 8) | p[1]);
}

// Reads exactly n bytes at an offset; bytes beyond the stream's end read as zero, as
// the library's readers see them. Returns how many came from the stream.
int readAt (juce::InputStream& in, int64_t offset, unsigned char* dest, int n)
{
    std::memset (dest, 0, (size_t) n);

    if (offset < 0 || ! in.setPosition (offset) || in.getPosition() != offset)
        return 0;

    return std::max (0, in.read (dest, n));
}

juce::String chunkName (const unsigned char* id)
{
    return juce::String::fromUTF8 (reinterpret_cast<const char*> (id), 4).trimEnd();
}

juce::String runsPastEnd (const unsigned char* id)
{
    return "The sample file is damaged: its \"" + chunkName (id) + "\" chunk runs past the end of the file.";
}

const juce::String incompleteAudio { "The sample file is incomplete: its audio data ends before the length its header gives." };

// True when a chunk body of `length` bytes at `body` lies inside the stream.
bool fits (int64_t body, uint64_t length, int64_t size) noexcept
{
    return body <= size && length <= uint64_t (size - body);
}

Bytes4 le32Bytes (uint32_t v) noexcept
{
    return { char (v & 0xff), char ((v >> 8) & 0xff), char ((v >> 16) & 0xff), char ((v >> 24) & 0xff) };
}

Bytes4 be32Bytes (uint32_t v) noexcept
{
    return { char ((v >> 24) & 0xff), char ((v >> 16) & 0xff), char ((v >> 8) & 0xff), char (v & 0xff) };
}

juce::String shortenedWarning (int64_t framesPresent, int64_t framesDeclared)
{
    return "The sample file is shorter than its header claims: it holds " + juce::String (framesPresent) + " of the "
           + juce::String (framesDeclared) + " frames its header gives, and only those were read.";
}

// A count field lowered to `limit` when it is above it: 4 bytes at `at` (the count in
// its first `countBytes` bytes, big- or little-endian as the format has it).
void limitCount (juce::InputStream& in, int64_t at, int countBytes, bool bigEndian, uint32_t limit, Result& result)
{
    unsigned char bytes[4];
    readAt (in, at, bytes, 4);
    const uint32_t count = countBytes == 2 ? uint32_t (be16 (bytes)) : (bigEndian ? be32 (bytes) : le32 (bytes));

    if (count <= limit)
        return;

    ByteOverride o { at, {} };
    std::memcpy (o.bytes.data(), bytes, 4);

    if (countBytes == 2)
    {
        o.bytes[0] = char ((limit >> 8) & 0xff);
        o.bytes[1] = char (limit & 0xff);
    }
    else
    {
        o.bytes = bigEndian ? be32Bytes (limit) : le32Bytes (limit);
    }

    result.overrides.push_back (o);
}

//==============================================================================
// The bytes per frame the library's WAV reader takes from a "fmt " chunk; 0 for an
// encoding it doesn't read (it then makes no reader).
int wavBytesPerFrame (juce::InputStream& in, int64_t body, uint32_t length)
{
    unsigned char fmt[40];
    readAt (in, body, fmt, 40);

    const auto format = uint16_t (fmt[0] | (fmt[1] << 8));
    const auto channels = uint32_t (uint16_t (fmt[2] | (fmt[3] << 8)));
    const auto rate = le32 (fmt + 4);
    const auto bytesPerSecond = int32_t (le32 (fmt + 8));
    const auto bits = uint32_t (int32_t (int16_t (uint16_t (fmt[14] | (fmt[15] << 8)))));

    int bytesPerFrame = 0;

    if (bits > 64 && int32_t (rate) != 0)
        bytesPerFrame = bytesPerSecond / int32_t (rate);
    else
        bytesPerFrame = int (channels * bits / 8);

    if (format == 1 || format == 3)
        return bytesPerFrame;

    if (format == 0xfffe)
        return length < 40 ? 0 : bytesPerFrame; // the sub-format is left to the reader

    return 0;
}

// Mirrors the chunk walk of the library's WAV reader (RIFF and RF64).
void checkWav (juce::InputStream& in, int64_t size, Result& result)
{
    unsigned char header[12];
    readAt (in, 0, header, 12);

    const bool rf64 = isId (header, "RF64");
    uint64_t end = 0;
    int64_t pos = 12;
    int64_t ds64DataLength = 0;
    int64_t ds64DataLengthAt = -1;

    if (rf64)
    {
        unsigned char ds64[36];

        if (readAt (in, 12, ds64, 36) < 8 || ! isId (ds64, "ds64"))
            return; // the reader refuses the file

        const auto length = le32 (ds64 + 4);

        if (length < 28)
            return; // the reader refuses the file

        pos = 20 + int64_t (length) + int64_t (length & 1);
        end = le64 (ds64 + 8) + 8;
        ds64DataLength = int64_t (le64 (ds64 + 16));
        ds64DataLengthAt = 12 + 16;
    }
    else
    {
        end = uint64_t (le32 (header + 4)) + 8;
    }

    bool hasFormat = false;
    bool hasData = false;
    int bytesPerFrame = 0;
    int64_t dataBody = 0;
    int64_t dataLengthAt = 0;
    int64_t dataDeclared = 0;

    while (uint64_t (pos) < end && pos < size)
    {
        unsigned char chunk[8];
        const int got = readAt (in, pos, chunk, 8);

        if (got < 8)
        {
            // The file ends inside this chunk's header: the reader would still take its
            // id and read a body of zeros as that chunk's values.
            if (got >= 4)
                result.overrides.push_back ({ pos, junkId });

            break;
        }

        const auto length = le32 (chunk + 4);
        const int64_t body = pos + 8;
        int64_t chunkEnd = body + int64_t (length) + int64_t (length & 1);

        if (isId (chunk, "data"))
        {
            if (hasData)
            {
                // Only the first "data" chunk is the audio, as other readers take it.
                result.overrides.push_back ({ pos, junkId });
                pos = chunkEnd;
                continue;
            }

            if (! hasFormat)
            {
                result.error = "The sample file holds no audio: its audio data comes before its format chunk.";
                return;
            }

            if (rf64)
            {
                if (ds64DataLength <= 0)
                {
                    result.error = "The sample file is damaged: its RF64 header gives an impossible audio length.";
                    return;
                }

                chunkEnd = body + ds64DataLength + (ds64DataLength & 1);
            }

            hasData = true;
            dataBody = body;
            dataLengthAt = rf64 ? ds64DataLengthAt : pos + 4;
            dataDeclared = rf64 ? ds64DataLength : int64_t (length);
        }
        else if (isId (chunk, "smpl"))
        {
            // Fixed part: 36 bytes, then 24 bytes a loop.
            if (! fits (body, length, size))
            {
                result.error = runsPastEnd (chunk);
                return;
            }

            if (length < 36)
            {
                result.error = "The sample file is damaged: its \"smpl\" chunk is too short.";
                return;
            }

            unsigned char count[4];
            readAt (in, body + 28, count, 4);

            if (le32 (count) > (length - 36) / 24)
            {
                result.error = "The sample file is damaged: its \"smpl\" chunk lists more loops than it holds.";
                return;
            }

            limitCount (in, body + 28, 4, false, maxLoopsKept, result);
        }
        else if (isId (chunk, "cue "))
        {
            // A count of 4 bytes, then 24 bytes a cue point.
            if (! fits (body, length, size))
            {
                result.error = runsPastEnd (chunk);
                return;
            }

            unsigned char count[4];
            readAt (in, body, count, 4);

            if (length < 4 || le32 (count) > (length - 4) / 24)
            {
                result.error = "The sample file is damaged: its \"cue\" chunk lists more cue points than it holds.";
                return;
            }

            limitCount (in, body, 4, false, maxCuePointsKept, result);
        }
        else if (isId (chunk, "inst") || isId (chunk, "INST"))
        {
            if (! fits (body, length, size))
            {
                result.error = runsPastEnd (chunk);
                return;
            }
        }
        else if (isId (chunk, "bext") || isId (chunk, "iXML") || isId (chunk, "axml")
                 || isId (chunk, "LIST") || isId (chunk, "acid") || isId (chunk, "Trkn"))
        {
            // Never consulted here; the library would parse them without bounds. An empty
            // one is left alone: renamed, it would end the reader's walk.
            if (length > 0)
                result.overrides.push_back ({ pos, junkId });
        }
        else if (isId (chunk, "fmt "))
        {
            // Read as fixed fields; nothing to bound.
            hasFormat = true;
            bytesPerFrame = wavBytesPerFrame (in, body, length);
        }
        else if (chunkEnd <= body)
        {
            break; // the reader stops at an empty chunk it doesn't know
        }

        pos = chunkEnd;
    }

    if (! hasFormat || bytesPerFrame <= 0)
        return; // the reader refuses the file

    if (! hasData)
    {
        result.error = "The sample file holds no audio: it has no \"data\" chunk.";
        return;
    }

    if (fits (dataBody, uint64_t (dataDeclared), size))
        return;

    // Cut short: keep the whole frames that are there.
    const int64_t framesDeclared = dataDeclared / bytesPerFrame;
    const int64_t framesPresent = std::max<int64_t> (0, size - dataBody) / bytesPerFrame;

    if (framesPresent < 1)
    {
        result.error = incompleteAudio;
        return;
    }

    const auto present = uint64_t (framesPresent) * uint64_t (bytesPerFrame);

    // The file's own size field is lowered to end with those frames too: the reader
    // would otherwise walk on into the partial frame after them and take its bytes for
    // chunks this check has not looked at.
    const auto riffSize = uint64_t (dataBody) + present - 8;

    if (rf64)
    {
        result.overrides.push_back ({ dataLengthAt, le32Bytes (uint32_t (present)) });
        result.overrides.push_back ({ dataLengthAt + 4, le32Bytes (uint32_t (present >> 32)) });
        result.overrides.push_back ({ 20, le32Bytes (uint32_t (riffSize)) });
        result.overrides.push_back ({ 24, le32Bytes (uint32_t (riffSize >> 32)) });
    }
    else
    {
        result.overrides.push_back ({ dataLengthAt, le32Bytes (uint32_t (present)) });
        result.overrides.push_back ({ 4, le32Bytes (uint32_t (riffSize)) });
    }

    result.warning = shortenedWarning (framesPresent, framesDeclared);
}

//==============================================================================
// Mirrors the chunk walk of the library's AIFF reader (AIFF and AIFC).
void checkAiff (juce::InputStream& in, int64_t size, Result& result)
{
    unsigned char header[12];
    readAt (in, 0, header, 12);

    const int64_t end = 8 + int64_t (int32_t (be32 (header + 4)));
    int64_t pos = 12;

    bool hasVersion = false, hasData = false, hasFormat = false;
    bool formatReadable = false;
    uint32_t numChannels = 0;
    int bytesPerFrame = 0;
    int64_t commFrames = 0;
    int64_t commFramesAt = 0;
    int64_t dataStart = 0;
    int64_t ssndBody = 0;
    uint32_t ssndLength = 0;

    while (pos < end)
    {
        unsigned char chunk[8];
        const int got = pos < size ? readAt (in, pos, chunk, 8) : 0;

        if (got < 8)
        {
            // The file ends inside this chunk's header (see the WAV walk).
            if (got >= 4)
                result.overrides.push_back ({ pos, junkId });

            break;
        }

        const auto length = be32 (chunk + 4);
        const int64_t body = pos + 8;
        const int64_t chunkEnd = body + int64_t (length);
        bool unknown = false;

        if (isId (chunk, "FVER"))
        {
            hasVersion = true;
            unsigned char version[4];
            readAt (in, body, version, 4);
            const auto v = be32 (version);

            if (v != 0 && v != 0xa2805140u)
                break;
        }
        else if (isId (chunk, "COMM"))
        {
            hasFormat = true;
            unsigned char comm[22];
            readAt (in, body, comm, 22);

            // Signed 16-bit fields widened the way the reader widens them.
            numChannels = uint32_t (int32_t (int16_t (be16 (comm))));
            commFrames = int32_t (be32 (comm + 2));
            commFramesAt = body + 2;
            const auto bits = uint32_t (int32_t (int16_t (be16 (comm + 6))));
            bytesPerFrame = int ((numChannels * bits) >> 3);

            const int byte0 = comm[8];

            if ((byte0 & 0x80) != 0 || byte0 <= 0x3f || byte0 > 0x40 || (byte0 == 0x40 && comm[9] > 0x1c))
                return; // the reader refuses the rate

            if (length > 18)
            {
                const auto* type = comm + 18;

                if (! (isId (type, "NONE") || isId (type, "twos") || isId (type, "sowt")
                       || isId (type, "fl32") || isId (type, "FL32")))
                    return; // the reader refuses the compression
            }

            formatReadable = true;
        }
        else if (isId (chunk, "SSND"))
        {
            // The chunks may come in any order; the frame count is settled after the walk.
            hasData = true;
            unsigned char offset[4];
            readAt (in, body, offset, 4);
            ssndBody = body;
            ssndLength = length;
            dataStart = body + 8 + int64_t (int32_t (be32 (offset)));

            if (dataStart < body + 8)
            {
                result.error = "The sample file is damaged: its \"SSND\" chunk points outside its audio data.";
                return;
            }
        }
        else if (isId (chunk, "MARK"))
        {
            if (! fits (body, length, size))
            {
                result.error = runsPastEnd (chunk);
                return;
            }

            unsigned char count[2];
            readAt (in, body, count, 2);
            const int numMarkers = std::min<int> (be16 (count), int (maxCuePointsKept));
            int64_t p = 2;

            for (int i = 0; i < numMarkers; ++i)
            {
                unsigned char marker[7];

                if (p + 7 > int64_t (length))
                {
                    p = int64_t (length) + 1;
                    break;
                }

                readAt (in, body + p, marker, 7);
                const int textLength = marker[6];
                p += 7 + textLength + ((textLength & 1) == 0 ? 1 : 0);
            }

            if (p > int64_t (length))
            {
                result.error = "The sample file is damaged: its \"MARK\" chunk lists more markers than it holds.";
                return;
            }

            limitCount (in, body, 2, true, maxCuePointsKept, result);
        }
        else if (isId (chunk, "INST"))
        {
            if (! fits (body, length, size))
            {
                result.error = runsPastEnd (chunk);
                return;
            }
        }
        else if (isId (chunk, "COMT"))
        {
            // Comments are never consulted; the library reads as many as the count
            // says, past the chunk's end. Read none.
            limitCount (in, body, 2, true, 0, result);
        }
        else if (isId (chunk, "basc"))
        {
            // Bounded reads of fixed fields.
        }
        else if (isId (chunk, "cate"))
        {
            // Never consulted here; the library's tag parser reads past the buffer of
            // a short one and takes an empty one as reaching to the end of the file.
            // Renamed whatever its length: an unknown chunk the reader steps over.
            result.overrides.push_back ({ pos, junkId });
            unknown = true;
        }
        else
        {
            unknown = true;
        }

        if (unknown && ((hasVersion && hasData && hasFormat) || body >= size))
            break; // where the reader stops

        pos = chunkEnd + (chunkEnd & 1);
    }

    if (! formatReadable || numChannels == 0)
        return; // the reader refuses the file or finds nothing to read

    if (! hasData)
    {
        result.error = "The sample file is damaged: it has a format chunk but no audio data chunk.";
        return;
    }

    if (bytesPerFrame <= 0 || commFrames <= 0)
        return; // nothing to read; a negative count is refused by the reader's caller

    // The frames are the format chunk's count, limited to the audio the "SSND" chunk holds
    // after its offset and to what the file holds. The reader limits the count to the
    // chunk only when it comes after the format chunk (and counts the chunk's own offset
    // fields as audio), and never to the file, so it is told the count.
    const int64_t audioInChunk = std::max<int64_t> (0, ssndBody + int64_t (ssndLength) - dataStart);
    const int64_t declared = std::min (commFrames, audioInChunk / bytesPerFrame);
    const int64_t present = std::min (declared, std::max<int64_t> (0, size - dataStart) / bytesPerFrame);

    if (declared > 0 && present < 1)
    {
        result.error = incompleteAudio;
        return;
    }

    if (present != commFrames)
        result.overrides.push_back ({ commFramesAt, be32Bytes (uint32_t (present)) });

    if (present < declared)
        result.warning = shortenedWarning (present, declared);
}
} // namespace

Result check (juce::InputStream& stream)
{
    Result result;
    const int64_t size = stream.getTotalLength();

    unsigned char magic[12];
    const int got = readAt (stream, 0, magic, 12);

    if (size < 0 || got < 4)
        return result;

    if ((isId (magic, "RIFF") || isId (magic, "RF64")) && isId (magic + 8, "WAVE"))
    {
        result.container = Container::wav;
        checkWav (stream, size, result);
    }
    else if (isId (magic, "FORM") && (isId (magic + 8, "AIFF") || isId (magic + 8, "AIFC")))
    {
        result.container = Container::aiff;
        checkAiff (stream, size, result);
    }
    else if (isId (magic, "fLaC"))
    {
        result.container = Container::flac;
    }
    else if (isId (magic, "OggS"))
    {
        result.container = Container::oggVorbis;
    }

    return result;
}
} // namespace sample_file_structure
