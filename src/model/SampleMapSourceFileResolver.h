#pragma once

#include "model/SampleMapRegionProjectState.h"
#include "model/SampleMapSourceDescriptor.h"

#include <juce_core/juce_core.h>

// Which one audio file a region plays from. The export pipeline, the in-place
// rewrite of an imported instrument's SFZ, region saving and the search for missing
// samples all follow this rule, so they agree on it.
//
// An existing file is a path that is not empty, names something on disk and is not a
// folder. A relative path is taken from the working folder. Path comparisons ignore
// letter case.
//
// Any thread: the functions read only their arguments and the file system.
class SampleMapSourceFileResolver
{
public:
    SampleMapSourceFileResolver() = delete;

    // The file for a path text when it is an existing file; otherwise an empty file.
    static juce::File getExistingFile (const juce::String& path);

    // True when `file` is merely the whole source file of a slice (kind 2) or a
    // synthesis result (kind 5), not the derived audio itself: the file is not empty,
    // the descriptor's kind is 2 or 5, and the primary descriptor (reached by
    // following kind 2 and kind 5 parents) has a non-empty source path equal to the
    // file's full path. A damaged chain deeper than
    // sample_map_source_helpers::maxParentChainDepth has no primary and gives false.
    static bool sourceFileIsOnlyPrimarySource (const SampleMapSourceDescriptor& descriptor, const juce::File& file);

    // The file a region with this source and file path plays from, in this order:
    //   1. kinds 2..6: the source's cacheFilePath when it is an existing file;
    //   2. filePath when it is an existing file and not only the primary source;
    //   3. kind 1: the source's sourceFilePath when it is an existing file;
    //   4. otherwise an empty file.
    static juce::File getRegionSourceFile (const SampleMapSourceDescriptor& source, const juce::String& filePath);

    // getRegionSourceFile of a saved region's source and file path.
    static juce::File getProjectRegionSourceFile (const SampleMapRegionProjectState& region);
};
