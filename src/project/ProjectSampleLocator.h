#pragma once

#include "model/SampleMapRegionProjectState.h"
#include "model/SampleMapSourceDescriptor.h"
#include "project/CorvaneProjectDocument.h"

#include <juce_core/juce_core.h>

#include <functional>
#include <string>
#include <unordered_map>

// Finding the sample files of a loaded project that no longer exist, and pointing
// its sample-map regions at files of the same name somewhere in a folder the user
// picks. Only the sample-map part of a project is tested and re-pointed; the
// Creator's regions are left alone.
//
// No window: the search runs as a job on a progress task's worker, and the prompts
// around it live in ProjectSampleLocatePrompt.
namespace project_sample_locator
{
// True when the primary descriptor of the chain (reached through the parents of
// slices and synthesis results) is not of kind 0 and names a non-empty path that is
// not an existing file; for an SFZ sample (kind 6) also when its non-empty cache path,
// which names the sample file it plays, is not an existing file. An empty path, a
// chain ending at kind 0 and a damaged chain (too deep to have a primary) never
// count as missing. Any thread.
bool sourceDescriptorHasMissingFiles (const SampleMapSourceDescriptor& source);

// The missing-file rule of one project region: its source when the source kind is
// not 0, else its own non-empty filePath that is not an existing file. Any thread.
bool regionHasMissingFiles (const SampleMapRegionProjectState& region);

// The index of the first sample-map region of `data` that misses its file, or -1.
int findFirstRegionWithMissingFiles (const CorvaneProjectDocument::Data& data);

// The last part of a stored path after its last "/" or "\" (projects made on other
// systems keep their separators), so a path from anywhere still gives its file name.
juce::String fileNameOfStoredPath (const juce::String& path);

// An index from file name (with extension, no folder, ignoring letter case) to the
// first file of that name added. Empty names are never stored.
class SampleLookupCache
{
public:
    // False (and nothing stored) when the key is empty or already taken.
    bool add (const juce::File& file);

    // The stored file for that file name ignoring case; an empty file when the name
    // is empty or unknown.
    juce::File find (const juce::String& fileName) const;

    size_t size() const noexcept { return files.size(); }

private:
    static std::string keyFor (const juce::String& fileName);

    std::unordered_map<std::string, juce::File> files;
};

// What a job reports between steps, on its worker thread: the fraction done (negative
// for an indeterminate bar) and a status line. It returns false once the user has
// cancelled. The same shape as the progress task's StatusReporter.
using LocateReporter = std::function<bool (double fraction, const juce::String& status)>;

// The status lines of the search.
namespace status
{
inline const juce::String searching { "Searching for samples..." };
inline const juce::String searchingComplete { "Searching complete." };
inline const juce::String relinking { "Relinking samples..." };
inline const juce::String relinkingComplete { "Relinking complete." };
} // namespace status

// Walks `folder` and all its subfolders for files (hidden ones included) and adds
// each to `cache` in the walk's order: a folder's entries in the order the system
// lists them, each subfolder walked when it is met. Symbolic links are followed, but
// a folder whose real location was already walked (a link back up the tree, two
// links to one folder) is not walked again, so a cycle of links ends. Folders that
// cannot be read are skipped. `report` is asked on every entry met (file or folder)
// with (-1, status::searching); when it returns false the walk stops at once and
// returns false. Any thread.
bool indexFolder (const juce::File& folder, SampleLookupCache& cache, const LocateReporter& report);

// Re-points a descriptor chain at files of the index. Kind 0 gives false. A slice or
// synthesis result with a parent re-points its parent and, when that succeeds, drops
// its own cacheFilePath. An SFZ sample re-points its missing sample file (its cache
// path) and its missing SFZ (its source path) each to the index's file of the same
// name, keeping both otherwise: false when the sample file stays missing, or when
// only the SFZ was missing and it was not found. Any other descriptor keeps an
// existing sourceFilePath (true, unchanged); else takes the index's file of the same
// name when that file exists (sourceFilePath set, cacheFilePath emptied, true), else
// gives false.
//
// Parents are shared between copies of a descriptor, so every parent on the way is
// first replaced by a copy of its own: a relink never reaches another copy of the
// project (the project as loaded, or a region of another thread). A chain deeper
// than sample_map_source_helpers::maxParentChainDepth gives false.
bool relinkSourceDescriptorToCache (SampleMapSourceDescriptor& descriptor, const SampleLookupCache& cache);

// The result of the search job.
struct LocateProjectSamplesProgressResult
{
    CorvaneProjectDocument::Data data; // the re-pointed copy of the project
    int relinkedCount = 0;             // regions re-pointed
    bool cancelled = true;             // true unless the job ran to its end
};

// The search job: indexes `folder` (indexFolder), then re-points each missing region
// of the copy `loaded` from the index. A region of source kind 1 also takes the
// source's new path as its filePath; other kinds keep theirs. Reports:
// (-1, searching) on every entry, (-1, searchingComplete), (0, relinking), (i / n,
// relinking) before region i, then (1, relinkingComplete). A false answer ends the
// job at once with `cancelled` true. Worker thread (or any thread): touches only its
// own copy of the data.
LocateProjectSamplesProgressResult locateProjectSamples (CorvaneProjectDocument::Data loaded,
                                                         const juce::File& folder,
                                                         const LocateReporter& report);

// The folder the locate chooser opens in: `startFolder` when it is an existing folder,
// else the project file's folder when that exists, else `rememberedImportFolder`.
juce::File chooseStartFolder (const juce::File& startFolder, const juce::File& projectFile,
                              const juce::File& rememberedImportFolder);
} // namespace project_sample_locator
