/*
 * Both places the setting can come from, the section and the legacy file's root, pass through one
 * helper, so blank or missing text ends as the default path whichever was read.
 */
#include "import/CorvanePerrowNativeSettingsState.h"

#include "model/XmlDepthLimit.h"
#include "project/CorvaneProjectSettingsAccess.h"

namespace corvane::perrow_native_settings
{
namespace
{
constexpr const char* sectionTag = "PerrowNativeSettings";
constexpr const char* attributeName = "sampleMapsPath";
constexpr const char* legacyFileName = "perrow-native-settings.xml";

juce::String pathTextOf (const juce::XmlElement& element)
{
    return element.hasAttribute (attributeName) ? normalisePathText (element.getStringAttribute (attributeName))
                                                : getDefaultSampleMapsPathText();
}
} // namespace

juce::String load()
{
    if (const auto section = project_settings_access::loadSection (sectionTag))
        return pathTextOf (*section);

    const auto legacyFile = project_settings_access::getSettingsFile (legacyFileName);

    if (legacyFile.getFullPathName().isEmpty() || ! legacyFile.existsAsFile())
        return getDefaultSampleMapsPathText();

    const auto root = xml_depth_limit::parseFile (legacyFile);

    if (root == nullptr || ! root->getTagName().equalsIgnoreCase (sectionTag))
        return getDefaultSampleMapsPathText();

    // Copied because the parsed root is const; the copy takes the exact tag, since the root may
    // have matched in another case.
    juce::XmlElement section (*root);
    section.setTagName (sectionTag);
    project_settings_access::saveMigratedSection (section, legacyFile);
    // Read from the copy in memory, so this result doesn't depend on the save.
    return pathTextOf (section);
}

juce::File sampleMapsFolderFor (const juce::String& pathText)
{
    // Normalising first matters for blank text: it becomes the default folder, where expanding
    // alone would give the home folder.
    return expandHomeDirectory (normalisePathText (pathText));
}
} // namespace corvane::perrow_native_settings
