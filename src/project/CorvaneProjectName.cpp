#include "project/CorvaneProjectName.h"

namespace corvane::project_name
{
namespace
{
constexpr int hashDigits = 32;

juce::String withoutHashSuffix (const juce::String& name)
{
    const int dot = name.length() - hashDigits - 1;
    if (dot >= 0 && name[dot] == '.')
    {
        const auto suffix = name.substring (dot + 1);
        if (suffix.containsOnly ("0123456789abcdefABCDEF"))
            return name.substring (0, dot);
    }
    return name;
}

juce::String clean (const juce::String& name)
{
    return withoutHashSuffix (name.trim()).trim();
}
} // namespace

juce::String normalise (const juce::String& name, const juce::String& fallback)
{
    if (auto result = clean (name); result.isNotEmpty())
        return result;

    if (auto result = clean (fallback); result.isNotEmpty())
        return result;

    return "New Project";
}

juce::String fromFile (const juce::File& file, const juce::String& fallback)
{
    return normalise (file.getFileNameWithoutExtension(), fallback);
}
} // namespace corvane::project_name
