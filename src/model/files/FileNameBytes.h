#pragma once

#include <juce_core/juce_core.h>

#include <string>
#include <string_view>

namespace corvane
{
// The bytes a text holds, up to its end. A path from disk or from a project may hold
// bytes that are not UTF-8 (a Latin-1 name, a surrogate as ED A0 80), and JUCE's own
// byte count walks the characters, which such bytes can make it miscount. The view
// lives as long as the text is neither changed nor freed. Any thread.
std::string_view heldBytes (const juce::String& text) noexcept;

// A text that holds exactly these bytes, copied as they are and never checked or
// converted: a path that must go on naming a file whose name is not UTF-8 text. Any
// thread.
juce::String textHoldingBytes (std::string_view bytes);

// The extension of a path's last element judged on the bytes the path holds, with its
// dot and ASCII letters in lower case; empty when the name has no dot. A name written
// by another program can hold bytes that are not UTF-8 (caf\xE9.wav), and JUCE's
// character walk takes the bytes after such a byte as part of one character, so its
// own extension of that name loses the dot. Any thread.
std::string lowerCaseExtensionBytes (const juce::String& path);
std::string lowerCaseExtensionBytes (const juce::File& file);

// As juce::File::hasFileExtension, on the bytes: `extensions` is a list separated by
// ';' (each with or without its dot), compared ignoring ASCII case. An empty list asks
// whether the name has no extension. Any thread.
bool hasFileExtensionBytes (const juce::File& file, std::string_view extensions);
} // namespace corvane
