#include "samplemap/SampleMapRegionClipboard.h"
#include "model/SampleMapRegionList.h"

#include "document/SampleMapDocumentOperations.h"
#include "samplemap/SampleMapEditCommandActions.h"
#include "samplemap/SampleMapView.h"
#include "ui/KeyboardKeyState.h"

#include <iostream>
#include <vector>

//==============================================================================
// The page's own keys (Delete and Backspace, the arrows, Space and Return), the arrow
// walk from region to region and "Select All". Message thread only; none of them
// records an undo step except the delete.

SampleMapRegionClipboard::SampleMapRegionClipboard (SampleMapView& ownerPage, bool reportsRegionCount)
    : page (ownerPage), document (ownerPage.getDocument()), stackFilter (ownerPage.getStackFilter()), reportRegionCount (reportsRegionCount)
{
}

bool SampleMapRegionClipboard::keyPressed (const juce::KeyPress& key)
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
        const bool handled = page.onUnhandledKeyPress ? page.onUnhandledKeyPress (forwarded) : false;
        if (space)
            previewKeyHeld = handled;
        return handled;
    };
    return sample_map_edit_command_actions::handleKeyPressed (key, callbacks);
}

bool SampleMapRegionClipboard::keyStateChanged (bool isKeyDown)
{
    // Any key going up may be Space. The keyboard is asked, not the event: a held Space
    // sends key-ups between its repeats, and a key-up of another key (Shift let go
    // first) leaves Space held; either way the repeats stay consumed.
    if (! isKeyDown && ! corvane::ui::isCharacterKeyHeld (juce::KeyPress::spaceKey))
        previewKeyHeld = false;
    return false;
}

bool SampleMapRegionClipboard::selectAdjacentRegion (int dx, int dy)
{
    auto change = sample_map_document_operations::selectAdjacent (document, dx, dy, stackFilter.visibilityTest());
    if (change.empty())
        return false;
    document.commit (std::move (change));
    return true;
}

void SampleMapRegionClipboard::selectAllVisibleRegions()
{
    document.commit (sample_map_document_operations::selectAllShown (document, stackFilter.visibilityTest()));

    // The process tests wait for this line (see Services::reportRegionCount).
    if (reportRegionCount)
        std::cout << "sample-map selected: " << document.getState().selectedRegionIndices.size() << std::endl;
}

//==============================================================================
// Copy, Cut, Paste and Delete of regions, as operations on the page's document. The
// clipboard is the document's own array of region copies (their audio shared, not
// duplicated); the system clipboard is never used and the clipboard is neither undone
// nor saved. Message thread only.

namespace ops = sample_map_document_operations;

juce::Array<int> SampleMapRegionClipboard::getSelectedRegionsVisibleInActiveStack()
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

bool SampleMapRegionClipboard::canPasteRegions() const
{
    return document.getState().selectedLayerId > 0 && document.getState().selectedLayerIds.contains (document.getState().selectedLayerId) && ! document.getClipboard().isEmpty();
}

const SampleMapRegionList& SampleMapRegionClipboard::getRegionClipboard() const noexcept
{
    return document.getClipboard();
}

bool SampleMapRegionClipboard::copySelectedRegions()
{
    document.commit (ops::copyRegions (document, getSelectedRegionsVisibleInActiveStack()));
    return ! document.getClipboard().isEmpty();
}

bool SampleMapRegionClipboard::cutSelectedRegions()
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

bool SampleMapRegionClipboard::pasteRegions()
{
    auto change = ops::pasteRegions (document);
    if (change.empty())
        return false;
    return document.commit (std::move (change));
}

bool SampleMapRegionClipboard::deleteSelectedRegion()
{
    document.commit (ops::narrowSelection (document, getSelectedRegionsVisibleInActiveStack()));
    if (document.getState().selectedRegionIndices.isEmpty())
        return false;
    return removeSelectedRegions (false);
}

bool SampleMapRegionClipboard::removeSelectedRegions (bool copyFirst)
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
