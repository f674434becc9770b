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

    // Windows-1252's characters for 0x80 to 0x9f (zero where it defines none).
    static constexpr juce::juce_wchar high[32] = {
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

    juce::HeapBlock<juce::juce_wchar> wide (size + 1);
    for (size_t i = 0; i < size; ++i)
    {
        const auto c = s[i];
        wide[i] = (c >= 0x80 && c < 0xa0 && high[c - 0x80] != 0) ? high[c - 0x80] : (juce::juce_wchar) c;
    }
    wide[size] = 0;
    return juce::String (juce::CharPointer_UTF32 (wide.get()));
}
} // namespace corvane::strict_utf8
