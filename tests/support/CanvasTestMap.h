/*
 * Keeps regions, layers and selection in public fields that a test fills directly and the canvas
 * reads through the const getters. Edits coming back from the canvas go through
 * sample_map_canvas_operations and sample_map_selection_operations into the same fields, so the
 * next getter call shows the result. Regions refer to layers by id, while the selection refers to
 * regions by their position in the list. Whatever the canvas reports piles up in counters and
 * lists that nothing here resets, so a test compares them from the start of the map's life or
 * clears them itself.
 */
#pragma once

// A canvas controller for tests and benchmarks: a map of plain data that answers the
// canvas as a page does, applies the canvas's edits with the model's own operations
// and records the undo steps, marquee releases, notes, menus and keys the canvas
// reports. A test that needs another answer derives from it and overrides that one.

#include "samplemap/SampleMapCanvasController.h"
#include "model/SampleMapRegionList.h"
#include "samplemap/SampleMapCanvasOperations.h"
#include "samplemap/SampleMapRegionBoundsAnimation.h"

#include <string>
#include <vector>

namespace canvas_test
{
class TestMap : public SampleMapCanvasController
{
public:
    // `selection` and `primary` hold positions in this list, so a test that removes or reorders
    // regions has to set both again.
    SampleMapRegionList regions;
    juce::Array<int> selection;
    // -1 means that no region is primary.
    int primary = -1;
    juce::Array<SampleMapLayerState> layers;
    // The layers that are shown. `selectedLayerId` below is the active one and counts as selected
    // only while it is in this list too.
    juce::Array<int> selectedLayerIds;
    int selectedLayerId = -1;
    bool showNames = true;
    bool selectWithMidi = false;
    MiddleCStandard middleC = MiddleCStandard::c4;
    // Reported to the canvas only while `playedVelocity` is above 0, so a test sets both to show a
    // sounding note.
    int playedNote = -1;
    int playedVelocity = 0;
    bool tiltPreview = false;
    // Animated bounds place the region-before over the whole velocity range.
    SampleMapRegionBoundsAnimation animation;

    // What the canvas reported.
    int undoSteps = 0;
    int marqueeFinalised = 0;
    std::vector<std::string> notes;      // "on <note> <velocity>", "off <note>"
    std::vector<juce::Point<int>> menus; // context-menu positions
    std::vector<std::string> reports;    // "key <description>"

    // Layers 1..count, all shown, layer 1 active.
    void addLayers (int count)
    {
        // Ids start at 1 because hasCanvasSelectedLayer() takes only ids above 0. The loop
        // appends, so a second call would add the same ids again.
        for (int id = 1; id <= count; ++id)
        {
            SampleMapLayerState layer;
            layer.id = id;
            layer.name = "Layer " + juce::String (id);
            layers.add (layer);
            selectedLayerIds.add (id);
        }
        // Set even for a count of 0. On a map without layers, hasCanvasSelectedLayer() still
        // answers false then, because id 1 is not in `selectedLayerIds`.
        selectedLayerId = 1;
    }

    // The selection in this order, the last one primary.
    void select (const juce::Array<int>& indices)
    {
        // The indices are taken unchecked, so they must be valid positions in `regions`.
        selection = indices;
        primary = indices.isEmpty() ? -1 : indices.getLast();
    }

    const SampleMapRegionList& getCanvasRegions() const override { return regions; }
    const juce::Array<int>& getCanvasSelectedRegionIndices() const override { return selection; }
    bool hasCanvasSelectedLayer() const override { return selectedLayerId > 0 && selectedLayerIds.contains (selectedLayerId); }
    // Decided by the region's layer id alone, so a region whose layer is not shown stays hidden
    // even when it is selected.
    bool isCanvasRegionVisible (int, const SampleMapRegion& region) const override { return selectedLayerIds.contains (region.layerId); }
    bool isCanvasSelectRegionWithMidiEnabled() const override { return selectWithMidi; }
    bool isCanvasShowRegionNamesEnabled() const override { return showNames; }
    MiddleCStandard getCanvasMiddleCStandard() const override { return middleC; }
    // Velocity 0 means that nothing sounds: note 60 at velocity 0 is answered as -1, at velocity
    // 100 as 60.
    int getCanvasActivePlayedNote() const override { return playedVelocity > 0 ? playedNote : -1; }
    int getCanvasActivePlayedVelocity() const override { return playedVelocity; }
    float getCanvasRegionProcessGainDb (int, const SampleMapRegion& region) const override
    {
        return sample_map_canvas_operations::regionProcessGainWithTiltDb (layers, region);
    }
    bool isCanvasTiltPreviewActive() const override { return tiltPreview; }
    int getCanvasTiltPreviewAnchorNote() const override
    {
        // findActiveLayer() may give no layer. The anchor then falls back to note 60 and the tilt
        // below to 0 dB, so a map without layers can still be drawn.
        const auto* layer = activeLayer();
        return layer != nullptr ? layer->anchorNote : 60;
    }
    int getCanvasTiltPreviewDb() const override
    {
        const auto* layer = activeLayer();
        return layer != nullptr ? layer->tiltDb : 0;
    }
    juce::Colour getCanvasRegionFillColour (int, const SampleMapRegion&, bool selected) const override
    {
        return sample_map_canvas_operations::regionFillColour (selected);
    }
    juce::Colour getCanvasRegionEdgeColour (int, const SampleMapRegion&, bool selected) const override
    {
        return sample_map_canvas_operations::regionEdgeColour (selected);
    }
    bool hasCanvasAnimatedRegionBounds (int regionIndex) const override
    {
        return sample_map_region_animation::isAnimating (animation, regionIndex);
    }
    juce::Rectangle<float> getCanvasAnimatedRegionBounds (int regionIndex,
                                                          float keyWidth,
                                                          juce::Rectangle<int> mapArea,
                                                          juce::Rectangle<float> targetBounds) const override
    {
        // The clock is read on each call, so two calls during one animation can give different
        // bounds.
        return sample_map_region_animation::getAnimatedRegionBounds (animation, regionIndex, keyWidth, mapArea, targetBounds, {},
                                                                     juce::Time::getMillisecondCounterHiRes());
    }

    void setCanvasPrimarySelection (int regionIndex, bool toggle, bool) override
    {
        // `primary` is handed over together with the selection so that the operation can keep the
        // two in step.
        sample_map_selection_operations::setPrimarySelection (selection, primary, regionIndex, toggle, regions.size());
    }
    void clearCanvasSelection() override
    {
        selection.clear();
        primary = -1;
    }
    void finaliseCanvasMarqueeSelection() override
    {
        // The last region of the marquee becomes primary, by the same rule as in select(), and an
        // empty marquee leaves none.
        ++marqueeFinalised;
        primary = selection.isEmpty() ? -1 : selection.getLast();
    }
    void beginCanvasEditGesture (bool duplicateSelection) override
    {
        // One gesture counts as one undo step, whether or not it also duplicates the selection.
        ++undoSteps;
        if (duplicateSelection)
            sample_map_canvas_operations::duplicateSelection (regions, selection, primary);
    }
    // Selects nothing: the rectangle needs the canvas's geometry, which a test that
    // drives a marquee supplies by overriding this.
    void selectCanvasRegionsInRectangle (juce::Rectangle<float>, bool, bool, const juce::Array<int>*, bool) override {}
    void applyCanvasSelectionDrag (SampleMapDragMode mode,
                                   int noteDelta,
                                   int velocityDelta,
                                   const SampleMapDragStartRegions& dragStartRegions) override
    {
        // No state of the drag is kept here: the canvas supplies the start regions with each call.
        sample_map_selection_operations::applySelectionDrag (selection, regions, mode, noteDelta, velocityDelta, dragStartRegions);
    }
    bool isCanvasSelectedRootKey (int note) const override
    {
        return sample_map_canvas_operations::isSelectedRootKey (regions, selection, note);
    }
    bool isCanvasPrimarySelectedRootKey (int note) const override
    {
        return sample_map_canvas_operations::isPrimarySelectedRootKey (regions, primary, note);
    }
    void applyCanvasRootKeyDrag (int noteDelta, const SampleMapDragStartRoots& dragStartRoots) override
    {
        sample_map_canvas_operations::applyRootKeyDrag (regions, selection, noteDelta, dragStartRoots);
    }
    int findCanvasRegionIndexFor (int note, int velocity) const override
    {
        return sample_map_canvas_operations::findPlayableRegionIndex (regions, layers, {}, 0, note, velocity);
    }
    int findCanvasRegionIndexForNoteOnly (int note) const override
    {
        // Without a velocity the search goes by the note alone, unlike findCanvasRegionIndexFor()
        // above, which passes one.
        return sample_map_canvas_operations::findPlayableRegionIndex (regions, layers, {}, 0, note, std::nullopt);
    }
    void triggerCanvasNoteFromUI (int note, int velocity) override
    {
        // Note 60 at velocity 100 is recorded as "on 60 100". The note is not copied into
        // `playedNote`, so a test that wants it shown as sounding sets that field itself.
        notes.push_back ("on " + std::to_string (note) + " " + std::to_string (velocity));
    }
    void releaseCanvasNoteFromUI (int note) override { notes.push_back ("off " + std::to_string (note)); }
    void showCanvasContextMenu (juce::Point<int> screenPosition) override { menus.push_back (screenPosition); }
    bool handleCanvasKeyPress (const juce::KeyPress& key) override
    {
        reports.push_back ("key " + key.getTextDescription().toStdString());
        // True tells the canvas that the key was handled.
        return true;
    }

private:
    const SampleMapLayerState* activeLayer() const
    {
        return sample_map_canvas_operations::findActiveLayer (layers, selectedLayerId, selectedLayerIds);
    }
};
} // namespace canvas_test
