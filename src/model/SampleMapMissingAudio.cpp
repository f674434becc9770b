#include "model/SampleMapMissingAudio.h"
#include "model/SampleMapRegionList.h"

namespace sample_map_missing_audio
{
namespace
{
// The last part of a stored path after its last "/" or "\": projects made on other
// systems keep their separators.
juce::String fileNameOf (const juce::String& path)
{
    return path.substring (juce::jmax (path.lastIndexOfChar ('/'), path.lastIndexOfChar ('\\')) + 1);
}
} // namespace

bool isMissing (const SampleMapRegion& region) noexcept
{
    if (region.missingAudio == nullptr || region.sampleData != nullptr)
        return false;

    const auto& placed = region.missingAudio->placed;
    return region.filePath == placed.filePath && region.source.kind == placed.source.kind
           && region.source.sourceFilePath == placed.source.sourceFilePath
           && region.source.cacheFilePath == placed.source.cacheFilePath && region.source.parent == placed.source.parent;
}

juce::String displayName (const SampleMapRegionProjectState& region)
{
    for (const auto& candidate : { region.name, fileNameOf (region.filePath), region.source.displayName,
                                   fileNameOf (region.source.sourceFilePath) })
        if (candidate.trim().isNotEmpty())
            return candidate;

    return "Unnamed region";
}

juce::StringArray missingRegionNames (const SampleMapRegionList& regions, int firstIndex)
{
    juce::StringArray names;

    for (int i = juce::jmax (0, firstIndex); i < regions.size(); ++i)
        if (const auto& region = regions.getReference (i); isMissing (region))
            names.add (region.name.trim().isNotEmpty() ? region.name : displayName (region.missingAudio->stored));

    return names;
}

juce::String describeMissingRegions (const juce::StringArray& names)
{
    if (names.isEmpty())
        return {};

    const int count = names.size();
    juce::String text = count == 1 ? "This region plays silence because its sample file is missing or is not an audio file: "
                                   : "These regions play silence because their sample files are missing or are not audio files: ";

    const int shown = juce::jmin (count, maximumNamesShown);
    for (int i = 0; i < shown; ++i)
        text << (i > 0 ? ", " : "") << names[i];

    if (count > shown)
        text << " +" << juce::String (count - shown) << " more";

    return text + ".";
}
} // namespace sample_map_missing_audio
