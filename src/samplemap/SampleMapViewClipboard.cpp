#include "samplemap/SampleMapView.h"

#include "audio/AudioEngineInterface.h"
#include "audio/SampleAudioSource.h"
#include "document/SampleMapDocumentOperations.h"

#include <algorithm>
#include <functional>

// Copy, Cut, Paste and Delete of regions, as operations on the page's document. The
// clipboard is the document's own array of region copies (their audio shared, not
// duplicated); the system clipboard is never used and the clipboard is neither undone
// nor saved. Message thread only.

namespace ops = sample_map_document_operations;

juce::Array<int> SampleMapView::getSelectedRegionsVisibleInActiveStack()
{
    refreshStackFilterState();

    juce::Array<int> visible;
    for (const auto index : selectedRegionIndices)
        if (juce::isPositiveAndBelow (index, regions.size()) && isRegionVisibleInActiveStack (index, regions.getReference (index)))
            visible.addIfNotAlreadyThere (index);
    return visible;
}

bool SampleMapView::canPasteRegions() const
{
    return selectedLayerId > 0 && selectedLayerIds.contains (selectedLayerId) && ! document.getClipboard().isEmpty();
}

bool SampleMapView::copySelectedRegions()
{
    document.commit (ops::copyRegions (document, getSelectedRegionsVisibleInActiveStack()));
    return ! document.getClipboard().isEmpty();
}

bool SampleMapView::cutSelectedRegions()
{
    if (selectedRegionIndices.isEmpty())
        return false;

    // The narrowing stays even when nothing is cut.
    const auto shown = getSelectedRegionsVisibleInActiveStack();
    document.commit (ops::narrowSelection (document, shown));
    if (shown.isEmpty())
        return false;

    // Copy and delete are one step.
    return removeSelectedRegions (true);
}

bool SampleMapView::pasteRegions()
{
    auto change = ops::pasteRegions (document);
    if (change.empty())
        return false;
    document.commit (std::move (change));
    return true;
}

bool SampleMapView::deleteSelectedRegion()
{
    document.commit (ops::narrowSelection (document, getSelectedRegionsVisibleInActiveStack()));
    if (selectedRegionIndices.isEmpty())
        return false;
    return removeSelectedRegions (false);
}

bool SampleMapView::removeSelectedRegions (bool copyFirst)
{
    auto* previewSource = previewEngine != nullptr ? previewEngine->getPreviewSource() : nullptr;
    const bool previewWasPlaying = previewSource != nullptr && previewSource->isPlaying();
    const int previewModeBefore = previewMode;

    // The follow-up region: the neighbour in the last arrow direction, else the
    // nearest region to the right.
    const int followUp = ops::findDeleteFollowUp (document, lastArrowStep.x, lastArrowStep.y,
                                                  [this] (int index, const SampleMapRegion& region)
                                                  { return isRegionVisibleInActiveStack (index, region); });

    auto change = copyFirst ? ops::cutRegions (document, selectedRegionIndices, followUp)
                            : ops::deleteSelectedRegions (document, followUp);
    if (change.empty())
        return false;

    // The neighbour takes over the running preview where it is (see the restart below).
    skipPlayheadSyncOnce = followUp >= 0;
    document.commit (std::move (change));

    // A preview that the removal stopped starts again on what the mirror now holds; a
    // preview that still plays is moved to the new region by the owner's selection handling.
    // It starts from the sample start (mode 2: the loop start, which the start rule picks).
    if (previewWasPlaying && ! previewSource->isPlaying())
    {
        previewPlayheadFrame = waveformMirror.clipPoints.sampleStart;
        startPreviewPlayback (*previewEngine, previewModeBefore);
    }
    return true;
}
