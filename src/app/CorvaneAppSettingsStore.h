#pragma once

#include <juce_core/juce_core.h>

#include <functional>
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

// A damaged settings file (one that exists and holds something, but does not read as
// settings: cut short, nested too deeply, another root) is repaired by the first load,
// save or removal that meets it, whichever thread that runs on: the file is kept beside
// itself ("app-settings.unreadable.xml", numbered when taken) and a new one written in
// its place holding the sections that read whole on their own (a known list keeps its
// complete entries); one sentence for the user, naming the copy, what was kept and what
// was lost, goes to corvane::settings_paths::reportMigrationProblem. When the copy or the
// new file cannot be written (a full disk), neither is left behind, the damaged file
// stays as it is, loads give what could be read of it and saves fail.

// A deep copy of the first section whose tag equals `tag` ignoring case, or null
// when the file, or the section, is missing. A missing file, or a FIFO, a device or a
// folder at its name, reads as an empty store.
std::unique_ptr<juce::XmlElement> loadSection (const juce::String& tag);

// Replaces the first section with the same tag (ignoring case) by a copy of
// `section`, placed last, and rewrites the whole file atomically, only ever as a regular
// file: anything else at its name (a link, a folder, a FIFO, a device) is moved aside
// first and said (own_files::clearName). Returns whether the file was written.
bool saveSection (const juce::XmlElement& section);

// Removes the first section with that tag (ignoring case) and rewrites the file
// atomically. True when the file holds no such section or was written without it;
// false for a damaged file that could not be repaired (nothing is written then) or a
// failed write.
bool removeSection (const juce::String& tag);

// Runs `job` on a thread of its own at once; until it returns, every load, save and
// removal on any other thread waits for it (those on its own thread do not). For work
// on the settings file that must come before anything reads it, such as moving an
// earlier version's known list out, started early enough that the rest of the
// start-up runs beside it. A job started while another runs waits for that one first.
void runFirst (std::function<void()> job);

// Whether takeSectionOut found and removed a section.
enum class SectionTakeOut
{
    none,         // no file, or no section of that tag
    taken,        // `keep` stored it and the file was rewritten without it
    notKept,      // `keep` did not store it: the file is left as it is
    notRewritten, // stored, but the file could not be rewritten: it still holds it
    notWhole,     // the file does not read whole as settings: left for the repair of the
                  // next load or save
};

// Takes the first section tagged exactly `tag` out of the settings file: `keep` is
// handed the section's text (UTF-8, the bytes the file holds from its '<' to its end)
// to store elsewhere, and only when it returns true is the file rewritten without the
// section. The file's text is only walked, and just the rest of it parsed, so a
// section of megabytes costs a pass over its bytes rather than a parse. Under the save
// lock, so nothing else of this process writes the file in between. Any thread.
SectionTakeOut takeSectionOut (const juce::String& tag, const std::function<bool (const char* utf8, size_t bytes)>& keep);

// Saves a section read from a legacy per-feature file and deletes that file only
// after the save succeeded; a failed save keeps the file and is recorded as a
// migration problem (corvane::settings_paths::reportMigrationProblem). Returns whether
// the section was saved.
bool saveMigratedSection (const juce::XmlElement& section, const juce::File& legacyFile);
} // namespace corvane::app_settings_store
