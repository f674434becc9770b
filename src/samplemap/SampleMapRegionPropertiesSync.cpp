/*
 * Reduces the selected regions to what the region-properties panels show. syncPanel and
 * syncNormalizeControls walk the selection, skip indices outside the region list, and collapse one
 * value per region into a common value, a "MUL" state or a default, which then goes to the rows,
 * boxes and buttons. syncProcessControls reads no regions and works from a state built beforehand.
 * Nothing is kept here between calls: the normalise mode and level that outlive a selection belong
 * to the caller and are updated through references.
 */
#include "samplemap/SampleMapRegionPropertiesSync.h"
#include "model/SampleMapRegionList.h"

namespace
{
using Property = SampleMapRegionProperty;

// Shows the common value of a field over the valid selected regions in a box: nothing
// selected and "MUL" when they differ, the default without a valid index, empty text
// without a selection.
template <typename ReadField>
void syncBox (juce::ComboBox& box, const juce::Array<int>& selection, const SampleMapRegionList& regions,
              int defaultId, ReadField read)
{
    // The selection alone enables the box: if its indices all lie outside the list, the box stays
    // usable and shows defaultId.
    box.setEnabled (! selection.isEmpty());
    if (selection.isEmpty())
    {
        box.setSelectedId (0, juce::dontSendNotification);
        box.setText ({}, juce::dontSendNotification);
        return;
    }

    bool any = false, differ = false;
    int common = defaultId;
    for (const int index : selection)
    {
        if (! juce::isPositiveAndBelow (index, regions.size()))
            continue;
        const int value = read (regions.getReference (index));
        // The first valid region sets the common value and later ones are compared with it: 2, 2,
        // 3 ends with differ true.
        if (! any)
            common = value;
        else if (value != common)
            differ = true;
        any = true;
    }

    if (differ)
    {
        // The id is cleared before the text is written, because selecting id 0 empties a combo
        // box's text; the other way round "MUL" would be wiped.
        box.setSelectedId (0, juce::dontSendNotification);
        box.setText ("MUL", juce::dontSendNotification);
    }
    else
    {
        box.setSelectedId (common, juce::dontSendNotification);
    }
}

// A loop of the region's current clip points: 0 <= loop start <= loop end.
bool hasLoop (const SampleMapRegion& region)
{
    // A loop of equal points counts: 0 and 0 is a loop, while -1 and 500, or 800 and 500, is none.
    const auto points = sample_map_region_properties_operations::currentClipPoints (region);
    return points.loopStart >= 0 && points.loopEnd >= points.loopStart;
}

// What the loop box reads for a region without a loop (corvane::LoopMode's "no loop",
// which the box offers no item for) and what it shows then.
constexpr int loopOffId = 0;
constexpr const char* loopOffText = "Loop OFF";

bool isLoopRow (Property property) noexcept
{
    return property == Property::loopStart || property == Property::loopEnd;
}

// Whether the region's current clip points set the loop point of the row (-1 is none).
bool setsLoopPoint (Property property, const SampleMapRegion& region)
{
    const auto points = sample_map_region_properties_operations::currentClipPoints (region);
    return (property == Property::loopStart ? points.loopStart : points.loopEnd) >= 0;
}

// Mono needs both counts below 2. Without loaded sample data the first count is 0, so the source
// count decides: no data and a source count of 2 makes the region stereo.
bool isMono (const SampleMapRegion& region)
{
    const int dataChannels = region.sampleData != nullptr ? region.sampleData->getNumChannels() : 0;
    return dataChannels < 2 && region.sourceNumChannels < 2;
}
} // namespace

namespace sample_map_region_properties_operations
{
void syncPanel (SampleMapRegionPropertiesPanel& panel, const juce::Array<int>& selection,
                const SampleMapRegionList& regions, int trimInThresholdDb, int trimOutThresholdDb)
{
    const bool enabled = ! selection.isEmpty();

    // Regions without a loop show no loop: a loop row reads "Off" when no selected
    // region sets its point, "MUL" when only some do; the loop box reads "Loop OFF"
    // when no selected region has a loop.
    for (int row = 0; row <= (int) Property::fadeOut; ++row)
    {
        // The loop relies on the enum order: a row placed before fadeOut is filled from rowValue
        // here, one placed after it has to be filled elsewhere.
        const auto property = (Property) row;
        const bool loopRow = isLoopRow (property);
        bool any = false, allEqual = true, anySet = false, anyUnset = false;
        int smallest = 0;
        for (const int index : selection)
        {
            if (! juce::isPositiveAndBelow (index, regions.size()))
                continue;
            if (loopRow)
                (setsLoopPoint (property, regions.getReference (index)) ? anySet : anyUnset) = true;
            const int value = rowValue (property, regions.getReference (index));
            if (! any)
                smallest = value;
            else
            {
                // Until the first mismatch smallest is still the common value, so comparing with
                // it is enough: 64, 60, 64 clears allEqual at the second region and ends with 60.
                allEqual = allEqual && value == smallest;
                smallest = juce::jmin (smallest, value);
            }
            any = true;
        }
        if (! any)
            smallest = property == Property::filter ? 20000 : 0;
        // A loop row is also mixed when one region sets its point and another does not, whatever
        // numbers rowValue returns for them. A selection without a valid index counts as mixed
        // too.
        const bool mixed = enabled && (! allEqual || ! any || (anySet && anyUnset));
        // Both flags change for loop rows only, so absent stays false for the other rows.
        const bool absent = anyUnset && ! anySet;
        panel.setValueState (property, { enabled, mixed, smallest, smallest, absent });
    }

    const int trimIn = sample_map_region_properties_operations::trimThresholdDb.clamp (trimInThresholdDb);
    const int trimOut = sample_map_region_properties_operations::trimThresholdDb.clamp (trimOutThresholdDb);
    // The thresholds are passed in and not read from regions, so the trim rows are not marked as
    // mixed.
    panel.setValueState (Property::trimIn, { enabled, false, trimIn, trimIn });
    panel.setValueState (Property::trimOut, { enabled, false, trimOut, trimOut });

    syncBox (panel.crossfadeCurveBox, selection, regions, 2, [] (const SampleMapRegion& r)
             { return r.crossfadeCurveId; });
    syncBox (panel.hiCutCurveBox, selection, regions, 1,
             [] (const SampleMapRegion& r)
             { return sample_map_limits::sanitiseHiCutCurveMode (r.crossfadeHiCutCurveMode); });
    // A region without a loop reads 0 here, so loop mode 1 next to a region without a loop gives
    // "MUL".
    syncBox (panel.loopModeBox, selection, regions, 1,
             [] (const SampleMapRegion& r)
             { return hasLoop (r) ? r.loopModeId : loopOffId; });
    // "MUL" goes with id 0 as well, so the empty text is what tells that no selected region has a
    // loop. The test has to come after syncBox, which clears the text left by the previous sync.
    if (enabled && panel.loopModeBox.getSelectedId() == loopOffId && panel.loopModeBox.getText().isEmpty())
        panel.loopModeBox.setText (loopOffText, juce::dontSendNotification);

    // The channel box: only stereo regions can choose a channel.
    auto& channel = panel.channelModeBox;
    if (selection.isEmpty())
    {
        channel.setEnabled (false);
        channel.setSelectedId (0, juce::dontSendNotification);
        channel.setText ({}, juce::dontSendNotification);
        return;
    }

    bool anyMono = false, anyStereo = false;
    for (const int index : selection)
        if (juce::isPositiveAndBelow (index, regions.size()))
            (isMono (regions.getReference (index)) ? anyMono : anyStereo) = true;

    // syncBox enables the box for any selection, so it is reached only when no valid region is
    // mono.
    if (anyStereo && ! anyMono)
    {
        channel.setEnabled (true);
        syncBox (channel, selection, regions, 1, [] (const SampleMapRegion& r)
                 { return r.channelModeId; });
        return;
    }

    // A selection without a valid index also ends here and reads "Mono".
    channel.setEnabled (false);
    channel.setSelectedId (0, juce::dontSendNotification);
    channel.setText (anyStereo ? "MUL" : "Mono", juce::dontSendNotification);
}
} // namespace sample_map_region_properties_operations

namespace sample_map_state_actions
{
// Mode 1 is a region that is not normalised. rememberedMode survives such regions: after a region
// with mode 3, selecting one with mode 1 keeps 3, so the button goes off while the box still
// offers 3 for the next click.
void syncNormalizeControls (SampleMapRegionPropertiesPanel& panel, const juce::Array<int>& selection,
                            const SampleMapRegionList& regions, bool gestureActive, bool levelEdited,
                            int& rememberedMode, int& rememberedLevel)
{
    bool any = false, modesDiffer = false, targetsDiffer = false, anyNormalised = false, anyPlain = false;
    int firstMode = 1, firstTarget = -1;
    for (const int index : selection)
    {
        if (! juce::isPositiveAndBelow (index, regions.size()))
            continue;
        const auto& r = regions.getReference (index);
        if (! any)
        {
            firstMode = r.normalizeModeId;
            firstTarget = r.normalizeTargetTenthDbfs;
        }
        else
        {
            modesDiffer = modesDiffer || r.normalizeModeId != firstMode;
            targetsDiffer = targetsDiffer || r.normalizeTargetTenthDbfs != firstTarget;
        }
        (r.normalizeModeId != 1 ? anyNormalised : anyPlain) = true;
        any = true;
    }

    const bool hasSelection = ! selection.isEmpty();
    const bool rememberedIsMode = rememberedMode == 2 || rememberedMode == 3;
    if (! hasSelection)
    {
        if (! rememberedIsMode)
            rememberedMode = 2;
    }
    else if (any && ! modesDiffer && firstMode != 1)
    {
        rememberedMode = firstMode;
    }
    else if (firstMode == 1 && ! rememberedIsMode)
    {
        rememberedMode = 2;
    }

    // While the level is dragged the regions still store the old target. Holding keeps the dragged
    // value, for example -35 against a stored -10, so the row does not jump back.
    const bool hold = gestureActive && levelEdited;
    // Differing targets leave the remembered level as it was; without a valid region it becomes
    // -1.
    if (! hold && ! targetsDiffer)
        rememberedLevel = any ? firstTarget : -1;

    // One region with mode 1 among normalised ones is enough to switch the button off.
    const bool allNormalised = anyNormalised && ! anyPlain;
    panel.normalizeButton.setEnabled (hasSelection);
    panel.normalizeButton.setToggleState (allNormalised, juce::dontSendNotification);

    auto& box = panel.normalizeModeBox;
    if (! hasSelection)
    {
        box.setEnabled (false);
        box.setSelectedId (0, juce::dontSendNotification);
        box.setText ({}, juce::dontSendNotification);
    }
    else
    {
        box.setEnabled (true);
        if (modesDiffer)
        {
            box.setSelectedId (0, juce::dontSendNotification);
            box.setText ("MUL", juce::dontSendNotification);
        }
        else
        {
            // A remembered mode the box has no item for falls back to 2.
            box.setSelectedId (box.indexOfItemId (rememberedMode) >= 0 ? rememberedMode : 2, juce::dontSendNotification);
        }
    }

    // firstTarget is -1 without a valid region, and it passes through the same clamp as a real
    // target.
    const int level = sample_map_limits::normalizeTargetTenthDbfs.clamp (hold ? rememberedLevel : firstTarget);
    panel.setValueState (Property::level, { hasSelection, hasSelection && targetsDiffer && ! hold, level, level });
}

void syncProcessControls (SampleMapRegionPropertiesPanel& panel, const ProcessControlState& state)
{
    panel.levelingButton.setEnabled (state.hasLayer);
    panel.levelingButton.setToggleState (state.levelingEnabled && state.hasLayer, juce::dontSendNotification);

    auto& pitch = panel.pitchCorrectionButton;
    pitch.setEnabled (state.hasPrimary && state.primaryHasPitchData);
    const bool pitchOn = state.hasPrimary && state.primaryHasPitchOffset;
    pitch.setToggleState (pitchOn, juce::dontSendNotification);
    // Both colour ids get the same face, so the button looks the same whichever of the two is used
    // to draw it.
    const juce::Colour face (pitchOn ? 0xffaa4868u : 0xff1e1e1eu);
    pitch.setColour (juce::TextButton::buttonColourId, face);
    pitch.setColour (juce::TextButton::buttonOnColourId, face);
    pitch.repaint();

    panel.scanPitchButton.setEnabled (state.hasPrimary);
    panel.removeButton.setEnabled (state.hasPrimary && state.primaryHasPitchData);

    const int tilt = state.hasLayer ? state.tiltDb : 0;
    panel.setValueState (Property::tilt, { state.hasLayer, false, tilt, tilt });
    if (auto* row = panel.getRow (Property::tilt))
    {
        const bool highlight = state.hasLayer && state.tiltDb != 0;
        // The highlight follows the layer's tilt, and the row is repainted only when it changes.
        if (row->highlighted != highlight)
        {
            row->highlighted = highlight;
            row->repaint();
        }
    }

    // Without a layer the disabled row shows note 60.
    const int anchor = state.hasLayer ? state.anchorNote : 60;
    panel.setValueState (Property::anchor, { state.hasLayer, false, anchor, anchor });
}
} // namespace sample_map_state_actions
