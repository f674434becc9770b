#pragma once

#include <juce_core/juce_core.h>

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

// The one reading of SFZ text: the import's parser builds its regions from it, and the
// structured re-export and the in-place update patch values where it found them.
//
// A text is read line by line (LF, CR LF or CR end a line). "//" comments to the end of
// the line and "/* */" comments (which may span lines) are removed first; a block
// comment that closes on a line leaves a space. Each line is then trimmed and read from
// its start:
// - a "<" there starts a header, up to the first ">" after it; without one the rest of
//   the line is dropped. Several headers, and opcodes after them, may share a line;
// - elsewhere a "<" starts a header when a ">" follows it on the line; otherwise it is
//   an ordinary character;
// - an opcode is a name (letters, digits, "_" and "-"; any code point above 127 that is
//   not white space counts as a letter), optional white space, "=" and a value. A value
//   that begins with a double quote runs to the next double quote (or the end of the
//   line); any other value runs up to the white space after which, past further white
//   space, comes a name and "=", or before a header, or to the end of the line, and is
//   trimmed. So "sample=My Piano C4.wav lokey=60" holds a value with spaces;
// - anything else (a word without "=", a stray "=") is skipped.
//
// Every header and opcode comes with where it stands in the text, in code points, so a
// single value can be replaced and the rest of the text kept byte for byte. Linear in
// the length of the text.
//
// Any thread: the functions touch only their arguments.
namespace corvane::sfz_lexer
{
using Char = juce::juce_wchar;
using Text = std::basic_string<Char>; // code points, so positions are character positions
using TextView = std::basic_string_view<Char>;
inline constexpr auto npos = Text::npos;

// Below 128 the C library's classes of the "C" locale. Above, the Unicode White_Space
// code points are white space and every other code point counts as a letter, so the
// result does not depend on the process locale.
bool isSpace (Char c) noexcept;
bool isNameChar (Char c) noexcept;
inline bool isLineBreak (Char c) noexcept { return c == '\r' || c == '\n'; }
inline Char lower (Char c) noexcept { return c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c; }

Text toText (const juce::String& s);
juce::String toString (TextView t);
juce::String toString (const Text& t, size_t begin, size_t end);

// Names compare in ASCII lower case; SFZ names are ASCII.
juce::String lowerCaseName (TextView name);

struct HeaderToken
{
    size_t position = 0;      // of its "<"
    size_t closePosition = 0; // of its ">"
    TextView name;            // as written, trimmed
};

struct OpcodeToken
{
    size_t nameStart = 0, nameEnd = 0;
    // In the text, a quoted value with its quotes; an empty value stands just after
    // its "=". Comments inside a value lie within this range.
    size_t valueStart = 0, valueEnd = 0;
    TextView name;  // as written
    TextView value; // as read: comments removed, without quotes, unquoted ones trimmed
    bool quoted = false;
};

// Receives the tokens in text order. The views stay valid only during the call.
class TokenReceiver
{
public:
    virtual ~TokenReceiver() = default;

    // False stops the reading.
    virtual bool header (const HeaderToken& token) = 0;
    virtual bool opcode (const OpcodeToken& token) = 0;
};

struct ReadEnd
{
    bool stopped = false;            // a receiver call returned false
    bool endsInBlockComment = false; // the text ends inside an open "/*"
};

// Reads a whole SFZ text.
ReadEnd read (TextView text, TokenReceiver& receiver);
ReadEnd read (const juce::String& text, TokenReceiver& receiver);

// Reads a piece of opcode text alone: no lines, comments or headers, so a line break is
// white space and "<" an ordinary character.
void readOpcodeText (TextView text, TokenReceiver& receiver);

// Where the value that begins at `start` ends as the reading above sees it, the value
// read alone from there to the end of its line: before a comment, before a header,
// before the white space ahead of the next "name=", or after its closing quote; its
// trailing blanks are not part of it. `start` is clamped to the text.
size_t findValueEnd (TextView text, size_t start);

// The tokens of a whole text, collected.
struct Header
{
    size_t position = 0;
    size_t closePosition = 0;
    juce::String name; // lower case
};

struct Opcode
{
    size_t nameStart = 0, nameEnd = 0;
    size_t valueStart = 0, valueEnd = 0;
    Text name; // lower case
};

struct Lexed
{
    std::vector<Header> headers;
    std::vector<Opcode> opcodes;
    bool endsInBlockComment = false;
};

Lexed lexText (TextView text);
} // namespace corvane::sfz_lexer
