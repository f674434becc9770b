#pragma once

#include "samplemap/SampleMapCanvasController.h"
#include "model/SampleMapRegionList.h"

class SampleMapView;

// The Sample Map page's answers to its canvas. Every answer reads the page it was
// made for, or edits it with the page's own steps: to repaint the canvas is a repaint
// of the whole canvas content, to refresh the menus posts the page's asynchronous
// update, and edits of the regions publish the sampler's map again.
//
// The page owns it and builds its canvas on it; the canvas is destroyed first.
// Message thread only.
class SampleMapPageCanvas final : public SampleMapCanvasController
{
public:
    explicit SampleMapPageCanvas (SampleMapView& page) noexcept;

    const SampleMapRegionList& getCanvasRegions() const override;
    const juce::Array<int>& getCanvasSelectedRegionIndices() const override;
    bool hasCanvasSelectedLayer() const override;
    bool isCanvasRegionVisible (int regionIndex, const SampleMapRegion& region) const override;
    // The shown layers are looked up in a set, so the pass takes time in proportion to
    // the regions and the layers, not to their product.
    std::vector<bool> getCanvasRegionVisibility() const override;
    bool isCanvasSelectRegionWithMidiEnabled() const override;
    bool isCanvasShowRegionNamesEnabled() const override;
    MiddleCStandard getCanvasMiddleCStandard() const override;
    int getCanvasActivePlayedNote() const override;
    int getCanvasActivePlayedVelocity() const override;
    float getCanvasRegionProcessGainDb (int regionIndex, const SampleMapRegion& region) const override;
    bool isCanvasTiltPreviewActive() const override;
    int getCanvasTiltPreviewAnchorNote() const override;
    int getCanvasTiltPreviewDb() const override;
    juce::Colour getCanvasRegionFillColour (int regionIndex, const SampleMapRegion& region, bool selected) const override;
    juce::Colour getCanvasRegionEdgeColour (int regionIndex, const SampleMapRegion& region, bool selected) const override;
    bool hasCanvasAnimatedRegionBounds (int regionIndex) const override;
    // The region-before copy is placed over the canvas's current velocity window, at
    // the high-resolution millisecond counter's time.
    juce::Rectangle<float> getCanvasAnimatedRegionBounds (int regionIndex,
                                                          float keyWidth,
                                                          juce::Rectangle<int> mapArea,
                                                          juce::Rectangle<float> targetBounds) const override;

    void setCanvasPrimarySelection (int regionIndex, bool toggle, bool reload) override;
    void clearCanvasSelection() override;
    void finaliseCanvasMarqueeSelection() override;
    void beginCanvasEditGesture (bool duplicateSelection) override;
    void endCanvasEditGesture() override;
    // A final call (the release of a marquee that never moved: a click on empty space)
    // tells the owner when it changed the selection.
    void selectCanvasRegionsInRectangle (juce::Rectangle<float> rectangle,
                                         bool additive,
                                         bool toggle,
                                         const juce::Array<int>* baseSelection,
                                         bool isFinal) override;
    // The page repaints the regions a drag changed when it hears of the change.
    bool repaintsAppliedDrags() const override { return true; }
    void applyCanvasSelectionDrag (SampleMapDragMode mode,
                                   int noteDelta,
                                   int velocityDelta,
                                   const SampleMapDragStartRegions& dragStartRegions) override;
    bool isCanvasSelectedRootKey (int note) const override;
    bool isCanvasPrimarySelectedRootKey (int note) const override;
    void applyCanvasRootKeyDrag (int noteDelta, const SampleMapDragStartRoots& dragStartRoots) override;
    int findCanvasRegionIndexFor (int note, int velocity) const override;
    int findCanvasRegionIndexForNoteOnly (int note) const override;
    void triggerCanvasNoteFromUI (int note, int velocity) override;
    void releaseCanvasNoteFromUI (int note) override;
    // The canvas context menu (SampleMapContextMenuCommands.cpp).
    void showCanvasContextMenu (juce::Point<int> screenPosition) override;
    bool handleCanvasKeyPress (const juce::KeyPress& key) override;

private:
    SampleMapView& page;

    JUCE_DECLARE_NON_COPYABLE (SampleMapPageCanvas)
};
