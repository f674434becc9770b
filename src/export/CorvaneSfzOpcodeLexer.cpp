#include "export/CorvaneSfzOpcodeLexer.h"

#include <algorithm>

namespace corvane::sfz_lexer
{

// The character classes of the import's parser, so both read the same opcodes.
bool isSpace (Char c) noexcept
{
    if (c < 128)
        return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';

    return c == 0x85 || c == 0xa0 || c == 0x1680 || (c >= 0x2000 && c <= 0x200a) || c == 0x2028 || c == 0x2029
           || c == 0x202f || c == 0x205f || c == 0x3000;
}

bool isNameChar (Char c) noexcept
{
    if (c < 128)
        return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' || c == '-';

    return ! isSpace (c);
}



Text toText (const juce::String& s)
{
    Text t;
    t.reserve ((size_t) s.getNumBytesAsUTF8());

    for (auto p = s.getCharPointer(); ! p.isEmpty();)
        t.push_back (p.getAndAdvance());

    return t;
}

juce::String toString (const Text& t, size_t begin, size_t end)
{
    end = std::min (end, t.size());

    if (end <= begin)
        return {};

    return juce::String (juce::CharPointer_UTF32 (t.data() + begin), juce::CharPointer_UTF32 (t.data() + end));
}

juce::String toString (const Text& t) { return toString (t, 0, t.size()); }

namespace
{
juce::String lowerName (const Text& t, size_t begin, size_t end)
{
    Text name;

    for (auto i = begin; i < end; ++i)
        name.push_back (lower (t[i]));

    return toString (name);
}

// One walk over a text, line by line as the parser walks it (comments removed first),
// keeping where each header and opcode stands in the original text.
class Lexer
{
public:
    explicit Lexer (const Text& textToRead) : text (textToRead) {}

    Lexed run()
    {
        const auto n = text.size();
        size_t i = 0;

        for (;;)
        {
            const auto lineStart = i;

            while (i < n && ! isLineBreak (text[i]))
                ++i;

            feedLine (lineStart, i);

            if (i >= n)
                break;

            i += (text[i] == '\r' && i + 1 < n && text[i + 1] == '\n') ? 2 : 1;
        }

        result.endsInBlockComment = inBlockComment;
        return std::move (result);
    }

private:
    const Text& text;
    Lexed result;
    bool inBlockComment = false;

    // The line without comments: characters and their places in the text. A block
    // comment that closes on the line leaves a space, as in the parser.
    std::vector<Char> chars;
    std::vector<size_t> places;
    size_t lastClose = npos;

    void feedLine (size_t begin, size_t end)
    {
        chars.clear();
        places.clear();

        for (auto r = begin; r < end; ++r)
        {
            const auto c = text[r];
            const auto next = r + 1 < end ? text[r + 1] : Char (0);

            if (inBlockComment)
            {
                if (c == '*' && next == '/')
                {
                    inBlockComment = false;
                    ++r;
                    chars.push_back (' ');
                    places.push_back (r);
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

            chars.push_back (c);
            places.push_back (r);
        }

        size_t b = 0, e = chars.size();

        while (b < e && isSpace (chars[b]))
            ++b;

        while (e > b && isSpace (chars[e - 1]))
            --e;

        lastClose = npos;

        for (auto k = e; k > b; --k)
            if (chars[k - 1] == '>')
            {
                lastClose = k - 1;
                break;
            }

        auto offset = b;

        while (offset < e)
        {
            if (chars[offset] == '<')
            {
                size_t close = npos;

                for (auto k = offset + 1; k < e; ++k)
                    if (chars[k] == '>')
                    {
                        close = k;
                        break;
                    }

                if (close == npos)
                    return;

                auto nb = offset + 1, ne = close;

                while (nb < ne && isSpace (chars[nb]))
                    ++nb;

                while (ne > nb && isSpace (chars[ne - 1]))
                    --ne;

                Text name (chars.begin() + (std::ptrdiff_t) nb, chars.begin() + (std::ptrdiff_t) ne);
                result.headers.push_back ({ places[offset], places[close], lowerName (name, 0, name.size()) });
                offset = close + 1;

                while (offset < e && isSpace (chars[offset]))
                    ++offset;

                continue;
            }

            offset = readOpcodes (offset, e);
        }
    }

    bool startsHeader (size_t i) const noexcept
    {
        return chars[i] == '<' && lastClose != npos && lastClose > i;
    }

    size_t skipSpace (size_t i, size_t end) const noexcept
    {
        while (i < end && isSpace (chars[i]))
            ++i;

        return i;
    }

    size_t valueEnd (size_t i, size_t end) const noexcept
    {
        while (i < end)
        {
            if (startsHeader (i))
                return i;

            if (! isSpace (chars[i]))
            {
                ++i;
                continue;
            }

            const auto next = skipSpace (i, end);

            if (next >= end || startsHeader (next))
                return i;

            auto nameEnd = next;

            while (nameEnd < end && isNameChar (chars[nameEnd]))
                ++nameEnd;

            if (nameEnd == next)
            {
                i = next;
                continue;
            }

            const auto afterName = skipSpace (nameEnd, end);

            if (afterName < end && chars[afterName] == '=')
                return i;

            i = nameEnd;
        }

        return end;
    }

    size_t readOpcodes (size_t pos, size_t end)
    {
        while (pos < end)
        {
            pos = skipSpace (pos, end);

            if (pos >= end)
                break;

            if (startsHeader (pos))
                return pos;

            const auto nameStart = pos;

            while (pos < end && isNameChar (chars[pos]))
                ++pos;

            if (pos == nameStart)
            {
                ++pos;
                continue;
            }

            const auto nameEnd = pos;
            pos = skipSpace (pos, end);

            if (pos >= end || chars[pos] != '=')
                continue;

            const auto equals = pos;
            pos = skipSpace (pos + 1, end);
            size_t vBegin = pos, vEnd = pos;

            if (pos < end && chars[pos] == '"')
            {
                size_t close = npos;

                for (auto k = pos + 1; k < end; ++k)
                    if (chars[k] == '"')
                    {
                        close = k;
                        break;
                    }

                vEnd = close == npos ? end : close + 1;
                pos = vEnd;
            }
            else
            {
                const auto stop = valueEnd (pos, end);
                vEnd = stop;

                while (vEnd > vBegin && isSpace (chars[vEnd - 1]))
                    --vEnd;

                pos = stop;
            }

            Opcode op;
            op.nameStart = places[nameStart];
            op.nameEnd = places[nameEnd - 1] + 1;
            // An empty value stands just after its "=".
            op.valueStart = vBegin < vEnd ? places[vBegin] : places[equals] + 1;
            op.valueEnd = vBegin < vEnd ? places[vEnd - 1] + 1 : op.valueStart;
            op.name.assign (chars.begin() + (std::ptrdiff_t) nameStart, chars.begin() + (std::ptrdiff_t) nameEnd);

            for (auto& c : op.name)
                c = lower (c);

            result.opcodes.push_back (std::move (op));
        }

        return end;
    }
};

} // namespace

Lexed lexText (const Text& text)
{
    return Lexer (text).run();
}
} // namespace corvane::sfz_lexer
