#include "export/CorvaneExportSettingsState.h"

#include "model/MetadataIntegerText.h"
#include "model/SampleMapFieldLimits.h"
#include "model/XmlDepthLimit.h"
#include "project/CorvaneProjectSettingsAccess.h"

#include <optional>

namespace corvane::export_settings
{
namespace
{
// JUCE's attribute lookup ignores case; the stored names must match exactly.
std::optional<juce::String> findAttribute (const juce::XmlElement& element, const char* name)
{
    for (int i = 0; i < element.getNumAttributes(); ++i)
        if (element.getAttributeName (i) == name)
            return element.getAttributeValue (i);

    return std::nullopt;
}

// JUCE's boolean rule: the first non-blank character 1, t, T, y or Y reads true.
bool readFlag (const juce::XmlElement& element, const char* name, bool defaultValue)
{
    const auto text = findAttribute (element, name);

    if (! text.has_value())
        return defaultValue;

    const auto trimmed = text->trimStart();
    const auto first = trimmed.isEmpty() ? 0 : trimmed[0];
    return first == '1' || first == 't' || first == 'T' || first == 'y' || first == 'Y';
}

int readInt (const juce::XmlElement& element, const char* name, int defaultValue)
{
    const auto text = findAttribute (element, name);
    return text.has_value() ? metadata_integer_text::toInt (*text) : defaultValue;
}

juce::String readText (const juce::XmlElement& element, const char* name, const char* defaultValue)
{
    return findAttribute (element, name).value_or (juce::String (defaultValue));
}

const char* flag (bool value)
{
    return value ? "1" : "0";
}
} // namespace

Storage makeDefaultStorage()
{
    Storage storage;
    storage.loadSection = [] (const juce::String& tag)
    { return project_settings_access::loadSection (tag); };
    // The access offers no plain save: a migrated save with no legacy file is one, since
    // deleting a file with an empty path does nothing.
    storage.saveSection = [] (const juce::XmlElement& section)
    { return project_settings_access::saveMigratedSection (section, juce::File()); };
    storage.saveMigratedSection = [] (const juce::XmlElement& section, const juce::File& legacy)
    { return project_settings_access::saveMigratedSection (section, legacy); };
    storage.legacyFile = []
    { return project_settings_access::getSettingsFile (legacyFileName); };
    return storage;
}

Settings readAttributes (const juce::XmlElement& element)
{
    Settings s;
    s.exportSmp = readFlag (element, "exportSmp", true);
    s.exportSfz = readFlag (element, "exportSfz", false);
    s.unityGuruCompatibleSfz = readFlag (element, "unityGuruCompatibleSfz", false);
    s.exportSf2 = readFlag (element, "exportSf2", false);
    s.exportLayersAsSeparateSfzSf2 = readFlag (element, "exportLayersAsSeparateSfzSf2", false);
    s.exportPerrowNative = readFlag (element, "exportPerrowNative", false);
    s.exportSamples = readFlag (element, "exportSamples", false);

    const auto format = readText (element, "audioFileFormat", "wav");
    s.audioFileFormat = format.equalsIgnoreCase ("aiff") ? 1 : (format.equalsIgnoreCase ("flac") ? 2 : 0);

    s.sampleRate = readInt (element, "sampleRate", 44100);
    s.bitDepth = readInt (element, "bitDepth", 24);
    s.flacCompressionLevel = sample_map_limits::flacCompressionLevel.clamp (readInt (element, "flacCompressionLevel", 5));
    s.namingScheme = readText (element, "namingScheme", "source").equalsIgnoreCase ("generated") ? 1 : 0;

    // Older builds stored the GUID choice under another name; the current one wins.
    const auto guid = findAttribute (element, "installGuidMode").value_or (readText (element, "skavGuidMode", "keep"));
    s.installGuidMode = guid.equalsIgnoreCase ("regenerate") ? InstallGuidMode::regenerate : InstallGuidMode::keep;
    return s;
}

std::unique_ptr<juce::XmlElement> makeSection (const Settings& s)
{
    auto section = std::make_unique<juce::XmlElement> (sectionTag);
    section->setAttribute ("exportSmp", flag (s.exportSmp));
    section->setAttribute ("exportSfz", flag (s.exportSfz));
    section->setAttribute ("unityGuruCompatibleSfz", flag (s.unityGuruCompatibleSfz));
    section->setAttribute ("exportSf2", flag (s.exportSf2));
    section->setAttribute ("exportLayersAsSeparateSfzSf2", flag (s.exportLayersAsSeparateSfzSf2));
    section->setAttribute ("exportPerrowNative", flag (s.exportPerrowNative));
    section->setAttribute ("exportSamples", flag (s.exportSamples));
    section->setAttribute ("audioFileFormat", s.audioFileFormat == 2 ? "flac" : (s.audioFileFormat == 1 ? "aiff" : "wav"));
    section->setAttribute ("sampleRate", s.sampleRate);
    section->setAttribute ("bitDepth", s.bitDepth);
    section->setAttribute ("flacCompressionLevel", sample_map_limits::flacCompressionLevel.clamp (s.flacCompressionLevel));
    section->setAttribute ("namingScheme", s.namingScheme == 1 ? "generated" : "source");
    section->setAttribute ("installGuidMode", s.installGuidMode == InstallGuidMode::regenerate ? "regenerate" : "keep");
    return section;
}

Settings load (const Storage& storage)
{
    if (storage.loadSection)
        if (const auto section = storage.loadSection (sectionTag))
            return readAttributes (*section);

    const auto legacy = storage.legacyFile ? storage.legacyFile() : juce::File();

    if (legacy.getFullPathName().isEmpty() || ! legacy.existsAsFile())
        return {};

    const auto root = xml_depth_limit::parseFile (legacy);

    if (root == nullptr || ! root->getTagName().equalsIgnoreCase (sectionTag))
        return {};

    const auto settings = readAttributes (*root);

    if (storage.saveMigratedSection)
        storage.saveMigratedSection (*root, legacy);

    return settings;
}

Settings load()
{
    return load (makeDefaultStorage());
}

bool save (const Settings& settings, const Storage& storage)
{
    return storage.saveSection && storage.saveSection (*makeSection (settings));
}

bool save (const Settings& settings)
{
    return save (settings, makeDefaultStorage());
}
} // namespace corvane::export_settings
