#include "model/SampleMapFolderSave.h"

#include "model/SampleMapSourceHelpers.h"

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
    const auto name = path.fromLastOccurrenceOf ("/", false, false);
    return name.trim().isEmpty() || name == "." || name == ".." ? juce::String() : name;
}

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

    for (int depth = 0; descriptor != nullptr && depth <= sample_map_source_helpers::maxParentChainDepth; ++depth)
    {
        addIfAbsolute (files, descriptor->sourceFilePath);
        addIfAbsolute (files, descriptor->cacheFilePath);
        descriptor = descriptor->parent.get();
    }

    return files;
}

juce::Array<FolderSaveTarget> planFolderSaveTargets (const juce::Array<SampleMapRegion>& regions,
                                                     const juce::Array<int>& selectedIndices,
                                                     const juce::File& folder)
{
    // Full paths; they compare as the file system does here, case-sensitively.
    std::set<juce::String> unavailable;

    for (const auto& region : regions)
        for (const auto& file : filesReadByRegion (region))
            unavailable.insert (file.getFullPathName());

    juce::Array<FolderSaveTarget> targets;
    juce::Array<int> seen;

    for (const int index : selectedIndices)
    {
        if (! juce::isPositiveAndBelow (index, regions.size()) || seen.contains (index))
            continue;

        seen.add (index);
        const auto name = baseFileName (regions.getReference (index));
        auto target = folder.getChildFile (name);

        for (int number = 2; unavailable.count (target.getFullPathName()) != 0; ++number)
            target = folder.getChildFile (numberedName (name, number));

        unavailable.insert (target.getFullPathName());
        targets.add ({ index, target });
    }

    return targets;
}

FolderSaveResult saveRegionsToFolder (const juce::Array<SampleMapRegion>& regions,
                                      const juce::Array<int>& selectedIndices,
                                      const juce::File& folder,
                                      const SaveRegionFunction& saveRegion)
{
    FolderSaveResult result;

    for (const auto& target : planFolderSaveTargets (regions, selectedIndices, folder))
    {
        juce::String error;

        if (! saveRegion || ! saveRegion (regions.getReference (target.regionIndex), target.file, error))
        {
            result.error = error.isNotEmpty() ? error : "Couldn't save " + target.file.getFileName() + ".";
            return result;
        }

        result.written.add (target.file);
    }

    return result;
}
} // namespace sample_map_file_command_actions
