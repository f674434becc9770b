#include "app/MainComponentSampleMapEditing.h"
#include "samplemap/SampleMapView.h"

#include <gtest/gtest.h>

// The Edit and Layers commands as the main component installs them on the page.
TEST (MainComponentSampleMapEditing, UndoRedoAndTheLayersMenuActOnThePage)
{
    SampleMapView page;
    page.setSize (1200, 900);
    MainComponentCommandActions::SampleMap actions;
    main_component_sample_map_editing::install (actions, page);

    EXPECT_FALSE (actions.canUndo());
    EXPECT_FALSE (actions.canRedo());
    EXPECT_EQ (actions.getActiveLayerId(), 1);
    EXPECT_FALSE (actions.hasLayerInClipboard());

    // "Add Layer", then "Undo" and "Redo".
    actions.addLayer();
    EXPECT_EQ (page.getLayers().size(), 2);
    EXPECT_EQ (actions.getActiveLayerId(), 2);
    EXPECT_TRUE (actions.canUndo());
    actions.undo();
    EXPECT_EQ (page.getLayers().size(), 1);
    EXPECT_TRUE (actions.canRedo());
    actions.redo();
    EXPECT_EQ (page.getLayers().size(), 2);

    // "Copy Layer" on the active layer, then "Paste Layer": "Layer 2 Copy".
    actions.copyLayer();
    ASSERT_TRUE (actions.hasLayerInClipboard());
    actions.pasteLayer();
    EXPECT_EQ (page.getLayers().getLast().name, "Layer 2 Copy");

    // "Duplicate Layer" acts on the active layer (the pasted one).
    actions.duplicateLayer();
    EXPECT_EQ (page.getLayers().getLast().name, "Layer 2 Copy Copy");

    // "Rename Layer" opens the name editor of the active layer's row.
    actions.renameLayer();
    auto& panel = page.getLayerPanel();
    EXPECT_TRUE (panel.getRow (panel.getNumRows() - 1)->nameLabel.isBeingEdited());
    panel.getRow (panel.getNumRows() - 1)->nameLabel.hideEditor (true);

    // "Merge Layers" with the selection; no region overlaps, so it merges.
    page.setSelectedLayers ({ 1, 2 }, 2);
    actions.mergeLayers (actions.getSelectedLayerIds());
    EXPECT_EQ (page.getLayers().size(), 3);
    EXPECT_EQ (actions.getSelectedLayerIds(), juce::Array<int> ({ 2 }));

    // "Delete Layer" removes the selected layers.
    actions.deleteLayer();
    EXPECT_EQ (page.getLayers().size(), 2);
    EXPECT_EQ (actions.getActiveLayerId(), -1);

    // Without an active layer the layer commands do nothing.
    const int steps = page.getUndoStack().size();
    actions.duplicateLayer();
    actions.copyLayer();
    EXPECT_EQ (page.getLayers().size(), 2);
    EXPECT_EQ (page.getUndoStack().size(), steps);
}
