/*
 * Finds the region an arrow key moves to in one pass over the region list. selectAdjacentRegion
 * drops regions that are hidden, not wholly on the requested side or refused by the filter, and
 * rates the others with Score, keeping the best so far. The direction decides which of keys and
 * velocities is measured along the move; gapBetween and centreDistance compare the other axis.
 */
#include "model/SampleMapEditOperations.h"
#include "model/SampleMapRegionList.h"

#include <cmath>
#include <unordered_set>

namespace sample_map_edit_operations
{
namespace
{
// Both ends are inclusive, so neighbours such as 60-64 and 65-70 have a gap of 1, and 0 means a
// shared value.
struct Range
{
    int low;
    int high;
};

// 0 when the ranges overlap, else the distance from one range's end to the other's start.
int gapBetween (Range a, Range b) noexcept
{
    if (b.high < a.low)
        return a.low - b.high;
    if (b.low > a.high)
        return b.low - a.high;
    return 0;
}

float centreDistance (Range a, Range b) noexcept
{
    const float centreA = static_cast<float> (a.low + a.high) * 0.5f;
    const float centreB = static_cast<float> (b.low + b.high) * 0.5f;
    return std::abs (centreA - centreB);
}

struct Score
{
    bool overlapsOtherAxis;
    int gapAlong;
    int gapAcross;
    float centreDistance;

    // The first field that differs decides. Equal scores return false, which lets the earlier
    // region keep its place.
    bool beats (const Score& other) const noexcept
    {
        if (overlapsOtherAxis != other.overlapsOtherAxis)
            return overlapsOtherAxis;
        if (gapAlong != other.gapAlong)
            return gapAlong < other.gapAlong;
        if (gapAcross != other.gapAcross)
            return gapAcross < other.gapAcross;
        return centreDistance < other.centreDistance;
    }
};
} // namespace

bool selectAdjacentRegion (const SampleMapRegionList& regions,
                           const juce::Array<int>& shownLayerIds,
                           int currentIndex,
                           int dx,
                           int dy,
                           const RegionCandidateFilter& isCandidate,
                           int& result)
{
    // Comes before result is touched, so an invalid index leaves the caller's value alone.
    if (! juce::isPositiveAndBelow (currentIndex, regions.size()))
        return false;

    result = -1;

    const bool horizontal = dx != 0;
    if (! horizontal && dy == 0)
        return false;

    const auto& current = regions.getReference (currentIndex);
    const Range currentKeys { current.lowNote, current.highNote };
    const Range currentVelocities { current.lowVelocity, current.highVelocity };

    int bestIndex = -1;
    Score bestScore {};
    // Looked up once per candidate: a set, so that many shown layers cost no more than a few.
    const std::unordered_set<int> shown (shownLayerIds.begin(), shownLayerIds.end());

    for (int index = 0; index < regions.size(); ++index)
    {
        if (index == currentIndex)
            continue;

        const auto& candidate = regions.getReference (index);
        if (shown.count (candidate.layerId) == 0)
            continue;

        const Range keys { candidate.lowNote, candidate.highNote };
        const Range velocities { candidate.lowVelocity, candidate.highVelocity };

        int gapAlong = 0;
        if (horizontal)
        {
            // From keys 60-64 going right, a region at 65-70 has gap 1, while one at 64-70 shares
            // key 64 and is skipped.
            if (dx < 0 && keys.high < currentKeys.low)
                gapAlong = currentKeys.low - keys.high;
            else if (dx > 0 && keys.low > currentKeys.high)
                gapAlong = keys.low - currentKeys.high;
            else
                continue;
        }
        else
        {
            if (dy > 0 && velocities.low > currentVelocities.high)
                gapAlong = velocities.low - currentVelocities.high;
            else if (dy < 0 && velocities.high < currentVelocities.low)
                gapAlong = currentVelocities.low - velocities.high;
            else
                continue;
        }

        // Asked last, so the filter is called only for shown regions on the requested side.
        if (isCandidate && ! isCandidate (index, candidate))
            continue;

        const Range currentAcross = horizontal ? currentVelocities : currentKeys;
        const Range candidateAcross = horizontal ? velocities : keys;
        const int gapAcross = gapBetween (currentAcross, candidateAcross);
        const Score score { gapAcross == 0, gapAlong, gapAcross, centreDistance (currentAcross, candidateAcross) };

        // The bestIndex test takes the first candidate outright, so the zeroed bestScore is never
        // compared.
        if (bestIndex < 0 || score.beats (bestScore))
        {
            bestIndex = index;
            bestScore = score;
        }
    }

    result = bestIndex;
    return bestIndex >= 0;
}
} // namespace sample_map_edit_operations
