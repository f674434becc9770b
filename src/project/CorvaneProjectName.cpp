#include "project/CorvaneProjectName.h"

namespace corvane::project_name
{
namespace
{
constexpr int guidDigits = 32;

// The text trimmed, without one final "." followed by exactly 32 hexadecimal digits
// (a GUID written without separators, as in the name of a saved copy). A dot in first
// position is never such a separator: the whole name would vanish.
juce::String stripGuidSuffix (const juce::String& text)
{
    const auto trimmed = text.trim();
    const int dot = trimmed.lastIndexOfChar ('.');
    if (dot <= 0)
        return trimmed;

    const auto tail = trimmed.substring (dot + 1);
    if (tail.length() == guidDigits && tail.containsOnly ("0123456789abcdefABCDEF"))
        return trimmed.substring (0, dot).trim();

    return trimmed;
}
} // namespace

juce::String normalise (const juce::String& name, const juce::String& fallback)
{
    const auto stripped = stripGuidSuffix (name);
    const auto strippedFallback = stripGuidSuffix (fallback);

    if (stripped.isNotEmpty())
        return stripped;

    if (strippedFallback.isNotEmpty())
        return strippedFallback;

    return "New Project";
}

juce::String fromFile (const juce::File& file, const juce::String& fallback)
{
    return normalise (file.getFileNameWithoutExtension(), fallback);
}

juce::String ofProject (const juce::String& name, const juce::File& projectFile)
{
    const auto fallback = projectFile.getFullPathName().isNotEmpty() ? projectFile.getFileNameWithoutExtension()
                                                                     : juce::String ("New Project");
    return normalise (name, fallback);
}
} // namespace corvane::project_name
