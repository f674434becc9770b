/*
 * Builds and reads two chunked binary files: a map, with an HDER chunk and one RGIN chunk per
 * region, and a monolithic file, with a table of names and one CHNK chunk per embedded audio file.
 * The builders add up the exact size first, allocate once and fill the block through BlockWriter.
 * The link and region readers work on the list from walkChunks, whose chunks lie wholly inside the
 * data. readWrittenMonolithic takes only the strict layout of table and chunks, while
 * scanMonolithic searches arbitrary bytes for audio signatures. headerFromStoredMap recovers the
 * version and tail that buildMapFile can write again behind a new link.
 */
#include "msamp/CorvanePerrowNativeFormat.h"

#include "model/StrictUtf8.h"

#include <algorithm>
#include <cstring>
#include <iterator>
#include <limits>

namespace corvane::perrow_native_format
{
namespace
{
constexpr size_t chunkHeaderBytes = 8;
// Six 32-bit fields, two 64-bit, one 32-bit and two 64-bit: 24 + 16 + 4 + 16 = 60. The long form
// adds one more 32-bit field. Both must match what buildMapFile writes and the offsets in
// readRegionRecords.
constexpr size_t shortRecordBytes = 60;
constexpr size_t longRecordBytes = 64;

//==============================================================================
// Little-endian and big-endian numbers in a block whose size was fixed beforehand.
class BlockWriter
{
public:
    explicit BlockWriter (juce::MemoryBlock& block) : out (static_cast<uint8_t*> (block.getData())), capacity (block.getSize()) {}

    void bytes (const void* data, size_t size)
    {
        // The caller must have sized the block to the sum of all its writes; this is an assertion
        // on that arithmetic, not a failure the caller could handle.
        jassert (position + size <= capacity);
        // An empty block may come with a null pointer, which memcpy must not be given even for
        // zero bytes.
        if (size > 0)
            std::memcpy (out + position, data, size);
        position += size;
    }

    void int32LE (int32_t value)
    {
        const auto v = static_cast<uint32_t> (value);
        const uint8_t b[4] = { uint8_t (v), uint8_t (v >> 8), uint8_t (v >> 16), uint8_t (v >> 24) };
        bytes (b, 4);
    }

    void int64LE (int64_t value)
    {
        // Split through unsigned values so that the shift brings in no sign bits; the low half
        // goes first, which makes the eight bytes little-endian as a whole.
        const auto v = static_cast<uint64_t> (value);
        int32LE (static_cast<int32_t> (static_cast<uint32_t> (v & 0xffffffffu)));
        int32LE (static_cast<int32_t> (static_cast<uint32_t> (v >> 32)));
    }

    // Chunk lengths are big-endian although the numbers inside the payloads are little-endian: a
    // length of 258 is stored as 0, 0, 1, 2, while int32LE would store 2, 1, 0, 0. Callers check
    // the length against maximumPayloadBytes first, because it is narrowed to 32 bits here.
    void chunkHeader (const char* id, uint64_t length)
    {
        jassert (length <= maximumPayloadBytes);
        const auto v = static_cast<uint32_t> (length);
        const uint8_t b[4] = { uint8_t (v >> 24), uint8_t (v >> 16), uint8_t (v >> 8), uint8_t (v) };
        bytes (id, 4);
        bytes (b, 4);
    }

    size_t written() const noexcept { return position; }

private:
    uint8_t* out;
    size_t capacity;
    size_t position = 0;
};

bool sizeBlock (juce::MemoryBlock& out, uint64_t total)
{
    // Refused before the cast below could cut it, which can happen only where size_t is narrower
    // than 64 bits.
    if (total > (uint64_t) std::numeric_limits<size_t>::max())
        return false;

    // The new bytes aren't zeroed, so the builders have to write every one; their closing
    // assertions compare the bytes written with the block's size.
    out.setSize ((size_t) total, false);
    return out.getSize() == (size_t) total;
}

//==============================================================================
// Reading: every access is checked against the data's size first.
uint32_t readU32LE (const uint8_t* p) noexcept
{
    return (uint32_t) p[0] | ((uint32_t) p[1] << 8) | ((uint32_t) p[2] << 16) | ((uint32_t) p[3] << 24);
}

uint32_t readU32BE (const uint8_t* p) noexcept
{
    return ((uint32_t) p[0] << 24) | ((uint32_t) p[1] << 16) | ((uint32_t) p[2] << 8) | (uint32_t) p[3];
}

int32_t readI32LE (const uint8_t* p) noexcept
{
    return static_cast<int32_t> (readU32LE (p));
}

int64_t readI64LE (const uint8_t* p) noexcept
{
    return static_cast<int64_t> ((uint64_t) readU32LE (p) | ((uint64_t) readU32LE (p + 4) << 32));
}

bool hasBytes (size_t size, uint64_t offset, uint64_t count) noexcept
{
    // Written as a subtraction because offset + count could wrap around; the first test guarantees
    // that size - offset doesn't go below zero.
    return offset <= size && count <= (uint64_t) size - offset;
}

bool matches (const uint8_t* data, size_t size, uint64_t offset, const char* text) noexcept
{
    const auto n = std::strlen (text);
    return hasBytes (size, offset, n) && std::memcmp (data + offset, text, n) == 0;
}

bool isPrintable (uint8_t b) noexcept
{
    return b >= 0x20 && b <= 0x7e;
}

// Bytes as text: UTF-8 when they are valid UTF-8, else each byte above 0x7f as "?".
// The copy ends in a NUL, so the decoder never reads past the bytes it was given.
juce::String textOf (const uint8_t* bytes, size_t count)
{
    std::string copy (reinterpret_cast<const char*> (bytes), count);

    // Validity is judged only up to the first NUL, since the string made below ends there as well.
    if (! strict_utf8::isValid (copy.data(), std::strlen (copy.c_str())))
        for (auto& c : copy)
            if (static_cast<unsigned char> (c) > 0x7f)
                c = '?';

    return juce::String (juce::CharPointer_UTF8 (copy.c_str()));
}

// All the bytes as text, NUL bytes left out.
juce::String textWithoutNuls (const uint8_t* bytes, size_t count)
{
    std::vector<uint8_t> kept;
    kept.reserve (count);
    std::copy_if (bytes, bytes + count, std::back_inserter (kept), [] (uint8_t b)
                  { return b != 0; });
    return textOf (kept.data(), kept.size());
}

// The text from `begin` to the first NUL or `end`.
juce::String textToNul (const uint8_t* data, uint64_t begin, uint64_t end)
{
    const auto* first = data + begin;
    const auto* last = data + end;
    const auto* nul = std::find (first, last, uint8_t (0));
    return textOf (first, (size_t) (nul - first));
}

juce::String fileNameOfLink (const juce::String& text)
{
    // Without a separator both searches give -1, so the substring starts at 0 and the whole text
    // is kept; "/Kit.mspl" gives "Kit.mspl".
    const int cut = std::max (text.lastIndexOfChar ('/'), text.lastIndexOfChar ('\\'));
    return text.substring (cut + 1).trim();
}

bool containsMspl (const juce::String& text)
{
    return text.containsIgnoreCase (".mspl");
}

// The printable-run scan: the first maximal run of printable bytes in [begin, end)
// that holds ".mspl" and, cut to its file name and normalised, ends with ".mspl".
// Every occurrence inside one run sees the same run, so each run is tried once.
juce::String scanPrintableRunsForLink (const uint8_t* data, uint64_t begin, uint64_t end)
{
    uint64_t i = begin;

    while (i < end)
    {
        if (! isPrintable (data[i]))
        {
            ++i;
            continue;
        }

        const uint64_t runStart = i;
        while (i < end && isPrintable (data[i]))
            ++i;

        // ".mspl" alone takes five characters, so a shorter run can't hold it and needn't be made
        // into a string.
        if (i - runStart < 5)
            continue;

        const auto run = textOf (data + runStart, (size_t) (i - runStart));

        if (! containsMspl (run))
            continue;

        const auto slashed = run.replaceCharacter ('\\', '/');
        const auto name = normaliseLinkText (slashed.substring (slashed.lastIndexOfChar ('/') + 1));

        // The extension may have stood in a folder's name: "old.mspl/readme" is cut to "readme",
        // fails here, and the scan goes on with the next run.
        if (name.endsWithIgnoreCase (".mspl"))
            return name;
    }

    return {};
}

// Takes the numbering of detectEmbeddedAudioType (1, 2, 3), not the type stored in an embedded
// file's entry, which scanMonolithic makes one lower.
juce::String extensionForType (int detectedType)
{
    switch (detectedType)
    {
        case 2:
            return ".aiff";
        case 3:
            return ".flac";
        default:
            return ".wav";
    }
}

bool isEmbeddedName (const juce::String& text)
{
    const int dot = text.lastIndexOfChar ('.');
    if (dot < 0)
        return false;

    const auto extension = text.substring (dot).toLowerCase();
    return extension == ".wav" || extension == ".aif" || extension == ".aiff" || extension == ".flac";
}

// The block leaves out the terminating NUL; the builders write that byte themselves and count it
// separately.
juce::MemoryBlock utf8Of (const juce::String& text)
{
    const auto* utf8 = text.toRawUTF8();
    return juce::MemoryBlock (utf8, std::strlen (utf8));
}
} // namespace

//==============================================================================
bool usesLongRegionRecords (int32_t version) noexcept
{
    // The unsigned comparison puts negative versions among the long ones: 9 gives short records,
    // 10 gives long ones, and -1 becomes 4294967295 and gives long ones.
    return static_cast<uint32_t> (version) > 9u;
}

bool buildMapFile (const MapHeader& header, const juce::String& monolithicFileName, const std::vector<RegionRecord>& records,
                   juce::MemoryBlock& out, juce::String& error)
{
    const auto link = utf8Of ("/" + monolithicFileName);
    // Version, link, its NUL, then the tail. For "a.mspl" and an empty tail that is 4 + 7 + 1 + 0
    // = 12, the 7 including the slash put in front; with one short record the whole file takes 8 +
    // 12 + 8 + 60 = 88 bytes.
    const uint64_t headerPayload = 4 + (uint64_t) link.getSize() + 1 + (uint64_t) header.tail.getSize();

    if (headerPayload > maximumPayloadBytes)
    {
        error = payloadTooLargeMessage;
        return false;
    }

    const bool longRecords = usesLongRegionRecords (header.version);
    const uint64_t recordPayload = longRecords ? longRecordBytes : shortRecordBytes;
    const uint64_t total = chunkHeaderBytes + headerPayload + (uint64_t) records.size() * (chunkHeaderBytes + recordPayload);

    if (! sizeBlock (out, total))
    {
        error = payloadTooLargeMessage;
        return false;
    }

    BlockWriter w (out);
    w.chunkHeader ("HDER", headerPayload);
    w.int32LE (header.version);
    w.bytes (link.getData(), link.getSize());
    const uint8_t nul = 0;
    w.bytes (&nul, 1);
    w.bytes (header.tail.getData(), header.tail.getSize());

    for (const auto& r : records)
    {
        w.chunkHeader ("RGIN", recordPayload);
        w.int32LE (r.slot);
        w.int32LE (r.rootKey);
        w.int32LE (r.lowKey);
        w.int32LE (r.highKey);
        w.int32LE (r.lowVelocity);
        w.int32LE (r.highVelocity);
        w.int64LE (r.sampleStart);
        w.int64LE (r.sampleEnd);
        w.int32LE (r.loopMode);
        w.int64LE (r.loopStart);
        w.int64LE (r.loopEnd);

        // The extra field that makes a long record 64 bytes; leaving it out would put every
        // following chunk four bytes off its declared place.
        if (longRecords)
            w.int32LE (0);
    }

    jassert (w.written() == out.getSize());
    return true;
}

bool buildMonolithicFile (const std::vector<EmbeddedFile>& files, juce::MemoryBlock& out, juce::String& error)
{
    std::vector<juce::MemoryBlock> names;
    names.reserve (files.size());
    // Starts with the version and the file count; each file then adds its type, name and NUL. One
    // 100-byte file named "a.wav" gives 8 + 4 + 5 + 1 = 18 here and 4 + 8 + 8 + 100 = 120 in
    // `total`, so the block takes 138 bytes.
    uint64_t headerPayload = 8;
    uint64_t total = 4 + chunkHeaderBytes;

    for (const auto& f : files)
    {
        if ((uint64_t) f.size > maximumPayloadBytes)
        {
            error = payloadTooLargeMessage;
            return false;
        }

        // The encoded names are kept, so that the writing pass below puts down exactly the bytes
        // counted here.
        names.push_back (utf8Of (f.name));
        headerPayload += 4 + (uint64_t) names.back().getSize() + 1;
        total += chunkHeaderBytes + (uint64_t) f.size;
    }

    // The count is stored as a signed 32-bit number, so it has a limit of its own beside the
    // payload's.
    if (headerPayload > maximumPayloadBytes || files.size() > (size_t) std::numeric_limits<int32_t>::max())
    {
        error = payloadTooLargeMessage;
        return false;
    }

    if (! sizeBlock (out, total + headerPayload))
    {
        error = payloadTooLargeMessage;
        return false;
    }

    BlockWriter w (out);
    w.int32LE (monolithicMagic);
    w.chunkHeader ("HDER", headerPayload);
    w.int32LE (monolithicVersion);
    w.int32LE ((int32_t) files.size());

    const uint8_t nul = 0;
    for (size_t i = 0; i < files.size(); ++i)
    {
        w.int32LE (files[i].type);
        w.bytes (names[i].getData(), names[i].getSize());
        w.bytes (&nul, 1);
    }

    // The data chunks follow in the order of the table; readWrittenMonolithic pairs names and
    // chunks by position alone.
    for (const auto& f : files)
    {
        w.chunkHeader ("CHNK", f.size);
        w.bytes (f.data, f.size);
    }

    jassert (w.written() == out.getSize());
    return true;
}

bool decodeStandardBase64 (const juce::String& text, juce::MemoryBlock& out)
{
    std::string chars;
    chars.reserve ((size_t) text.getNumBytesAsUTF8());

    for (auto p = text.getCharPointer(); ! p.isEmpty();)
    {
        const auto c = p.getAndAdvance();
        if (c == ' ' || c == '\t' || c == '\r' || c == '\n')
            continue;
        // Tested before the cast to char, which could turn a character such as U+0141 into the
        // valid letter "A" (0x41).
        if (c > 0x7f)
            return false;
        chars.push_back ((char) c);
    }

    if (chars.empty() || chars.size() % 4 != 0)
        return false;

    const auto valueOf = [] (char c) -> int
    {
        if (c >= 'A' && c <= 'Z')
            return c - 'A';
        if (c >= 'a' && c <= 'z')
            return c - 'a' + 26;
        if (c >= '0' && c <= '9')
            return c - '0' + 52;
        if (c == '+')
            return 62;
        if (c == '/')
            return 63;
        return -1;
    };

    std::vector<uint8_t> bytes;
    bytes.reserve (chars.size() / 4 * 3);

    for (size_t g = 0; g < chars.size(); g += 4)
    {
        const char* q = chars.data() + g;
        const int a = valueOf (q[0]), b = valueOf (q[1]);
        // Padding counts only in the last two places of a group. An "=" in the first two gets -1
        // from valueOf, and "=" followed by a data character is refused below.
        const bool pad2 = q[2] == '=', pad3 = q[3] == '=';
        const int c = pad2 ? 0 : valueOf (q[2]);
        const int d = pad3 ? 0 : valueOf (q[3]);

        if (a < 0 || b < 0 || c < 0 || d < 0 || (pad2 && ! pad3))
            return false;

        // Four 6-bit values make 24 bits, taken out as up to three bytes. "QUI=" has the values
        // 16, 20 and 8, which give 0x414200; the bytes 0x41 and 0x42 are kept and the third is
        // dropped for the padding.
        const uint32_t v = ((uint32_t) a << 18) | ((uint32_t) b << 12) | ((uint32_t) c << 6) | (uint32_t) d;
        bytes.push_back (uint8_t (v >> 16));
        if (! pad2)
            bytes.push_back (uint8_t (v >> 8));
        if (! pad3)
            bytes.push_back (uint8_t (v));
    }

    // `out` is written only here, so text refused above leaves it as it was.
    out.replaceAll (bytes.data(), bytes.size());
    return true;
}

namespace
{
// juce::MemoryBlock::fromBase64Encoding sizes its block from the number before the
// dot before it reads a character; a number the characters could never fill (or
// none) is refused here first, so stored text can't demand a huge allocation.
bool decodeJuceBase64 (const juce::String& text, juce::MemoryBlock& out)
{
    const int dot = text.indexOfChar ('.');
    if (dot <= 0)
        return false;

    const auto count = text.substring (0, dot);
    // Twelve digits at most keep the number far inside 64 bits, so the comparison below sees its
    // true value.
    if (! count.containsOnly ("0123456789") || count.length() > 12)
        return false;

    const auto claimed = (uint64_t) count.getLargeIntValue();
    // Each character carries 6 bits, with one byte of slack for rounding. "3.ABCD" may claim up to
    // 4 * 6 / 8 + 1 = 4 bytes and passes; "100.ABCD" is refused.
    const auto available = (uint64_t) (text.length() - dot - 1) * 6 / 8 + 1;

    if (claimed > available)
        return false;

    return out.fromBase64Encoding (text);
}
} // namespace

bool headerFromStoredMap (const juce::String& base64, MapHeader& header)
{
    header = {};

    if (base64.isEmpty())
        return true;

    juce::MemoryBlock data;

    // JUCE's form needs a byte count and a dot, and a dot is no character of standard Base64, so
    // neither kind of text is taken for the other. Only text that fails both decoders makes the
    // function return false.
    if (! decodeJuceBase64 (base64, data) && ! decodeStandardBase64 (base64, data))
        return false;

    const auto* bytes = static_cast<const uint8_t*> (data.getData());
    const size_t size = data.getSize();

    // Data that decodes but holds no usable header still counts as success and leaves the default
    // header, as empty text does.
    if (size <= 7 || ! matches (bytes, size, 0, "HDER"))
        return true;

    const uint64_t length = readU32BE (bytes + 4);

    if (length < 4 || length + 8 > size)
        return true;

    header.version = readI32LE (bytes + 8);

    const auto* linkBegin = bytes + 12;
    const auto* payloadEnd = bytes + 8 + length;
    const auto* nul = std::find (linkBegin, payloadEnd, uint8_t (0));

    // The old link is dropped and only what follows its NUL is kept. Without a NUL the whole rest
    // counts as link text and the tail stays empty.
    if (nul != payloadEnd)
        header.tail.replaceAll (nul + 1, (size_t) (payloadEnd - nul - 1));

    return true;
}

//==============================================================================
std::vector<Chunk> walkChunks (const uint8_t* data, size_t size, size_t start)
{
    std::vector<Chunk> chunks;
    uint64_t pos = start;

    while (hasBytes (size, pos, chunkHeaderBytes))
    {
        const uint64_t length = readU32BE (data + pos + 4);

        // A chunk claiming more bytes than remain ends the walk, and the chunks found before it
        // are still returned. Callers can therefore read any payload up to its length without
        // another check against the data's size.
        if (! hasBytes (size, pos + chunkHeaderBytes, length))
            break;

        Chunk chunk;
        const auto* id = reinterpret_cast<const char*> (data + pos);
        // The id is cut at its first NUL, so an id padded with zero bytes compares equal to its
        // shorter name.
        chunk.id.assign (id, (size_t) (std::find (id, id + 4, '\0') - id));
        chunk.payloadOffset = pos + chunkHeaderBytes;
        chunk.length = length;
        chunks.push_back (std::move (chunk));

        // Chunks follow one another without padding, also after an odd length.
        pos += chunkHeaderBytes + length;
    }

    return chunks;
}

juce::String normaliseLinkText (const juce::String& text)
{
    // Collected whole and made a string once: appending to a juce::String measures
    // it on every call, which would make a long text quadratic.
    std::vector<juce::juce_wchar> kept;
    kept.reserve ((size_t) text.length() + 1);

    for (auto p = text.getCharPointer(); ! p.isEmpty();)
        if (const auto c = p.getAndAdvance(); c >= 0x20)
            kept.push_back (c == '\\' ? (juce::juce_wchar) '/' : c);

    // The string constructor below reads up to a zero, so the collected characters need one at
    // their end.
    kept.push_back (0);
    auto result = juce::String (juce::CharPointer_UTF32 (kept.data())).trim().trimCharactersAtStart ("\"'").trimCharactersAtEnd ("\"'");

    // Drops whatever follows the last ".mspl", whose five characters are kept: "C:\kits\Drum.mspl"
    // in quotes with more text behind it becomes C:/kits/Drum.mspl.
    if (const int last = result.toLowerCase().lastIndexOf (".mspl"); last >= 0)
        result = result.substring (0, last + 5);

    return result.trim();
}

juce::String findLinkedMonolithicName (const uint8_t* data, size_t size)
{
    if (data == nullptr)
        return {};

    // Tried from the strictest reading to the loosest, and the first name that isn't empty wins,
    // so the order of these steps decides which name a file with several candidates gets.
    const auto chunks = walkChunks (data, size);

    // The official header: the first "HDER", its link text after the version.
    for (const auto& c : chunks)
    {
        if (c.id != "HDER")
            continue;

        if (c.length >= 4)
            if (const auto name = fileNameOfLink (normaliseLinkText (textToNul (data, c.payloadOffset + 4, c.payloadOffset + c.length)));
                name.isNotEmpty())
                return name;

        break;
    }

    // Any header's text, its printable runs, or all of its bytes after the version.
    for (const auto& c : chunks)
    {
        if (c.id != "HDER")
            continue;

        const uint64_t begin = c.payloadOffset, end = c.payloadOffset + c.length;

        if (c.length >= 5)
            if (const auto name = fileNameOfLink (normaliseLinkText (textToNul (data, begin + 4, end))); name.isNotEmpty())
                return name;

        if (const auto name = scanPrintableRunsForLink (data, begin, end); name.isNotEmpty())
            return name;

        // Joins characters stored with a zero byte before each: 0, "a", 0, "." reads as "a.". The
        // earlier attempts find nothing in such text, since it ends at once and has no run of five
        // printable bytes.
        if (c.length > 4)
            if (const auto name = fileNameOfLink (normaliseLinkText (textWithoutNuls (data + begin + 4, (size_t) (c.length - 4))));
                name.isNotEmpty())
                return name;
    }

    // Last resort: all the bytes, including those outside any chunk that could be walked.
    return scanPrintableRunsForLink (data, 0, size);
}

std::vector<ReadRegionRecord> readRegionRecords (const uint8_t* data, size_t size)
{
    std::vector<ReadRegionRecord> records;

    if (data == nullptr)
        return records;

    for (const auto& c : walkChunks (data, size))
    {
        // 24 bytes hold the six 32-bit fields that are read for every record, so shorter chunks
        // are skipped.
        if (c.id != "RGIN" || c.length < 24)
            continue;

        const auto* p = data + c.payloadOffset;
        const auto midi = [p] (int offset) -> std::optional<int>
        {
            // Read as unsigned, so one comparison refuses negative values as well: -1 becomes
            // 4294967295 and gives no value.
            const auto v = readU32LE (p + offset);
            return v < 128 ? std::optional<int> ((int) v) : std::nullopt;
        };
        const auto position = [p] (int offset) -> std::optional<int64_t>
        {
            const auto v = readI64LE (p + offset);
            return v >= 0 ? std::optional<int64_t> (v) : std::nullopt;
        };
        const auto inclusiveEnd = [&position] (int offset) -> std::optional<int64_t>
        {
            const auto v = position (offset);
            // Ends are stored as the frame after the last and returned as the last frame: 1000
            // becomes 999. A stored 0 stays 0 instead of turning negative.
            return v.has_value() ? std::optional<int64_t> (*v > 0 ? *v - 1 : 0) : std::nullopt;
        };

        ReadRegionRecord r;
        r.slot = readI32LE (p);
        r.lowVelocity = midi (16);
        r.highVelocity = midi (20);

        if (c.length >= shortRecordBytes)
        {
            r.rootKey = midi (4);
            r.lowKey = midi (8);
            r.highKey = midi (12);
            r.sampleStart = position (24);
            r.sampleEnd = inclusiveEnd (32);
            r.loopMode = readI32LE (p + 40);
            r.loopStart = position (44);
            r.loopEnd = inclusiveEnd (52);
        }
        else
        {
            // In records below 60 bytes the keys are read from other places, with the field at 4
            // standing in for either when its own is out of range. Fields of 60, 200 and 64 at 4,
            // 8 and 12 give a low key of 60 and a root of 64.
            r.lowKey = midi (8).has_value() ? midi (8) : midi (4);
            r.rootKey = midi (12).has_value() ? midi (12) : midi (4);
        }

        records.push_back (r);
    }

    // Records with the same slot keep their order in the file.
    std::stable_sort (records.begin(), records.end(), [] (const auto& a, const auto& b)
                      { return a.slot < b.slot; });
    return records;
}

std::optional<std::vector<EmbeddedRange>> readWrittenMonolithic (const uint8_t* data, size_t size)
{
    // With all the bytes in memory, the head and the file are the same size; the other overload
    // lets a caller hold only the start of a file and fetch each chunk header through the
    // callback.
    return readWrittenMonolithic (data, size, size,
                                  [data, size] (uint64_t offset, uint8_t* header)
                                  {
                                      if (! hasBytes (size, offset, chunkHeaderBytes))
                                          return false;
                                      std::copy (data + offset, data + offset + chunkHeaderBytes, header);
                                      return true;
                                  });
}

std::optional<std::vector<EmbeddedRange>> readWrittenMonolithic (const uint8_t* head, size_t headSize, uint64_t fileSize,
                                                                 const ChunkHeaderReader& readChunkHeader)
{
    // Twenty bytes cover the magic number, the chunk's id and length, the version and the count,
    // so the fixed offsets read below lie within the head.
    if (head == nullptr || headSize > fileSize || fileSize < 20 || headSize < 20 || readI32LE (head) != monolithicMagic
        || ! matches (head, headSize, 4, "HDER"))
        return std::nullopt;

    const uint64_t headerLength = readU32BE (head + 8);

    if (headerLength < 8 || ! hasBytes (fileSize, 12, headerLength))
        return std::nullopt;

    const int32_t version = readI32LE (head + 12);
    const int32_t count = readI32LE (head + 16);

    if (count < 1)
        return std::nullopt;

    std::vector<EmbeddedRange> entries;
    uint64_t pos = 20;

    // Every entry takes at least one byte, so a count the file can't hold ends the
    // loop when the bytes run out, whatever the count says. The names are read from
    // the head alone: a table running past it is not of the written form.
    for (int32_t i = 0; i < count; ++i)
    {
        EmbeddedRange entry;

        // Versions below 2 have names only in their table; the entry's type then keeps its
        // default.
        if (version >= 2)
        {
            if (! hasBytes (headSize, pos, 4))
                return std::nullopt;
            entry.type = readI32LE (head + pos);
            pos += 4;
        }

        if (pos >= headSize)
            return std::nullopt;

        const auto* first = head + pos;
        const auto* last = head + headSize;
        const auto* nul = std::find (first, last, uint8_t (0));

        if (nul == last)
            return std::nullopt;

        entry.name = textOf (first, (size_t) (nul - first));
        pos += (uint64_t) (nul - first) + 1;
        entries.push_back (std::move (entry));
    }

    for (auto& entry : entries)
    {
        uint8_t header[chunkHeaderBytes] {};

        // `pos` still stands just after the last name, so the first CHNK must begin there, and
        // each further one right where the previous payload ends. One mismatch discards all the
        // entries.
        if (! hasBytes (fileSize, pos, chunkHeaderBytes) || ! readChunkHeader (pos, header)
            || ! matches (header, chunkHeaderBytes, 0, "CHNK"))
            return std::nullopt;

        const uint64_t length = readU32BE (header + 4);

        if (length < 1 || ! hasBytes (fileSize, pos + chunkHeaderBytes, length))
            return std::nullopt;

        entry.begin = pos + chunkHeaderBytes;
        entry.end = entry.begin + length;
        pos = entry.end;
    }

    return entries;
}

int detectEmbeddedAudioType (const uint8_t* data, size_t size, uint64_t offset) noexcept
{
    if (data == nullptr)
        return 0;

    // The container's id, its size and its form type take 12 bytes together; the FLAC signature
    // below needs only 4.
    if (hasBytes (size, offset, 12))
    {
        if (matches (data, size, offset, "RIFF") && matches (data, size, offset + 8, "WAVE"))
            return 1;
        if (matches (data, size, offset, "FORM") && (matches (data, size, offset + 8, "AIFF") || matches (data, size, offset + 8, "AIFC")))
            return 2;
    }

    return matches (data, size, offset, "fLaC") ? 3 : 0;
}

ScannedMonolithic scanMonolithic (const uint8_t* data, size_t size)
{
    ScannedMonolithic result;

    if (data == nullptr)
    {
        // Keeps the rule that there is one segment more than there are files, even without data.
        result.segments.emplace_back (0, 0);
        return result;
    }

    std::vector<int> types;
    uint64_t p = 0, segmentStart = 0;

    while (p < size)
    {
        const int type = detectEmbeddedAudioType (data, size, p);
        uint64_t end = 0;

        if (type == 1 || type == 2)
        {
            // RIFF stores its size little-endian and FORM big-endian; neither counts the first 8
            // bytes. A file at 100 with a size field of 192 therefore ends at 100 + 192 + 8 = 300.
            const uint64_t field = type == 1 ? readU32LE (data + p + 4) : readU32BE (data + p + 4);
            if (field >= 5 && hasBytes (size, p, field + 8))
                end = p + field + 8;
        }
        else if (type == 3)
        {
            // To the next signature, else to the end; each byte is looked at once,
            // since an accepted file moves p to its end.
            uint64_t q = p + 4;
            while (q < size && detectEmbeddedAudioType (data, size, q) == 0)
                ++q;
            if (q - p >= 5)
                end = q;
        }

        // The signature led to no file of usable size, so the search resumes one byte further and
        // the bytes stay in the current segment.
        if (end == 0)
        {
            ++p;
            continue;
        }

        // A segment is the stretch between two files, and may be empty. One file at 100 to 300 in
        // 350 bytes gives the segments 0 to 100 and 300 to 350.
        result.segments.emplace_back (segmentStart, p);
        result.files.push_back ({ {}, type - 1, p, end });
        types.push_back (type);
        p = end;
        segmentStart = end;
    }

    result.segments.emplace_back (segmentStart, (uint64_t) size);

    // Names: the printable runs before the first embedded file with an audio file's
    // extension, in order.
    const uint64_t namesEnd = result.files.empty() ? (uint64_t) size : result.files.front().begin;
    juce::StringArray names;

    for (uint64_t i = 0; i < namesEnd;)
    {
        if (! isPrintable (data[i]))
        {
            ++i;
            continue;
        }

        const uint64_t runStart = i;
        while (i < namesEnd && isPrintable (data[i]))
            ++i;

        if (const auto run = textOf (data + runStart, (size_t) (i - runStart)).trim(); isEmbeddedName (run))
            names.add (run);
    }

    // Names and files are matched by order alone. Files beyond the last name found get "Sample"
    // and the extension of their detected type; surplus names are ignored.
    for (size_t i = 0; i < result.files.size(); ++i)
        result.files[i].name = (int) i < names.size() ? names[(int) i] : "Sample" + extensionForType (types[i]);

    return result;
}
} // namespace corvane::perrow_native_format
