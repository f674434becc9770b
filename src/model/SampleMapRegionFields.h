#pragma once

#include "model/SampleMapFieldLimits.h"
#include "model/SampleMapModes.h"

#include <juce_core/juce_core.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>

// The plain saved fields of a region, declared once. The list expands into the
// members of the live region (SampleMapRegion) and of the stored one
// (SampleMapRegionProjectState), into the copy between them, into the project file's
// Region attributes (written in list order, read with the field's default when
// missing) and into the comparisons that decide whether a saved region changed.
//
// X (Type, member, defaultValue, entry, "xmlAttribute")
//   entry: how a value from outside (a project, an instrument file) enters the map;
//          one of sample_map_region_fields::entry below, built on sample_map_limits.
//
// The order is the order of the file's attributes and must not change: a project is
// written byte for byte as before. A new field goes where its attribute should be
// written; old files without the attribute read its default.
//
// Fields of other shapes are written by hand beside each use of the list: the file
// path (written with its relative companion), the source descriptor (an element of
// its own), the two optional clip points (a flag and an element each), the pending
// split markers (a list element), and on the live region alone the sample data and
// the missing-audio record, which are never saved.
#define CORVANE_SAMPLE_MAP_REGION_FIELDS(X)                                                                                                       \
    X (juce::String, name, {}, sample_map_region_fields::entry::asRead(), "name")                                                                 \
    X (int, layerId, sample_map_region_fields::firstLayerId, sample_map_region_fields::entry::asRead(), "layerId")                                \
    X (int, lowNote, sample_map_limits::note.defaultValue, sample_map_region_fields::entry::clamped (sample_map_limits::note), "lowNote")         \
    X (int, highNote, sample_map_limits::note.defaultValue, sample_map_region_fields::entry::clamped (sample_map_limits::note), "highNote")       \
    X (int, lowVelocity, sample_map_limits::velocity.defaultValue, sample_map_region_fields::entry::clamped (sample_map_limits::velocity),        \
       "lowVelocity")                                                                                                                             \
    X (int, highVelocity, sample_map_limits::velocity.maximum, sample_map_region_fields::entry::clamped (sample_map_limits::velocity),            \
       "highVelocity")                                                                                                                            \
    X (int, rootNote, sample_map_limits::note.defaultValue, sample_map_region_fields::entry::clamped (sample_map_limits::note), "rootNote")       \
    X (int, tune, sample_map_limits::tune.defaultValue, sample_map_region_fields::entry::clamped (sample_map_limits::tune), "tune")               \
    X (int, fineTune, sample_map_limits::fineTuneCents.defaultValue, sample_map_region_fields::entry::clamped (sample_map_limits::fineTuneCents), \
       "fineTune")                                                                                                                                \
    X (int, pitchCorrectionCents, sample_map_limits::pitchCorrection.defaultValue,                                                                \
       sample_map_region_fields::entry::clamped (sample_map_limits::pitchCorrection), "pitchCorrectionCents")                                     \
    X (bool, pitchCorrectionEnabled, false, sample_map_region_fields::entry::asRead(), "pitchCorrectionEnabled")                                  \
    X (int, volume, sample_map_limits::volume.defaultValue, sample_map_region_fields::entry::clamped (sample_map_limits::volume), "volume")       \
    X (int, pan, sample_map_limits::pan.defaultValue, sample_map_region_fields::entry::clamped (sample_map_limits::pan), "pan")                   \
    X (int, crossfadeCurveId, sample_map_limits::crossfadeCurveId.defaultValue,                                                                   \
       sample_map_region_fields::entry::containedOr (sample_map_limits::crossfadeCurveId, sample_map_limits::unknownCrossfadeCurveId),            \
       "crossfadeCurveId")                                                                                                                        \
    X (int, crossfadeHiCutStartHz, sample_map_limits::hiCutStartHz.defaultValue,                                                                  \
       sample_map_region_fields::entry::clamped (sample_map_limits::hiCutStartHz), "crossfadeHiCutStartHz")                                       \
    X (int, crossfadeHiCutCurveMode, sample_map_limits::hiCutCurveMode.defaultValue,                                                              \
       sample_map_region_fields::entry::containedOrDefault (sample_map_limits::hiCutCurveMode), "crossfadeHiCutCurveMode")                        \
    X (int, crossfadeHiCutCurve, sample_map_limits::hiCutCurve.defaultValue,                                                                      \
       sample_map_region_fields::entry::clamped (sample_map_limits::hiCutCurve), "crossfadeHiCutCurve")                                           \
    X (int, loopModeId, sample_map_limits::loopModeId.defaultValue,                                                                               \
       sample_map_region_fields::entry::containedOrDefault (sample_map_limits::loopModeId), "loopModeId")                                         \
    X (int, channelModeId, sample_map_limits::channelModeId.defaultValue,                                                                         \
       sample_map_region_fields::entry::containedOrDefault (sample_map_limits::channelModeId), "channelModeId")                                   \
    X (int, normalizeModeId, sample_map_limits::normalizeModeId.defaultValue,                                                                     \
       sample_map_region_fields::entry::containedOrDefault (sample_map_limits::normalizeModeId), "normalizeModeId")                               \
    X (int, normalizeTargetTenthDbfs, sample_map_limits::normalizeTargetTenthDbfs.defaultValue,                                                   \
       sample_map_region_fields::entry::clamped (sample_map_limits::normalizeTargetTenthDbfs), "normalizeTargetTenthDbfs")                        \
    X (float, normalizeGainDb, sample_map_limits::regionGainDb.defaultValue,                                                                      \
       sample_map_region_fields::entry::finiteClamped (sample_map_limits::regionGainDb), "normalizeGainDb")                                       \
    X (float, processGainDb, sample_map_limits::regionGainDb.defaultValue,                                                                        \
       sample_map_region_fields::entry::finiteClamped (sample_map_limits::regionGainDb), "processGainDb")                                         \
    X (int, sampleRate, sample_map_limits::sampleRate.defaultValue, sample_map_region_fields::entry::storedSampleRate(), "sampleRate")            \
    X (int, sourceNumChannels, sample_map_limits::sourceNumChannels.defaultValue,                                                                 \
       sample_map_region_fields::entry::clamped (sample_map_limits::sourceNumChannels), "sourceNumChannels")                                      \
    X (bool, cameFromMetadata, false, sample_map_region_fields::entry::asRead(), "cameFromMetadata")

// One member declaration for each field of the list, with its default.
#define CORVANE_SAMPLE_MAP_REGION_FIELD_MEMBER(Type, member, defaultValue, entry, xmlAttribute) Type member = defaultValue;

namespace sample_map_region_fields
{
// The id a region is given when nothing names its layer.
inline constexpr int firstLayerId = 1;

// How a value enters the map. Each rule brings a value into what its field can hold,
// in place; values already inside are left alone.
namespace entry
{
// Taken as read (texts, flags, layer ids: a layer id that names no layer is settled
// where the layers are known).
struct AsRead
{
    template <typename T>
    constexpr void enter (T&) const noexcept
    {
    }
};

// Limited to the range.
template <typename T>
struct Clamped
{
    sample_map_limits::Range<T> range;
    constexpr void enter (T& value) const noexcept { value = range.clamp (value); }
};

// For ids, where a value between two ids means nothing: kept when it is one of the
// range's ids, else `fallback`.
struct ContainedOr
{
    sample_map_limits::Range<int> range;
    int fallback;
    constexpr void enter (int& value) const noexcept { value = range.contains (value) ? value : fallback; }
};

// A gain: a value that is not a finite number becomes the default, then it is limited
// to the range.
struct FiniteClamped
{
    sample_map_limits::Range<float> range;
    void enter (float& value) const noexcept { value = range.clamp (std::isfinite (value) ? value : range.defaultValue); }
};

// A stored sample rate: below 1 means "the audio's own rate" and is kept as 0 (see
// sample_map_limits::sampleRate); above the range it is limited to the highest rate.
struct StoredSampleRate
{
    constexpr void enter (int& value) const noexcept
    {
        value = value < sample_map_limits::sampleRate.minimum ? 0 : std::min (value, sample_map_limits::sampleRate.maximum);
    }
};

constexpr AsRead asRead() noexcept { return {}; }
template <typename T>
constexpr Clamped<T> clamped (sample_map_limits::Range<T> range) noexcept
{
    return { range };
}
constexpr ContainedOr containedOr (sample_map_limits::Range<int> range, int fallback) noexcept { return { range, fallback }; }
constexpr ContainedOr containedOrDefault (sample_map_limits::Range<int> range) noexcept { return { range, range.defaultValue }; }
constexpr FiniteClamped finiteClamped (sample_map_limits::Range<float> range) noexcept { return { range }; }
constexpr StoredSampleRate storedSampleRate() noexcept { return {}; }
} // namespace entry

// Listed fields compared: reals bit for bit (so 0.0 and -0.0, which are written
// differently, differ), everything else by value.
inline bool sameValue (float a, float b) noexcept { return std::bit_cast<std::uint32_t> (a) == std::bit_cast<std::uint32_t> (b); }
inline bool sameValue (int a, int b) noexcept { return a == b; }
inline bool sameValue (bool a, bool b) noexcept { return a == b; }
inline bool sameValue (const juce::String& a, const juce::String& b) noexcept { return a == b; }

// Every listed field copied from one region form to the other (or the same form).
template <typename From, typename To>
void copyListed (const From& from, To& to)
{
#define CORVANE_SAMPLE_MAP_REGION_FIELD_COPY(Type, member, defaultValue, entry, xmlAttribute) to.member = from.member;
    CORVANE_SAMPLE_MAP_REGION_FIELDS (CORVANE_SAMPLE_MAP_REGION_FIELD_COPY)
#undef CORVANE_SAMPLE_MAP_REGION_FIELD_COPY
}

// Every listed field of the two equal (sameValue).
template <typename A, typename B>
bool sameListed (const A& a, const B& b) noexcept
{
#define CORVANE_SAMPLE_MAP_REGION_FIELD_SAME(Type, member, defaultValue, entry, xmlAttribute) &&sameValue (a.member, b.member)
    return true CORVANE_SAMPLE_MAP_REGION_FIELDS (CORVANE_SAMPLE_MAP_REGION_FIELD_SAME);
#undef CORVANE_SAMPLE_MAP_REGION_FIELD_SAME
}

// Every listed field brought in by its entry rule. Relations between fields (a key or
// velocity range whose ends are swapped) are settled by the caller.
template <typename Region>
void enterListed (Region& region) noexcept
{
#define CORVANE_SAMPLE_MAP_REGION_FIELD_ENTER(Type, member, defaultValue, entry, xmlAttribute) entry.enter (region.member);
    CORVANE_SAMPLE_MAP_REGION_FIELDS (CORVANE_SAMPLE_MAP_REGION_FIELD_ENTER)
#undef CORVANE_SAMPLE_MAP_REGION_FIELD_ENTER
}
} // namespace sample_map_region_fields
