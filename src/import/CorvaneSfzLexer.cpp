/*
 * Turns SFZ text into header and opcode tokens in one forward pass. `readText` gathers a line at a
 * time into `chars` without its comments, while `places` records where each kept character stands
 * in the text; `readLine` then cuts the line into tokens and calls the receiver. Token names and
 * values are views into `chars`, which the next line overwrites, so a receiver copies what it
 * wants to keep. An open block comment and the line's last ">" are state of the `LineReader`, so
 * every reading starts with a fresh one.
 */
#include "import/CorvaneSfzLexer.h"

#include <algorithm>

namespace corvane::sfz_lexer
{
bool isSpace (Char c) noexcept
{
    if (c < 128)
        return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';

    // 0x85, 0x2028 and 0x2029 separate lines in Unicode, but `isLineBreak` knows just CR and LF,
    // so here they part words within a line and don't end it.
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
    // A text never has more code points than UTF-8 bytes ("é" is one code point in two bytes), so
    // this reserve covers the whole loop.
    t.reserve ((size_t) s.getNumBytesAsUTF8());

    for (auto p = s.getCharPointer(); ! p.isEmpty();)
        t.push_back (p.getAndAdvance());

    return t;
}

juce::String toString (TextView t)
{
    // An empty view may hold a null pointer, so it is answered before a character pointer is made
    // from it.
    if (t.empty())
        return {};

    return juce::String (juce::CharPointer_UTF32 (t.data()), juce::CharPointer_UTF32 (t.data() + t.size()));
}

juce::String toString (const Text& t, size_t begin, size_t end)
{
    // `substr` throws for a start past the end. Clamping `end` first and then refusing `end <=
    // begin` rules that out: in a text of 10 code points, 8 to 20 gives the last two and 12 to 20
    // gives an empty string.
    end = std::min (end, t.size());

    if (end <= begin)
        return {};

    return toString (TextView (t).substr (begin, end - begin));
}

juce::String lowerCaseName (TextView name)
{
    Text lowered (name);

    for (auto& c : lowered)
        c = lower (c);

    return toString (lowered);
}

namespace
{
// The code points of a text one after another, with a look at the next one (0 at the
// end).
class ViewSource
{
public:
    explicit ViewSource (TextView textToRead) noexcept : text (textToRead) {}

    bool atEnd() const noexcept { return i >= text.size(); }
    Char peek() const noexcept { return i < text.size() ? text[i] : Char (0); }
    // Has no bounds check: call it only after `atEnd` returned false or `peek` matched a character
    // other than 0.
    Char next() noexcept { return text[i++]; }

private:
    TextView text;
    size_t i = 0;
};

// A juce::String read in place: its UTF-8 is decoded once, as it is read.
class StringSource
{
public:
    // Holds a pointer into the string, not a copy, so the string must outlive the source and stay
    // unchanged. At the end `peek` reads the terminator, giving the same 0 as `ViewSource`.
    explicit StringSource (const juce::String& textToRead) noexcept : p (textToRead.getCharPointer()) {}

    bool atEnd() const noexcept { return p.isEmpty(); }
    Char peek() const noexcept { return *p; }
    Char next() noexcept { return p.getAndAdvance(); }

private:
    juce::CharPointer_UTF8 p;
};

// One line at a time, comments already removed: its characters and where each stands
// in the text.
class LineReader
{
public:
    explicit LineReader (TokenReceiver* receiverToCall) noexcept : receiver (receiverToCall) {}

    template <typename Source>
    ReadEnd readText (Source& source)
    {
        // Counts every code point taken from the source, dropped comments and line breaks
        // included, so each `next` call needs its own increment; a missed one would shift the
        // places of all later tokens.
        size_t position = 0;

        for (;;)
        {
            chars.clear();
            places.clear();
            bool inLineComment = false;

            while (! source.atEnd())
            {
                const auto c = source.peek();

                if (isLineBreak (c))
                    break;

                source.next();
                const auto at = position++;

                if (inLineComment)
                    continue;

                // A line break is neither "/" nor "*", so the look ahead stays on the line.
                const auto next = source.peek();

                if (inBlockComment)
                {
                    if (c == '*' && next == '/')
                    {
                        source.next();
                        ++position;
                        inBlockComment = false;
                        chars.push_back (' ');
                        places.push_back (at + 1);
                    }

                    continue;
                }

                if (c == '/' && next == '/')
                {
                    inLineComment = true;
                    continue;
                }

                if (c == '/' && next == '*')
                {
                    source.next();
                    ++position;
                    inBlockComment = true;
                    continue;
                }

                chars.push_back (c);
                places.push_back (at);
            }

            // Reached at a line break and at the end of the text alike, so a last line without a
            // break is read too.
            if (! readLine())
                return { true, inBlockComment };

            if (source.atEnd())
                break;

            const auto lineBreak = source.next();
            ++position;

            if (lineBreak == '\r' && source.peek() == '\n')
            {
                source.next();
                ++position;
            }
        }

        return { false, inBlockComment };
    }

    void readOpcodeText (TextView text)
    {
        // The piece is treated as one line in which nothing was removed, so each place equals its
        // index. With `lastClose` at npos, `startsHeader` is false everywhere and "<" stays an
        // ordinary character.
        chars.assign (text.begin(), text.end());
        places.resize (text.size());

        for (size_t k = 0; k < places.size(); ++k)
            places[k] = k;

        lastClose = npos;
        readOpcodes (0, chars.size());
    }

    size_t findValueEnd (TextView text, size_t start)
    {
        start = std::min (start, text.size());
        auto end = start;

        while (end < text.size() && ! isLineBreak (text[end]))
        {
            if (text[end] == '/' && end + 1 < text.size() && (text[end + 1] == '/' || text[end + 1] == '*'))
                break;

            ++end;
        }

        // The copy is one unbroken stretch of the text, since it stops before the first comment or
        // line break. An index in `chars` plus `start` is therefore a text position, and `places`
        // isn't needed.
        chars.assign (text.begin() + (std::ptrdiff_t) start, text.begin() + (std::ptrdiff_t) end);
        const auto e = trimmedEnd (0, chars.size());
        findLastClose (0, e);

        if (e == 0)
            return start;

        if (chars[0] == '"')
        {
            // The search starts behind the opening quote. For `"a b" c` at start 10 the closing
            // quote has index 4, so the value ends at 15; without a closing quote it ends at the
            // last character that isn't blank.
            const auto close = findChar ('"', 1, e);
            return start + (close == npos ? e : close + 1);
        }

        return start + trimmedEnd (0, valueEnd (0, e));
    }

private:
    TokenReceiver* receiver;
    bool inBlockComment = false;
    std::vector<Char> chars;
    std::vector<size_t> places;
    size_t lastClose = npos; // the line's last ">", npos for none

    TextView view (size_t begin, size_t end) const noexcept
    {
        return end > begin ? TextView (chars.data() + begin, end - begin) : TextView();
    }

    size_t findChar (Char c, size_t begin, size_t end) const noexcept
    {
        for (auto k = begin; k < end; ++k)
            if (chars[k] == c)
                return k;

        return npos;
    }

    size_t trimmedEnd (size_t begin, size_t end) const noexcept
    {
        while (end > begin && isSpace (chars[end - 1]))
            --end;

        return end;
    }

    size_t skipSpace (size_t i, size_t end) const noexcept
    {
        while (i < end && isSpace (chars[i]))
            ++i;

        return i;
    }

    // Found once a line: looking it up for every header would be quadratic.
    void findLastClose (size_t begin, size_t end) noexcept
    {
        lastClose = npos;

        for (auto k = end; k > begin; --k)
            if (chars[k - 1] == '>')
            {
                lastClose = k - 1;
                break;
            }
    }

    bool startsHeader (size_t i) const noexcept
    {
        // If the last ">" of the line lies after `i`, some ">" closes this "<", so one comparison
        // replaces a search.
        return chars[i] == '<' && lastClose != npos && lastClose > i;
    }

    // False when the receiver stopped the reading.
    bool readLine()
    {
        const auto e = trimmedEnd (0, chars.size());
        auto offset = skipSpace (0, e);
        findLastClose (offset, e);

        while (offset < e)
        {
            if (chars[offset] == '<')
            {
                const auto close = findChar ('>', offset + 1, e);

                if (close == npos)
                    return true; // an unclosed header: the rest of the line is dropped

                const auto nameBegin = skipSpace (offset + 1, close);
                const HeaderToken token { places[offset], places[close], view (nameBegin, trimmedEnd (nameBegin, close)) };

                if (! receiver->header (token))
                    return false;

                offset = skipSpace (close + 1, e);
                continue;
            }

            // `readOpcodes` stops only at a "<" that has a ">" after it, so the next round is sure
            // to find a header there. The unclosed case above arises just at the line's start or
            // directly after another header.
            offset = readOpcodes (offset, e);

            if (offset == npos)
                return false;
        }

        return true;
    }

    // An unquoted value ends at the white space after which, past further white space,
    // comes a name followed by optional white space and "="; or before a header; or at
    // the end. Each character is looked at a bounded number of times.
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

    // The opcodes from `pos` up to the next header; returns where reading stopped (a
    // header's "<" or `end`), or npos when the receiver stopped it.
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
                // Neither a name nor a header starts here, as with a stray "="; stepping over one
                // character keeps the loop moving.
                ++pos;
                continue;
            }

            const auto nameEnd = pos;
            pos = skipSpace (pos, end);

            // The word is dropped, and `pos` already stands at what follows it: in "foo lokey=60"
            // the next round reads `lokey`.
            if (pos >= end || chars[pos] != '=')
                continue;

            const auto equals = pos;
            pos = skipSpace (pos + 1, end);

            OpcodeToken token;
            token.name = view (nameStart, nameEnd);
            token.nameStart = places[nameStart];
            // Taken from the name's last character plus one, because the next kept character may
            // lie beyond a removed comment or not exist at all.
            token.nameEnd = places[nameEnd - 1] + 1;
            size_t vBegin = pos, vEnd = pos;

            if (pos < end && chars[pos] == '"')
            {
                const auto close = findChar ('"', pos + 1, end);
                vEnd = close == npos ? end : close + 1;
                token.quoted = true;
                token.value = view (pos + 1, close == npos ? end : close);
                pos = vEnd;
            }
            else
            {
                const auto stop = valueEnd (pos, end);
                vEnd = trimmedEnd (vBegin, stop);
                token.value = view (vBegin, vEnd);
                pos = stop;
            }

            // With an empty value `vBegin` may be the end of the line or the "<" of a header, so
            // its place can't be used. The range then collapses to the point right after "=",
            // where a new value can be inserted.
            token.valueStart = vBegin < vEnd ? places[vBegin] : places[equals] + 1;
            token.valueEnd = vBegin < vEnd ? places[vEnd - 1] + 1 : token.valueStart;

            if (! receiver->opcode (token))
                return npos;
        }

        return end;
    }
};

// Keeps the ranges of the values but not their text. Both calls return true, so a collected
// reading is never stopped and `lexText` has only the block comment flag to pass on.
class Collector final : public TokenReceiver
{
public:
    Lexed lexed;

    bool header (const HeaderToken& token) override
    {
        lexed.headers.push_back ({ token.position, token.closePosition, lowerCaseName (token.name) });
        return true;
    }

    bool opcode (const OpcodeToken& token) override
    {
        Opcode op;
        op.nameStart = token.nameStart;
        op.nameEnd = token.nameEnd;
        op.valueStart = token.valueStart;
        op.valueEnd = token.valueEnd;
        op.name.assign (token.name);

        for (auto& c : op.name)
            c = lower (c);

        lexed.opcodes.push_back (std::move (op));
        return true;
    }
};
} // namespace

ReadEnd read (TextView text, TokenReceiver& receiver)
{
    ViewSource source (text);
    return LineReader (&receiver).readText (source);
}

ReadEnd read (const juce::String& text, TokenReceiver& receiver)
{
    StringSource source (text);
    return LineReader (&receiver).readText (source);
}

void readOpcodeText (TextView text, TokenReceiver& receiver)
{
    LineReader (&receiver).readOpcodeText (text);
}

size_t findValueEnd (TextView text, size_t start)
{
    // No receiver is needed: this search uses just the scanning helpers and never reports a token.
    return LineReader (nullptr).findValueEnd (text, start);
}

Lexed lexText (TextView text)
{
    Collector collector;
    collector.lexed.endsInBlockComment = read (text, collector).endsInBlockComment;
    // A member of a local object isn't moved by a plain return, so without the explicit move both
    // vectors would be copied.
    return std::move (collector.lexed);
}
} // namespace corvane::sfz_lexer
