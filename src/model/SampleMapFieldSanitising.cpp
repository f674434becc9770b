/*
 * Limits values in place: each sanitise overload takes an object by reference and leaves its
 * numbers within range, with nothing returned to say what changed. Both region overloads run one
 * shared template, which hands the descriptor to its own overload, and then treat their clip
 * points. The playback overload works field by field and makes the limit of one gain depend on the
 * other.
 */
#include "model/SampleMapFieldSanitising.h"

#include "model/SampleMapFieldLimits.h"
#include "model/SampleMapRegionFields.h"

#include <algorithm>
#include <cmath>

namespace sample_map_field_sanitising
{
namespace
{
using namespace sample_map_limits;

// A normalise or process gain at or below this silences the voice (the sampler's rule).
constexpr float silenceDb = -100.0f;

// NaN and both infinities are replaced before the clamp, so +infinity gives the default gain, not
// whatever the upper limit is.
float sanitiseGain (float db) noexcept
{
    return regionGainDb.clamp (finiteOr (db, regionGainDb.defaultValue));
}

void putInOrder (int& low, int& high) noexcept
{
    // Ends of 90 and 40 become 40 and 90, so a reversed range keeps its span; equal ends stay.
    if (low > high)
        std::swap (low, high);
}

// The fields SampleMapRegion and SampleMapRegionProjectState share, by name: each
// listed field by its entry rule, then the ranges put in order and the source.
template <typename Region>
void sanitiseRegionFields (Region& r) noexcept
{
    sample_map_region_fields::enterListed (r);
    putInOrder (r.lowNote, r.highNote);
    putInOrder (r.lowVelocity, r.highVelocity);

    sanitise (r.source);
}

// Curve ids outside the range play and render as the linear curve.
int sanitiseCrossfadeCurveId (int id) noexcept
{
    return crossfadeCurveId.contains (id) ? id : unknownCrossfadeCurveId;
}
} // namespace

float finiteOr (float value, float fallback) noexcept
{
    return std::isfinite (value) ? value : fallback;
}

double finiteOr (double value, double fallback) noexcept
{
    return std::isfinite (value) ? value : fallback;
}

void sanitise (WaveformClipPoints& p) noexcept
{
    const auto position = [] (int64_t frame)
    { return std::clamp<int64_t> (frame, -1, maxSampleFileSamples); };
    const auto length = [] (int64_t frames)
    { return std::clamp<int64_t> (frames, 0, maxSampleFileSamples); };

    // The clip's ends have no "none" value, so their floor is 0: a sampleStart of -5 becomes 0, a
    // loopStart of -5 becomes -1. Start and end are not compared here.
    p.sampleStart = std::clamp<int64_t> (p.sampleStart, 0, maxSampleFileSamples);
    p.sampleEnd = std::clamp<int64_t> (p.sampleEnd, 0, maxSampleFileSamples);
    p.loopStart = position (p.loopStart);
    p.loopEnd = position (p.loopEnd);
    p.crossfadeLength = length (p.crossfadeLength);
    p.fadeInLength = length (p.fadeInLength);
    p.fadeOutLength = length (p.fadeOutLength);
}

void sanitise (SampleMapSourceDescriptor& d) noexcept
{
    sanitise (d.renderClipPoints);
    d.renderChannelModeId = channelModeId.containedOrDefault (d.renderChannelModeId);
    d.renderNormalizeGainDb = sanitiseGain (d.renderNormalizeGainDb);
    d.renderCrossfadeCurveId = sanitiseCrossfadeCurveId (d.renderCrossfadeCurveId);
    d.renderCrossfadeHiCutStartHz = hiCutStartHz.clamp (d.renderCrossfadeHiCutStartHz);
    d.renderCrossfadeHiCutCurveMode = sanitiseHiCutCurveMode (d.renderCrossfadeHiCutCurveMode);
    d.renderCrossfadeHiCutCurve = hiCutCurve.clamp (d.renderCrossfadeHiCutCurve);
    d.recipeRootNote = recipeRootNote.clamp (d.recipeRootNote);
    d.recipeLowVelocity = velocity.clamp (d.recipeLowVelocity);
    d.recipeHighVelocity = velocity.clamp (d.recipeHighVelocity);
    putInOrder (d.recipeLowVelocity, d.recipeHighVelocity);
    d.semitoneOffset = semitoneOffset.clamp (d.semitoneOffset);
}

void sanitise (SampleMapRegionProjectState& region) noexcept
{
    sanitiseRegionFields (region);
    sanitise (region.sourceClipPoints);
    sanitise (region.clipPointsOverride);
}

void sanitise (SampleMapRegion& region) noexcept
{
    sanitiseRegionFields (region);

    // An absent set must stay absent: ensureRegionSampleDataLoaded fills sourceClipPoints from the
    // file only when they are empty.
    if (region.sourceClipPoints.has_value())
        sanitise (*region.sourceClipPoints);

    if (region.clipPointsOverride.has_value())
        sanitise (*region.clipPointsOverride);
}

void sanitise (SampleMapPlaybackRegion& r) noexcept
{
    // A rate below 1, such as the 0 truncateRate gives for a non-finite rate, takes the default
    // instead of the nearest limit.
    r.sampleRate = sampleRate.contains (r.sampleRate) ? r.sampleRate : (r.sampleRate < 1 ? sampleRate.defaultValue : sampleRate.maximum);
    r.rootNote = note.clamp (r.rootNote);
    r.tune = tune.clamp (r.tune);
    r.fineTune = effectiveFineTuneCents.clamp (r.fineTune);
    r.volume = volume.clamp (r.volume);
    r.pan = pan.clamp (r.pan);
    r.crossfadeCurveId = sanitiseCrossfadeCurveId (r.crossfadeCurveId);
    r.crossfadeHiCutStartHz = hiCutStartHz.clamp (r.crossfadeHiCutStartHz);
    r.crossfadeHiCutCurveMode = sanitiseHiCutCurveMode (r.crossfadeHiCutCurveMode);
    r.crossfadeHiCutCurve = hiCutCurve.clamp (r.crossfadeHiCutCurve);
    r.loopModeId = loopModeId.containedOrDefault (r.loopModeId);
    r.envelope = r.envelope.clamped();

    // The process gain carries the layer's tilt, so it may leave the field's own range;
    // the two together stay within what a saved sample holds.
    r.normalizeGainDb = sanitiseGain (r.normalizeGainDb);
    const float process = finiteOr (r.processGainDb, 0.0f);
    // The ceiling needs the normalise gain already limited above: at 6 dB the process gain may
    // reach the maximum less 6, at -6 dB the maximum plus 6. std::clamp requires that ceiling not
    // to lie below silenceDb.
    r.processGainDb = std::clamp (process, silenceDb, regionSaveGainDb.maximum - r.normalizeGainDb);
}
} // namespace sample_map_field_sanitising
