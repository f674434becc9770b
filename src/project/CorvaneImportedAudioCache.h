#pragma once

#include <juce_core/juce_core.h>

#include <cstdint>
#include <optional>
#include <vector>

// The imported-audio cache: audio files made from a source file (samples extracted from
// SF2 and arranger-native instruments, rendered slices, advanced-synthesis material)
// that must outlive the run but are not the user's files.
//
//   root:               settings folder / "Imported Audio Cache"
//   source folder:      root / <hash of the source's full path and modification time>
//   advanced synthesis: source folder / "Advanced Synthesis"
//   slice files:        source folder / "Mapped Splits" / <stem>_<start>_<end>.wav
//   earlier versions:   source folder / "Earlier Versions" / <file name>
//
// A file's modification time is its last-used stamp. Maintenance deletes files unused
// for 30 days and then, while the cache is larger than the user's limit
// (corvane::cache_settings), the ones used longest ago.
//
// The user's files are never touched: only files inside the root (by identity: real
// paths with links resolved, reached from the root without following a link) are
// stamped or deleted, and a root that is itself a link, or belongs to another user, is
// neither stamped in nor cleaned up: it is not a folder of ours.
//
// No state and no locks: every function works on the file system, synchronously on
// the caller's thread (message thread or a job's worker thread). Two maintenance
// passes at once may both try to delete a file; a failed deletion is harmless.
namespace corvane::imported_audio_cache
{
// 30 days of 24 hours.
inline constexpr int64_t maxUnusedAgeMs = 2'592'000'000;

// The root folder, created when missing. An empty file when no settings folder is
// known (see corvane::project_settings_access) or the folder can't be created: every
// function below then gives an empty file too, and a caller that needs the cache
// fails with its own message instead of writing into a folder that isn't there.
juce::File getImportedAudioCacheRootDirectory();

// The name of a source's folder: juce::String::hashCode64 of the source's full path,
// "|" and its modification time in ms since 1970 (0 when the path is empty or the file
// can't be examined), in lower-case hexadecimal without leading zeros.
juce::String getFolderNameForSource (const juce::File& source);

// The source's folder in the root, created when missing. Empty without a root or
// when it can't be created.
juce::File getCacheDirectoryForSource (const juce::File& source);

// The source folder's "Advanced Synthesis" folder, created with the source folder.
// Empty when either can't be created.
juce::File getAdvancedSynthesisDirectoryForSource (const juce::File& source);

// The source folder's "Earlier Versions" folder, created with the source folder: it
// keeps a user's sample file as it was just before the file was rewritten in place, for
// the undo history that still plays it. The source folder is named after the file's
// path and modification time, so each version of a file gets a folder of its own.
// Empty without a root or when a folder can't be created.
juce::File getEarlierVersionsDirectoryForSource (const juce::File& source);

// Whether `file` is one of those kept earlier versions: its folder is an "Earlier
// Versions" folder inside the root. False while no settings folder is installed.
bool isEarlierVersionFile (const juce::File& file);

// The file of one slice of a source, in the source folder's "Mapped Splits" folder
// (the folder is created, the file is not; empty when a folder can't be): stem "_" start "_" end ".wav", the stem
// made from the name, or from the source's name without extension when the name is
// blank. Start and end are the slice's frame positions in the source.
juce::File getMaterializedSliceFileForSource (const juce::File& source,
                                              const juce::String& name,
                                              juce::int64 start,
                                              juce::int64 end);

// The text trimmed and made a legal file name; "ImportedSample" when nothing is left.
juce::String sanitiseStem (const juce::String& text);

// Stamps a cache file as used now (its modification time; the access time stays).
// Only a regular file with one name that lies inside a usable root is stamped; a
// folder, a link, a missing file and every file outside the cache (a user's sample a
// project names as its cache file) are left alone.
void markCacheFileUsed (const juce::File& file);

// The cache limit in bytes for a limit in GB: 1, 2, 4 and 8 GiB for 1, 2, 4 and 8;
// 2 GiB for anything else.
int64_t getSizeCapBytesForGb (int sizeGb) noexcept;

struct MaintenanceOptions
{
    // Files that are never deleted (an import's own files); they still count towards
    // the cache's size.
    std::vector<juce::File> sparedFiles;
    // Tests only: the current time in ms and the size cap in bytes; by default the
    // clock and the user's limit (corvane::cache_settings::load).
    std::optional<int64_t> nowMsForTesting;
    std::optional<int64_t> capBytesForTesting;
};

// What one pass deleted.
struct MaintenanceReport
{
    int deletedForAge = 0;
    int deletedForSize = 0;
    // One sentence when the root was refused (it is a link or belongs to another
    // user) and nothing was examined; empty otherwise.
    juce::String refusal;
};

// The maintenance pass over the whole root: regular files only (symbolic links are
// neither followed nor deleted), first those last used before now - 30 days, then,
// while the remaining files together are larger than the cap, the oldest-stamped
// ones. Emptied folders below the root are removed; the root never is. The root is
// resolved and opened once; every file and folder is reached from it without
// following a link. A root that is a link or belongs to another user is refused
// with one sentence in the report.
MaintenanceReport runMaintenance();
MaintenanceReport runMaintenance (const MaintenanceOptions& options);
} // namespace corvane::imported_audio_cache
