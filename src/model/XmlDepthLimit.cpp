#include "model/XmlDepthLimit.h"

#include "model/ParallelChunks.h"
#include "model/files/LargeBufferHint.h"
#include "model/files/RegularFile.h"
#include "model/StrictUtf8.h"

#include <algorithm>
#include <atomic>
#include <bit>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <limits>
#include <string>
#include <type_traits>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace corvane::xml_depth_limit
{
bool skipPast (juce::CharPointer_UTF8& p, const char* terminator) noexcept
{
    for (; *p != 0; ++p)
    {
        if (startsWith (p, terminator))
        {
            for (auto* t = terminator; *t != 0; ++t)
                ++p;

            return true;
        }
    }

    return false;
}

bool skipWhitespaceAndMisc (juce::CharPointer_UTF8& p, bool instructionsAllowed) noexcept
{
    for (;;)
    {
        skipWhitespace (p);

        if (startsWith (p, "<!--"))
        {
            p += 4;
            if (! skipPast (p, "-->"))
                return false;
            continue;
        }

        if (startsWith (p, "<?"))
        {
            if (! instructionsAllowed)
                return false;

            p += 2;
            if (! skipPast (p, "?>"))
                return false;
            continue;
        }

        return true;
    }
}

namespace
{
using Pointer = juce::String::CharPointerType;
static_assert (std::is_same_v<Pointer, juce::CharPointer_UTF8>);

bool startsWithIgnoringCase (Pointer p, const char* asciiLowerCase) noexcept
{
    for (; *asciiLowerCase != 0; ++asciiLowerCase, ++p)
        if (juce::CharacterFunctions::toLowerCase (*p) != (juce::juce_wchar) (unsigned char) *asciiLowerCase)
            return false;

    return true;
}

// A name of 1 .. maximumNameLength name characters.
bool skipName (Pointer& p) noexcept
{
    const auto* byte = p.getAddress();
    int length = 0;

    for (;;)
    {
        // Runs of ASCII name characters, nearly every one a file holds, are read as bytes.
        const auto* run = byte;
        while (isAsciiNameByte (*byte))
            ++byte;

        length += (int) (byte - run);
        if (length > maximumNameLength)
            return false;

        if ((unsigned char) *byte < 0x80)
            break;

        Pointer character (byte);
        if (! isNameCharacter (*character))
            break;

        ++character;
        byte = character.getAddress();

        if (++length > maximumNameLength)
            return false;
    }

    p = Pointer (byte);
    return length > 0;
}

bool isAcceptedCharacterCode (juce::int64 code) noexcept
{
    return code > 0 && code <= 0x10ffff && ! (code >= 0xd800 && code <= 0xdfff);
}

// How references to characters no text can carry are taken: refused when
// `uncarriable` is null, otherwise accepted and counted there.
struct ReferenceRule
{
    int* uncarriable = nullptr;
};

// p is on '&'. Only the references whose length JUCE's reader consumes exactly as
// written: a named entity of the five, "&#" with 1..12 decimal digits, "&#x" with
// 1..8 hex digits, each ending in ';'.
bool skipReference (Pointer& p, ReferenceRule rule) noexcept
{
    ++p;

    for (const auto& entity : namedEntities)
    {
        if (startsWithIgnoringCase (p, entity.name))
        {
            p += entity.length;
            return true;
        }
    }

    if (*p != '#')
        return false;

    ++p;
    juce::int64 code = 0;
    int digits = 0;

    if (*p == 'x' || *p == 'X')
    {
        ++p;

        for (; *p != ';'; ++p)
        {
            const int value = juce::CharacterFunctions::getHexDigitValue (*p);
            if (value < 0 || ++digits > 8)
                return false;

            code = code * 16 + value;
        }
    }
    else
    {
        for (; *p != ';'; ++p)
        {
            if (*p < '0' || *p > '9' || ++digits > 12)
                return false;

            code = code * 10 + (*p - '0');
        }
    }

    ++p; // the ';'
    if (digits == 0)
        return false;

    if (isAcceptedCharacterCode (code))
        return true;

    if (rule.uncarriable == nullptr || code > 0x10ffff)
        return false;

    ++*rule.uncarriable;
    return true;
}

// As skipWhitespace, with runs of spaces (the writer indents every wrapped line of
// attributes with them, a dozen or more a line) passed eight bytes at a time; `end` is
// where the text ends (its terminating zero), which no read passes.
void skipWhitespaceRuns (Pointer& p, const char* end) noexcept
{
    constexpr uint64_t spaces = 0x2020202020202020ull;
    const auto* bytes = p.getAddress();

    for (;;)
    {
        if constexpr (std::endian::native == std::endian::little)
        {
            if (end - bytes >= 8)
            {
                uint64_t word;
                std::memcpy (&word, bytes, sizeof (word));
                if (const auto notSpace = word ^ spaces; notSpace != 0)
                    bytes += std::countr_zero (notSpace) / 8; // the spaces before the first other byte
                else
                {
                    bytes += 8;
                    continue;
                }
            }
        }

        const auto byte = (unsigned char) *bytes;
        if (byte == ' ' || (byte >= 9 && byte <= 13))
        {
            ++bytes;
            continue;
        }

        p = Pointer (bytes);
        // Anything else, white space beyond ASCII included, as skipWhitespace reads it.
        if (byte >= 0x80)
            skipWhitespace (p);
        if (p.getAddress() == bytes)
            return;

        bytes = p.getAddress();
    }
}

// The end of a run of value bytes (p on the first): the first quote of the given kind,
// '&', zero or byte above 127, eight bytes at a time while eight remain before `end`
// (the text's terminating zero), which no read passes.
const char* endOfPlainRun (const char* byte, const char* end, char quote) noexcept
{
    if constexpr (std::endian::native == std::endian::little)
    {
        constexpr uint64_t ones = 0x0101010101010101ull, highs = 0x8080808080808080ull;
        const uint64_t quotes = ones * (unsigned char) quote, ampersands = ones * (unsigned char) '&';
        // High bits at the zero bytes of v; the lowest one set is always the first zero.
        const auto zeroBytes = [] (uint64_t v)
        { return (v - ones) & ~v & highs; };

        while (end - byte >= 8)
        {
            uint64_t word;
            std::memcpy (&word, byte, sizeof (word));
            if (const auto stops = zeroBytes (word ^ quotes) | zeroBytes (word ^ ampersands) | zeroBytes (word) | (word & highs); stops != 0)
                return byte + std::countr_zero (stops) / 8;

            byte += 8;
        }
    }

    while (*byte != quote && *byte != '&' && *byte > 0)
        ++byte;

    return byte;
}

enum class TagEnd
{
    open,
    selfClosing,
    malformed,
};

// What a start tag holds, for the visitor.
struct StartTag
{
    const char* tag = nullptr;
    int tagBytes = 0;
    int numAttributes = 0;
};

// p is on the '<' of a start tag; moves past its '>' or "/>".
TagEnd skipStartTag (Pointer& p, StartTag& read, const char* end, ReferenceRule rule) noexcept
{
    ++p;
    read.tag = p.getAddress();
    if (! skipName (p))
        return TagEnd::malformed;

    read.tagBytes = (int) (p.getAddress() - read.tag);
    read.numAttributes = 0;

    for (;;)
    {
        skipWhitespaceRuns (p, end);

        if (*p == '>')
        {
            ++p;
            return TagEnd::open;
        }

        if (*p == '/' && p[1] == '>')
        {
            p += 2;
            return TagEnd::selfClosing;
        }

        if (! skipName (p))
            return TagEnd::malformed;

        skipWhitespace (p);
        if (*p != '=')
            return TagEnd::malformed;

        ++p;
        skipWhitespace (p);

        const auto quote = *p;
        if (quote != '"' && quote != '\'')
            return TagEnd::malformed;

        for (++p; *p != quote;)
        {
            // A run of plain ASCII, nearly every value, is passed as bytes; any
            // other character is stepped over as the decoder steps.
            p = Pointer (endOfPlainRun (p.getAddress(), end, (char) quote));

            if (*p == quote)
                break;

            if (*p == 0)
                return TagEnd::malformed;

            if (*p == '&')
            {
                if (! skipReference (p, rule))
                    return TagEnd::malformed;
            }
            else
            {
                ++p;
            }
        }

        ++p; // the closing quote
        ++read.numAttributes;
    }
}

// p is on the "</" of an end tag; moves past its '>'. The name is not compared with
// the start tag's: JUCE's reader does not compare it either.
bool skipEndTag (Pointer& p) noexcept
{
    p += 2;
    if (! skipName (p))
        return false;

    skipWhitespace (p);
    if (*p != '>')
        return false;

    ++p;
    return true;
}

// Character data up to the next '<'; false at the end of the text or at a refused
// reference.
bool skipText (Pointer& p, ReferenceRule rule) noexcept
{
    for (;;)
    {
        const auto c = *p;

        if (c == 0)
            return false;

        if (c == '<')
            return true;

        if (c == '&')
        {
            if (! skipReference (p, rule))
                return false;
        }
        else
        {
            ++p;
        }
    }
}

std::unique_ptr<juce::XmlElement> parseChecked (const juce::String& text)
{
    return juce::parseXML (text);
}
} // namespace

namespace
{
// `end`: where the text ends (its terminating zero).
StructureCheck checkStructureAt (Pointer p, const char* end, int maximumDepth, ElementVisitor* visitor, ReferenceRule rule)
{
    const StructureCheck malformed { Outcome::malformed, 0 };

    if (! skipWhitespaceAndMisc (p, true) || *p != '<' || p[1] == '!' || p[1] == '/')
        return malformed;

    int openElements = 0;
    int deepest = 0;

    // At the top of the loop p is on the '<' of a start tag.
    for (;;)
    {
        const int level = openElements + 1;

        if (level > maximumDepth)
            return { Outcome::tooDeep, level };

        deepest = juce::jmax (deepest, level);

        StartTag tag;
        const auto tagEnd = skipStartTag (p, tag, end, rule);

        if (tagEnd == TagEnd::malformed)
            return malformed;

        if (visitor != nullptr)
        {
            if (! visitor->startElement (tag.tag, tag.tagBytes, tag.numAttributes))
                return malformed;

            if (tagEnd == TagEnd::selfClosing)
                visitor->endElement();
        }

        if (tagEnd == TagEnd::open)
            ++openElements;

        // The content of the open elements, up to the next start tag or the end of
        // the document element.
        for (;;)
        {
            if (openElements == 0)
                return { Outcome::accepted, deepest };

            // Inside the document element an instruction is refused: followed by
            // text it sends JUCE's reader into an endless loop (it skips the
            // instruction, finds text, steps back before the instruction to read
            // the text, and stops at the instruction's '<').
            skipWhitespaceRuns (p, end);
            if (! skipWhitespaceAndMisc (p, false))
                return malformed;

            if (*p != '<')
            {
                if (! skipText (p, rule))
                    return malformed;

                continue;
            }

            if (p[1] == '/')
            {
                if (! skipEndTag (p))
                    return malformed;

                --openElements;
                if (visitor != nullptr)
                    visitor->endElement();
                continue;
            }

            if (startsWith (p, "<![CDATA["))
            {
                p += 9;
                if (! skipPast (p, "]]>"))
                    return malformed;

                continue;
            }

            if (p[1] == '!')
                return malformed;

            break; // a child's start tag
        }
    }
}

} // namespace

StructureCheck checkStructure (const juce::String& text,
                               int maximumDepth,
                               ElementVisitor* visitor,
                               UncarriableReferences references,
                               int* uncarriableReferences)
{
    int counted = 0;
    ReferenceRule rule;
    if (references == UncarriableReferences::acceptAsReplacement)
        rule.uncarriable = &counted;

    const auto p = text.getCharPointer();
    const auto check = checkStructureAt (p, p.getAddress() + p.sizeInBytes() - 1, maximumDepth, visitor, rule);
    if (uncarriableReferences != nullptr)
        *uncarriableReferences = check.outcome == Outcome::accepted ? counted : 0;
    return check;
}

namespace
{
// UTF-16 text after its byte-order mark, as JUCE's decoder reads it (whole code units,
// an odd last byte ignored, a zero unit ends the text), except that a surrogate
// without its partner becomes U+FFFD instead of being kept.
juce::String utf16Text (const unsigned char* bytes, size_t size, int* replaced)
{
    const bool bigEndian = juce::CharPointer_UTF16::isByteOrderMarkBigEndian (bytes);
    const auto unitAt = [&] (size_t i) -> juce::uint32
    { return bigEndian ? (juce::uint32) ((bytes[i] << 8) | bytes[i + 1]) : (juce::uint32) (bytes[i] | (bytes[i + 1] << 8)); };

    std::string utf8;
    utf8.reserve (size + size / 2);

    for (size_t i = 2; i + 1 < size; i += 2)
    {
        auto c = unitAt (i);
        if (c == 0)
            break;

        if (c >= 0xd800 && c <= 0xdbff && i + 3 < size && unitAt (i + 2) >= 0xdc00 && unitAt (i + 2) <= 0xdfff)
        {
            c = 0x10000 + ((c - 0xd800) << 10) + (unitAt (i + 2) - 0xdc00);
            i += 2;
        }
        else if (c >= 0xd800 && c <= 0xdfff)
        {
            c = 0xfffd;
            if (replaced != nullptr)
                ++*replaced;
        }

        char encoded[8];
        juce::CharPointer_UTF8 out (encoded);
        out.write ((juce::juce_wchar) c);
        utf8.append (encoded, (size_t) (out.getAddress() - encoded));
    }

    return juce::String::fromUTF8 (utf8.data(), (int) utf8.size());
}
} // namespace

juce::String textFromBytes (const void* data, size_t size, int* replaced)
{
    if (data == nullptr || size == 0 || size > (size_t) std::numeric_limits<int>::max() - 4)
        return {};

    const auto* bytes = static_cast<const char*> (data);

    if (size >= 2
        && (juce::CharPointer_UTF16::isByteOrderMarkBigEndian (bytes)
            || juce::CharPointer_UTF16::isByteOrderMarkLittleEndian (bytes)))
        return utf16Text (reinterpret_cast<const unsigned char*> (bytes), size, replaced);

    if (size >= 3 && juce::CharPointer_UTF8::isByteOrderMark (bytes))
    {
        bytes += 3;
        size -= 3;
    }

    return strict_utf8::decode (bytes, size, replaced);
}

ReadResult readText (const juce::String& text, int maximumDepth)
{
    const auto check = checkStructure (text, maximumDepth);

    if (check.outcome != Outcome::accepted)
        return { nullptr, check.outcome };

    auto element = parseChecked (text);

    if (element == nullptr)
        return { nullptr, Outcome::malformed };

    return { std::move (element), Outcome::accepted };
}

namespace
{
// Zero bytes after the data read: they end the text, and cover the byte JUCE's decoder
// reads past the data when nothing follows a UTF-8 byte-order mark.
constexpr size_t terminatingZeros = 4;

struct FileBytes
{
    Outcome outcome = Outcome::unreadable; // accepted when the bytes were read
    juce::HeapBlock<char> bytes;           // `size` bytes, then terminatingZeros zeros
    size_t size = 0;
};

// Reads the whole file, `size` bytes, into `into` on several threads, each backing
// and filling a part of its own: a large file's time goes to the fresh pages of the
// buffer and the copies, which then share the cores. All through one descriptor, which
// must then be at the end of the file. False when the file is small, when any part
// could not be read whole (the file shrank meanwhile, a read failed) or when the file
// holds more than `size` bytes: the caller then reads it in one go as before. Never
// maps the file: one that another program cuts short would fault on the pages gone.
bool readInParts (const juce::File& file, char* into, size_t size)
{
    constexpr size_t partBytes = 4 << 20;
    if (size < 2 * partBytes)
        return false;

    // The path is opened again here: without waiting (a FIFO put in the file's place
    // since it was looked at would otherwise block the open), and only a regular file
    // of the size taken is read in parts.
    const int descriptor = ::open (file.getFullPathName().toRawUTF8(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (descriptor < 0)
        return false;

    struct stat opened
    {};
    if (::fstat (descriptor, &opened) != 0 || ! S_ISREG (opened.st_mode) || (size_t) opened.st_size != size)
    {
        ::close (descriptor);
        return false;
    }

    std::atomic<bool> whole { true };
    const int parts = (int) ((size + partBytes - 1) / partBytes);
    parallel_chunks::run (parts, 1, [&] (int begin, int end)
                          {
        const auto from = (size_t) begin * partBytes;
        const auto to = juce::jmin (size, (size_t) end * partBytes);
        large_buffer_hint::populate (into + from, to - from);
        for (auto at = from; at < to && whole.load (std::memory_order_relaxed);)
        {
            const auto n = ::pread (descriptor, into + at, to - at, (off_t) at);
            if (n < 0 && errno == EINTR)
                continue;

            if (n <= 0)
            {
                whole = false;
                return;
            }

            at += (size_t) n;
        } });

    // Nothing after the size taken: the file did not grow meanwhile.
    char beyond = 0;
    const bool atTheEnd = whole && ::pread (descriptor, &beyond, 1, (off_t) size) == 0;
    ::close (descriptor);
    return atTheEnd;
}

// The whole of a regular file of at most `maximumBytes`, read once. Unreadable for a
// missing or irregular file, one too large, or a failed read; malformed when empty.
FileBytes readFileBytes (const juce::File& file, juce::int64 maximumBytes)
{
    FileBytes result;

    // A FIFO or a device would block the read or never end it.
    if (file.getFullPathName().isEmpty() || ! corvane::isRegularFile (file))
        return result;

    const auto most = juce::jmin (maximumBytes, (juce::int64) std::numeric_limits<int>::max() - 8);
    const auto size = file.getSize();
    if (size > most)
        return result;

    juce::FileInputStream stream (file);
    if (stream.failedToOpen())
        return result;

    // Room for one byte more than the size taken, so that a file that grew since is
    // noticed; it is then read on up to one byte more than allowed, so that it is
    // refused when too large and otherwise read whole (the check and the parse see
    // the same text).
    auto capacity = (size_t) size + 1;
    juce::HeapBlock<char> bytes (capacity + terminatingZeros);
    large_buffer_hint::adviseHugePages (bytes.get(), capacity + terminatingZeros);
    size_t bytesRead = 0;
    // A large file is read in parts side by side.
    const bool readWhole = readInParts (file, bytes.get(), (size_t) size);
    if (readWhole)
        bytesRead = (size_t) size;
    else
        // A large project is mostly page faults on the fresh buffer otherwise: the
        // pages are asked for in one request.
        large_buffer_hint::populate (bytes.get(), capacity + terminatingZeros);

    while (! readWhole)
    {
        const auto n = stream.read (bytes.get() + bytesRead, (int) (capacity - bytesRead));
        if (n <= 0)
            break;

        bytesRead += (size_t) n;
        if (bytesRead == capacity)
        {
            if ((juce::int64) bytesRead > most)
                return result;

            capacity = (size_t) juce::jmin ((juce::int64) capacity * 2, most + 1);
            bytes.realloc (capacity + terminatingZeros);
        }
    }

    if (stream.getStatus().failed())
        return result;

    if (bytesRead == 0)
    {
        result.outcome = Outcome::malformed;
        return result;
    }

    std::memset (bytes.get() + bytesRead, 0, terminatingZeros);
    result.outcome = Outcome::accepted;
    result.bytes = std::move (bytes);
    result.size = bytesRead;
    return result;
}
} // namespace

ReadResult readFile (const juce::File& file, int maximumDepth, juce::int64 maximumBytes)
{
    const auto read = readFileBytes (file, maximumBytes);
    if (read.outcome != Outcome::accepted)
        return { nullptr, read.outcome };

    return readText (textFromBytes (read.bytes.get(), read.size), maximumDepth);
}

CheckedFileText readCheckedFileText (const juce::File& file,
                                     int maximumDepth,
                                     juce::int64 maximumBytes,
                                     ElementVisitor* visitor,
                                     UncarriableReferences references)
{
    CheckedFileText result;

    auto read = readFileBytes (file, maximumBytes);
    if (read.outcome != Outcome::accepted)
    {
        result.outcome = read.outcome;
        return result;
    }

    const auto* data = read.bytes.get();
    const auto* start = data;
    auto length = read.size;

    // What textFromBytes keeps as it is: well-formed UTF-8 without a UTF-16
    // byte-order mark, after a UTF-8 one. Anything else is converted.
    const bool inPlace = length >= 3
                         && ! juce::CharPointer_UTF16::isByteOrderMarkBigEndian (data)
                         && ! juce::CharPointer_UTF16::isByteOrderMarkLittleEndian (data);
    if (inPlace && juce::CharPointer_UTF8::isByteOrderMark (data))
    {
        start += 3;
        length -= 3;
    }

    // The text ends at the first NUL byte, as the decoder ends it.
    if (const auto* zero = std::memchr (start, 0, length))
        length = (size_t) (static_cast<const char*> (zero) - start);

    size_t textBytes = length; // up to the terminating zero
    if (inPlace && strict_utf8::isValid (start, length))
    {
        result.bytes = std::move (read.bytes);
        result.start = start;
    }
    else if (inPlace)
    {
        // Decoded sequence by sequence, as textFromBytes decodes, but in the buffer
        // the file was read into (grown to fit): a large file costs its text's size
        // once, not a converted copy beside it, and each byte is moved once.
        auto* buffer = read.bytes.get();
        if (start != buffer)
            std::memmove (buffer, start, length);

        const auto utf8Size = strict_utf8::decodedSize (buffer, length);
        if (utf8Size > read.size)
        {
            read.bytes.realloc (utf8Size + terminatingZeros);
            buffer = read.bytes.get();
        }

        strict_utf8::decodeInPlace (buffer, length, &result.changes,
                                    std::max (CheckedFileText::maximumConversionsKept, length / CheckedFileText::bytesPerConversionKept),
                                    &result.allKept);
        std::memset (buffer + utf8Size, 0, terminatingZeros);
        for (const auto& change : result.changes)
            result.replaced += change.replaced ? 1 : 0;

        textBytes = utf8Size;
        result.bytes = std::move (read.bytes);
        result.start = result.bytes.get();
    }
    else
    {
        result.converted = textFromBytes (data, read.size, &result.replaced);
        result.start = result.converted.toRawUTF8();
        textBytes = std::strlen (result.start);
    }

    int uncarriable = 0;
    ReferenceRule rule;
    if (references == UncarriableReferences::acceptAsReplacement)
        rule.uncarriable = &uncarriable;

    const auto check = checkStructureAt (juce::CharPointer_UTF8 (result.start), result.start + textBytes, maximumDepth, visitor, rule);
    result.outcome = check.outcome;
    result.replaced += uncarriable;
    if (check.outcome != Outcome::accepted)
    {
        result.bytes.free();
        result.converted = {};
        result.start = nullptr;
        result.changes = {};
    }

    return result;
}

std::unique_ptr<juce::XmlElement> parseText (const juce::String& text, int maximumDepth)
{
    return readText (text, maximumDepth).element;
}

std::unique_ptr<juce::XmlElement> parseFile (const juce::File& file, int maximumDepth)
{
    return readFile (file, maximumDepth).element;
}
} // namespace corvane::xml_depth_limit
