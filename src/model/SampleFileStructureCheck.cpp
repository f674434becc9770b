/*
 * Recognises a sample stream by its magic bytes and, for WAV and AIFF, walks the chunks without
 * decoding audio, comparing declared lengths and counts with the bytes present. check names the
 * container and hands the stream, its size and the Result to checkWav or checkAiff; FLAC and Ogg
 * are only named. A walker moves one file position from chunk to chunk, ends where the library's
 * reader would, and returns at the first error it stores. Reads go through readAt, which seeks
 * first, so no step depends on where an earlier one left the stream.
 */
#include "model/SampleFileStructureCheck.h"

#include <algorithm>
#include <cstring>

namespace sample_file_structure
{
namespace
{
using Bytes4 = std::array<char, 4>;

constexpr Bytes4 junkId { 'J', 'U', 'N', 'K' };

// Needs four readable bytes at p and compares them exactly, so case and trailing spaces count:
// "inst" and "INST" are different ids.
bool isId (const unsigned char* p, const char* id) noexcept
{
    return std::memcmp (p, id, 4) == 0;
}

// Each byte is widened before its shift, so a top byte of 0x80 or more never reaches a sign bit.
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
    // Cleared before the seek, so a failed seek or a short read still leaves defined zeros for
    // callers that ignore the returned count.
    std::memset (dest, 0, (size_t) n);

    // The position is read back because a stream may accept a seek yet stop short of the offset
    // asked for.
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
    // The first test keeps the subtraction from going negative, and comparing with what remains
    // avoids a sum that could overflow. With size 100 and body 44, a length of 56 fits and 57
    // doesn't.
    return body <= size && length <= uint64_t (size - body);
}

//==============================================================================
// Mirrors the chunk walk of the library's WAV reader (RIFF and RF64).
void checkWav (juce::InputStream& in, int64_t size, Result& result)
{
    unsigned char header[12];
    readAt (in, 0, header, 12);

    const bool rf64 = isId (header, "RF64");
    uint64_t end = 0;
    int64_t pos = 12;
    int64_t ds64DataLength = 0;

    if (rf64)
    {
        unsigned char ds64[36];

        // Only the id and length must be present; fields cut off by the end of the stream read as
        // zero.
        if (readAt (in, 12, ds64, 36) < 8 || ! isId (ds64, "ds64"))
            return; // the reader refuses the file

        const auto length = le32 (ds64 + 4);

        if (length < 28)
            return; // the reader refuses the file

        // The ds64 body starts at 20 (12 header bytes, 8 for id and length), so a length of 28
        // puts the next chunk at 48.
        pos = 20 + int64_t (length) + int64_t (length & 1);
        end = le64 (ds64 + 8) + 8;
        ds64DataLength = int64_t (le64 (ds64 + 16));
    }
    else
    {
        // The size field leaves out the 8 bytes before the form type: 36 means the file ends at
        // 44. Widening first keeps a size near the 32-bit limit from wrapping.
        end = uint64_t (le32 (header + 4)) + 8;
    }

    while (uint64_t (pos) < end && pos < size)
    {
        unsigned char chunk[8];

        if (readAt (in, pos, chunk, 8) < 8)
            break;

        const auto length = le32 (chunk + 4);
        const int64_t body = pos + 8;
        // Bodies are padded to an even length: body 20 with length 5 ends at 26.
        int64_t chunkEnd = body + int64_t (length) + int64_t (length & 1);

        if (isId (chunk, "data"))
        {
            // An RF64 file keeps its real audio length in ds64, as the chunk's own 32-bit field
            // can't hold a large one.
            const int64_t declared = rf64 ? ds64DataLength : int64_t (length);

            if (rf64 && ds64DataLength > 0)
                chunkEnd = body + ds64DataLength + (ds64DataLength & 1);

            // A declared length of 0 passes. With body 44 and size 1000, 956 bytes remain, so a
            // declared 1000 is reported as incomplete.
            if (declared > 0 && ! fits (body, uint64_t (declared), size))
            {
                result.error = incompleteAudio;
                return;
            }
        }
        else if (isId (chunk, "smpl"))
        {
            // Fixed part: 36 bytes, then 24 bytes a loop.
            if (! fits (body, length, size))
            {
                result.error = runsPastEnd (chunk);
                return;
            }

            // Must come before the loop count test, whose unsigned length - 36 would wrap for a
            // shorter chunk.
            if (length < 36)
            {
                result.error = "The sample file is damaged: its \"smpl\" chunk is too short.";
                return;
            }

            unsigned char count[4];
            readAt (in, body + 28, count, 4);

            // Dividing the room avoids multiplying an untested count: length 60 has room for (60 -
            // 36) / 24 = 1 loop, so a count of 2 is refused.
            if (le32 (count) > (length - 36) / 24)
            {
                result.error = "The sample file is damaged: its \"smpl\" chunk lists more loops than it holds.";
                return;
            }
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

            // The length < 4 test runs first to keep the unsigned subtraction from wrapping;
            // length 28 holds one cue point.
            if (length < 4 || le32 (count) > (length - 4) / 24)
            {
                result.error = "The sample file is damaged: its \"cue\" chunk lists more cue points than it holds.";
                return;
            }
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
        }
        else if (chunkEnd <= body)
        {
            break; // the reader stops at an empty chunk it doesn't know
        }

        // Even an empty chunk moves the position on by its 8 header bytes, so the loop can't
        // stall.
        pos = chunkEnd;
    }
}

//==============================================================================
// Mirrors the chunk walk of the library's AIFF reader (AIFF and AIFC).
void checkAiff (juce::InputStream& in, int64_t size, Result& result)
{
    unsigned char header[12];
    readAt (in, 0, header, 12);

    // The size is taken as signed, as the reader does: with its top bit set, end falls below 12
    // and no chunk is visited.
    const int64_t end = 8 + int64_t (int32_t (be32 (header + 4)));
    int64_t pos = 12;

    bool hasVersion = false, hasData = false, hasFormat = false;
    bool formatReadable = false;
    uint32_t numChannels = 0;
    int bytesPerFrame = 0;
    int64_t lengthInSamples = 0;
    int64_t dataStart = 0;

    while (pos < end)
    {
        unsigned char chunk[8];

        if (pos >= size || readAt (in, pos, chunk, 8) < 8)
            break;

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

            // Any other version ends the walk without an error; the tests after the loop still run
            // on what was gathered so far.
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
            lengthInSamples = int32_t (be32 (comm + 2));
            const auto bits = uint32_t (int32_t (int16_t (be16 (comm + 6))));
            // Bits to whole bytes: 2 channels of 16 bits give 32 >> 3 = 4.
            bytesPerFrame = int ((numChannels * bits) >> 3);

            const int byte0 = comm[8];

            // These are the sign and exponent bytes of an 80-bit float; 44100 Hz starts with 40 0E
            // and passes.
            if ((byte0 & 0x80) != 0 || byte0 <= 0x3f || byte0 > 0x40 || (byte0 == 0x40 && comm[9] > 0x1c))
                return; // the reader refuses the rate

            // The plain fields take 18 bytes; only a longer chunk carries a compression type after
            // them.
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
            if (! hasFormat)
            {
                // The reader would size the audio with a frame size it hasn't read yet.
                result.error = "The sample file can't be read: its audio data comes before its format chunk.";
                return;
            }

            hasData = true;
            unsigned char offset[4];
            readAt (in, body, offset, 4);
            dataStart = body + 8 + int64_t (int32_t (be32 (offset)));

            // The offset is signed, so a negative one would place the audio before the chunk's own
            // 8 bytes of fields.
            if (dataStart < body + 8)
            {
                result.error = "The sample file is damaged: its \"SSND\" chunk points outside its audio data.";
                return;
            }

            // The smaller of the two claims counts: 1000 frames of 4 bytes against a length of
            // 2000 become 500. A frame size of 0 gives no samples, which avoids the division and
            // skips the final size test.
            lengthInSamples = bytesPerFrame > 0 ? std::min (lengthInSamples, int64_t (length) / bytesPerFrame) : 0;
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
            const int numMarkers = be16 (count);
            int64_t p = 2;

            for (int i = 0; i < numMarkers; ++i)
            {
                unsigned char marker[7];

                if (p + 7 > int64_t (length))
                {
                    // One past the length, so the test after the loop reports the marker that
                    // didn't fit.
                    p = int64_t (length) + 1;
                    break;
                }

                readAt (in, body + p, marker, 7);
                const int textLength = marker[6];
                // The text's length byte and the text are padded to an even total: 4 characters
                // take 7 + 4 + 1 = 12 bytes, 3 take 10.
                p += 7 + textLength + ((textLength & 1) == 0 ? 1 : 0);
            }

            // Also catches a last marker whose text overruns the chunk, and a chunk too short for
            // the 2-byte count.
            if (p > int64_t (length))
            {
                result.error = "The sample file is damaged: its \"MARK\" chunk lists more markers than it holds.";
                return;
            }
        }
        else if (isId (chunk, "INST"))
        {
            if (! fits (body, length, size))
            {
                result.error = runsPastEnd (chunk);
                return;
            }
        }
        else if (isId (chunk, "COMT") || isId (chunk, "basc"))
        {
            // Bounded reads of fixed fields and short texts.
        }
        else if (isId (chunk, "cate"))
        {
            // Never consulted here; the library's tag parser reads past short ones.
            if (length > 0)
                result.overrides.push_back ({ pos, junkId });

            // Once renamed, the chunk is one the reader doesn't know, so the stop test below must
            // treat it so.
            unknown = length > 0;
        }
        else
        {
            unknown = true;
        }

        // Without a version chunk, as in plain AIFF, unknown chunks are passed over until one has
        // its body at or past the end of the stream.
        if (unknown && ((hasVersion && hasData && hasFormat) || body >= size))
            break; // where the reader stops

        pos = chunkEnd + (chunkEnd & 1);
    }

    if (formatReadable && numChannels > 0 && ! hasData)
    {
        result.error = "The sample file is damaged: it has a format chunk but no audio data chunk.";
        return;
    }

    // Waits for the walk to end, since it needs the frame size from COMM and the start from SSND.
    // Both factors come from positive 32-bit values, so the 64-bit product can't overflow.
    if (hasData && lengthInSamples > 0 && bytesPerFrame > 0
        && ! fits (dataStart, uint64_t (lengthInSamples) * uint64_t (bytesPerFrame), size))
    {
        result.error = incompleteAudio;
    }
}
} // namespace

Result check (juce::InputStream& stream)
{
    Result result;
    const int64_t size = stream.getTotalLength();

    unsigned char magic[12];
    const int got = readAt (stream, 0, magic, 12);

    // An unknown total length or fewer than 4 bytes leaves the container unknown with no error, so
    // ok() is true.
    if (size < 0 || got < 4)
        return result;

    // A shorter header was zero-filled, so its form type can't match and the file stays unknown.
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
