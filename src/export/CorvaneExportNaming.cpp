/*
 * Builds and cleans the names used for exported files. A generated name joins the root note, the
 * high velocity and a short code hashed from the key text of the region's values, so the same
 * input gives the same name. Cleaning a stem and cutting off an extension are separate steps that
 * the caller applies.
 */
#include "export/CorvaneExportNaming.h"

#include "model/SampleMapFieldLimits.h"

#include <algorithm>

namespace corvane::export_naming
{
juce::String sanitiseFileStem (const juce::String& text, const juce::String& fallback)
{
    const auto trimmed = text.trim();
    juce::String cleaned;
    cleaned.preallocateBytes (trimmed.getNumBytesAsUTF8());

    for (auto p = trimmed.getCharPointer(); ! p.isEmpty();)
    {
        const juce::juce_wchar c = p.getAndAdvance();

        if (c < 32)
            continue;

        const bool forbidden = c == '"' || c == '*' || c == '/' || c == ':' || c == '<' || c == '>' || c == '?' || c == '\\'
                               || c == '|';
        cleaned << juce::String::charToString (forbidden ? (juce::juce_wchar) '_' : c);
    }

    // Dropping control characters can bring a blank to the edge that the first trim could not
    // reach.
    cleaned = cleaned.trim();

    // A stem of dots alone ends up empty here and takes the fallback, which is returned uncleaned.
    while (cleaned.endsWithChar ('.'))
        cleaned = cleaned.dropLastCharacters (1);

    return cleaned.isEmpty() ? fallback : cleaned;
}

juce::String noteName (int note, MiddleCStandard middleC)
{
    static const char* const names[] = { "C", "C#", "D", "D#", "E", "F", "F#", "G", "G#", "A", "A#", "B" };
    const int n = sample_map_limits::note.clamp (note);
    // Note 60 gives 60 / 12 = 5, so C3 or C4 by the chosen standard; note 0 gives C-2 or C-1.
    const int octave = n / 12 - (middleC == MiddleCStandard::c3 ? 2 : 1);
    return juce::String (names[n % 12]) + juce::String (octave);
}

juce::String codeForKeyText (const juce::String& keyText)
{
    uint64_t h = 0;

    // For "AB" this gives 65 * 101 + 66 = 6631, which becomes the code 0547.
    for (auto p = keyText.getCharPointer(); ! p.isEmpty();)
        h = h * 101u + (uint64_t) (uint32_t) p.getAndAdvance();

    static const char* const digits = "0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZ";
    uint64_t value = h % (36u * 36u * 36u * 36u);
    char code[5] = { '0', '0', '0', '0', 0 };

    // Filled from the right, so a small value keeps its leading zeros.
    for (int i = 3; i >= 0; --i)
    {
        code[i] = digits[value % 36u];
        value /= 36u;
    }

    return juce::String (code);
}

juce::String generatedKeyText (const GeneratedNameInput& input)
{
    // Another order or separator would change the generated codes. The numbers go in unclamped,
    // and the index tells apart regions that are otherwise equal.
    return input.sourcePath + "|" + juce::String (input.rootNote) + "|" + juce::String (input.lowVelocity) + "|"
           + juce::String (input.highVelocity) + "|" + juce::String (input.clipStart) + "|" + juce::String (input.clipEnd) + "|"
           + juce::String (input.regionIndex);
}

juce::String generatedBaseName (const GeneratedNameInput& input, MiddleCStandard middleC)
{
    return noteName (input.rootNote, middleC) + "-" + juce::String (sample_map_limits::velocity.clamp (input.highVelocity)) + "-"
           + codeForKeyText (generatedKeyText (input));
}

juce::String stripKnownExportExtension (const juce::String& name)
{
    for (const char* extension : { ".SMP", ".sfz", ".sf2", ".msamp", ".mspl", ".wav", ".aif", ".aiff", ".flac" })
    {
        const juce::String ext (extension);

        // A name that is nothing but an extension, such as ".sfz", is kept rather than emptied.
        if (name.length() > ext.length() && name.endsWithIgnoreCase (ext))
        {
            const auto stripped = name.dropLastCharacters (ext.length()).trim();

            if (stripped != name)
                return stripped;
        }
    }

    return name.trim();
}
} // namespace corvane::export_naming
