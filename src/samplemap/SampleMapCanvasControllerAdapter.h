#pragma once

#include "samplemap/SampleMapCanvasController.h"

#include <functional>

// The one implementation of SampleMapCanvasController: one function object per
// operation, in slot order, each with that operation's arguments and result. Every
// override only calls its function; calling an operation whose function is empty
// throws std::bad_function_call (an error of the page that filled the adapter,
// never a silent default).
//
// The page that shows a canvas owns its adapter, fills it once while it is built,
// and destroys the canvas before the adapter. The adapter owns the functions and
// whatever they capture. Message thread only.
class SampleMapCanvasControllerAdapter : public SampleMapCanvasController
{
public:
    SampleMapCanvasControllerAdapter();
    ~SampleMapCanvasControllerAdapter() override;

    // 1..17: what the canvas reads.
    std::function<const juce::Array<SampleMapRegion>&()> getCanvasRegionsFn;
    std::function<const juce::Array<int>&()> getCanvasSelectedRegionIndicesFn;
    std::function<bool()> hasCanvasSelectedLayerFn;
    std::function<bool (int, const SampleMapRegion&)> isCanvasRegionVisibleFn;
    std::function<bool()> isCanvasSelectRegionWithMidiEnabledFn;
    std::function<bool()> isCanvasShowRegionNamesEnabledFn;
    std::function<MiddleCStandard()> getCanvasMiddleCStandardFn;
    std::function<int()> getCanvasActivePlayedNoteFn;
    std::function<int()> getCanvasActivePlayedVelocityFn;
    std::function<float (int, const SampleMapRegion&)> getCanvasRegionProcessGainDbFn;
    std::function<bool()> isCanvasTiltPreviewActiveFn;
    std::function<int()> getCanvasTiltPreviewAnchorNoteFn;
    std::function<int()> getCanvasTiltPreviewDbFn;
    std::function<juce::Colour (int, const SampleMapRegion&, bool)> getCanvasRegionFillColourFn;
    std::function<juce::Colour (int, const SampleMapRegion&, bool)> getCanvasRegionEdgeColourFn;
    std::function<bool (int)> hasCanvasAnimatedRegionBoundsFn;
    std::function<juce::Rectangle<float> (int, float, juce::Rectangle<int>, juce::Rectangle<float>)> getCanvasAnimatedRegionBoundsFn;

    // 18..32: what the canvas reports.
    std::function<void (int, bool, bool)> setCanvasPrimarySelectionFn;
    std::function<void()> clearCanvasSelectionFn;
    std::function<void()> finaliseCanvasMarqueeSelectionFn;
    std::function<void (bool)> beginCanvasEditGestureFn;
    std::function<void (juce::Rectangle<float>, bool, bool, const juce::Array<int>*, bool)> selectCanvasRegionsInRectangleFn;
    std::function<void (SampleMapDragMode, int, int, const SampleMapDragStartRegions&)> applyCanvasSelectionDragFn;
    std::function<bool (int)> isCanvasSelectedRootKeyFn;
    std::function<bool (int)> isCanvasPrimarySelectedRootKeyFn;
    std::function<void (int, const SampleMapDragStartRoots&)> applyCanvasRootKeyDragFn;
    std::function<int (int, int)> findCanvasRegionIndexForFn;
    std::function<int (int)> findCanvasRegionIndexForNoteOnlyFn;
    std::function<void (int, int)> triggerCanvasNoteFromUIFn;
    std::function<void (int)> releaseCanvasNoteFromUIFn;
    std::function<void (juce::Point<int>)> showCanvasContextMenuFn;
    std::function<bool (const juce::KeyPress&)> handleCanvasKeyPressFn;

    const juce::Array<SampleMapRegion>& getCanvasRegions() const override;
    const juce::Array<int>& getCanvasSelectedRegionIndices() const override;
    bool hasCanvasSelectedLayer() const override;
    bool isCanvasRegionVisible (int regionIndex, const SampleMapRegion& region) const override;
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
    juce::Rectangle<float> getCanvasAnimatedRegionBounds (int regionIndex,
                                                          float keyWidth,
                                                          juce::Rectangle<int> mapArea,
                                                          juce::Rectangle<float> targetBounds) const override;
    void setCanvasPrimarySelection (int regionIndex, bool toggle, bool reload) override;
    void clearCanvasSelection() override;
    void finaliseCanvasMarqueeSelection() override;
    void beginCanvasEditGesture (bool duplicateSelection) override;
    void selectCanvasRegionsInRectangle (juce::Rectangle<float> rectangle,
                                         bool additive,
                                         bool toggle,
                                         const juce::Array<int>* baseSelection,
                                         bool isFinal) override;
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
    void showCanvasContextMenu (juce::Point<int> screenPosition) override;
    bool handleCanvasKeyPress (const juce::KeyPress& key) override;

private:
    JUCE_DECLARE_NON_COPYABLE (SampleMapCanvasControllerAdapter)
};
