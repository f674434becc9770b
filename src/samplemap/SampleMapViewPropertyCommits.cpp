/*
 * Turns what the user does in the property panels into changes of the selected regions or the
 * selected layer. Most row edits run at once: undo snapshot, region values, panels, waveform
 * mirror, stacks, then the sampler's map. Trims and level edits made during a drag are only
 * remembered in pending fields, and endRegionPropertyEditGesture carries them out. A trim then
 * runs as a job on copies, and its completion writes the result back to the page. Snapshots have
 * to come before the values change, or undo would restore the edited state.
 */
#include "samplemap/SampleMapView.h"

#include "samplemap/SampleMapRegionPropertiesEdits.h"
#include "samplemap/SampleMapRegionPropertiesSync.h"
#include "samplemap/SampleMapTrim.h"
#include "ui/ProgressTask.h"

// The page's side of the two region-properties panels: the wiring of their callbacks,
// the edit gesture with its single undo step, the commits of rows, boxes and buttons
// to the selected regions and layer, and the trim job. Message thread only.

namespace
{
using Property = SampleMapRegionPropertiesPanel::Property;
namespace ops = sample_map_region_properties_operations;

constexpr int trimCancelTimeoutMs = 10000;
const juce::String trimmingTitle { "Trimming" };
const juce::String normalizingTitle { "Normalizing" };

// Tells handleRegionPropertyBox which box changed, so that the four boxes can share one path for
// undo, storing and publishing.
enum BoxKind
{
    loopModeBoxKind,
    crossfadeCurveBoxKind,
    hiCutCurveBoxKind,
    channelModeBoxKind
};

// The two trim rows are set apart because they hold a threshold for a job, not a value that
// applyRowEdit could write into a region.
bool isTrim (Property property) noexcept
{
    return property == Property::trimIn || property == Property::trimOut;
}
} // namespace

//==============================================================================
// Wiring
void SampleMapView::initialiseRegionPropertiesPanelComponent (SampleMapRegionPropertiesPanel& panel)
{
    const std::pair<Property, juce::uint32> accents[] = {
        { Property::rootKey, 0xffe14646u },   { Property::sampleStart, 0xff428256u }, { Property::sampleEnd, 0xff428256u },
        { Property::trimIn, 0xff428256u },    { Property::trimOut, 0xff428256u },     { Property::loopStart, 0xff785c94u },
        { Property::loopEnd, 0xff785c94u },   { Property::filter, 0xff785c94u },      { Property::curve, 0xff785c94u },
        { Property::xfade, 0xffc6b454u },     { Property::fadeIn, 0xff767676u },      { Property::fadeOut, 0xff767676u },
        { Property::tilt, 0xff767676u },      { Property::anchor, 0xff767676u },      { Property::level, 0xff4e7cd2u },
    };
    // The same colour list serves both panels, so a property for which a panel has no row is
    // skipped.
    for (const auto& [property, colour] : accents)
        if (auto* row = panel.getRow (property))
            row->accentColour = juce::Colour (colour);

    panel.onValueChanged = [this] (Property property, int value, bool relative, int delta)
    {
        handleRegionPropertyValue (property, value, relative, delta);
    };
    panel.onLoopModeChanged = [this] (int id) { handleRegionPropertyBox (loopModeBoxKind, id); };
    panel.onCrossfadeCurveChanged = [this] (int id) { handleRegionPropertyBox (crossfadeCurveBoxKind, id); };
    panel.onHiCutCurveModeChanged = [this] (int id) { handleRegionPropertyBox (hiCutCurveBoxKind, id); };
    panel.onChannelModeChanged = [this] (int id) { handleRegionPropertyBox (channelModeBoxKind, id); };
}

void SampleMapView::initialiseRegionPropertiesPanel()
{
    for (auto* panel : { &regionPropertiesPanel, &processPropertiesPanel })
    {
        initialiseRegionPropertiesPanelComponent (*panel);
        panel->onEditGestureStarted = [this] { beginRegionPropertyEditGesture(); };
        panel->onEditGestureEnded = [this] { endRegionPropertyEditGesture(); };
    }

    auto& strip = processPropertiesPanel;
    // Mode 1 stands for normalising switched off. Switching on asks for the mode last picked in
    // the box, which normalizeModeSelection remembers.
    strip.onNormalizeToggled = [this] (bool on) { applyNormalizeToSelection (on ? normalizeModeSelection : 1); };
    // An id of 0 or less is not remembered, so the last real choice survives. The mode is applied
    // only when the selection is already normalised; otherwise it just waits for the button.
    strip.onNormalizeModeChanged = [this] (int id)
    {
        if (id > 0)
            normalizeModeSelection = id;
        if (ops::isAllNormalised (regions, selectedRegionIndices))
            applyNormalizeToSelection (normalizeModeSelection);
    };
    strip.onLevelChanged = [this] (int tenthDbfs) { handleRegionPropertyLevel (tenthDbfs); };
    strip.onPitchCorrectionClicked = [this] { togglePitchCorrectionForSelection(); };
    strip.onRemoveClicked = [this] { removePitchCorrectionForAllRegions(); };
    // The levelling prompt and the pitch scan come with the mapping transforms; their
    // buttons stay disabled until then (syncRegionPropertiesPanel).
    strip.onLevelingClicked = nullptr;
    strip.onScanPitchClicked = nullptr;
}

//==============================================================================
// Sync
void SampleMapView::syncRegionPropertiesPanel()
{
    for (auto* panel : { &regionPropertiesPanel, &processPropertiesPanel })
        ops::syncPanel (*panel, selectedRegionIndices, regions, trimInThresholdDb, trimOutThresholdDb);

    // The process controls are synced after this call because syncProcessControlsFromPage has the
    // last word on which of them are enabled.
    sample_map_state_actions::syncNormalizeControls (processPropertiesPanel, selectedRegionIndices, regions,
                                                     regionPropertyGestureActive, levelEditedInGesture,
                                                     normalizeModeSelection, normalizeLevelTenthDbfs);
    syncProcessControlsFromPage();
}

void SampleMapView::syncProcessControlsFromPage()
{
    auto& strip = processPropertiesPanel;
    sample_map_state_actions::syncProcessControls (
        strip, sample_map_state_actions::buildProcessControlState (layers, selectedLayerId, selectedLayerIds, regions,
                                                                   primaryRegionIndex));

    // Normalising to a level, levelling and the pitch scan need the level and pitch
    // analysis, which the page does not have yet: only switching normalising off can
    // run, so the controls that would start the analysis stay disabled.
    strip.normalizeButton.setEnabled (strip.normalizeButton.isEnabled() && strip.normalizeButton.getToggleState());
    strip.normalizeModeBox.setEnabled (false);
    // The row's own mixed flag, value and base value are handed back, so it goes on showing the
    // same level while its first state field is set to false.
    if (auto* level = strip.getRow (Property::level))
        strip.setValueState (Property::level, { false, level->mixed, level->value, level->baseValue });
    strip.levelingButton.setEnabled (false);
    strip.scanPitchButton.setEnabled (false);
}

//==============================================================================
// Refresh steps
void SampleMapView::refreshStacksAfterRegionPropertyEdit()
{
    // The layout is marked dirty before the filter refresh and the repaint, so neither starts with
    // the old layout still marked as current.
    stackLayoutDirty = true;
    refreshStackFilterState();
    repaintCanvas();
}

void SampleMapView::applyRegionPropertyPreviewClipPoints()
{
    // The waveform view shows the primary region while it is the only one selected.
    if (! juce::isPositiveAndBelow (primaryRegionIndex, regions.size()) || selectedRegionIndices.size() != 1
        || waveformMirror.totalFrames < 1)
        return;

    // The flag is true only while the clip points are being set and returns to its earlier value
    // at the end of the scope, which marks this change as coming from the page.
    const juce::ScopedValueSetter<bool> quiet (mirrorSyncInProgress, true);
    waveformMirror.setClipPoints (ops::currentClipPoints (regions.getReference (primaryRegionIndex)));
}

//==============================================================================
// Gesture
void SampleMapView::endRegionPropertyEditGesture()
{
    // Work put off during the drag is done here. The property was stored as an int and is cast
    // back; since the value is final, it is committed as absolute with no delta.
    if (pendingTrimCommit)
    {
        pendingTrimCommit = false;
        commitRegionPropertySelection ((Property) pendingTrimProperty, pendingTrimValue, false, 0);
    }

    if (levelEditedInGesture)
    {
        // Cleared before applying, because applyNormalizeToSelection syncs the panel and that sync
        // reads this flag.
        levelEditedInGesture = false;
        if (ops::isAllNormalised (regions, selectedRegionIndices))
            applyNormalizeToSelection (normalizeModeSelection);
    }

    // Tilt and anchor edits set this flag during a drag, so the stacks are rebuilt once at the end
    // and not at each mouse step.
    if (refreshStacksAtGestureEnd)
    {
        refreshStacksAtGestureEnd = false;
        refreshStacksAfterRegionPropertyEdit();
        publishPlayableMap();
    }

    // Both flags fall only after the deferred work, so a panel sync run from the steps above still
    // sees the gesture as active.
    regionPropertyGestureActive = false;
    regionPropertyUndoTaken = false;
}

//==============================================================================
// Rows
void SampleMapView::handleRegionPropertyValue (Property property, int value, bool relative, int delta)
{
    // The trim thresholds belong to the page, so they are stored even when no region is selected.
    // The old value is kept because the trim job needs to know whether the threshold went down.
    int previousThreshold = 0;
    if (property == Property::trimIn)
    {
        previousThreshold = trimInThresholdDb;
        trimInThresholdDb = ops::trimThresholdDb.clamp (value);
    }
    else if (property == Property::trimOut)
    {
        previousThreshold = trimOutThresholdDb;
        trimOutThresholdDb = ops::trimThresholdDb.clamp (value);
    }

    // Tilt and anchor are values of the layer. They are handled before the check for an empty
    // region selection, so they can be edited with no region selected.
    if (property == Property::tilt || property == Property::anchor)
    {
        takeRegionPropertyEditUndoSnapshot();
        const int layerIndex = ops::selectedLayerIndex (layers, selectedLayerId, selectedLayerIds);
        if (property == Property::tilt)
        {
            refreshStacksAtGestureEnd = regionPropertyGestureActive;
            if (layerIndex < 0)
                return;
            layers.getReference (layerIndex).tiltDb = sample_map_limits::tiltDb.clamp (value);
        }
        else
        {
            if (layerIndex >= 0)
                layers.getReference (layerIndex).anchorNote = sample_map_limits::anchorNote.clamp (value);
            // Moving the anchor owes the stacks a refresh only if the layer has a tilt; with a
            // tilt of 0 dB nothing is put off to the end of the drag.
            refreshStacksAtGestureEnd = regionPropertyGestureActive && layerIndex >= 0
                                        && layers.getReference (layerIndex).tiltDb != 0;
        }
        syncProcessControlsFromPage();
        if (layerIndex >= 0)
        {
            // The sampler plays the new tilt at once; the stacks follow when the drag ends.
            publishPlayableMap();
            repaintCanvas();
            // The mirror and a running preview play the primary region with its tilt.
            syncSelectedRegionPreviewProcessGain();
        }
        requestMenuUpdate();
        return;
    }

    if (selectedRegionIndices.isEmpty())
        return;

    // Rows other than trim, and a trim typed outside a drag, are committed straight away. For such
    // a trim the baseline is the threshold that was just replaced.
    if (! isTrim (property) || ! regionPropertyGestureActive)
    {
        if (isTrim (property))
            trimBaselineDb = previousThreshold;
        commitRegionPropertySelection (property, value, relative, delta);
        return;
    }

    // A trim during a drag runs once, when the drag ends.
    if (! pendingTrimCommit)
        trimBaselineDb = ops::trimThresholdDb.clamp (previousThreshold);
    // Only the first step of a drag sets the baseline. Dragging from -60 to -50 by way of -55, all
    // within range, keeps -60 as baseline and leaves -50 as the pending value, so the job compares
    // the ends of the drag and not its last step.
    pendingTrimCommit = true;
    pendingTrimProperty = (int) property;
    pendingTrimValue = ops::trimThresholdDb.clamp (value);
    syncRegionPropertiesPanel();
    requestMenuUpdate();
}

// The level is remembered in every case. During a drag only the controls follow it; applying it to
// normalised regions waits for endRegionPropertyEditGesture.
void SampleMapView::handleRegionPropertyLevel (int tenthDbfs)
{
    normalizeLevelTenthDbfs = tenthDbfs;
    if (regionPropertyGestureActive)
    {
        levelEditedInGesture = true;
        sample_map_state_actions::syncNormalizeControls (processPropertiesPanel, selectedRegionIndices, regions, true, true,
                                                         normalizeModeSelection, normalizeLevelTenthDbfs);
        syncProcessControlsFromPage();
        requestMenuUpdate();
        return;
    }

    if (ops::isAllNormalised (regions, selectedRegionIndices))
        applyNormalizeToSelection (normalizeModeSelection);
}

void SampleMapView::commitRegionPropertySelection (Property property, int value, bool relative, int delta)
{
    if (selectedRegionIndices.isEmpty())
        return;

    // Trims leave before the snapshot: the job may be cancelled or fail, so its completion takes
    // the snapshot once there is a result to write.
    if (isTrim (property))
    {
        startTrimJob ((int) property, value);
        return;
    }

    takeRegionPropertyEditUndoSnapshot();
    stackLayoutDirty = true;

    // The delta is limited once, against the whole selection and before any region changes.
    // Working it out inside the loop would measure regions already edited and could hand each one
    // a different delta. An absolute edit passes 0.
    const int64_t sharedDelta = relative ? ops::clampSharedDelta (property, delta, regions, selectedRegionIndices) : 0;
    for (const int index : selectedRegionIndices)
        if (juce::isPositiveAndBelow (index, regions.size()))
            ops::applyRowEdit (regions.getReference (index), property, value, relative, sharedDelta);

    syncRegionPropertiesPanel();
    // The mirror gets its new clip points before the running preview is reconfigured; rows that
    // don't touch the clip range skip both.
    if (ops::isClipRow (property))
    {
        applyRegionPropertyPreviewClipPoints();
        // A running preview plays the new range without a restart.
        if (previewEngine != nullptr && previewMode != 0 && isPreviewPlaying())
        {
            syncPreviewPlaybackConfig (*previewEngine, false);
            restartPreviewTimer();
        }
    }
    // The mirror shows a region only when it is the single one selected, so a wider selection
    // leaves its hi-cut options alone.
    if ((property == Property::filter || property == Property::curve)
        && juce::isPositiveAndBelow (primaryRegionIndex, regions.size()) && selectedRegionIndices.size() == 1)
    {
        const auto& primary = regions.getReference (primaryRegionIndex);
        waveformMirror.setOption (&WaveformComponent::hiCutStartHz, primary.crossfadeHiCutStartHz);
        waveformMirror.setOption (&WaveformComponent::hiCutCurveMode, primary.crossfadeHiCutCurveMode);
        waveformMirror.setOption (&WaveformComponent::hiCutCurve, primary.crossfadeHiCutCurve);
    }
    // The stacks are refreshed before publishing because the sampler's map is built from the stack
    // indices and the active stack.
    refreshStacksAfterRegionPropertyEdit();
    publishPlayableMap();
    requestMenuUpdate();
}

//==============================================================================
// Boxes and buttons
void SampleMapView::handleRegionPropertyBox (int which, int id)
{
    if (selectedRegionIndices.isEmpty())
        return;

    // Every box change is one undo step of its own, also inside a drag.
    pushUndoSnapshot();
    // Holds the value as the regions received it, which may differ from the id passed in. A loop
    // mode of 7 is stored as 1, and the mirror is then given 1 as well.
    int stored = id;
    for (const int index : selectedRegionIndices)
    {
        if (! juce::isPositiveAndBelow (index, regions.size()))
            continue;
        auto& r = regions.getReference (index);
        switch (which)
        {
            case loopModeBoxKind:       r.loopModeId = stored = (id >= 1 && id <= 3) ? id : 1; break;
            case crossfadeCurveBoxKind: r.crossfadeCurveId = id; break;
            case hiCutCurveBoxKind:     r.crossfadeHiCutCurveMode = stored = sample_map_limits::sanitiseHiCutCurveMode (id); break;
            case channelModeBoxKind:    r.channelModeId = id; break;
            default: break;
        }
    }

    if (juce::isPositiveAndBelow (primaryRegionIndex, regions.size()))
    {
        // With several regions selected, or no frames in the mirror, the regions still change but
        // the waveform is left as it is.
        const bool mirrorShowsPrimary = selectedRegionIndices.size() == 1 && waveformMirror.totalFrames > 0;
        switch (which)
        {
            case loopModeBoxKind:
                syncRegionPropertiesPanel();
                if (mirrorShowsPrimary)
                    waveformMirror.setOption (&WaveformComponent::loopMode, stored);
                break;
            case crossfadeCurveBoxKind:
                syncRegionPropertiesPanel();
                if (mirrorShowsPrimary)
                    waveformMirror.setOption (&WaveformComponent::crossfadeCurve, stored);
                break;
            case hiCutCurveBoxKind:
                syncRegionPropertiesPanel();
                if (mirrorShowsPrimary)
                {
                    const auto& primary = regions.getReference (primaryRegionIndex);
                    waveformMirror.setOption (&WaveformComponent::hiCutStartHz, primary.crossfadeHiCutStartHz);
                    waveformMirror.setOption (&WaveformComponent::hiCutCurveMode, stored);
                    waveformMirror.setOption (&WaveformComponent::hiCutCurve, primary.crossfadeHiCutCurve);
                }
                break;
            case channelModeBoxKind:
                if (mirrorShowsPrimary)
                {
                    // A source with fewer than two channels is shown in mode 4 whatever was
                    // picked. Picking 2 for a mono file stores 2 in the region while the mirror
                    // uses 4.
                    const int mode = waveformMirror.sourceChannelCount < 2 ? 4 : stored;
                    if (mode != waveformMirror.channelMode)
                    {
                        // The processed channels are rebuilt before the repaint, which would
                        // otherwise draw the previous mode. An unchanged mode skips this work.
                        waveformMirror.channelMode = mode;
                        waveformMirror.updateProcessedChannels();
                        waveformMirror.repaint();
                    }
                }
                break;
            default:
                break;
        }
    }

    publishPlayableMap();
    requestMenuUpdate();
}

// Returns true only when the regions were written; an empty selection or a mode other than 1
// returns false and takes no undo step.
bool SampleMapView::applyNormalizeToSelection (int normalizeModeId)
{
    if (selectedRegionIndices.isEmpty())
        return false;

    if (normalizeModeId != 1)
    {
        // Normalising to a level needs the level analysis, which is not there yet.
        syncRegionPropertiesPanel();
        if (showMessage)
            showMessage (normalizingTitle, "Normalizing to a level isn't available yet, so the regions were left unchanged.");
        return false;
    }

    pushUndoSnapshot();
    for (const int index : selectedRegionIndices)
    {
        if (! juce::isPositiveAndBelow (index, regions.size()))
            continue;
        auto& r = regions.getReference (index);
        // Switching off clears the gain to 0 dB but still stores the page's level, clamped, as
        // each region's target.
        r.normalizeModeId = 1;
        r.normalizeTargetTenthDbfs = sample_map_limits::normalizeTargetTenthDbfs.clamp (normalizeLevelTenthDbfs);
        r.normalizeGainDb = 0.0f;
    }
    syncRegionPropertiesPanel();
    publishPlayableMap();
    syncSelectedRegionPreviewProcessGain();
    repaintCanvas();
    requestMenuUpdate();
    return true;
}

void SampleMapView::togglePitchCorrectionForSelection()
{
    if (selectedRegionIndices.isEmpty())
        return;

    editPrimaryRegionPitchCorrection (ops::togglePitchCorrection);
}

// Works on the primary region alone, and unlike the toggle it doesn't first ask for a non-empty
// selection.
void SampleMapView::removePitchCorrectionForAllRegions()
{
    editPrimaryRegionPitchCorrection (ops::removePitchCorrection);
}

void SampleMapView::editPrimaryRegionPitchCorrection (bool (*edit) (SampleMapRegion&))
{
    if (juce::isPositiveAndBelow (primaryRegionIndex, regions.size()))
    {
        // The edit is tried on a copy. If it returns false the region is untouched and no undo
        // step appears; if it returns true the snapshot is taken while the page still holds the
        // old region, and the copy then replaces it.
        auto candidate = regions.getReference (primaryRegionIndex);
        if (edit (candidate))
        {
            takeRegionPropertyEditUndoSnapshot();
            regions.getReference (primaryRegionIndex) = candidate;
            syncRegionPropertiesPanel();
            notifyPrimarySelectionChanged (false);
            refreshStacksAfterRegionPropertyEdit();
            publishPlayableMap();
        }
    }
    requestMenuUpdate();
}

//==============================================================================
// Trim
void SampleMapView::startTrimJob (int property, int thresholdDb)
{
    ops::TrimJobInput input;
    input.property = property;
    input.thresholdDb = thresholdDb;
    // Only a trim-in threshold can count as lowered: going from a baseline of -50 to -60 sets this
    // to true, while the same move on trim-out leaves it false.
    input.lowered = property == ops::trimInProperty && thresholdDb < trimBaselineDb;
    input.selection = selectedRegionIndices;
    input.regions = regions;

    juce::WeakReference<SampleMapView> self (this);
    // The lambda is mutable because it moves its input into runTrimJob, so the job can run only
    // once.
    auto job = [input = std::move (input)] (const sample_map_batch_progress_ui::FractionReporter& report) mutable
    {
        return ops::runTrimJob (std::move (input), report);
    };

    // The page may be closed before the job ends, so the weak reference is checked before anything
    // is touched. A cancelled job ends without a message.
    auto completion = [self] (const ops::ApplyTrimResult& result)
    {
        auto* page = self.get();
        if (page == nullptr || result.cancelled)
            return;

        juce::String error = result.error;
        if (result.success)
        {
            // Only the trimmed regions' clip points come back: whatever else changed
            // while the job ran stays as it is now.
            auto updated = page->regions;
            // The write goes to a copy first. If it is refused, the page's regions and undo
            // history stay as they were, and control falls through to the message with whatever
            // error was filled in.
            if (ops::writeBackTrim (updated, result, error))
            {
                // Taken while page->regions still holds the untrimmed values; after the move
                // below, undo would have nothing to go back to.
                page->takeRegionPropertyEditUndoSnapshot();
                page->stackLayoutDirty = true;
                page->regions = std::move (updated);
                page->syncRegionPropertiesPanel();
                page->applyRegionPropertyPreviewClipPoints();
                page->refreshStacksAfterRegionPropertyEdit();
                page->publishPlayableMap();
                page->requestMenuUpdate();
                return;
            }
        }

        // Reached when the job failed or the write-back was refused; an empty error is passed over
        // silently.
        if (error.isNotEmpty() && page->showMessage)
            page->showMessage (trimmingTitle, error);
    };

    // The task shows itself and deletes itself after the completion.
    new sample_map_batch_progress_ui::ProgressTask<ops::ApplyTrimResult> (trimmingTitle, *this, std::move (job),
                                                                         std::move (completion), trimCancelTimeoutMs);
}
