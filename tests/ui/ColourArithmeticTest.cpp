// Table-driven tests of the colour, alpha and size arithmetic of the looks.

#include "ui/CorvaneControlPalette.h"
#include "ui/CorvaneControlStyle.h"
#include "ui/CorvaneDialogStyle.h"
#include "ui/PanelComboBoxLookAndFeel.h"
#include "ui/vostrel/ColourArithmetic.h"
#include "ui/vostrel/PresetButtonLookAndFeel.h"

#include <gtest/gtest.h>

#include <iomanip>
#include <sstream>

namespace
{
// Colours are compared as text, so a failed check prints both values as ARGB hex. The width of 8
// with zero fill keeps the alpha digits when alpha is 0: 0x00ffffff does not shrink to 0xffffff.
// The width applies to the next insertion alone, so it has to come right before the value.
std::string argb (juce::Colour c)
{
    std::ostringstream s;
    s << "0x" << std::hex << std::setw (8) << std::setfill ('0') << c.getARGB();
    return s.str();
}

// Wraps the expected value in a Colour, so a table can hold plain ARGB numbers. The macro ends
// without a semicolon, which lets a caller stream extra text after it, as CogColour does.
#define EXPECT_ARGB(actual, expected) EXPECT_EQ (argb (actual), argb (juce::Colour (expected)))

TEST (ColourArithmetic, AlphaScaledRoundsAndClamps)
{
    // Only alpha may change; red, green and blue pass through. Worked example: 0xd1 is 209, and
    // 209 x 0.35 = 73.15 gives 73, or 0x49. The factor 2.0 would give 418 and has to stop at 255
    // instead of wrapping round in the byte.
    const struct
    {
        juce::uint32 colour;
        float factor;
        juce::uint32 expected;
    } cases[] = {
        { 0xd1ffffff, 0.5f, 0x68ffffff },  // 104.5: ties go to even, as JUCE rounds
        { 0xebffffff, 0.5f, 0x76ffffff },  // 117.5 -> 118
        { 0xffc88c46, 0.5f, 0x80c88c46 },  // 127.5 -> 128, colour channels kept
        { 0x57ffffff, 0.5f, 0x2cffffff },  // 43.5 -> 44
        { 0xeb000000, 0.35f, 0x52000000 }, // 82.25
        { 0xd1ffffff, 0.35f, 0x49ffffff }, // 73.15
        { 0xff40a0ff, 0.35f, 0x5940a0ff }, // 89.25
        { 0xd1ffffff, 2.0f, 0xffffffff },  // kept at 255
        { 0xd1ffffff, 0.0f, 0x00ffffff },
        { 0xd1ffffff, -1.0f, 0x00ffffff }, // a negative factor counts as 0
        { 0x00ffffff, 0.5f, 0x00ffffff },
    };

    for (const auto& c : cases)
    {
        // All rows share one assertion line, so the trace is what tells which colour and factor
        // failed.
        SCOPED_TRACE (argb (juce::Colour (c.colour)) + " x " + std::to_string (c.factor));
        EXPECT_ARGB (vostrel::ui::withAlphaScaled (juce::Colour (c.colour), c.factor), c.expected);
    }

    // Halving has to agree with a factor of 0.5, including the tie: 209 / 2 = 104.5 goes to 104,
    // not 105.
    EXPECT_ARGB (vostrel::ui::withAlphaHalved (juce::Colour (0xd1ffffffu)), 0x68ffffffu);
}

TEST (ColourArithmetic, PresetButtonTextColour)
{
    // The two colours differ in alpha alone, so a mix-up of on and off shows up in the result.
    const juce::Colour off (0xd1ffffffu), on (0xebffffffu);

    const struct
    {
        // The toggle state picks the colour first, then a disabled button halves its alpha: 209
        // becomes 104 (0x68) and 235 becomes 118 (0x76).
        bool toggledOn, enabled;
        juce::uint32 expected;
    } cases[] = {
        { false, true, 0xd1ffffff },
        { true, true, 0xebffffff },
        { false, false, 0x68ffffff },
        { true, false, 0x76ffffff },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (testing::Message() << "on " << c.toggledOn << " enabled " << c.enabled);
        EXPECT_ARGB (vostrel::ui::PresetButtonLookAndFeel::textColour (off, on, c.toggledOn, c.enabled), c.expected);
    }
}

TEST (ColourArithmetic, DialogButtonFaceTurnsToTheAccentOnlyWhenEnabledPressedAndVisible)
{
    using Look = corvane::ui::dialog_style::DialogButtonLookAndFeel;
    const juce::Colour face (0xff1e1e1eu), accent (0xffc88c46u);

    const struct
    {
        // The accent varies by row because its alpha takes part in the decision. A fully
        // transparent accent leaves the face as it is even when pressed, while an alpha of 1
        // already counts as visible and is returned unchanged, not blended with the face.
        juce::Colour accent;
        bool enabled, pressed;
        juce::Colour expected;
    } cases[] = {
        { accent, true, true, accent },
        { accent, true, false, face },
        { accent, false, true, face },
        { juce::Colours::transparentBlack, true, true, face },
        { accent.withAlpha ((juce::uint8) 1), true, true, accent.withAlpha ((juce::uint8) 1) },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (testing::Message() << argb (c.accent) << " enabled " << c.enabled << " pressed " << c.pressed);
        // The expected value is a Colour here, and the macro builds a Colour from its argument,
        // hence the conversion back to a number.
        EXPECT_ARGB (Look::faceColour (face, c.accent, c.enabled, c.pressed), c.expected.getARGB());
    }
}

TEST (ColourArithmetic, DialogButtonTextColour)
{
    using Look = corvane::ui::dialog_style::DialogButtonLookAndFeel;
    // The colours for off, on and accent differ in their channels, so each row shows which one was
    // chosen, not just which alpha.
    const juce::Colour off (0xd1ffffffu), on (0xffc0c0c0u), accent (0xffc88c46u);
    const auto transparent = juce::Colours::transparentBlack;

    const struct
    {
        juce::Colour accent;
        // Disabled is decided before pressed, and the toggle state still picks the base colour: a
        // switched-on, disabled button gives 0xc0c0c0 with 255 x 0.5 = 127.5 rounded to 128, or
        // 0x80. With a transparent accent a press has no effect on the text, which matches the
        // rule for the button face.
        bool toggledOn, enabled, pressed;
        juce::uint32 expected;
    } cases[] = {
        { accent, false, true, false, 0xd1ffffff },
        { accent, true, true, false, 0xffc0c0c0 },
        { accent, false, false, false, 0x68ffffff },
        { accent, false, false, true, 0x68ffffff }, // disabled wins over pressed
        { accent, true, false, true, 0x80c0c0c0 },
        { transparent, false, true, true, 0xd1ffffff },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (testing::Message() << argb (c.accent) << " on " << c.toggledOn << " enabled " << c.enabled
                                         << " pressed " << c.pressed);
        EXPECT_ARGB (Look::textColour (off, on, c.accent, c.toggledOn, c.enabled, c.pressed), c.expected);
    }

    // Pressed with a visible accent: the accent's contrasting colour at 0.95 with
    // alpha 0xeb; near-black over the light control accent, near-white over a dark one.
    const struct
    {
        juce::Colour accent;
        bool nearBlack;
    } pressedCases[] = {
        { accent, true },
        { juce::Colour (0xff203040u), false },
    };

    // Toggled off, enabled and pressed in both rows; only the brightness of the accent decides
    // between dark and light text.
    for (const auto& c : pressedCases)
    {
        SCOPED_TRACE (argb (c.accent));
        const auto text = Look::textColour (off, on, c.accent, false, true, true);
        EXPECT_EQ (text.getAlpha(), 0xeb);
        // The channels are held against pure black or white with a margin of 16, because a
        // contrast of 0.95 lets about 5 percent of the accent through. For the light accent, red
        // 200 leaves about 10; for the dark one, red 32 ends near 244, which is 11 short of 255.
        const auto extreme = c.nearBlack ? 0 : 255;

        for (const int channel : { (int) text.getRed(), (int) text.getGreen(), (int) text.getBlue() })
            EXPECT_LE (std::abs (channel - extreme), 16) << argb (text);
    }
}

TEST (ColourArithmetic, AccentFrameColours)
{
    using Look = corvane::ui::control_style::AccentFrameToggleButtonLookAndFeel;

    const struct
    {
        // Switched on, the outline is the accent itself and the bevel is the accent at alpha 0x61.
        // Switched off, the accent passed in must be ignored: the row expects the same two values
        // that the ControlPalette test lists for the frame outline and bevel.
        bool on;
        juce::Colour accent;
        juce::uint32 outline, bevel;
    } cases[] = {
        { true, juce::Colour (0xffc88c46u), 0xffc88c46, 0x61c88c46 },
        { true, juce::Colour (0xff3080ffu), 0xff3080ff, 0x613080ff },
        { false, juce::Colour (0xffc88c46u), 0xff050505, 0xcc464646 },
    };

    for (const auto& c : cases)
    {
        const auto [outline, bevel] = Look::frameColours (c.on, c.accent);
        EXPECT_ARGB (outline, c.outline);
        EXPECT_ARGB (bevel, c.bevel);
    }
}

TEST (ColourArithmetic, PopupItemTextColour)
{
    // Opaque, so the inactive row shows the scaling plainly: 255 x 0.35 = 89.25 gives 0x59.
    const juce::Colour own (0xff40a0ffu);

    const struct
    {
        const char* what;
        bool lit, active;
        // Null means that the item has no colour of its own. A lit row ignores the pointer, since
        // its text must stand out against the accent fill. Inactive items scale the chosen
        // colour's alpha by 0.35, as in 235 x 0.35 = 82.25, or 0x52.
        const juce::Colour* itemColour;
        juce::uint32 expected;
    } cases[] = {
        { "plain", false, true, nullptr, 0xd1ffffff },
        { "plain inactive", false, false, nullptr, 0x49ffffff },
        { "lit", true, true, nullptr, 0xeb000000 },
        { "lit inactive", true, false, nullptr, 0x52000000 },
        { "own colour", false, true, &own, 0xff40a0ff },
        { "own colour inactive", false, false, &own, 0x5940a0ff },
        { "lit ignores own colour", true, true, &own, 0xeb000000 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        EXPECT_ARGB (PanelComboBoxLookAndFeel::popupItemTextColour (c.lit, c.active, c.itemColour), c.expected);
    }
}

TEST (ColourArithmetic, CogColour)
{
    const struct
    {
        // Selection matters only while the box is enabled; both disabled rows expect the same
        // faint white. The PluginPickerCog gallery test repeats these colours as literals, so a
        // change here has to be made there too.
        bool enabled, selected;
        juce::uint32 expected;
    } cases[] = {
        { true, true, 0xebb65268 },
        { true, false, 0x42ffffff },
        { false, true, 0x38ffffff },
        { false, false, 0x38ffffff },
    };

    for (const auto& c : cases)
        EXPECT_ARGB (PanelComboBoxLookAndFeel::cogColour (c.enabled, c.selected), c.expected)
            << "enabled " << c.enabled << " selected " << c.selected;
}

TEST (ColourArithmetic, ControlPalette)
{
    namespace p = corvane::ui::control_palette;

    // The gallery tests compare pixels with the palette constants themselves and would follow a
    // changed constant without failing. The literal numbers here are what pins the values.
    const struct
    {
        const char* role;
        juce::Colour actual;
        juce::uint32 expected;
    } cases[] = {
        { "accent", p::accent, 0xffc88c46 },
        { "face", p::face, 0xff1e1e1e },
        { "combo background", p::comboBackground, 0xff181818 },
        { "unselected toggle face", p::unselectedToggleFace, 0xff161616 },
        { "frame outline", p::frameOutline, 0xff050505 },
        { "frame bevel", p::frameBevel, 0xcc464646 },
        { "popup frame outline", p::popupFrameOutline, 0xff0f0f0f },
        { "popup background", p::popupBackground, 0xf2181818 },
        { "normal text", p::normalText(), 0xd1ffffff },
        { "switched-on text", p::switchedOnText(), 0xebffffff },
        { "disabled toggle text", p::whiteAt (p::disabledToggleTextAlpha), 0x57ffffff },
        { "switched-off settings text", p::whiteAt (p::switchedOffSettingsTextAlpha), 0x73ffffff },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.role);
        EXPECT_ARGB (c.actual, c.expected);
    }
}

TEST (SizeArithmetic, PresetButtonFontHeight)
{
    const struct
    {
        // The height is 0.55 of the button's, held between 8 and 40. A height of 28 gives 15.4,
        // while 10 would give 5.5 and is raised to 8. The limit starts to bite at 73, where 40.15
        // is cut to 40; 72 would still give 39.6.
        int buttonHeight;
        float expected;
    } cases[] = { { 20, 11.0f }, { 10, 8.0f }, { 100, 40.0f }, { 0, 8.0f }, { 28, 15.4f }, { 73, 40.0f } };

    for (const auto& c : cases)
        EXPECT_FLOAT_EQ (vostrel::ui::PresetButtonLookAndFeel::fontHeightForButtonHeight (c.buttonHeight), c.expected)
            << "height " << c.buttonHeight;
}

TEST (SizeArithmetic, PopupFontAndItemHeightFollowTheOnScreenScale)
{
    const struct
    {
        // Both results multiply by the scale, but their limits differ. The font stays within 10 to
        // 40, so 12 x 0.5 = 6 becomes 10. The row height has a minimum of 22 and no upper limit in
        // these rows: 24 x 8 gives 192 while the font has already stopped at 40.
        float comboFontHeight;
        int boxHeight;
        float scale;
        float fontHeight;
        int itemHeight;
    } cases[] = {
        { 12, 24, 0.5f, 10, 22 }, // both at their minimum
        { 13, 24, 2.0f, 26, 48 },
        { 12, 24, 8.0f, 40, 192 }, // font at its maximum
        { 12, 24, 1.0f, 12, 24 },
        { 12, 24, 0.25f, 10, 22 },
        { 12, 30, 1.1f, 13.2f, 33 },
        { 12, 0, 2.0f, 24, 22 }, // a box without height counts as 1 high
        { 40, 20, 3.0f, 40, 60 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (testing::Message() << "font " << c.comboFontHeight << " box " << c.boxHeight << " scale " << c.scale);
        EXPECT_FLOAT_EQ (PanelComboBoxLookAndFeel::popupFontHeightForScale (c.comboFontHeight, c.scale), c.fontHeight);
        EXPECT_EQ (PanelComboBoxLookAndFeel::popupItemHeightForScale (c.boxHeight, c.scale), c.itemHeight);
    }
}

TEST (SizeArithmetic, CogGeometry)
{
    const struct
    {
        int width, height;
        // The centre lies 17 in from the right edge and at half the height, kept as a fraction: 11
        // high gives 5.5. The size is the height less 4, up to 14, and the diameter follows from
        // it. The radii scale with the diameter: 11 gives an outer radius of 5.5 and an inner one
        // of 5.5 x 0.44 = 2.42. The stroke stays at 1.15 throughout.
        float cx, cy, s, d, outer, inner, stroke, dot;
    } cases[] = {
        { 80, 24, 63, 12, 14, 11, 5.5f, 2.42f, 1.15f, 1.1f },
        { 200, 40, 183, 20, 14, 11, 5.5f, 2.42f, 1.15f, 1.1f },
        { 60, 10, 43, 5, 6, 8, 4, 1.76f, 1.15f, 0.8f }, // d never below 8
        { 60, 11, 43, 5.5f, 7, 8, 4, 1.76f, 1.15f, 0.8f },
        { 60, 17, 43, 8.5f, 13, 10, 5, 2.2f, 1.15f, 1.0f },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (testing::Message() << c.width << " x " << c.height);
        const auto cog = PanelComboBoxLookAndFeel::getCogGeometry (c.width, c.height);
        EXPECT_FLOAT_EQ (cog.centreX, c.cx);
        EXPECT_FLOAT_EQ (cog.centreY, c.cy);
        EXPECT_FLOAT_EQ (cog.size, c.s);
        EXPECT_FLOAT_EQ (cog.diameter, c.d);
        EXPECT_FLOAT_EQ (cog.outerRadius, c.outer);
        EXPECT_FLOAT_EQ (cog.innerRadius, c.inner);
        EXPECT_FLOAT_EQ (cog.strokeThickness, c.stroke);
        EXPECT_FLOAT_EQ (cog.dotRadius, c.dot);
    }
}

TEST (SizeArithmetic, PluginPickerLabel)
{
    const struct
    {
        // The font is the smaller of the combo's own height and 0.62 of the box height, then held
        // between 6 and 40. In a box 24 high, 12 stays 12 but 20 is cut to 14.88; in one 8 high,
        // 4.96 is raised to 6.
        float comboFontHeight;
        int width, height;
        // One unit is left free at the top, bottom and left, and 29 at the right for the cog: 80
        // wide gives 80 - 30 = 50. A box 20 wide would come out at -10, so the width is raised to
        // 1.
        juce::Rectangle<int> bounds;
        float fontHeight;
    } cases[] = {
        { 12, 80, 24, { 1, 1, 50, 22 }, 12 },
        { 20, 80, 24, { 1, 1, 50, 22 }, 14.88f },
        { 12, 20, 8, { 1, 1, 1, 6 }, 6 }, // label at least 1 wide; font at least 6
        { 50, 300, 100, { 1, 1, 270, 98 }, 40 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (testing::Message() << c.width << " x " << c.height);
        EXPECT_EQ (PanelComboBoxLookAndFeel::pluginPickerLabelBounds (c.width, c.height), c.bounds);
        EXPECT_FLOAT_EQ (PanelComboBoxLookAndFeel::pluginPickerFontHeight (c.comboFontHeight, c.height), c.fontHeight);
    }
}
} // namespace
