/*
 * Lets a page answer its canvas with lambdas: each override tests its function object, then either
 * calls it or gives a neutral answer, so the functions can be filled in any order after
 * construction. Three operations have no function object and keep the base class's behaviour:
 * visibility lists are built region by region, the content repaints whole after each applied drag,
 * and the end of an edit gesture does nothing. The two private arrays exist so that the queries
 * returning references have something to refer to when nothing is bound.
 */
#pragma once

#include "samplemap/SampleMapCanvasController.h"

#include <functional>

// A canvas controller whose every operation forwards to a function object that its
// owner fills, for a page that answers its canvas from plain members instead of a
// class of its own (the Creator page). An operation whose function is empty answers
// with nothing selected, no region and no change. Message thread only.
class SampleMapCanvasControllerAdapter final : public SampleMapCanvasController
{
public:
    // Must return a reference to an array that lives on after the call. A lambda needs its
    // reference return type written out, since a deduced one drops the reference and returns a
    // copy that dies at once.
    std::function<const juce::Array<SampleMapRegion>&()> getRegions;
    std::function<const juce::Array<int>&()> getSelectedRegionIndices;
    std::function<bool()> hasSelectedLayer;
    std::function<bool (int, const SampleMapRegion&)> isRegionVisible;
    std::function<bool()> isSelectRegionWithMidiEnabled;
    std::function<bool()> isShowRegionNamesEnabled;
    std::function<MiddleCStandard()> getMiddleCStandard;
    std::function<int()> getActivePlayedNote;
    std::function<int()> getActivePlayedVelocity;
    std::function<float (int, const SampleMapRegion&)> getRegionProcessGainDb;
    std::function<bool()> isTiltPreviewActive;
    std::function<int()> getTiltPreviewAnchorNote;
    std::function<int()> getTiltPreviewDb;
    std::function<juce::Colour (int, const SampleMapRegion&, bool)> getRegionFillColour;
    std::function<juce::Colour (int, const SampleMapRegion&, bool)> getRegionEdgeColour;
    std::function<bool (int)> hasAnimatedRegionBounds;
    std::function<juce::Rectangle<float> (int, float, juce::Rectangle<int>, juce::Rectangle<float>)> getAnimatedRegionBounds;
    // The two flags are toggle and then reload; the types alone do not catch a swap.
    std::function<void (int, bool, bool)> setPrimarySelection;
    std::function<void()> clearSelection;
    std::function<void()> finaliseMarqueeSelection;
    // Has no counterpart for the end of the gesture. The inherited endCanvasEditGesture() is
    // empty, so an undo step taken here stays even if the gesture leaves every region as it was.
    std::function<void (bool)> beginEditGesture;
    // The flags are additive, toggle and, after the base selection, isFinal. The base selection
    // pointer may be null.
    std::function<void (juce::Rectangle<float>, bool, bool, const juce::Array<int>*, bool)> selectRegionsInRectangle;
    std::function<void (SampleMapDragMode, int, int, const SampleMapDragStartRegions&)> applySelectionDrag;
    std::function<bool (int)> isSelectedRootKey;
    std::function<bool (int)> isPrimarySelectedRootKey;
    std::function<void (int, const SampleMapDragStartRoots&)> applyRootKeyDrag;
    std::function<int (int, int)> findRegionIndexFor;
    std::function<int (int)> findRegionIndexForNoteOnly;
    std::function<void (int, int)> triggerNoteFromUI;
    std::function<void (int)> releaseNoteFromUI;
    std::function<void (juce::Point<int>)> showContextMenu;
    std::function<bool (const juce::KeyPress&)> handleKeyPress;

    const juce::Array<SampleMapRegion>& getCanvasRegions() const override
    {
        // Both branches are const lvalues of the same type, so the conditional yields a reference
        // and not a temporary copy. Changing the type of either would make this return a dangling
        // reference.
        return getRegions ? getRegions() : noRegions;
    }
    const juce::Array<int>& getCanvasSelectedRegionIndices() const override
    {
        return getSelectedRegionIndices ? getSelectedRegionIndices() : noSelection;
    }
    // The && tests for an empty function before calling it, so an unbound query answers false here
    // instead of throwing. The other yes-or-no queries use the same form.
    bool hasCanvasSelectedLayer() const override { return hasSelectedLayer && hasSelectedLayer(); }
    bool isCanvasRegionVisible (int regionIndex, const SampleMapRegion& region) const override
    {
        // Without a function every region counts as hidden, so filling getRegions alone puts
        // nothing on the canvas.
        return isRegionVisible && isRegionVisible (regionIndex, region);
    }
    bool isCanvasSelectRegionWithMidiEnabled() const override
    {
        return isSelectRegionWithMidiEnabled && isSelectRegionWithMidiEnabled();
    }
    bool isCanvasShowRegionNamesEnabled() const override { return isShowRegionNamesEnabled && isShowRegionNamesEnabled(); }
    MiddleCStandard getCanvasMiddleCStandard() const override
    {
        // The fallback is the value-initialised standard, so it follows the definition of
        // MiddleCStandard.
        return getMiddleCStandard ? getMiddleCStandard() : MiddleCStandard {};
    }
    // The fallback is -1 because 0 is itself a valid note.
    int getCanvasActivePlayedNote() const override { return getActivePlayedNote ? getActivePlayedNote() : -1; }
    int getCanvasActivePlayedVelocity() const override { return getActivePlayedVelocity ? getActivePlayedVelocity() : 0; }
    float getCanvasRegionProcessGainDb (int regionIndex, const SampleMapRegion& region) const override
    {
        return getRegionProcessGainDb ? getRegionProcessGainDb (regionIndex, region) : 0.0f;
    }
    bool isCanvasTiltPreviewActive() const override { return isTiltPreviewActive && isTiltPreviewActive(); }
    // The fallback is a real note inside 0 to 127, so a caller can place it on the map without a
    // special case for "none".
    int getCanvasTiltPreviewAnchorNote() const override { return getTiltPreviewAnchorNote ? getTiltPreviewAnchorNote() : 60; }
    int getCanvasTiltPreviewDb() const override { return getTiltPreviewDb ? getTiltPreviewDb() : 0; }
    juce::Colour getCanvasRegionFillColour (int regionIndex, const SampleMapRegion& region, bool selected) const override
    {
        return getRegionFillColour ? getRegionFillColour (regionIndex, region, selected) : juce::Colours::transparentBlack;
    }
    juce::Colour getCanvasRegionEdgeColour (int regionIndex, const SampleMapRegion& region, bool selected) const override
    {
        return getRegionEdgeColour ? getRegionEdgeColour (regionIndex, region, selected) : juce::Colours::transparentBlack;
    }
    bool hasCanvasAnimatedRegionBounds (int regionIndex) const override
    {
        return hasAnimatedRegionBounds && hasAnimatedRegionBounds (regionIndex);
    }
    juce::Rectangle<float> getCanvasAnimatedRegionBounds (int regionIndex,
                                                          float keyWidth,
                                                          juce::Rectangle<int> mapArea,
                                                          juce::Rectangle<float> targetBounds) const override
    {
        // Falls back to the place where the region is drawn now. If only hasAnimatedRegionBounds
        // is filled and answers true, the region therefore stays at its target instead of
        // collapsing to an empty rectangle.
        return getAnimatedRegionBounds ? getAnimatedRegionBounds (regionIndex, keyWidth, mapArea, targetBounds) : targetBounds;
    }
    void setCanvasPrimarySelection (int regionIndex, bool toggle, bool reload) override
    {
        // An unbound command is dropped, not stored: filling the function later does not replay
        // it. The other commands below behave the same way.
        if (setPrimarySelection)
            setPrimarySelection (regionIndex, toggle, reload);
    }
    void clearCanvasSelection() override
    {
        if (clearSelection)
            clearSelection();
    }
    void finaliseCanvasMarqueeSelection() override
    {
        if (finaliseMarqueeSelection)
            finaliseMarqueeSelection();
    }
    void beginCanvasEditGesture (bool duplicateSelection) override
    {
        if (beginEditGesture)
            beginEditGesture (duplicateSelection);
    }
    void selectCanvasRegionsInRectangle (juce::Rectangle<float> rectangle,
                                         bool additive,
                                         bool toggle,
                                         const juce::Array<int>* baseSelection,
                                         bool isFinal) override
    {
        if (selectRegionsInRectangle)
            selectRegionsInRectangle (rectangle, additive, toggle, baseSelection, isFinal);
    }
    void applyCanvasSelectionDrag (SampleMapDragMode mode,
                                   int noteDelta,
                                   int velocityDelta,
                                   const SampleMapDragStartRegions& dragStartRegions) override
    {
        if (applySelectionDrag)
            applySelectionDrag (mode, noteDelta, velocityDelta, dragStartRegions);
    }
    bool isCanvasSelectedRootKey (int note) const override { return isSelectedRootKey && isSelectedRootKey (note); }
    bool isCanvasPrimarySelectedRootKey (int note) const override
    {
        return isPrimarySelectedRootKey && isPrimarySelectedRootKey (note);
    }
    void applyCanvasRootKeyDrag (int noteDelta, const SampleMapDragStartRoots& dragStartRoots) override
    {
        if (applyRootKeyDrag)
            applyRootKeyDrag (noteDelta, dragStartRoots);
    }
    int findCanvasRegionIndexFor (int note, int velocity) const override
    {
        // -1 is the search's answer for no region; 0 would name the first region in the array.
        return findRegionIndexFor ? findRegionIndexFor (note, velocity) : -1;
    }
    int findCanvasRegionIndexForNoteOnly (int note) const override
    {
        return findRegionIndexForNoteOnly ? findRegionIndexForNoteOnly (note) : -1;
    }
    void triggerCanvasNoteFromUI (int note, int velocity) override
    {
        // Should be filled together with releaseNoteFromUI, because with this one alone a note
        // started from the strip gets no release through the adapter.
        if (triggerNoteFromUI)
            triggerNoteFromUI (note, velocity);
    }
    void releaseCanvasNoteFromUI (int note) override
    {
        if (releaseNoteFromUI)
            releaseNoteFromUI (note);
    }
    void showCanvasContextMenu (juce::Point<int> screenPosition) override
    {
        if (showContextMenu)
            showContextMenu (screenPosition);
    }
    // Without a function the key is reported as unused, so it is not swallowed.
    bool handleCanvasKeyPress (const juce::KeyPress& key) override { return handleKeyPress && handleKeyPress (key); }

private:
    // Returned by reference when getRegions is empty, so it is a member and not a local: the
    // reference stays valid as long as the adapter. Nothing in this class changes it, and the same
    // holds for noSelection.
    juce::Array<SampleMapRegion> noRegions;
    juce::Array<int> noSelection;
};
