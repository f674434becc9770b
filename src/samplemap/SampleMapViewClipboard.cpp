#include "samplemap/SampleMapView.h"

#include "document/SampleMapDocumentOperations.h"

#include <algorithm>
#include <functional>
#include <vector>

// Copy, Cut, Paste and Delete of regions, as operations on the page's document. The
// clipboard is the document's own array of region copies (their audio shared, not
// duplicated); the system clipboard is never used and the clipboard is neither undone
// nor saved. Message thread only.

namespace ops = sample_map_document_operations;

juce::Array<int> SampleMapView::getSelectedRegionsVisibleInActiveStack()
{
    const auto isVisible = stackFilter.visibilityTest();

    juce::Array<int> visible;
    std::vector<bool> taken ((size_t) document.getState().regions.size(), false);
    for (const auto index : document.getState().selectedRegionIndices)
        if (juce::isPositiveAndBelow (index, document.getState().regions.size()) && ! taken[(size_t) index] && isVisible (index, document.getState().regions.getReference (index)))
        {
            taken[(size_t) index] = true;
            visible.add (index);
        }
    return visible;
}

bool SampleMapView::canPasteRegions() const
{
    return document.getState().selectedLayerId > 0 && document.getState().selectedLayerIds.contains (document.getState().selectedLayerId) && ! document.getClipboard().isEmpty();
}

bool SampleMapView::copySelectedRegions()
{
    document.commit (ops::copyRegions (document, getSelectedRegionsVisibleInActiveStack()));
    return ! document.getClipboard().isEmpty();
}

bool SampleMapView::cutSelectedRegions()
{
    if (document.getState().selectedRegionIndices.isEmpty())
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
    if (document.getState().selectedRegionIndices.isEmpty())
        return false;
    return removeSelectedRegions (false);
}

bool SampleMapView::removeSelectedRegions (bool copyFirst)
{
    // A single deleted region hands the selection to its neighbour in the last arrow
    // direction (else to the right), so repeated deletes walk through the map; after
    // several, nothing stays selected. The owner hears the new primary region, which
    // moves or stops a running preview.
    const int followUp = ops::deleteFollowUp (document, lastArrowStep.x, lastArrowStep.y, stackFilter.visibilityTest());
    auto change = copyFirst ? ops::cutRegions (document, document.getState().selectedRegionIndices, followUp)
                            : ops::deleteSelectedRegions (document, followUp);
    if (change.empty())
        return false;

    document.commit (std::move (change));
    return true;
}
