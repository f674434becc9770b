#pragma once

#include "document/SampleMapDocument.h"
#include "model/SampleMapRegionList.h"
#include "samplemap/SampleMapStackFilter.h"

#include <juce_gui_basics/juce_gui_basics.h>

class SampleMapView;

// The Sample Map page's region clipboard and delete, its own keys (Delete and
// Backspace, the arrows, Space and Return) and "Select All", as operations on the
// page's document over the regions its stack filter shows (SampleMapRegionClipboard.cpp).
// Owned by the page. Message thread only.
class SampleMapRegionClipboard
{
public:
    // `reportRegionCount`: the page's Services::reportRegionCount.
    SampleMapRegionClipboard (SampleMapView& page, bool reportRegionCount);

    // The page's keys: the key press and key state the page hears.
    bool keyPressed (const juce::KeyPress& key);
    bool keyStateChanged (bool isKeyDown);

    // The selected regions the clipboard commands act on: in selection order, once
    // each, of a selected layer and in the active stack.
    juce::Array<int> getSelectedRegionsVisibleInActiveStack();
    // Replaces the clipboard with copies of those regions; true when it holds any.
    bool copySelectedRegions();
    // Copy, then delete, as one undo step; true when regions were removed.
    bool cutSelectedRegions();
    // Appends copies of the clipboard to the active layer, selected; one undo step.
    bool pasteRegions();
    // Removes the visible selected regions (one undo step). A single deleted region
    // hands the selection to its nearest shown neighbour in the last arrow direction
    // (else to the right), so repeated deletes walk through the map; after several,
    // nothing stays selected. True when regions were removed.
    bool deleteSelectedRegion();
    // The "Paste" command's test: an active layer among the selected ones and a clipboard.
    bool canPasteRegions() const;
    const SampleMapRegionList& getRegionClipboard() const noexcept;

    // The arrow step: selects the nearest visible region in that direction from the
    // primary one.
    bool selectAdjacentRegion (int dx, int dy);
    // "Select All": every region of the selected layers in the active stack.
    void selectAllVisibleRegions();

private:
    // Removes the narrowed selection (copying it first for a cut) as one step, with
    // the follow-up selection deleteSelectedRegion describes.
    bool removeSelectedRegions (bool copyFirst);

    SampleMapView& page;
    SampleMapDocument& document;
    SampleMapStackFilter& stackFilter;
    const bool reportRegionCount;
    juce::Point<int> lastArrowStep; // the last arrow key's direction: where a Delete's follow-up is looked for
    bool previewKeyHeld = false;    // Space started or stopped the preview and is not up yet

    JUCE_DECLARE_NON_COPYABLE (SampleMapRegionClipboard)
};
