#pragma once

#include <juce_core/juce_core.h>

#include <memory>

// The one settings file, "app-settings.xml" in the settings folder: a root
// "CorvaneSettings" (version "1") holding one child element, a section, per feature.
// Each feature builds and parses its own section; the store only finds, replaces and
// writes whole sections. The known-plug-in list, by far the largest, keeps a file of
// its own (main_component_startup::getKnownPluginsStateFile), so the file stays small;
// only a file written by an earlier version still holds it ("KNOWNPLUGINS"), until the
// list is moved out once. Every save reads the file anew; a load of a section other
// than "KNOWNPLUGINS" copies it from the file's other sections as last parsed while the
// file's device, inode, size and modification time are those it had then.
//
// Any thread. Saves are serialised by one process-wide lock around their
// read-modify-write, so overlapping saves never drop each other's sections; a load
// running beside a save reads either the old or the new file, because the file is
// replaced by renaming a complete temporary file over it.
namespace corvane::app_settings_store
{
// "app-settings.xml".
const juce::String& getSettingsFileName();

// "app-settings.unreadable.xml": the name under which a settings file that cannot be
// read is kept (numbered, "app-settings.unreadable(2).xml", when taken).
const juce::String& getUnreadableCopyName();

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

// Removes the first section with that tag (ignoring case) and rewrites the file
// atomically. True when the file holds no such section or was written without it;
// false for a file that cannot be read as settings (nothing is written then) or a
// failed write.
bool removeSection (const juce::String& tag);

// When the settings file exists but cannot be read as settings: keeps it beside
// itself as saveSection would ("app-settings.unreadable.xml", numbered when taken) and
// writes an empty settings file in its place. Returns the kept copy; a file that does
// not exist when there was nothing to set aside or no copy could be kept (the damaged
// file then stays as it is).
juce::File setAsideUnreadableFile();

// Saves a section read from a legacy per-feature file and deletes that file only
// after the save succeeded; a failed save keeps the file and is recorded as a
// migration problem (corvane::settings_paths::reportMigrationProblem). Returns whether
// the section was saved.
bool saveMigratedSection (const juce::XmlElement& section, const juce::File& legacyFile);
} // namespace corvane::app_settings_store
