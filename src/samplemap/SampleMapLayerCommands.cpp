/*
 * Turns layer requests into document edits and shows the result in the layer panel. A command asks
 * an operation in ops for a change and hands it to document.commit; merging, renaming and the flag
 * setters look at the change first, because an empty one needs different handling. Data flows back
 * through syncLayerPanel, which copies the layers and the selection from the document state into
 * the panel.
 */
#include "samplemap/SampleMapLayerCommands.h"

#include "document/SampleMapDocumentOperations.h"
#include "model/SampleMapLayerOperations.h"
#include "model/SampleMapLayerSelectionOperations.h"
#include "model/SampleMapStackLayout.h"
#include "samplemap/SampleMapPageLayerActions.h"
#include "samplemap/SampleMapView.h"
#include "ui/CenteredMessagePrompt.h"

#include <utility>

// The layer commands of the page, as operations on its document. Each edit records
// one undo step; a command that would change nothing records none, so it keeps the
// redo history. Message thread only.

namespace ops = sample_map_document_operations;

SampleMapLayerCommands::SampleMapLayerCommands (SampleMapView& owner, SampleMapDocument& mapDocument) noexcept
    : page (owner), document (mapDocument)
{
}

void SampleMapLayerCommands::initialiseLayerPanelCallbacks()
{
    page.showMessage = [this] (const juce::String& title, const juce::String& message)
    {
        corvane::ui::showCenteredMessagePrompt (&page, title, message, "OK", 1.0f, {});
    };

    // The panel's callbacks share ownership of this listener, so it lives as long as they do.
    sample_map_layer_operations::initialiseLayerPanel (page.getLayerPanel(), std::make_shared<SampleMapPageLayerActions> (page));
}

void SampleMapLayerCommands::syncLayerPanel()
{
    auto& layerPanel = page.getLayerPanel();
    // The items are rebuilt from the document, so anything the panel changed in its own copies is
    // dropped here.
    layerPanel.items.clearQuick();
    for (const auto& layer : document.getState().layers)
        layerPanel.items.add (sample_map_layer_operations::panelItemFromLayer (layer));
    layerPanel.selectedLayerIds = document.getState().selectedLayerIds;
    layerPanel.activeLayerId = document.getState().selectedLayerId;
    // With no active layer the old anchor stays, so a later shift-click still has a row to extend
    // from.
    if (document.getState().selectedLayerId > 0)
        layerPanel.anchorLayerId = document.getState().selectedLayerId;
    // Must follow the assignments above: the rows take their names, flags and highlight from items
    // and selectedLayerIds.
    layerPanel.syncRowsToItems();
    layerPanel.repaint();
}

void SampleMapLayerCommands::addLayer()
{
    document.commit (ops::addLayer (document));
}

void SampleMapLayerCommands::pasteLayer (SampleMapLayerState source)
{
    document.commit (ops::pasteLayer (document, source));
}

void SampleMapLayerCommands::duplicateLayer (int layerId)
{
    document.commit (ops::duplicateLayer (document, layerId));
}

void SampleMapLayerCommands::deleteLayersInternal (const juce::Array<int>& layerIds)
{
    document.commit (ops::deleteLayers (document, layerIds));
}

void SampleMapLayerCommands::mergeLayers (const juce::Array<int>& layerIds)
{
    bool refused = false;
    // Copies, not references: the operation has already changed the document state when it
    // returns, before the commit, and the comparison below needs the old selection.
    const auto shownBefore = document.getState().selectedLayerIds;
    const int activeBefore = document.getState().selectedLayerId;
    auto change = ops::mergeLayers (document, layerIds, refused);
    if (refused)
    {
        if (page.showMessage)
            page.showMessage ("Merge Layers", "Couldn't merge the selected layers because some regions overlap.");
        return;
    }
    if (change.empty())
        return;

    // Other layers shown: the stack filter starts again at "All".
    if (document.getState().selectedLayerIds != shownBefore || document.getState().selectedLayerId != activeBefore)
        page.getStackFilter().showAllStacks();
    document.commit (std::move (change));
}

// The flag and name commands: the layer panel shows the stored value again even when
// nothing changed (its row may show what the user typed or clicked).
void SampleMapLayerCommands::renameLayer (int layerId, const juce::String& name)
{
    auto change = ops::renameLayer (document, layerId, name);
    if (change.empty())
        syncLayerPanel();
    document.commit (std::move (change));
}

void SampleMapLayerCommands::setLayerSolo (int layerId, bool value)
{
    // The button has already flipped itself when the click is reported, so an unchanged value
    // needs the sync to put it back.
    auto change = ops::setLayerSolo (document, layerId, value);
    if (change.empty())
        syncLayerPanel();
    document.commit (std::move (change));
}

void SampleMapLayerCommands::setLayerMute (int layerId, bool value)
{
    auto change = ops::setLayerMute (document, layerId, value);
    if (change.empty())
        syncLayerPanel();
    document.commit (std::move (change));
}

void SampleMapLayerCommands::setLayerReleaseTrigger (int layerId, bool value)
{
    // The panel writes the flag into its own item before it reports, so the sync has to restore
    // the item as well as the row.
    auto change = ops::setLayerReleaseTrigger (document, layerId, value);
    if (change.empty())
        syncLayerPanel();
    document.commit (std::move (change));
}
