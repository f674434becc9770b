/*
 * Turns a region's sample text and default path into a file looked up from the SFZ file's folder.
 * Texts are trimmed and joined first, then made into files; resolveSampleFile tries up to three
 * candidates and stops at the first that exists. Nothing is kept between calls.
 */
#include "import/CorvaneSfzSamplePaths.h"

namespace corvane::sfz_sample_paths
{
namespace
{
juce::String withoutTrailingSlashes (juce::String text)
{
    while (text.endsWithChar ('/'))
        text = text.dropLastCharacters (1);

    return text;
}
} // namespace

juce::String trimLeadingPathSeparators (const juce::String& text)
{
    auto result = text.trim().unquoted().replaceCharacter ('\\', '/');
    int start = 0;

    while (start < result.length() && result[start] == '/')
        ++start;

    return result.substring (start);
}

juce::String joinSfzPaths (const juce::String& base, const juce::String& path)
{
    const auto b = withoutTrailingSlashes (trimLeadingPathSeparators (base));
    const auto p = trimLeadingPathSeparators (path);

    if (b.isEmpty())
        return p;

    if (p.isEmpty())
        return b;

    return b + "/" + p;
}

juce::File makeSampleCandidate (const juce::File& sfzFile, const juce::String& path)
{
    // getChildFile takes an absolute path as it stands, so a leading "/" left in would lead out of
    // the SFZ folder.
    auto relative = trimLeadingPathSeparators (path);

    // getChildFile reads a leading "~" as the home folder; here it is part of a name.
    if (relative.startsWithChar ('~'))
        relative = "./" + relative;

    return sfzFile.getParentDirectory().getChildFile (relative);
}

juce::File resolveSampleFile (const juce::File& sfzFile, const juce::String& sampleText, const juce::String& defaultPath)
{
    const auto d = withoutTrailingSlashes (trimLeadingPathSeparators (defaultPath));
    const auto s = trimLeadingPathSeparators (sampleText);

    if (s.isEmpty() || d.isEmpty())
        return makeSampleCandidate (sfzFile, s);

    // The added "/" makes only whole folder names match: with d "Piano", "piano/C4.wav" stays as
    // it is, but "Piano2/C4.wav" becomes "Piano/Piano2/C4.wav".
    const bool alreadyUnderDefault = s.equalsIgnoreCase (d) || s.startsWithIgnoreCase (d + "/");
    const auto first = makeSampleCandidate (sfzFile, alreadyUnderDefault ? s : joinSfzPaths (d, s));

    if (first.existsAsFile())
        return first;

    // Drops the sample's own folders: d "Samples" and s "old/C4.wav" give "Samples/C4.wav".
    const auto byName = makeSampleCandidate (sfzFile, joinSfzPaths (d, s.fromLastOccurrenceOf ("/", false, false)));

    if (byName.existsAsFile())
        return byName;

    if (s.containsChar ('/'))
    {
        const auto plain = makeSampleCandidate (sfzFile, s);

        if (plain.existsAsFile())
            return plain;
    }

    // No candidate existed when checked, so callers must test the result themselves.
    return first;
}
} // namespace corvane::sfz_sample_paths
