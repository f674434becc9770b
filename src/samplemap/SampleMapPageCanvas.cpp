/*
 * Answers the canvas's questions from the page's document, stack filter, preview and settings, and
 * turns what the canvas reports into document edits or calls on the page. The edits made here
 * share one path: beginEdit opens the edit, its state is changed in place, the change is declared
 * with changed or changingRegion, and commit takes what finish returns. Selection edits also store
 * the layer's selection before they commit. A canvas drag spans several calls: the gesture begins,
 * drag edits follow without undo steps of their own, and the gesture ends.
 */
#include "samplemap/SampleMapPageCanvas.h"
#include "model/SampleMapRegionList.h"

#include "document/SampleMapDocumentOperations.h"
#include "model/SampleMapSelectionOperations.h"
#include "samplemap/SampleMapCanvasOperations.h"
#include "samplemap/SampleMapView.h"

namespace ops = sample_map_canvas_operations;
namespace document_ops = sample_map_document_operations;

// Only binds the reference. The page's members are first reached when a method is called, so the
// page must still exist by then.
SampleMapPageCanvas::SampleMapPageCanvas (SampleMapView& pageToAnswerFor) noexcept
    : page (pageToAnswerFor)
{
}

//==============================================================================
// What the canvas reads.
const SampleMapRegionList& SampleMapPageCanvas::getCanvasRegions() const
{
    return page.getDocument().getState().regions;
}

const juce::Array<int>& SampleMapPageCanvas::getCanvasSelectedRegionIndices() const
{
    return page.getDocument().getState().selectedRegionIndices;
}

bool SampleMapPageCanvas::hasCanvasSelectedLayer() const
{
    // Both conditions must hold: an id of 0 or below counts as no layer, and the id must also be
    // among the selected ones. Layer 3 with selected ids 1 and 2 gives false.
    return page.getDocument().getState().selectedLayerId > 0 && page.getDocument().getState().selectedLayerIds.contains (page.getDocument().getState().selectedLayerId);
}

bool SampleMapPageCanvas::isCanvasRegionVisible (int regionIndex, const SampleMapRegion& region) const
{
    return page.getStackFilter().isRegionVisibleInActiveStack (regionIndex, region);
}

std::vector<bool> SampleMapPageCanvas::getCanvasRegionVisibility() const
{
    // Answers for the whole region list in one call, where isCanvasRegionVisible asks about a
    // single region.
    return page.getStackFilter().regionVisibility();
}

bool SampleMapPageCanvas::isCanvasSelectRegionWithMidiEnabled() const
{
    return page.selectRegionWithMidi;
}

bool SampleMapPageCanvas::isCanvasShowRegionNamesEnabled() const
{
    return page.showRegionNames;
}

MiddleCStandard SampleMapPageCanvas::getCanvasMiddleCStandard() const
{
    return page.middleCStandard;
}

int SampleMapPageCanvas::getCanvasActivePlayedNote() const
{
    const auto& preview = page.getPreview();
    // The velocity decides whether a note counts as played: note 60 with velocity 0 gives -1, with
    // velocity 1 it gives 60.
    return preview.getPlayedVelocity() > 0 ? preview.getPlayedNote() : -1;
}

int SampleMapPageCanvas::getCanvasActivePlayedVelocity() const
{
    return page.getPreview().getPlayedVelocity();
}

float SampleMapPageCanvas::getCanvasRegionProcessGainDb (int, const SampleMapRegion& region) const
{
    // The layers go in with the region because the tilt is read from a layer, as
    // getCanvasTiltPreviewDb does. The region index plays no part.
    return ops::regionProcessGainWithTiltDb (page.getDocument().getState().layers, region);
}

bool SampleMapPageCanvas::isCanvasTiltPreviewActive() const
{
    return page.getRegionPropertyCommits().isTiltPreviewActive();
}

int SampleMapPageCanvas::getCanvasTiltPreviewAnchorNote() const
{
    const auto* layer = page.findActiveLayer();
    // Without an active layer the anchor falls back to note 60, and getCanvasTiltPreviewDb falls
    // back to 0 dB, so callers need no check of their own.
    return layer != nullptr ? layer->anchorNote : 60;
}

int SampleMapPageCanvas::getCanvasTiltPreviewDb() const
{
    const auto* layer = page.findActiveLayer();
    return layer != nullptr ? layer->tiltDb : 0;
}

juce::Colour SampleMapPageCanvas::getCanvasRegionFillColour (int, const SampleMapRegion&, bool selected) const
{
    // Only the selected flag picks the colour; the index and the region are ignored, as they are
    // for the edge colour.
    return ops::regionFillColour (selected);
}

juce::Colour SampleMapPageCanvas::getCanvasRegionEdgeColour (int, const SampleMapRegion&, bool selected) const
{
    return ops::regionEdgeColour (selected);
}

bool SampleMapPageCanvas::hasCanvasAnimatedRegionBounds (int regionIndex) const
{
    return sample_map_region_animation::isAnimating (page.boundsAnimation, regionIndex);
}

juce::Rectangle<float> SampleMapPageCanvas::getCanvasAnimatedRegionBounds (int regionIndex,
                                                                           float keyWidth,
                                                                           juce::Rectangle<int> mapArea,
                                                                           juce::Rectangle<float> targetBounds) const
{
    // The time must come from the same counter that stamped the start of the glide, or the elapsed
    // time would be meaningless. A start at 1000 ms read at 1110 ms is 110 ms into the 220 ms
    // glide.
    return sample_map_region_animation::getAnimatedRegionBounds (page.boundsAnimation, regionIndex, keyWidth, mapArea,
                                                                 targetBounds, page.canvasContent.getVelocityWindow(),
                                                                 juce::Time::getMillisecondCounterHiRes());
}

//==============================================================================
// What the canvas reports.
void SampleMapPageCanvas::setCanvasPrimarySelection (int regionIndex, bool toggle, bool reload)
{
    auto& document = page.document;
    auto edit = document.beginEdit (false);
    auto& state = edit.state();
    sample_map_selection_operations::setPrimarySelection (state.selectedRegionIndices, state.primaryRegionIndex, regionIndex,
                                                          toggle, state.regions.size());
    // Must follow setPrimarySelection, since it stores the selection as the state holds it at this
    // moment.
    document_ops::storeLayerSelection (state);
    edit.changed (SampleMapChange::selection);
    // The audio of the primary region is requested only when the caller asks for it; otherwise the
    // selection changes alone.
    if (reload)
        edit.reloadPrimaryAudio();
    document.commit (edit.finish());
}

void SampleMapPageCanvas::clearCanvasSelection()
{
    // Selecting an empty list is how the selection is cleared, so clearing goes through commit
    // like other selection changes.
    page.document.commit (document_ops::select (page.document, {}, false));
}

void SampleMapPageCanvas::finaliseCanvasMarqueeSelection()
{
    auto& document = page.document;
    auto edit = document.beginEdit (false);
    auto& state = edit.state();
    // The marquee has already filled the index list; only the primary region is still to be
    // settled. The last index becomes primary, so 4, 7, 2 gives 2, and an empty list gives -1.
    state.primaryRegionIndex = state.selectedRegionIndices.isEmpty() ? -1 : state.selectedRegionIndices.getLast();
    document_ops::storeLayerSelection (state);
    edit.changed (SampleMapChange::selection);
    document.commit (edit.finish());
}

void SampleMapPageCanvas::beginCanvasEditGesture (bool duplicateSelection)
{
    page.beginCanvasEditGesture (duplicateSelection);
}

void SampleMapPageCanvas::endCanvasEditGesture()
{
    // Names the gesture to close. Its start goes through the page instead, which also receives the
    // wish to duplicate the selection.
    page.document.endGesture (SampleMapGesture::canvasEdit);
}

void SampleMapPageCanvas::selectCanvasRegionsInRectangle (juce::Rectangle<float> rectangle,
                                                          bool additive,
                                                          bool toggle,
                                                          const juce::Array<int>* baseSelection,
                                                          bool isFinal)
{
    // A marquee still being dragged shows on the canvas and the owner hears of it when
    // it is finalised; the final rectangle (a plain click on empty canvas too) is a
    // selection change when it changed the selection or its primary region.
    page.selectRegionsInCanvasRectangle (rectangle, additive, toggle, baseSelection, isFinal);
}

void SampleMapPageCanvas::applyCanvasSelectionDrag (SampleMapDragMode mode,
                                                    int noteDelta,
                                                    int velocityDelta,
                                                    const SampleMapDragStartRegions& dragStartRegions)
{
    // The gesture's undo step was recorded when it began (beginCanvasEditGesture).
    auto& document = page.document;
    auto edit = document.beginEdit (false);
    auto& state = edit.state();
    // The drag moves the selected regions only.
    for (const int index : state.selectedRegionIndices)
        edit.changingRegion (index);
    // The deltas go in together with the regions as they stood at the start of the drag, so they
    // are distances from that start and not steps since the previous call. The changed regions are
    // announced to the edit before this writes to them.
    sample_map_selection_operations::applySelectionDrag (state.selectedRegionIndices, state.regions, mode, noteDelta,
                                                         velocityDelta, dragStartRegions);
    document.commit (edit.finish());
}

bool SampleMapPageCanvas::isCanvasSelectedRootKey (int note) const
{
    // Looks at the whole selection, whereas isCanvasPrimarySelectedRootKey considers the primary
    // region alone.
    return ops::isSelectedRootKey (page.getDocument().getState().regions, page.getDocument().getState().selectedRegionIndices, note);
}

bool SampleMapPageCanvas::isCanvasPrimarySelectedRootKey (int note) const
{
    return ops::isPrimarySelectedRootKey (page.getDocument().getState().regions, page.getDocument().getState().primaryRegionIndex, note);
}

void SampleMapPageCanvas::applyCanvasRootKeyDrag (int noteDelta, const SampleMapDragStartRoots& dragStartRoots)
{
    auto& document = page.document;
    auto edit = document.beginEdit (false);
    auto& state = edit.state();
    // Announces the selected regions before their roots are written, in the same order as the
    // selection drag.
    for (const int index : state.selectedRegionIndices)
        edit.changingRegion (index);
    ops::applyRootKeyDrag (state.regions, state.selectedRegionIndices, noteDelta, dragStartRoots);
    document.commit (edit.finish());
}

int SampleMapPageCanvas::findCanvasRegionIndexFor (int note, int velocity) const
{
    // Refreshed first, because the stack indices and the active stack read for the search below
    // must belong to the current state.
    page.getStackFilter().refreshStackFilterState();
    return ops::findPlayableRegionIndex (page.getDocument().getState().regions, page.getDocument().getState().layers, page.stackFilter.getRegionStackIndices(), page.stackFilter.getActiveStack(), note,
                                         velocity);
}

int SampleMapPageCanvas::findCanvasRegionIndexForNoteOnly (int note) const
{
    page.getStackFilter().refreshStackFilterState();
    // Passing no velocity leaves the note to decide without a velocity to match.
    return ops::findPlayableRegionIndex (page.getDocument().getState().regions, page.getDocument().getState().layers, page.stackFilter.getRegionStackIndices(), page.stackFilter.getActiveStack(), note,
                                         std::nullopt);
}

void SampleMapPageCanvas::triggerCanvasNoteFromUI (int note, int velocity)
{
    page.triggerNoteFromScreen (note, velocity);
}

void SampleMapPageCanvas::releaseCanvasNoteFromUI (int note)
{
    // The release carries the note alone, so it must be the same note that was given to
    // triggerCanvasNoteFromUI.
    page.releaseNoteFromScreen (note);
}

void SampleMapPageCanvas::showCanvasContextMenu (juce::Point<int> screenPosition)
{
    page.getContextMenuCommands().showContextMenu (screenPosition);
}

bool SampleMapPageCanvas::handleCanvasKeyPress (const juce::KeyPress& key)
{
    // The page's answer is handed back, so the caller learns whether the key was used.
    return page.keyPressed (key);
}
