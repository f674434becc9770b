#pragma once

#include "model/SampleMapModes.h"

#include <juce_core/juce_core.h>

#include <cstdint>

// The names an export gives its files: cleaned file stems, note names and the
// generated sample names with their four-character code. Pure functions; any thread.
namespace corvane::export_naming
{
// A text made safe as a file stem: trimmed; each of " * / : < > ? \ | becomes "_",
// code points below 32 are dropped; trimmed again; every trailing "." removed (not
// trimmed after that, so "x ." keeps its blank); an empty result becomes `fallback`.
juce::String sanitiseFileStem (const juce::String& text, const juce::String& fallback);

// The note's name with its octave: C, C#, ... B, then note / 12 - 1 (middle C is C4)
// or note / 12 - 2 (middle C is C3). The note is clamped to 0..127 first.
juce::String noteName (int note, MiddleCStandard middleC);

// The four-character code of a key text: h = 0 (unsigned 64-bit), h = h * 101 + c for
// every code point c (wrapping), then h mod 36^4 in the digits 0-9A-Z, four digits,
// most significant first.
juce::String codeForKeyText (const juce::String& keyText);

// What a generated sample name is made from.
struct GeneratedNameInput
{
    juce::String sourcePath; // the source file's full path
    int rootNote = 60;
    int lowVelocity = 0;
    int highVelocity = 127;
    int64_t clipStart = 0; // 0 and 0 without clip points
    int64_t clipEnd = 0;
    int regionIndex = 0; // 0-based, in the render order
};

// The key text the code is made from: path, root, low and high velocity, clip start,
// clip end and region index, joined by "|".
juce::String generatedKeyText (const GeneratedNameInput& input);

// note name + "-" + clamp (high velocity, 0, 127) + "-" + code, not yet cleaned.
juce::String generatedBaseName (const GeneratedNameInput& input, MiddleCStandard middleC);

// The base name a save chooser's file name gives: the first of ".SMP", ".sfz", ".sf2",
// ".msamp", ".mspl", ".wav", ".aif", ".aiff", ".flac" that the name ends with (ignoring
// case) while being longer than it is cut off, and the rest trimmed. Only one
// extension goes; a name without one comes back trimmed.
juce::String stripKnownExportExtension (const juce::String& name);
} // namespace corvane::export_naming
