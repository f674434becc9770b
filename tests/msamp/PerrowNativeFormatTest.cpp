// The arranger's native sample-map framing: the bytes below are worked out by hand
// from the format (chunk identifier, big-endian length, little-endian fields), not
// produced by the writer under test.

#include "msamp/CorvanePerrowNativeFormat.h"

#include <gtest/gtest.h>

#include <vector>

namespace
{
namespace fmt = corvane::perrow_native_format;
using Bytes = std::vector<uint8_t>;

// An empty block gives an empty vector, which the stored-map cases without a tail compare against.
// Copying into a vector lets EXPECT_EQ compare by content and print the bytes on a mismatch.
Bytes bytesOf (const juce::MemoryBlock& block)
{
    const auto* p = static_cast<const uint8_t*> (block.getData());
    return Bytes (p, p + block.getSize());
}

// A braced list of uint8_t rejects narrowing at compile time, so computed bytes must be cast
// before they are passed, as appendChunk does. Constants that fit, such as 0x03, go in as they
// are.
void append (Bytes& out, std::initializer_list<uint8_t> more)
{
    out.insert (out.end(), more.begin(), more.end());
}

// The terminating NUL ends the loop and is not written. Where the format needs one after a name,
// the caller pushes it; a chunk identifier must go without.
void appendText (Bytes& out, const char* text)
{
    for (const char* c = text; *c != 0; ++c)
        out.push_back ((uint8_t) *c);
}

// The length counts the payload alone, not the eight bytes of identifier and length before it. A
// 60-byte payload gets 00 00 00 3c and takes 68 bytes in the file.
void appendChunk (Bytes& out, const char* id, const Bytes& payload)
{
    appendText (out, id);
    const auto n = (uint32_t) payload.size();
    append (out, { uint8_t (n >> 24), uint8_t (n >> 16), uint8_t (n >> 8), uint8_t (n) });
    out.insert (out.end(), payload.begin(), payload.end());
}

// Low byte first, the opposite of the chunk length: 1000 is 0x3e8 and becomes e8 03 00 00.
void appendLE32 (Bytes& out, uint32_t v)
{
    append (out, { uint8_t (v), uint8_t (v >> 8), uint8_t (v >> 16), uint8_t (v >> 24) });
}

void appendLE64 (Bytes& out, uint64_t v)
{
    // The low half goes first, so the two little-endian words together form one little-endian
    // 64-bit value.
    appendLE32 (out, (uint32_t) v);
    appendLE32 (out, (uint32_t) (v >> 32));
}

// A 60-byte record payload from its fields.
Bytes recordPayload (std::vector<uint32_t> firstSix, uint64_t start, uint64_t end, uint32_t mode, uint64_t loopStart, uint64_t loopEnd)
{
    // The layout adds up to 60 only if firstSix really holds six values, which nothing here
    // checks: they fill offsets 0 to 23, then start is at 24, end at 32, mode at 40, loop start at
    // 44 and loop end at 52.
    Bytes p;
    for (auto v : firstSix)
        appendLE32 (p, v);
    appendLE64 (p, start);
    appendLE64 (p, end);
    appendLE32 (p, mode);
    appendLE64 (p, loopStart);
    appendLE64 (p, loopEnd);
    return p;
}
} // namespace

// The empty header argument stands for a map with nothing stored: the expected bytes then carry
// version 7 and no tail. The link gets a slash in front of the given name, so its payload is 4 + 7
// + 1 = 12 bytes.
TEST (PerrowNativeFormat, AMapFileIsAHeaderAndOneRecordPerRegionByteForByte)
{
    fmt::RegionRecord looped;
    looped.slot = 0;
    looped.rootKey = 60;
    looped.lowKey = 48;
    looped.highKey = 72;
    looped.lowVelocity = 1;
    looped.highVelocity = 100;
    // Ends are written as given, so 1000 becomes e8 03. The reading test further down expects a
    // stored 1000 to come back as 999, so the writer takes exclusive ends while the reader returns
    // inclusive ones.
    looped.sampleEnd = 1000;
    looped.loopMode = 2;
    looped.loopStart = 100;
    looped.loopEnd = 200;

    fmt::RegionRecord plain;
    plain.slot = 1;
    plain.rootKey = 73;
    plain.lowKey = 73;
    plain.highKey = 127;
    plain.lowVelocity = 0;
    plain.highVelocity = 127;
    plain.sampleEnd = 70000; // 0x11170: three bytes wide

    juce::MemoryBlock out;
    juce::String error;
    ASSERT_TRUE (fmt::buildMapFile ({}, "P.mspl", { looped, plain }, out, error)) << error;

    // clang-format off
    const Bytes expected = {
        'H', 'D', 'E', 'R', 0x00, 0x00, 0x00, 0x0c, // payload of 12 bytes
        0x07, 0x00, 0x00, 0x00,                     // version 7
        '/', 'P', '.', 'm', 's', 'p', 'l', 0x00,    // the link and its NUL
        'R', 'G', 'I', 'N', 0x00, 0x00, 0x00, 0x3c, // 60 bytes
        0x00, 0x00, 0x00, 0x00,                     // slot 0
        0x3c, 0x00, 0x00, 0x00,                     // root 60
        0x30, 0x00, 0x00, 0x00,                     // low key 48
        0x48, 0x00, 0x00, 0x00,                     // high key 72
        0x01, 0x00, 0x00, 0x00,                     // low velocity 1
        0x64, 0x00, 0x00, 0x00,                     // high velocity 100
        0, 0, 0, 0, 0, 0, 0, 0,                     // sample start 0
        0xe8, 0x03, 0, 0, 0, 0, 0, 0,               // sample end 1000
        0x02, 0x00, 0x00, 0x00,                     // loop mode 2
        0x64, 0, 0, 0, 0, 0, 0, 0,                  // loop start 100
        0xc8, 0, 0, 0, 0, 0, 0, 0,                  // loop end 200 (exclusive)
        'R', 'G', 'I', 'N', 0x00, 0x00, 0x00, 0x3c,
        0x01, 0x00, 0x00, 0x00,       // slot 1
        0x49, 0x00, 0x00, 0x00,       // root 73
        0x49, 0x00, 0x00, 0x00,       // low key 73
        0x7f, 0x00, 0x00, 0x00,       // high key 127
        0x00, 0x00, 0x00, 0x00,       // low velocity 0
        0x7f, 0x00, 0x00, 0x00,       // high velocity 127
        0, 0, 0, 0, 0, 0, 0, 0,       // sample start
        0x70, 0x11, 0x01, 0, 0, 0, 0, 0, // sample end 70000
        0, 0, 0, 0,                   // no loop
        0, 0, 0, 0, 0, 0, 0, 0,
        0, 0, 0, 0, 0, 0, 0, 0,
    };
    // clang-format on

    EXPECT_EQ (bytesOf (out), expected);
}

TEST (PerrowNativeFormat, AStoredVersionAboveNineGivesLongRecordsAndItsTailFollowsTheLink)
{
    fmt::MapHeader header;
    header.version = 12;
    // The zero in the middle matters: code that handled the tail as text would stop after 0xaa and
    // lose the last byte.
    const uint8_t tail[] = { 0xaa, 0x00, 0xbb };
    header.tail.append (tail, sizeof (tail));

    // Slot, velocities, sample start and loop are left unset here, so the expected record also
    // pins their defaults: slot 0, velocities 0 to 127, start 0 and no loop.
    fmt::RegionRecord r;
    r.rootKey = 60;
    r.lowKey = 0;
    r.highKey = 127;
    r.sampleEnd = 5;

    juce::MemoryBlock out;
    juce::String error;
    ASSERT_TRUE (fmt::buildMapFile (header, "A.mspl", { r }, out, error)) << error;

    // clang-format off
    const Bytes expected = {
        'H', 'D', 'E', 'R', 0x00, 0x00, 0x00, 0x0f, // 4 + 7 + 1 + 3
        0x0c, 0x00, 0x00, 0x00,                     // version 12
        '/', 'A', '.', 'm', 's', 'p', 'l', 0x00,
        0xaa, 0x00, 0xbb,                           // the tail, unchanged
        'R', 'G', 'I', 'N', 0x00, 0x00, 0x00, 0x40, // 64 bytes
        0, 0, 0, 0,  0x3c, 0, 0, 0,  0, 0, 0, 0,  0x7f, 0, 0, 0,  0, 0, 0, 0,  0x7f, 0, 0, 0,
        0, 0, 0, 0, 0, 0, 0, 0,
        0x05, 0, 0, 0, 0, 0, 0, 0,
        0, 0, 0, 0,
        0, 0, 0, 0, 0, 0, 0, 0,
        0, 0, 0, 0, 0, 0, 0, 0,
        0, 0, 0, 0, // the reserved field
    };
    // clang-format on

    EXPECT_EQ (bytesOf (out), expected);

    // A header longer than 255 bytes: the length's high bytes come first.
    fmt::MapHeader longTail;
    // The second argument zero-fills the new bytes. The header payload becomes 4 + 7 + 1 + 256 =
    // 268, or 0x10c, which needs two length bytes and so shows their order.
    longTail.tail.setSize (256, true);
    ASSERT_TRUE (fmt::buildMapFile (longTail, "A.mspl", {}, out, error));
    const Bytes start = { 'H', 'D', 'E', 'R', 0x00, 0x00, 0x01, 0x0c };
    const auto written = bytesOf (out);
    // This has to stop the test on failure, because the next line forms an iterator eight bytes
    // in.
    ASSERT_GE (written.size(), 8u);
    EXPECT_EQ (Bytes (written.begin(), written.begin() + 8), start);
    // The block still held the previous map when it was passed in, so the exact size also shows
    // that the writer replaces old content instead of appending to it.
    EXPECT_EQ (out.getSize(), 8u + 268u);
}

TEST (PerrowNativeFormat, APayloadFileIsMagicEntryTableAndTheFilesUnchanged)
{
    // These few bytes are no real audio. The writer therefore has to take the type from the entry
    // it is given and copy the content without looking into it.
    const uint8_t wav[] = { 0x01, 0x02, 0x03 };
    const uint8_t flac[] = { 0x09 };

    std::vector<fmt::EmbeddedFile> files (2);
    files[0] = { fmt::wavType, "K Samples/a.wav", wav, sizeof (wav) };
    files[1] = { fmt::flacType, "b.flac", flac, sizeof (flac) };

    juce::MemoryBlock out;
    juce::String error;
    ASSERT_TRUE (fmt::buildMonolithicFile (files, out, error)) << error;

    // clang-format off
    const Bytes expected = {
        0xa5, 0x34, 0x01, 0x00,                     // 79013
        'H', 'D', 'E', 'R', 0x00, 0x00, 0x00, 0x27, // 8 + (4 + 15 + 1) + (4 + 6 + 1) = 39
        0x02, 0x00, 0x00, 0x00,                     // version 2
        0x02, 0x00, 0x00, 0x00,                     // two entries
        0x00, 0x00, 0x00, 0x00,                     // WAV
        'K', ' ', 'S', 'a', 'm', 'p', 'l', 'e', 's', '/', 'a', '.', 'w', 'a', 'v', 0x00,
        0x02, 0x00, 0x00, 0x00, // FLAC
        'b', '.', 'f', 'l', 'a', 'c', 0x00,
        'C', 'H', 'N', 'K', 0x00, 0x00, 0x00, 0x03, 0x01, 0x02, 0x03,
        'C', 'H', 'N', 'K', 0x00, 0x00, 0x00, 0x01, 0x09,
    };
    // clang-format on

    EXPECT_EQ (bytesOf (out), expected);

    // The reader takes the written form apart again.
    const auto entries = fmt::readWrittenMonolithic (expected.data(), expected.size());
    ASSERT_TRUE (entries.has_value());
    ASSERT_EQ (entries->size(), 2u);
    EXPECT_EQ ((*entries)[0].name, "K Samples/a.wav");
    EXPECT_EQ ((*entries)[0].begin, 59u); // 4 + 8 + 39, then the chunk's own 8
    // Ends are exclusive: 59 plus three bytes is 62. The second chunk's identifier and length take
    // 62 to 69, so its data starts at 70 and ends at 71.
    EXPECT_EQ ((*entries)[0].end, 62u);
    EXPECT_EQ ((*entries)[1].name, "b.flac");
    EXPECT_EQ ((*entries)[1].type, 2);
    EXPECT_EQ ((*entries)[1].begin, 70u);
    EXPECT_EQ ((*entries)[1].end, 71u);

    // One byte between the last name and the first file is not the written form.
    auto shifted = expected;
    // Offset 51 is 4 + 8 + 39, the first byte after the header chunk. With the header's length
    // unchanged, the reader must expect a CHNK exactly there and give up, not search onwards for
    // one.
    shifted.insert (shifted.begin() + 51, 0x00);
    EXPECT_FALSE (fmt::readWrittenMonolithic (shifted.data(), shifted.size()).has_value());
}

TEST (PerrowNativeFormat, RegionRecordsReadWithAbsentValuesInclusiveEndsAndTheShortForm)
{
    Bytes file;
    appendChunk (file, "HDER", { 7, 0, 0, 0 });
    // Slot 2 first in the file: records come back ordered by slot.
    appendChunk (file, "RGIN", recordPayload ({ 2, 200, 0xffffffffu, 127, 0, 127 }, 0, 0, 0, 0, 0));
    appendChunk (file, "JUNK", { 1, 2, 3 });
    appendChunk (file, "RGIN", recordPayload ({ 0, 60, 48, 72, 10, 90 }, 4, 1000, 2, 100, 200));
    // The short form: low key at 8, root at 12, no high key.
    Bytes shortForm;
    // The values differ so that a mix-up of the two layouts shows: read as a long record, these 24
    // bytes would give root 50 and high key 52, where the short form gives root 52 and no high
    // key.
    for (uint32_t v : { 1u, 50u, 48u, 52u, 5u, 6u })
        appendLE32 (shortForm, v);
    appendChunk (file, "RGIN", shortForm);
    appendChunk (file, "RGIN", { 1, 2, 3 }); // under 24 bytes: skipped

    const auto records = fmt::readRegionRecords (file.data(), file.size());
    // Four RGIN chunks went in and the three-byte one is dropped; the unknown JUNK chunk between
    // them is stepped over by its length. The indexing below relies on this count.
    ASSERT_EQ (records.size(), 3u);

    const auto& a = records[0];
    EXPECT_EQ (a.slot, 0);
    EXPECT_EQ (a.rootKey, 60);
    EXPECT_EQ (a.lowKey, 48);
    EXPECT_EQ (a.highKey, 72);
    EXPECT_EQ (a.lowVelocity, 10);
    EXPECT_EQ (a.highVelocity, 90);
    EXPECT_EQ (a.sampleStart, std::optional<int64_t> (4));
    // The stored ends are exclusive and come back as the last frame inside the range: 1000 gives
    // 999, and the loop end 200 gives 199. The starts are returned unchanged.
    EXPECT_EQ (a.sampleEnd, std::optional<int64_t> (999));
    EXPECT_EQ (a.loopMode, 2);
    EXPECT_EQ (a.loopStart, std::optional<int64_t> (100));
    EXPECT_EQ (a.loopEnd, std::optional<int64_t> (199));

    const auto& b = records[1];
    EXPECT_EQ (b.slot, 1);
    EXPECT_EQ (b.lowKey, 48);
    EXPECT_EQ (b.rootKey, 52);
    EXPECT_FALSE (b.highKey.has_value());
    EXPECT_EQ (b.lowVelocity, 5);
    // A 24-byte record stops before offset 32, where the long form keeps its end, so the value is
    // absent and not zero.
    EXPECT_FALSE (b.sampleEnd.has_value());

    const auto& c = records[2];
    EXPECT_EQ (c.slot, 2);
    // A key outside 0 to 127 is left unset. It is not clamped, and it does not cost the rest of
    // the record: the high key of 127 beside it still counts.
    EXPECT_FALSE (c.rootKey.has_value()) << "200 is no MIDI value";
    EXPECT_FALSE (c.lowKey.has_value()) << "-1 is no MIDI value";
    EXPECT_EQ (c.highKey, 127);
    // Taking one off, as for other ends, would give -1 here, so zero has to be an exception.
    EXPECT_EQ (c.sampleEnd, std::optional<int64_t> (0)) << "a stored end of 0 stays frame 0";
    EXPECT_EQ (c.loopEnd, std::optional<int64_t> (0));
}

TEST (PerrowNativeFormat, LengthsThatRunPastTheDataEndTheWalkWithWhatWasRead)
{
    Bytes file;
    appendChunk (file, "RGIN", recordPayload ({ 0, 60, 60, 60, 0, 127 }, 0, 10, 0, 0, 0));
    // A length of 4 GB - 1 in a file of a few bytes, then a record that is never reached.
    append (file, { 'R', 'G', 'I', 'N', 0xff, 0xff, 0xff, 0xff, 1, 2, 3 });
    appendChunk (file, "RGIN", recordPayload ({ 5, 61, 61, 61, 0, 127 }, 0, 10, 0, 0, 0));

    // The first chunk takes 68 bytes, so the bad one's payload would start at 76. In 32-bit
    // arithmetic 76 + 0xffffffff wraps to 75 and looks in range, so this length also catches an
    // overflowing bounds check. The walk does not search for the intact record behind it.
    EXPECT_EQ (fmt::walkChunks (file.data(), file.size()).size(), 1u);
    const auto records = fmt::readRegionRecords (file.data(), file.size());
    ASSERT_EQ (records.size(), 1u);
    EXPECT_EQ (records[0].rootKey, 60);

    // A payload file whose header claims more entries than it has bytes.
    Bytes mspl = { 0xa5, 0x34, 0x01, 0x00, 'H', 'D', 'E', 'R', 0, 0, 0, 8, 2, 0, 0, 0, 0xff, 0xff, 0xff, 0x7f, 0, 0, 0, 0, 'a', 0 };
    // The header's eight bytes are used up by version and count, leaving no room for even one
    // entry, while the count claims 0x7fffffff. Reserving memory by that count before checking it
    // would ask for about two billion entries.
    EXPECT_FALSE (fmt::readWrittenMonolithic (mspl.data(), mspl.size()).has_value());
    EXPECT_TRUE (fmt::readRegionRecords (nullptr, 0).empty());
    EXPECT_TRUE (fmt::findLinkedMonolithicName (file.data(), 3).isEmpty());
}

TEST (PerrowNativeFormat, TheLinkedPayloadIsFoundByItsFileName)
{
    // An empty name means that no link is expected, and what labels the case in a failure message.
    struct Case
    {
        const char* what;
        Bytes file;
        const char* name;
    };

    const auto withHeader = [] (Bytes payload, Bytes after = {})
    {
        Bytes file;
        appendChunk (file, "HDER", payload);
        file.insert (file.end(), after.begin(), after.end());
        return file;
    };
    // Builds the header payload as the writer lays it out without a tail: version 7 in four bytes,
    // the text, then its NUL.
    const auto headerText = [] (const char* text)
    {
        Bytes p = { 7, 0, 0, 0 };
        appendText (p, text);
        p.push_back (0);
        return p;
    };

    // The name lies between control bytes in a later chunk, so it can be found only as a printable
    // run that starts after 0x02 and stops before 0x03.
    Bytes grand;
    appendChunk (grand, "HDER", { 7, 0, 0, 0 });
    Bytes later = { 0x01, 0x02 };
    appendText (later, "Grand.mspl");
    append (later, { 0x03, 0x00 });
    appendChunk (grand, "XTRA", later);

    // The expected names show the rules: folders are cut at the last slash or backslash, the
    // extension matches in either case but keeps its spelling, and whatever follows it is dropped.
    const Case cases[] = {
        { "the written link", withHeader (headerText ("/Piano.mspl")), "Piano.mspl" },
        { "Windows folders", withHeader (headerText ("C:\\Maps\\Samples\\Piano.mspl")), "Piano.mspl" },
        { "a quote and a carriage return after it", withHeader (headerText ("/Piano.mspl\"\r")), "Piano.mspl" },
        { "more text after the last .mspl", withHeader (headerText ("/Piano.MSPL.bak")), "Piano.MSPL" },
        { "only a version, the name in a later chunk", grand, "Grand.mspl" },
        { "no header at all: a printable run anywhere", Bytes { 0x00, 'x', '/', 'O', 'r', 'g', 'a', 'n', '.', 'm', 's', 'p', 'l', 0x00 }, "Organ.mspl" },
        { "nothing to find", withHeader ({ 7, 0, 0, 0 }), "" },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        EXPECT_EQ (fmt::findLinkedMonolithicName (c.file.data(), c.file.size()), juce::String (c.name));
    }
}

TEST (PerrowNativeFormat, ThePayloadScanFindsFilesBackToBackAndNamesThemByTheirType)
{
    // The whole file is 20 bytes: 4 for RIFF, 4 for the size, then the 12 that the size counts. It
    // has no fmt or data chunk, so the scan must find its end from the RIFF size alone.
    const auto wav = [] (uint8_t fill)
    {
        Bytes w;
        appendText (w, "RIFF");
        appendLE32 (w, 12); // 12 bytes after the size field
        appendText (w, "WAVE");
        append (w, { fill, fill, fill, fill, fill, fill, fill, fill });
        return w;
    };

    Bytes two = wav (1);
    const auto second = wav (2);
    two.insert (two.end(), second.begin(), second.end());

    const auto unnamed = fmt::scanMonolithic (two.data(), two.size());
    ASSERT_EQ (unnamed.files.size(), 2u);
    // Without a name in the data, a file is called Sample plus the extension of its type. Two of
    // the same type share that name; the scan does not number them.
    EXPECT_EQ (unnamed.files[0].name, "Sample.wav");
    EXPECT_EQ (unnamed.files[1].name, "Sample.wav");
    EXPECT_EQ (unnamed.files[0].begin, 0u);
    EXPECT_EQ (unnamed.files[0].end, 20u);
    EXPECT_EQ (unnamed.files[1].end, 40u);
    // Two files give three segments, as in the named case below, although no bytes come before the
    // first file here.
    EXPECT_EQ (unnamed.segments.size(), 3u);

    // Names from the printable runs before the first file; a FLAC runs to the next
    // signature; a WAV whose size runs past the end is no file.
    Bytes named = { 0x00 };
    appendText (named, "Low.wav");
    named.push_back (0x00);
    appendText (named, "notes.txt");
    named.push_back (0x00);
    appendText (named, "High.flac");
    named.push_back (0x00);
    // The names take 1 + 8 + 10 + 10 = 29 bytes, so the WAV spans 29 to 49 and the FLAC starts at
    // 49.
    const auto namesEnd = named.size();
    const auto first = wav (3);
    named.insert (named.end(), first.begin(), first.end());
    appendText (named, "fLaC");
    append (named, { 9, 9, 9 });
    appendText (named, "RIFF");
    appendLE32 (named, 1000);
    appendText (named, "WAVE");

    const auto scanned = fmt::scanMonolithic (named.data(), named.size());
    ASSERT_EQ (scanned.files.size(), 2u);
    EXPECT_EQ (scanned.files[0].name, "Low.wav");
    EXPECT_EQ (scanned.files[0].begin, namesEnd);
    // The run notes.txt stands between the two audio names and must not use up a place, or the
    // FLAC would get the wrong name.
    EXPECT_EQ (scanned.files[1].name, "High.flac");
    // Four signature bytes and three more, 49 to 56. The RIFF behind it ends the FLAC even though
    // its size of 1000 keeps it from being a file itself.
    EXPECT_EQ (scanned.files[1].end - scanned.files[1].begin, 7u);
    ASSERT_EQ (scanned.segments.size(), 3u);
    // The extra parentheses are needed because the preprocessor would otherwise split the macro's
    // arguments at the comma inside the angle brackets.
    EXPECT_EQ (scanned.segments[0], (std::pair<uint64_t, uint64_t> (0, namesEnd)));
    // The last file ends at 56 but the last segment runs to 68, the end of the data, so segments
    // also cover trailing bytes that belong to no file.
    EXPECT_EQ (scanned.segments[2].second, named.size());
}

TEST (PerrowNativeFormat, AStoredMapGivesItsVersionAndTailOrTheDefault)
{
    Bytes stored;
    Bytes header = { 12, 0, 0, 0 };
    appendText (header, "/Old.mspl");
    append (header, { 0x00, 0xde, 0xad });
    appendChunk (stored, "HDER", header);
    // A record follows the header so that the tail must stop at the header's own length; reading
    // on to the end of the data would add these bytes to de ad.
    appendChunk (stored, "RGIN", Bytes (60, 0));
    const juce::MemoryBlock block (stored.data(), stored.size());

    // The standard Base64 of the same bytes, broken into lines.
    juce::String standard;
    {
        static const char* alphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
        // JUCE's own encoding is a different format, with the size and a dot in front, so the
        // standard form is built by hand. The 92 stored bytes leave two over after 30 groups of
        // three, so the text ends in a single padding sign.
        for (size_t i = 0; i < stored.size(); i += 3)
        {
            const uint32_t v = ((uint32_t) stored[i] << 16) | ((i + 1 < stored.size() ? stored[i + 1] : 0u) << 8)
                               | (i + 2 < stored.size() ? stored[i + 2] : 0u);
            standard << alphabet[(v >> 18) & 63] << alphabet[(v >> 12) & 63] << (i + 1 < stored.size() ? alphabet[(v >> 6) & 63] : '=')
                     << (i + 2 < stored.size() ? alphabet[v & 63] : '=');
            // True after eight groups, first at i = 21, so a line holds 32 characters.
            if (i % 24 == 21)
                standard << "\r\n";
        }
    }

    Bytes notHeader;
    appendChunk (notHeader, "RGIN", Bytes (60, 0));

    struct Case
    {
        const char* what;
        juce::String text;
        bool decodes;
        int32_t version;
        Bytes tail;
    };

    const Case cases[] = {
        { "no stored map", {}, true, 7, {} },
        { "JUCE's own encoding", block.toBase64Encoding(), true, 12, { 0xde, 0xad } },
        { "standard Base64 in lines", standard, true, 12, { 0xde, 0xad } },
        { "a first chunk that is no header", juce::MemoryBlock (notHeader.data(), notHeader.size()).toBase64Encoding(), true, 7, {} },
        { "a length that is not a multiple of 4", "SERFUgAAAA", false, 7, {} },
        { "a misplaced padding", "SE=F", false, 7, {} },
        { "a size JUCE would allocate before reading", "2000000000.abc", false, 7, {} },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        fmt::MapHeader h;
        // The result tells whether the text could be decoded, not whether a header was found: a
        // valid text whose first chunk is RGIN returns true and leaves version 7 and an empty
        // tail.
        EXPECT_EQ (fmt::headerFromStoredMap (c.text, h), c.decodes);
        if (! c.decodes)
            continue;
        EXPECT_EQ (h.version, c.version);
        EXPECT_EQ (bytesOf (h.tail), c.tail);
    }
}

TEST (PerrowNativeFormat, ScansOfLargeHostileFilesStayLinear)
{
    // A megabyte of ".mspl" repeated in one printable run, and one of FLAC signatures:
    // each would stall the test past its time-out if every occurrence looked at the
    // whole run again.
    Bytes runs;
    // The loop passes 1048576 and stops at 1048580, a whole number of five-byte pieces, so the run
    // ends in a complete ".mspl". With 209716 of them, a full pass for each would take about 220
    // billion steps.
    while (runs.size() < (1u << 20))
        appendText (runs, ".mspl");
    Bytes flacs;
    // The same length again, so dividing by five below leaves no remainder and gives 209716 files.
    while (flacs.size() < (1u << 20))
        appendText (flacs, "fLaCx");

    // The whole run is one name that ends in ".mspl".
    EXPECT_EQ ((size_t) fmt::findLinkedMonolithicName (runs.data(), runs.size()).length(), runs.size());
    // Every "fLaCx" is a FLAC of five bytes that ends where the next one starts.
    EXPECT_EQ (fmt::scanMonolithic (flacs.data(), flacs.size()).files.size(), flacs.size() / 5);
}
