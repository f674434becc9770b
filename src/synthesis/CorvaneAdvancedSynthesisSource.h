#pragma once

#include "model/SampleMapRegionList.h"
#include "model/SampleMapSourceDescriptor.h"
#include "model/WaveformClipPoints.h"

#include <juce_core/juce_core.h>

#include <optional>
#include <utility>

// The front of advanced synthesis that works on the map's values: how far a region
// may expand around its root key, the name its neighbours are named after, and the
// one plain audio file a pitch-shift job reads for it. Message thread (preparation
// writes into the imported-audio cache).
namespace sample_map_view_transform_loop_detail
{
// How far the region at `index` may expand: {maxDown, maxUp}, each 0..12. Only regions
// of its layer count: a selected one shares the keys between the two roots (the
// middle key goes to the lower root), an unselected one blocks the keys it covers.
// Empty with `error` set when the region may not expand; empty without an error when
// `index` is not a valid index.
std::optional<std::pair<int, int>> getAdvancedSynthesisBoundsForRegion (const SampleMapRegionList& regions,
                                                                        const juce::Array<int>& selectedIndices,
                                                                        int index,
                                                                        juce::String& error);

// The name generated samples are named after: the trimmed name without its last
// extension (a leading dot stays), or the file's name without extension.
juce::String getAdvancedSynthesisDisplayName (const SampleMapRegion& region);

struct PreparedAdvancedSynthesisSource
{
    juce::File sourceFile;         // the region's file, or the slice of its edited clip range
    juce::File renderedSourceFile; // what the job reads
    juce::String outputDirectory;  // the advanced-synthesis folder of the primary source file
    juce::String outputStem;
    SampleMapSourceDescriptor sourceDescriptor;
    std::optional<WaveformClipPoints> clipPoints; // read from renderedSourceFile's metadata
};

// The stem for a display name, root and source id: base "_r" root ["_" id].
juce::String makeAdvancedSynthesisStem (const SampleMapRegion& region, const juce::String& displayName,
                                        const juce::String& sourceId);

// Renders what the region plays into one file when it can't be read directly (an
// edited clip range becomes a cached slice first). False with one sentence in `error`
// when a file could not be rendered or a slice not read back.
bool prepareRegionForAdvancedSynthesis (const SampleMapRegion& region,
                                        const juce::String& displayName,
                                        PreparedAdvancedSynthesisSource& prepared,
                                        juce::String& error);
} // namespace sample_map_view_transform_loop_detail
