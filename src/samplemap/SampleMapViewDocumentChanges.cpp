#include "samplemap/SampleMapView.h"

// The page as the observer of its document: one handler does, for every committed
// change, what the change's aspects need, so that no edit path repeats those steps
// (or forgets one). Message thread only.

void SampleMapView::sampleMapDocumentChanged (const SampleMapChange& change)
{
    using Aspect = SampleMapChange::Aspect;
    const bool regionsChanged = change.has (Aspect::regionValues | Aspect::regionSet);
    const bool mapChanged = regionsChanged || change.has (Aspect::layers);

    // A recorded step (or a state from the history) ends a glide that still runs: its
    // regions jump to their places.
    if (change.undoRecorded || change.fromHistory)
        clearRegionBoundsAnimation();

    // The stack filter has heard of the change first (SampleMapStackFilter); the preview
    // hears of it after the page (SampleMapPreview): the sampler, its picture of the map
    // and the mirror follow there.

    if (change.has (Aspect::instrument))
        syncInstrumentPanel();

    // The owner hears of the primary region (this also refills the properties panels).
    if (change.has (Aspect::selection))
        notifyPrimarySelectionChanged (change.reloadPrimaryAudio);
    else if (mapChanged)
        syncRegionPropertiesPanel();

    if (change.has (Aspect::layers | Aspect::regionSet))
        syncLayerPanel();

    if (mapChanged)
        stackFilter.refreshStackFilterState();
    if (mapChanged || change.has (Aspect::selection))
        repaintCanvas();

    requestMenuUpdate();
}
