#pragma once

#include <juce_core/juce_core.h>

#include <cstddef>
#include <vector>

// Text from outside bytes. JUCE's own check of UTF-8 lets through forms that its
// string code then measures in one way and copies in another (overlong forms such as
// C0 80, surrogates), which overflows the buffer of a later substring. Every byte
// sequence from a file, a socket or a name on disk is checked here first.
namespace corvane::strict_utf8
{
// True when the bytes are well-formed UTF-8 as Unicode defines it: no overlong form,
// no surrogate, nothing above U+10FFFF, no sequence cut short. A zero byte counts as
// a character.
bool isValid (const void* bytes, size_t size) noexcept;

// The bytes as text up to the first zero byte, decided sequence by sequence: each
// well-formed UTF-8 sequence stays as it is, a surrogate written as UTF-8 (ED A0 80 to
// ED BF BF), which no text can carry, becomes U+FFFD, and every other byte is read
// as its Windows-1252 character (the five bytes that code page leaves undefined
// become their Latin-1 control characters). So one byte that is not UTF-8 changes no
// other character of the text. Counts the U+FFFD put in into `replaced` when given.
juce::String decode (const void* bytes, size_t size, int* replaced = nullptr);

// One place where decode's rule changed the bytes: the bytes of the text made
// (from `textOffset`, `textBytes` of them) stand for `rawBytes` bytes of the
// original, kept in `raw`.
struct Conversion
{
    juce::uint32 textOffset;
    unsigned char textBytes;
    unsigned char rawBytes;
    unsigned char raw[3];
    bool replaced; // U+FFFD for a surrogate, rather than a Windows-1252 character
};

// The size in UTF-8 of `size` bytes decoded by decode's rule (zero bytes included,
// as characters); `changes` tells whether the rule changes any byte.
size_t decodedSize (const void* bytes, size_t size, bool* changes = nullptr) noexcept;

// Rewrites the first `size` bytes of `buffer` by decode's rule, in place: the buffer
// holds at least decodedSize (buffer, size) bytes. Every byte is moved at most once
// (the text is first moved to the end of that room and then decoded forwards into
// its start). Each change is added to `conversions` when given, in text order, with
// offsets from the buffer's start, up to `maximumConversions` of them (`allKept` is
// set false when more were left out); returns the decoded size.
size_t decodeInPlace (char* buffer,
                      size_t size,
                      std::vector<Conversion>* conversions = nullptr,
                      size_t maximumConversions = (size_t) -1,
                      bool* allKept = nullptr);

// The character at `p` (before `end`) by decode's rule; p is moved past the bytes it
// stands for, and `replaced` set when it is U+FFFD for a surrogate.
juce::juce_wchar nextCharacter (const char*& p, const char* end, bool* replaced = nullptr) noexcept;

// True when the text holds a character no UTF-8 and no XML reference can carry (a
// surrogate, a value above U+10FFFF) or bytes that are not UTF-8 (a name read from
// disk as JUCE reads it).
bool needsCleaning (const juce::String& text) noexcept;

// The text as decode reads its bytes: unchanged when well-formed, otherwise with
// every character no file can carry made U+FFFD and every stray byte read as
// Windows-1252. For names that reach the map from outside (file names, imported
// instruments). Counts the U+FFFD put in into `replaced` when given.
juce::String cleaned (const juce::String& text, int* replaced = nullptr);

// The character Windows-1252 gives a byte, as decode reads text that is not UTF-8
// (the five bytes it leaves undefined give their Latin-1 control characters).
juce::juce_wchar windows1252Character (unsigned char byte) noexcept;
} // namespace corvane::strict_utf8
