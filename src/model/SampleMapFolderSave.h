#pragma once

#include "model/SampleMapRegionList.h"

#include <juce_core/juce_core.h>

#include <functional>

// Saving the selected regions into one folder, each under the file name of its source
// file, without one save overwriting another or any file the map still reads.
// Message thread (the saves run on the caller's thread).
namespace sample_map_file_command_actions
{
struct FolderSaveTarget
{
    int regionIndex = -1;
    juce::File file;
};

// Every file a region reads its audio from: its filePath and, along its source
// descriptor and the descriptor's parents, each source file and cache file. Empty
// paths and paths that aren't absolute are left out.
juce::Array<juce::File> filesReadByRegion (const SampleMapRegion& region);

// What a save into a folder does with files already there that the map doesn't read.
enum class ExistingFolderFiles
{
    replace, // they are written over (after the user agreed)
    keepThem // they are left alone: the region gets a numbered name instead
};

// Where each selected region (valid index, each index once, in selection order) is
// written in `folder`: under the file name of its filePath (else its name, else
// "Sample"). A name that an earlier region of this save already takes (ignoring case,
// as layer names are compared), that names a file any region of `regions` reads, that
// names a folder, or (with keepThem) that names anything already in the folder, gets
// " 2", " 3", ... before its extension. So no two regions share a target and no source
// is overwritten.
juce::Array<FolderSaveTarget> planFolderSaveTargets (const SampleMapRegionList& regions,
                                                     const juce::Array<int>& selectedIndices,
                                                     const juce::File& folder,
                                                     ExistingFolderFiles existing = ExistingFolderFiles::replace);

// The planned targets that a save would write over: a file (or a link) is already
// there. In plan order.
juce::Array<juce::File> targetsThatExist (const juce::Array<FolderSaveTarget>& targets);

// The question before such a save: the names of the files (at most 10, then how many
// more), then whether to replace them.
juce::String replaceExistingFilesQuestion (const juce::File& folder, const juce::Array<juce::File>& existing);

// Writes one region to a file: (region, target, error). True when written; on false the
// error holds one sentence. The editor passes its saveRegionToFile.
using SaveRegionFunction = std::function<bool (const SampleMapRegion& region, const juce::File& target, juce::String& error)>;

struct FolderSaveResult
{
    juce::Array<juce::File> written; // in save order
    juce::String error;              // the first failure; empty when every save succeeded

    bool succeeded() const noexcept { return error.isEmpty(); }
};

// Saves the targets in order (each names an index of `regions`) and stops at the first
// failure. A failure without a sentence of its own reads "Couldn't save <file name>.".
FolderSaveResult saveRegionsToFolder (const SampleMapRegionList& regions,
                                      const juce::Array<FolderSaveTarget>& targets,
                                      const SaveRegionFunction& saveRegion);

// The same for the targets planned with files already in the folder replaced.
FolderSaveResult saveRegionsToFolder (const SampleMapRegionList& regions,
                                      const juce::Array<int>& selectedIndices,
                                      const juce::File& folder,
                                      const SaveRegionFunction& saveRegion);
} // namespace sample_map_file_command_actions
