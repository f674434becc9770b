#pragma once

#include <juce_core/juce_core.h>

#include <memory>

// How the project subsystem reaches the settings folder and the settings file, which
// belong to the application shell (a library that depends on this one, not the other
// way round). The shell installs its own functions once at start-up
// (corvane::settings_wiring::installProjectSettingsAccess); tests, benchmarks and tools
// install the same functions or their own.
//
// Until something is installed there is no settings folder: the imported-audio cache
// has no root (its writers then fail to create their folders, which the importers
// report, and maintenance does nothing) and the cache size reads as its default. That
// is a wiring fault, never a state to run in: every access without an installed
// function asserts in debug builds and writes a line to standard error, and
// getMissingAccessError gives the sentence a caller reports.
//
// Any thread. Install before any worker thread uses the cache.
namespace corvane::project_settings_access
{
struct Functions
{
    // The settings folder, created when missing.
    juce::File (*getSettingsDirectory)() = nullptr;
    // The file of that name in the settings folder (it need not exist).
    juce::File (*getSettingsFile) (const juce::String& name) = nullptr;
    // A copy of the settings section with that tag (ignoring case), or null.
    std::unique_ptr<juce::XmlElement> (*loadSection) (const juce::String& tag) = nullptr;
    // Saves a section read from a legacy file, deleting that file once the save
    // succeeded; returns whether the section was saved.
    bool (*saveMigratedSection) (const juce::XmlElement& section, const juce::File& legacyFile) = nullptr;
};

// Replaces the installed functions (null members uninstall that function).
void install (const Functions& functions);

// Whether all four functions are installed.
bool isInstalled();

// What a caller reports when it needed the settings and nothing was installed.
juce::String getMissingAccessError();

// What is installed now.
Functions getInstalled();

// The settings folder, or an empty file when none is installed.
juce::File getSettingsDirectory();

// The named file in the settings folder, or an empty file when none is installed.
juce::File getSettingsFile (const juce::String& name);

// The section, or null when it is missing or nothing is installed.
std::unique_ptr<juce::XmlElement> loadSection (const juce::String& tag);

// False when nothing is installed.
bool saveMigratedSection (const juce::XmlElement& section, const juce::File& legacyFile);
} // namespace corvane::project_settings_access
