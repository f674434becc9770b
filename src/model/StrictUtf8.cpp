#include "model/StrictUtf8.h"

#include <cstdint>
#include <cstring>
#include <limits>

namespace corvane::strict_utf8
{
bool isValid (const void* bytes, size_t size) noexcept
{
    const auto* s = static_cast<const unsigned char*> (bytes);
    size_t i = 0;

    while (i < size)
    {
        const unsigned c = s[i];

        if (c < 0x80)
        {
            ++i;

            // Runs of ASCII, most of a project file, are passed eight bytes at a time.
            for (std::uint64_t word; size - i >= sizeof (word); i += sizeof (word))
            {
                std::memcpy (&word, s + i, sizeof (word));
                if ((word & 0x8080808080808080ull) != 0)
                    break;
            }

            continue;
        }

        size_t extra = 0;
        unsigned value = 0, minimum = 0;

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
            return false;

        if (size - i <= extra)
            return false;

        for (size_t k = 1; k <= extra; ++k)
        {
            const unsigned next = s[i + k];
            if ((next & 0xc0u) != 0x80u)
                return false;
            value = (value << 6) | (next & 0x3fu);
        }

        if (value < minimum || value > 0x10ffff || (value >= 0xd800 && value <= 0xdfff))
            return false;

        i += extra + 1;
    }

    return true;
}

juce::String decode (const void* bytes, size_t size)
{
    if (bytes == nullptr || size == 0)
        return {};

    const auto* s = static_cast<const unsigned char*> (bytes);
    if (const auto* zero = std::memchr (s, 0, size))
        size = (size_t) (static_cast<const unsigned char*> (zero) - s);

    if (size > (size_t) std::numeric_limits<int>::max() / 4)
        return {};

    if (isValid (s, size))
        return juce::String::fromUTF8 (reinterpret_cast<const char*> (s), (int) size);

    // Each byte becomes at most three bytes of UTF-8.
    const auto utf8Size = windows1252Utf8Size (s, size);
    if (utf8Size > (size_t) std::numeric_limits<int>::max())
        return {};

    juce::HeapBlock<char> utf8 (utf8Size);
    std::memcpy (utf8.get(), s, size);
    windows1252ToUtf8InPlace (utf8.get(), size);
    return juce::String::fromUTF8 (utf8.get(), (int) utf8Size);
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

size_t utf8Length (juce::juce_wchar c) noexcept
{
    return c < 0x80 ? 1 : (c < 0x800 ? 2 : 3);
}
} // namespace

juce::juce_wchar windows1252Character (unsigned char byte) noexcept
{
    if (byte >= 0x80 && byte < 0xa0 && windows1252High[byte - 0x80] != 0)
        return windows1252High[byte - 0x80];

    return (juce::juce_wchar) byte;
}

size_t windows1252Utf8Size (const void* bytes, size_t size) noexcept
{
    const auto* s = static_cast<const unsigned char*> (bytes);
    size_t total = 0;
    for (size_t i = 0; i < size; ++i)
        total += s[i] < 0x80 ? 1 : utf8Length (windows1252Character (s[i]));
    return total;
}

size_t windows1252ToUtf8InPlace (char* buffer, size_t size) noexcept
{
    const auto total = windows1252Utf8Size (buffer, size);
    auto* bytes = reinterpret_cast<unsigned char*> (buffer);

    // The text of bytes 0..i-1 takes at least i bytes, so what is written for byte i
    // (ending where the text of the bytes after it starts) lies at or after byte i.
    size_t end = total;
    for (size_t i = size; i-- > 0;)
    {
        const auto byte = bytes[i];
        if (byte < 0x80)
        {
            bytes[--end] = byte;
            continue;
        }

        const auto c = (juce::uint32) windows1252Character (byte);
        if (c < 0x800)
        {
            bytes[--end] = (unsigned char) (0x80 | (c & 0x3f));
            bytes[--end] = (unsigned char) (0xc0 | (c >> 6));
        }
        else
        {
            bytes[--end] = (unsigned char) (0x80 | (c & 0x3f));
            bytes[--end] = (unsigned char) (0x80 | ((c >> 6) & 0x3f));
            bytes[--end] = (unsigned char) (0xe0 | (c >> 12));
        }
    }

    return total;
}
} // namespace corvane::strict_utf8
