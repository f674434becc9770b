#pragma once

#include "model/SampleMapUndoState.h"
#include "project/CorvaneProjectDocument.h"

#include <juce_core/juce_core.h>

#include <set>
#include <unordered_set>

// The sampled-audio cache: the files the Creator's autosampling runs write, one folder a
// run ("run folder", named by a random UUID as 32 lower-case hexadecimal digits) in the
// settings folder's "Sampled Audio Cache". A run folder lives while anything the user
// can reach names it (corvane::sampled_audio_cache::KeepList decides): a run that is
// cancelled, fails or is replaced leaves nothing behind, unless the user keeps its
// captures. Each run folder records the project files saved while naming it, so that a
// saved project keeps its captures whether or not it is still among the recent ones.
// Only run folders directly inside the root are ever removed, each reached from the
// root without following a link (corvane::cache_folders). Message thread, unless a
// function says otherwise.
namespace corvane::sampled_audio_cache
{
inline const char* const rootFolderName = "Sampled Audio Cache";

// The root folder, not created; empty when no settings folder is known.
juce::File getRootDirectory();

// A new run folder in the root (both created). Empty when either can't be created.
juce::File createRunFolder();

// The name of the run folder that `file` lies in (at any depth below it), or empty when
// the file is not inside the root. Paths compare as written and with the root's links
// resolved; the file need not exist. Any thread.
juce::String runFolderNameOf (const juce::File& file);

// The names of the run folders the files lie in, without duplicates.
juce::StringArray runFoldersUsedBy (const juce::Array<juce::File>& files);

// Removes one run folder (a folder directly inside the root) with its files. True when
// it is gone afterwards (also when it never existed).
bool removeRunFolder (const juce::File& runFolder);

// Every absolute file the regions play or were made from (their sources and cached
// sources, through every parent), without duplicates. For SampleMapRegion and
// SampleMapRegionProjectState alike.
template <typename Regions>
juce::Array<juce::File> filesOfRegions (const Regions& regions)
{
    juce::Array<juce::File> files;
    std::unordered_set<juce::String> seen;
    const auto add = [&files, &seen] (const juce::String& path)
    {
        if (juce::File::isAbsolutePath (path) && seen.insert (juce::File (path).getFullPathName()).second)
            files.add (juce::File (path));
    };
    for (const auto& region : regions)
    {
        add (region.filePath);
        for (const auto* source = &region.source; source != nullptr; source = source->parent.get())
        {
            add (source->cacheFilePath);
            add (source->sourceFilePath);
        }
    }
    return files;
}

// filesOfRegions of every region of the undo steps: the files that undo and redo can
// bring back into the map. Each distinct path is looked at once, so the many steps of
// one large map cost one look-up a region.
juce::Array<juce::File> filesOfSteps (const juce::Array<SampleMapUndoState>& steps);

// Removes every run folder whose name is not among `keptFolderNames`. Returns how many
// were removed.
int removeRunFoldersExcept (const juce::StringArray& keptFolderNames);

// The names of the run folders in the root now (links and files left out). Any thread.
std::set<juce::String> listRunFolders();

// Of `runNames`, those a path of the project names (its regions' files through every
// source, and the Creator's file), by the rule of addRunsNamedByPath. Any thread.
std::set<juce::String> runsNamedByProject (const CorvaneProjectDocument::Data& data, const std::set<juce::String>& runNames);

// Notes in each run folder the project is saved with that the project file names it.
// Called before the file is written, so that no written project names a run that
// does not record it. Failures are quiet: the run then keeps what it recorded. Any
// thread.
void recordProjectSavedWith (const juce::File& project, const CorvaneProjectDocument::Data& data);

// What a run folder records of the projects saved with it. A record past
// maximumRecordedProjects keeps only the mark that it is full, and its run is kept
// from then on.
struct RunRecord
{
    juce::Array<juce::File> projects;
    bool full = false;
};
inline constexpr int maximumRecordedProjects = 1000;
inline const char* const recordFileName = ".saved-projects";
RunRecord readRunRecord (const juce::String& runName);
} // namespace corvane::sampled_audio_cache
