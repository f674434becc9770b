#include "import/CorvaneSfzParser.h"

#include "model/MetadataIntegerText.h"
#include "model/SampleMapFieldLimits.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <limits>
#include <string>
#include <string_view>

namespace corvane::sfz_parse
{
namespace
{
// The parse works on code points; juce::String indexes UTF-8 in linear time.
using Text = std::basic_string<juce::juce_wchar>;
using TextView = std::basic_string_view<juce::juce_wchar>;

constexpr auto npos = TextView::npos;

// Below 128 the C library's classes of the "C" locale. Above, the Unicode White_Space
// code points are white space and every other code point counts as a letter, so the
// result does not depend on the process locale.
bool isSpace (juce::juce_wchar c) noexcept
{
    if (c < 128)
        return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';

    return c == 0x85 || c == 0xa0 || c == 0x1680 || (c >= 0x2000 && c <= 0x200a) || c == 0x2028 || c == 0x2029
           || c == 0x202f || c == 0x205f || c == 0x3000;
}

bool isNameChar (juce::juce_wchar c) noexcept
{
    if (c < 128)
        return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' || c == '-';

    return ! isSpace (c);
}

TextView trimmed (TextView v) noexcept
{
    while (! v.empty() && isSpace (v.front()))
        v.remove_prefix (1);

    while (! v.empty() && isSpace (v.back()))
        v.remove_suffix (1);

    return v;
}

juce::String toString (TextView v)
{
    if (v.empty())
        return {};

    return juce::String (juce::CharPointer_UTF32 (v.data()), juce::CharPointer_UTF32 (v.data() + v.size()));
}

// Names and headers compare in ASCII lower case; SFZ names are ASCII.
juce::String lowerCaseName (TextView v)
{
    Text lower (v);

    for (auto& c : lower)
        if (c >= 'A' && c <= 'Z')
            c = c - 'A' + 'a';

    return toString (lower);
}

bool isUnderstood (const juce::String& name) noexcept
{
    return std::any_of (std::begin (understoodOpcodes), std::end (understoodOpcodes),
                        [&] (const char* n) { return name == n; });
}

// Opcode text up to the next header. A "<" starts a header when a ">" follows it on the
// line; `lastClose` is the position of the line's last ">" (npos for none).
class OpcodeTextReader
{
public:
    OpcodeTextReader (TextView textToRead, size_t lastCloseBracket) noexcept
        : text (textToRead), lastClose (lastCloseBracket)
    {
    }

    // Adds the opcodes to `map` and returns where reading stopped: a header's "<" or the
    // end of the text.
    size_t read (OpcodeMap& map)
    {
        const auto n = text.size();
        size_t pos = 0;

        while (pos < n)
        {
            pos = skipSpace (pos);

            if (pos >= n)
                break;

            if (startsHeader (pos))
                return pos;

            const auto nameStart = pos;

            while (pos < n && isNameChar (text[pos]))
                ++pos;

            if (pos == nameStart)
            {
                ++pos;
                continue;
            }

            const auto name = text.substr (nameStart, pos - nameStart);
            pos = skipSpace (pos);

            if (pos >= n || text[pos] != '=')
                continue;

            pos = skipSpace (pos + 1);
            TextView value;

            if (pos < n && text[pos] == '"')
            {
                const auto close = text.find ('"', pos + 1);
                const auto end = close == npos ? n : close;
                value = text.substr (pos + 1, end - pos - 1);
                pos = close == npos ? n : close + 1;
            }
            else
            {
                const auto end = valueEnd (pos);
                value = trimmed (text.substr (pos, end - pos));
                pos = end;
            }

            map[lowerCaseName (name)] = toString (value);
        }

        return n;
    }

private:
    TextView text;
    size_t lastClose;

    bool startsHeader (size_t i) const noexcept
    {
        return text[i] == '<' && lastClose != npos && lastClose > i;
    }

    size_t skipSpace (size_t i) const noexcept
    {
        while (i < text.size() && isSpace (text[i]))
            ++i;

        return i;
    }

    // An unquoted value ends at the white space after which, past further white space,
    // comes a name followed by optional white space and "="; or before a header; or at
    // the end. Each character is looked at a bounded number of times.
    size_t valueEnd (size_t i) const noexcept
    {
        const auto n = text.size();

        while (i < n)
        {
            if (startsHeader (i))
                return i;

            if (! isSpace (text[i]))
            {
                ++i;
                continue;
            }

            const auto next = skipSpace (i);

            if (next >= n || startsHeader (next))
                return i;

            auto nameEnd = next;

            while (nameEnd < n && isNameChar (text[nameEnd]))
                ++nameEnd;

            if (nameEnd == next)
            {
                i = next;
                continue;
            }

            const auto afterName = skipSpace (nameEnd);

            if (afterName < n && text[afterName] == '=')
                return i;

            i = nameEnd;
        }

        return n;
    }
};

OpcodeMap readOpcodeText (TextView text)
{
    OpcodeMap map;
    OpcodeTextReader (text, npos).read (map);
    return map;
}

class DocumentParser
{
public:
    explicit DocumentParser (std::size_t maxRegionsToKeep) : maxRegions (maxRegionsToKeep) {}

    Document run (const juce::String& text)
    {
        Text line;
        auto p = text.getCharPointer();

        while (! p.isEmpty() && ! stopped)
        {
            const auto c = p.getAndAdvance();

            if (c == '\r' || c == '\n')
            {
                if (c == '\r' && *p == '\n')
                    ++p;

                feedLine (line);
                line.clear();
            }
            else
            {
                line.push_back (c);
            }
        }

        if (! stopped)
        {
            feedLine (line);

            if (currentHeader == "region")
                emitRegion();
        }

        return std::move (document);
    }

private:
    std::size_t maxRegions;
    Document document;
    OpcodeMap control, global, group, region;
    juce::String currentHeader;
    int groupCounter = 0;
    int regionCounter = 0;
    bool inBlockComment = false;
    bool stopped = false;

    // Removes "//" comments to the end of the line and "/* */" comments (which carry
    // over to later lines); a block comment that closes on the line leaves a space.
    void stripComments (Text& s)
    {
        size_t w = 0;
        const auto n = s.size();

        for (size_t r = 0; r < n; ++r)
        {
            const auto c = s[r];
            const auto next = r + 1 < n ? s[r + 1] : juce::juce_wchar (0);

            if (inBlockComment)
            {
                if (c == '*' && next == '/')
                {
                    inBlockComment = false;
                    ++r;
                    s[w++] = ' ';
                }

                continue;
            }

            if (c == '/' && next == '/')
                break;

            if (c == '/' && next == '*')
            {
                inBlockComment = true;
                ++r;
                continue;
            }

            s[w++] = c;
        }

        s.resize (w);
    }

    void feedLine (Text& line)
    {
        stripComments (line);
        const auto whole = trimmed (line);
        // Found once a line: looking it up for every header would be quadratic.
        const auto lastClose = whole.rfind ('>');
        size_t offset = 0;

        while (offset < whole.size() && ! stopped)
        {
            const auto rest = whole.substr (offset);

            if (rest.front() == '<')
            {
                const auto close = rest.find ('>', 1);

                if (close == npos)
                    return; // an unclosed header: the rest of the line is ignored

                beginHeader (lowerCaseName (trimmed (rest.substr (1, close - 1))));
                offset += close + 1;

                while (offset < whole.size() && isSpace (whole[offset]))
                    ++offset;

                continue;
            }

            OpcodeMap lineMap;
            const auto closeInRest = lastClose == npos || lastClose < offset ? npos : lastClose - offset;
            offset += OpcodeTextReader (rest, closeInRest).read (lineMap);

            // Only what is read later is kept, so a header with thousands of other
            // opcodes costs nothing per region.
            if (auto* target = mapOfHeader (currentHeader))
                for (auto& [name, value] : lineMap)
                    if (target == &control ? name == "default_path" : isUnderstood (name))
                        (*target)[name] = value;
        }
    }

    OpcodeMap* mapOfHeader (const juce::String& header) noexcept
    {
        if (header == "control")
            return &control;
        if (header == "global")
            return &global;
        if (header == "group")
            return &group;
        if (header == "region")
            return &region;

        return nullptr;
    }

    void beginHeader (const juce::String& header)
    {
        if (currentHeader == "region")
        {
            emitRegion();

            if (stopped)
                return;
        }

        currentHeader = header;

        if (header == "group")
        {
            group.clear();
            ++groupCounter;
        }
        else if (header == "region")
        {
            region.clear();
        }
    }

    static void overlay (OpcodeMap& effective, const OpcodeMap& level)
    {
        if (level.count ("key") != 0)
            for (const char* name : { "lokey", "hikey", "pitch_keycenter" })
                effective.erase (name);

        for (const auto& [name, value] : level)
            effective[name] = value;
    }

    void emitRegion()
    {
        OpcodeMap effective;
        overlay (effective, global);
        overlay (effective, group);
        overlay (effective, region);

        if (effective.count ("sample") == 0)
            return;

        if (document.regions.size() >= maxRegions)
        {
            document.regionLimitExceeded = true;
            stopped = true;
            return;
        }

        Region r;
        r.index = regionCounter++;
        r.groupCounter = groupCounter;

        if (auto it = control.find ("default_path"); it != control.end())
            r.defaultPath = it->second;

        r.opcodes = std::move (effective);
        document.regions.push_back (std::move (r));
    }
};
} // namespace

juce::String decodeText (const void* data, std::size_t size)
{
    if (size == 0 || size > (std::size_t) std::numeric_limits<int>::max() - 1)
        return {};

    // juce::String::createStringFromData looks at the byte after the last one when it
    // decodes UTF-8, so the bytes get a terminator of their own.
    juce::HeapBlock<char> terminated (size + 1);
    std::memcpy (terminated.get(), data, size);
    terminated[size] = 0;

    // The decoder stops at the first NUL character, which would drop every region after
    // it without a word: a NUL counts as white space instead. In UTF-16 (byte-order mark
    // first) a NUL is a zero code unit; elsewhere it is a zero byte.
    auto* bytes = reinterpret_cast<unsigned char*> (terminated.get());
    const bool utf16LittleEndian = size >= 2 && bytes[0] == 0xff && bytes[1] == 0xfe;
    const bool utf16BigEndian = size >= 2 && bytes[0] == 0xfe && bytes[1] == 0xff;

    if (utf16LittleEndian || utf16BigEndian)
    {
        for (std::size_t i = 2; i + 1 < size; i += 2)
            if (bytes[i] == 0 && bytes[i + 1] == 0)
                bytes[utf16LittleEndian ? i : i + 1] = ' ';
    }
    else
    {
        std::replace (bytes, bytes + size, (unsigned char) 0, (unsigned char) ' ');
    }

    return juce::String::createStringFromData (terminated.get(), (int) size);
}

Document parseText (const juce::String& text, std::size_t maxRegions)
{
    return DocumentParser (maxRegions).run (text);
}

OpcodeMap parseOpcodeText (const juce::String& text)
{
    Text codePoints;

    for (auto p = text.getCharPointer(); ! p.isEmpty();)
        codePoints.push_back (p.getAndAdvance());

    return readOpcodeText (codePoints);
}

std::optional<int> parseIntOrNote (const juce::String& text)
{
    const auto t = text.trim();

    if (t.isEmpty())
        return std::nullopt;

    const auto clampNote = [] (int64_t v) { return (int) std::clamp<int64_t> (v, sample_map_limits::note.minimum, sample_map_limits::note.maximum); };

    if (metadata_integer_text::hasOnlyDigitsAndMinus (t))
        return clampNote (metadata_integer_text::toInt (t));

    const auto upper = t.toUpperCase();

    if (upper.length() < 2)
        return std::nullopt;

    int pitchClass = 0;

    switch (upper[0])
    {
        case 'A': pitchClass = 9; break;
        case 'B': pitchClass = 11; break;
        case 'C': pitchClass = 0; break;
        case 'D': pitchClass = 2; break;
        case 'E': pitchClass = 4; break;
        case 'F': pitchClass = 5; break;
        case 'G': pitchClass = 7; break;
        default: return std::nullopt;
    }

    int octaveStart = 1;

    if (upper[1] == '#')
    {
        pitchClass += 1;
        octaveStart = 2;
    }
    else if (upper[1] == 'B')
    {
        pitchClass -= 1;
        octaveStart = 2;
    }

    const auto octaveText = upper.substring (octaveStart);

    if (! metadata_integer_text::hasOnlyDigitsAndMinus (octaveText))
        return std::nullopt;

    const int64_t octave = metadata_integer_text::toInt (octaveText);
    return clampNote (pitchClass + 12 * octave + 12);
}
} // namespace corvane::sfz_parse
