#pragma once

#include <juce_core/juce_core.h>

#include <string>
#include <string_view>

namespace corvane
{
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
