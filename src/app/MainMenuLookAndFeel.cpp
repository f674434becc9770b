/*
 * Paints the menu bar and its popup rows, and gives JUCE the row sizes it lays a menu out with. A
 * row is built from the highlight, the item text, the shortcut and the sub-menu chevron; the room
 * for the last two is reserved first and the text gets what is left. The helpers in
 * corvane::menu_look measure text and shorten shortcut names. Drawing and sizing use the same font
 * and measurement, so a change to the pixel offsets in drawPopupMenuItem has to be matched by the
 * padding in getIdealPopupMenuItemSize.
 */
#include "app/MainMenuLookAndFeel.h"

#include "ui/vostrel/ColourArithmetic.h"

#include <cmath>

namespace corvane::menu_look
{
int measureMenuTextWidth (const juce::Font& font, const juce::String& text)
{
    if (text.isEmpty())
        return 0;

    juce::GlyphArrangement glyphs;
    glyphs.addCurtailedLineOfText (font, text, 0.0f, 0.0f, 1.0e10f, false);
    // The range 0, -1 takes in the whole line, and true counts whitespace. Rounding up, such as
    // 41.2 to 42, keeps a box of this width from being narrower than the text.
    return (int) std::ceil (glyphs.getBoundingBox (0, -1, true).getWidth());
}

juce::String replaceCaseInsensitive (juce::String text, const juce::String& find, const juce::String& replacement)
{
    if (find.isEmpty())
        return text;

    // Lower-casing keeps the number of characters, so indices found in the lower-case
    // copy hold in the text itself.
    const auto findLower = find.toLowerCase();
    auto lower = text.toLowerCase();
    int from = 0;

    for (;;)
    {
        const auto index = lower.indexOf (from, findLower);
        if (index < 0)
            break;

        text = text.replaceSection (index, find.length(), replacement);
        // A replacement of another length shifts what follows, so the copy is rebuilt before the
        // next search. In "Control+Control", replacing the first word by "Ctrl" moves the second
        // from index 8 to 5, and the search resumes at 4.
        lower = text.toLowerCase();
        from = index + replacement.length();
    }

    return text;
}

juce::String rewriteShortcutText (const juce::String& shortcut)
{
    // The blanks go first, so the later steps meet one spelling: "ctrl + shift + cursor left"
    // becomes "ctrl+shift+cursor left" here and ends as "ctrl+shift+" with the left arrow.
    auto s = shortcut.replace (" + ", "+")
                 .replace (" +", "+")
                 .replace ("+ ", "+");

    s = replaceCaseInsensitive (s, "Command", "Ctrl");
    s = replaceCaseInsensitive (s, "Control", "Ctrl");
    s = replaceCaseInsensitive (s, "Ctrl++", "Ctrl+");
    // The form with the blank has to go first; otherwise "shift+cursor left" would keep a blank
    // before its arrow, which the final trim does not reach.
    s = replaceCaseInsensitive (s, "cursor ", "");
    s = replaceCaseInsensitive (s, "cursor", "");
    s = replaceCaseInsensitive (s, "left", juce::String::charToString ((juce::juce_wchar) 0x2190));
    s = replaceCaseInsensitive (s, "right", juce::String::charToString ((juce::juce_wchar) 0x2192));
    s = replaceCaseInsensitive (s, "up", juce::String::charToString ((juce::juce_wchar) 0x2191));
    s = replaceCaseInsensitive (s, "down", juce::String::charToString ((juce::juce_wchar) 0x2193));
    return s.trim();
}
} // namespace corvane::menu_look

namespace
{
// The casts pick the withAlpha overload that takes 0 to 255; the other takes a fraction from 0 to
// 1. 0xd1 is about 82 % opaque, 0x14 about 8 % and 0x66 exactly 40 %.
const juce::Colour defaultTextColour = juce::Colours::white.withAlpha ((juce::uint8) 0xd1);
const juce::Colour separatorColour = juce::Colours::white.withAlpha ((juce::uint8) 0x14);
const juce::Colour enabledTitleColour = juce::Colours::white.withAlpha ((juce::uint8) 0xd1);
const juce::Colour disabledTitleColour = juce::Colours::white.withAlpha ((juce::uint8) 0x66);
} // namespace

MainMenuLookAndFeel::MainMenuLookAndFeel()
    : PanelComboBoxLookAndFeel (juce::Colour (accentColour))
{
    comboFontHeight = menuFontHeight;
}

MainMenuLookAndFeel::~MainMenuLookAndFeel() = default;

void MainMenuLookAndFeel::drawPopupMenuItem (juce::Graphics& g, const juce::Rectangle<int>& area,
                                             bool isSeparator, bool isActive, bool isHighlighted,
                                             bool /*isTicked*/, bool hasSubMenu, const juce::String& text,
                                             const juce::String& shortcutKeyText, const juce::Drawable* /*icon*/,
                                             const juce::Colour* textColour)
{
    using corvane::menu_look::measureMenuTextWidth;

    const auto x = area.getX();
    const auto y = area.getY();
    const auto w = area.getWidth();
    const auto h = area.getHeight();

    if (isSeparator)
    {
        g.setColour (separatorColour);
        // In a row 14 high and 200 wide the line lies at y + 7, from x + 6 to x + 194. Below a
        // width of 12 the clamp keeps the right end from falling left of the start.
        g.drawHorizontalLine (y + juce::jmax (0, h) / 2, (float) (x + 6), (float) (x + 6 + juce::jmax (0, w - 12)));
        return;
    }

    const auto innerWidth = juce::jmax (w - 8, 0);
    const auto innerHeight = juce::jmax (h - 2, 0);
    // The highlight is inset by 4 on each side and the text by 10 more. With w = 200 and h = 24,
    // innerWidth is 192, innerHeight 22 and availableWidth 172. Taking the maximum with 20 before
    // subtracting gives narrow rows 0 instead of a negative width.
    const auto availableWidth = juce::jmax (innerWidth, 20) - 20;

    if (isHighlighted)
    {
        g.setColour (juce::Colour (accentColour));
        g.fillRect (x + 4, y + 1, innerWidth, innerHeight);
    }

    auto colour = textColour != nullptr ? *textColour : defaultTextColour;
    // Applies to a colour passed in by the caller too, so an inactive item with its own colour is
    // dimmed as well.
    if (! isActive)
        colour = vostrel::ui::withAlphaScaled (colour, 0.35f);

    g.setColour (colour);
    const auto font = getPopupMenuFont();
    g.setFont (font);

    const auto shortcut = corvane::menu_look::rewriteShortcutText (shortcutKeyText);
    // The shortcut is right-aligned in its area, so the extra 12 pixels become the gap between it
    // and the item text.
    const auto shortcutWidth = shortcut.isEmpty() ? 0 : measureMenuTextWidth (font, shortcut) + 12;
    const auto arrowRoom = hasSubMenu ? 18 : 0;
    // In the 200-wide row, a shortcut measuring 40 plus a sub-menu reserves 18 + 52 = 70 and
    // leaves 102 for the text. The cap stops the text width at 0 when the row is too narrow for
    // both.
    auto reserved = juce::jmin (availableWidth, arrowRoom + shortcutWidth);

    const juce::Rectangle<int> textArea (x + 14, y + 1, availableWidth - reserved, innerHeight);
    g.drawFittedText (text, textArea, juce::Justification::centredLeft, 1);
    auto rightEdge = textArea.getRight();

    if (shortcut.isNotEmpty())
    {
        const juce::Rectangle<int> shortcutArea (rightEdge, y + 1, juce::jmin (reserved, shortcutWidth), innerHeight);
        g.drawFittedText (shortcut, shortcutArea, juce::Justification::centredRight, 1);
        // What remains of the reservation is the chevron's room: 70 - 52 = 18 in the example,
        // starting at x + 168.
        reserved -= shortcutArea.getWidth();
        rightEdge = shortcutArea.getRight();
    }

    if (hasSubMenu)
    {
        // Centred in the remaining room, at x + 177 in the example. With no room or no height
        // left, it falls back to 10 pixels inside the highlight's right edge.
        const auto cx = (float) (innerHeight == 0 || reserved == 0 ? x + 4 + innerWidth - 10 : rightEdge + reserved / 2);
        const auto cy = (float) (y + 1 + innerHeight / 2);

        juce::Path chevron;
        chevron.startNewSubPath (cx - 2.5f, cy - 4.0f);
        chevron.lineTo (cx + 2.0f, cy);
        chevron.lineTo (cx - 2.5f, cy + 4.0f);
        g.strokePath (chevron, juce::PathStrokeType (1.2f, juce::PathStrokeType::mitered, juce::PathStrokeType::butt));
    }
}

void MainMenuLookAndFeel::getIdealPopupMenuItemSize (const juce::String& text, bool isSeparator,
                                                     int standardMenuItemHeight, int& idealWidth, int& idealHeight)
{
    // The qualified call goes straight to JUCE's sizing, past any override in the panel look; the
    // results are then only raised, except for the fixed separator height.
    juce::LookAndFeel_V4::getIdealPopupMenuItemSize (text, isSeparator, standardMenuItemHeight, idealWidth, idealHeight);

    if (isSeparator)
    {
        idealHeight = 14;
        return;
    }

    // A text 80 wide asks for at least 150, which drawPopupMenuItem turns into an availableWidth
    // of 122. That leaves 42 beside the text for the arrow or a short shortcut.
    idealWidth = juce::jmax (idealWidth, corvane::menu_look::measureMenuTextWidth (getPopupMenuFont(), text) + 70);
    idealHeight = juce::jmax (idealHeight, 24);
}

void MainMenuLookAndFeel::drawMenuBarBackground (juce::Graphics& g, int width, int height, bool /*isMouseOverBar*/,
                                                 juce::MenuBarComponent&)
{
    g.setColour (juce::Colour (menuBarBackgroundColour));
    g.fillRect (0, 0, width, height);
}

juce::Font MainMenuLookAndFeel::getMenuBarFont (juce::MenuBarComponent&, int, const juce::String&)
{
    return getPopupMenuFont();
}

// Hovering and an open menu are ignored, so a title looks the same while its menu is showing.
void MainMenuLookAndFeel::drawMenuBarItem (juce::Graphics& g, int width, int height, int /*itemIndex*/,
                                           const juce::String& itemText, bool /*isMouseOverItem*/,
                                           bool /*isMenuOpen*/, bool /*isMouseOverBar*/,
                                           juce::MenuBarComponent& menuBar)
{
    // isEnabled() is false also when a parent is disabled.
    g.setColour (menuBar.isEnabled() ? enabledTitleColour : disabledTitleColour);
    g.setFont (getPopupMenuFont());
    g.drawFittedText (itemText, 0, 0, width, height, juce::Justification::centred, 1);
}
