/*
 * Turns the stored cache limit into whole gigabytes, whatever the settings hold. load() tries the
 * settings section first and turns to the older file only when there is none. Both sources go
 * through sizeGbFromElement and then sizeGbFromStoredValue, so the result is 1, 2, 4 or 8 even for
 * damaged input.
 */
#include "project/CorvaneCacheSettings.h"

#include "model/MetadataIntegerText.h"
#include "model/XmlDepthLimit.h"
#include "project/CorvaneProjectSettingsAccess.h"

#include <array>

namespace corvane::cache_settings
{
namespace
{
constexpr int defaultSizeGb = 2;
} // namespace

const juce::String& getSectionTag()
{
    static const juce::String tag ("CacheSettings");
    return tag;
}

const juce::String& getSizeAttributeName()
{
    static const juce::String name ("maxCacheSizeGb");
    return name;
}

const juce::String& getLegacyFileName()
{
    static const juce::String name ("cache-settings.xml");
    return name;
}

int sizeGbFromStoredValue (int value) noexcept
{
    static constexpr std::array<int, 8> table { 1, 2, 2, 4, 2, 2, 2, 8 };

    // Keeps the index inside the table: 4 reads table[3], which is 4, while 0 or 9 stops here and
    // gives 2.
    if (value < 1 || value > (int) table.size())
        return defaultSizeGb;

    return table[(size_t) (value - 1)];
}

int sizeGbFromElement (const juce::XmlElement& element)
{
    // XmlElement's attribute lookup ignores case; the stored name must match exactly.
    for (int i = 0; i < element.getNumAttributes(); ++i)
        if (element.getAttributeName (i) == getSizeAttributeName())
            return sizeGbFromStoredValue (metadata_integer_text::toInt (element.getAttributeValue (i)));

    return defaultSizeGb;
}

int load()
{
    if (auto section = project_settings_access::loadSection (getSectionTag()))
        return sizeGbFromElement (*section);

    const auto legacyFile = project_settings_access::getSettingsFile (getLegacyFileName());

    if (legacyFile.getFullPathName().isEmpty() || ! legacyFile.existsAsFile())
        return defaultSizeGb;

    auto root = xml_depth_limit::parseFile (legacyFile);

    if (root == nullptr || ! root->getTagName().equalsIgnoreCase (getSectionTag()))
        return defaultSizeGb;

    // Taken before the migration, whose outcome isn't checked: the user's limit applies to this
    // call even if the section can't be saved.
    const int sizeGb = sizeGbFromElement (*root);
    project_settings_access::saveMigratedSection (*root, legacyFile);
    return sizeGb;
}
} // namespace corvane::cache_settings
