/*
 * Answers the map canvas's questions from the page's plan and turns its gestures into changes to
 * that same plan. Nothing is cached here: cells, selection list and primary index are read through
 * `page` on each call. Selection and drag methods alter the plan first and then call
 * page.planChanged(), except the marquee's rectangle pass, which repaints the canvas content
 * itself and leaves planChanged() to finaliseCanvasMarqueeSelection(). The cell arithmetic is left
 * to the plan_editing functions and the shared selection operations.
 */
#include "creator/CreatorPlanCanvas.h"
#include "model/SampleMapRegionList.h"

#include "creator/CreatorPlanEditing.h"
#include "creator/CreatorView.h"
#include "model/SampleMapSelectionOperations.h"
#include "samplemap/SampleMapCanvasGeometry.h"

namespace editing = corvane::creator::plan_editing;
namespace geo = sample_map_canvas_geometry;

const SampleMapRegionList& CreatorPlanCanvas::getCanvasRegions() const
{
    return page.plan.getPlanRegions();
}

const juce::Array<int>& CreatorPlanCanvas::getCanvasSelectedRegionIndices() const
{
    return page.plan.selectedRegionIndices;
}

MiddleCStandard CreatorPlanCanvas::getCanvasMiddleCStandard() const
{
    return page.middleCStandard;
}

int CreatorPlanCanvas::getCanvasActivePlayedNote() const
{
    return page.getActivePlayedNote();
}

int CreatorPlanCanvas::getCanvasActivePlayedVelocity() const
{
    return page.getActivePlayedVelocity();
}

juce::Colour CreatorPlanCanvas::getCanvasRegionFillColour (int regionIndex, const SampleMapRegion&, bool selected) const
{
    // The captured mark is looked up by index, not by the region passed in, so the index must be
    // the cell's position in the plan.
    return editing::cellFillColour (selected, page.isCaptured (regionIndex));
}

juce::Colour CreatorPlanCanvas::getCanvasRegionEdgeColour (int regionIndex, const SampleMapRegion&, bool selected) const
{
    return editing::cellEdgeColour (selected, page.isCaptured (regionIndex));
}

// The third argument, `reload` in the header, is ignored: planChanged() runs on each call either
// way.
void CreatorPlanCanvas::setCanvasPrimarySelection (int regionIndex, bool toggle, bool)
{
    auto& plan = page.plan;
    sample_map_selection_operations::setPrimarySelection (plan.selectedRegionIndices, plan.selectedRegionIndex, regionIndex,
                                                          toggle, plan.getPlanRegions().size());
    page.planChanged();
}

void CreatorPlanCanvas::clearCanvasSelection()
{
    page.plan.selectedRegionIndices.clearQuick();
    // -1 stands for no primary cell. It is reset together with the list, so planChanged() doesn't
    // meet a primary without a selection.
    page.plan.selectedRegionIndex = -1;
    page.planChanged();
}

void CreatorPlanCanvas::finaliseCanvasMarqueeSelection()
{
    auto& plan = page.plan;
    // The last index in the list becomes the primary: a selection of 4, 7, 2 gives 2, and an empty
    // one gives -1.
    plan.selectedRegionIndex = plan.selectedRegionIndices.isEmpty() ? -1 : plan.selectedRegionIndices.getLast();
    page.planChanged();
}

void CreatorPlanCanvas::selectCanvasRegionsInRectangle (juce::Rectangle<float> rectangle,
                                                        bool additive,
                                                        bool toggle,
                                                        const juce::Array<int>* baseSelection,
                                                        bool isFinal)
{
    auto& plan = page.plan;
    auto& content = page.planCanvas.getContent();
    // Key width, map area and velocity window are read once and captured by value below, so every
    // cell is tested against the same view of the map.
    const float keyWidth = content.getKeyWidth();
    const auto mapArea = content.getMapArea();
    const auto window = geo::makeVelocityWindow (content.getVisibleLowVelocity(), content.getVisibleHighVelocity());
    sample_map_selection_operations::selectRegionsInRectangle (
        plan.getPlanRegions(), plan.selectedRegionIndices, plan.selectedRegionIndex, geo::toCanvasRect (rectangle), additive,
        toggle, baseSelection, 0,
        [keyWidth, mapArea, window] (int, const SampleMapRegion& region)
        { return geo::toCanvasRect (geo::getRegionBounds (region, keyWidth, mapArea, window)); },
        {});
    // The properties panel follows only the final rectangle; the passes before it just repaint the
    // canvas content.
    if (isFinal)
        page.syncSamplePropertiesPanel();
    content.repaint();
}

void CreatorPlanCanvas::applyCanvasSelectionDrag (SampleMapDragMode mode,
                                                  int noteDelta,
                                                  int velocityDelta,
                                                  const SampleMapDragStartRegions& dragStartRegions)
{
    auto& plan = page.plan;
    sample_map_selection_operations::applySelectionDrag (plan.selectedRegionIndices, plan.getPlanRegions(), mode, noteDelta,
                                                         velocityDelta, dragStartRegions);
    page.planChanged();
}

bool CreatorPlanCanvas::isCanvasSelectedRootKey (int note) const
{
    const auto& regions = page.plan.getPlanRegions();
    // One matching cell is enough, so several keys can be selected roots at once. An index outside
    // the plan is skipped before its cell is read.
    for (const int index : page.plan.selectedRegionIndices)
        if (index >= 0 && index < regions.size() && regions.getReference (index).rootNote == note)
            return true;
    return false;
}

bool CreatorPlanCanvas::isCanvasPrimarySelectedRootKey (int note) const
{
    const auto& regions = page.plan.getPlanRegions();
    const int primary = page.plan.selectedRegionIndex;
    // At most one key answers true here, and none does while the primary is -1.
    return primary >= 0 && primary < regions.size() && regions.getReference (primary).rootNote == note;
}

void CreatorPlanCanvas::applyCanvasRootKeyDrag (int noteDelta, const SampleMapDragStartRoots& dragStartRoots)
{
    // The step counts from the roots at the start of the drag, not from the current ones. A root
    // that started at 60 goes to 61 for a step of 1 and then to 63 for a step of 3, not 64.
    editing::applyRootKeyDrag (page.plan.getPlanRegions(), page.plan.selectedRegionIndices, noteDelta, dragStartRoots);
    page.planChanged();
}

int CreatorPlanCanvas::findCanvasRegionIndexFor (int note, int velocity) const
{
    return editing::findCellFor (page.plan.getPlanRegions(), note, velocity);
}

int CreatorPlanCanvas::findCanvasRegionIndexForNoteOnly (int note) const
{
    return editing::findCellForNoteOnly (page.plan.getPlanRegions(), note);
}

void CreatorPlanCanvas::triggerCanvasNoteFromUI (int note, int velocity)
{
    // Either test-note callback may be unset, so each is checked on its own before its call.
    if (page.onTestNoteOn)
        page.onTestNoteOn (note, velocity);
}

void CreatorPlanCanvas::releaseCanvasNoteFromUI (int note)
{
    if (page.onTestNoteOff)
        page.onTestNoteOff (note);
}

bool CreatorPlanCanvas::handleCanvasKeyPress (const juce::KeyPress& key)
{
    // The page's own key handler decides, and its result tells the canvas whether the key was
    // used.
    return page.keyPressed (key);
}
