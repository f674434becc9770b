// Renders the combo-box looks, the plug-in pickers' cog and the popup menus in
// their states, checks the colours at chosen pixels and writes the sheets to
// the build folder's test output (ui-gallery/*.png).

#include "ui/LookTestImages.h"

#include "ui/CorvaneControlStyle.h"
#include "ui/PanelComboBoxLookAndFeel.h"
#include "ui/PluginPickerSelection.h"
#include "ui/vostrel/ComboBoxLookAndFeel.h"

#include <gtest/gtest.h>

namespace
{
using namespace look_test;
namespace style = corvane::ui::control_style;
namespace palette = corvane::ui::control_palette;

// The byte parameter selects JUCE's 0 to 255 overload of withAlpha; a float argument would be read
// as 0 to 1.
const auto white = [] (juce::uint8 alpha)
{ return juce::Colours::white.withAlpha (alpha); };

// Stands in for the plug-in subsystem's vendor-menu picker.
struct FakePluginPicker : juce::ComboBox, corvane::ui::PluginPickerSelection
{
    // Set by a test before drawing. Left at its default it stands for a picker with nothing
    // chosen.
    juce::String selectedIdentifier;
    juce::String getSelectedPluginIdentifier() const override { return selectedIdentifier; }
};

struct BoxUnderTest
{
    // Held by reference, so the look has to be declared before this object in each test and so
    // outlive it.
    PanelComboBoxLookAndFeel& look;
    // Declared before the box, so the box is destroyed first and leaves its parent while the
    // parent still exists.
    juce::Component parent;
    std::unique_ptr<juce::ComboBox> box;

    BoxUnderTest (PanelComboBoxLookAndFeel& lookAndFeel, std::unique_ptr<juce::ComboBox> comboBox,
                  const juce::String& componentId, int width, int height)
        : look (lookAndFeel), box (std::move (comboBox))
    {
        parent.setSize (width, height);
        // The ID is in place before the look is attached, because the look tells plug-in pickers
        // from ordinary boxes by it.
        box->setComponentID (componentId);
        box->addItem ("Piano", 1);
        box->addItem ("Strings", 2);
        // An item is selected so that the label has glyphs to sample; nothing listens, so no
        // change message is sent.
        box->setSelectedId (1, juce::dontSendNotification);
        parent.addAndMakeVisible (*box);
        // Attaches the look and sets the colours that the pixel checks rely on. The 13.0f is the
        // font height that PluginPickerCog later reads back from the label.
        style::prepareDialogComboBox (*box, look, 13.0f);
        // A change of size makes JUCE call the look to place the label, so this comes after the
        // look has been attached.
        box->setBounds (0, 0, width, height);
    }

    // JUCE requires that no component still refers to a look when that look is destroyed, so the
    // box lets go of it here, before its own members go.
    ~BoxUnderTest() { box->setLookAndFeel (nullptr); }
};

TEST (ComboBoxLookGallery, DialogComboBox)
{
    PanelComboBoxLookAndFeel look;
    Gallery gallery ("combo-box");

    const auto background = palette::comboBackground;
    // Stops at x 91, where the button area begins, so that the arrow can't be mistaken for text.
    const juce::Rectangle<float> labelArea (1, 1, 90, 22);

    juce::Image normal;

    const struct
    {
        const char* caption;
        bool enabled;
        // The colour before blending; the check below lays it over the box background, since the
        // text is translucent.
        juce::Colour text;
    } cells[] = {
        { "normal", true, white (0xd1) },
        // JUCE's label draws a disabled box's text at half alpha.
        { "disabled", false, white (0xd1).withMultipliedAlpha (0.5f) },
    };

    for (const auto& cell : cells)
    {
        SCOPED_TRACE (cell.caption);
        // A new box for each state, so nothing carries over from the previous one.
        BoxUnderTest b (look, std::make_unique<juce::ComboBox>(), {}, 120, 24);
        b.box->setEnabled (cell.enabled);

        const auto image = renderComponent (*b.box);
        gallery.add (cell.caption, image);

        // Sampled inside the button area but above the arrow, where no glyph can reach.
        EXPECT_TRUE (coloursNear (pixelAt (image, 95, 6), background, 1)) << "body";
        EXPECT_TRUE (coloursNear (pixelAt (image, 1, 12), palette::frameOutline, 1)) << "outline";
        EXPECT_TRUE (coloursNear (pixelAt (image, 119, 12), palette::frameOutline, 1)) << "outline";
        // The bevel is the box's outline colour, 0xff1e1e1e once prepared.
        EXPECT_TRUE (coloursNear (pixelAt (image, 2.5f, 12, -1), palette::face, 1)) << "bevel";
        // The corner must stay unpainted, so the backdrop is expected exactly, without tolerance.
        EXPECT_TRUE (coloursNear (pixelAt (image, 0, 0), backdrop, 0)) << "outside";
        // Arrow centred in the button area (91, 0, 29, 24): (105, 12), pointing down.
        EXPECT_TRUE (coloursNear (pixelAt (image, 105, 12), palette::accent, 1)) << "arrow";
        // The centre comes from whole-number division, 91 + 29 / 2 = 105. These two samples bound
        // the arrow above and to the left, so a larger or shifted one would fail even though its
        // centre still matched.
        EXPECT_TRUE (coloursNear (pixelAt (image, 105, 10.5f), background, 1)) << "above the arrow";
        EXPECT_TRUE (coloursNear (pixelAt (image, 101, 11), background, 1)) << "left of the arrow";
        // Glyph positions depend on the font, so no fixed point is sampled. The pixel furthest
        // from the background is taken as one fully covered by a stroke, since the soft edges of
        // glyphs are mixtures lying closer to the background.
        EXPECT_TRUE (coloursNear (mostDistinctPixel (image, labelArea, background), over (background, cell.text), 3)) << "text";

        if (normal.isNull())
            normal = image;
    }

    // Pressing the box changes nothing.
    {
        BoxUnderTest b (look, std::make_unique<juce::ComboBox>(), {}, 120, 24);
        // Calls the look directly, so that the pressed flag is the only difference between the two
        // images. The label is a child component and is not drawn this way.
        const auto down = renderDrawing (120, 24, [&] (juce::Graphics& g)
                                         { look.drawComboBox (g, 120, 24, true, 91, 0, 29, 24, *b.box); });
        const auto up = renderDrawing (120, 24, [&] (juce::Graphics& g)
                                       { look.drawComboBox (g, 120, 24, false, 91, 0, 29, 24, *b.box); });
        gallery.add ("down (body only)", down);
        EXPECT_TRUE (imagesEqual (down, up));
    }

    gallery.write();
}

TEST (ComboBoxLookGallery, EmptyBodyStillGetsItsArrow)
{
    PanelComboBoxLookAndFeel look;
    // Supplies the colours only; the sizes under test go straight to drawComboBox.
    BoxUnderTest b (look, std::make_unique<juce::ComboBox>(), {}, 40, 24);

    const struct
    {
        const char* what;
        // A body needs more than one unit in both directions; otherwise it is left out, while the
        // arrow, which depends on the button area alone, is still drawn.
        int width, height;
    } cases[] = { { "1 high", 40, 1 }, { "1 wide", 1, 24 }, { "nothing", 0, 0 } };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        // The button area (10, 0, 20, 1) puts the arrow at 10 + 20 / 2 = 20 and 0 + 1 / 2 = 0,
        // again in whole numbers.
        const auto image = renderDrawing (40, 24, [&] (juce::Graphics& g)
                                          { look.drawComboBox (g, c.width, c.height, false, 10, 0, 20, 1, *b.box); });

        // Arrow centred on (20, 0); no body anywhere.
        EXPECT_TRUE (coloursNear (pixelAt (image, 20, 0), palette::accent, 1));
        // A body 40 wide and 1 high would cover this point, and one 1 wide and 24 high would cover
        // the next, at (0, 10).
        EXPECT_TRUE (coloursNear (pixelAt (image, 5, 0), backdrop, 0));
        EXPECT_TRUE (coloursNear (pixelAt (image, 0, 10), backdrop, 0));
        EXPECT_TRUE (coloursNear (pixelAt (image, 30, 10), backdrop, 0));
    }
}

TEST (ComboBoxLookGallery, PluginPickerCog)
{
    PanelComboBoxLookAndFeel look;
    Gallery gallery ("plugin-picker");
    const auto background = palette::comboBackground;

    const struct
    {
        const char* caption;
        const char* componentId;
        // The component ID alone brings the cog, while the selection comes from the
        // PluginPickerSelection interface. With isPicker false, a plain ComboBox carries the ID
        // without the interface and must look like a picker with nothing chosen.
        bool isPicker, enabled;
        juce::String selected;
        // The cog's own colour before blending; being translucent, it is laid over the box
        // background for the comparison.
        juce::Colour cog;
    } cells[] = {
        { "instrument, none selected", corvane::ui::creatorSourcePluginComponentId, true, true, {}, white (0x42) },
        { "instrument, selected", corvane::ui::creatorSourcePluginComponentId, true, true, "VST3-Tone", juce::Colour (0xebb65268u) },
        { "disabled, selected", corvane::ui::creatorSourcePluginComponentId, true, false, "VST3-Tone", white (0x38) },
        { "slot, selected", corvane::ui::creatorProcessingSlotPluginComponentId, true, true, "VST3-Gain", juce::Colour (0xebb65268u) },
        // A plain box with a picker ID knows no selection: faint cog.
        { "plain box with picker ID", corvane::ui::creatorSourcePluginComponentId, false, true, {}, white (0x42) },
    };

    for (const auto& cell : cells)
    {
        SCOPED_TRACE (cell.caption);
        std::unique_ptr<juce::ComboBox> box;

        if (cell.isPicker)
        {
            auto picker = std::make_unique<FakePluginPicker>();
            // Has to be set before the move: afterwards picker is empty, and box sees only a
            // ComboBox, which has no such member.
            picker->selectedIdentifier = cell.selected;
            box = std::move (picker);
        }
        else
        {
            box = std::make_unique<juce::ComboBox>();
        }

        BoxUnderTest b (look, std::move (box), cell.componentId, 80, 24);
        b.box->setEnabled (cell.enabled);

        const auto image = renderComponent (*b.box);
        gallery.add (cell.caption, image);

        // The cog's centre dot at (63, 12) and a point on its hub ring.
        EXPECT_TRUE (coloursNear (pixelAt (image, 63, 12), over (background, cell.cog), 3)) << "centre dot";
        // This point lies about 2.1 from the centre, close to the inner radius of 2.42, and is
        // turned away from the horizontal so that it does not sit on a spoke's axis.
        EXPECT_TRUE (coloursNear (pixelAt (image, 65, 12.75f), over (background, cell.cog), 3)) << "hub, between spokes";
        // At 1.25 below the centre the sample is just past the dot's radius of 1.1 and still short
        // of the hub ring, so a dot drawn too large would fail here.
        EXPECT_TRUE (coloursNear (pixelAt (image, 63, 13.25f), background, 1)) << "between dot and hub";

        // No arrow: nothing in the button area comes near the accent's colour.
        auto closestToAccent = 255;
        // Images hold 4 pixels per unit, hence the factor; the area runs from x 52 to 78 and y 3
        // to 21, inside the frame. The cog lies in it too, so the limit of 40 has to stay below
        // the cog's own distance from the accent: in green alone, 82 against 140 is a gap of 58.
        for (int y = 4 * 3; y < 4 * 21; ++y)
            for (int x = 4 * 52; x < 4 * 78; ++x)
                closestToAccent = juce::jmin (closestToAccent, channelDistance (image.getPixelAt (x, y), palette::accent));
        EXPECT_GT (closestToAccent, 40) << "no arrow";

        // Label placed left of the cog region, left-aligned.
        auto* label = dynamic_cast<juce::Label*> (b.box->getChildComponent (0));
        // The cast gives null if the first child is missing or is not a label. The label is used
        // right after, so the test ends here instead of carrying on, and in that case the sheet is
        // not written.
        ASSERT_NE (label, nullptr);
        EXPECT_EQ (label->getBounds(), juce::Rectangle<int> (1, 1, 50, 22));
        EXPECT_EQ (label->getJustificationType(), juce::Justification::centredLeft);
        // The requested 13 is kept because it is below the limit of 24 x 0.62 = 14.88 for this box
        // height.
        EXPECT_FLOAT_EQ (label->getFont().getHeight(), 13.0f);
    }

    gallery.write();
}

// Draws a popup with one item of each kind through a look, the way JUCE's menu window does.
struct PopupItem
{
    const char* text;
    // Passed to the look unchanged, so combinations such as inactive and highlighted can be drawn.
    bool separator, active, highlighted, ticked;
    // Null for an item without a colour of its own; otherwise the caller keeps the colour alive
    // until drawPopup returns.
    const juce::Colour* colour;
    int height;
};

juce::Image drawPopup (juce::LookAndFeel& look, const std::vector<PopupItem>& items, int width)
{
    // The total comes first, because both the image and the menu background need the full height
    // before any row is drawn.
    int height = 0;
    for (const auto& item : items)
        height += item.height;

    return renderDrawing (width, height, [&] (juce::Graphics& g)
                          {
        // The background goes first, since rows and translucent text are blended onto it.
        look.drawPopupMenuBackground (g, width, height);
        int y = 0;

        for (const auto& item : items)
        {
            // Every row gets a shortcut text, so a look that should leave shortcuts out has
            // something to leave out. The false says that there is no submenu, and the null before
            // the colour that there is no icon.
            look.drawPopupMenuItem (g, { 0, y, width, item.height }, item.separator, item.active, item.highlighted,
                                    item.ticked, false, item.text, "Ctrl+P", nullptr, item.colour);
            y += item.height;
        } });
}

TEST (ComboBoxLookGallery, PanelPopupMenu)
{
    PanelComboBoxLookAndFeel look;
    Gallery gallery ("popup-menu");

    const juce::Colour own (0xff40a0ffu);
    // The popup background has alpha 0xf2, so its visible colour includes a little of the
    // backdrop; the bare palette value would not match.
    const auto background = over (backdrop, palette::popupBackground);

    // The pixel checks below use the row offsets as literals, so a row that is inserted or resized
    // moves every check after it.
    const std::vector<PopupItem> items = {
        { "Plain", false, true, false, false, nullptr, 24 },        // y 0
        { "Highlighted", false, true, true, false, nullptr, 24 },   // y 24
        { "Ticked", false, true, false, true, nullptr, 24 },        // y 48
        { "", true, true, false, false, nullptr, 8 },               // y 72, line at 76
        { "Inactive", false, false, false, false, nullptr, 24 },    // y 80
        { "Inactive lit", false, false, true, false, nullptr, 24 }, // y 104
        { "Own colour", false, true, false, false, &own, 24 },      // y 128
    };

    const auto image = drawPopup (look, items, 160);
    gallery.add ("panel popup", image);
    // The sheet is written before the pixel checks, as the image is already complete.
    gallery.write();

    // Background and frame.
    EXPECT_TRUE (coloursNear (pixelAt (image, 150, 12), background, 2)) << "background";
    EXPECT_TRUE (coloursNear (pixelAt (image, 0, 60), palette::popupFrameOutline, 1)) << "outline";
    EXPECT_TRUE (coloursNear (pixelAt (image, 159, 60), palette::popupFrameOutline, 1)) << "outline";
    EXPECT_TRUE (coloursNear (pixelAt (image, 2, 140, -1), over (background, palette::frameBevel), 3)) << "bevel";

    // Lit rows: (x + 4, y + 1, w - 8, h - 2) in the accent, square corners.
    for (const float y : { 24.0f, 48.0f, 104.0f })
    {
        SCOPED_TRACE (testing::Message() << "row at " << y);
        EXPECT_TRUE (coloursNear (pixelAt (image, 4, y + 1), palette::accent, 1)) << "top-left corner";
        // The fill is 160 - 8 = 152 wide, from x 4 to 156, and ends at y + 23. With quarter-unit
        // pixels its last one starts at 155.75 and y + 22.75.
        EXPECT_TRUE (coloursNear (pixelAt (image, 155.75f, y + 22.75f), palette::accent, 1)) << "bottom-right corner";
        EXPECT_TRUE (coloursNear (pixelAt (image, 3.75f, y + 12), background, 2)) << "left of the fill";
        EXPECT_TRUE (coloursNear (pixelAt (image, 80, y + 0.5f), background, 2)) << "above the fill";
        EXPECT_TRUE (coloursNear (pixelAt (image, 156, y + 12), background, 2)) << "right of the fill";
    }

    // x 8 would be inside the fill of a lit row but is left of the text, which starts at 14, so
    // only the background may show.
    for (const float y : { 0.0f, 80.0f, 128.0f })
        EXPECT_TRUE (coloursNear (pixelAt (image, 8, y + 12), background, 2)) << "unlit row at " << y;

    // Separator: white at 0x14 from x 6 to 154 on row 76.
    EXPECT_TRUE (coloursNear (pixelAt (image, 10, 76), over (background, white (0x14)), 2)) << "separator";
    // The line ends at 160 - 6 = 154, so 153.75 is its last pixel and 154 the first one past it.
    EXPECT_TRUE (coloursNear (pixelAt (image, 153.75f, 76), over (background, white (0x14)), 2)) << "separator end";
    EXPECT_TRUE (coloursNear (pixelAt (image, 5.75f, 76), background, 2)) << "before the separator";
    EXPECT_TRUE (coloursNear (pixelAt (image, 154, 76), background, 2)) << "after the separator";
    EXPECT_TRUE (coloursNear (pixelAt (image, 10, 77), background, 2)) << "below the separator";

    // Text colours, drawn in (x + 14, y + 1, w - 28, h - 2).
    const struct
    {
        const char* what;
        float y;
        // The colour directly under the text: the accent in lit rows, the blended popup background
        // elsewhere. Translucent text has to be compared against the right one.
        juce::Colour below, text;
    } texts[] = {
        { "plain", 0, background, white (0xd1) },
        { "highlighted", 24, palette::accent, juce::Colour (0xeb000000u) },
        { "ticked", 48, palette::accent, juce::Colour (0xeb000000u) },
        { "inactive", 80, background, white (0x49) },
        { "inactive lit", 104, palette::accent, juce::Colour (0x52000000u) },
        { "own colour", 128, background, own },
    };

    for (const auto& t : texts)
    {
        SCOPED_TRACE (t.what);
        // The text area is 160 - 28 = 132 wide and 24 - 2 = 22 high. An item's own colour is
        // opaque, so blending leaves it unchanged.
        EXPECT_TRUE (coloursNear (mostDistinctPixel (image, { 14, t.y + 1, 132, 22 }, t.below), over (t.below, t.text), 3));
        // Nothing drawn left of the text area (no tick mark, no icon; glyphs may reach
        // a fraction of a unit past its edge) or right of it (no shortcut).
        EXPECT_TRUE (coloursNear (mostDistinctPixel (image, { 5, t.y + 3, 8.5f, 19 }, t.below), t.below, 2)) << "left";
        EXPECT_TRUE (coloursNear (mostDistinctPixel (image, { 146, t.y + 3, 9, 19 }, t.below), t.below, 2)) << "right";
    }
}

TEST (ComboBoxLookGallery, EmptyPopupDrawsNothing)
{
    PanelComboBoxLookAndFeel look;

    // Zero width, zero height and a negative width each have to count as empty.
    for (const auto size : { juce::Point<int> (0, 20), juce::Point<int> (20, 0), juce::Point<int> (-3, 20) })
    {
        const auto image = renderDrawing (20, 20, [&] (juce::Graphics& g)
                                          { look.drawPopupMenuBackground (g, size.x, size.y); });
        // The canvas is 20 by 20 whatever size the look is given, so a stray frame or fill would
        // show against the untouched image.
        EXPECT_TRUE (imagesEqual (image, makeImage (20, 20))) << size.toString();
    }
}

TEST (ComboBoxLookGallery, BaseLook)
{
    vostrel::ui::ComboBoxLookAndFeel look (palette::accent);
    Gallery gallery ("combo-box-base-look");

    // The box: rounded body, 0xff1e1e1e outline, arrow in the box's button colour.
    juce::ComboBox box;
    // Sized and coloured by hand and never attached to the look, which is called directly; so
    // there is nothing to detach at the end.
    box.setSize (120, 24);
    box.setColour (juce::ComboBox::backgroundColourId, palette::comboBackground);
    // Deliberately different from the accent given to the look, so the arrow check shows that the
    // box's colour is used and not the look's.
    box.setColour (juce::ComboBox::buttonColourId, juce::Colour (0xff6080a0u));
    const auto boxImage = renderDrawing (120, 24, [&] (juce::Graphics& g)
                                         { look.drawComboBox (g, 120, 24, false, 91, 0, 29, 24, box); });
    gallery.add ("box", boxImage);

    EXPECT_TRUE (coloursNear (pixelAt (boxImage, 60, 12), palette::comboBackground, 1)) << "body";
    EXPECT_TRUE (coloursNear (pixelAt (boxImage, 105, 12), juce::Colour (0xff6080a0u), 1)) << "arrow";
    EXPECT_TRUE (coloursNear (pixelAt (boxImage, 0, 0), backdrop, 2)) << "rounded corner";

    const std::vector<PopupItem> items = {
        { "Plain", false, true, false, false, nullptr, 24 },
        { "Highlighted", false, true, true, false, nullptr, 24 },
        { "Ticked", false, true, false, true, nullptr, 24 },
        { "", true, true, false, false, nullptr, 8 },
        { "Inactive highlighted", false, false, true, false, nullptr, 24 },
    };
    const auto popup = drawPopup (look, items, 160);
    gallery.add ("popup", popup);
    gallery.write();

    // This look has its own background, 0x141414 against the panel look's 0x181818, at the same
    // alpha of 0xf2.
    const auto background = over (backdrop, juce::Colour (0xf2141414u));
    EXPECT_TRUE (coloursNear (pixelAt (popup, 0, 50), juce::Colour (0xff1e1e1eu), 1)) << "outline";
    EXPECT_TRUE (coloursNear (pixelAt (popup, 8, 12), background, 2)) << "plain";
    EXPECT_TRUE (coloursNear (pixelAt (popup, 8, 36), palette::accent, 1)) << "highlighted";
    // The fill's corner leaves this point bare; in the same look the middle of the row at (8, 36)
    // has the accent.
    EXPECT_TRUE (coloursNear (pixelAt (popup, 2, 26), background, 2)) << "rounded corner of the highlight";
    // Unlike the panel look, a tick alone does not light a row here, and neither does highlighting
    // an inactive one.
    EXPECT_TRUE (coloursNear (pixelAt (popup, 8, 60), background, 2)) << "ticked is not lit";
    EXPECT_TRUE (coloursNear (pixelAt (popup, 10, 76), over (background, white (0x40)), 2)) << "separator";
    EXPECT_TRUE (coloursNear (pixelAt (popup, 8, 92), background, 2)) << "inactive is not lit";
    // The text area is 160 - 24 = 136 wide, starting at x 12. Plain text is white at 0xcc and
    // inactive text at half of that, 204 / 2 = 102 or 0x66, while a highlighted active row has
    // opaque black on the accent.
    EXPECT_TRUE (coloursNear (mostDistinctPixel (popup, { 12, 0, 136, 24 }, background), over (background, white (0xcc)), 3));
    EXPECT_TRUE (coloursNear (mostDistinctPixel (popup, { 12, 24, 136, 24 }, palette::accent), juce::Colours::black, 3));
    EXPECT_TRUE (coloursNear (mostDistinctPixel (popup, { 12, 80, 136, 24 }, background), over (background, white (0x66)), 3));
}
} // namespace
