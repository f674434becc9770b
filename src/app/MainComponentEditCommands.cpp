/*
 * Fills the sample map's editing, remapping and zoom actions with closures that forward to a
 * single page. Installing runs none of them: the page is asked for its state, or told to act, only
 * when an action is called.
 */
#include "app/MainComponentEditCommands.h"

#include "samplemap/SampleMapView.h"

namespace main_component_edit_commands
{
void install (MainComponentCommandActions& actions, SampleMapView& page)
{
    // Each closure keeps a copy of this plain pointer and none checks it, so the page must outlive
    // every call made through the actions.
    auto* view = &page;
    auto& sampleMap = actions.sampleMap;

    sampleMap.copySelectedRegions = [view] { view->copySelectedRegions(); };
    sampleMap.cutSelectedRegions = [view] { view->cutSelectedRegions(); };
    sampleMap.pasteRegions = [view] { view->pasteRegions(); };
    sampleMap.deleteSelectedRegion = [view] { view->deleteSelectedRegion(); };
    // Evaluated at each call, so the answer follows the page's present state, not its state at
    // installation.
    sampleMap.canPaste = [view] { return view->canPasteRegions(); };
    // Select All needs something to select; the page's regions are the map's regions.
    sampleMap.canSelectAll = [view] { return ! view->getRegions().isEmpty(); };
    sampleMap.selectAll = [view] { view->selectAllVisibleRegions(); };
    sampleMap.getPrimaryRegionIndex = [view] { return view->getPrimaryRegionIndex(); };

    auto& menu = sampleMap.samplesMenu;
    menu.onRemapUpSemitone = [view] { view->remapSelectedBySemitones (1); };
    menu.onRemapDownSemitone = [view] { view->remapSelectedBySemitones (-1); };
    // An octave goes through the same call as a semitone, as 12 of them; the sign gives the
    // direction.
    menu.onRemapUpOctave = [view] { view->remapSelectedBySemitones (12); };
    menu.onRemapDownOctave = [view] { view->remapSelectedBySemitones (-12); };

    // The canvas panel keeps its own limits of 12 to 128 keys and velocities.
    actions.sampleMapCanvas.zoomKeysBy = [view] (double semitones) { view->getCanvasPanel().zoomBy (semitones); };
    // Whole steps here, where the key zoom takes fractions.
    actions.sampleMapCanvas.zoomVelocitiesBy = [view] (int steps) { view->getCanvasPanel().zoomVelocityBy (steps); };
}
} // namespace main_component_edit_commands
