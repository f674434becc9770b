#pragma once

#include <juce_core/juce_core.h>

#include <cstddef>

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

// The bytes as text up to the first zero byte: UTF-8 when they are well-formed,
// otherwise each byte as its Windows-1252 character (the five bytes that code page
// leaves undefined become their Latin-1 control characters).
juce::String decode (const void* bytes, size_t size);

// The character Windows-1252 gives a byte, as decode reads text that is not UTF-8
// (the five bytes it leaves undefined give their Latin-1 control characters).
juce::juce_wchar windows1252Character (unsigned char byte) noexcept;

// The size in UTF-8 of `size` bytes read as Windows-1252 (zero bytes included).
size_t windows1252Utf8Size (const void* bytes, size_t size) noexcept;

// Rewrites the first `size` bytes of `buffer`, read as Windows-1252, as UTF-8 from
// the buffer's start, in place: no second copy of a large text is needed. The buffer
// holds at least windows1252Utf8Size (buffer, size) bytes; returns that size. (The
// text is rewritten from its end backwards: each byte becomes one to three bytes, so
// a byte is always read before anything is written over it.)
size_t windows1252ToUtf8InPlace (char* buffer, size_t size) noexcept;
} // namespace corvane::strict_utf8
