#pragma once

#include "document/SampleMapDocument.h"
#include "model/SampleMapRegion.h"
#include "samplemap/SampleMapRegionPropertiesPanel.h"
#include "transforms/SampleMapPitchOperations.h"

#include <juce_core/juce_core.h>

class SampleMapView;

// The Sample Map page's side of its two region-properties panels: the wiring of their
// callbacks, the edit gesture with its single undo step, the commits of rows, boxes and
// buttons to the selected regions and layer, normalising, the pitch-correction scan and
// the trim job. Every edit is one change of the page's document. Owned by the page,
// which it reaches for its panels, its preview and its messages. Message thread only.
class SampleMapRegionPropertyCommits
{
public:
    explicit SampleMapRegionPropertyCommits (SampleMapView& page);

    // Wires both panels' callbacks to the commits below; once, by the page.
    void initialiseRegionPropertiesPanel();

    // Region properties: the two panels' commits and trim.
    void syncRegionPropertiesPanel();
    void commitRegionPropertySelection (SampleMapRegionPropertiesPanel::Property property, int value, bool relative, int delta);
    void togglePitchCorrectionForSelection();
    void removePitchCorrectionForAllRegions();
    // "Scan Pitch": measures each selected region near its start behind a progress window
    // and stores (and enables) the cents that tune it to its nearest note, one undo step.
    // Nothing without a selection.
    void runPitchCorrectionScanForSelection();
    // The scan's completion: writes the corrections in, or shows the failure.
    void applyPitchCorrectionScanResult (const sample_map_process_operations::ApplyPitchCorrectionResult& result);
    // Mode 1 switches normalising off for the selected regions at once; modes 2
    // ("Individual") and 3 ("By Group") measure their peaks behind a progress window
    // (SampleMapNormaliseCommands.cpp). False without a selection.
    bool applyNormalizeToSelection (int normalizeModeId);
    int getTrimInThresholdDb() const noexcept { return trimInThresholdDb; }
    bool isRegionPropertyGestureActive() const noexcept
    {
        return document.isGestureActive (SampleMapGesture::regionProperty);
    }

    void beginRegionPropertyEditGesture() { document.beginGesture (SampleMapGesture::regionProperty); }
    // Ends a drag on a properties row: runs the work the drag deferred (a trim, a
    // re-normalise, the end of a tilt preview), then returns to idle.
    void endRegionPropertyEditGesture();

    // While a tilt is dragged the canvas previews it.
    void setTiltPreviewActive (bool active) noexcept { tiltPreviewActive = active; }
    bool isTiltPreviewActive() const noexcept { return tiltPreviewActive; }

private:
    void initialiseRegionPropertiesPanelComponent (SampleMapRegionPropertiesPanel& panel);
    void handleRegionPropertyValue (SampleMapRegionPropertiesPanel::Property property, int value, bool relative, int delta);
    void handleRegionPropertyLevel (int tenthDbfs);
    void handleRegionPropertyBox (int which, int id);
    void syncProcessControlsFromPage();
    // The pitch-correction buttons: `edit` on the primary region as one change (one
    // undo step per gesture, none when it changes nothing) that also re-announces the
    // primary region to the owner.
    void editPrimaryRegionPitchCorrection (bool (*edit) (SampleMapRegion&));
    void startTrimJob (int property, int thresholdDb);

    SampleMapView& page;
    SampleMapDocument& document;
    SampleMapRegionPropertiesPanel& regionPropertiesPanel;
    SampleMapRegionPropertiesPanel& processPropertiesPanel;

    // Region-property edits.
    int normalizeModeSelection = 2, normalizeLevelTenthDbfs = -1, trimInThresholdDb = -60, trimOutThresholdDb = -60;
    bool levelEditedInGesture = false, pendingTrimCommit = false, tiltPreviewActive = false;
    int pendingTrimProperty = 18, pendingTrimValue = -60, trimBaselineDb = -60;

    JUCE_DECLARE_WEAK_REFERENCEABLE (SampleMapRegionPropertyCommits)
    JUCE_DECLARE_NON_COPYABLE (SampleMapRegionPropertyCommits)
};
