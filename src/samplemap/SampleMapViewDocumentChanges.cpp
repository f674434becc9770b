#include "samplemap/SampleMapView.h"

#include "audio/AudioEngineInterface.h"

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

    // The stack filter has heard of the change first (SampleMapStackFilter).

    if (change.has (Aspect::instrument))
    {
        samplerEngine->instrumentVolumeDb.store (instrumentVolumeDb);
        samplerEngine->velocitySensitivityDb.store (velocitySensitivityDb);
        samplerEngine->soundFontVelocityResponse.store (soundFontVelocityResponse, std::memory_order_relaxed);
        samplerEngine->applyInstrumentEnvelopeSettings (instrumentEnvelope);
        // The single-region preview plays at the instrument volume too.
        syncPreviewGain();
        syncInstrumentPanel();
    }

    // The owner hears of the primary region (this also refills the properties panels).
    if (change.has (Aspect::selection))
        notifyPrimarySelectionChanged (change.reloadPrimaryAudio);
    else if (mapChanged)
        syncRegionPropertiesPanel();

    if (change.has (Aspect::layers | Aspect::regionSet))
        syncLayerPanel();

    if (mapChanged)
        refreshStackFilterState();
    if (mapChanged || change.has (Aspect::selection))
        repaintCanvas();

    requestMenuUpdate();

    if (mapChanged || change.has (Aspect::instrument))
        publishPlayableMap();

    // Edited values of the kept primary region reach the mirror and a running preview
    // (a new selection reaches them through the owner instead).
    if (change.has (Aspect::regionValues | Aspect::layers) && ! change.has (Aspect::selection | Aspect::regionSet))
        refreshPreviewAfterRegionEdit();
    if (change.has (Aspect::regionAudio))
        loadMissingRegionAudio();
}
