#include "samplemap/SampleMapCanvasContent.h"

namespace geo = sample_map_canvas_geometry;

namespace
{
constexpr int numWhiteKeys = 75; // white keys among notes 0..127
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

void SampleMapCanvasContent::KeyboardRenderer::drawWhiteNote (int midiNoteNumber, juce::Graphics& g, juce::Rectangle<float> area,
                                                              bool isDown, bool isOver, juce::Colour lineColour, juce::Colour textColour)
{
    juce::MidiKeyboardComponent::drawWhiteNote (midiNoteNumber, g, area, isDown, isOver, lineColour, textColour);

    const auto& controller = content.getController();
    if (! controller.isCanvasSelectedRootKey (midiNoteNumber))
        return;

    const juce::Rectangle<float> mark (area.getX() + 1.4f,
                                       area.getY() + 1.6f,
                                       juce::jmax (0.0f, area.getWidth() - 2.8f),
                                       juce::jmax (0.0f, area.getHeight() - 3.8f));
    const bool primary = controller.isCanvasPrimarySelectedRootKey (midiNoteNumber);
    g.setColour (juce::Colour (primary ? 0x57e14646u : 0x33e14646u));
    g.fillRoundedRectangle (mark, 2.2f);
    g.setColour (rootMarkOutlineWhite);
    g.drawRoundedRectangle (mark, 2.2f, 1.0f);
}

void SampleMapCanvasContent::KeyboardRenderer::drawBlackNote (int midiNoteNumber, juce::Graphics& g, juce::Rectangle<float> area,
                                                              bool isDown, bool isOver, juce::Colour noteFillColour)
{
    juce::MidiKeyboardComponent::drawBlackNote (midiNoteNumber, g, area, isDown, isOver, noteFillColour);

    const auto& controller = content.getController();
    if (! controller.isCanvasSelectedRootKey (midiNoteNumber))
        return;

    const juce::Rectangle<float> mark (area.getX() + 0.85f,
                                       area.getY() + 0.85f,
                                       juce::jmax (0.0f, area.getWidth() - 1.7f),
                                       juce::jmax (0.0f, area.getHeight() - 1.7f));
    const bool primary = controller.isCanvasPrimarySelectedRootKey (midiNoteNumber);
    g.setColour (juce::Colour (primary ? 0x94e14646u : 0x61e14646u));
    g.fillRoundedRectangle (mark, 1.5f);
    g.setColour (rootMarkOutlineBlack);
    g.drawRoundedRectangle (mark, 1.5f, 1.0f);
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

std::optional<geo::RegionHit> SampleMapCanvasContent::getRegionHit (juce::Point<float> point, juce::Rectangle<int> mapArea) const
{
    return geo::getRegionHit (
        controller.getCanvasRegions(),
        [this] (int index, const SampleMapRegion& region) { return controller.isCanvasRegionVisible (index, region); },
        point,
        keyWidth,
        mapArea,
        getVelocityWindow());
}

void SampleMapCanvasContent::updateKeyboardRendererLayout (juce::Rectangle<int> bounds)
{
    keyboardRenderer.setBounds (bounds);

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
    sample_map_canvas_painting::paintCanvas (g, controller, getPaintState());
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
