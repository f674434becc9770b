/*
 * Finds the frames where sound sets in after near silence. A range from clipRange can be cut down
 * by narrowToSelection and passed to detectTransientMarkersThresholdGate, which runs
 * detectThresholdGate on the region's audio; mergeMarkers joins two marker lists. The functions
 * share no state, and both range ends are inclusive.
 */
#include "transforms/TransientDetector.h"

#include <algorithm>
#include <cmath>

namespace sample_map_transient_operations
{
FrameRange clipRange (const SampleMapRegion& region) noexcept
{
    const auto& points = region.clipPointsOverride.has_value() ? region.clipPointsOverride : region.sourceClipPoints;
    if (points.has_value())
        return { (int64_t) points->sampleStart, (int64_t) points->sampleEnd };
    const int64_t frames = region.sampleData != nullptr ? region.sampleData->getNumFrames() : 0;
    return { 0, std::max<int64_t> (frames - 1, 0) };
}

FrameRange narrowToSelection (FrameRange range, int64_t selectionStart, int64_t selectionEnd) noexcept
{
    if (selectionStart < 0 || selectionEnd < 0 || selectionStart == selectionEnd)
        return range;
    const auto low = std::min (selectionStart, selectionEnd), high = std::max (selectionStart, selectionEnd);
    const auto lowest = std::min (range.start, range.end);
    FrameRange narrowed;
    // Range 100..500 with a selection from 700 to 50 stays 100..500; a selection of 600..700 gives
    // 500..500, which the detector finds too short. The max in each upper bound keeps std::clamp
    // valid when range.end lies before the start.
    narrowed.start = std::clamp (low, lowest, std::max (range.start, range.end));
    narrowed.end = std::clamp (high, narrowed.start, std::max (range.end, narrowed.start));
    return narrowed;
}

juce::Array<int64_t> detectThresholdGate (const SampleMapSampleData* data, int sampleRate, int64_t start, int64_t end,
                                          double thresholdDbfs, double gateTimeMs)
{
    juce::Array<int64_t> markers;
    if (data == nullptr || ! data->holdsFrames())
        return markers;

    const int64_t last = data->getNumFrames() - 1;
    start = std::clamp<int64_t> (start, 0, last);
    end = std::clamp<int64_t> (end, start, last);
    if (end - start <= 7)
        return markers;

    const double rate = std::max (sampleRate, 1);
    // std::clamp would let a NaN through, so non-finite input takes the default; infinity does
    // too, not the nearer limit.
    const double db = std::isfinite (thresholdDbfs) ? std::clamp (thresholdDbfs, minimumThresholdDbfs, maximumThresholdDbfs)
                                                    : defaultThresholdDbfs;
    const float threshold = std::pow (10.0f, (float) db / 20.0f);
    const float quietLevel = 0.5f * threshold;
    const double gateMs = std::isfinite (gateTimeMs) ? std::clamp (gateTimeMs, minimumGateTimeMs, maximumGateTimeMs)
                                                     : defaultGateTimeMs;
    const int64_t gate = std::max<int64_t> (std::llround (gateMs * rate * 0.001), 1);
    // At 44100 Hz and 350 ms, gate is 15435 frames and hold is 441.
    const int64_t hold = std::clamp<int64_t> (std::llround (rate * 0.01), 1, gate);

    const int channels = data->getNumChannels();
    int64_t quietRun = 0;
    bool armed = false;
    // Far enough back that the gate cannot block the first onset.
    int64_t lastMarker = start - gate - 1;
    for (int64_t j = start; j <= end; ++j)
    {
        float level = 0.0f;
        for (int c = 0; c < channels; ++c)
            if (j < data->getNumFrames (c))
                level = std::max (level, std::abs (data->sampleAt (c, j)));

        if (level <= quietLevel)
        {
            if (++quietRun >= hold)
                armed = true;
        }
        else if (armed && level >= threshold)
        {
            // A hit inside the gate adds no marker but still disarms, so a new quiet stretch must
            // come first. lastMarker stays put, so the gate runs from the last accepted onset.
            if (j - lastMarker >= gate && j > start)
            {
                if (markers.isEmpty() || markers.getLast() != j)
                    markers.add (j);
                lastMarker = j;
            }
            quietRun = 0;
            armed = false;
        }
        else
        {
            // A level between the two limits restarts the quiet count but keeps the arming, so a
            // slow rise still triggers.
            quietRun = 0;
        }
    }
    return markers;
}

juce::Array<int64_t> detectTransientMarkersThresholdGate (const SampleMapRegion& region, int64_t start, int64_t end,
                                                          double thresholdDbfs, double gateTimeMs)
{
    return detectThresholdGate (region.sampleData.get(), region.sampleRate, start, end, thresholdDbfs, gateTimeMs);
}

juce::Array<int64_t> mergeMarkers (const juce::Array<int64_t>& existing, const juce::Array<int64_t>& found)
{
    auto merged = existing;
    merged.addArray (found);
    std::sort (merged.begin(), merged.end());
    // std::unique drops only neighbouring repeats, hence the sort. 100, 300 joined with 300, 200
    // keeps 100, 200, 300 and cuts the tail from index 3.
    merged.removeRange ((int) (std::unique (merged.begin(), merged.end()) - merged.begin()), merged.size());
    return merged;
}
} // namespace sample_map_transient_operations
