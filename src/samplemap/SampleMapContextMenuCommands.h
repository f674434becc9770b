#pragma once

#include "document/SampleMapDocument.h"
#include "samplemap/SampleMapContextMenu.h"
#include "ui/WaveformContextMenuLookAndFeel.h"

#include <juce_gui_basics/juce_gui_basics.h>

class SampleMapView;

// The Sample Map page's canvas context menu: the Samples menu for the selection at the
// click, its items dispatched to the page's own operations
// (SampleMapContextMenuCommands.cpp). Owned by the page. Message thread only.
class SampleMapContextMenuCommands
{
public:
    // The menu opens over `page`, drawn by `lookAndFeel`; both outlive this object.
    SampleMapContextMenuCommands (SampleMapView& page, WaveformContextMenuLookAndFeel& lookAndFeel);

    // The canvas context menu: the Samples menu for the selection at the click.
    void showContextMenu (juce::Point<int> screenPosition);
    // Runs the chosen item on the page; `selectionAtOpening` is the selection the menu
    // was opened for. Ids that are no item (0: dismissed) do nothing.
    void handleContextMenuResult (int itemId, const juce::Array<int>& selectionAtOpening);
    // The menu's enable flags for a selection.
    corvane::samples_menu::State computeContextMenuState (const juce::Array<int>& selection) const;
    // The page's operations behind the menu's items; an item without one stays empty
    // (and disabled in the menu).
    corvane::samples_menu::Callbacks makeContextMenuCallbacks (const juce::Array<int>& selectionAtOpening);
    sample_map_context_menu::Holder& getContextMenuHolder() noexcept { return canvasMenu; }

private:
    SampleMapView& page;
    const SampleMapDocument& document;
    WaveformContextMenuLookAndFeel& contextMenuLookAndFeel;
    sample_map_context_menu::Holder canvasMenu;

    JUCE_DECLARE_WEAK_REFERENCEABLE (SampleMapContextMenuCommands)
    JUCE_DECLARE_NON_COPYABLE (SampleMapContextMenuCommands)
};
