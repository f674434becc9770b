// The menu look: the shortcut rewrite, the text helpers, the row sizes, the drawing
// of popup rows and menu-bar titles at chosen pixels, and a gallery of a real popup
// menu opened from a menu bar in this look (ui-gallery/main-menu.png).

#include "ui/LookTestImages.h"

#include "app/MainMenuLookAndFeel.h"

#include <gtest/gtest.h>

namespace
{
using namespace look_test;
using corvane::menu_look::measureMenuTextWidth;
using corvane::menu_look::replaceCaseInsensitive;
using corvane::menu_look::rewriteShortcutText;

// Builds the expected text and separator colours: white at a given alpha, which the checks lay
// over the surface below with over() before comparing.
const auto white = [] (juce::uint8 alpha)
{ return juce::Colours::white.withAlpha (alpha); };
// Compared with the look's own accent member and with the pixels of the highlight, so both must
// come from the same constant.
const juce::Colour accent (MainMenuLookAndFeel::accentColour);

juce::String glyph (juce::juce_wchar c)
{
    return juce::String::charToString (c);
}

// Pins the rewrite twice: on texts written by hand, then on the texts JUCE itself produces for key
// presses, since a change in either wording would alter what the menu shows.
TEST (MainMenuLook, RewritesShortcutTexts)
{
    // The Unicode arrows that stand in for the cursor key names, kept as code points so that the
    // source holds no special characters.
    const auto left = glyph (0x2190), right = glyph (0x2192), up = glyph (0x2191), down = glyph (0x2193);

    // "command" and "Control" become "Ctrl", while a "ctrl" already there keeps its small letter.
    // Spaces around a plus and at the ends go. "Up" turns into an arrow even inside "Page Up", and
    // the symbols 0x2318 and 0x21e7 pass through as they are.
    const struct
    {
        juce::String given, drawn;
    } cases[] = {
        { "command + shift + cursor left", "Ctrl+shift+" + left },
        { "ctrl + up", "ctrl+" + up },
        { "Ctrl + +", "Ctrl+" },
        { "Page Up", "Page " + up },
        { "Control+Z", "Ctrl+Z" },
        { "COMMAND + cursor right", "Ctrl+" + right },
        { "shift + cursor down", "shift+" + down },
        { "ctrl +shift+ T", "ctrl+shift+T" },
        { "  cursorleft  ", left },
        { glyph (0x2318) + glyph (0x21e7) + "T", glyph (0x2318) + glyph (0x21e7) + "T" },
        { "", "" },
    };

    for (const auto& c : cases)
        EXPECT_EQ (rewriteShortcutText (c.given), c.drawn) << c.given;

    // The texts JUCE writes on this platform for the commands' keys.
    const auto describe = [] (int key, juce::ModifierKeys mods)
    { return juce::KeyPress (key, mods, 0).getTextDescription(); };
    // Outside macOS, JUCE's commandModifier is the same flag as ctrlModifier, so the descriptions
    // start with "ctrl" and the expected texts keep that small letter. They rest on this.
    const auto cmd = juce::ModifierKeys::commandModifier;
    const auto shift = juce::ModifierKeys::shiftModifier;
    // The key is given as a small 't' but described with a capital, hence "T" in the expected
    // text.
    EXPECT_EQ (rewriteShortcutText (describe ('t', juce::ModifierKeys (cmd | shift))), "ctrl+shift+T");
    EXPECT_EQ (rewriteShortcutText (describe (juce::KeyPress::rightKey, juce::ModifierKeys (cmd | shift))),
               "ctrl+shift+" + right);
    EXPECT_EQ (rewriteShortcutText (describe (juce::KeyPress::upKey, juce::ModifierKeys (shift))), "shift+" + up);
    EXPECT_EQ (rewriteShortcutText (describe ('z', juce::ModifierKeys (cmd))), "ctrl+Z");
}

TEST (MainMenuLook, ReplacesWithoutRegardToCase)
{
    // Matches are replaced from left to right whatever their case. In "SuperDuper" the "uper" at
    // index 1 and the one at index 6 both go, which leaves "S-D-". An empty search text changes
    // nothing, and "Ctrl++" shrinks just once, to "Ctrl+".
    const struct
    {
        const char *text, *find, *replacement, *expected;
    } cases[] = {
        { "Up up UP", "up", "x", "x x x" },
        { "Ctrl++", "ctrl++", "Ctrl+", "Ctrl+" },
        { "aaa", "a", "aa", "aaaaaa" }, // resumes after the insertion: no loop
        { "abc", "", "x", "abc" },
        { "abc", "d", "x", "abc" },
        { "cursor left", "cursor ", "", "left" },
        { "SuperDuper", "UPER", "-", "S-D-" },
    };

    // The expected text is wrapped in a juce::String so that the contents are compared, not the
    // addresses of two character arrays.
    for (const auto& c : cases)
        EXPECT_EQ (replaceCaseInsensitive (c.text, c.find, c.replacement), juce::String (c.expected)) << c.text;
}

TEST (MainMenuLook, MeasuresTextOnOneLineInWholePixels)
{
    const juce::Font font (15.0f, juce::Font::plain);

    // The measurement adds no padding of its own; the row sizes and the shortcut's width add
    // theirs on top.
    EXPECT_EQ (measureMenuTextWidth (font, ""), 0);

    // A second way to the same width: the glyphs are laid out on one line without wrapping, and
    // their bounds are read directly.
    juce::GlyphArrangement glyphs;
    glyphs.addLineOfText (font, "Save Project As", 0.0f, 0.0f);
    // Start 0 and count -1 take in the whole line, and true makes whitespace count towards the
    // bounds.
    const auto exact = glyphs.getBoundingBox (0, -1, true).getWidth();
    // The result is rounded up, so a width of 100.2 gives 101 and the text never gets less room
    // than it needs.
    EXPECT_EQ (measureMenuTextWidth (font, "Save Project As"), (int) std::ceil (exact));

    // Trailing whitespace counts; a very long text is not cut off.
    EXPECT_GT (measureMenuTextWidth (font, "Save   "), measureMenuTextWidth (font, "Save"));
    // Two hundred copies are compared with a hundred times one copy. Rounding up can add almost a
    // pixel to the single measurement, so an exact factor of 200 would not hold; half of it still
    // shows that nothing was cut.
    const auto longText = juce::String::repeatedString ("Advanced Synthesis ", 200);
    EXPECT_GT (measureMenuTextWidth (font, longText), 100 * measureMenuTextWidth (font, "Advanced Synthesis "));
}

TEST (MainMenuLook, SizesRowsAndUsesItsFont)
{
    MainMenuLookAndFeel look;
    // The base look's sizes, measured with this look's font.
    const auto base = [&look] (const juce::String& text, bool separator, int standard, int& width, int& height)
    {
        // The qualified name skips this look's override and runs the base version, yet on the same
        // object, so the font the base asks for is still this look's.
        look.juce::LookAndFeel_V4::getIdealPopupMenuItemSize (text, separator, standard, width, height);
    };

    EXPECT_FLOAT_EQ (look.getPopupMenuFont().getHeight(), 15.0f);
    EXPECT_FALSE (look.getPopupMenuFont().isBold());
    EXPECT_EQ (look.accent, accent);

    juce::MenuBarComponent bar;
    EXPECT_EQ (look.getMenuBarFont (bar, 0, "File"), look.getPopupMenuFont());

    // w and h take this look's answer, bw and bh the base look's for the same input.
    int w = 0, h = 0, bw = 0, bh = 0;
    look.getIdealPopupMenuItemSize ("", true, 20, w, h);
    base ("", true, 20, bw, bh);
    // A separator is 14 high whatever standard height is asked for here (20), while its width
    // stays the base look's.
    EXPECT_EQ (h, 14);
    EXPECT_EQ (w, bw);

    // With 0 the base look derives the height from the font; 18 lies under the minimum of 24 and
    // is raised to it; 30 lies above and stays 30.
    for (const int standard : { 0, 18, 30 })
    {
        SCOPED_TRACE (standard);
        // Name and shortcut are measured as one string, so the expected width covers both, plus 70
        // for the margins and the gap.
        const juce::String text ("Remap Up by 1 Semitone   ctrl + shift + cursor right");
        look.getIdealPopupMenuItemSize (text, false, standard, w, h);
        base (text, false, standard, bw, bh);
        EXPECT_EQ (w, juce::jmax (bw, measureMenuTextWidth (look.getPopupMenuFont(), text) + 70));
        EXPECT_EQ (h, juce::jmax (bh, 24));
    }
}

// Draws rows of the given width one below the other over the popup background.
struct Row
{
    juce::String text, shortcut;
    // Rows are filled in by position, and five flags of the same type stand side by side: two of
    // them swapped would still compile and draw another state.
    bool separator, active, highlighted, ticked, subMenu;
    // Null leaves the look's own text colour. The row does not own the colour, which has to
    // outlive the call to drawRows.
    const juce::Colour* colour;
    // Taken as given, not asked from the look, so the rows' positions in the image are fixed by
    // the tests themselves.
    int height;
};

// Adds up the heights first, because the image needs its size before anything is drawn, then
// paints the background once and the rows from the top down.
juce::Image drawRows (MainMenuLookAndFeel& look, const std::vector<Row>& rows, int width)
{
    int height = 0;
    for (const auto& row : rows)
        height += row.height;

    return renderDrawing (width, height, [&] (juce::Graphics& g)
                          {
        look.drawPopupMenuBackground (g, width, height);
        // Starts at 0 inside the drawing function, so each run of it places the rows afresh.
        // Heights of 24, 24, 24 and 14 put the fifth row at 86.
        int y = 0;
        for (const auto& row : rows)
        {
            // An icon the look must leave out.
            juce::DrawableRectangle iconShape;
            // Each row gets this red square, so an icon drawn by mistake would show up in the
            // checks of the area left of the text.
            iconShape.setRectangle (juce::Parallelogram<float> (juce::Rectangle<float> (0, 0, 8, 8)));
            iconShape.setFill (juce::Colours::red);
            look.drawPopupMenuItem (g, { 0, y, width, row.height }, row.separator, row.active, row.highlighted,
                                    row.ticked, row.subMenu, row.text, row.shortcut, &iconShape, row.colour);
            y += row.height;
        } });
}

TEST (MainMenuLook, DrawsPopupRows)
{
    MainMenuLookAndFeel look;
    // The popup's colour is laid over the backdrop of the test image, since that result is what
    // the pixels hold.
    const auto background = over (backdrop, corvane::ui::control_palette::popupBackground);
    // Lives as long as the test, because a row below keeps its address.
    const juce::Colour own (0xff40a0ffu);

    const std::vector<Row> rows = {
        // text, shortcut, separator, active, highlighted, ticked, sub-menu, colour, height
        { "Plain", {}, false, true, false, false, false, nullptr, 24 },      // y 0
        { "Highlighted", {}, false, true, true, false, false, nullptr, 24 }, // y 24
        { "Ticked", {}, false, true, false, true, false, nullptr, 24 },      // y 48
        { {}, {}, true, true, false, false, false, nullptr, 14 },            // y 72, line at 79
        { "Inactive", {}, false, false, false, false, false, nullptr, 24 },  // y 86
        { "Own colour", {}, false, true, false, false, false, &own, 24 },    // y 110
    };

    const auto image = drawRows (look, rows, 200);

    // The highlight fills (x + 4, y + 1, w - 8, h - 2) with the accent; the text keeps its colour.
    EXPECT_TRUE (coloursNear (pixelAt (image, 4, 25), accent, 1));
    // For the row at y 24 and width 200 the fill covers x 4 to 196 and y 25 to 47, far edges
    // excluded. This point is a quarter unit inside both, and 196 is already outside.
    EXPECT_TRUE (coloursNear (pixelAt (image, 195.75f, 46.75f), accent, 1));
    EXPECT_TRUE (coloursNear (pixelAt (image, 3.75f, 36), background, 2)) << "left of the fill";
    EXPECT_TRUE (coloursNear (pixelAt (image, 196, 36), background, 2)) << "right of the fill";
    EXPECT_TRUE (coloursNear (pixelAt (image, 100, 24.5f), background, 2)) << "above the fill";

    // A ticked row is neither lit nor marked.
    EXPECT_TRUE (coloursNear (mostDistinctPixel (image, { 150, 49, 45, 22 }, background), background, 2));

    // Separator: white at 0x14 on row y + h / 2 from x + 6 to x + w - 6.
    EXPECT_TRUE (coloursNear (pixelAt (image, 10, 79), over (background, white (0x14)), 2));
    EXPECT_TRUE (coloursNear (pixelAt (image, 193.75f, 79), over (background, white (0x14)), 2));
    EXPECT_TRUE (coloursNear (pixelAt (image, 5.75f, 79), background, 2));
    // The line runs from 6 to 194 in a row 200 wide, so 193.75 is still lit and 194 is not.
    EXPECT_TRUE (coloursNear (pixelAt (image, 194, 79), background, 2));
    // One unit below the line at 79 the background is back, so the line is one unit thick.
    EXPECT_TRUE (coloursNear (pixelAt (image, 100, 80), background, 2));

    // Each entry repeats the top of its row in the image, the surface under its text and the
    // text's colour before it is laid over that surface. For the inactive row, 0xd1 is 209, and
    // 209 x 0.35 = 73.15 gives 73.
    const struct
    {
        const char* what;
        float y;
        juce::Colour below, text;
    } texts[] = {
        { "plain", 0, background, white (0xd1) },
        { "highlighted", 24, accent, white (0xd1) },
        { "ticked", 48, background, white (0xd1) },
        { "inactive at round(0xd1 x 0.35)", 86, background, white (73) },
        { "own colour", 110, background, own },
    };

    for (const auto& t : texts)
    {
        SCOPED_TRACE (t.what);
        // Edges of letters blend with the surface, so the pixel farthest from it is taken as the
        // one that shows the text's full colour.
        EXPECT_TRUE (coloursNear (mostDistinctPixel (image, { 14, t.y + 1, 160, 22 }, t.below), over (t.below, t.text), 3));
        // Nothing left of the text: no tick mark and no icon.
        EXPECT_TRUE (coloursNear (mostDistinctPixel (image, { 5, t.y + 3, 8.5f, 19 }, t.below), t.below, 2));
    }
}

TEST (MainMenuLook, PlacesShortcutsAndSubMenuChevrons)
{
    MainMenuLookAndFeel look;
    const auto background = over (backdrop, corvane::ui::control_palette::popupBackground);
    const auto text = over (background, white (0xd1));
    // Rewritten first, because the width has to be that of the text as drawn, not of the longer
    // text handed to the row.
    const auto shortcut = rewriteShortcutText ("ctrl + shift + cursor left");
    // The 12 is taken off again in the check below. A text 80 wide gives 92 here, and the area
    // searched runs from 286 - 92 + 12 = 206 to 286, just the text itself.
    const auto shortcutWidth = measureMenuTextWidth (look.getPopupMenuFont(), shortcut) + 12;

    const std::vector<Row> rows = {
        { "Remap", "ctrl + shift + cursor left", false, true, false, false, false, nullptr, 24 }, // y 0
        { "Open Recent", {}, false, true, false, false, true, nullptr, 24 },                      // y 24
        { "Both", "shift + T", false, true, false, false, true, nullptr, 24 },                    // y 48
    };

    const auto image = drawRows (look, rows, 300);

    // w 300: iw 292, aw 272. Without a sub-menu the shortcut ends at x + 14 + aw = 286,
    // right-aligned, and nothing is drawn right of it (the popup's frame lies along
    // the top and the right edge, so the areas keep off them).
    EXPECT_FALSE (coloursNear (mostDistinctPixel (image, { 286.0f - (float) shortcutWidth + 12.0f, 1, (float) shortcutWidth - 12.0f, 22 }, background),
                               background, 40));
    EXPECT_TRUE (coloursNear (mostDistinctPixel (image, { 286.5f, 3.5f, 10, 18 }, background), background, 2));
    // Between the short name on the left and the shortcut on the right nothing may be drawn.
    EXPECT_TRUE (coloursNear (mostDistinctPixel (image, { 60, 3.5f, 100, 18 }, background), background, 2)) << "gap";

    // Sub-menu without a shortcut: r = 18, the text ends at 14 + 272 - 18 = 268, the
    // chevron is centred at 268 + 9 = 277, y 24 + 1 + 11 = 36.
    EXPECT_TRUE (coloursNear (mostDistinctPixel (image, { 274, 28, 6, 16 }, background), text, 40)) << "chevron";
    // From 282 to 296, right of the chevron, the row stays empty.
    EXPECT_TRUE (coloursNear (mostDistinctPixel (image, { 282, 25, 14, 22 }, background), background, 2));
    EXPECT_TRUE (coloursNear (mostDistinctPixel (image, { 120, 25, 150, 22 }, background), background, 2));

    // Sub-menu with a shortcut: the chevron sits in the 18 units right of the shortcut.
    EXPECT_TRUE (coloursNear (mostDistinctPixel (image, { 274, 52, 6, 16 }, background), text, 40)) << "chevron";
    // The sub-menu's 18 units move the shortcut's end from 286 to 268, where this area stops. The
    // check asks that something clearly visible is there, not which colour it has.
    EXPECT_FALSE (coloursNear (mostDistinctPixel (image, { 200, 49, 68, 22 }, background), background, 40)) << "shortcut";

    // A row 20 wide has no room for text (aw 0); its chevron is centred at x + 6.
    const auto narrow = drawRows (look, { { "Hidden", {}, false, true, false, false, true, nullptr, 24 } }, 20);
    // The area spans 3 to 9 across and 7 to 17 down, so its middle is x 6 and y 12, half the row's
    // height.
    EXPECT_TRUE (coloursNear (mostDistinctPixel (narrow, { 3, 7, 6, 10 }, background), text, 40));
    EXPECT_TRUE (coloursNear (mostDistinctPixel (narrow, { 10, 3.5f, 7, 18 }, background), background, 2));
}

TEST (MainMenuLook, DrawsAFlatBarWithUnlitTitles)
{
    MainMenuLookAndFeel look;
    juce::Component parent;
    juce::MenuBarComponent bar;
    parent.setSize (200, 28);
    parent.addAndMakeVisible (bar);
    bar.setBounds (0, 0, 200, 28);

    const juce::Colour barColour (MainMenuLookAndFeel::menuBarBackgroundColour);

    // Paints bar and title into a new image for each state. The one overItem flag serves as the
    // pointer being over the title and over the bar, so both hover inputs change together.
    const auto drawTitle = [&] (bool overItem, bool open)
    {
        return renderDrawing (60, 28, [&] (juce::Graphics& g)
                              {
            look.drawMenuBarBackground (g, 60, 28, overItem, bar);
            look.drawMenuBarItem (g, 60, 28, 0, "File", overItem, open, overItem, bar); });
    };

    const auto plain = drawTitle (false, false);
    EXPECT_TRUE (coloursNear (pixelAt (plain, 1, 1), barColour, 0));
    // The opposite corner has exactly the same colour with no tolerance, which rules out a
    // gradient or an edge line there.
    EXPECT_TRUE (coloursNear (pixelAt (plain, 59.75f, 27.75f), barColour, 0));
    EXPECT_TRUE (coloursNear (mostDistinctPixel (plain, { 15, 4, 30, 20 }, barColour), over (barColour, white (0xd1)), 3));
    EXPECT_TRUE (imagesEqual (plain, drawTitle (true, false))) << "no hover highlight";
    EXPECT_TRUE (imagesEqual (plain, drawTitle (true, true))) << "no open highlight";

    // A JUCE component counts as disabled when its parent is, so the bar itself is left alone and
    // the look still has to dim its title.
    parent.setEnabled (false);
    const auto disabled = drawTitle (false, false);
    EXPECT_TRUE (coloursNear (mostDistinctPixel (disabled, { 15, 4, 30, 20 }, barColour), over (barColour, white (0x66)), 3));
}

// A menu model with one menu of each kind of row.
struct SampleMenus final : juce::MenuBarModel
{
    juce::StringArray getMenuBarNames() override { return { "File", "Edit", "View", "Samples", "Layers", "Options", "Help" }; }

    // Ignores which menu is asked for and builds the same rows each time, so any title opens the
    // same popup.
    juce::PopupMenu getMenuForIndex (int, const juce::String&) override
    {
        const auto key = [] (int code, int mods)
        { return juce::KeyPress (code, juce::ModifierKeys (mods), 0).getTextDescription(); };
        const auto cmd = juce::ModifierKeys::commandModifier;
        const auto shift = juce::ModifierKeys::shiftModifier;

        juce::PopupMenu recent;
        recent.addItem (101, "Piano.SMP");
        recent.addItem (102, "Strings.SMP");

        // Writes the shortcut text straight into the item, since no command manager is involved to
        // supply it. The ids must not be 0, which JUCE keeps for "nothing chosen".
        const auto item = [] (int id, const char* text, juce::String shortcut, bool enabled = true, bool ticked = false)
        {
            juce::PopupMenu::Item entry (text);
            entry.setID (id).setEnabled (enabled).setTicked (ticked);
            entry.shortcutKeyDescription = std::move (shortcut);
            return entry;
        };

        // Seven rows and two separators. The height check at the end of the gallery test counts on
        // these numbers, so a row added here changes it.
        juce::PopupMenu menu;
        menu.addItem (item (1, "New Project", key ('n', cmd)));
        menu.addItem (item (2, "Open Project", key ('o', cmd)));
        menu.addSubMenu ("Open Recent", recent);
        menu.addSeparator();
        menu.addItem (item (3, "Remap Up by 1 Semitone", key (juce::KeyPress::rightKey, cmd | shift)));
        menu.addItem (item (4, "Double Loop Length", key (juce::KeyPress::upKey, shift), false));
        menu.addItem (item (5, "Ticked Item", {}, true, true));
        menu.addSeparator();
        menu.addItem (item (6, "Quit", key ('q', cmd)));
        return menu;
    }

    void menuItemSelected (int, int) override {}
};

// Finds a window opened since the list was taken, by comparing addresses without reading through
// the old ones. Null while there is none.
juce::Component* findNewDesktopComponent (const juce::Array<juce::Component*>& before)
{
    auto& desktop = juce::Desktop::getInstance();
    for (int i = desktop.getNumComponents(); --i >= 0;)
        if (! before.contains (desktop.getComponent (i)))
            return desktop.getComponent (i);
    return nullptr;
}

TEST (MainMenuLookGallery, PopupOpenedFromTheMenuBar)
{
    // The popup needs a real window, so without an X display the test ends here as skipped, not
    // failed.
    if (std::getenv ("DISPLAY") == nullptr)
        GTEST_SKIP() << "needs a display";

    // Look and menus are declared before the bar, so they outlive it: the bar keeps plain pointers
    // to both.
    MainMenuLookAndFeel look;
    SampleMenus menus;

    juce::Component window;
    juce::MenuBarComponent bar (&menus);
    bar.setLookAndFeel (&look);
    window.setSize (700, 28);
    window.addAndMakeVisible (bar);
    bar.setBounds (0, 0, 700, 28);
    window.setTopLeftPosition ({ 40, 40 });
    window.addToDesktop (juce::ComponentPeer::windowIsTemporary);
    window.setVisible (true);

    // Taken after the test's own window is on the desktop and before the menu opens, so the one
    // component missing from the list is the menu's window.
    juce::Array<juce::Component*> before;
    for (int i = 0; i < juce::Desktop::getInstance().getNumComponents(); ++i)
        before.add (juce::Desktop::getInstance().getComponent (i));

    bar.showMenu (0);

    juce::Component* popup = nullptr;
    // The menu may appear only once messages are handled, so the loop runs them in slices of 20
    // ms, up to 100 times or about two seconds, and stops as soon as a window is found.
    for (int i = 0; i < 100 && popup == nullptr; ++i)
    {
        juce::MessageManager::getInstance()->runDispatchLoopUntil (20);
        popup = findNewDesktopComponent (before);
    }

    // Stops the test on null, as the lines after it read through the pointer.
    ASSERT_NE (popup, nullptr) << "no menu window opened";
    EXPECT_EQ (&popup->getLookAndFeel(), &look) << "the bar hands its look to the menu";

    // Rows: 24 high for items, 14 for separators; the menu at least wide enough for
    // its longest text with its shortcut.
    EXPECT_GE (popup->getWidth(), measureMenuTextWidth (look.getPopupMenuFont(), "Remap Up by 1 Semitone") + 70);

    const auto snapshot = popup->createComponentSnapshot (popup->getLocalBounds(), true, 2.0f);
    const auto barImage = bar.createComponentSnapshot (bar.getLocalBounds(), true, 2.0f);
    // Pictures and height are taken while the window exists; the height is compared after it is
    // gone.
    const auto popupHeight = popup->getHeight();

    // Dismissing deletes the menu window: popup dangles from here on.
    juce::PopupMenu::dismissAllActiveMenus();
    popup = nullptr;
    // Gives the messages left over from closing the menu time to run before the look is taken off
    // the bar.
    juce::MessageManager::getInstance()->runDispatchLoopUntil (50);
    // The bar does not own the look, and JUCE expects no component to be using a look when it is
    // destroyed.
    bar.setLookAndFeel (nullptr);

    Gallery gallery ("main-menu");
    gallery.add ("menu bar", barImage);
    gallery.add ("File menu", snapshot);
    // Drawn directly through drawRows, so the lit state shows without a mouse pointer over a real
    // menu.
    gallery.add ("rows: lit, inactive, sub-menu", drawRows (look, {
                                                                      { "Save Project As", "ctrl + shift + S", false, true, true, false, false, nullptr, 24 },
                                                                      { "Half Loop Length", "shift + cursor down", false, false, false, false, false, nullptr, 24 },
                                                                      { "Export", {}, false, true, false, false, true, nullptr, 24 },
                                                                  },
                                                            260));
    gallery.write();

    // Seven rows of 24 and two separators of 14, no border.
    EXPECT_EQ (popupHeight, 7 * 24 + 2 * 14);
}
} // namespace
