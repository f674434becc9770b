/*
 * Draws a key-by-velocity map with a playable keyboard strip under it, and turns mouse gestures on
 * both into selections, edits and played notes. A press fixes the gesture and stores its starting
 * values; later drag events pass the controller a difference from that start, so rounding never
 * builds up. The controller answers for regions and selection, while the content keeps the gesture
 * state. The strip writes to the content's gesture fields too, so both share editUndoTaken, which
 * pairs a begun edit gesture with one end. Layout or paint must have set the key width before hit
 * tests mean anything.
 */
#include "samplemap/SampleMapCanvasContent.h"

#include "samplemap/SampleMapCanvasOperations.h"

#include <cmath>
#include <utility>

namespace geo = sample_map_canvas_geometry;

namespace
{
// Ten full octaves (notes 0..119) give 70 white keys, and notes 120..127 add C, D, E, F and G. The
// strip's width is divided by this number, so it must match the range set in the renderer's
// constructor.
constexpr int numWhiteKeys = 75; // white keys among notes 0..127
// Both values are proportions, not pixels. On an 88-pixel strip a black key is about 54.6 pixels
// long, and beside white keys 17 pixels wide it is about 11.9 pixels wide.
constexpr float blackKeyLength = 0.62f;
constexpr float blackKeyWidth = 0.7f;

const juce::Colour rootMarkOutlineWhite { 0xe6e14646u };
const juce::Colour rootMarkOutlineBlack { 0xf2e14646u };
} // namespace

//==============================================================================
SampleMapCanvasContent::KeyboardRenderer::KeyboardRenderer (SampleMapCanvasContent& owner, juce::MidiKeyboardState& keyState)
    : juce::MidiKeyboardComponent (keyState, juce::MidiKeyboardComponent::horizontalKeyboard),
      content (owner)
{
    setAvailableRange (0, 127);
    setScrollButtonsVisible (false);
    setLowestVisibleKey (0);
    setColour (whiteNoteColourId, juce::Colour (0xffeeeeeeu));
    setColour (blackNoteColourId, juce::Colour (0xff282828u));
    setColour (keySeparatorLineColourId, juce::Colour (0xd15c5c5cu));
    setColour (textLabelColourId, juce::Colour (0xd9303030u));
    setColour (keyDownOverlayColourId, juce::Colour (0xb8c88c46u));
    setColour (shadowColourId, juce::Colours::transparentBlack);
}

SampleMapCanvasContent::KeyboardRenderer::~KeyboardRenderer() = default;

// Runs in place of drawing while probe is set, so probe must not be null here. The root flags come
// from the controller at this moment, which is how a changed selection makes the look differ
// without any notification to the strip.
void SampleMapCanvasContent::KeyboardRenderer::recordKey (int midiNoteNumber, bool isDown, bool isOver)
{
    if (! juce::isPositiveAndBelow (midiNoteNumber, (int) probe->keys.size()))
        return;
    const auto& canvasController = content.getController();
    const bool root = canvasController.isCanvasSelectedRootKey (midiNoteNumber);
    const bool primary = root && canvasController.isCanvasPrimarySelectedRootKey (midiNoteNumber);
    // One bit per state: 1 held, 2 under the pointer, 4 selected root, 8 primary root. A held
    // primary root gives 1 + 4 + 8 = 13. Bit 8 never appears without bit 4, just as the drawing
    // code asks about the primary root only for a selected one.
    probe->keys[(size_t) midiNoteNumber] = (std::uint8_t) ((isDown ? 1 : 0) | (isOver ? 2 : 0) | (root ? 4 : 0) | (primary ? 8 : 0));
}

// Collects everything that decides the strip's appearance, except its colours, into one comparable
// value. It draws nothing: with probe set, the drawing overrides divert each key to recordKey, and
// the empty rectangle passed as its area is never used.
SampleMapCanvasContent::KeyboardRenderer::Look SampleMapCanvasContent::KeyboardRenderer::currentLook (juce::Graphics& g, float scale)
{
    Look look;
    look.width = getWidth();
    look.height = getHeight();
    look.lowestKey = getLowestVisibleKey();
    look.middleCOctave = getOctaveForMiddleC();
    look.keyWidth = getKeyWidth();
    look.blackLength = getBlackNoteLengthProportion();
    look.blackWidth = getBlackNoteWidthProportion();
    look.scale = scale;
    // The keyboard's own key calls tell which keys it draws held or under the pointer.
    probe = &look;
    // The calls go through the base class's virtual functions, where MidiKeyboardComponent looks
    // up the held and hover states and hands them to drawWhiteNote or drawBlackNote.
    auto& keys = static_cast<juce::KeyboardComponentBase&> (*this);
    for (int note = getRangeStart(); note <= getRangeEnd(); ++note)
    {
        if (juce::MidiMessage::isMidiNoteBlack (note))
            keys.drawBlackKey (note, g, {});
        else
            keys.drawWhiteKey (note, g, {});
    }
    // Must be cleared before any real painting, or the keys would be recorded into a local that no
    // longer exists instead of being drawn.
    probe = nullptr;
    return look;
}

void SampleMapCanvasContent::KeyboardRenderer::paint (juce::Graphics& g)
{
    // The picture is sized in physical pixels, so the strip stays sharp on a scaled display. The
    // scale is part of the look, so moving to a display with another scale makes a new picture.
    const float scale = g.getInternalContext().getPhysicalPixelScaleFactor();
    const int imageWidth = juce::roundToInt ((float) getWidth() * scale);
    const int imageHeight = juce::roundToInt ((float) getHeight() * scale);
    // A strip zoomed beyond any screen's width is drawn directly rather than kept.
    constexpr int64_t largestPicture = 1 << 24;
    // The product is taken in 64 bits because a far zoomed strip could overflow an int. At scale 2
    // an 88-pixel strip is 176 pixels high, so pictures are kept up to 95325 physical pixels of
    // width. An empty strip also takes this branch, since no image can be made for it.
    if (imageWidth <= 0 || imageHeight <= 0 || (int64_t) imageWidth * imageHeight > largestPicture)
    {
        drawnLook.reset();
        drawnStrip = {};
        juce::MidiKeyboardComponent::paint (g);
        return;
    }

    auto look = currentLook (g, scale);
    // Take a new look A painted three times: the first paint draws directly and stores A in
    // seenLook, the second builds the picture, the third only copies it. If look B appears for a
    // single paint and A returns, the old picture still matches drawnLook and is used at once.
    if (drawnLook != look && seenLook != look)
    {
        // A look not seen in the paint before (every frame of a zoom, which resizes the
        // strip) is drawn through the clip: a picture of the whole strip pays off only
        // once the look stays.
        seenLook = look;
        juce::MidiKeyboardComponent::paint (g);
        return;
    }
    seenLook = look;
    if (drawnLook != look)
    {
        // The keyboard first fills the whole strip with the white keys' colour; when that
        // is opaque, so is every pixel of the picture, which is then kept without an alpha
        // channel and copied onto the canvas instead of blended.
        const auto format = findColour (whiteNoteColourId).isOpaque() ? juce::Image::RGB : juce::Image::ARGB;
        drawnStrip = juce::Image (format, imageWidth, imageHeight, true, juce::SoftwareImageType());
        juce::Graphics picture (drawnStrip);
        picture.addTransform (juce::AffineTransform::scale (scale));
        // The qualified call runs the base painting and so avoids calling this method again. The
        // key drawing inside it is still virtual, so the root marks end up in the picture as well.
        juce::MidiKeyboardComponent::paint (picture);
        drawnLook = look;
    }
    // Undoes the scale applied while drawing the picture, so one picture pixel lands on one
    // physical pixel.
    g.drawImageTransformed (drawnStrip, juce::AffineTransform::scale (1.0f / scale));
}

void SampleMapCanvasContent::KeyboardRenderer::colourChanged()
{
    // Colours are not part of Look, so without this reset an unchanged look would keep showing the
    // picture in the old colours.
    drawnLook.reset();
    juce::MidiKeyboardComponent::colourChanged();
}

void SampleMapCanvasContent::KeyboardRenderer::lookAndFeelChanged()
{
    drawnLook.reset();
    juce::MidiKeyboardComponent::lookAndFeelChanged();
}

void SampleMapCanvasContent::KeyboardRenderer::drawWhiteNote (int midiNoteNumber, juce::Graphics& g, juce::Rectangle<float> area,
                                                              bool isDown, bool isOver, juce::Colour lineColour, juce::Colour textColour)
{
    if (probe != nullptr)
        return recordKey (midiNoteNumber, isDown, isOver);
    juce::MidiKeyboardComponent::drawWhiteNote (midiNoteNumber, g, area, isDown, isOver, lineColour, textColour);

    const auto& canvasController = content.getController();
    if (! canvasController.isCanvasSelectedRootKey (midiNoteNumber))
        return;

    // Inset by 1.4 pixels at each side, 1.6 at the top and 2.2 at the bottom. The jmax calls
    // matter when zoomed out: a key 2 pixels wide would otherwise give a mark of width -0.8.
    const juce::Rectangle<float> mark (area.getX() + 1.4f,
                                       area.getY() + 1.6f,
                                       juce::jmax (0.0f, area.getWidth() - 2.8f),
                                       juce::jmax (0.0f, area.getHeight() - 3.8f));
    const bool primary = canvasController.isCanvasPrimarySelectedRootKey (midiNoteNumber);
    // The primary root differs from the other selected roots only in the opacity of the fill; the
    // outline is the same for both.
    g.setColour (juce::Colour (primary ? 0x57e14646u : 0x33e14646u));
    g.fillRoundedRectangle (mark, 2.2f);
    g.setColour (rootMarkOutlineWhite);
    g.drawRoundedRectangle (mark, 2.2f, 1.0f);
}

void SampleMapCanvasContent::KeyboardRenderer::drawBlackNote (int midiNoteNumber, juce::Graphics& g, juce::Rectangle<float> area,
                                                              bool isDown, bool isOver, juce::Colour noteFillColour)
{
    if (probe != nullptr)
        return recordKey (midiNoteNumber, isDown, isOver);
    juce::MidiKeyboardComponent::drawBlackNote (midiNoteNumber, g, area, isDown, isOver, noteFillColour);

    const auto& canvasController = content.getController();
    if (! canvasController.isCanvasSelectedRootKey (midiNoteNumber))
        return;

    const juce::Rectangle<float> mark (area.getX() + 0.85f,
                                       area.getY() + 0.85f,
                                       juce::jmax (0.0f, area.getWidth() - 1.7f),
                                       juce::jmax (0.0f, area.getHeight() - 1.7f));
    const bool primary = canvasController.isCanvasPrimarySelectedRootKey (midiNoteNumber);
    g.setColour (juce::Colour (primary ? 0x94e14646u : 0x61e14646u));
    g.fillRoundedRectangle (mark, 1.5f);
    g.setColour (rootMarkOutlineBlack);
    g.drawRoundedRectangle (mark, 1.5f, 1.0f);
}

void SampleMapCanvasContent::KeyboardRenderer::mouseDown (const juce::MouseEvent& e)
{
    // Cleared first, so a press that is refused below leaves the following drag and release
    // without effect.
    pressPlays = false;
    const int note = content.getStripNoteAt (e.position);
    if (note < 0)
        return;

    auto& canvasController = content.controller;
    if (e.mods.isCommandDown() || e.mods.isCtrlDown())
    {
        // Only a selected root can be dragged; any other Command press plays nothing.
        if (canvasController.getCanvasSelectedRegionIndices().isEmpty() || ! canvasController.isCanvasSelectedRootKey (note))
            return;

        content.rootDragActive = true;
        content.editUndoTaken = false;
        // The drag is measured from this key, and each root is stored by region index as it was at
        // the press. Indices beyond the region list are skipped.
        content.rootDragAnchorNote = note;
        content.dragStartRoots.clear();
        const auto& regions = canvasController.getCanvasRegions();
        for (const int index : canvasController.getCanvasSelectedRegionIndices())
            if (juce::isPositiveAndBelow (index, regions.size()))
                content.dragStartRoots[index] = regions.getReference (index).rootNote;
        content.grabKeyboardFocus();
        repaint();
        return;
    }

    // The content plays the note and handles the selection; the base class call after it marks the
    // key as held on the keyboard state and so changes how it is drawn.
    pressPlays = true;
    content.playStripKey (note, e.position.y);
    content.grabKeyboardFocus();
    juce::MidiKeyboardComponent::mouseDown (e);
}

void SampleMapCanvasContent::KeyboardRenderer::mouseDrag (const juce::MouseEvent& e)
{
    const int note = content.getStripNoteAt (e.position);
    auto& canvasController = content.controller;

    if (content.rootDragActive)
    {
        if (note >= 0)
        {
            // Always counted from the pressed key, not from the last event: a press on 60 with the
            // pointer now on 64 gives 4, whatever lay between. Off the strip the last applied
            // delta stays in force.
            const int delta = note - content.rootDragAnchorNote;
            if (! content.editUndoTaken)
                content.openEditGestureIfChanging (sample_map_canvas_operations::rootKeyDragChangesRoots (
                    canvasController.getCanvasSelectedRegionIndices(), delta, content.dragStartRoots));
            // Tests the flag, not the delta, so the event that opens the gesture also applies its
            // change, and a drag back to the pressed key applies a delta of 0 to the stored roots.
            if (content.editUndoTaken)
                canvasController.applyCanvasRootKeyDrag (delta, content.dragStartRoots);
        }
        repaint();
        return;
    }

    if (! pressPlays)
        return;

    // Leaving the strip silences the note but keeps pressPlays set, so coming back with the button
    // still down plays again.
    if (note < 0)
        content.releaseStripNote();
    else
        content.playStripKey (note, e.position.y);
    juce::MidiKeyboardComponent::mouseDrag (e);
}

void SampleMapCanvasContent::KeyboardRenderer::mouseUp (const juce::MouseEvent& e)
{
    if (content.rootDragActive)
    {
        content.rootDragActive = false;
        if (std::exchange (content.editUndoTaken, false))
            content.controller.endCanvasEditGesture();
        content.dragStartRoots.clear();
        repaint();
        return;
    }

    if (! pressPlays)
        return;
    pressPlays = false;
    content.releaseStripNote();
    juce::MidiKeyboardComponent::mouseUp (e);
}

//==============================================================================
SampleMapCanvasContent::SampleMapCanvasContent (SampleMapCanvasController& c)
    : controller (c),
      keyboardRenderer (*this, keyboardState)
{
    // Keys reach the page through the content; the strip never takes the focus.
    setWantsKeyboardFocus (true);
    keyboardRenderer.setWantsKeyboardFocus (false);
    keyboardRenderer.setMouseClickGrabsKeyboardFocus (false);
    // The renderer is built on keyboardState, which the class declares before it. Members are
    // destroyed in reverse order, so the state outlives the keyboard component that listens to it;
    // keep that order.
    addAndMakeVisible (keyboardRenderer);
}

SampleMapCanvasContent::~SampleMapCanvasContent() = default;

void SampleMapCanvasContent::setVisibleVelocityRange (int visibleLow, int visibleHigh)
{
    if (visibleLow == visibleLowVelocity && visibleHigh == visibleHighVelocity)
        return;
    visibleLowVelocity = visibleLow;
    visibleHighVelocity = visibleHigh;
    repaint();
}

geo::VelocityWindow SampleMapCanvasContent::getVelocityWindow() const noexcept
{
    return geo::makeVelocityWindow (visibleLowVelocity, visibleHighVelocity);
}

juce::Rectangle<int> SampleMapCanvasContent::getMapArea() const noexcept
{
    return geo::getMapArea (getWidth(), getHeight());
}

// Collects all the areas first and asks for repaints only at the end, so the fallback to
// repaintWhole can replace a half-filled list. An empty `before` clears the list and repaints
// nothing.
void SampleMapCanvasContent::repaintChangedRegions (const std::vector<SampleMapChange::RegionPlace>& before)
{
    // Past this many boxes one area for the whole content is as quick to ask for.
    constexpr size_t mostBoxesRepaintedOneByOne = 256;
    const auto& regions = controller.getCanvasRegions();
    if (before.size() > mostBoxesRepaintedOneByOne)
    {
        repaintWhole();
        return;
    }

    lastRepaintArea.clear();

    const float width = geo::keyWidthForContentWidth (getWidth());
    const auto mapArea = getMapArea();
    const auto window = getVelocityWindow();
    bool rootMoved = false;
    for (const auto& was : before)
    {
        // An index past the end means `before` no longer fits the current region list, so single
        // boxes cannot be worked out.
        if (! juce::isPositiveAndBelow (was.index, regions.size()))
        {
            repaintWhole();
            return;
        }
        const auto& now = regions.getReference (was.index);
        // Both places are needed: the old one to erase the box, the new one to show it. The list
        // keeps its rectangles from overlapping, so a short move does not ask for the shared
        // pixels twice.
        lastRepaintArea.add (
            geo::getRangeRepaintArea (was.lowNote, was.highNote, was.lowVelocity, was.highVelocity, width, mapArea, window));
        lastRepaintArea.add (
            geo::getRangeRepaintArea (now.lowNote, now.highNote, now.lowVelocity, now.highVelocity, width, mapArea, window));
        rootMoved = rootMoved || now.rootNote != was.rootNote;
    }

    // The strip marks the selected regions' root keys.
    if (rootMoved)
        lastRepaintArea.add (keyboardRenderer.getBounds());
    lastRepaintArea.clipTo (getLocalBounds());
    for (const auto& area : lastRepaintArea)
        repaint (area);
}

void SampleMapCanvasContent::repaintWhole()
{
    lastRepaintArea = getLocalBounds();
    repaint();
}

std::optional<geo::RegionHit> SampleMapCanvasContent::getRegionHit (juce::Point<float> point, juce::Rectangle<int> mapArea) const
{
    // Every region's visibility at once: asked region by region, the shown layers
    // would be searched once for each.
    const auto visible = controller.getCanvasRegionVisibility();
    // A region with no entry in the visibility list counts as hidden and cannot be hit.
    return geo::getRegionHit (
        controller.getCanvasRegions(),
        [&visible] (int index, const SampleMapRegion&)
        { return index >= 0 && (size_t) index < visible.size() && visible[(size_t) index]; },
        point,
        keyWidth,
        mapArea,
        getVelocityWindow());
}

void SampleMapCanvasContent::updateKeyboardRendererLayout (juce::Rectangle<int> bounds)
{
    keyboardRenderer.setBounds (bounds);

    // A strip 1280 pixels wide gives white keys of about 17.07 pixels. The same width gives the
    // same quotient again, so the exact comparison below skips the setter when nothing changed.
    const float whiteKeyWidth = (float) bounds.getWidth() / (float) numWhiteKeys;
    if (keyboardRenderer.getKeyWidth() != whiteKeyWidth)
        keyboardRenderer.setKeyWidth (whiteKeyWidth);
    if (keyboardRenderer.getBlackNoteLengthProportion() != blackKeyLength)
        keyboardRenderer.setBlackNoteLengthProportion (blackKeyLength);
    if (keyboardRenderer.getBlackNoteWidthProportion() != blackKeyWidth)
        keyboardRenderer.setBlackNoteWidthProportion (blackKeyWidth);

    const int middleCOctave = controller.getCanvasMiddleCStandard() == MiddleCStandard::c3 ? 3 : 4;
    if (keyboardRenderer.getOctaveForMiddleC() != middleCOctave)
        keyboardRenderer.setOctaveForMiddleC (middleCOctave);

    keyboardRenderer.setLowestVisibleKey (0);
    keyboardRenderer.repaint();
}

int SampleMapCanvasContent::getStripNoteAt (juce::Point<float> stripPoint)
{
    const auto area = keyboardRenderer.getLocalBounds().toFloat();
    // Left and top edges belong to the strip, right and bottom do not: on a strip 88 pixels high,
    // y = 87.9 is inside and y = 88 is outside.
    if (! (stripPoint.x >= area.getX() && stripPoint.x < area.getRight() && stripPoint.y >= area.getY() && stripPoint.y < area.getBottom()))
        return -1;
    return keyboardRenderer.getNoteAndVelocityAtPosition (stripPoint).note;
}

int SampleMapCanvasContent::getRootKeyHit (juce::Point<float> stripPoint)
{
    if (controller.getCanvasSelectedRegionIndices().isEmpty())
        return -1;
    const int note = getStripNoteAt (stripPoint);
    return note >= 0 && controller.isCanvasSelectedRootKey (note) ? note : -1;
}

sample_map_canvas_painting::CanvasPaintState SampleMapCanvasContent::getPaintState() const
{
    sample_map_canvas_painting::CanvasPaintState state;
    state.width = getWidth();
    state.height = getHeight();
    state.window = getVelocityWindow();
    state.marqueeActive = marqueeActive;
    state.marqueeStart = marqueeStart;
    state.marqueeCurrent = marqueeCurrent;
    state.dragMode = static_cast<SampleMapDragMode> (dragMode);
    state.dragMoved = moved;
    state.draggedRegionIndex = draggedRegionIndex;
    return state;
}

void SampleMapCanvasContent::paint (juce::Graphics& g)
{
    keyWidth = geo::keyWidthForContentWidth (getWidth());
    sample_map_canvas_painting::paintCanvas (g, controller, getPaintState(), &labelLayouts);
}

void SampleMapCanvasContent::resized()
{
    keyWidth = geo::keyWidthForContentWidth (getWidth());
    updateKeyboardRendererLayout (geo::getKeyboardStripArea (getWidth(), getHeight()));
}

bool SampleMapCanvasContent::keyPressed (const juce::KeyPress& key)
{
    return controller.handleCanvasKeyPress (key);
}

//==============================================================================
juce::Rectangle<float> SampleMapCanvasContent::marqueeRectangle() const noexcept
{
    return juce::Rectangle<float> (marqueeStart, marqueeCurrent);
}

void SampleMapCanvasContent::startMarquee (juce::Point<float> point, bool additive, bool toggle, int pressedRegionIndex)
{
    marqueeActive = true;
    marqueeAdditive = additive;
    marqueeToggle = toggle;
    // A copy of the selection at the press. Each drag event passes it along, so the result can be
    // worked out from the same base however often the rectangle grows and shrinks.
    marqueeBaseSelection = controller.getCanvasSelectedRegionIndices();
    marqueePressedRegionIndex = pressedRegionIndex;
    marqueeStart = marqueeCurrent = point;
    marqueeMoved = false;
    // Drops anything left from a region press, so that mouseUp does not also run the single
    // selection or treat the marquee as a region drag.
    pendingSingleSelect = false;
    pendingSingleSelectIndex = -1;
    dragMode = 0;
    draggedRegionIndex = -1;
}

void SampleMapCanvasContent::takeDragStartCopies()
{
    dragStartRegions.clear();
    const auto& regions = controller.getCanvasRegions();
    const auto& selection = controller.getCanvasSelectedRegionIndices();
    dragStartRegions.reserve ((size_t) selection.size());
    for (const int index : selection)
        if (juce::isPositiveAndBelow (index, regions.size()))
            dragStartRegions.insert_or_assign (index, regions.getReference (index));
}

void SampleMapCanvasContent::openEditGestureIfChanging (bool changes)
{
    if (editUndoTaken || ! changes)
        return;
    controller.beginCanvasEditGesture (false);
    editUndoTaken = true;
}

void SampleMapCanvasContent::playStripKey (int note, float stripY)
{
    if (! juce::isPositiveAndBelow (note, 128))
        return;

    const int velocity = geo::stripVelocityAt (stripY, note, (float) keyboardRenderer.getHeight());

    // Runs even when the key is already playing, so sliding up or down one key changes the
    // velocity and can select another region without striking the note again. If no region matches
    // note and velocity, one matching the note alone is taken.
    if (controller.isCanvasSelectRegionWithMidiEnabled())
    {
        int regionIndex = controller.findCanvasRegionIndexFor (note, velocity);
        if (regionIndex < 0)
            regionIndex = controller.findCanvasRegionIndexForNoteOnly (note);
        controller.setCanvasPrimarySelection (regionIndex, false, false);
    }

    // Dragging from 60 to 62 releases 60 before 62 starts, so the strip holds one note at a time.
    // Further moves within 62 do nothing here.
    if (note != stripNote)
    {
        releaseStripNote();
        stripNote = note;
        controller.triggerCanvasNoteFromUI (note, velocity);
    }
}

void SampleMapCanvasContent::releaseStripNote()
{
    if (stripNote < 0)
        return;
    // The field is cleared before the controller is called, and a second release finds -1 and
    // returns. That makes the mouseUp after leaving the strip harmless.
    const int note = stripNote;
    stripNote = -1;
    controller.releaseCanvasNoteFromUI (note);
}

void SampleMapCanvasContent::updateMouseCursor (juce::Point<float> point)
{
    const auto mods = juce::ModifierKeys::getCurrentModifiers();
    auto shape = juce::MouseCursor::NormalCursor;
    // Comes before the hit test because a Command press starts a marquee even on top of a region,
    // so edge pointers would promise the wrong gesture.
    if (marqueeActive || mods.isCommandDown() || mods.isCtrlDown())
    {
        shape = juce::MouseCursor::CrosshairCursor;
    }
    else if (const auto hit = getRegionHit (point, getMapArea()))
    {
        switch (hit->mode)
        {
            case SampleMapDragMode::lowKeyEdge:
            case SampleMapDragMode::highKeyEdge:
                shape = juce::MouseCursor::LeftRightResizeCursor;
                break;
            case SampleMapDragMode::highVelocityEdge:
            case SampleMapDragMode::lowVelocityEdge:
                shape = juce::MouseCursor::UpDownResizeCursor;
                break;
            case SampleMapDragMode::move:
                shape = juce::MouseCursor::DraggingHandCursor;
                break;
            case SampleMapDragMode::none:
            default:
                break;
        }
    }
    setMouseCursor (shape);
}

void SampleMapCanvasContent::mouseMove (const juce::MouseEvent& e)
{
    updateMouseCursor (e.position);
}

void SampleMapCanvasContent::mouseExit (const juce::MouseEvent&)
{
    setMouseCursor (juce::MouseCursor::NormalCursor);
}

void SampleMapCanvasContent::mouseDown (const juce::MouseEvent& e)
{
    const auto point = e.position;
    const auto mapArea = getMapArea();
    const auto hit = getRegionHit (point, mapArea);
    const auto& selection = controller.getCanvasSelectedRegionIndices();

    // Every press starts afresh.
    popupClickActive = false;
    marqueeActive = false;
    marqueePressedRegionIndex = -1;
    editUndoTaken = false;
    moved = false;

    // Tested before Command and Shift, so a popup click starts neither a marquee nor a region
    // drag. A click on a region already selected keeps the whole selection for the menu.
    if (e.mods.isPopupMenu())
    {
        popupClickActive = true;
        if (hit.has_value() && ! selection.contains (hit->regionIndex))
            controller.setCanvasPrimarySelection (hit->regionIndex, false, false);
        controller.showCanvasContextMenu (localPointToGlobal (point).roundToInt());
        grabKeyboardFocus();
        return;
    }

    if (e.mods.isCommandDown())
    {
        startMarquee (point, false, true, hit.has_value() ? hit->regionIndex : -1);
    }
    else if (! hit.has_value())
    {
        startMarquee (point, e.mods.isShiftDown(), false, -1);
    }
    else
    {
        const int index = hit->regionIndex;
        const bool shift = e.mods.isShiftDown();
        // Keeping the selection at the press is what lets several regions be dragged together.
        // With Shift held, or on an unselected region, the selection changes at once.
        if (selection.contains (index) && ! shift)
        {
            // A click (not a drag) on one of several selected regions selects it alone,
            // on release.
            pendingSingleSelect = selection.size() >= 2;
            pendingSingleSelectIndex = pendingSingleSelect ? index : -1;
        }
        else
        {
            pendingSingleSelect = false;
            pendingSingleSelectIndex = -1;
            controller.setCanvasPrimarySelection (index, shift, false);
        }

        // The undo step is taken at the gesture's first real change. An Alt-drag of a
        // body duplicates the selection now, which is that change.
        if (hit->mode == SampleMapDragMode::move && e.mods.isAltDown())
        {
            controller.beginCanvasEditGesture (true);
            editUndoTaken = true;
        }

        dragMode = static_cast<int> (hit->mode);
        draggedRegionIndex = index;
        // The anchors are a note and a velocity, not pixels, so the drag advances in whole steps.
        anchorNote = geo::noteAtX (point.x, keyWidth);
        anchorVelocity = geo::velocityAtY (point.y, getVelocityWindow(), mapArea);
        // Comes after the selection change and the Alt duplication, so the copies belong to the
        // regions that the drag will change.
        takeDragStartCopies();
    }

    grabKeyboardFocus();
    updateMouseCursor (point);
    repaint();
}

void SampleMapCanvasContent::mouseDrag (const juce::MouseEvent& e)
{
    const auto point = e.position;
    if (marqueeActive)
    {
        marqueeMoved = true;
        marqueeCurrent = point;
        controller.selectCanvasRegionsInRectangle (marqueeRectangle(), marqueeAdditive, marqueeToggle, &marqueeBaseSelection, false);
        repaint();
        return;
    }

    if (popupClickActive || dragMode == 0 || controller.getCanvasRegions().isEmpty())
        return;

    // More than half a pixel from the press; once moved, always moved.
    if (! moved)
        moved = std::nearbyint (e.mouseDownPosition.getDistanceFrom (point)) > 0.0f;

    const auto mode = static_cast<SampleMapDragMode> (dragMode);
    // A press on note 60 with the pointer now on note 63 gives 3. While both deltas leave the
    // regions as they are, no undo step is opened.
    const int noteDelta = geo::noteAtX (point.x, keyWidth) - anchorNote;
    const int velocityDelta = geo::velocityAtY (point.y, getVelocityWindow(), getMapArea()) - anchorVelocity;

    if (! editUndoTaken)
        openEditGestureIfChanging (sample_map_canvas_operations::selectionDragChangesRegions (
            controller.getCanvasRegions(), controller.getCanvasSelectedRegionIndices(), mode, noteDelta, velocityDelta,
            dragStartRegions));

    // Before the first change the regions still equal their drag-start copies, so
    // there is nothing to apply.
    if (editUndoTaken && controller.repaintsAppliedDrags())
    {
        // The boxes are repainted where they changed; the velocity readout where it
        // was and where it is now.
        const auto mapArea = getMapArea();
        // Read before the drag is applied, because afterwards the old place of the readout can no
        // longer be asked for.
        const auto readoutBefore = sample_map_canvas_painting::getVelocityReadoutArea (controller, getPaintState(), mapArea);
        controller.applyCanvasSelectionDrag (mode, noteDelta, velocityDelta, dragStartRegions);
        for (const auto area : { readoutBefore, sample_map_canvas_painting::getVelocityReadoutArea (controller, getPaintState(), mapArea) })
        {
            if (! area.isEmpty())
            {
                lastRepaintArea.add (area);
                repaint (area);
            }
        }
        return;
    }
    // Reached when the controller does not repaint applied drags itself, or while nothing has
    // changed yet.
    if (editUndoTaken)
        controller.applyCanvasSelectionDrag (mode, noteDelta, velocityDelta, dragStartRegions);
    repaintWhole();
}

void SampleMapCanvasContent::mouseUp (const juce::MouseEvent& e)
{
    if (popupClickActive)
    {
        popupClickActive = false;
        return;
    }

    const auto point = e.position;
    if (rootDragActive)
    {
        rootDragActive = false;
        dragStartRoots.clear();
    }

    if (marqueeActive)
    {
        // A marquee ends in one of three ways: a dragged one is finalised, a Command click on a
        // region passes that region alone to the controller, and a click on empty ground selects
        // with a rectangle of no size.
        marqueeCurrent = point;
        if (marqueeMoved)
            controller.finaliseCanvasMarqueeSelection();
        else if (marqueePressedRegionIndex >= 0)
            controller.setCanvasPrimarySelection (marqueePressedRegionIndex, true, false);
        else
            controller.selectCanvasRegionsInRectangle (juce::Rectangle<float> (point.x, point.y, 0.0f, 0.0f), marqueeAdditive,
                                                       marqueeToggle, &marqueeBaseSelection, true);
        marqueeActive = false;
        marqueePressedRegionIndex = -1;
    }

    // Moving is judged in pixels, so a drag too short to reach the next note still counts as a
    // drag and keeps the whole selection.
    if (pendingSingleSelect && ! moved)
        controller.setCanvasPrimarySelection (pendingSingleSelectIndex, false, false);

    dragMode = 0;
    draggedRegionIndex = -1;
    pendingSingleSelect = false;
    pendingSingleSelectIndex = -1;
    moved = false;
    // Reads and clears the flag in one step, so a gesture that was begun is ended once and a plain
    // click ends none.
    if (std::exchange (editUndoTaken, false))
        controller.endCanvasEditGesture();
    dragStartRegions.clear();
    updateMouseCursor (point);
    repaint();
}

void SampleMapCanvasContent::mouseDoubleClick (const juce::MouseEvent& e)
{
    const auto hit = getRegionHit (e.position, getMapArea());
    // JUCE calls this after the mouseUp of the second click, so this selection is the one that
    // stays. Modifiers are not read, and empty ground passes -1.
    controller.setCanvasPrimarySelection (hit.has_value() ? hit->regionIndex : -1, false, false);
}
