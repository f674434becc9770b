/*
 * Moves sample starts or ends to where the sound reaches a threshold. runTrimJob goes through the
 * selected regions of its own copy, loads missing audio and calls trimRegion, which picks the
 * search window, gets the frame from scanForLevel and fits the loop and fades to the new bounds. A
 * false from the progress callback travels back up the same path as `stopped`, then a false
 * return, then `cancelled`. The finished clip points reach the page's list through writeBackTrim,
 * which needs the indices, paths and layers recorded by the job.
 */
#include "samplemap/SampleMapTrim.h"
#include "model/SampleMapRegionList.h"

#include "model/SampleMapFileOperations.h"
#include "samplemap/SampleMapRegionPropertiesEdits.h"

#include <algorithm>
#include <cmath>

namespace sample_map_region_properties_operations
{
namespace
{
// The first frame of [from, to] (ascending) at which one channel reaches the
// threshold, or -1. `samples` holds the frames from `from` on.
int64_t firstHitUp (const float* samples, int64_t from, int64_t to, float threshold) noexcept
{
    // A threshold of 0 hits at the first frame, even in silence, because the comparison includes
    // equality.
    for (int64_t i = from; i <= to; ++i)
        if (std::abs (samples[i - from]) >= threshold)
            return i;
    return -1;
}

// The last frame of [from, to] (scanning down from `to`) at which one channel reaches
// the threshold, or -1. `samples` holds the frames from `from` on.
int64_t firstHitDown (const float* samples, int64_t from, int64_t to, float threshold) noexcept
{
    for (int64_t i = to; i >= from; --i)
        if (std::abs (samples[i - from]) >= threshold)
            return i;
    return -1;
}

// The frames [from, to] of a channel as floats: in place when the data holds floats,
// else converted into `scratch` (at least to - from + 1 long).
const float* floatsOf (const SampleMapSampleData& data, int channel, int64_t from, int64_t to, std::vector<float>& scratch)
{
    // The in-place pointer leaves `scratch` unused, so it may be empty for float data. A converted
    // block is valid until the next call overwrites `scratch`.
    if (data.encoding == SampleMapSampleData::Encoding::float32)
        return data.channels[(size_t) channel].data() + from;
    data.readFloats (channel, from, to - from + 1, scratch.data());
    return scratch.data();
}

juce::String displayName (const SampleMapRegion& region)
{
    return region.name.isNotEmpty() ? region.name : juce::File (region.filePath).getFileName();
}
} // namespace

float trimThresholdGain (int thresholdDb)
{
    // -60 dB gives 0.001 and -20 dB gives 0.1, while 0 dB is taken as -1 dB, about 0.891.
    const int t = std::min (thresholdDb, -1);
    return t > -100 ? (float) std::pow (10.0, (double) t / 20.0) : 0.0f;
}

int64_t scanForLevel (const SampleMapSampleData& data, int64_t first, int64_t last, float threshold,
                      const std::function<bool (int64_t)>& shouldContinue, bool& stopped)
{
    stopped = false;
    // Equal ends count as an upward scan of one frame.
    const bool down = first > last;
    std::vector<float> scratch (data.encoding == SampleMapSampleData::Encoding::float32 ? 0 : (size_t) trimScanBlockFrames);
    const int64_t total = (down ? first - last : last - first) + 1;

    for (int64_t done = 0; done < total; done += trimScanBlockFrames)
    {
        // The first block runs without asking, so a range of up to 65536 frames never calls back.
        // A stopped scan also returns -1, so callers must look at `stopped` to tell it from a scan
        // without a hit.
        if (done > 0 && shouldContinue && ! shouldContinue (done))
        {
            stopped = true;
            return -1;
        }

        // Scanning down from 100000 to 0 covers 100001 frames: the first block is [34465, 100000],
        // the second has the remaining 34465 frames, [0, 34464].
        const int64_t count = std::min (trimScanBlockFrames, total - done);
        // The block as an ascending range [lo, hi].
        const int64_t lo = down ? first - done - count + 1 : first + done;
        const int64_t hi = lo + count - 1;

        // The best hit over the channels: the earliest going up, the latest going down.
        // Each channel only needs to look where it could still improve on it.
        int64_t best = -1;
        for (int channel = 0; channel < data.getNumChannels(); ++channel)
        {
            // Channels may differ in length, so each is cut off at its own last frame.
            const int64_t size = data.getNumFrames (channel);
            if (down)
            {
                // After a hit at frame 500 going down, the next channel searches from 501 up to
                // the block's top; going up, it would search no further than 499. An empty range
                // means no improvement is possible.
                const int64_t from = best >= 0 ? best + 1 : lo;
                const int64_t to = std::min (hi, size - 1);
                if (from <= to)
                    if (const auto hit = firstHitDown (floatsOf (data, channel, from, to, scratch), from, to, threshold); hit >= 0)
                        best = hit;
            }
            else
            {
                const int64_t to = std::min (best >= 0 ? best - 1 : hi, size - 1);
                if (lo <= to)
                    if (const auto hit = firstHitUp (floatsOf (data, channel, lo, to, scratch), lo, to, threshold); hit >= 0)
                        best = hit;
            }
        }
        // Blocks are visited in scan order, so a hit here beats whatever later blocks hold.
        if (best >= 0)
            return best;
    }
    return -1;
}

bool trimRegion (SampleMapRegion& region, int property, float thresholdGain, bool lowered,
                 const std::function<bool (int64_t)>& shouldContinue)
{
    const auto p = currentClipPoints (region);
    const int64_t S = p.sampleStart, E = p.sampleEnd, LS = p.loopStart, LE = p.loopEnd;
    // The imported bounds, or the current ones when the region has no source clip points. They let
    // a search reach outside an earlier trim.
    const int64_t K = region.sourceClipPoints.has_value() ? region.sourceClipPoints->sampleStart : S;
    const int64_t IE = region.sourceClipPoints.has_value() ? region.sourceClipPoints->sampleEnd : E;
    const int64_t frames = region.sampleData != nullptr ? region.sampleData->getNumFrames() : 0;
    const int64_t F = std::max<int64_t> (frames - 1, 0);
    const bool hasChannels = region.sampleData != nullptr && region.sampleData->getNumChannels() > 0;

    // The threshold applies to the normalised sound.
    float h = thresholdGain;
    // Dividing the threshold by the gain saves scaling every sample: with +20 dB of gain, a
    // threshold of 0.001 becomes 0.0001 on the raw data. A gain of -100 dB or less gives a factor
    // of 0, which is not divided by, and the threshold stays as it is.
    if (region.normalizeModeId != 1)
    {
        const double q = region.normalizeGainDb > -100.0f ? std::pow (10.0, (double) region.normalizeGainDb / 20.0) : 0.0;
        if (q > 1e-6)
            h = (float) (thresholdGain / q);
    }

    int64_t s = S, e = E, ls = LS, le = LE;
    bool stopped = false;

    if (property == trimInProperty)
    {
        // Normally the search begins at the current start, so the start can only move inwards.
        // With `lowered` it begins 1000 frames before the imported start, for example at 4000 for
        // 5000, but not below 0.
        const int64_t from = lowered ? std::max<int64_t> (K - 1000, 0) : S;
        const int64_t a = std::clamp<int64_t> (from, 0, F);
        // The upper end is kept at or above `a`, since scanForLevel would take a smaller second
        // bound as a downward scan.
        const int64_t b = std::clamp<int64_t> (std::max (std::min (E, F), from), a, F);
        int64_t start = S;
        if (! hasChannels)
            start = h <= 0.0f ? a : S;
        else if (const auto hit = scanForLevel (*region.sampleData, a, b, h, shouldContinue, stopped); hit >= 0)
            start = hit;
        // Nothing has been written to the region yet, so a stopped scan leaves it as it was.
        if (stopped)
            return false;

        // The start can't pass the sample end. Negative loop points are kept as they are; others
        // are pushed up to the new start. With a start of 1200, a loop of 800 to 1000 becomes 1200
        // to 1200.
        s = std::clamp<int64_t> (start, 0, std::max<int64_t> (E, 0));
        ls = (LS < 0 || LS > s) ? LS : s;
        le = (LE < 0 || LE > ls) ? LE : ls;
    }
    else
    {
        // The search goes down from the imported end rather than the current one, so a lower
        // threshold can bring back frames that an earlier trim cut. With an imported end of 9000,
        // a current end of 6000 and a start of 100, it covers 9000 down to 100.
        const int64_t from = std::max (std::max<int64_t> (std::min (IE, F), 0), std::max<int64_t> (S, 0));
        const int64_t low = std::min (F, std::max<int64_t> (S, 0));
        const int64_t top = std::min (from, F);
        int64_t end = E;
        if (! hasChannels)
            end = h <= 0.0f ? top : E;
        else if (top >= low)
        {
            if (const auto hit = scanForLevel (*region.sampleData, top, low, h, shouldContinue, stopped); hit >= 0)
                end = hit;
        }
        if (stopped)
            return false;

        // The end can't come before the start. Loop points beyond it are pulled back, the end
        // first because it then bounds the loop start: with a new end of 5000, a loop of 5500 to
        // 7000 becomes 5000 to 5000.
        e = std::max (std::min (end, F), S);
        le = (LE >= 0 && e < LE) ? e : LE;
        const int64_t leForStart = le < 0 ? e : le;
        ls = (LS >= 0 && leForStart < LS) ? leForStart : LS;
    }

    WaveformClipPoints out;
    out.sampleStart = s;
    out.sampleEnd = e;
    out.loopStart = ls;
    out.loopEnd = le;
    // Loop ends are inclusive, so a loop of 100 to 199 allows a crossfade of up to 100 frames.
    // Without a loop the crossfade is dropped.
    const bool hasLoop = ls >= 0 && le >= ls;
    out.crossfadeLength = hasLoop ? std::clamp<int64_t> (p.crossfadeLength, 0, le - ls + 1) : 0;
    const int64_t clip = std::max<int64_t> (e - s, 0);
    out.fadeInLength = std::clamp<int64_t> (p.fadeInLength, 0, clip);
    out.fadeOutLength = std::clamp<int64_t> (p.fadeOutLength, 0, clip);
    region.clipPointsOverride = out;
    return true;
}

ApplyTrimResult runTrimJob (TrimJobInput input, const TrimProgress& progress)
{
    ApplyTrimResult result;
    result.regions = std::move (input.regions);

    if (input.property != trimInProperty && input.property != trimOutProperty)
    {
        result.error = "Unsupported trim operation.";
        return result;
    }

    // Indices outside the list are skipped, and the job fails only when none is left. A repeated
    // index is kept and processed again.
    juce::Array<int> indices;
    for (const int index : input.selection)
        if (juce::isPositiveAndBelow (index, result.regions.size()))
            indices.add (index);
    if (indices.isEmpty())
    {
        result.error = "No valid regions are selected.";
        return result;
    }

    const auto report = [&progress] (double fraction)
    { return ! progress || progress (std::min (fraction, 1.0)); };
    // Asking before the loop lets an early cancel end the job before audio is loaded.
    if (! report (0.0))
    {
        result.cancelled = true;
        return result;
    }

    const float gain = trimThresholdGain (input.thresholdDb);
    const int n = indices.size();
    for (int k = 0; k < n; ++k)
    {
        auto& region = result.regions.getReference (indices[k]);
        // Must be worked out before the load below, after which it can't be known whether the
        // audio was already there.
        const bool loadedHere = region.sampleData == nullptr || region.sampleData->getNumChannels() < 1
                                || region.sampleData->getNumFrames() < 1;
        if (! sample_map_file_operations::ensureRegionSampleDataLoaded (region))
        {
            // One failed load gives up the whole job. `trimmed` is emptied, though the copy in
            // `regions` may already hold changed clip points.
            result.error = "Couldn't load sample data for " + displayName (region) + ".";
            result.trimmed.clear();
            return result;
        }

        // A long file reports, and can be cancelled, every block of frames.
        const int64_t frames = std::max<int64_t> (region.sampleData->getNumFrames(), 1);
        // Each region has an equal share of the progress: halfway through the second of four gives
        // (1 + 0.5) / 4 = 0.375.
        const auto withinRegion = [&] (int64_t scanned)
        {
            return report (((double) k + std::min (1.0, (double) scanned / (double) frames)) / n);
        };

        // A cancel answered to the report after the last region still discards the whole result.
        if (! trimRegion (region, input.property, gain, input.lowered, withinRegion) || ! report ((double) (k + 1) / n))
        {
            result.cancelled = true;
            result.trimmed.clear();
            return result;
        }

        result.trimmed.add ({ indices[k], region.filePath, region.layerId, *region.clipPointsOverride });

        // Only clip points go back to the page, so audio loaded just for the scan is let
        // go at once: a job over many long files holds one of them at a time.
        if (loadedHere)
            region.sampleData.reset();
    }

    result.success = true;
    return result;
}

bool writeBackTrim (SampleMapRegionList& regions, const ApplyTrimResult& result, juce::String& error)
{
    // All entries are checked before the first write, so a mismatch in the last one leaves the
    // earlier regions untouched too.
    for (const auto& trimmed : result.trimmed)
    {
        if (! juce::isPositiveAndBelow (trimmed.index, regions.size())
            || regions.getReference (trimmed.index).filePath != trimmed.filePath
            || regions.getReference (trimmed.index).layerId != trimmed.layerId)
        {
            error = "The sample map changed while trimming, so the trim was not applied.";
            return false;
        }
    }

    for (const auto& trimmed : result.trimmed)
        regions.getReference (trimmed.index).clipPointsOverride = trimmed.clipPoints;
    return true;
}
} // namespace sample_map_region_properties_operations
