#pragma once

#include <juce_core/juce_core.h>

#include <cstddef>
#include <string>
#include <vector>

// The walk over SFZ text that the structured re-export patches with. It reads a text
// exactly as the import's parser (corvane::sfz_parse) does: line by line, "//" and
// "/* */" comments removed first, headers where the parser sees headers, opcodes as
// name, optional white space, "=" and a value (quoted, or up to the white space before
// the next name=). Unlike the parser it keeps where each header and opcode stands in the
// original text, so that single values can be replaced and the rest kept byte for byte.
//
// Any thread: the functions touch only their arguments.
namespace corvane::sfz_lexer
{
using Char = juce::juce_wchar;
using Text = std::basic_string<Char>; // code points, so positions are character positions
inline constexpr auto npos = Text::npos;

// The parser's character classes.
bool isSpace (Char c) noexcept;
bool isNameChar (Char c) noexcept;
inline bool isLineBreak (Char c) noexcept { return c == '\r' || c == '\n'; }
inline Char lower (Char c) noexcept { return c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c; }

Text toText (const juce::String& s);
juce::String toString (const Text& t, size_t begin, size_t end);
juce::String toString (const Text& t);

struct Header
{
    size_t position = 0;      // of its "<"
    size_t closePosition = 0; // of its ">"
    juce::String name;        // lower case, trimmed
};

struct Opcode
{
    size_t nameStart = 0, nameEnd = 0;
    size_t valueStart = 0, valueEnd = 0; // a quoted value with its quotes
    Text name;                           // lower case
};

struct Lexed
{
    std::vector<Header> headers;
    std::vector<Opcode> opcodes;
    bool endsInBlockComment = false;
};

// Headers and opcodes in text order. An empty value stands just after its "=".
Lexed lexText (const Text& text);
} // namespace corvane::sfz_lexer
