#include "samplemap/SampleMapView.h"

// Undo and redo of the page: the document's two histories of whole-editor snapshots.
// Undo and redo move one snapshot between them and tell the page as any committed
// change does. Message thread only.

bool SampleMapView::undo()
{
    return document.undo();
}

bool SampleMapView::redo()
{
    return document.redo();
}

void SampleMapView::clearUndoHistory()
{
    document.clearHistory();
    requestMenuUpdate();
}

void SampleMapView::applyUndoState (const SampleMapUndoState& state)
{
    document.restore (state);
}
