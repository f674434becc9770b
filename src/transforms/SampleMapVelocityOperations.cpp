/*
 * Rewrites the velocity bands of selected regions, either as stacked bands from a start velocity
 * or along a curve inside the velocities already covered. Both edits first sort the selection into
 * groups of equal key range and root, then check every group, and only then write, so a failed
 * check leaves all regions untouched. The group functions work on index lists and count on the
 * members' order, because the bands are handed out from low to high in that order. The text
 * helpers at the end turn typed values into numbers and back.
 */
#include "transforms/SampleMapVelocityOperations.h"
#include "model/SampleMapRegionList.h"

#include <juce_audio_basics/juce_audio_basics.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <tuple>

namespace sample_map_remap_operations
{
namespace
{
constexpr int maximumVelocity = 127;
constexpr int maximumVelocityStep = 32;

bool sameKeyPosition (const SampleMapRegion& a, const SampleMapRegion& b) noexcept
{
    return a.lowNote == b.lowNote && a.highNote == b.highNote && a.rootNote == b.rootNote;
}

juce::String noteName (int note, MiddleCStandard middleC)
{
    // The keyboard's own names: sharps, middle C as the settings name it.
    return juce::MidiMessage::getMidiNoteName (note, true, true, middleC == MiddleCStandard::c3 ? 3 : 4);
}

// " sample" or " samples"; " layer" or " layers".
juce::String countNoun (int count, const char* singular)
{
    return juce::String (" ") + singular + (count == 1 ? "" : "s");
}

// Writes a band; true when it differs from the region's.
bool setBand (SampleMapRegion& region, int low, int high) noexcept
{
    // An unchanged band reports false, so a remap that lands every region where it already was
    // counts as no change.
    if (region.lowVelocity == low && region.highVelocity == high)
        return false;
    region.lowVelocity = low;
    region.highVelocity = high;
    return true;
}

// Every group's description for the checks: none when there is exactly one group.
juce::String descriptionFor (const juce::Array<juce::Array<int>>& groups, int groupIndex,
                             const SampleMapRegionList& regions, MiddleCStandard middleC)
{
    return groups.size() == 1 ? juce::String()
                              : getVelocityCurveGroupDescription (groups.getReference (groupIndex), regions, middleC);
}

const juce::String noValidRegions ("No valid sample-map regions are selected.");

// The velocities a group covers: the smallest low and the largest high of its members.
std::pair<int, int> coveredVelocities (const juce::Array<int>& group, const SampleMapRegionList& regions)
{
    // The starting values are deliberately reversed: an empty group comes back as 127 and 0, a low
    // above the high, which the curve check rejects. Gaps between members count as covered, since
    // only the outermost edges are kept.
    int lo = maximumVelocity, hi = 0;
    for (const int index : group)
    {
        const auto& region = regions.getReference (index);
        lo = std::min (lo, region.lowVelocity);
        hi = std::max (hi, region.highVelocity);
    }
    return { lo, hi };
}
} // namespace

juce::Array<int> getSortedVelocityCurveRegionIndices (const juce::Array<int>& selection,
                                                      const SampleMapRegionList& regions)
{
    std::vector<int> indices;
    indices.reserve ((size_t) selection.size());
    for (const int index : selection)
        if (juce::isPositiveAndBelow (index, regions.size()))
            indices.push_back (index);

    // A selection lists each region once; a repeated index would otherwise be handed
    // two bands.
    std::sort (indices.begin(), indices.end());
    indices.erase (std::unique (indices.begin(), indices.end()), indices.end());

    const auto key = [&regions] (int index)
    {
        const auto& r = regions.getReference (index);
        // Key range and root come first, so that members of one group end up next to each other.
        // Velocity then orders them from the bottom layer up, and the index settles ties, so
        // regions with identical bands still get a fixed order.
        return std::make_tuple (r.lowNote, r.highNote, r.rootNote, r.lowVelocity, r.highVelocity, index);
    };
    std::sort (indices.begin(), indices.end(), [&key] (int a, int b)
               { return key (a) < key (b); });

    juce::Array<int> sorted;
    sorted.ensureStorageAllocated ((int) indices.size());
    for (const int index : indices)
        sorted.add (index);
    return sorted;
}

juce::Array<juce::Array<int>> getVelocityCurveRegionGroups (const juce::Array<int>& selection,
                                                            const SampleMapRegionList& regions)
{
    juce::Array<juce::Array<int>> groups;
    for (const int index : getSortedVelocityCurveRegionIndices (selection, regions))
    {
        // Comparing with the last member added is enough, because the sorted order puts regions of
        // equal key position side by side. On unsorted indices the same position could open
        // several groups.
        if (groups.isEmpty()
            || ! sameKeyPosition (regions.getReference (groups.getReference (groups.size() - 1).getLast()),
                                  regions.getReference (index)))
            groups.add ({});
        groups.getReference (groups.size() - 1).add (index);
    }
    return groups;
}

juce::String getVelocityCurveGroupDescription (const juce::Array<int>& group, const SampleMapRegionList& regions,
                                               MiddleCStandard middleC)
{
    if (group.isEmpty() || ! juce::isPositiveAndBelow (group.getFirst(), regions.size()))
        return {};

    // Members share one key range, so the first one speaks for the whole group.
    const auto& first = regions.getReference (group.getFirst());
    if (first.lowNote == first.highNote)
        return "note " + noteName (first.lowNote, middleC);
    return "note range " + noteName (first.lowNote, middleC) + "-" + noteName (first.highNote, middleC);
}

//==============================================================================
bool validateSelectedVelocityRemap (const juce::Array<int>& selection, const SampleMapRegionList& regions,
                                    int startVelocity, int endVelocity, int velocityStep, MiddleCStandard middleC,
                                    juce::String* message)
{
    const auto fail = [message] (const juce::String& text)
    {
        if (message != nullptr)
            *message = text;
        return false;
    };

    // End Velocity is not tested here, because it matters only with the Auto step; the group check
    // tests it there.
    if (! juce::isPositiveAndNotGreaterThan (startVelocity, maximumVelocity))
        return fail ("Start Velocity must stay between 0 and 127.");
    if (! juce::isPositiveAndNotGreaterThan (velocityStep, maximumVelocityStep))
        return fail ("Velocity Step must stay between Auto and 32.");

    const auto groups = getVelocityCurveRegionGroups (selection, regions);
    if (groups.isEmpty())
        return fail (noValidRegions);

    // The first group that fails ends the loop, so its sentence stays in the message. When all
    // groups fit, the message is not written at all.
    for (int g = 0; g < groups.size(); ++g)
        if (! validateVelocityRemapGroup (groups.getReference (g), regions, startVelocity, endVelocity, velocityStep,
                                          descriptionFor (groups, g, regions, middleC), message))
            return false;
    return true;
}

bool validateVelocityRemapGroup (const juce::Array<int>& group, const SampleMapRegionList&, int startVelocity,
                                 int endVelocity, int velocityStep, const juce::String& description, juce::String* message)
{
    const auto fail = [message] (const juce::String& text)
    {
        if (message != nullptr)
            *message = text;
        return false;
    };
    const auto groupPart = description.isNotEmpty() ? " for " + description : juce::String();
    // Only the number of members counts for the remap, since their current velocities are about to
    // be replaced.
    const int members = group.size();

    if (velocityStep >= 1)
    {
        // Counts the bands whose low velocity is still at most 127; the last may be narrower than
        // the step. Start 100 with step 10 fits three: 100-109, 110-119 and 120-127. The division
        // needs a step of at least 1, which the branch ensures.
        const int fits = (maximumVelocity - startVelocity) / velocityStep + 1;
        if (fits >= members)
            return true;
        return fail ("Those settings only fit " + juce::String (fits) + countNoun (fits, "sample") + groupPart
                     + " into MIDI velocity range 0-127. Lower Start Velocity or Velocity Step.");
    }

    if (! juce::isPositiveAndNotGreaterThan (endVelocity, maximumVelocity))
        return fail ("End Velocity must stay between 0 and 127.");
    if (endVelocity < startVelocity)
        return fail ("End Velocity must be greater than or equal to Start Velocity when Velocity Step is Auto.");

    // Both ends are inclusive and each member needs one velocity, so 100 to 109 fits ten members.
    const int fits = endVelocity - startVelocity + 1;
    if (fits >= members)
        return true;
    return fail ("Those settings only fit " + juce::String (fits) + countNoun (fits, "sample") + groupPart
                 + " between Start Velocity and End Velocity without overlap.");
}

bool remapVelocityGroupWithStep (const juce::Array<int>& group, SampleMapRegionList& regions, int startVelocity,
                                 int velocityStep)
{
    // Step 0 means Auto, which has no fixed band width and is handled by remapVelocityGroupAuto.
    if (velocityStep < 1)
        return false;

    bool changed = false;
    // 64-bit, so that a long group with a wide step cannot overflow.
    juce::int64 next = startVelocity;
    for (const int index : group)
    {
        if (! juce::isPositiveAndBelow (index, regions.size()))
            continue;
        // The limits matter when the group was not checked first: members past the top then all
        // get the band 127-127 instead of leaving the MIDI range.
        const int low = (int) juce::jlimit<juce::int64> (0, maximumVelocity, next);
        const int high = std::max (low, std::min (low + velocityStep, maximumVelocity + 1) - 1);
        // setBand stands before the "or" on purpose. The other way round, short-circuiting would
        // skip the write for every member after the first change.
        changed = setBand (regions.getReference (index), low, high) || changed;
        next += velocityStep;
    }
    return changed;
}

bool remapVelocityGroupAuto (const juce::Array<int>& group, SampleMapRegionList& regions, int startVelocity,
                             int endVelocity)
{
    const int members = group.size();
    // An empty group has to leave here, because the span is divided by the member count below.
    if (members == 0)
        return false;

    const int span = endVelocity - startVelocity + 1;
    // The even share is rounded down and the remainder goes to the lowest members, one velocity
    // each. Velocities 0 to 127 over three members give width 42 and remainder 2, so the bands are
    // 0-42, 43-85 and 86-127. The minimum of 1 keeps a band valid when the span is smaller than
    // the group.
    const int width = std::max (1, span / members);
    const int wider = span > 0 ? span % members : 0;

    bool changed = false;
    int next = startVelocity;
    for (int i = 0; i < members; ++i)
    {
        const int index = group.getUnchecked (i);
        if (! juce::isPositiveAndBelow (index, regions.size()))
            continue;
        const int bandWidth = width + (i < wider ? 1 : 0);
        const int low = juce::jlimit (0, maximumVelocity, next);
        const int high = std::max (low, std::min (low + bandWidth - 1, maximumVelocity));
        changed = setBand (regions.getReference (index), low, high) || changed;
        // Continuing from the band actually written keeps neighbours touching, with no gap or
        // overlap while the span has room for all members.
        next = high + 1;
    }
    return changed;
}

bool remapSelectedVelocities (const juce::Array<int>& selection, SampleMapRegionList& regions,
                              const SampleMapVelocityRemapPromptValues& values)
{
    // The groups are taken once, before any write. Their inner order depends on the current
    // velocities, so regrouping halfway could reorder members that already have new bands.
    const auto groups = getVelocityCurveRegionGroups (selection, regions);
    if (groups.isEmpty()
        || ! validateSelectedVelocityRemap (selection, regions, values.startVelocity, values.endVelocity, values.velocityStep,
                                            MiddleCStandard::c4, nullptr)) // no message: the names don't matter
        return false;

    bool changed = false;
    for (const auto& group : groups)
        changed = (values.velocityStep >= 1
                       ? remapVelocityGroupWithStep (group, regions, values.startVelocity, values.velocityStep)
                       : remapVelocityGroupAuto (group, regions, values.startVelocity, values.endVelocity))
                  || changed;
    return changed;
}

//==============================================================================
bool validateSelectedVelocityCurve (const juce::Array<int>& selection, const SampleMapRegionList& regions,
                                    MiddleCStandard middleC, juce::String* message)
{
    const auto groups = getVelocityCurveRegionGroups (selection, regions);
    if (groups.isEmpty())
    {
        if (message != nullptr)
            *message = noValidRegions;
        return false;
    }

    for (int g = 0; g < groups.size(); ++g)
        if (! validateVelocityCurveGroup (groups.getReference (g), regions, descriptionFor (groups, g, regions, middleC), message))
            return false;
    return true;
}

bool validateVelocityCurveGroup (const juce::Array<int>& group, const SampleMapRegionList& regions,
                                 const juce::String& description, juce::String* message)
{
    const auto fail = [message] (const juce::String& text)
    {
        if (message != nullptr)
            *message = text;
        return false;
    };

    // The indices have to be checked before coveredVelocities, which reads the regions without
    // testing them.
    for (const int index : group)
        if (! juce::isPositiveAndBelow (index, regions.size()))
            return fail ("Couldn't determine a valid velocity range for the selected samples.");

    const auto [lo, hi] = coveredVelocities (group, regions);
    // A low above the high comes from an empty group or from members whose own bands are reversed;
    // neither gives a span to divide.
    if (group.isEmpty() || lo > hi)
        return fail ("Couldn't determine a valid velocity range for the selected samples.");

    // Covered velocities 10 to 12 have room for three layers, so a fourth member fails.
    const int fits = hi - lo + 1;
    if (fits >= group.size())
        return true;

    const auto noun = juce::String (hi == lo ? " layer" : " layers");
    if (description.isNotEmpty())
        return fail ("The selected velocity span for " + description + " only fits " + juce::String (fits) + noun
                     + " without overlap.");
    return fail ("The selected velocity span only fits " + juce::String (fits) + noun + " without overlap.");
}

bool curveSelectedVelocities (const juce::Array<int>& selection, SampleMapRegionList& regions, int amount)
{
    const auto groups = getVelocityCurveRegionGroups (selection, regions);
    if (groups.isEmpty() || ! validateSelectedVelocityCurve (selection, regions, MiddleCStandard::c4, nullptr)) // no message: no names
        return false;

    // The sign picks the curve's direction and the size its strength: 0 gives exponent 1, 50 gives
    // 2.5 and 100 gives 4. Negative amounts pull the boundaries down and narrow the lower layers;
    // positive ones push them up and widen those layers.
    const int c = juce::jlimit (-100, 100, amount);
    // Single precision throughout, so that every boundary lands where the table says.
    const float k = (float) std::abs (c) / 100.0f * 3.0f + 1.0f;

    bool changed = false;
    for (const auto& group : groups)
    {
        const int n = group.size();
        const auto [lo, hi] = coveredVelocities (group, regions);
        const int span = std::max (0, hi - lo);
        // The highest top the first member may take; each later member may go one higher. This
        // leaves one velocity for every member still to come, and it relies on the check that the
        // group covers at least as many velocities as it has members.
        const int capBase = hi - n + 1;
        int previousHigh = lo - 1;

        // Only the n - 1 inner boundaries are computed. Four members over 0 to 127 with amount 0
        // give tops 32, 64 and 95; with amount -100 they give 0, 8 and 40, and the last member
        // takes 41 to 127.
        for (int i = 0; i < n - 1; ++i)
        {
            const float x = std::min (1.0f, (float) (i + 1) / (float) n);
            float f = x;
            if (c < 0)
                f = std::pow (x, k);
            else if (c > 0)
                f = 1.0f - std::pow (1.0f - x, k);

            const int b = lo + (int) std::round (f * (float) span);
            // A steep curve can round two boundaries to the same velocity. The later one then
            // moves one above the previous top, so that its band is not empty.
            const int wanted = b <= previousHigh ? previousHigh + 1 : std::min (b, hi);
            const int high = std::min (capBase + i, wanted);
            changed = setBand (regions.getReference (group.getUnchecked (i)), previousHigh + 1, high) || changed;
            previousHigh = high;
        }
        // The last member takes whatever is left up to the old top, so rounding cannot shift the
        // group's upper edge. In a group of one this is the only write and restores the covered
        // range.
        changed = setBand (regions.getReference (group.getLast()), previousHigh + 1, hi) || changed;
    }
    return changed;
}

//==============================================================================
int parseLeadingInteger (const juce::String& text)
{
    auto p = text.getCharPointer();
    // The text's terminating zero matches none of the tests here, so an empty or blank text runs
    // through to 0.
    while (*p == ' ')
        ++p;

    bool negative = false;
    if (*p == '-' || *p == '+')
        negative = (*p++ == '-');

    juce::int64 value = 0;
    constexpr juce::int64 limit = (juce::int64) std::numeric_limits<int>::max();
    // The value is capped after each digit, so the next multiplication stays far inside 64 bits
    // however long the text is. "-12abc" gives -12, and 99999999999 gives 2147483647.
    for (; *p >= '0' && *p <= '9'; ++p)
        value = std::min (limit, value * 10 + (juce::int64) (*p - '0'));
    return (int) (negative ? -value : value);
}

int parseVelocityStepText (const juce::String& text, int current)
{
    const auto trimmed = text.trim();
    int step = current;
    // "12" gives 12 and "64" is cut to 32, while "-4", "8x" and an empty text keep the current
    // step. The final limit applies to that kept value too.
    if (trimmed.equalsIgnoreCase ("auto") || trimmed == "0")
        step = 0;
    else if (trimmed.isNotEmpty() && trimmed.containsOnly ("0123456789"))
        step = parseLeadingInteger (trimmed);
    return juce::jlimit (0, maximumVelocityStep, step);
}

juce::String velocityStepText (int step)
{
    // The word written for Auto is one that parseVelocityStepText reads back as 0, so a shown step
    // survives being parsed again unchanged.
    return step < 1 ? juce::String ("Auto") : juce::String (step);
}
} // namespace sample_map_remap_operations
