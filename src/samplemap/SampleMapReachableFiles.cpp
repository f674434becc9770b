/*
 * Walks the undo steps, redo steps, pending instrument step and clipboard in that order and merges
 * their files into one list, reading the document without changing it.
 */
#include "samplemap/SampleMapReachableFiles.h"

#include "document/SampleMapDocument.h"
#include "project/CorvaneSampledAudioCache.h"

#include <unordered_set>

namespace sample_map_reachable_files
{
juce::Array<juce::File> outsideTheMap (const SampleMapDocument& document)
{
    namespace cache = corvane::sampled_audio_cache;
    juce::Array<juce::File> files;
    std::unordered_set<juce::String> seen;
    // insert reports whether the path was new, so a file met in several sources keeps its first
    // position.
    const auto addAll = [&files, &seen] (const juce::Array<juce::File>& more)
    {
        for (const auto& file : more)
            if (seen.insert (file.getFullPathName()).second)
                files.add (file);
    };

    addAll (cache::filesOfSteps (document.getUndoStack()));
    addAll (cache::filesOfSteps (document.getRedoStack()));
    if (const auto& pending = document.getPendingInstrumentStep(); pending.has_value())
        addAll (cache::filesOfRegions (pending->regions));
    addAll (cache::filesOfRegions (document.getClipboard()));
    return files;
}
} // namespace sample_map_reachable_files
