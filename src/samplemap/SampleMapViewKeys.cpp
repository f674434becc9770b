#include "samplemap/SampleMapView.h"

#include "document/SampleMapDocumentOperations.h"
#include "samplemap/SampleMapEditCommandActions.h"

#include <iostream>

// The page's own keys (Delete and Backspace, the arrows, Space and Return), the arrow
// walk from region to region and "Select All". Message thread only; none of them
// records an undo step except the delete.

bool SampleMapView::keyPressed (const juce::KeyPress& key)
{
    sample_map_edit_command_actions::KeyCallbacks callbacks;
    callbacks.deleteSelection = [this]
    { return deleteSelectedRegion(); };
    callbacks.selectAdjacent = [this] (int dx, int dy)
    {
        lastArrowStep = { dx, dy };
        return selectAdjacentRegion (dx, dy);
    };
    callbacks.forward = [this] (const juce::KeyPress& forwarded)
    {
        // A held Space repeats its press at the keyboard's rate: only the first press
        // starts or stops the preview, the repeats until the key goes up are consumed.
        const bool space = forwarded.getKeyCode() == juce::KeyPress::spaceKey;
        if (space && previewKeyHeld)
            return true;
        const bool handled = onUnhandledKeyPress ? onUnhandledKeyPress (forwarded) : false;
        if (space)
            previewKeyHeld = handled;
        return handled;
    };
    return sample_map_edit_command_actions::handleKeyPressed (key, callbacks);
}

bool SampleMapView::selectAdjacentRegion (int dx, int dy)
{
    auto change = sample_map_document_operations::selectAdjacent (document, dx, dy, stackFilter.visibilityTest());
    if (change.empty())
        return false;
    document.commit (std::move (change));
    return true;
}

void SampleMapView::selectAllVisibleRegions()
{
    document.commit (sample_map_document_operations::selectAllShown (document, stackFilter.visibilityTest()));

    // The process tests wait for this line (see Services::reportRegionCount).
    if (services.reportRegionCount)
        std::cout << "sample-map selected: " << document.getState().selectedRegionIndices.size() << std::endl;
}
