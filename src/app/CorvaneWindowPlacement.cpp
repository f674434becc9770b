/*
 * Loads and saves the window size preference as one XML section, taking it from an older file when
 * the section is missing. Both sources go through readFrom, so they share the same defaults and
 * width limits. Once a section exists, load never looks at the older file again.
 */
#include "app/CorvaneWindowPlacement.h"

#include "app/CorvaneAppSettingsStore.h"
#include "app/CorvaneSettingsPaths.h"
#include "model/MetadataIntegerText.h"
#include "model/XmlDepthLimit.h"

namespace corvane::window_settings
{
namespace
{
const char* const sectionTag = "WindowSettings";
const char* const defaultSizeAttribute = "alwaysStartWithDefaultWindowSize";
const char* const widthAttribute = "lastWindowWidth";
const char* const legacyFileName = "window-settings.xml";

Settings readFrom (const juce::XmlElement& element)
{
    Settings settings;
    settings.alwaysStartWithDefaultWindowSize = element.getBoolAttribute (defaultSizeAttribute, true);
    // A missing width means the default 1500, but one that is present without digits parses as 0
    // and is clamped to 700.
    settings.lastWindowWidth = element.hasAttribute (widthAttribute)
                                   ? parseWindowWidth (element.getStringAttribute (widthAttribute))
                                   : defaultWindowWidth;
    return settings;
}
} // namespace

int parseWindowWidth (const juce::String& text)
{
    // "250" gives 700, "1200" stays 1200 and "9999" gives 3200.
    return juce::jlimit (minimumWindowWidth, maximumWindowWidth, metadata_integer_text::toInt (text));
}

Settings load()
{
    if (auto section = app_settings_store::loadSection (sectionTag))
        return readFrom (*section);

    const auto legacyFile = settings_paths::getSettingsFile (legacyFileName);
    if (! legacyFile.existsAsFile())
        return {};

    auto legacy = xml_depth_limit::parseFile (legacyFile);
    if (legacy == nullptr || ! legacy->getTagName().equalsIgnoreCase (sectionTag))
        return {};

    // The settings returned come from the legacy element itself, so this start uses them whatever
    // becomes of the save.
    const auto settings = readFrom (*legacy);
    app_settings_store::saveMigratedSection (*legacy, legacyFile);
    return settings;
}

bool writeSettings (const Settings& settings)
{
    juce::XmlElement section (sectionTag);
    section.setAttribute (defaultSizeAttribute, settings.alwaysStartWithDefaultWindowSize ? 1 : 0);
    section.setAttribute (widthAttribute,
                          juce::jlimit (minimumWindowWidth, maximumWindowWidth, settings.lastWindowWidth));
    return app_settings_store::saveSection (section);
}
} // namespace corvane::window_settings
