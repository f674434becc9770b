#pragma once

#include "model/StrictUtf8.h"

#include <juce_core/juce_core.h>

#include <memory>

// The one way this application reads XML text (settings, legacy per-feature files,
// projects). JUCE's XML reader, and every copy, write and destruction of the tree it
// builds, recurse once per nesting level, so a deeply nested file overflows the stack
// before any caller could look at it. The text is therefore checked first, without
// recursion, and handed to JUCE's reader only when its elements nest no deeper than
// the caller's limit.
//
// The check accepts well-formed XML of the shape JUCE writes (declaration, comments,
// processing instructions before the document element, elements with quoted attributes, text, CDATA, the five
// named entities and numeric character references) and refuses everything else as
// malformed: a DOCTYPE (its entities could expand into markup the check never
// sees), unknown entities, a tag or attribute without a name, markup inside a tag,
// a processing instruction inside the document element (JUCE's reader loops for
// ever on one followed by text).
// For accepted text JUCE's reader walks exactly the structure the check walked, so
// its recursion never goes deeper than the depth the check measured.
//
// Plain functions, any thread.
namespace corvane::xml_depth_limit
{
// Deep enough for every file the application writes (settings nest about four
// levels, projects about ten plus their chain of parent sources); shallow enough
// that rewriting an accepted file with JUCE's indented text format stays within a
// small multiple of its size (each level indents a line by two more spaces).
constexpr int defaultMaximumDepth = 64;

// Larger files are not read at all.
constexpr juce::int64 defaultMaximumFileBytes = 64 * 1024 * 1024;

// Longer tag or attribute names are refused (JUCE indents wrapped attributes by the
// tag name's length).
constexpr int maximumNameLength = 1024;

// The characters JUCE's reader takes into a tag or attribute name: ASCII letters and
// digits, '_', '-', ':', '.', nothing else below 160, and letters or digits above.
// Inline: the readers ask it of every character of every name.
inline bool isNameCharacter (juce::juce_wchar c) noexcept
{
    if (c < 128)
        return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9')
               || c == '_' || c == '-' || c == ':' || c == '.';

    if (c < 160)
        return false;

    return juce::CharacterFunctions::isLetterOrDigit (c);
}

// isNameCharacter for a byte below 128, from a table: the readers ask it of every byte
// of every name, and a large project holds millions of them. False for other bytes.
struct AsciiNameCharacters
{
    bool table[256] {};

    constexpr AsciiNameCharacters()
    {
        for (int c = 0; c < 128; ++c)
            table[c] = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' || c == '-' || c == ':'
                       || c == '.';
    }
};

inline constexpr AsciiNameCharacters asciiNameCharacters;

inline bool isAsciiNameByte (char byte) noexcept
{
    return asciiNameCharacters.table[(unsigned char) byte];
}

// Moves p past white space as juce::CharPointer_UTF8::incrementToEndOfWhitespace does,
// with the ASCII characters (nearly all a file holds) tested without a library call.
inline void skipWhitespace (juce::CharPointer_UTF8& p) noexcept
{
    const auto* bytes = p.getAddress();

    for (;;)
    {
        const auto byte = (unsigned char) *bytes;
        if (byte == ' ' || (byte >= 9 && byte <= 13))
        {
            ++bytes;
            continue;
        }

        if (byte >= 0x80)
        {
            juce::CharPointer_UTF8 character (bytes);
            if (juce::CharacterFunctions::isWhitespace (*character))
            {
                ++character;
                bytes = character.getAddress();
                continue;
            }
        }

        p = juce::CharPointer_UTF8 (bytes);
        return;
    }
}

// The pieces of the check's grammar that a reader of checked text may walk as well
// (ProjectXmlTree reads attributes with them); shared so that the two cannot drift apart. They step through the
// text character by character as JUCE's reader does (which matters only for text that
// is not valid UTF-8). The text is terminated.

// True when the text at p begins with the ASCII `ascii`.
inline bool startsWith (juce::CharPointer_UTF8 p, const char* ascii) noexcept
{
    for (; *ascii != 0; ++ascii, ++p)
        if (*p != (juce::juce_wchar) (unsigned char) *ascii)
            return false;

    return true;
}

// Moves p past the next occurrence of `terminator`; when there is none, moves p to
// the end of the text and returns false.
bool skipPast (juce::CharPointer_UTF8& p, const char* terminator) noexcept;

// Whitespace, comments and (when allowed) processing instructions, as JUCE's reader
// skips them between markup. False at an unterminated comment or instruction (p then
// at the end of the text), and at an instruction where none is allowed (p on it).
bool skipWhitespaceAndMisc (juce::CharPointer_UTF8& p, bool instructionsAllowed) noexcept;

// The five named entities, each with its ';', in the order JUCE's reader tests them.
struct NamedEntity
{
    const char* name;
    int length;
    char character;
};

inline constexpr NamedEntity namedEntities[] = {
    { "amp;", 4, '&' },
    { "quot;", 5, '"' },
    { "apos;", 5, '\'' },
    { "lt;", 3, '<' },
    { "gt;", 3, '>' }
};

enum class Outcome
{
    accepted,
    malformed,  // not XML of the accepted shape
    tooDeep,    // elements nest deeper than the limit
    unreadable, // missing, not a regular file, too large, or a read failed
};

// How the check takes a numeric reference of 1..12 decimal or 1..8 hex digits whose
// code point no text can carry (zero, a surrogate; a code above U+10FFFF is always
// refused): refused as malformed, which every reader that hands the text to JUCE
// needs (JUCE's reader would keep such a character), or accepted and counted, for a
// reader that decodes references itself and reads each of them as U+FFFD
// (ProjectXmlTree for project files, which an earlier version could write with them).
enum class UncarriableReferences
{
    refuse,
    acceptAsReplacement,
};

struct StructureCheck
{
    Outcome outcome = Outcome::malformed;
    // The greatest number of nested elements (a lone root is 1). When the outcome is
    // tooDeep, the level at which the check stopped (the limit + 1).
    int depth = 0;
};

// Told of the elements the check walks, in document order, so that a reader of the
// checked text can build its tree in the same pass (ProjectXmlTree). The elements are
// the ones JUCE's reader builds from accepted text; what a visitor is told of a text
// the check then refuses means nothing.
class ElementVisitor
{
public:
    virtual ~ElementVisitor() = default;

    // An element starts: its tag (UTF-8, not terminated, inside the checked text; its
    // numAttributes attributes follow it). False stops the check, which then reports
    // the text as malformed.
    virtual bool startElement (const char* tag, int tagBytes, int numAttributes) = 0;

    // The element most recently started and not yet ended ends (a self-closing one
    // right after it starts).
    virtual void endElement() = 0;
};

// Checks the text's structure up to the end of its document element; what follows
// that element is ignored, as JUCE's reader ignores it.
// References to characters no text can carry are taken as `references` says; those
// accepted are counted into `uncarriableReferences` when given.
StructureCheck checkStructure (const juce::String& text,
                               int maximumDepth = defaultMaximumDepth,
                               ElementVisitor* visitor = nullptr,
                               UncarriableReferences references = UncarriableReferences::refuse,
                               int* uncarriableReferences = nullptr);

struct ReadResult
{
    std::unique_ptr<juce::XmlElement> element; // null unless the outcome is accepted
    Outcome outcome = Outcome::unreadable;
};

// The text of a file's bytes, as readFile decodes them: UTF-8, with or without a
// byte-order mark, read sequence by sequence by strict_utf8::decode (a byte that is
// not UTF-8 is taken as Windows-1252 without changing the text around it), or UTF-16
// with one. A character no text can carry (a lone surrogate) becomes U+FFFD, counted
// into `replaced` when given. A NUL byte ends the text.
juce::String textFromBytes (const void* data, size_t size, int* replaced = nullptr);

// The document element of the text, or null with the reason.
ReadResult readText (const juce::String& text, int maximumDepth = defaultMaximumDepth);

// Reads the whole file once (only a regular file of at most `maximumBytes`; UTF-8,
// with or without a byte-order mark, or UTF-16 with one) and returns its document
// element, or null with the reason.
ReadResult readFile (const juce::File& file,
                     int maximumDepth = defaultMaximumDepth,
                     juce::int64 maximumBytes = defaultMaximumFileBytes);

// The checked text of a file, for readers that build their own tree instead of JUCE's.
// A file that is UTF-8 already (the usual case) is checked in the buffer it was read
// into, without a converted copy, and one taken as Windows-1252 is rewritten as UTF-8
// in that buffer; only UTF-16 is converted into a copy. The text is the one readFile
// would hand JUCE's reader.
// Movable; the text stays where it is when the value moves.
class CheckedFileText
{
public:
    Outcome outcome = Outcome::unreadable;

    // The text, terminated; empty unless the outcome is accepted.
    juce::CharPointer_UTF8 text() const noexcept { return juce::CharPointer_UTF8 (start != nullptr ? start : ""); }

    // Where decoding changed the file's bytes (strict_utf8::decode's rule), in text
    // order; kept for UTF-8 files only, and only up to maximumConversionsKept of them
    // or one for every bytesPerConversionKept bytes of the file, whichever is more
    // (`allConversionsKept` false beyond). A file written in Latin-1 changes far fewer
    // of its bytes than that; a file of nothing else holds at most 3/4 of its size in them.
    const std::vector<strict_utf8::Conversion>& conversions() const noexcept { return changes; }
    bool allConversionsKept() const noexcept { return allKept; }
    static constexpr size_t maximumConversionsKept = 1 << 20;
    static constexpr size_t bytesPerConversionKept = 16;

    // The characters no text can carry (lone surrogates) that became U+FFFD, and the
    // references to such characters accepted to be read as U+FFFD.
    int replacedCharacters() const noexcept { return replaced; }

private:
    friend CheckedFileText readCheckedFileText (const juce::File&, int, juce::int64, ElementVisitor*, UncarriableReferences);
    juce::HeapBlock<char> bytes; // the file's bytes and terminating zeros, when used as they are
    juce::String converted;      // otherwise the decoded text
    const char* start = nullptr;
    std::vector<strict_utf8::Conversion> changes;
    bool allKept = true;
    int replaced = 0;
};

// As readFile, up to and including the structure check, without JUCE's reader; the
// visitor, when given, is told of the elements as the check walks them (pointing into
// the returned text). References to characters no text can carry are taken as
// `references` says.
CheckedFileText readCheckedFileText (const juce::File& file,
                                     int maximumDepth = defaultMaximumDepth,
                                     juce::int64 maximumBytes = defaultMaximumFileBytes,
                                     ElementVisitor* visitor = nullptr,
                                     UncarriableReferences references = UncarriableReferences::refuse);

// Shorthands for callers that only need the element (null for every failure).
std::unique_ptr<juce::XmlElement> parseText (const juce::String& text, int maximumDepth = defaultMaximumDepth);
std::unique_ptr<juce::XmlElement> parseFile (const juce::File& file, int maximumDepth = defaultMaximumDepth);
} // namespace corvane::xml_depth_limit
