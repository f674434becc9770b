/*
 * Turns what the user does in the two panels into document changes. A panel callback reaches a
 * handler, which has a change built from the current selection or layer and commits it; if the
 * change is empty, the handlers sync the controls back to the stored values. Trim thresholds and
 * the level are only held during a drag and are acted on by endRegionPropertyEditGesture, before
 * it closes the document's gesture. Trim and pitch scan run as progress tasks on copies of the
 * regions, and their completions merge the result into the regions as they are by then.
 */
#include "samplemap/SampleMapRegionPropertyCommits.h"

#include "document/SampleMapDocumentRegionEdits.h"
#include "samplemap/SampleMapLevelingCommands.h"
#include "samplemap/SampleMapRegionPropertiesEdits.h"
#include "samplemap/SampleMapRegionPropertiesSync.h"
#include "samplemap/SampleMapTrim.h"
#include "samplemap/SampleMapView.h"
#include "ui/ProgressTask.h"

// The page's side of the two region-properties panels: the wiring of their callbacks,
// the edit gesture with its single undo step, the commits of rows, boxes and buttons
// to the selected regions and layer, and the trim job. Every edit is one document
// change committed once; the page's observer refreshes what it shows and plays. An
// edit that leaves the regions as they were records no step. Message thread only.

namespace
{
using Property = SampleMapRegionPropertiesPanel::Property;
namespace ops = sample_map_region_properties_operations;

constexpr int trimCancelTimeoutMs = 10000;
const juce::String trimmingTitle { "Trimming" };
constexpr const char* correctionTitle = "Pitch Correction";
constexpr int pitchCancelTimeoutMs = 10000;

// Tells handleRegionPropertyBox which box changed; it travels as a plain int.
enum BoxKind
{
    loopModeBoxKind,
    crossfadeCurveBoxKind,
    hiCutCurveBoxKind,
    channelModeBoxKind
};

bool isTrim (Property property) noexcept
{
    return property == Property::trimIn || property == Property::trimOut;
}
} // namespace

// The panels cannot be copied, so the two panel members refer to the page's own, and the page has
// to outlive this object.
SampleMapRegionPropertyCommits::SampleMapRegionPropertyCommits (SampleMapView& ownerPage)
    : page (ownerPage),
      document (ownerPage.getDocument()),
      regionPropertiesPanel (ownerPage.getRegionPropertiesPanel()),
      processPropertiesPanel (ownerPage.getProcessPropertiesPanel())
{
}

//==============================================================================
// Wiring
void SampleMapRegionPropertyCommits::initialiseRegionPropertiesPanelComponent (SampleMapRegionPropertiesPanel& panel)
{
    // Rows missing from this table keep the grey that EditorRow starts with.
    const std::pair<Property, juce::uint32> accents[] = {
        { Property::rootKey, 0xffe14646u },
        { Property::sampleStart, 0xff428256u },
        { Property::sampleEnd, 0xff428256u },
        { Property::trimIn, 0xff428256u },
        { Property::trimOut, 0xff428256u },
        { Property::loopStart, 0xff785c94u },
        { Property::loopEnd, 0xff785c94u },
        { Property::filter, 0xff785c94u },
        { Property::curve, 0xff785c94u },
        { Property::xfade, 0xffc6b454u },
        { Property::fadeIn, 0xff767676u },
        { Property::fadeOut, 0xff767676u },
        { Property::tilt, 0xff767676u },
        { Property::anchor, 0xff767676u },
        { Property::level, 0xff4e7cd2u },
    };
    for (const auto& [property, colour] : accents)
        if (auto* row = panel.getRow (property))
            row->accentColour = juce::Colour (colour);

    // The callbacks set on the panels capture this directly, without a weak reference, so they
    // must not fire after this object is gone.
    panel.onValueChanged = [this] (Property property, int value, bool relative, int delta)
    {
        handleRegionPropertyValue (property, value, relative, delta);
    };
    panel.onLoopModeChanged = [this] (int id)
    { handleRegionPropertyBox (loopModeBoxKind, id); };
    panel.onCrossfadeCurveChanged = [this] (int id)
    { handleRegionPropertyBox (crossfadeCurveBoxKind, id); };
    panel.onHiCutCurveModeChanged = [this] (int id)
    { handleRegionPropertyBox (hiCutCurveBoxKind, id); };
    panel.onChannelModeChanged = [this] (int id)
    { handleRegionPropertyBox (channelModeBoxKind, id); };
}

void SampleMapRegionPropertyCommits::initialiseRegionPropertiesPanel()
{
    // Both panels hold every control, so both get the row, box and gesture callbacks and lead to
    // the same handlers.
    for (auto* panel : { &regionPropertiesPanel, &processPropertiesPanel })
    {
        initialiseRegionPropertiesPanelComponent (*panel);
        panel->onEditGestureStarted = [this]
        { beginRegionPropertyEditGesture(); };
        panel->onEditGestureEnded = [this]
        { endRegionPropertyEditGesture(); };
    }

    // These callbacks are set on the processing strip only; the mapping column leaves them empty,
    // and the panel skips empty callbacks.
    auto& strip = processPropertiesPanel;
    // Switching off applies mode 1, which means not normalised; switching on applies the
    // remembered mode.
    strip.onNormalizeToggled = [this] (bool on)
    { applyNormalizeToSelection (on ? normalizeModeSelection : 1); };
    strip.onNormalizeModeChanged = [this] (int id)
    {
        // An id of 0 means that no item is chosen and must not replace the remembered mode. The
        // new mode is applied at once only if the whole selection is normalised already; otherwise
        // it waits for the next click on Normalize.
        if (id > 0)
            normalizeModeSelection = id;
        if (ops::isAllNormalised (document.getState().regions, document.getState().selectedRegionIndices))
            applyNormalizeToSelection (normalizeModeSelection);
    };
    strip.onLevelChanged = [this] (int tenthDbfs)
    { handleRegionPropertyLevel (tenthDbfs); };
    strip.onPitchCorrectionClicked = [this]
    { togglePitchCorrectionForSelection(); };
    strip.onRemoveClicked = [this]
    { removePitchCorrectionForAllRegions(); };
    strip.onLevelingClicked = [this]
    { sample_map_leveling_commands::toggleLeveling (page); };
    strip.onScanPitchClicked = [this]
    { runPitchCorrectionScanForSelection(); };
}

//==============================================================================
// Sync
void SampleMapRegionPropertyCommits::syncRegionPropertiesPanel()
{
    // Both panels get the full set of values, including the controls their layout mode hides.
    for (auto* panel : { &regionPropertiesPanel, &processPropertiesPanel })
        ops::syncPanel (*panel, document.getState().selectedRegionIndices, document.getState().regions, trimInThresholdDb, trimOutThresholdDb);

    // The last two arguments are passed by reference: this sync can change the remembered mode and
    // level to those of the selected regions.
    sample_map_state_actions::syncNormalizeControls (processPropertiesPanel, document.getState().selectedRegionIndices, document.getState().regions,
                                                     isRegionPropertyGestureActive(), levelEditedInGesture,
                                                     normalizeModeSelection, normalizeLevelTenthDbfs);
    syncProcessControlsFromPage();
}

void SampleMapRegionPropertyCommits::syncProcessControlsFromPage()
{
    // Also called on its own where only the layer rows and the pitch and leveling buttons need
    // refreshing.
    auto& strip = processPropertiesPanel;
    sample_map_state_actions::syncProcessControls (
        strip, sample_map_state_actions::buildProcessControlState (document.getState().layers, document.getState().selectedLayerId, document.getState().selectedLayerIds, document.getState().regions,
                                                                   document.getState().primaryRegionIndex));
}

//==============================================================================
// Gesture
void SampleMapRegionPropertyCommits::endRegionPropertyEditGesture()
{
    // The held edits are dealt with while the gesture is still open. For a trim this only starts
    // the job; its result is committed later, from the job's completion.
    if (pendingTrimCommit)
    {
        pendingTrimCommit = false;
        commitRegionPropertySelection ((Property) pendingTrimProperty, pendingTrimValue, false, 0);
    }

    if (levelEditedInGesture)
    {
        // Once the flag is cleared, syncNormalizeControls stops holding the dragged level and
        // reads the regions' targets again. A selection that is not fully normalised gets no
        // change from the drag.
        levelEditedInGesture = false;
        if (ops::isAllNormalised (document.getState().regions, document.getState().selectedRegionIndices))
            applyNormalizeToSelection (normalizeModeSelection);
    }

    if (tiltPreviewActive)
    {
        // The canvas stops showing the tilt being dragged; the map, the stacks and the
        // sampler followed each of its commits.
        tiltPreviewActive = false;
        page.getCanvasContent().repaint();
    }

    // Comes last, because the commits above belong to this gesture.
    document.endGesture (SampleMapGesture::regionProperty);
}

//==============================================================================
// Rows
void SampleMapRegionPropertyCommits::handleRegionPropertyValue (Property property, int value, bool relative, int delta)
{
    // The old threshold is saved before it is overwritten, since startTrimJob later needs to know
    // whether the edit lowered it.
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

    // Tilt and anchor belong to the layer, so this branch comes before the check for selected
    // regions and works without any.
    if (property == Property::tilt || property == Property::anchor)
    {
        // The sampler plays the new tilt at once; the canvas previews it while it is dragged.
        const int layerIndex = ops::selectedLayerIndex (document.getState().layers, document.getState().selectedLayerId, document.getState().selectedLayerIds);
        auto change = sample_map_region_edits::editLayer (
            document, layerIndex,
            [property, value] (SampleMapLayerState& layer)
            {
                if (property == Property::tilt)
                    layer.tiltDb = sample_map_limits::tiltDb.clamp (value);
                else
                    layer.anchorNote = sample_map_limits::anchorNote.clamp (value);
            },
            SampleMapGesture::regionProperty);

        // Dragging the tilt turns the preview on even at 0, while dragging the anchor does so only
        // for a layer whose tilt is not 0. Outside a gesture both turn it off.
        if (property == Property::tilt)
            tiltPreviewActive = isRegionPropertyGestureActive();
        else
            tiltPreviewActive = isRegionPropertyGestureActive() && layerIndex >= 0
                                && document.getState().layers.getReference (layerIndex).tiltDb != 0;

        // A value the layer already holds: the row shows the stored one again.
        if (change.empty())
            syncProcessControlsFromPage();
        // The change is moved away here, so the test for an empty one has to come first.
        document.commit (std::move (change));
        return;
    }

    // A trim threshold entered without a selection has already been stored above; only the
    // trimming itself is skipped.
    if (document.getState().selectedRegionIndices.isEmpty())
        return;

    if (! isTrim (property) || ! isRegionPropertyGestureActive())
    {
        // A trim outside a drag, such as a typed value, runs at once and is compared with the
        // threshold it replaces.
        if (isTrim (property))
            trimBaselineDb = previousThreshold;
        commitRegionPropertySelection (property, value, relative, delta);
        return;
    }

    // A trim during a drag runs once, when the drag ends.
    if (! pendingTrimCommit)
        trimBaselineDb = ops::trimThresholdDb.clamp (previousThreshold);
    // Later drag steps replace the pending value but keep the baseline of the first. With
    // thresholds in range, a drag from -40 over -45 to -50 runs one job at -50 against a baseline
    // of -40, not -45.
    pendingTrimCommit = true;
    pendingTrimProperty = (int) property;
    pendingTrimValue = ops::trimThresholdDb.clamp (value);
    // Nothing is trimmed yet, but the threshold is already stored, so this makes the rows in both
    // panels follow the drag.
    syncRegionPropertiesPanel();
    page.triggerAsyncUpdate();
}

void SampleMapRegionPropertyCommits::handleRegionPropertyLevel (int tenthDbfs)
{
    // Stored first, because the sync below shows this value while the drag lasts.
    normalizeLevelTenthDbfs = tenthDbfs;
    if (isRegionPropertyGestureActive())
    {
        levelEditedInGesture = true;
        // Passing true for both flags makes the sync hold the dragged level. With regions at -10
        // and a drag to -35 the row reads -3.5 dBFS, although the regions keep -1.0 until the drag
        // ends.
        sample_map_state_actions::syncNormalizeControls (processPropertiesPanel, document.getState().selectedRegionIndices, document.getState().regions, true, true,
                                                         normalizeModeSelection, normalizeLevelTenthDbfs);
        syncProcessControlsFromPage();
        page.triggerAsyncUpdate();
        return;
    }

    // Outside a drag the level takes effect at once, but only if the whole selection is
    // normalised.
    if (ops::isAllNormalised (document.getState().regions, document.getState().selectedRegionIndices))
        applyNormalizeToSelection (normalizeModeSelection);
}

void SampleMapRegionPropertyCommits::commitRegionPropertySelection (Property property, int value, bool relative, int delta)
{
    // Checked again here because endRegionPropertyEditGesture also calls this with a value held
    // since an earlier drag step, and the selection may be empty by then.
    if (document.getState().selectedRegionIndices.isEmpty())
        return;

    if (isTrim (property))
    {
        startTrimJob ((int) property, value);
        return;
    }

    // The shared delta is limited once against the whole selection, before any region is edited,
    // so each region is handed the same number. For an absolute edit it is 0 and value counts
    // instead.
    const int64_t sharedDelta = relative ? ops::clampSharedDelta (property, delta, document.getState().regions, document.getState().selectedRegionIndices) : 0;
    auto change = sample_map_region_edits::editRegions (
        document, document.getState().selectedRegionIndices,
        [property, value, relative, sharedDelta] (SampleMapRegion& region)
        { ops::applyRowEdit (region, property, value, relative, sharedDelta); },
        SampleMapGesture::regionProperty);

    // Values the regions already hold: the rows show the stored ones again.
    if (change.empty())
        syncRegionPropertiesPanel();
    document.commit (std::move (change));
}

//==============================================================================
// Boxes and buttons
void SampleMapRegionPropertyCommits::handleRegionPropertyBox (int which, int id)
{
    if (document.getState().selectedRegionIndices.isEmpty())
        return;

    // Every box change is one undo step of its own, also inside a drag.
    auto change = sample_map_region_edits::editRegions (document, document.getState().selectedRegionIndices,
                                                        [which, id] (SampleMapRegion& r)
                                                        {
                                                            switch (which)
                                                            {
                                                                case loopModeBoxKind:
                                                                    // An id outside 1 to 3 is stored as 1: 0 becomes 1,
                                                                    // 3 stays 3.
                                                                    r.loopModeId = (id >= 1 && id <= 3) ? id : 1;
                                                                    break;
                                                                case crossfadeCurveBoxKind:
                                                                    r.crossfadeCurveId = id;
                                                                    break;
                                                                case hiCutCurveBoxKind:
                                                                    r.crossfadeHiCutCurveMode = sample_map_limits::sanitiseHiCutCurveMode (id);
                                                                    break;
                                                                case channelModeBoxKind:
                                                                    r.channelModeId = id;
                                                                    break;
                                                                // An unknown kind leaves the regions untouched.
                                                                default:
                                                                    break;
                                                            }
                                                        });

    // A choice every selected region already holds: the boxes show the stored ones again.
    if (change.empty())
        syncRegionPropertiesPanel();
    document.commit (std::move (change));
}

// Needs a selection, yet edits the primary region only.
void SampleMapRegionPropertyCommits::togglePitchCorrectionForSelection()
{
    if (document.getState().selectedRegionIndices.isEmpty())
        return;

    editPrimaryRegionPitchCorrection (ops::togglePitchCorrection);
}

// Edits the primary region only and, unlike the toggle, does not ask for a selection.
void SampleMapRegionPropertyCommits::removePitchCorrectionForAllRegions()
{
    editPrimaryRegionPitchCorrection (ops::removePitchCorrection);
}

// Shared by toggle and remove, which differ only in the function passed in. Its bool result is not
// used; whether anything changed is read from the change itself.
void SampleMapRegionPropertyCommits::editPrimaryRegionPitchCorrection (bool (*edit) (SampleMapRegion&))
{
    // Covers a negative index as well as one past the end of the list.
    if (! juce::isPositiveAndBelow (document.getState().primaryRegionIndex, document.getState().regions.size()))
        return;

    auto change = sample_map_region_edits::editRegions (
        document, { document.getState().primaryRegionIndex },
        [edit] (SampleMapRegion& region)
        { edit (region); },
        SampleMapGesture::regionProperty);
    // The owner hears of the primary region again (its tuning changed).
    if (! change.empty())
        change.add (SampleMapChange::selection);
    document.commit (std::move (change));
}

//==============================================================================
// Trim
void SampleMapRegionPropertyCommits::startTrimJob (int property, int thresholdDb)
{
    ops::TrimJobInput input;
    input.property = property;
    input.thresholdDb = thresholdDb;
    // Only a trim-in edit can count as lowered: -50 against a baseline of -40 does, -30 does not,
    // and a trim-out edit leaves it false.
    input.lowered = property == ops::trimInProperty && thresholdDb < trimBaselineDb;
    // Selection and regions are copied into the input, so edits made while the job runs do not
    // reach it.
    input.selection = document.getState().selectedRegionIndices;
    input.regions = document.getState().regions;

    // The task can outlive this object, so its completion holds a weak reference and does nothing
    // once the object is gone.
    juce::WeakReference<SampleMapRegionPropertyCommits> self (this);
    // The lambda is mutable because it moves its input on to runTrimJob, which also means it can
    // run only once.
    auto job = [input = std::move (input)] (const sample_map_batch_progress_ui::FractionReporter& report) mutable
    {
        return ops::runTrimJob (std::move (input), report);
    };

    auto completion = [self] (const ops::ApplyTrimResult& result)
    {
        auto* commits = self.get();
        if (commits == nullptr || result.cancelled)
            return;

        // Starts with the job's own error; writeBackTrim can put another in its place when the
        // result no longer fits the regions.
        juce::String error = result.error;
        if (result.success)
        {
            // Only the trimmed regions' clip points come back: whatever else changed
            // while the job ran stays as it is now.
            auto updated = commits->document.getState().regions;
            // The result goes into a copy of the regions. If this fails, the copy is dropped, the
            // document stays untouched and the error is shown below.
            if (ops::writeBackTrim (updated, result, error))
            {
                auto& pageDocument = commits->document;
                pageDocument.commit (
                    sample_map_region_edits::replaceRegionValues (pageDocument, updated, SampleMapGesture::regionProperty));
                return;
            }
        }

        // A failure without a text ends silently, as does one on a page that has no showMessage
        // callback set.
        if (error.isNotEmpty() && commits->page.showMessage)
            commits->page.showMessage (trimmingTitle, error);
    };

    // The task shows itself and deletes itself after the completion.
    new sample_map_batch_progress_ui::ProgressTask<ops::ApplyTrimResult> (trimmingTitle, page, std::move (job),
                                                                          std::move (completion), trimCancelTimeoutMs);
}

//==============================================================================
// Pitch correction scan
void SampleMapRegionPropertyCommits::runPitchCorrectionScanForSelection()
{
    if (document.getState().selectedRegionIndices.isEmpty())
        return;

    // As with the trim, the completion must cope with this object being gone before the scan ends.
    juce::WeakReference<SampleMapRegionPropertyCommits> self (this);
    // The job owns its copies of the selection and the regions and does not read the document
    // while it runs.
    auto job = [selection = document.getState().selectedRegionIndices, copies = document.getState().regions] (const sample_map_batch_progress_ui::FractionReporter& report)
    {
        // The wrapper refers to report by reference, so it may be called only until the scan
        // returns. It hands report's answer back to the scan.
        return sample_map_process_operations::runPitchCorrectionScan (selection, copies,
                                                                      [&report] (double f)
                                                                      { return report (f); });
    };
    auto completion = [self] (const sample_map_process_operations::ApplyPitchCorrectionResult& result)
    {
        if (auto* commits = self.get())
            commits->applyPitchCorrectionScanResult (result);
    };

    new sample_map_batch_progress_ui::ProgressTask<sample_map_process_operations::ApplyPitchCorrectionResult> (
        correctionTitle, page, std::move (job), std::move (completion), pitchCancelTimeoutMs);
}

void SampleMapRegionPropertyCommits::applyPitchCorrectionScanResult (const sample_map_process_operations::ApplyPitchCorrectionResult& result)
{
    // A cancelled scan changes nothing and shows no message, even if the result carries an error.
    if (result.cancelled)
        return;

    juce::String error = result.error;
    if (result.success)
    {
        // Only the corrections come back: every other value stays as the page holds it.
        auto updated = document.getState().regions;
        // As in the trim completion, a failed write-back discards the copy and falls through to
        // the message.
        if (sample_map_process_operations::writeBackPitchCorrections (updated, result, error))
        {
            auto change = sample_map_region_edits::replaceRegionValues (document, updated, SampleMapGesture::regionProperty);
            // The owner hears of the primary region again (its tuning may have changed).
            if (! change.empty())
                change.add (SampleMapChange::selection);
            document.commit (std::move (change));
            return;
        }
    }

    // Reached when the scan or the write-back failed; after a commit the method has already
    // returned.
    if (error.isNotEmpty() && page.showMessage)
        page.showMessage (correctionTitle, error);
}
