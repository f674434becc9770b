/*
 * Saves selected regions into a folder in two stages: planning gives each region a file name that
 * is free, and saving then passes each planned pair to a callback that writes the file. Between
 * the two, a caller can look up which targets exist and build the question to put to the user. A
 * plan refers to regions by index, so the list must not be reordered or shortened before the save.
 * Planning only looks at the disk; writing is left to the callback.
 */
#include "model/SampleMapFolderSave.h"
#include "model/SampleMapRegionList.h"

#include "model/SampleMapSourceHelpers.h"

#include <algorithm>
#include <set>

namespace sample_map_file_command_actions
{
namespace
{
void addIfAbsolute (juce::Array<juce::File>& files, const juce::String& path)
{
    if (juce::File::isAbsolutePath (path))
        files.addIfNotAlreadyThere (juce::File (path));
}

// The last path component of a text, or empty when that names no file of a folder.
juce::String usableFileName (const juce::String& path)
{
    // Text without a slash is taken whole, and text ending in one gives an empty name. "." and
    // ".." are refused because they would lead to the folder itself or its parent.
    const auto name = path.fromLastOccurrenceOf ("/", false, false);
    return name.trim().isEmpty() || name == "." || name == ".." ? juce::String() : name;
}

// Falls back from the file path to the region's name and then to a fixed word, so the result is
// never empty.
juce::String baseFileName (const SampleMapRegion& region)
{
    if (auto name = usableFileName (region.filePath); name.isNotEmpty())
        return name;

    if (auto name = usableFileName (region.name); name.isNotEmpty())
        return name;

    return "Sample";
}

juce::String numberedName (const juce::String& fileName, int number)
{
    // Only the last dot counts: "kick.v1.wav" with 2 becomes "kick.v1 2.wav", and ".kick" becomes
    // ".kick 2".
    const auto dot = fileName.lastIndexOfChar ('.');

    // A leading dot starts a hidden name, not an extension.
    if (dot <= 0)
        return fileName + " " + juce::String (number);

    return fileName.substring (0, dot) + " " + juce::String (number) + fileName.substring (dot);
}
} // namespace

juce::Array<juce::File> filesReadByRegion (const SampleMapRegion& region)
{
    juce::Array<juce::File> files;
    addIfAbsolute (files, region.filePath);

    const SampleMapSourceDescriptor* descriptor = &region.source;

    // The region's own descriptor is depth 0, so up to maxParentChainDepth parents follow it. The
    // bound also ends the walk on a chain that loops.
    for (int depth = 0; descriptor != nullptr && depth <= sample_map_source_helpers::maxParentChainDepth; ++depth)
    {
        addIfAbsolute (files, descriptor->sourceFilePath);
        addIfAbsolute (files, descriptor->cacheFilePath);
        descriptor = descriptor->parent.get();
    }

    return files;
}

juce::Array<FolderSaveTarget> planFolderSaveTargets (const SampleMapRegionList& regions,
                                                     const juce::Array<int>& selectedIndices,
                                                     const juce::File& folder,
                                                     ExistingFolderFiles existing)
{
    // Full paths compared ignoring case: no two targets differ only in case, so the
    // save means the same on a file system that ignores it.
    std::set<juce::String> unavailable;

    // Covers every region, not just the selected ones: a save over a file that another region
    // reads would replace that region's audio.
    for (const auto& region : regions)
        for (const auto& file : filesReadByRegion (region))
            unavailable.insert (file.getFullPathName().toLowerCase());

    const auto isTaken = [&] (const juce::File& target)
    {
        // A folder can't be replaced by a file, so it counts as taken whichever mode is chosen.
        if (unavailable.count (target.getFullPathName().toLowerCase()) != 0 || target.isDirectory())
            return true;

        // exists() follows a link, so one whose target is gone needs the second test.
        return existing == ExistingFolderFiles::keepThem && (target.exists() || target.isSymbolicLink());
    };

    juce::Array<FolderSaveTarget> targets;
    juce::Array<int> seen;

    for (const int index : selectedIndices)
    {
        // With three regions, a selection of 2, 2, 5, 0 plans 2 and 0, in that order.
        if (! juce::isPositiveAndBelow (index, regions.size()) || seen.contains (index))
            continue;

        seen.add (index);
        const auto name = baseFileName (regions.getReference (index));
        auto target = folder.getChildFile (name);

        // Numbers are added to the original name, giving "kick 2.wav" and then "kick 3.wav", not
        // "kick 2 3.wav".
        for (int number = 2; isTaken (target); ++number)
            target = folder.getChildFile (numberedName (name, number));

        // Reserves the name for the rest of the plan, so two regions with the same file name get
        // different targets.
        unavailable.insert (target.getFullPathName().toLowerCase());
        targets.add ({ index, target });
    }

    return targets;
}

juce::Array<juce::File> targetsThatExist (const juce::Array<FolderSaveTarget>& targets)
{
    juce::Array<juce::File> found;

    for (const auto& target : targets)
        if (target.file.exists() || target.file.isSymbolicLink())
            found.add (target.file);

    return found;
}

juce::String replaceExistingFilesQuestion (const juce::File& folder, const juce::Array<juce::File>& existing)
{
    constexpr int listed = 10;
    juce::String text = existing.size() == 1 ? "This file already exists in " + folder.getFileName() + ":\n"
                                             : "These files already exist in " + folder.getFileName() + ":\n";

    for (int i = 0; i < std::min (listed, existing.size()); ++i)
        text << existing.getReference (i).getFileName() << "\n";

    // Twelve files show ten names and "and 2 more."; exactly ten show no such line.
    if (existing.size() > listed)
        text << "and " << juce::String (existing.size() - listed) << " more.\n";

    text << "\n"
         << (existing.size() == 1 ? "Do you want to replace it, or keep it and save the sample under a new name?"
                                  : "Do you want to replace them, or keep them and save the samples under new names?");
    return text;
}

FolderSaveResult saveRegionsToFolder (const SampleMapRegionList& regions,
                                      const juce::Array<FolderSaveTarget>& targets,
                                      const SaveRegionFunction& saveRegion)
{
    FolderSaveResult result;

    for (const auto& target : targets)
    {
        if (! juce::isPositiveAndBelow (target.regionIndex, regions.size()))
            continue;

        juce::String error;

        if (! saveRegion || ! saveRegion (regions.getReference (target.regionIndex), target.file, error))
        {
            // The first failure ends the save. If the second of three targets fails, written holds
            // the first and the third is not tried. A missing callback counts as a failure too.
            result.error = error.isNotEmpty() ? error : "Couldn't save " + target.file.getFileName() + ".";
            return result;
        }

        result.written.add (target.file);
    }

    return result;
}

FolderSaveResult saveRegionsToFolder (const SampleMapRegionList& regions,
                                      const juce::Array<int>& selectedIndices,
                                      const juce::File& folder,
                                      const SaveRegionFunction& saveRegion)
{
    return saveRegionsToFolder (regions, planFolderSaveTargets (regions, selectedIndices, folder), saveRegion);
}
} // namespace sample_map_file_command_actions
