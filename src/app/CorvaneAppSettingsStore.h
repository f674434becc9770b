#pragma once

#include <juce_core/juce_core.h>

#include <memory>

// The one settings file, "app-settings.xml" in the settings folder: a root
// "CorvaneSettings" (version "1") holding one child element, a section, per feature.
// Each feature builds and parses its own section; the store only finds, replaces and
// writes whole sections. Every save, and every load of the known-plug-in list
// ("KNOWNPLUGINS", by far the largest section), reads the file anew; a load of another
// section copies it from the file's other sections as last parsed while the file's
// device, inode, size and modification time are those it had then (so the start-up's
// many small sections cost one parse of a file that holds thousands of plug-ins).
//
// Any thread. Saves are serialised by one process-wide lock around their
// read-modify-write, so overlapping saves never drop each other's sections; a load
// running beside a save reads either the old or the new file, because the file is
// replaced by renaming a complete temporary file over it.
namespace corvane::app_settings_store
{
// "app-settings.xml".
const juce::String& getSettingsFileName();

// "CorvaneSettings".
const juce::String& getRootTag();

// The settings file (it need not exist).
juce::File getSettingsFile();

// A deep copy of the first section whose tag equals `tag` ignoring case, or null
// when the file, or the section, is missing. A missing, unreadable or malformed
// file, or one with another root, reads as an empty store.
std::unique_ptr<juce::XmlElement> loadSection (const juce::String& tag);

// Replaces the first section with the same tag (ignoring case) by a copy of
// `section`, placed last, and rewrites the whole file atomically. A file that exists
// but cannot be read as settings is first copied beside itself as a backup
// ("app-settings.unreadable.xml", numbered when taken); when that copy fails nothing
// is written. Returns whether the file was written.
bool saveSection (const juce::XmlElement& section);

// Saves a section read from a legacy per-feature file and deletes that file only
// after the save succeeded; a failed save keeps the file and is recorded as a
// migration problem (corvane::settings_paths::reportMigrationProblem). Returns whether
// the section was saved.
bool saveMigratedSection (const juce::XmlElement& section, const juce::File& legacyFile);
} // namespace corvane::app_settings_store
