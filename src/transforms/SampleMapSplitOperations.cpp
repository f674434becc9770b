/*
 * Cuts one region into slices between its pending markers and gives each slice its own key. The
 * clip range and markers become a sorted list of cut frames, neighbouring cuts become spans, and
 * each span becomes a copy of the region with narrowed clip points. The input region is left as it
 * is.
 */
#include "transforms/SampleMapSplitOperations.h"

#include "transforms/TransientDetector.h"

#include <algorithm>
#include <vector>

namespace sample_map_split_operations
{
SplitResult splitAtPendingMarkers (const SampleMapRegion& region)
{
    SplitResult result;
    if (region.pendingSplitMarkers.isEmpty())
        return result;

    const auto range = sample_map_transient_operations::clipRange (region);
    std::vector<int64_t> cuts { range.start };
    // A marker on the first frame would cut nothing off, so it is left out; one on the last frame
    // counts.
    for (const auto marker : region.pendingSplitMarkers)
        if (marker > range.start && marker <= range.end)
            cuts.push_back (marker);
    if (cuts.size() == 1)
        return result;
    // The range end is inclusive, so the closing cut lies one past it. Range 0 to 99 with markers
    // 10, 11 and 50 gives cuts 0, 10, 11, 50, 100 and spans 0-9, 11-49 and 50-99 at positions 0, 2
    // and 3.
    cuts.push_back (range.end + 1);
    std::sort (cuts.begin(), cuts.end());
    cuts.erase (std::unique (cuts.begin(), cuts.end()), cuts.end());

    // The spans that become pieces, with their positions along the range.
    struct Span
    {
        int64_t first, last;
        int position;
    };
    std::vector<Span> spans;
    for (size_t k = 0; k + 1 < cuts.size(); ++k)
        if (cuts[k + 1] - cuts[k] > 1)
            spans.push_back ({ cuts[k], cuts[k + 1] - 1, (int) k });
    if (spans.empty())
        return result;
    if ((int) spans.size() > maximumPieces)
    {
        result.error = "A region can be split into at most 128 pieces, one for each key, and this one has "
                       + juce::String ((int) spans.size()) + ".";
        return result;
    }

    // Positions skipped by one-frame spans leave their key free, unless that would run
    // out of keys.
    if (spans.back().position > 127)
        for (size_t i = 0; i < spans.size(); ++i)
            spans[i].position = (int) i;
    // With root 126 and a last position of 3, the base drops to 124 and the last piece lands on
    // 127.
    const int base = std::min (std::clamp (region.rootNote, 0, 127), 127 - spans.back().position);

    int number = 0;
    for (const auto& span : spans)
    {
        auto piece = region;
        WaveformClipPoints points;
        points.sampleStart = span.first;
        points.sampleEnd = span.last;
        piece.sourceClipPoints = points;
        piece.clipPointsOverride = points;
        piece.pendingSplitMarkers.clear();
        piece.lowNote = piece.highNote = piece.rootNote = base + span.position;
        piece.lowVelocity = 0;
        piece.highVelocity = 127;
        piece.name = region.name + " " + juce::String (++number);
        result.pieces.add (std::move (piece));
    }
    return result;
}
} // namespace sample_map_split_operations
