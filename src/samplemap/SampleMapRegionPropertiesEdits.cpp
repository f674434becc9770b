/*
 * Reads and edits the rows of a region's properties, on plain region data. rowValue gives the
 * number a row shows. For a relative edit, clampSharedDelta must first narrow the delta over the
 * whole selection, because applyRowEdit then adds it to a region's note, velocity or clip point
 * without a range check. Edits of frame positions and lengths go through applyClipRow, which
 * writes a full override and leaves the source clip points as they were. The remaining functions
 * switch or clear pitch correction and summarise the selection for the process controls.
 */
#include "samplemap/SampleMapRegionPropertiesEdits.h"
#include "model/SampleMapRegionList.h"

#include "model/SampleMapFieldLimits.h"

#include <algorithm>
#include <limits>

namespace sample_map_region_properties_operations
{
namespace
{
// Frame positions are 64-bit but rows show an int: 3,000,000,000 becomes 2,147,483,647 instead of
// wrapping to a negative number.
int saturate (int64_t value) noexcept
{
    return (int) std::clamp<int64_t> (value, std::numeric_limits<int>::min(), std::numeric_limits<int>::max());
}

// Gives -1 when there is no audio or it has no frames; callers test for a negative result to fall
// back on other limits.
int64_t dataLastFrame (const SampleMapRegion& region) noexcept
{
    const int64_t frames = region.sampleData != nullptr ? region.sampleData->getNumFrames() : 0;
    return frames - 1;
}

// Both ends are inclusive and are distances from the current value, not values themselves.
struct Bounds
{
    int64_t lower = 0, upper = 0;
};

// The range of deltas one region allows for a relative edit of the row; false for rows
// without relative edits.
bool relativeBounds (Property property, const SampleMapRegion& r, Bounds& out)
{
    const auto p = currentClipPoints (r);
    const int64_t start = p.sampleStart, end = p.sampleEnd;
    const int64_t ls = p.loopStart < 0 ? start : p.loopStart;
    const int64_t le = p.loopEnd < 0 ? end : p.loopEnd;

    switch (property)
    {
        case Property::rootKey:
            out = { -r.rootNote, sample_map_limits::note.maximum - r.rootNote };
            return true;
        case Property::highNote:
            out = { r.lowNote - r.highNote, sample_map_limits::note.maximum - r.highNote };
            return true;
        case Property::lowNote:
            // A low note of 48 under a high note of 60 allows -48 to 12: down to note 0, or up
            // until the two meet.
            out = { -r.lowNote, r.highNote - r.lowNote };
            return true;
        case Property::highVel:
            out = { r.lowVelocity - r.highVelocity, sample_map_limits::velocity.maximum - r.highVelocity };
            return true;
        case Property::lowVel:
            out = { -r.lowVelocity, r.highVelocity - r.lowVelocity };
            return true;
        case Property::sampleStart:
            out = { -start, end - start };
            return true;
        case Property::sampleEnd:
        {
            // Without loaded audio the length is unknown, so the current end is the upper limit
            // and the end can only move down.
            const int64_t last = std::max<int64_t> (dataLastFrame (r) >= 0 ? dataLastFrame (r) : end, 0);
            out = { start - end, last - end };
            return true;
        }
        case Property::loopStart:
            out = { start - ls, le - ls };
            return true;
        case Property::loopEnd:
            out = { ls - le, end - le };
            return true;
        default:
            return false;
    }
}

// Works out the new points from a snapshot of the old ones and stores them in one go at the end.
// An absolute sample start or end counts from the imported start, while absolute loop points are
// plain frames; rowValue shows them the same way, so the two must change together.
void applyClipRow (SampleMapRegion& region, Property property, int64_t v, bool relative, int64_t delta)
{
    const auto p = currentClipPoints (region);
    const int64_t S = p.sampleStart, E = p.sampleEnd, LS = p.loopStart, LE = p.loopEnd;
    const int64_t I0 = importedStart (region);
    const int64_t L = lastFrame (region);
    int64_t s = S, e = E, ls = LS, le = LE, x = p.crossfadeLength, fi = p.fadeInLength, fo = p.fadeOutLength;

    switch (property)
    {
        case Property::sampleStart:
            // With an imported start of 1000 and a sample end of 1200, typing 500 asks for frame
            // 1500 and gets 1200. The set loop points are then pushed along so that they don't
            // stay before the new start.
            s = relative ? S + delta : std::max<int64_t> (std::min (I0 + v, E), 0);
            ls = LS < 0 ? LS : std::max (LS, s);
            le = LE < 0 ? LE : std::max (LE, ls);
            break;
        case Property::sampleEnd:
        {
            // The cap at the last frame comes first and the sample start second, so the start wins
            // if the two conflict.
            e = relative ? E + delta : std::max (std::min (I0 + v, L), S);
            // m is the last frame the loop may still reach. Moving the end to 800 with a loop of
            // 900 to 1000 gives m = 800, and both loop points land on 800.
            const int64_t m = LE >= 0 ? std::min (e, LE) : e;
            le = (LE >= 0 && e < LE) ? e : LE;
            ls = (LS >= 0 && LS > m) ? m : LS;
            break;
        }
        case Property::loopStart:
            if (relative)
            {
                // Editing an unset loop start creates a loop: it counts from the sample start, and
                // the loop end becomes a real frame too.
                ls = (LS < 0 ? S : LS) + delta;
                le = std::max (ls, LE < 0 ? E : LE);
            }
            else
            {
                ls = std::max (std::min (v, E), S);
                // A region without a loop end takes the sample end, as the panel shows it.
                le = std::max (ls, LE < 0 ? E : LE);
            }
            break;
        case Property::loopEnd:
        {
            // An unset loop start is fixed at the sample start, so that the edited end has a loop
            // to close.
            const int64_t lsBase = LS < 0 ? S : LS;
            le = relative ? (LE < 0 ? E : LE) + delta : std::max (std::min (v, E), lsBase);
            ls = lsBase;
            break;
        }
        case Property::xfade:
        {
            // Both loop ends count, so a loop of 100 to 199 allows at most 100 frames of
            // crossfade. An unset loop end lies before any start and gives 0.
            const int64_t from = std::max (LS, S);
            x = (v < 0 || LE < from) ? 0 : std::min (v, LE - from + 1);
            break;
        }
        case Property::fadeIn:
            fi = v < 0 ? 0 : std::min (v, std::max<int64_t> (E - S, 0));
            break;
        case Property::fadeOut:
            fo = v < 0 ? 0 : std::min (v, std::max<int64_t> (E - S, 0));
            break;
        default:
            return;
    }

    WaveformClipPoints out;
    out.sampleStart = s;
    out.sampleEnd = e;
    out.loopStart = ls;
    out.loopEnd = le;
    // Lengths are limited again because moving a point can shorten what they fit into: a crossfade
    // of 80 drops to 50 when the loop becomes 100 to 149.
    const bool hasLoop = ls >= 0 && le >= ls;
    out.crossfadeLength = hasLoop ? std::max<int64_t> (0, std::min (x, le - ls + 1)) : 0;
    const int64_t clip = std::max<int64_t> (e - s, 0);
    out.fadeInLength = std::clamp<int64_t> (fi, 0, clip);
    out.fadeOutLength = std::clamp<int64_t> (fo, 0, clip);
    region.clipPointsOverride = out;
}
} // namespace

// The user's override wins over the points from the source, and those win over the whole length of
// the audio. With neither points nor audio, the range is frame 0 to 0.
WaveformClipPoints currentClipPoints (const SampleMapRegion& region)
{
    if (region.clipPointsOverride.has_value())
        return *region.clipPointsOverride;
    if (region.sourceClipPoints.has_value())
        return *region.sourceClipPoints;

    WaveformClipPoints points;
    points.sampleStart = 0;
    points.sampleEnd = std::max<int64_t> (dataLastFrame (region), 0);
    return points;
}

// Read from the source points even when an override exists, so the zero that the sample start and
// end rows count from stays put while the clip is edited.
int64_t importedStart (const SampleMapRegion& region)
{
    return region.sourceClipPoints.has_value() ? region.sourceClipPoints->sampleStart : 0;
}

int64_t importedEnd (const SampleMapRegion& region)
{
    return region.sourceClipPoints.has_value() ? region.sourceClipPoints->sampleEnd : currentClipPoints (region).sampleEnd;
}

// Loaded audio decides; without it the imported end is the best known limit. The result is at
// least 0.
int64_t lastFrame (const SampleMapRegion& region)
{
    const int64_t last = dataLastFrame (region);
    return std::max<int64_t> (last >= 0 ? last : importedEnd (region), 0);
}

// applyRowEdit uses this to choose its path, so a row handled in applyClipRow must be listed here
// too or its edit is refused.
bool isClipRow (Property property) noexcept
{
    switch (property)
    {
        case Property::sampleStart:
        case Property::sampleEnd:
        case Property::loopStart:
        case Property::loopEnd:
        case Property::xfade:
        case Property::fadeIn:
        case Property::fadeOut:
            return true;
        default:
            return false;
    }
}

int rowValue (Property property, const SampleMapRegion& r)
{
    const auto p = currentClipPoints (r);
    switch (property)
    {
        case Property::rootKey:
            return r.rootNote;
        case Property::highNote:
            return r.highNote;
        case Property::lowNote:
            return r.lowNote;
        case Property::highVel:
            return r.highVelocity;
        case Property::lowVel:
            return r.lowVelocity;
        case Property::tune:
            return r.tune;
        case Property::fineTune:
            return sample_map_limits::effectiveFineTune (r.fineTune, r.pitchCorrectionCents, r.pitchCorrectionEnabled);
        case Property::volume:
            return r.volume;
        case Property::pan:
            return r.pan;
        case Property::sampleStart:
            // A clip starting at frame 1500 of a file with an imported start of 1000 shows 500;
            // applyClipRow adds the 1000 back.
            return saturate (p.sampleStart - importedStart (r));
        case Property::sampleEnd:
            return saturate (p.sampleEnd - importedStart (r));
        case Property::loopStart:
            return saturate (std::max<int64_t> (p.loopStart, 0));
        case Property::loopEnd:
            return saturate (p.loopEnd < 0 ? p.sampleEnd : p.loopEnd);
        case Property::xfade:
            return saturate (p.crossfadeLength);
        case Property::fadeIn:
            return saturate (p.fadeInLength);
        case Property::fadeOut:
            return saturate (p.fadeOutLength);
        case Property::filter:
            return sample_map_limits::hiCutStartHz.clamp (r.crossfadeHiCutStartHz);
        case Property::curve:
            return sample_map_limits::hiCutCurve.clamp (r.crossfadeHiCutCurve);
        default:
            return 0;
    }
}

// Intersects the ranges of the selected regions so that all can move by the same amount and keep
// their distances. Low notes of 10 and 40 with a delta of -20 have lower bounds of -10 and -40, so
// both move by -10.
int64_t clampSharedDelta (Property property, int64_t delta, const SampleMapRegionList& regions,
                          const juce::Array<int>& selection)
{
    int64_t lower = std::numeric_limits<int64_t>::min(), upper = std::numeric_limits<int64_t>::max();
    bool any = false;
    for (const int index : selection)
    {
        if (! juce::isPositiveAndBelow (index, regions.size()))
            continue;
        Bounds bounds;
        if (! relativeBounds (property, regions.getReference (index), bounds))
            return 0;
        lower = std::max (lower, bounds.lower);
        upper = std::min (upper, bounds.upper);
        any = true;
    }
    // Without a valid region the limits are still the extremes of the type, and the delta would
    // pass through unchecked.
    if (! any)
        return 0;
    return std::max (std::min (delta, upper), lower);
}

// A relative edit uses delta and an absolute one uses v. The rows from tune onwards have no
// relative form and take v either way. True means that the row was handled, not that a value
// changed.
bool applyRowEdit (SampleMapRegion& r, Property property, int v, bool relative, int64_t delta)
{
    if (isClipRow (property))
    {
        applyClipRow (r, property, v, relative, delta);
        return true;
    }

    const int d = saturate (delta);
    switch (property)
    {
        case Property::rootKey:
            r.rootNote = relative ? r.rootNote + d : sample_map_limits::note.clamp (v);
            return true;
        case Property::highNote:
            // An absolute value stops at the other end of the range instead of crossing it: typing
            // 50 over a low note of 60 gives 60.
            r.highNote = relative ? r.highNote + d : (v < r.lowNote ? r.lowNote : std::min (v, sample_map_limits::note.maximum));
            return true;
        case Property::lowNote:
            r.lowNote = relative ? r.lowNote + d : (v < sample_map_limits::note.minimum ? sample_map_limits::note.minimum : std::min (v, r.highNote));
            return true;
        case Property::highVel:
            r.highVelocity = relative ? r.highVelocity + d : (v < r.lowVelocity ? r.lowVelocity : std::min (v, sample_map_limits::velocity.maximum));
            return true;
        case Property::lowVel:
            r.lowVelocity = relative ? r.lowVelocity + d : (v < sample_map_limits::velocity.minimum ? sample_map_limits::velocity.minimum : std::min (v, r.highVelocity));
            return true;
        case Property::tune:
            r.tune = sample_map_limits::tune.clamp (v);
            return true;
        case Property::fineTune:
            // The typed value is held in the correction alone, where togglePitchCorrection can
            // switch it off without losing it. Typing 0 switches the correction off.
            r.fineTune = 0;
            r.pitchCorrectionCents = sample_map_limits::effectiveFineTuneCents.clamp (v);
            r.pitchCorrectionEnabled = v != 0;
            return true;
        case Property::volume:
            r.volume = sample_map_limits::volume.clamp (v);
            return true;
        case Property::pan:
            r.pan = sample_map_limits::pan.clamp (v);
            return true;
        case Property::filter:
            r.crossfadeHiCutStartHz = sample_map_limits::hiCutStartHz.clamp (v);
            return true;
        case Property::curve:
            r.crossfadeHiCutCurve = sample_map_limits::hiCutCurve.clamp (v);
            return true;
        default:
            return false;
    }
}

// One valid region with mode 1 makes the answer false, and so does a selection without any valid
// index.
bool isAllNormalised (const SampleMapRegionList& regions, const juce::Array<int>& selection)
{
    bool anyNormalised = false;
    for (const int index : selection)
    {
        if (! juce::isPositiveAndBelow (index, regions.size()))
            continue;
        if (regions.getReference (index).normalizeModeId == 1)
            return false;
        anyNormalised = true;
    }
    return anyNormalised;
}

int selectedLayerIndex (const juce::Array<SampleMapLayerState>& layers, int selectedLayerId,
                        const juce::Array<int>& selectedLayerIds)
{
    // Without an active layer, the last of the selected ones stands in.
    const int id = selectedLayerId > 0 ? selectedLayerId : (selectedLayerIds.isEmpty() ? -1 : selectedLayerIds.getLast());
    for (int i = 0; i < layers.size(); ++i)
        if (layers.getReference (i).id == id)
            return i;
    return -1;
}

// Switches between the corrected and the plain pitch while keeping the amount. A correction of 15
// that is on sums to 15, so it goes off; the next call sums to 0 and turns it on again.
bool togglePitchCorrection (SampleMapRegion& r)
{
    if (r.fineTune == 0 && r.pitchCorrectionCents == 0)
        return false;

    const int64_t applied = r.pitchCorrectionEnabled ? r.pitchCorrectionCents : 0;
    const bool z = (int64_t) r.fineTune + applied == 0;
    if (r.pitchCorrectionCents != 0)
    {
        r.pitchCorrectionEnabled = z;
    }
    else
    {
        // A plain fine tune of 7 moves into the correction and is switched off, since the sum was
        // not 0; the next toggle brings the 7 back.
        r.pitchCorrectionCents = r.fineTune;
        r.fineTune = 0;
        r.pitchCorrectionEnabled = z;
    }
    return true;
}

// Unlike the toggle, this discards the amounts. False means that there was nothing to remove and
// the region is unchanged.
bool removePitchCorrection (SampleMapRegion& r)
{
    if (r.fineTune == 0 && r.pitchCorrectionCents == 0)
        return false;
    r.pitchCorrectionEnabled = false;
    r.fineTune = 0;
    r.pitchCorrectionCents = 0;
    return true;
}
} // namespace sample_map_region_properties_operations

namespace sample_map_state_actions
{
// A missing layer or primary region leaves its fields at their defaults, so hasLayer and
// hasPrimary must be read first.
ProcessControlState buildProcessControlState (const juce::Array<SampleMapLayerState>& layers, int selectedLayerId,
                                              const juce::Array<int>& selectedLayerIds,
                                              const SampleMapRegionList& regions, int primaryRegionIndex)
{
    ProcessControlState state;
    const int layerIndex = sample_map_region_properties_operations::selectedLayerIndex (layers, selectedLayerId, selectedLayerIds);
    if (layerIndex >= 0)
    {
        const auto& layer = layers.getReference (layerIndex);
        state.hasLayer = true;
        state.levelingEnabled = layer.levelingEnabled;
        state.tiltDb = layer.tiltDb;
        state.anchorNote = layer.anchorNote;
    }

    if (juce::isPositiveAndBelow (primaryRegionIndex, regions.size()))
    {
        const auto& r = regions.getReference (primaryRegionIndex);
        state.hasPrimary = true;
        state.primaryHasPitchData = r.fineTune != 0 || r.pitchCorrectionCents != 0;
        state.primaryHasPitchDataCopy = state.primaryHasPitchData;
        // A correction of 12 that is off counts as pitch data but gives no offset. The 64-bit sum
        // can't overflow.
        state.primaryHasPitchOffset = (int64_t) r.fineTune + (r.pitchCorrectionEnabled ? r.pitchCorrectionCents : 0) != 0;
    }
    return state;
}
} // namespace sample_map_state_actions
