#include "app/MainComponentSampleMapEditing.h"

#include "model/SampleMapLayerOperations.h"
#include "samplemap/SampleMapView.h"

namespace main_component_sample_map_editing
{
namespace
{
// The active layer when it is positive and among the selected layers, else -1.
int activeSelectedLayer (const SampleMapView& page)
{
    const int active = page.getSelectedLayerId();
    return active > 0 && page.getSelectedLayerIds().contains (active) ? active : -1;
}
} // namespace

void install (MainComponentCommandActions::SampleMap& actions, SampleMapView& page)
{
    auto* view = &page;

    actions.canUndo = [view] { return view->canUndo(); };
    actions.canRedo = [view] { return view->canRedo(); };
    actions.undo = [view] { view->undo(); };
    actions.redo = [view] { view->redo(); };

    actions.getActiveLayerId = [view] { return view->getSelectedLayerId(); };
    actions.getSelectedLayerIds = [view] { return view->getSelectedLayerIds(); };
    actions.hasLayerInClipboard = [view] { return view->getLayerPanel().copiedLayer.has_value(); };
    actions.addLayer = [view] { view->addLayer(); };
    actions.renameLayer = [view]
    {
        if (const int id = activeSelectedLayer (*view); id > 0)
            view->getLayerPanel().beginRenameLayer (id);
    };
    actions.duplicateLayer = [view]
    {
        if (const int id = activeSelectedLayer (*view); id > 0)
            view->duplicateLayer (id);
    };
    actions.copyLayer = [view]
    {
        const int id = activeSelectedLayer (*view);
        auto& panel = view->getLayerPanel();
        for (const auto& item : panel.items)
            if (id > 0 && item.id == id)
            {
                panel.copiedLayer = item;
                if (panel.onCopyLayer)
                    panel.onCopyLayer (item);
                return;
            }
    };
    // The panel's paste path: the copied item's layer, built with the defaults.
    actions.pasteLayer = [view]
    {
        auto& panel = view->getLayerPanel();
        if (panel.copiedLayer.has_value() && panel.onPasteLayer)
            panel.onPasteLayer (*panel.copiedLayer);
    };
    actions.deleteLayer = [view]
    {
        if (! view->getSelectedLayerIds().isEmpty())
            view->deleteLayersInternal (view->getSelectedLayerIds());
    };
    actions.mergeLayers = [view] (const juce::Array<int>& ids)
    {
        if (ids.size() > 1)
            view->mergeLayers (ids);
    };
}
} // namespace main_component_sample_map_editing
