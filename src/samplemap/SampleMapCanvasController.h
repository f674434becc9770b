#pragma once

#include "model/SampleMapModes.h"
#include "model/SampleMapRegionList.h"
#include "model/SampleMapSelectionOperations.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <unordered_map>
#include <vector>

// The root note of each dragged region when a root-key drag on the keyboard strip
// began, by region index.
using SampleMapDragStartRoots = std::unordered_map<int, int>;

// Everything the key-by-velocity canvas (its content and keyboard strip) reads or
// reports. The canvas owns no sample-map data: each page that shows a canvas answers
// these operations for it (the Sample Map page through SampleMapPageCanvas).
//
// Coordinates are those of the canvas content: x runs over the 128 notes, y over
// the visible velocity window with high velocities at the top, and the map area is
// the content less its bottom 96 pixels. The context-menu position alone is in
// screen coordinates. Region indices index getCanvasRegions(); an index outside it
// is never an error (tests answer false, searches -1).
//
// Message thread only; the canvas calls these from its paint and mouse handlers.
class SampleMapCanvasController
{
public:
    virtual ~SampleMapCanvasController() = default;

    // The page's live arrays; the selection is in selection order.
    virtual const SampleMapRegionList& getCanvasRegions() const = 0;
    virtual const juce::Array<int>& getCanvasSelectedRegionIndices() const = 0;

    // Without a selected layer the canvas shows only "No Layer Selected".
    virtual bool hasCanvasSelectedLayer() const = 0;
    // Whether the region is drawn and can be hit.
    virtual bool isCanvasRegionVisible (int regionIndex, const SampleMapRegion& region) const = 0;
    // The same answer for every region of getCanvasRegions() at once, by index: a page
    // answers it in one pass however many layers it shows.
    virtual std::vector<bool> getCanvasRegionVisibility() const
    {
        const auto& regions = getCanvasRegions();
        std::vector<bool> visible ((size_t) regions.size(), false);
        for (int i = 0; i < regions.size(); ++i)
            visible[(size_t) i] = isCanvasRegionVisible (i, regions.getReference (i));
        return visible;
    }
    // Display options.
    virtual bool isCanvasSelectRegionWithMidiEnabled() const = 0;
    virtual bool isCanvasShowRegionNamesEnabled() const = 0;
    virtual MiddleCStandard getCanvasMiddleCStandard() const = 0;
    // The note last played (-1 for none) and its velocity (0 for none).
    virtual int getCanvasActivePlayedNote() const = 0;
    virtual int getCanvasActivePlayedVelocity() const = 0;
    // The gain in dB shown on a region while the tilt preview is active.
    virtual float getCanvasRegionProcessGainDb (int regionIndex, const SampleMapRegion& region) const = 0;
    // The tilt preview line (anchor note, tilt in dB).
    virtual bool isCanvasTiltPreviewActive() const = 0;
    virtual int getCanvasTiltPreviewAnchorNote() const = 0;
    virtual int getCanvasTiltPreviewDb() const = 0;
    // Region colours (ARGB).
    virtual juce::Colour getCanvasRegionFillColour (int regionIndex, const SampleMapRegion& region, bool selected) const = 0;
    virtual juce::Colour getCanvasRegionEdgeColour (int regionIndex, const SampleMapRegion& region, bool selected) const = 0;
    // A region gliding to its new place. The animated bounds are in canvas
    // coordinates; targetBounds is where the region is drawn now.
    virtual bool hasCanvasAnimatedRegionBounds (int regionIndex) const = 0;
    virtual juce::Rectangle<float> getCanvasAnimatedRegionBounds (int regionIndex,
                                                                  float keyWidth,
                                                                  juce::Rectangle<int> mapArea,
                                                                  juce::Rectangle<float> targetBounds) const = 0;

    // A click on a region (-1 without toggle empties the selection).
    virtual void setCanvasPrimarySelection (int regionIndex, bool toggle, bool reload) = 0;
    // The selection emptied; a marquee that moved, released.
    virtual void clearCanvasSelection() = 0;
    virtual void finaliseCanvasMarqueeSelection() = 0;
    // The undo step of a canvas gesture, called once at the gesture's first real
    // change (a press that changes nothing calls it not at all, so the redo history
    // survives a click); with duplicateSelection the selection is first replaced by
    // copies, which the canvas asks for at the press of an Alt-drag.
    virtual void beginCanvasEditGesture (bool duplicateSelection) = 0;
    // The release that ends a gesture begun with beginCanvasEditGesture; a gesture that
    // left every region as it found it takes its undo step back.
    virtual void endCanvasEditGesture() {}
    // Marquee selection; baseSelection may be null. isFinal marks the release of a
    // marquee that never moved (a click).
    virtual void selectCanvasRegionsInRectangle (juce::Rectangle<float> rectangle,
                                                 bool additive,
                                                 bool toggle,
                                                 const juce::Array<int>* baseSelection,
                                                 bool isFinal) = 0;
    // Whether applyCanvasSelectionDrag itself repaints the boxes it changed on the
    // content (the page does, as it hears of the change); else the content repaints
    // whole after each drag event.
    virtual bool repaintsAppliedDrags() const { return false; }
    // Deltas are totals since the press, applied to the drag-start copies.
    virtual void applyCanvasSelectionDrag (SampleMapDragMode mode,
                                           int noteDelta,
                                           int velocityDelta,
                                           const SampleMapDragStartRegions& dragStartRegions) = 0;
    // Root-key marks on the keyboard strip.
    virtual bool isCanvasSelectedRootKey (int note) const = 0;
    virtual bool isCanvasPrimarySelectedRootKey (int note) const = 0;
    // noteDelta is the total since the press, applied to the drag-start roots.
    virtual void applyCanvasRootKeyDrag (int noteDelta, const SampleMapDragStartRoots& dragStartRoots) = 0;
    // The first playable region under a note (and velocity), -1 for none.
    virtual int findCanvasRegionIndexFor (int note, int velocity) const = 0;
    virtual int findCanvasRegionIndexForNoteOnly (int note) const = 0;
    // Notes played from the keyboard strip (channel 1).
    virtual void triggerCanvasNoteFromUI (int note, int velocity) = 0;
    virtual void releaseCanvasNoteFromUI (int note) = 0;
    // Position in screen coordinates.
    virtual void showCanvasContextMenu (juce::Point<int> screenPosition) = 0;
    // Keys the canvas receives while it has the focus; true when used.
    virtual bool handleCanvasKeyPress (const juce::KeyPress& key) = 0;
};
