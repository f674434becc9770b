#include "samplemap/SampleMapView.h"

#include <gtest/gtest.h>

// The Edit and Layers commands as the menus reach them on the page.
TEST (SampleMapViewCommands, UndoRedoAndTheLayersMenuActOnThePage)
{
    SampleMapView page;
    page.setSize (1200, 900);
    SampleMapPageCommands& actions = page.getMenuCommands();

    EXPECT_FALSE (actions.canUndoStep());
    EXPECT_FALSE (actions.canRedoStep());
    EXPECT_EQ (actions.activeLayer(), 1);
    EXPECT_FALSE (actions.layerClipboardFilled());

    // "Add Layer", then "Undo" and "Redo".
    actions.addNewLayer();
    EXPECT_EQ (page.getLayers().size(), 2);
    EXPECT_EQ (actions.activeLayer(), 2);
    EXPECT_TRUE (actions.canUndoStep());
    actions.undoStep();
    EXPECT_EQ (page.getLayers().size(), 1);
    EXPECT_TRUE (actions.canRedoStep());
    actions.redoStep();
    EXPECT_EQ (page.getLayers().size(), 2);

    // "Copy Layer" on the active layer, then "Paste Layer": "Layer 2 Copy".
    actions.copyActiveLayer();
    ASSERT_TRUE (actions.layerClipboardFilled());
    actions.pasteCopiedLayer();
    EXPECT_EQ (page.getLayers().getLast().name, "Layer 2 Copy");

    // "Duplicate Layer" acts on the active layer (the pasted one).
    actions.duplicateActiveLayer();
    EXPECT_EQ (page.getLayers().getLast().name, "Layer 2 Copy Copy");

    // "Rename Layer" opens the name editor of the active layer's row.
    actions.renameActiveLayer();
    auto& panel = page.getLayerPanel();
    EXPECT_TRUE (panel.getRow (panel.getNumRows() - 1)->nameLabel.isBeingEdited());
    panel.getRow (panel.getNumRows() - 1)->nameLabel.hideEditor (true);

    // "Merge Layers" with the selection; no region overlaps, so it merges.
    page.setSelectedLayers ({ 1, 2 }, 2);
    actions.mergeLayerSet (actions.selectedLayers());
    EXPECT_EQ (page.getLayers().size(), 3);
    EXPECT_EQ (actions.selectedLayers(), juce::Array<int> ({ 2 }));

    // "Delete Layer" removes the selected layers.
    actions.deleteSelectedLayers();
    EXPECT_EQ (page.getLayers().size(), 2);
    EXPECT_EQ (actions.activeLayer(), -1);

    // Without an active layer the layer commands do nothing.
    const int steps = page.getUndoStack().size();
    actions.duplicateActiveLayer();
    actions.copyActiveLayer();
    EXPECT_EQ (page.getLayers().size(), 2);
    EXPECT_EQ (page.getUndoStack().size(), steps);
}
