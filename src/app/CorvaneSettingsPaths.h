#pragma once

#include <juce_core/juce_core.h>

// Where the application's settings live: one per-user folder, created on demand,
// into which two older folders are merged once per process.
//
// All folders are built from one base, the user's configuration folder:
// XDG_CONFIG_HOME when it is set and absolute, else $HOME/.config.
//   settings folder:  base / "Vostrel Audio" / "Corvane"
//   legacy folder A:  base / "Corvane"
//   legacy folder B:  base / "Brannoch" / "Corvane"
//
// Any thread; the merge itself is serialised.
namespace corvane::settings_paths
{
// The settings folder. Creates it with any missing parents (a failure is not
// reported: later reads find nothing and later writes fail) and, on the first call
// of the process (or after the base changed through the test seam), merges the
// legacy folders into it (an entry that can't be moved stays in its legacy folder,
// and the failure is recorded as a migration problem) and removes the temporary files that saves killed
// half-way left in it (ours once their writing process is gone, the unnamed ones
// of earlier builds once they are an hour old).
juce::File getSettingsDirectory();

// The file of that name in the settings folder. When it is missing there and a
// legacy folder holds a regular file of that name, that file is copied in first
// (the legacy copy stays; a failed copy is recorded as a migration problem). The
// returned file need not exist.
juce::File getSettingsFile (const juce::String& name);

// Settings of an earlier version that couldn't be read or written where they belong
// now (a legacy entry that could be neither moved nor copied, a legacy file whose
// section couldn't be saved) stay where they are, and the failure is recorded here as
// one full sentence for the user; the same sentence is kept once. So is every other
// thing the user must hear of the settings folder's own files: one that was something
// other than a file (a link, a folder, a FIFO, a device) and was moved aside, a damaged
// settings file that was set aside. Any thread.
void reportMigrationProblem (const juce::String& sentence);

// The sentences recorded since the last call, oldest first; the list is emptied. The
// application shows them once its window is up.
juce::StringArray takeMigrationProblems();

// Legacy folder A: the application-data folder / "Corvane".
juce::File getLegacySettingsDirectory();

// Legacy folder B: the application-data folder / "Brannoch" / "Corvane".
juce::File getIncorrectCompanySettingsDirectory();

// The base every folder above is built from.
juce::File getConfigurationBaseDirectory();

// Counts changes of the base made through ScopedBaseDirectoryOverride, so that
// process-wide caches of settings (such as the remembered chooser folders) know to
// read the file again.
int getBaseDirectoryGeneration();

// The one seam that points the settings at another folder. While an instance lives,
// every folder above is built from `base` instead of the user's configuration
// folder, and the next getSettingsDirectory merges the legacy folders again. In-
// process tests use it so that they never touch the real home folder. Instances
// nest; each restores what was there before it.
class ScopedBaseDirectoryOverride
{
public:
    explicit ScopedBaseDirectoryOverride (const juce::File& base);
    ~ScopedBaseDirectoryOverride();

    ScopedBaseDirectoryOverride (const ScopedBaseDirectoryOverride&) = delete;
    ScopedBaseDirectoryOverride& operator= (const ScopedBaseDirectoryOverride&) = delete;

private:
    juce::File previousBase;
};
} // namespace corvane::settings_paths
