#pragma once

#include "samplemap/SampleMapCanvasController.h"
#include "model/SampleMapRegionList.h"

class CreatorView;

// What the Creator page's plan canvas reads and reports: the plan's cells as the
// canvas's regions, with one always-shown layer, no undo (an Alt-drag moves the cells
// instead of copying them), no tilt preview, no animation and no context menu. Cells
// already captured are coloured as such. Notes played on the keyboard strip go to the
// page's test-note callbacks. The page owns it and outlives it. Message thread only.
class CreatorPlanCanvas final : public SampleMapCanvasController
{
public:
    explicit CreatorPlanCanvas (CreatorView& owner) noexcept : page (owner) {}

    const SampleMapRegionList& getCanvasRegions() const override;
    const juce::Array<int>& getCanvasSelectedRegionIndices() const override;
    bool hasCanvasSelectedLayer() const override { return true; }
    bool isCanvasRegionVisible (int, const SampleMapRegion&) const override { return true; }
    bool isCanvasSelectRegionWithMidiEnabled() const override { return false; }
    bool isCanvasShowRegionNamesEnabled() const override { return false; }
    MiddleCStandard getCanvasMiddleCStandard() const override;
    int getCanvasActivePlayedNote() const override;
    int getCanvasActivePlayedVelocity() const override;
    float getCanvasRegionProcessGainDb (int, const SampleMapRegion& region) const override { return region.processGainDb; }
    bool isCanvasTiltPreviewActive() const override { return false; }
    int getCanvasTiltPreviewAnchorNote() const override { return 60; }
    int getCanvasTiltPreviewDb() const override { return 0; }
    juce::Colour getCanvasRegionFillColour (int regionIndex, const SampleMapRegion& region, bool selected) const override;
    juce::Colour getCanvasRegionEdgeColour (int regionIndex, const SampleMapRegion& region, bool selected) const override;
    bool hasCanvasAnimatedRegionBounds (int) const override { return false; }
    juce::Rectangle<float> getCanvasAnimatedRegionBounds (int, float, juce::Rectangle<int>,
                                                          juce::Rectangle<float> targetBounds) const override
    {
        return targetBounds;
    }

    void setCanvasPrimarySelection (int regionIndex, bool toggle, bool reload) override;
    void clearCanvasSelection() override;
    void finaliseCanvasMarqueeSelection() override;
    void beginCanvasEditGesture (bool) override {}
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
    void showCanvasContextMenu (juce::Point<int>) override {}
    bool handleCanvasKeyPress (const juce::KeyPress& key) override;

private:
    CreatorView& page;
};
