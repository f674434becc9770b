#pragma once

#include "model/SampleMapModes.h"
#include "model/SampleMapRegion.h"
#include "model/SampleMapSelectionOperations.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <unordered_map>

// The root note of each dragged region when a root-key drag on the keyboard strip
// began, by region index.
using SampleMapDragStartRoots = std::unordered_map<int, int>;

// Everything the key-by-velocity canvas (its content and keyboard strip) reads or
// reports. The canvas owns no sample-map data: each page that shows a canvas (the
// Sample Map page, the Creator page) answers these operations for it, normally by
// filling a SampleMapCanvasControllerAdapter.
//
// Coordinates are those of the canvas content: x runs over the 128 notes, y over
// the visible velocity window with high velocities at the top, and the map area is
// the content less its bottom 96 pixels. The context-menu position alone is in
// screen coordinates. Region indices index getCanvasRegions(); an index outside it
// is never an error (tests answer false, searches -1).
//
// Message thread only; the canvas calls these from its paint and mouse handlers.
// The slot order below is part of the contract.
class SampleMapCanvasController
{
public:
    virtual ~SampleMapCanvasController() = default;

    // 1, 2: the page's live arrays; the selection is in selection order.
    virtual const juce::Array<SampleMapRegion>& getCanvasRegions() const = 0;
    virtual const juce::Array<int>& getCanvasSelectedRegionIndices() const = 0;

    // 3: without a selected layer the canvas shows only "No Layer Selected".
    virtual bool hasCanvasSelectedLayer() const = 0;
    // 4: whether the region is drawn and can be hit.
    virtual bool isCanvasRegionVisible (int regionIndex, const SampleMapRegion& region) const = 0;
    // 5, 6, 7: display options.
    virtual bool isCanvasSelectRegionWithMidiEnabled() const = 0;
    virtual bool isCanvasShowRegionNamesEnabled() const = 0;
    virtual MiddleCStandard getCanvasMiddleCStandard() const = 0;
    // 8, 9: the note last played (-1 for none) and its velocity (0 for none).
    virtual int getCanvasActivePlayedNote() const = 0;
    virtual int getCanvasActivePlayedVelocity() const = 0;
    // 10: the gain in dB shown on a region while the tilt preview is active.
    virtual float getCanvasRegionProcessGainDb (int regionIndex, const SampleMapRegion& region) const = 0;
    // 11, 12, 13: the tilt preview line (anchor note, tilt in dB).
    virtual bool isCanvasTiltPreviewActive() const = 0;
    virtual int getCanvasTiltPreviewAnchorNote() const = 0;
    virtual int getCanvasTiltPreviewDb() const = 0;
    // 14, 15: region colours (ARGB).
    virtual juce::Colour getCanvasRegionFillColour (int regionIndex, const SampleMapRegion& region, bool selected) const = 0;
    virtual juce::Colour getCanvasRegionEdgeColour (int regionIndex, const SampleMapRegion& region, bool selected) const = 0;
    // 16, 17: a region gliding to its new place. The answer of 17 is in canvas
    // coordinates; targetBounds is where the region is drawn now.
    virtual bool hasCanvasAnimatedRegionBounds (int regionIndex) const = 0;
    virtual juce::Rectangle<float> getCanvasAnimatedRegionBounds (int regionIndex,
                                                                  float keyWidth,
                                                                  juce::Rectangle<int> mapArea,
                                                                  juce::Rectangle<float> targetBounds) const = 0;

    // 18: a click on a region (-1 without toggle empties the selection).
    virtual void setCanvasPrimarySelection (int regionIndex, bool toggle, bool reload) = 0;
    // 19, 20.
    virtual void clearCanvasSelection() = 0;
    virtual void finaliseCanvasMarqueeSelection() = 0;
    // 21: the undo step of a canvas gesture, called once at the gesture's first real
    // change (a press that changes nothing calls it not at all, so the redo history
    // survives a click); with duplicateSelection the selection is first replaced by
    // copies, which the canvas asks for at the press of an Alt-drag.
    virtual void beginCanvasEditGesture (bool duplicateSelection) = 0;
    // 22: marquee selection; baseSelection may be null.
    virtual void selectCanvasRegionsInRectangle (juce::Rectangle<float> rectangle,
                                                 bool additive,
                                                 bool toggle,
                                                 const juce::Array<int>* baseSelection,
                                                 bool isFinal) = 0;
    // 23: deltas are totals since the press, applied to the drag-start copies.
    virtual void applyCanvasSelectionDrag (SampleMapDragMode mode,
                                           int noteDelta,
                                           int velocityDelta,
                                           const SampleMapDragStartRegions& dragStartRegions) = 0;
    // 24, 25: root-key marks on the keyboard strip.
    virtual bool isCanvasSelectedRootKey (int note) const = 0;
    virtual bool isCanvasPrimarySelectedRootKey (int note) const = 0;
    // 26: noteDelta is the total since the press, applied to the drag-start roots.
    virtual void applyCanvasRootKeyDrag (int noteDelta, const SampleMapDragStartRoots& dragStartRoots) = 0;
    // 27, 28: the first playable region under a note (and velocity), -1 for none.
    virtual int findCanvasRegionIndexFor (int note, int velocity) const = 0;
    virtual int findCanvasRegionIndexForNoteOnly (int note) const = 0;
    // 29, 30: notes played from the keyboard strip (channel 1).
    virtual void triggerCanvasNoteFromUI (int note, int velocity) = 0;
    virtual void releaseCanvasNoteFromUI (int note) = 0;
    // 31: position in screen coordinates.
    virtual void showCanvasContextMenu (juce::Point<int> screenPosition) = 0;
    // 32: keys the canvas receives while it has the focus; true when used.
    virtual bool handleCanvasKeyPress (const juce::KeyPress& key) = 0;
};
