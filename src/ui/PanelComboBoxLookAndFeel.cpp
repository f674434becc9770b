/*
 * Draws combo boxes and their popup menus in the panel style. A box takes one of three forms: a
 * plugin picker with a cog, a captioned box with its value on the right, or a plain box with an
 * arrow. drawComboBox() paints the form and positionComboBoxText() places the label to match, so a
 * change to one usually needs the other. When a popup opens, getOptionsForComboBoxPopupMenu()
 * stores a scaled font height in popupFontHeight, which getPopupMenuFont() then reads. That field
 * belongs to the look, so boxes sharing the look share it too.
 */
#include "ui/PanelComboBoxLookAndFeel.h"

#include "ui/ComboBoxCaption.h"
#include "ui/ComponentOnScreenScale.h"
#include "ui/PluginPickerSelection.h"
#include "ui/vostrel/ColourArithmetic.h"
#include "ui/vostrel/PanelFrameBorder.h"

#include <cmath>

namespace palette = corvane::ui::control_palette;

PanelComboBoxLookAndFeel::PanelComboBoxLookAndFeel (juce::Colour accentColour)
    : vostrel::ui::ComboBoxLookAndFeel (accentColour)
{
}

PanelComboBoxLookAndFeel::~PanelComboBoxLookAndFeel() = default;

void PanelComboBoxLookAndFeel::drawPopupMenuBackground (juce::Graphics& g, int width, int height)
{
    if (width <= 0 || height <= 0)
        return;

    const juce::Rectangle<float> area (0.0f, 0.0f, (float) width, (float) height);
    g.setColour (palette::popupBackground);
    g.fillRect (area);
    vostrel::ui::drawPanelFrameBorder (g, area, palette::popupFrameOutline, palette::frameBevel,
                                       vostrel::ui::panelFrameThickness);
}

// Lit text is near-black to stand on the accent bar and ignores the item's own colour. The
// inactive step comes last, so it applies to lit, coloured and normal text alike.
juce::Colour PanelComboBoxLookAndFeel::popupItemTextColour (bool lit, bool active, const juce::Colour* itemColour)
{
    auto colour = lit ? juce::Colours::black.withAlpha ((juce::uint8) 0xeb)
                      : (itemColour != nullptr ? *itemColour : palette::normalText());

    return active ? colour : vostrel::ui::withAlphaScaled (colour, 0.35f);
}

void PanelComboBoxLookAndFeel::drawPopupMenuItem (juce::Graphics& g, const juce::Rectangle<int>& area,
                                                  bool isSeparator, bool isActive, bool isHighlighted,
                                                  bool isTicked, bool /*hasSubMenu*/,
                                                  const juce::String& text,
                                                  const juce::String& /*shortcutKeyText*/,
                                                  const juce::Drawable* /*icon*/,
                                                  const juce::Colour* textColour)
{
    const auto x = area.getX();
    const auto y = area.getY();
    const auto w = area.getWidth();
    const auto h = area.getHeight();

    if (isSeparator)
    {
        g.setColour (juce::Colours::white.withAlpha ((juce::uint8) 0x14));
        // The line runs through the middle of the row, inset by 6 at both ends; the clamp keeps
        // its length from going negative in rows narrower than 12.
        g.drawHorizontalLine (y + juce::jmax (0, h) / 2, (float) (x + 6), (float) (x + 6 + juce::jmax (0, w - 12)));
        return;
    }

    // The ticked item is lit like the one under the mouse; no tick mark is drawn.
    const auto lit = isHighlighted || isTicked;

    if (lit)
    {
        g.setColour (palette::accent);
        // The bar leaves 4 pixels at each side and 1 above and below, so neighbouring lit rows
        // stay apart. The text below is inset by 14, which is 10 inside the bar.
        g.fillRect (x + 4, y + 1, juce::jmax (0, w - 8), juce::jmax (0, h - 2));
    }

    g.setColour (popupItemTextColour (lit, isActive, textColour));
    g.setFont (getPopupMenuFont());
    g.drawFittedText (text, juce::Rectangle<int> (x + 14, y + 1, juce::jmax (0, w - 28), juce::jmax (0, h - 2)),
                      juce::Justification::centredLeft, 1);
}

juce::Font PanelComboBoxLookAndFeel::getPopupMenuFont()
{
    // Zero or less means that no scaled height has been set, and the box's own height is used.
    return juce::Font (popupFontHeight > 0.0f ? popupFontHeight : comboFontHeight, juce::Font::plain);
}

void PanelComboBoxLookAndFeel::drawComboBox (juce::Graphics& g, int width, int height, bool /*isButtonDown*/,
                                             int buttonX, int buttonY, int buttonW, int buttonH,
                                             juce::ComboBox& box)
{
    // The half-pixel inset puts the edges on pixel centres: a box of 100 by 24 gives a body from
    // 0.5 to 99.5 and from 0.5 to 23.5. A width or height of 1 or less leaves it empty, and the
    // frame is skipped.
    const juce::Rectangle<float> body (0.5f, 0.5f, (float) juce::jmax (0, width - 1), (float) juce::jmax (0, height - 1));

    if (! body.isEmpty())
    {
        g.setColour (box.findColour (juce::ComboBox::backgroundColourId));
        g.fillRect (body);
        vostrel::ui::drawPanelFrameBorder (g, body, palette::frameOutline,
                                           box.findColour (juce::ComboBox::outlineColourId),
                                           vostrel::ui::panelFrameThickness);
    }

    // The cog stands in for both caption and arrow, hence the early return.
    if (corvane::ui::isPluginPicker (box))
    {
        drawCog (g, width, height, box);
        return;
    }

    if (const auto caption = corvane::ui::combo_caption::of (box); caption.isNotEmpty())
    {
        namespace combo_caption = corvane::ui::combo_caption;
        g.setColour (combo_caption::captionColour (box.isEnabled()));
        g.setFont (combo_caption::captionFont());
        // positionComboBoxText() calls the same layout() with the box's size and caption and takes
        // the value part, which keeps the caption and the label in agreement.
        g.drawText (caption, combo_caption::layout (width, height, caption).caption, juce::Justification::centredLeft, false);
    }

    g.setColour (box.findColour (juce::ComboBox::arrowColourId));
    g.fillPath (makeComboBoxArrow (buttonX, buttonY, buttonW, buttonH));
}

// Works out the cog from the box size alone. At 100 by 24 the size is 14, the diameter 11, the
// radii 5.5 and 2.42, the stroke 1.15, and the centre lies at 83, 12. At a height of 12 the size
// drops to 8, but the diameter is held at its minimum of 8.
PanelComboBoxLookAndFeel::CogGeometry PanelComboBoxLookAndFeel::getCogGeometry (int width, int height)
{
    CogGeometry cog;
    cog.size = juce::jmin ((float) height - 4.0f, 14.0f);
    cog.diameter = juce::jmax (juce::jmin (cog.size, 18.0f) - 3.0f, 8.0f);
    cog.outerRadius = cog.diameter / 2.0f;
    cog.innerRadius = 0.44f * cog.outerRadius;
    cog.centreX = (float) (width - 26) + 9.0f;
    cog.centreY = ((float) height - cog.size) / 2.0f + cog.size / 2.0f;
    cog.strokeThickness = juce::jmax (0.1f * cog.diameter, 1.15f);
    cog.dotRadius = 0.2f * cog.outerRadius;
    return cog;
}

juce::Colour PanelComboBoxLookAndFeel::cogColour (bool enabled, bool pluginSelected)
{
    // Being disabled outranks having a plugin selected, so a disabled picker looks the same either
    // way.
    if (! enabled)
        return juce::Colours::white.withAlpha ((juce::uint8) 0x38);

    return pluginSelected ? juce::Colour (0xebb65268u) : juce::Colours::white.withAlpha ((juce::uint8) 0x42);
}

void PanelComboBoxLookAndFeel::drawCog (juce::Graphics& g, int width, int height, juce::ComboBox& box) const
{
    const auto cog = getCogGeometry (width, height);

    juce::Path spokes;

    // Eight spokes, 45 degrees apart, run from the hub ring to the outer radius. They share one
    // path, so a single stroke draws them all.
    for (int i = 0; i < 8; ++i)
    {
        const auto angle = juce::degreesToRadians (45.0f * (float) i);
        const auto dx = std::cos (angle);
        const auto dy = std::sin (angle);
        spokes.startNewSubPath (cog.centreX + cog.innerRadius * dx, cog.centreY + cog.innerRadius * dy);
        spokes.lineTo (cog.centreX + cog.outerRadius * dx, cog.centreY + cog.outerRadius * dy);
    }

    g.setColour (cogColour (box.isEnabled(), corvane::ui::hasSelectedPlugin (box)));

    const juce::PathStrokeType stroke (cog.strokeThickness, juce::PathStrokeType::curved, juce::PathStrokeType::rounded);
    g.strokePath (spokes, stroke);

    juce::Path hub;
    // The ring has the radius at which the spokes start, so they join it without a gap; the filled
    // dot then marks its centre.
    hub.addEllipse (cog.centreX - cog.innerRadius, cog.centreY - cog.innerRadius,
                    2.0f * cog.innerRadius, 2.0f * cog.innerRadius);
    g.strokePath (hub, stroke);

    g.fillEllipse (cog.centreX - cog.dotRadius, cog.centreY - cog.dotRadius,
                   2.0f * cog.dotRadius, 2.0f * cog.dotRadius);
}

juce::Rectangle<int> PanelComboBoxLookAndFeel::pluginPickerLabelBounds (int width, int height)
{
    // The strip kept free on the right is where the cog is drawn. The width never falls below 1,
    // however narrow the box.
    return { 1, 1, juce::jmax (1, width - corvane::ui::pluginPickerCogRegionWidth), height - 2 };
}

float PanelComboBoxLookAndFeel::pluginPickerFontHeight (float fontHeight, int height)
{
    // The height follows the box but never exceeds the given font height. With 15, a box of 24
    // gives 14.88, one of 30 gives 15, and one of 8 gives the minimum of 6.
    return juce::jmin (fontHeight, juce::jlimit (6.0f, 40.0f, 0.62f * (float) height));
}

void PanelComboBoxLookAndFeel::positionComboBoxText (juce::ComboBox& box, juce::Label& label)
{
    if (const auto caption = corvane::ui::combo_caption::of (box); caption.isNotEmpty())
    {
        namespace combo_caption = corvane::ui::combo_caption;
        label.setBounds (combo_caption::layout (box.getWidth(), box.getHeight(), caption).value);
        // The order is top, left, bottom, right: without side borders the value can use the full
        // width that layout() gave it.
        label.setBorderSize ({ 1, 0, 1, 0 });
        label.setJustificationType (juce::Justification::centredRight);
        label.setFont (combo_caption::valueFont());
        return;
    }

    if (! corvane::ui::isPluginPicker (box))
    {
        vostrel::ui::ComboBoxLookAndFeel::positionComboBoxText (box, label);
        return;
    }

    label.setBounds (pluginPickerLabelBounds (box.getWidth(), box.getHeight()));

    if (label.getJustificationType() != juce::Justification::centredLeft)
        label.setJustificationType (juce::Justification::centredLeft);

    const juce::Font font (pluginPickerFontHeight (comboFontHeight, box.getHeight()), juce::Font::plain);

    // Justification and font are set only when they differ, so a repeated layout pass leaves both
    // alone.
    if (label.getFont() != font)
        label.setFont (font);
}

float PanelComboBoxLookAndFeel::popupFontHeightForScale (float fontHeight, float scale)
{
    // A height of 15 becomes 22.5 at scale 1.5, is raised to 10 at 0.5 and is held to 40 at 3.
    return juce::jlimit (10.0f, 40.0f, fontHeight * scale);
}

int PanelComboBoxLookAndFeel::popupItemHeightForScale (int boxHeight, float scale)
{
    // Rows follow the box's scaled height but are at least 22: a box of 24 gives 36 at scale 1.5
    // and 22 at 0.5.
    return juce::jmax (22, juce::roundToInt ((float) juce::jmax (1, boxHeight) * scale));
}

juce::PopupMenu::Options PanelComboBoxLookAndFeel::getOptionsForComboBoxPopupMenu (juce::ComboBox& box, juce::Label& label)
{
    const auto scale = corvane::ui::getOnScreenScale (box);
    // This must be set before the menu is measured and drawn, because the font getter receives no
    // box from which to work out a scale.
    popupFontHeight = popupFontHeightForScale (comboFontHeight, scale);

    // The base is named explicitly, so the JUCE options are taken directly; their item height,
    // based on the label, is then replaced by the scaled one.
    return juce::LookAndFeel_V2::getOptionsForComboBoxPopupMenu (box, label)
        .withStandardItemHeight (popupItemHeightForScale (box.getHeight(), scale));
}
