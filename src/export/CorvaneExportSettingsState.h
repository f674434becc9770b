#pragma once

#include "export/CorvaneExportSettings.h"

#include <juce_core/juce_core.h>

#include <functional>
#include <memory>

// The persistent form of the export options: the settings section "ExportSettings"
// and the one-time migration of the older per-feature file "export-settings.xml".
//
// Nothing here is reported to the user: anything missing or unreadable gives the
// defaults of Settings, and a failed save is only returned. Any thread, as the
// settings store allows.
namespace corvane::export_settings
{
inline const juce::String sectionTag { "ExportSettings" };
inline const juce::String legacyFileName { "export-settings.xml" };

// Where the section lives. load() and save() without a Storage use the project
// subsystem's settings access (corvane::project_settings_access), which the
// application installs at start-up; tests pass their own. An empty function reads
// as nothing stored, and makes every save fail.
struct Storage
{
    std::function<std::unique_ptr<juce::XmlElement> (const juce::String& tag)> loadSection;
    std::function<bool (const juce::XmlElement& section)> saveSection;
    // Saves a section read from the legacy file and deletes that file only once the
    // save succeeded; returns whether the section was saved.
    std::function<bool (const juce::XmlElement& section, const juce::File& legacyFile)> saveMigratedSection;
    // The legacy "export-settings.xml" (it need not exist).
    std::function<juce::File()> legacyFile;
};

// The storage behind corvane::project_settings_access.
Storage makeDefaultStorage();

// Every field read from `element`'s attributes, whatever its tag. Attribute names
// are matched exactly; text values ignoring case. Missing attributes give the
// defaults; the FLAC level is clamped to 0..8. Integers read as C's atoi reads text.
Settings readAttributes (const juce::XmlElement& element);

// A fresh "ExportSettings" element holding the thirteen attributes in their order,
// booleans as "1"/"0", the FLAC level clamped to 0..8.
std::unique_ptr<juce::XmlElement> makeSection (const Settings& settings);

// The stored settings: the section when there is one; otherwise the legacy file when
// it exists as a file, parses and has the root tag "ExportSettings" (ignoring case),
// whose root is then saved unchanged as the section and the file deleted once that
// save succeeded. A legacy root with another tag is left alone. Else the defaults.
Settings load (const Storage& storage);
Settings load();

// Writes the section. Returns whether the store saved it; callers may ignore it.
bool save (const Settings& settings, const Storage& storage);
bool save (const Settings& settings);
} // namespace corvane::export_settings
