/*
 * Sorts bytes outside ASCII into well-formed UTF-8, surrogates and strays, and rests both
 * validation and conversion on that one decision. classify judges a single sequence, and
 * endOfWellFormedRun skips whatever needs no change. decodedSize and decodeInPlace walk the bytes
 * in the same order by the same rule, so the size measured first is the size later written. decode
 * joins the two for a juce::String, while nextCharacter applies the rule one character at a time.
 */
#include "model/StrictUtf8.h"

#include <cstdint>
#include <cstring>
#include <string>
#include <limits>

namespace corvane::strict_utf8
{
namespace
{
enum class Sequence
{
    wellFormed,
    surrogate, // ED A0 80 .. ED BF BF: three bytes read as one U+FFFD
    stray      // one byte read as Windows-1252
};

// What the bytes at s[i] (s[i] >= 0x80) are, with the number of bytes it covers.
Sequence classify (const unsigned char* s, size_t i, size_t size, size_t& length) noexcept
{
    const unsigned c = s[i];
    length = 1;
    size_t extra = 0;
    unsigned value = 0, minimum = 0;

    // C0 and C1 could only start overlong two-byte forms, and F5 to FF only values above U+10FFFF,
    // so they end as stray, as do lone continuation bytes 80 to BF.
    if (c >= 0xc2 && c <= 0xdf)
    {
        extra = 1;
        value = c & 0x1fu;
        minimum = 0x80;
    }
    else if (c >= 0xe0 && c <= 0xef)
    {
        extra = 2;
        value = c & 0x0fu;
        minimum = 0x800;
    }
    else if (c >= 0xf0 && c <= 0xf4)
    {
        extra = 3;
        value = c & 0x07u;
        minimum = 0x10000;
    }
    else
        return Sequence::stray;

    // A sequence cut short by the end is stray instead of being read past it: E2 82 with nothing
    // after has 2 bytes left against extra = 2. length stays 1, so 82 is then judged by itself.
    if (size - i <= extra)
        return Sequence::stray;

    for (size_t k = 1; k <= extra; ++k)
    {
        const unsigned next = s[i + k];
        if ((next & 0xc0u) != 0x80u)
            return Sequence::stray;
        value = (value << 6) | (next & 0x3fu);
    }

    // Overlong forms pass the bit tests and are caught by value: E0 80 80 gives 0, below 0x800. F4
    // 90 80 80 gives 0x110000, above the last code point.
    if (value < minimum || value > 0x10ffff)
        return Sequence::stray;

    length = extra + 1;
    // ED A0 80 assembles to 0xd800, so its three bytes are consumed together; the stray returns
    // above leave length at 1.
    return (value >= 0xd800 && value <= 0xdfff) ? Sequence::surrogate : Sequence::wellFormed;
}

// The end of the run of ASCII and well-formed sequences from s[i].
size_t endOfWellFormedRun (const unsigned char* s, size_t i, size_t size) noexcept
{
    while (i < size)
    {
        if (s[i] < 0x80)
        {
            ++i;
            // Runs of ASCII, most of a project file, are passed eight bytes at a time.
            for (std::uint64_t word; size - i >= sizeof (word); i += sizeof (word))
            {
                std::memcpy (&word, s + i, sizeof (word));
                // A set top bit in any of the eight bytes means non-ASCII. i has not moved past
                // this word, so the outer loop takes it again byte by byte.
                if ((word & 0x8080808080808080ull) != 0)
                    break;
            }
            continue;
        }

        size_t length = 0;
        if (classify (s, i, size, length) != Sequence::wellFormed)
            return i;
        i += length;
    }

    return size;
}
} // namespace

bool isValid (const void* bytes, size_t size) noexcept
{
    return endOfWellFormedRun (static_cast<const unsigned char*> (bytes), 0, size) == size;
}

namespace
{
// Windows-1252's characters for 0x80 to 0x9f (zero where it defines none).
constexpr juce::juce_wchar windows1252High[32] = {
    0x20ac,
    0,
    0x201a,
    0x0192,
    0x201e,
    0x2026,
    0x2020,
    0x2021,
    0x02c6,
    0x2030,
    0x0160,
    0x2039,
    0x0152,
    0,
    0x017d,
    0,
    0,
    0x2018,
    0x2019,
    0x201c,
    0x201d,
    0x2022,
    0x2013,
    0x2014,
    0x02dc,
    0x2122,
    0x0161,
    0x203a,
    0x0153,
    0,
    0x017e,
    0x0178,
};
} // namespace

juce::juce_wchar windows1252Character (unsigned char byte) noexcept
{
    // 0x80 gives U+20AC from the table; 0x81 finds zero there and stays U+0081, just as 0xe9,
    // outside the table, stays U+00E9.
    if (byte >= 0x80 && byte < 0xa0 && windows1252High[byte - 0x80] != 0)
        return windows1252High[byte - 0x80];

    return (juce::juce_wchar) byte;
}

namespace
{
constexpr juce::juce_wchar replacementCharacter = 0xfffd;

// Three bytes suffice here and in encode: the characters passed in come from a single byte or are
// U+FFFD, so none lies above U+FFFF.
size_t encodedLength (juce::juce_wchar c) noexcept
{
    return c < 0x80 ? 1 : (c < 0x800 ? 2 : 3);
}

size_t encode (juce::juce_wchar c, unsigned char* out) noexcept
{
    if (c < 0x80)
    {
        out[0] = (unsigned char) c;
        return 1;
    }

    if (c < 0x800)
    {
        out[0] = (unsigned char) (0xc0 | (c >> 6));
        out[1] = (unsigned char) (0x80 | (c & 0x3f));
        return 2;
    }

    out[0] = (unsigned char) (0xe0 | (c >> 12));
    out[1] = (unsigned char) (0x80 | ((c >> 6) & 0x3f));
    out[2] = (unsigned char) (0x80 | (c & 0x3f));
    return 3;
}
} // namespace

size_t decodedSize (const void* bytes, size_t size, bool* changes) noexcept
{
    const auto* s = static_cast<const unsigned char*> (bytes);
    size_t total = 0;
    bool changed = false;

    for (size_t i = 0; i < size;)
    {
        const auto runEnd = endOfWellFormedRun (s, i, size);
        total += runEnd - i;
        i = runEnd;
        if (i == size)
            break;

        changed = true;
        size_t length = 0;
        if (classify (s, i, size, length) == Sequence::surrogate)
        {
            // U+FFFD takes three bytes, as many as the surrogate it replaces, so only strays make
            // the text grow.
            total += 3;
            i += length;
        }
        else
        {
            total += encodedLength (windows1252Character (s[i]));
            ++i;
        }
    }

    if (changes != nullptr)
        *changes = changed;
    return total;
}

size_t decodeInPlace (char* buffer, size_t size, std::vector<Conversion>* conversions, size_t maximumConversions, bool* allKept)
{
    if (allKept != nullptr)
        *allKept = true;

    bool changes = false;
    const auto total = decodedSize (buffer, size, &changes);
    if (! changes)
        return size;

    // The text of the first k bytes read takes at least k bytes, and the unread bytes
    // lie after that by the room the text grows by: what is written never reaches a
    // byte not yet read.
    auto* bytes = reinterpret_cast<unsigned char*> (buffer);
    // Cannot wrap below zero: a surrogate keeps its three bytes and a stray becomes two or three.
    // The bytes 41 80 decode to 41 E2 82 AC, so size 2 and total 4 give a shift of 2.
    const auto shift = total - size;
    if (shift > 0)
        std::memmove (bytes + shift, bytes, size);

    const auto* in = bytes + shift;
    size_t written = 0;

    for (size_t i = 0; i < size;)
    {
        const auto runEnd = endOfWellFormedRun (in, i, size);
        if (runEnd > i)
        {
            std::memmove (bytes + written, in + i, runEnd - i);
            written += runEnd - i;
            i = runEnd;
            if (i == size)
                break;
        }

        size_t length = 0;
        const bool surrogate = classify (in, i, size, length) == Sequence::surrogate;
        Conversion change {};
        change.textOffset = (juce::uint32) written;
        change.replaced = surrogate;
        change.rawBytes = (unsigned char) (surrogate ? length : 1);
        // The raw bytes and the character are taken before the write below, which may cover the
        // bytes just read.
        std::memcpy (change.raw, in + i, change.rawBytes);

        const auto c = surrogate ? replacementCharacter : windows1252Character (in[i]);
        i += change.rawBytes;
        unsigned char encoded[4];
        const auto n = encode (c, encoded);
        std::memcpy (bytes + written, encoded, n);
        written += n;
        change.textBytes = (unsigned char) n;

        // A full list stops the recording but not the decoding.
        if (conversions != nullptr && conversions->size() < maximumConversions)
            conversions->push_back (change);
        else if (allKept != nullptr)
            *allKept = false;
    }

    return written;
}

juce::String decode (const void* bytes, size_t size, int* replaced)
{
    if (bytes == nullptr || size == 0)
        return {};

    const auto* s = static_cast<const unsigned char*> (bytes);
    // The cut comes before validation, so bytes after the first zero affect neither the text nor
    // the count.
    if (const auto* zero = std::memchr (s, 0, size))
        size = (size_t) (static_cast<const unsigned char*> (zero) - s);

    // Keeps three times size within int, the length type passed to fromUTF8; longer input gives an
    // empty string.
    if (size > (size_t) std::numeric_limits<int>::max() / 4)
        return {};

    if (isValid (s, size))
        return juce::String::fromUTF8 (reinterpret_cast<const char*> (s), (int) size);

    // Each byte becomes at most three bytes of UTF-8.
    const auto utf8Size = decodedSize (s, size);
    if (utf8Size > (size_t) std::numeric_limits<int>::max())
        return {};

    juce::HeapBlock<char> utf8 (utf8Size);
    std::memcpy (utf8.get(), s, size);
    std::vector<Conversion> conversions;
    decodeInPlace (utf8.get(), size, replaced != nullptr ? &conversions : nullptr);

    // Adds to the caller's number instead of setting it, so the caller must initialise it and can
    // total several texts.
    if (replaced != nullptr)
        for (const auto& c : conversions)
            *replaced += c.replaced ? 1 : 0;

    return juce::String::fromUTF8 (utf8.get(), (int) utf8Size);
}

juce::juce_wchar nextCharacter (const char*& p, const char* end, bool* replaced) noexcept
{
    const auto* s = reinterpret_cast<const unsigned char*> (p);
    if (replaced != nullptr)
        *replaced = false;

    // Reads a byte without comparing p to end, so p must lie before end.
    if (s[0] < 0x80)
    {
        ++p;
        return (juce::juce_wchar) s[0];
    }

    size_t length = 0;
    switch (classify (s, 0, (size_t) (end - p), length))
    {
        case Sequence::wellFormed:
        {
            // classify has shown that the whole sequence lies before end, so JUCE's decoder, which
            // is not told where the text stops, stays within it.
            juce::CharPointer_UTF8 character (p);
            const auto c = character.getAndAdvance();
            p += length;
            return c;
        }
        case Sequence::surrogate:
            p += length;
            if (replaced != nullptr)
                *replaced = true;
            return replacementCharacter;
        case Sequence::stray:
            break;
    }

    ++p;
    return windows1252Character (s[0]);
}

bool needsCleaning (const juce::String& text) noexcept
{
    return ! isValid (text.toRawUTF8(), text.getNumBytesAsUTF8());
}

juce::String cleaned (const juce::String& text, int* replaced)
{
    // Well-formed text returns before any decoding, and the caller's count is left as it was.
    if (! needsCleaning (text))
        return text;

    return decode (text.toRawUTF8(), text.getNumBytesAsUTF8(), replaced);
}
} // namespace corvane::strict_utf8
