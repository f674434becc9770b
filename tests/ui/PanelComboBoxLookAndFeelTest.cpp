/*
 * Checks how two combo-box looks size and draw their popups, above all for boxes shown at a scale.
 * ScaledBox puts a box under two transformed parents, and the on-screen scale that results from
 * this chain sets the row height and font the panel look gives a popup. Asking that look for popup
 * options also stores the font height in the look, so the tests read the font after the options
 * call. Others cover default settings, label placement and the arrow's shape, and the last opens a
 * real menu and checks its rows and pixels.
 */
#include "ui/LookTestImages.h"

#include "support/PopupMenuWaits.h"
#include "ui/ComponentOnScreenScale.h"
#include "ui/CorvaneControlStyle.h"
#include "ui/PanelComboBoxLookAndFeel.h"
#include "ui/vostrel/ComboBoxLookAndFeel.h"

#include <gtest/gtest.h>

namespace
{
namespace style = corvane::ui::control_style;
namespace palette = corvane::ui::control_palette;

// A box inside a chain of scaled parents, as the main component is drawn scaled as a whole.
struct ScaledBox
{
    juce::Component outer, inner;
    juce::ComboBox box;

    // The transforms go on the parents, so the box keeps its own 120-unit width and its given
    // height at whatever scale it appears. Item 2 is selected silently, and the popup options must
    // later name it as the selected id.
    ScaledBox (juce::AffineTransform outerTransform, juce::AffineTransform innerTransform, int boxHeight = 24)
    {
        outer.setSize (400, 300);
        inner.setSize (400, 300);
        outer.addAndMakeVisible (inner);
        inner.addAndMakeVisible (box);
        box.addItem ("Piano", 1);
        box.addItem ("Strings", 2);
        box.setSelectedId (2, juce::dontSendNotification);
        box.setBounds (10, 10, 120, boxHeight);
        outer.setTransform (outerTransform);
        inner.setTransform (innerTransform);
    }

    // JUCE expects no component to be using a look when that look is destroyed. The tests declare
    // the look before the ScaledBox, so it is still alive when the box lets go of it here.
    ~ScaledBox() { box.setLookAndFeel (nullptr); }

    // Relies on the text label being the box's first child. JUCE builds a new label when the box's
    // look changes, so fetch it after the look is set and don't keep the reference across a
    // change.
    juce::Label& label() { return *dynamic_cast<juce::Label*> (box.getChildComponent (0)); }
};

// A transform counts as the square root of its area factor without the sign: the mirrored case has
// -2 * 2 = -4, which gives 2. The result is held between 0.25 and 8, so 6 * 6 = 36 comes out as 8.
TEST (ComponentOnScreenScale, MultipliesTheScalesOfTheComponentAndItsParents)
{
    using juce::AffineTransform;

    const struct
    {
        const char* what;
        AffineTransform outer, inner;
        float expected;
    } cases[] = {
        { "no transform", {}, {}, 1.0f },
        { "half", AffineTransform::scale (0.5f), {}, 0.5f },
        { "nested", AffineTransform::scale (2.0f), AffineTransform::scale (1.5f), 3.0f },
        { "translation only", AffineTransform::translation (40, 30), {}, 1.0f },
        { "non-uniform: sqrt of the area factor", AffineTransform::scale (2.0f, 0.5f), {}, 1.0f },
        { "rotation keeps the scale", AffineTransform::rotation (0.7f).scaled (2.0f), {}, 2.0f },
        { "mirrored", AffineTransform::scale (-2.0f, 2.0f), {}, 2.0f },
        { "above 8", AffineTransform::scale (12.0f), {}, 8.0f },
        { "below 0.25", AffineTransform::scale (0.1f), {}, 0.25f },
        { "product kept within range", AffineTransform::scale (6.0f), AffineTransform::scale (6.0f), 8.0f },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        ScaledBox b (c.outer, c.inner);
        EXPECT_NEAR (corvane::ui::getOnScreenScale (b.box), c.expected, 1.0e-5f);
    }
}

// The expected rows are 24 times the scale but at least 22, and the popup font is the combo font
// times the scale, held between 10 and 40. At scale 2 that gives 48 and 13 * 2 = 26; at 12, taken
// as 8, it gives 192 and 12 * 8 = 96, cut to 40.
TEST (PanelComboBoxLookAndFeel, PopupOptionsFollowTheBoxsOnScreenSize)
{
    using juce::AffineTransform;

    const struct
    {
        const char* what;
        float scale;
        float comboFontHeight;
        int itemHeight;
        float popupFont;
    } cases[] = {
        { "half size: both at their minimum", 0.5f, 12, 22, 10 },
        { "double size", 2.0f, 13, 48, 26 },
        { "12 is treated as 8", 12.0f, 12, 192, 40 },
        { "0.1 is treated as 0.25", 0.1f, 12, 22, 10 },
        { "unscaled", 1.0f, 12, 24, 12 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        PanelComboBoxLookAndFeel look;
        ScaledBox b (AffineTransform::scale (c.scale), {});
        style::prepareDialogComboBox (b.box, look, c.comboFontHeight);

        // No options have been asked for yet, so the look has no scaled popup height and answers
        // with the unscaled combo font height.
        EXPECT_FLOAT_EQ (look.getPopupMenuFont().getHeight(), c.comboFontHeight) << "before any popup";

        // This call has a side effect the checks below depend on: it stores the popup font height
        // for this box, which getPopupMenuFont then returns.
        const auto options = look.getOptionsForComboBoxPopupMenu (b.box, b.label());
        EXPECT_EQ (options.getStandardItemHeight(), c.itemHeight);
        EXPECT_FLOAT_EQ (look.popupFontHeight, c.popupFont);
        EXPECT_FLOAT_EQ (look.getPopupMenuFont().getHeight(), c.popupFont);

        // The rest are JUCE's standard combo-box options.
        EXPECT_EQ (options.getTargetComponent(), &b.box);
        // The width stays in the box's own units, so it is 120 in all the cases, unlike the row
        // height.
        EXPECT_EQ (options.getMinimumWidth(), 120);
        EXPECT_EQ (options.getMaximumNumColumns(), 1);
        EXPECT_EQ (options.getItemThatMustBeVisible(), 2);
        EXPECT_EQ (options.getInitiallySelectedItemId(), 2);
    }
}

// The look holds a single popup font height, so each options call has to replace what the previous
// box left there.
TEST (PanelComboBoxLookAndFeel, OneLookServesBoxesAtDifferentScales)
{
    PanelComboBoxLookAndFeel look;
    ScaledBox small (juce::AffineTransform::scale (0.5f), {});
    ScaledBox large (juce::AffineTransform::scale (2.0f), {});
    style::prepareDialogComboBox (small.box, look, 13.0f);
    style::prepareDialogComboBox (large.box, look, 13.0f);

    EXPECT_EQ (look.getOptionsForComboBoxPopupMenu (large.box, large.label()).getStandardItemHeight(), 48);
    EXPECT_FLOAT_EQ (look.popupFontHeight, 26.0f);

    // The large box left 26 behind. The small one works out at 13 * 0.5 = 6.5 and must bring the
    // height down to the minimum of 10.
    EXPECT_EQ (look.getOptionsForComboBoxPopupMenu (small.box, small.label()).getStandardItemHeight(), 22);
    EXPECT_FLOAT_EQ (look.popupFontHeight, 10.0f);
}

TEST (PanelComboBoxLookAndFeel, OrdinaryBoxesKeepTheBasePlacement)
{
    PanelComboBoxLookAndFeel look;
    ScaledBox b ({}, {});
    style::prepareDialogComboBox (b.box, look, 15.0f);

    // For the 120 by 24 box the label is 30 narrower and 2 lower than the box, starting one unit
    // in from the top left.
    EXPECT_EQ (b.label().getBounds(), juce::Rectangle<int> (1, 1, 90, 22));
    EXPECT_FLOAT_EQ (b.label().getFont().getHeight(), 15.0f);
    EXPECT_EQ (look.getComboBoxFont (b.box).getHeight(), 15.0f);
    EXPECT_FALSE (look.getComboBoxFont (b.box).isBold());
}

TEST (ComboBoxLookAndFeel, BaseSettings)
{
    // The colour passed in is expected back as the highlighted row's background.
    vostrel::ui::ComboBoxLookAndFeel look (juce::Colour (0xff3080ffu));

    EXPECT_EQ (look.findColour (juce::PopupMenu::backgroundColourId).getARGB(), 0xf2141414u);
    EXPECT_EQ (look.findColour (juce::PopupMenu::textColourId).getARGB(), 0xccffffffu);
    EXPECT_EQ (look.findColour (juce::PopupMenu::highlightedBackgroundColourId).getARGB(), 0xff3080ffu);
    EXPECT_EQ (look.findColour (juce::PopupMenu::highlightedTextColourId).getARGB(), 0xff000000u);

    EXPECT_EQ (look.getMenuWindowFlags(), juce::ComponentPeer::windowIsSemiTransparent);
    EXPECT_EQ (look.getPopupMenuBorderSize(), 0);
    EXPECT_FLOAT_EQ (look.comboFontHeight, 12.0f);
    EXPECT_FLOAT_EQ (look.popupFontScale, 0.85f);
    // 12 * 0.85 = 10.2: the base look derives its popup font from the combo font height, with no
    // on-screen scale involved.
    EXPECT_FLOAT_EQ (look.getPopupMenuFont().getHeight(), 10.2f);

    // The height is worked out at the time of the call, so changing the field is enough. 60 * 0.85
    // = 51 is cut to 40, and 8 * 0.85 = 6.8 is raised to 8, a lower minimum than the panel look's
    // 10.
    look.comboFontHeight = 60.0f;
    EXPECT_FLOAT_EQ (look.getPopupMenuFont().getHeight(), 40.0f);
    look.comboFontHeight = 8.0f;
    EXPECT_FLOAT_EQ (look.getPopupMenuFont().getHeight(), 8.0f);

    // The panel look keeps the base's window flags and border.
    PanelComboBoxLookAndFeel panel;
    EXPECT_EQ (panel.getMenuWindowFlags(), juce::ComponentPeer::windowIsSemiTransparent);
    EXPECT_EQ (panel.getPopupMenuBorderSize(), 0);
    EXPECT_EQ (panel.accent.getARGB(), 0xffc88c46u);
    // Zero means that no popup options have been requested from this look yet.
    EXPECT_FLOAT_EQ (panel.popupFontHeight, 0.0f);
}

// The centre uses integer halves: 91 + 29 / 2 = 105, and a 7 by 5 area gives 3, 2. The first case
// is the strip right of the label above, which ends at 1 + 90 = 91 and leaves 29 of 120.
TEST (ComboBoxLookAndFeel, ArrowGeometry)
{
    const struct
    {
        int x, y, w, h;
        float cx, cy;
    } cases[] = {
        { 91, 0, 29, 24, 105, 12 },
        { 0, 0, 7, 5, 3, 2 }, // halves round toward zero
        { 10, 4, 20, 10, 20, 9 },
    };

    for (const auto& c : cases)
    {
        const auto bounds = vostrel::ui::ComboBoxLookAndFeel::makeComboBoxArrow (c.x, c.y, c.w, c.h).getBounds();
        // The arrow reaches 1.125 above the centre and 2.25 below it. These values are exact in
        // binary, so plain equality works.
        EXPECT_EQ (bounds, juce::Rectangle<float> (c.cx - 3.5f, c.cy - 1.125f, 7.0f, 3.375f));
    }
}

// Opens a real popup from a box and looks at the menu window JUCE builds with the look.
TEST (PanelComboBoxLookAndFeel, RealPopupIsDrawnByTheLook)
{
    // Declared first so that it is destroyed last, after the box and window that draw with it.
    PanelComboBoxLookAndFeel look;
    juce::Component window;
    window.setSize (300, 200);
    juce::ComboBox box;
    box.addItem ("Piano", 1);
    box.addItem ("Strings", 2);
    box.addItem ("Brass", 3);
    box.setSelectedId (2, juce::dontSendNotification);
    window.addAndMakeVisible (box);
    style::prepareDialogComboBox (box, look, 13.0f);
    box.setBounds (20, 20, 160, 24);
    window.addToDesktop (0);
    window.setVisible (true);

    // Used only in the failure message, to tell whether showPopup added a desktop component.
    const auto before = juce::Desktop::getInstance().getNumComponents();
    box.showPopup();

    // The menu is a desktop window of its own, not a child of the box, so it is looked up by the
    // name JUCE gives it. No messages are pumped first: the window must exist once showPopup
    // returns.
    juce::Component* menu = nullptr;
    for (int i = 0; i < juce::Desktop::getInstance().getNumComponents(); ++i)
        if (auto* c = juce::Desktop::getInstance().getComponent (i); c != &window && c->getName() == "menu")
            menu = c;

    ASSERT_NE (menu, nullptr) << "no popup window among " << juce::Desktop::getInstance().getNumComponents()
                              << " desktop components (" << before << " before)";

    ASSERT_NE (menu->getPeer(), nullptr);
    // JUCE drops the semi-transparent flag where the display cannot show it
    // (Xvfb has no compositor), so only the missing shadow is checked here.
    EXPECT_EQ (menu->getPeer()->getStyleFlags() & juce::ComponentPeer::windowHasDropShadow, 0);

    // One child per item, each as high as the options say (24 at scale 1).
    std::vector<juce::Rectangle<int>> rows;
    // Rows keep the order of the children, so index 1 stands for Strings, the selected item.
    for (auto* child : menu->getChildren())
        if (child->getHeight() > 0 && child->isVisible())
            rows.push_back (child->getBounds());

    ASSERT_EQ (rows.size(), 3u);

    for (const auto& row : rows)
        EXPECT_EQ (row.getHeight(), 24);

    // At scale 1 a snapshot pixel equals a menu unit, so the row bounds can be used directly as
    // pixel positions.
    const auto snapshot = menu->createComponentSnapshot (menu->getLocalBounds(), true, 1.0f);
    look_test::Gallery gallery ("popup-menu-real");
    gallery.add ("opened from a box, Strings ticked", snapshot);
    gallery.write();

    // The ticked item (the box's selection) is lit; the others are not.
    for (size_t i = 0; i < rows.size(); ++i)
    {
        // Sampled 8 pixels in from the row's left edge, at mid height. A lit row may be off by 1
        // per channel, while an unlit one must differ by more than 60 in at least one channel.
        const auto pixel = snapshot.getPixelAt (rows[i].getX() + 8, rows[i].getCentreY());
        if (i == 1)
            EXPECT_TRUE (look_test::coloursNear (pixel, palette::accent, 1)) << "row " << i;
        else
            EXPECT_GT (look_test::channelDistance (pixel, palette::accent), 60) << "row " << i;
    }

    // The menu window uses the box's look until it is gone.
    EXPECT_TRUE (popup_menu_waits::dismissAllMenus());
    box.setLookAndFeel (nullptr);
}
} // namespace
