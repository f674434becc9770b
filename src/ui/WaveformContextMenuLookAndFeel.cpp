/*
 * Draws a popup menu in a dark style with an amber accent and tells JUCE how large its rows should
 * be. The constructor stores the palette as colour ids, which the drawing methods look up again
 * with findColour, so a colour changed later takes effect at the next paint. JUCE asks
 * getIdealPopupMenuItemSize for each row's size while laying out the menu, then paints the
 * background and the rows over it. Row measures derive from menuScale, and the text is measured
 * and drawn with the same getPopupMenuFont, so sizing and painting must be changed together.
 */
#include "ui/WaveformContextMenuLookAndFeel.h"

#include "ui/vostrel/PanelFrameBorder.h"

#include <algorithm>
#include <cmath>

namespace
{
// Round half to even, the rounding of every measure below.
int roundEven (float v)
{
    // nearbyint follows the current rounding mode, which by default sends halves to the even
    // neighbour: 2.5 gives 2 and 3.5 gives 4.
    return (int) std::nearbyint (v);
}

// Multiplies an alpha by a factor and keeps it within a byte: 209 at 0.35 is 73.15, so 73. The
// clamp comes before the cast, which would otherwise wrap values above 255.
juce::uint8 scaledAlpha (juce::uint8 alpha, float factor)
{
    return (juce::uint8) std::clamp (roundEven ((float) alpha / 255.0f * factor * 255.0f), 0, 255);
}
} // namespace

WaveformContextMenuLookAndFeel::WaveformContextMenuLookAndFeel()
{
    setColour (juce::PopupMenu::backgroundColourId, juce::Colour (0xf2181818));
    // The uint8 cast picks the 0 to 255 overload of withAlpha; a plain int would be ambiguous with
    // the float overload, which takes 0 to 1.
    setColour (juce::PopupMenu::textColourId, juce::Colours::white.withAlpha ((juce::uint8) 0xd1));
    setColour (juce::PopupMenu::highlightedBackgroundColourId, juce::Colour (0xffc88c46));
    setColour (juce::PopupMenu::highlightedTextColourId, juce::Colours::white.withAlpha ((juce::uint8) 0xeb));
    setColour (juce::ComboBox::arrowColourId, juce::Colour (0xffc88c46)); // ticks and sub-menu arrows
}

void WaveformContextMenuLookAndFeel::drawPopupMenuBackground (juce::Graphics& g, int width, int height)
{
    if (width <= 0 || height <= 0)
        return;

    g.setColour (findColour (juce::PopupMenu::backgroundColourId));
    g.fillRect (0, 0, width, height);
    // Drawn after the fill, which covers the whole area and would otherwise hide the frame.
    vostrel::ui::drawPanelFrameBorder (g, juce::Rectangle<int> (0, 0, width, height).toFloat(), juce::Colour (0xff0f0f0f),
                                       juce::Colour (0xcc464646), vostrel::ui::panelFrameThickness);
}

void WaveformContextMenuLookAndFeel::drawPopupMenuItem (juce::Graphics& g, const juce::Rectangle<int>& area, bool isSeparator,
                                                        bool isActive, bool isHighlighted, bool isTicked, bool hasSubMenu,
                                                        const juce::String& text, const juce::String& shortcutKeyText,
                                                        const juce::Drawable* icon, const juce::Colour* textColour)
{
    const float s = menuScale;

    if (isSeparator)
    {
        // The line sits at half the row height and stops 6 pixels short of each side: a 200 by 14
        // row at the origin gets a line from x 6 to 194 at y 7. The maxima keep a tiny row from
        // giving a negative length.
        const float y = (float) (area.getY() + std::max (area.getHeight(), 0) / 2);
        const float x = (float) (area.getX() + 6);
        g.setColour (juce::Colours::white.withAlpha ((juce::uint8) 0x14));
        g.drawLine (x, y, x + (float) std::max (0, area.getWidth() - 12), y, 1.0f);
        return;
    }

    // Insets the row on all sides, so the highlight doesn't touch the menu edge or its neighbours.
    // At a scale of 1 a 200 by 24 row leaves 192 by 22.
    const int insetX = roundEven (4.0f * s), insetY = roundEven (s);
    const juce::Rectangle<int> r (area.getX() + insetX, area.getY() + insetY, std::max (0, area.getWidth() - 2 * insetX),
                                  std::max (0, area.getHeight() - 2 * insetY));

    if (isHighlighted)
    {
        g.setColour (findColour (juce::PopupMenu::highlightedBackgroundColourId));
        g.fillRect (r);
    }

    // A colour passed for the item takes precedence over the palette; an inactive item keeps its
    // hue and only loses opacity.
    const auto baseColour = textColour != nullptr ? *textColour : findColour (juce::PopupMenu::textColourId);
    const juce::uint8 alpha = isActive ? baseColour.getAlpha() : scaledAlpha (baseColour.getAlpha(), 0.35f);

    // Splits the row from left to right, each part limited to what is left, so no width goes
    // negative in a narrow menu. At a scale of 1 a 192 by 22 row gives icon 22, gap 6, arrow 18
    // and text 146. The icon and arrow columns are reserved even when unused, which keeps the
    // texts of all rows aligned.
    const int iconWidth = std::min ({ r.getHeight(), roundEven (22.0f * s), r.getWidth() });
    const int rest = r.getWidth() - iconWidth;
    const int gap = std::min (rest, roundEven (6.0f * s));
    const int arrowWidth = std::min (rest - gap, roundEven (18.0f * s));
    const juce::Rectangle<int> textArea (r.getX() + iconWidth + gap, r.getY(), rest - gap - arrowWidth, r.getHeight());
    const juce::Rectangle<float> iconColumn ((float) r.getX(), (float) r.getY(), (float) iconWidth, (float) r.getHeight());
    const auto accent = findColour (juce::ComboBox::arrowColourId);

    // The icon and the tick share one column and the icon wins, so a ticked item with an icon
    // shows no tick.
    if (icon != nullptr)
    {
        juce::Graphics::ScopedSaveState state (g);
        // A drawable with empty bounds has no size to scale from, so it is drawn with the identity
        // transform.
        const auto bounds = icon->getDrawableBounds();
        const auto transform = bounds.getWidth() > 0.0f && bounds.getHeight() > 0.0f
                                   ? juce::RectanglePlacement (juce::RectanglePlacement::centred).getTransformToFit (bounds, iconColumn)
                                   : juce::AffineTransform();
        icon->draw (g, isActive ? 1.0f : 0.4f, transform);
    }
    else if (isTicked)
    {
        // The tick's points are fractions of a box trimmed by 15% on each side. In a 22 by 22
        // column the box is 15.4 wide and starts at 3.3, so the lower corner lies at about (9.5,
        // 15.3).
        const auto box = iconColumn.reduced (iconColumn.getWidth() * 0.15f, iconColumn.getHeight() * 0.15f);
        auto at = [&box] (float fx, float fy)
        { return juce::Point<float> (box.getX() + fx * box.getWidth(), box.getY() + fy * box.getHeight()); };
        juce::Path tick;
        tick.startNewSubPath (at (0.15f, 0.55f));
        tick.lineTo (at (0.40f, 0.78f));
        tick.lineTo (at (0.85f, 0.20f));
        g.setColour (accent.withAlpha ((juce::uint8) (isActive ? 0xe6 : 0x59)));
        g.strokePath (tick, juce::PathStrokeType (std::max (1.25f, 2.0f * s), juce::PathStrokeType::mitered,
                                                  juce::PathStrokeType::butt));
    }

    g.setColour (baseColour.withAlpha (alpha));
    g.setFont (getPopupMenuFont());
    g.drawFittedText (text, textArea, juce::Justification::centredLeft, 1);

    if (shortcutKeyText.isNotEmpty())
    {
        // Scales the alpha already dimmed for inactive items, so both reductions apply: 209
        // becomes 146 on an active row, and 73 becomes 51 on an inactive one.
        g.setColour (baseColour.withAlpha (scaledAlpha (alpha, 0.7f)));
        g.setFont (juce::Font (std::clamp (11.0f * s, 6.0f, 40.0f), juce::Font::plain));
        g.drawText (shortcutKeyText, textArea, juce::Justification::centredRight, false);
    }

    if (hasSubMenu)
    {
        const juce::Rectangle<float> column ((float) (r.getRight() - arrowWidth), (float) r.getY(), (float) arrowWidth,
                                             (float) r.getHeight());
        // Trims a quarter from each side of the column, then centres a triangle pointing right: an
        // 18 by 22 column leaves a 9 by 11 box and an arrow 3.6 wide and 7.7 high.
        const auto box = column.reduced (column.getWidth() * 0.25f, column.getHeight() * 0.25f);
        const float cx = box.getCentreX(), cy = box.getCentreY(), bw = box.getWidth(), bh = box.getHeight();
        juce::Path arrow;
        arrow.addTriangle (cx - 0.2f * bw, cy - 0.35f * bh, cx - 0.2f * bw, cy + 0.35f * bh, cx + 0.2f * bw, cy);
        g.setColour (accent.withAlpha ((juce::uint8) (isActive ? 0xd9 : 0x59)));
        g.fillPath (arrow);
    }
}
WaveformContextMenuLookAndFeel::~WaveformContextMenuLookAndFeel() = default;

juce::Font WaveformContextMenuLookAndFeel::getPopupMenuFont()
{
    return juce::Font (15.0f * menuScale, juce::Font::plain);
}

void WaveformContextMenuLookAndFeel::getIdealPopupMenuItemSize (const juce::String& text, bool isSeparator,
                                                                int standardMenuItemHeight, int& idealWidth,
                                                                int& idealHeight)
{
    if (isSeparator)
    {
        idealWidth = 50;
        idealHeight = juce::jmax (1, juce::roundToInt (14.0f * menuScale));
        return;
    }

    // The requested standard height can only enlarge the row. At a scale of 1, a standard height
    // of 20 gives 24 and one of 30 gives 30; the width adds two row heights to the text, so a text
    // 100 wide gives 148 or 160.
    idealHeight = juce::jmax (1, juce::roundToInt (24.0f * menuScale), standardMenuItemHeight);
    idealWidth = getPopupMenuFont().getStringWidth (text) + idealHeight * 2;
}
