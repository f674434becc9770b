#pragma once

#include "creator/CorvaneCreatorOnlineSourceController.h"
#include "export/CorvaneExportSettings.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <memory>

// The persisted state the main component reads while it is built: export options,
// recent projects, the plug-in catalogue (search path, known plug-ins, scan
// setting), the Creator's source and the arranger's sample-maps folder, each from
// its section of the settings file, with the one-time migration of the legacy
// per-feature file. Missing or unreadable settings give the defaults; nothing is
// reported. Message thread only (they read and may write the settings file), but for
// moveKnownListOut, loadKnownPlugins and saveKnownPluginList.
namespace main_component_startup
{
// ".SMP;.smp;.SFZ;.sfz;.SF2;.sf2;.MSAMP;.msamp": the project and instrument files
// the main component opens, drops and remembers (extensions ignore case).
extern const char* const openableFileExtensions;

// True when the file's extension is one of openableFileExtensions, ignoring case.
bool hasOpenableExtension (const juce::File& file);

// The section `tag`; when it is missing, the legacy file of that name in the
// settings folder, when it exists, is not a folder, parses and its root's tag equals
// `tag` ignoring case: that root, saved as the section (the legacy file deleted only
// after a successful save). Null when neither gives one.
std::unique_ptr<juce::XmlElement> loadSectionMigratingLegacy (const juce::String& tag,
                                                              const juce::String& legacyFileName);

// The export options from an "ExportSettings" element: missing attributes keep
// their defaults; numbers are the text's leading integer (0 without digits,
// saturated); "davoGuidMode" stands in for a missing "installGuidMode".
corvane::export_settings::Settings readExportSettings (const juce::XmlElement& element);

// "ExportSettings", else the legacy "export-settings.xml" (root "ExportSettings",
// saved unchanged as the section), else the defaults.
corvane::export_settings::Settings loadExportSettings();

// "RecentProjects", else the legacy "recent-projects.xml", whose root's children are
// copied in order into a new section. Not cut to any length.
juce::Array<juce::File> loadRecentProjects();

// "plugin-search-paths.txt" in the settings folder.
juce::File getPluginSearchPathsStateFile();
// "known-plugins.xml" in the settings folder: the known list's own file (JUCE's
// "KNOWNPLUGINS" element, the form earlier versions read as their legacy file and move
// into their settings), so that the settings file stays small and every other
// section is read and saved without it.
juce::File getKnownPluginsStateFile();

// The file's whole text, trimmed, as a search path when it exists (even an empty
// one); otherwise the system folders, each once (full paths compared ignoring case).
// Entries that are no folder path are skipped; each kind of trouble (those, a file cut
// short, too large or unreadable, folders that do not exist) adds one sentence to
// `problems` when given.
juce::FileSearchPath loadPluginSearchPath (juce::StringArray* problems = nullptr);

// Moves a list that an earlier version kept in the settings file (its section
// "KNOWNPLUGINS") into getKnownPluginsStateFile(), once: the section's text is written
// there as it stands and the section removed from the settings file after that, so
// neither list is parsed (app_settings_store::takeSectionOut). When the list's own file
// exists already and holds another list, that one is kept aside first as
// "known-plugins.replaced.xml" (numbered when taken) and one sentence for the user says
// so, added to `notices` or, without them, reported as a migration problem
// (corvane::settings_paths::reportMigrationProblem); so is a move that failed. Returns
// whether the list's own file now holds the section's list. Any thread; the application
// runs it before anything else reads the settings (app_settings_store::runFirst), so
// that no other reader walks an earlier version's large file.
bool moveKnownListOut (juce::StringArray* notices = nullptr);

// Fills the list, in this order of precedence, from:
// - the section "KNOWNPLUGINS" of the settings file (written there by an earlier
//   version): moved into getKnownPluginsStateFile() once (moveKnownListOut), and when
//   that cannot be done (a settings file that does not read whole, a section tag in
//   another case), read from the section and moved by writing the list, the section
//   removed after the file was written;
// - getKnownPluginsStateFile(); when it does not read whole (cut short, nested too
//   deeply, damaged), it is copied aside as "known-plugins.unreadable.xml" (numbered
//   when taken), and its complete entries are kept and written back at once;
//   (a damaged settings file is repaired by the store, which keeps the list's complete
//   entries in the new file's section, so they arrive by the first way);
// - a copy of a damaged settings file that an earlier start set aside: the complete
//   entries of the list it held are recovered and written to the list's own file at
//   once, so that the next start finds them there.
// A non-empty blacklist is cleared (and the list saved). Entries that could not be read
// add one sentence to `problems`; a recovery adds one sentence for the user, saying
// what was recovered and where the damaged copy is, to `notices`. Any thread (the
// store and the migration report are safe from any thread).
void loadKnownPlugins (juce::KnownPluginList& list, juce::StringArray* problems = nullptr, juce::StringArray* notices = nullptr);

// Writes the list's XML to getKnownPluginsStateFile(), whole or not at all.
bool saveKnownPluginList (const juce::KnownPluginList& list);

// Writes one of the settings folder's own files whole or not at all; anything at its
// name that is not a regular file (a link, a folder, a FIFO, a device) is moved aside
// first and said once (corvane::settings_paths::reportMigrationProblem). Any thread.
bool writeOwnSettingsFile (const juce::File& file, const void* data, size_t size);

// The single-worker scan setting of "PluginScanSettings" (legacy
// "plugin-scan-settings.xml"); false when there is none.
bool loadUseSingleScanWorker();

// Deletes the legacy "selected-instrument-plugin.txt" unread: no instrument is
// restored at start-up, only a project selects one.
void deleteSelectedInstrumentLegacyFile();

// The Creator's source from "CREATOR_SOURCE_STATE" (legacy
// "creator-source-state.xml", moved into the section), else `current` unchanged.
CorvaneCreatorOnlineSourceController loadCreatorSource (CorvaneCreatorOnlineSourceController current = {});

// Writes "CREATOR_SOURCE_STATE"; after a successful save deletes the legacy file.
// Returns whether the section was written.
bool saveCreatorSource (const CorvaneCreatorOnlineSourceController& source);

// The path text of "PerrowNativeSettings" (legacy "perrow-native-settings.xml"),
// trimmed; empty when there is none. Its default and normal form are the
// arranger-native settings' own.
juce::String loadPerrowNativeSampleMapsPathText();

// The section "CorvaneUi" of the Sample Map page's display options, or null.
std::unique_ptr<juce::XmlElement> loadSampleMapUiSection();
} // namespace main_component_startup
