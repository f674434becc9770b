/*
 * Shows an instrument's envelope as a curve with four draggable handles, with volume, velocity and
 * drums controls below it. Painting, hit testing and dragging take their layout from
 * computeGeometry at the current size, so a handle is drawn where it can be grabbed. A press picks
 * a handle and keeps a copy of the envelope; each pointer position then goes through
 * applyDragPosition and dragEnvelope to a new envelope and onEnvelopeChanged. Drags and drums
 * clicks are bracketed by onEditGestureStarted and onEditGestureEnded, while the value setters
 * here update the controls without calling the owner back.
 */
#include "samplemap/SampleMapInstrumentPanel.h"

#include "model/SampleMapFieldLimits.h"
#include "ui/vostrel/PanelFrameBorder.h"

#include <cmath>

namespace
{
// paint repeats this colour as literals with other alpha values (0xf5, 0x24 and 0xf2), so a new
// accent has to be entered there as well.
const juce::Colour accent { 0xffc88c46u };

// Alpha is a byte value, 0 to 255. The cast selects the byte overload of withAlpha; a float there
// would mean 0 to 1, and a plain int would be ambiguous between the two.
juce::Colour white (int alpha)
{
    return juce::Colours::white.withAlpha ((juce::uint8) alpha);
}

// Nearest integer, halves to even (the default floating-point rounding mode).
int roundHalfEven (double value)
{
    // 2.5 gives 2 and 3.5 gives 4. The result follows the thread's current rounding mode, which is
    // taken to be the default.
    return (int) std::nearbyint (value);
}

juce::String formatDb (int db)
{
    return juce::String (db) + " dB";
}

// Square-root scale, which gives short times more of the segment: a quarter of the maximum time
// sits at sqrt(0.25) = 0.5, halfway along. dragEnvelope applies the inverse, maximum * u * u, so
// the two must change together or a handle would not stay under the pointer.
double timeFraction (int ms)
{
    return std::sqrt ((double) sample_map_limits::envelopeTimeMs.clamp (ms) / (double) sample_map_limits::envelopeTimeMs.maximum);
}

// u in 0..1 of x within [from, to], or 0 when the segment is empty.
double segmentFraction (double x, double from, double to)
{
    // Returning early avoids a division by zero and keeps jlimit from getting reversed limits.
    if (from >= to)
        return 0.0;
    return (juce::jlimit (from, to, x) - from) / (to - from);
}
} // namespace

SampleMapInstrumentPanel::SampleMapInstrumentPanel()
{
    // The pairs hold pointers, so the loop works on the member labels themselves and not on
    // copies.
    for (auto [caption, text] : { std::pair { &volumeCaption, "Volume" }, std::pair { &velocityCaption, "Velocity" } })
    {
        addAndMakeVisible (*caption);
        caption->setText (text, juce::dontSendNotification);
        caption->setJustificationType (juce::Justification::centredLeft);
        caption->setColour (juce::Label::textColourId, white (0xd1));
    }

    for (auto* value : { &volumeValueLabel, &velocityValueLabel })
    {
        addAndMakeVisible (*value);
        value->setJustificationType (juce::Justification::centredRight);
        value->setColour (juce::Label::textColourId, white (0xb8));
    }

    // The ranges have to be in place before the setters at the end of the constructor, because a
    // slider fits its value into its current range. The step of 1 keeps both sliders on whole dB
    // steps from their minimum.
    volumeSlider.setRange (sample_map_limits::instrumentVolumeDb.minimum, sample_map_limits::instrumentVolumeDb.maximum, 1.0);
    velocitySlider.setRange (sample_map_limits::velocitySensitivityDb.minimum, sample_map_limits::velocitySensitivityDb.maximum, 1.0);
    for (auto* slider : { &volumeSlider, &velocitySlider })
    {
        addAndMakeVisible (*slider);
        slider->setSliderStyle (juce::Slider::LinearHorizontal);
        slider->setTextBoxStyle (juce::Slider::NoTextBox, false, 0, 0);
        slider->setColour (juce::Slider::thumbColourId, accent);
        slider->setColour (juce::Slider::trackColourId, accent);
        slider->setColour (juce::Slider::backgroundColourId, juce::Colour (0xff242424u));
        // Both sliders report through the same pair of gesture callbacks as the envelope handles,
        // so the owner sees one start and one end around all the value changes of a drag.
        slider->onDragStart = [this]
        {
            if (onEditGestureStarted)
                onEditGestureStarted();
        };
        slider->onDragEnd = [this]
        {
            if (onEditGestureEnded)
                onEditGestureEnded();
        };
    }

    addAndMakeVisible (drumsToggle);
    drumsToggle.setColour (juce::ToggleButton::textColourId, white (0xd1));
    drumsToggle.setColour (juce::ToggleButton::tickColourId, accent);
    drumsToggle.setColour (juce::ToggleButton::tickDisabledColourId, white (0x40));

    // Runs for changes made through the slider; setInstrumentVolumeDb suppresses the notification
    // and therefore writes the label itself.
    volumeSlider.onValueChange = [this]
    {
        const int db = juce::roundToInt (volumeSlider.getValue());
        volumeValueLabel.setText (formatDb (db), juce::dontSendNotification);
        if (onInstrumentVolumeChanged)
            onInstrumentVolumeChanged (db);
    };
    velocitySlider.onValueChange = [this]
    {
        velocityValueLabel.setText (formatDb (roundHalfEven (velocitySlider.getValue())), juce::dontSendNotification);
        if (onVelocitySensitivityChanged)
            onVelocitySensitivityChanged ((float) velocitySlider.getValue());
    };
    // A click has no duration, so it is sent as a complete gesture: start, the one change, end.
    // The button has already flipped when onClick runs, so getToggleState gives the new state.
    drumsToggle.onClick = [this]
    {
        if (onEditGestureStarted)
            onEditGestureStarted();
        if (onDrumsPercussionModeChanged)
            onDrumsPercussionModeChanged (drumsToggle.getToggleState());
        if (onEditGestureEnded)
            onEditGestureEnded();
    };

    // Start values until the owner sets others. Going through the setters fills the value labels
    // too, which have no text before this.
    setInstrumentVolumeDb (0);
    setVelocitySensitivityDb (-30.0f);
}

SampleMapInstrumentPanel::~SampleMapInstrumentPanel() = default;

void SampleMapInstrumentPanel::setInstrumentVolumeDb (int db)
{
    const int clamped = sample_map_limits::instrumentVolumeDb.clamp (db);
    volumeSlider.setValue (clamped, juce::dontSendNotification);
    volumeValueLabel.setText (formatDb (clamped), juce::dontSendNotification);
}

void SampleMapInstrumentPanel::setVelocitySensitivityDb (float db)
{
    const auto& range = sample_map_limits::velocitySensitivityDb;
    // NaN compares false with every number, so it is mapped to the minimum before a range clamp is
    // tried.
    const float clamped = std::isnan (db) ? range.minimum : range.clamp (db);
    velocitySlider.setValue (clamped, juce::dontSendNotification);
    velocityValueLabel.setText (formatDb (roundHalfEven (clamped)), juce::dontSendNotification);
}

//==============================================================================
SampleMapInstrumentPanel::Geometry SampleMapInstrumentPanel::computeGeometry (int width, int height)
{
    // Worked example for 416 by 300: blockHeight 176, inner 160, titleBand 32, rest 128,
    // graphHeight 128 - 26 - 8 = 94, so the graph runs from y 44 to 138. The 26 leaves space for
    // the readout under the graph.
    Geometry g;
    g.blockHeight = juce::jmin (juce::jmax (0, height), 176);
    // Takes off 8 pixels above and below; the jmax keeps the result at zero or more for a tiny
    // panel.
    const int inner = juce::jmax (g.blockHeight, 16) - 16;
    g.titleHeight = juce::jmin (inner, 24);
    g.titleBand = juce::jmin (inner, 32);
    const int rest = inner - g.titleBand;
    // Space runs out here first: with a block of 82 pixels or less the graph height is 0, and the
    // code using it has to cope with that.
    g.graphHeight = juce::jmax (rest - juce::jmin (rest, 26) - 8, 0);
    g.graphTop = g.titleBand + 12;
    g.graphBottom = g.titleBand + g.graphHeight + 12;
    g.innerWidth = juce::jmax (width - 16, 0);
    g.right = (double) g.innerWidth + 8.0;
    // At least 1, so that the time segments keep a width above zero even when the panel has no
    // inner width.
    g.span = juce::jmax (g.right - 8.0, 1.0);
    // Each stage has a fixed share of the width, whatever the other times are. With a span of 400,
    // attack ends at x 56, hold at 96 and decay at 152, and release runs from 344 to 408; the
    // stretch between is the sustain level.
    g.attackEnd = 8.0 + 0.12 * g.span;
    g.holdEnd = g.attackEnd + 0.10 * g.span;
    g.decayEnd = g.holdEnd + 0.14 * g.span;
    g.releaseStart = g.right - 0.16 * g.span;
    return g;
}

// Handles move inside their own stage's segment, so the hold handle is measured from attackEnd and
// not from the attack handle. Changing one time leaves the other handles in place.
juce::Point<float> SampleMapInstrumentPanel::handlePosition (const Geometry& g, const SampleMapInstrumentEnvelopeSettings& e,
                                                             SampleMapEnvelopeHandle handle)
{
    const double y0 = g.graphTop;
    const double y1 = g.graphBottom;
    // Matches the minimum of 1 that dragEnvelope uses as its divisor when the graph has collapsed.
    const double graph = g.graphHeight < 2 ? 1.0 : (double) g.graphHeight;

    switch (handle)
    {
        case SampleMapEnvelopeHandle::attack:
            return { (float) (8.0 + (g.attackEnd - 8.0) * timeFraction (e.attackMs)), (float) y0 };
        case SampleMapEnvelopeHandle::hold:
            return { (float) (g.attackEnd + (g.holdEnd - g.attackEnd) * timeFraction (e.holdMs)), (float) y0 };
        case SampleMapEnvelopeHandle::decaySustain:
            // Sustain is the height above the baseline: 50% of a 94 pixel graph is 47, so y is 138
            // - 47 = 91.
            return { (float) (g.holdEnd + (g.decayEnd - g.holdEnd) * timeFraction (e.decayMs)),
                     (float) (y1 - (sample_map_limits::sustainPercent.clamp (e.sustainPercent) / 100.0) * graph) };
        case SampleMapEnvelopeHandle::release:
            return { (float) (g.releaseStart + (g.right - g.releaseStart) * timeFraction (e.releaseMs)), (float) y1 };
        case SampleMapEnvelopeHandle::none:
            break;
    }
    return {};
}

SampleMapEnvelopeHandle SampleMapInstrumentPanel::hitTestHandle (const Geometry& g, const SampleMapInstrumentEnvelopeSettings& e,
                                                                 juce::Point<float> point)
{
    // The first handle within reach wins, so the order matters when handles meet: at full attack
    // and zero hold both sit at attackEnd, and attack is picked. The reach of 8.5 pixels exceeds
    // the drawn radius of 5, which makes grabbing easier.
    for (const auto handle : { SampleMapEnvelopeHandle::attack, SampleMapEnvelopeHandle::hold,
                               SampleMapEnvelopeHandle::decaySustain, SampleMapEnvelopeHandle::release })
        if (handlePosition (g, e, handle).getDistanceFrom (point) <= 8.5f)
            return handle;
    return SampleMapEnvelopeHandle::none;
}

SampleMapInstrumentEnvelopeSettings SampleMapInstrumentPanel::dragEnvelope (const Geometry& g,
                                                                            const SampleMapInstrumentEnvelopeSettings& start,
                                                                            SampleMapEnvelopeHandle handle, float x, float y)
{
    // Fields that don't belong to the dragged handle keep their values from the start of the drag.
    // The dragged ones come from the pointer's absolute position, so the result doesn't depend on
    // the moves before it.
    auto result = start;
    const auto time = [] (double u)
    { return roundHalfEven ((double) sample_map_limits::envelopeTimeMs.maximum * u * u); };

    switch (handle)
    {
        case SampleMapEnvelopeHandle::attack:
            // With attack spanning x 8 to 56, x 32 gives u = 0.5 and so a quarter of the maximum
            // time. Positions outside the segment stick to its ends.
            result.attackMs = time (segmentFraction (x, 8.0, g.attackEnd));
            break;
        case SampleMapEnvelopeHandle::hold:
            result.holdMs = time (segmentFraction (x, g.attackEnd, g.holdEnd));
            break;
        case SampleMapEnvelopeHandle::decaySustain:
        {
            result.decayMs = time (segmentFraction (x, g.holdEnd, g.decayEnd));
            const double clampedY = juce::jlimit ((double) g.graphTop, (double) g.graphBottom, (double) y);
            // The inverse of the sustain height in handlePosition: y 91 gives (138 - 91) * 100 /
            // 94 = 50. A graph without height gives 0, and the jmax prevents a division by zero.
            result.sustainPercent = sample_map_limits::sustainPercent.clamp (
                roundHalfEven (((double) g.graphBottom - clampedY) * 100.0 / (double) juce::jmax (g.graphHeight, 1)));
            break;
        }
        case SampleMapEnvelopeHandle::release:
            result.releaseMs = time (segmentFraction (x, g.releaseStart, g.right));
            break;
        case SampleMapEnvelopeHandle::none:
            break;
    }
    return result.clamped();
}

juce::String SampleMapInstrumentPanel::formatReadout (const SampleMapInstrumentEnvelopeSettings& e)
{
    return "A " + juce::String (e.attackMs) + " ms   " + "H " + juce::String (e.holdMs) + " ms   " + "D "
           + juce::String (e.decayMs) + " ms   " + "S " + juce::String (e.sustainPercent) + "%   " + "R "
           + juce::String (e.releaseMs) + " ms";
}

//==============================================================================
void SampleMapInstrumentPanel::mouseMove (const juce::MouseEvent& e)
{
    const auto g = computeGeometry (getWidth(), getHeight());
    const bool reach = hitTestHandle (g, envelope, e.position) != SampleMapEnvelopeHandle::none;
    setMouseCursor (reach ? juce::MouseCursor::DraggingHandCursor : juce::MouseCursor::NormalCursor);
}

void SampleMapInstrumentPanel::mouseExit (const juce::MouseEvent&)
{
    // A drag may leave the component; the dragging cursor stays until it is over.
    if (draggedHandle == SampleMapEnvelopeHandle::none)
        setMouseCursor (juce::MouseCursor::NormalCursor);
}

void SampleMapInstrumentPanel::mouseDown (const juce::MouseEvent& e)
{
    const auto g = computeGeometry (getWidth(), getHeight());
    const auto handle = hitTestHandle (g, envelope, e.position);
    if (handle == SampleMapEnvelopeHandle::none)
        return;

    draggedHandle = handle;
    // dragEnvelope works from this copy, so it must be taken before the first position is applied.
    dragStartEnvelope = envelope;
    if (onEditGestureStarted)
        onEditGestureStarted();
    // Comes after the start callback so that a change caused by the press itself falls inside the
    // gesture. The handle centre jumps to the pointer, within its segment, even without a move.
    applyDragPosition (e.position);
}

void SampleMapInstrumentPanel::mouseDrag (const juce::MouseEvent& e)
{
    if (draggedHandle != SampleMapEnvelopeHandle::none)
        applyDragPosition (e.position);
}

void SampleMapInstrumentPanel::mouseUp (const juce::MouseEvent&)
{
    // Remembered before the reset, so that releasing a press that hit no handle does not send an
    // unmatched end.
    const bool wasDragging = draggedHandle != SampleMapEnvelopeHandle::none;
    draggedHandle = SampleMapEnvelopeHandle::none;
    repaint();
    if (wasDragging && onEditGestureEnded)
        onEditGestureEnded();
}

void SampleMapInstrumentPanel::applyDragPosition (juce::Point<float> position)
{
    const auto g = computeGeometry (getWidth(), getHeight());
    const auto next = dragEnvelope (g, dragStartEnvelope, draggedHandle, position.x, position.y);
    // Times and sustain are whole numbers, so small moves often give the same envelope; those
    // cause no repaint and no callback.
    if (next == envelope)
        return;

    envelope = next;
    repaint();
    if (onEnvelopeChanged)
        onEnvelopeChanged (envelope);
}

//==============================================================================
void SampleMapInstrumentPanel::paint (juce::Graphics& gr)
{
    const int W = getWidth();
    const int H = getHeight();
    const auto g = computeGeometry (W, H);
    const float wi = (float) g.innerWidth;
    const float y0 = (float) g.graphTop;
    const float y1 = (float) g.graphBottom;
    const float gh = (float) g.graphHeight;

    if (W > 0 && H > 0)
    {
        gr.fillAll (juce::Colour (0xff181818u));
        vostrel::ui::drawPanelFrameBorder (gr, getLocalBounds().toFloat(), juce::Colour (0xff050505u),
                                           juce::Colour (0xcc464646u), vostrel::ui::panelFrameThickness);
    }

    gr.setColour (juce::Colour (0xff141414u));
    gr.fillRoundedRectangle (8.0f, 8.0f, wi, (float) g.titleHeight, 5.0f);
    gr.setColour (white (0xd1));
    gr.setFont (juce::Font (13.0f));
    gr.drawText ("Instrument", juce::Rectangle<int> (8, 8, g.innerWidth, g.titleHeight), juce::Justification::centred, false);

    gr.setColour (juce::Colour (0xf0121212u));
    gr.fillRoundedRectangle (8.0f, y0, wi, gh, 6.0f);

    // Grid lines at the quarters of each direction: an inner width of 400 puts the vertical ones
    // at x 108, 208 and 308. Rounding keeps the one-pixel lines on whole pixels.
    gr.setColour (white (0x14));
    if (g.graphHeight > 0)
        for (int k = 1; k <= 3; ++k)
            gr.fillRect (juce::Rectangle<float> ((float) (8 + juce::roundToInt (wi * (float) k / 4.0f)), y0, 1.0f, gh));
    if (g.innerWidth > 0)
        for (int k = 1; k <= 3; ++k)
            gr.fillRect (juce::Rectangle<float> (8.0f, (float) (g.graphTop + juce::roundToInt (gh * (float) k / 4.0f)), wi, 1.0f));

    const auto attack = handlePosition (g, envelope, SampleMapEnvelopeHandle::attack);
    const auto hold = handlePosition (g, envelope, SampleMapEnvelopeHandle::hold);
    const auto decay = handlePosition (g, envelope, SampleMapEnvelopeHandle::decaySustain);
    const auto release = handlePosition (g, envelope, SampleMapEnvelopeHandle::release);

    juce::Path path;
    path.startNewSubPath (8.0f, y1);
    path.lineTo (attack.x, y0);
    path.lineTo (hold.x, y0);
    // The top stays flat to the fixed end of the hold segment, where the decay begins, so the hold
    // handle slides along this line without changing the outline.
    path.lineTo ((float) g.holdEnd, y0);
    path.lineTo (decay.x, decay.y);
    path.lineTo ((float) g.releaseStart, decay.y);
    path.lineTo (release.x, y1);

    // A wider dark stroke goes down first, leaving a shadow edge around the coloured line drawn
    // over it.
    gr.setColour (juce::Colours::black.withAlpha ((juce::uint8) 0x59));
    gr.strokePath (path, juce::PathStrokeType (4.0f, juce::PathStrokeType::mitered, juce::PathStrokeType::butt));
    gr.setColour (juce::Colour (0xf5c88c46u));
    gr.strokePath (path, juce::PathStrokeType (2.2f, juce::PathStrokeType::curved, juce::PathStrokeType::rounded));

    // The fill uses a copy closed along the baseline, after the strokes, so the baseline gets no
    // outline.
    auto area = path;
    area.lineTo (release.x, y1);
    area.lineTo (8.0f, y1);
    area.closeSubPath();
    gr.setColour (juce::Colour (0x24c88c46u));
    gr.fillPath (area);

    int index = 1;
    for (const auto centre : { attack, hold, decay, release })
    {
        // Relies on the enum giving attack, hold, decaySustain and release the values 1 to 4 in
        // the order of this list; reordering either one would highlight the wrong handle.
        const bool dragged = (int) draggedHandle == index++;
        gr.setColour (juce::Colours::black.withAlpha ((juce::uint8) (dragged ? 0x73 : 0x47)));
        gr.fillEllipse (centre.x - 5.0f, centre.y - 4.0f, 10.0f, 10.0f);
        gr.setColour (dragged ? juce::Colour (0xffcf9b5fu) : juce::Colour (0xf2c88c46u));
        gr.fillEllipse (centre.x - 5.0f, centre.y - 5.0f, 10.0f, 10.0f);
        gr.setColour (white (dragged ? 0xf2 : 0xb2));
        gr.drawEllipse (centre.x - 4.3f, centre.y - 4.3f, 8.6f, 8.6f, 1.0f);
    }

    // The readout ends 10 pixels above the block's bottom: a 176 pixel block puts it at y 146 to
    // 166. Below 40 pixels it shrinks, and at 20 or less its height is 0.
    const int b20 = juce::jmax (g.blockHeight, 20);
    const int h = juce::jmin (b20 - 20, 20);
    gr.setColour (white (0xb2));
    gr.setFont (juce::Font (11.0f));
    gr.drawText (formatReadout (envelope), juce::Rectangle<int> (10, b20 - 10 - h, juce::jmax (W - 20, 0), h),
                 juce::Justification::centred, false);
}

void SampleMapInstrumentPanel::resized()
{
    const auto g = computeGeometry (getWidth(), getHeight());
    const int inner = juce::jmax (getHeight() - 16, 0);
    // C is the height taken by the envelope block and an 8 pixel gap, and L what remains for the
    // controls. A height of 300 gives inner 284, C 184 and L 100; at 200 or less L is 0 and the
    // controls keep the bounds they had.
    const int C = juce::jmin (inner, g.blockHeight + 8);
    const int L = inner - C;
    if (L <= 0)
        return;

    const int Wi = g.innerWidth;
    const int Y = C + 8;
    // Height is handed out from the top: 22 for the captions, a gap of 6, 18 for the sliders, then
    // another gap of 6 and 22 for the toggle. A panel 274 pixels high is the smallest that fits
    // them all in full.
    const int r = juce::jmin (L, 22);
    const int m = juce::jmin (L, 46);
    const int gap = juce::jmin (m - r, 6);
    const int Ys = C + r + gap + 8;
    const int s = juce::jmin (m - r - gap, 18);
    // Two columns 10 pixels apart, with the odd pixel going to the right one: an inner width of
    // 401 gives 195 and 196.
    const int h = juce::jmin (Wi, (Wi - 10) / 2);
    const int c = juce::jmin (Wi - h, 10);
    const int t = Wi - h - c;

    volumeCaption.setBounds (8, Y, juce::jmin (h, 72), r);
    // The caption takes up to 72 pixels of its column and the value the rest, 123 of 195.
    volumeValueLabel.setBounds (8 + juce::jmin (h, 72), Y, h - juce::jmin (h, 72), r);
    volumeSlider.setBounds (8, Ys, h, s);
    velocityCaption.setBounds (8 + h + c, Y, juce::jmin (t, 72), r);
    velocityValueLabel.setBounds (8 + h + c + juce::jmin (t, 72), Y, t - juce::jmin (t, 72), r);
    velocitySlider.setBounds (8 + h + c, Ys, t, s);
    drumsToggle.setBounds (8, C + m + juce::jmin (L - m, 6) + 8, Wi, juce::jmin (L - m - juce::jmin (L - m, 6), 22));
}
