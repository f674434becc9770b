// Renders every button look in its states (normal, hover, down, disabled,
// ticked), checks the colours at chosen pixels and writes the sheets to the
// build folder's test output (ui-gallery/*.png).

#include "ui/LookTestImages.h"

#include "ui/CorvaneControlStyle.h"
#include "ui/CorvaneDialogStyle.h"
#include "ui/vostrel/PresetButtonLookAndFeel.h"
#include "ui/vostrel/Theme.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>

namespace
{
using namespace look_test;
namespace style = corvane::ui::control_style;
namespace palette = corvane::ui::control_palette;
using corvane::ui::dialog_style::DialogButtonLookAndFeel;

// Gives white at the given alpha byte. The expected text colours below stay translucent and are
// blended over the face only when compared, so one value serves for faces of different colours.
const auto white = [] (juce::uint8 alpha)
{ return juce::Colours::white.withAlpha (alpha); };

// A button in a parent, so a state can also come from a disabled parent.
struct ButtonUnderTest
{
    // Declared before the button, so it is destroyed after it: the button takes itself out of a
    // parent that is still alive.
    juce::Component parent;
    juce::TextButton button;

    // The tests that go through a prepare function mostly pass an empty text here and give the
    // label to that call instead.
    ButtonUnderTest (int width, int height, const juce::String& text)
    {
        parent.setSize (width, height);
        button.setBounds (0, 0, width, height);
        button.setButtonText (text);
        parent.addAndMakeVisible (button);
    }

    // Takes the look off before the button goes. The looks are locals declared ahead of the
    // button, so by the time a look is destroyed no button refers to it any more.
    ~ButtonUnderTest() { button.setLookAndFeel (nullptr); }

    // Draws the button alone, not its parent. The parent still counts, as a JUCE button is enabled
    // only while its parents are.
    juce::Image render() { return renderComponent (button); }
};

// The frame pixels of a 96-by-28 framed button (face at the half-unit inset).
struct FrameProbe
{
    // The face and outline are compared as they stand, while the bevel is a translucent colour
    // that is first blended over the face.
    juce::Colour face, outline, bevel;
};

// The points hold only for a button of 96 by 28 units: 92.5 is 96 - 3.5 and 24.5 is 28 - 3.5. The
// two face points sit in opposite corners, away from a centred label, so text cannot disturb them.
void expectFramedButton (const juce::Image& image, const FrameProbe& expected)
{
    EXPECT_TRUE (coloursNear (pixelAt (image, 3.5f, 24.5f), expected.face, 1)) << "face";
    EXPECT_TRUE (coloursNear (pixelAt (image, 92.5f, 3.5f), expected.face, 1)) << "face";
    EXPECT_TRUE (coloursNear (pixelAt (image, 1, 14), expected.outline, 1)) << "left outline";
    EXPECT_TRUE (coloursNear (pixelAt (image, 95, 14), expected.outline, 1)) << "right outline";
    EXPECT_TRUE (coloursNear (pixelAt (image, 48, 27), expected.outline, 1)) << "bottom outline";
    // The bevel lies on top of the face, so the expected colour is the blend of both. Blending
    // rounds, hence a tolerance of 2 where the plain colours get 1.
    EXPECT_TRUE (coloursNear (pixelAt (image, 2.5f, 14, -1), over (expected.face, expected.bevel), 2)) << "left bevel";
    EXPECT_TRUE (coloursNear (pixelAt (image, 48, 2.5f, 0, -1), over (expected.face, expected.bevel), 2)) << "top bevel";
    // A tolerance of 0: the corner pixel must still be the bare backdrop, with no trace of the
    // outline.
    EXPECT_TRUE (coloursNear (pixelAt (image, 0, 0), backdrop, 0)) << "outside the half-unit inset";
}

// Takes the pixel in the area that differs most from the face as the solid core of a letter, since
// the edges of letters are mixed with the face. The area must therefore keep clear of the outline
// and bevel, which would otherwise be picked instead of the text.
void expectText (const juce::Image& image, juce::Rectangle<float> textArea, juce::Colour face, juce::Colour text)
{
    EXPECT_TRUE (coloursNear (mostDistinctPixel (image, textArea, face), over (face, text), 3)) << "text";
}

// Rows of ink (pixels far from the face) inside an area, in units.
float inkHeight (const juce::Image& image, juce::Rectangle<float> areaUnits, juce::Colour face)
{
    // From units to image pixels; the result is divided by the same scale, so callers deal in
    // units alone.
    const auto area = (areaUnits * renderScale).toNearestInt();
    // -1 means that no row with ink has been met yet.
    int first = -1, last = -1;

    // Scans row by row and leaves a row at its first ink pixel. The first such row is kept and the
    // last one moves down, so ink in rows 10 to 19 gives 10 rows, divided by the scale. The
    // distance of 60 leaves out faint edge pixels, which would make the letters look taller.
    for (int y = area.getY(); y < area.getBottom(); ++y)
        for (int x = area.getX(); x < area.getRight(); ++x)
            if (channelDistance (image.getPixelAt (x, y), face) > 60)
            {
                if (first < 0)
                    first = y;
                last = y;
                break;
            }

    // The span counts both end rows and any empty rows between them. An area without ink gives 0
    // and not a height of one row.
    return first < 0 ? 0.0f : (float) (last - first + 1) / renderScale;
}

// Measures the outline of a bold "H" instead of using font metrics, because the font height also
// covers space above and below capitals. Only the height of the bounds is used, so the baseline at
// 0 does not matter. It matches the ink of the label "HI", whose letters are both plain capitals.
float capHeight (float fontHeight)
{
    juce::GlyphArrangement glyphs;
    glyphs.addLineOfText (juce::Font (fontHeight, juce::Font::bold), "H", 0, 0);
    juce::Path outline;
    glyphs.createPath (outline);
    return outline.getBounds().getHeight();
}

// Each cell gets a fresh button with the common preparation, then its own setup, and is drawn once
// for both the sheet and the pixel checks. The outline and bevel are expected to be the same in
// every cell; only the face and text vary.
TEST (ButtonLookGallery, DialogButton)
{
    DialogButtonLookAndFeel look;
    // A second look, because its accent is overwritten below. Doing that to the shared look would
    // change the pressed cells as well.
    DialogButtonLookAndFeel transparentLook;
    Gallery gallery ("dialog-button");

    const juce::Colour face (0xff1e1e1eu);
    const juce::Colour stateOn (0xff2e4a36u);
    const juce::Rectangle<float> textArea (8, 4, 80, 20);
    // The text on a pressed button is derived from the accent it lies on, not from white.
    const auto pressedText = palette::accent.contrasting (0.95f).withAlpha ((juce::uint8) 0xeb);

    struct Cell
    {
        const char* caption;
        // Runs after the common preparation, so whatever it sets replaces that, including the look
        // and the label.
        std::function<void (ButtonUnderTest&)> setup;
        juce::Colour face, text;
    };

    // Disabled text is expected at half the normal alpha: 0xd1 is 209 and 0x68 is 104. A disabled
    // parent must give the same result as a disabled button.
    const Cell cells[] = {
        { "normal", [] (ButtonUnderTest&) {}, face, white (0xd1) },
        { "hover", [] (ButtonUnderTest& b)
          { b.button.setState (juce::Button::buttonOver); },
          face, white (0xd1) },
        { "down", [] (ButtonUnderTest& b)
          { b.button.setState (juce::Button::buttonDown); },
          palette::accent, pressedText },
        { "disabled", [] (ButtonUnderTest& b)
          { b.button.setEnabled (false); },
          face, white (0x68) },
        { "disabled down",
          [] (ButtonUnderTest& b)
          {
              // Disabling comes first, because a JUCE button works out its state afresh when its
              // enablement changes and would drop a down state set earlier. The expected face
              // shows that disabled wins over pressed.
              b.button.setEnabled (false);
              b.button.setState (juce::Button::buttonDown);
          },
          face, white (0x68) },
        { "parent disabled", [] (ButtonUnderTest& b)
          { b.parent.setEnabled (false); },
          face, white (0x68) },
        { "ticked",
          [&] (ButtonUnderTest& b)
          {
              // Prepares the button a second time, now with a face of its own for the ticked
              // state. The text keeps its normal colour, unlike on a pressed button.
              style::prepareDialogStateButton (b.button, look, "Cancel", true, stateOn);
              b.button.setToggleState (true, juce::dontSendNotification);
          },
          stateOn, white (0xd1) },
        { "transparent accent, down",
          [&] (ButtonUnderTest& b)
          {
              style::prepareDialogActionButton (b.button, transparentLook, "Cancel");
              // Set after the prepare call, so nothing done there can replace it, and before the
              // button is drawn.
              transparentLook.accent = juce::Colours::transparentBlack;
              b.button.setState (juce::Button::buttonDown);
          },
          face, white (0xd1) },
    };

    // Filled by the first cell, so "normal" must stay first in the table: the comparisons after
    // the loop measure against this image.
    juce::Image normal;

    for (const auto& cell : cells)
    {
        SCOPED_TRACE (cell.caption);
        ButtonUnderTest b (96, 28, {});
        style::prepareDialogActionButton (b.button, look, "Cancel");
        cell.setup (b);

        const auto image = b.render();
        gallery.add (cell.caption, image);

        expectFramedButton (image, { cell.face, palette::frameOutline, palette::frameBevel });
        expectText (image, textArea, cell.face, cell.text);

        if (normal.isNull())
            normal = image;
    }

    // Hovering changes nothing; a transparent accent draws pressed buttons like released ones.
    {
        ButtonUnderTest hover (96, 28, {});
        style::prepareDialogActionButton (hover.button, look, "Cancel");
        hover.button.setState (juce::Button::buttonOver);
        EXPECT_TRUE (imagesEqual (hover.render(), normal));

        // The cell above samples a few points of this case; here the whole image has to match.
        ButtonUnderTest pressed (96, 28, {});
        style::prepareDialogActionButton (pressed.button, transparentLook, "Cancel");
        transparentLook.accent = juce::Colours::transparentBlack;
        pressed.button.setState (juce::Button::buttonDown);
        EXPECT_TRUE (imagesEqual (pressed.render(), normal));
    }

    gallery.write();
}

// Calls the drawing method directly, so the button's own state and the down argument can disagree,
// which a normal repaint does not allow. Either one alone must give the accent face.
TEST (ButtonLookGallery, DialogButtonIsPressedByItsStateOrByTheDownArgument)
{
    DialogButtonLookAndFeel look;

    const struct
    {
        const char* what;
        juce::Button::ButtonState state;
        bool downArgument;
        juce::Colour face;
    } cases[] = {
        { "state down", juce::Button::buttonDown, false, palette::accent },
        { "down argument", juce::Button::buttonNormal, true, palette::accent },
        { "neither", juce::Button::buttonOver, false, palette::face },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        ButtonUnderTest b (96, 28, "OK");
        style::prepareDialogActionButton (b.button, look, "OK");
        b.button.setState (c.state);

        // The face colour and the highlighted argument are the same for every case, so only the
        // state and the down argument can make a difference.
        const auto image = renderDrawing (96, 28, [&] (juce::Graphics& g)
                                          { look.drawButtonBackground (g, b.button, palette::face, false, c.downArgument); });

        EXPECT_TRUE (coloursNear (pixelAt (image, 3.5f, 24.5f), c.face, 1));
    }

    // An empty face draws nothing at all.
    ButtonUnderTest tiny (1, 1, "OK");
    // With half a unit taken off each side, a button of 1 by 1 has 1 - 2 * 0.5 = 0 units of face
    // left. The down argument is true, so anything drawn by mistake would be in the accent colour.
    const auto image = renderDrawing (4, 4, [&] (juce::Graphics& g)
                                      { look.drawButtonBackground (g, tiny.button, palette::face, false, true); });
    EXPECT_TRUE (imagesEqual (image, makeImage (4, 4)));
}

// Off and ticked differ in all parts of the frame: ticking swaps the face, turns the outline to
// the accent and tints the bevel with it. Disabling changes the text alone, which goes to the same
// faint white whether ticked or not.
TEST (ButtonLookGallery, AccentFrameToggle)
{
    style::AccentFrameToggleButtonLookAndFeel look;
    Gallery gallery ("accent-frame-toggle");

    const juce::Rectangle<float> textArea (6, 4, 84, 20);
    const auto onBevel = palette::accent.withAlpha ((juce::uint8) 0x61);

    struct Cell
    {
        const char* caption;
        // `selected` goes to the function that applies the dialog state and `on` to the button's
        // toggle state. The two agree in every cell, so no case here covers a mismatch.
        bool selected, enabled, on;
        juce::Button::ButtonState state;
        FrameProbe frame;
        juce::Colour text;
    };

    // The preset text drawing halves a disabled button's alpha once more: the
    // 0x57 text of a disabled dialog toggle is drawn at 0x2c.
    const Cell cells[] = {
        { "off", false, true, false, juce::Button::buttonNormal, { palette::unselectedToggleFace, palette::frameOutline, palette::frameBevel }, white (0xd1) },
        { "off, hover", false, true, false, juce::Button::buttonOver, { palette::unselectedToggleFace, palette::frameOutline, palette::frameBevel }, white (0xd1) },
        { "off, down", false, true, false, juce::Button::buttonDown, { palette::unselectedToggleFace, palette::frameOutline, palette::frameBevel }, white (0xd1) },
        { "off, disabled", false, false, false, juce::Button::buttonNormal, { palette::unselectedToggleFace, palette::frameOutline, palette::frameBevel }, white (0x2c) },
        { "ticked", true, true, true, juce::Button::buttonNormal, { palette::face, palette::accent, onBevel }, palette::accent },
        { "ticked, hover", true, true, true, juce::Button::buttonOver, { palette::face, palette::accent, onBevel }, palette::accent },
        { "ticked, disabled", true, false, true, juce::Button::buttonNormal, { palette::face, palette::accent, onBevel }, white (0x2c) },
    };

    for (const auto& cell : cells)
    {
        SCOPED_TRACE (cell.caption);
        ButtonUnderTest b (96, 28, {});
        style::prepareDialogToggleTextButton (b.button, look, "Audio", 0);
        b.button.setToggleState (cell.on, juce::dontSendNotification);
        style::applyDialogToggleTextButtonState (b.button, cell.selected, cell.enabled);
        // Comes last, since a change of enablement makes a JUCE button reset its hover or down
        // state.
        b.button.setState (cell.state);

        const auto image = b.render();
        gallery.add (cell.caption, image);

        expectFramedButton (image, cell.frame);
        expectText (image, textArea, cell.frame.face, cell.text);
    }

    gallery.write();
}

// Compares whole images, where the table above samples points, and uses the other prepare function
// for this look.
TEST (ButtonLookGallery, AccentFrameToggleIgnoresHoverAndPress)
{
    style::AccentFrameToggleButtonLookAndFeel look;

    for (const bool on : { false, true })
    {
        SCOPED_TRACE (on ? "on" : "off");
        // Starts empty for each toggle value, as on and off look different. The normal state comes
        // first and becomes the reference for hover and down.
        juce::Image reference;

        for (const auto state : { juce::Button::buttonNormal, juce::Button::buttonOver, juce::Button::buttonDown })
        {
            ButtonUnderTest b (96, 28, {});
            style::prepareAccentFrameToggleTextButton (b.button, look, "Plugins", 0);
            b.button.setToggleState (on, juce::dontSendNotification);
            b.button.setState (state);
            const auto image = b.render();

            if (reference.isNull())
                reference = image;
            else
                EXPECT_TRUE (imagesEqual (image, reference)) << "state " << (int) state;
        }
    }
}

// Checks the label's colour and size over a face that JUCE draws. Disabled alphas are half the
// enabled ones: 0xd1 is 209 and gives 104 (0x68), 0xeb is 235 and gives 118 (0x76).
TEST (ButtonLookGallery, PresetButtonText)
{
    vostrel::ui::PresetButtonLookAndFeel look;
    Gallery gallery ("preset-button");

    const juce::Colour faceOff (0xff2a2a2au), faceOn (0xff3a3a3au);

    const struct
    {
        const char* caption;
        int height;
        bool on, enabled;
        juce::Button::ButtonState state;
        juce::Colour text;
    } cells[] = {
        { "normal", 20, false, true, juce::Button::buttonNormal, white (0xd1) },
        { "hover", 20, false, true, juce::Button::buttonOver, white (0xd1) },
        { "down", 20, false, true, juce::Button::buttonDown, white (0xd1) },
        { "disabled", 20, false, false, juce::Button::buttonNormal, white (0x68) },
        { "ticked", 20, true, true, juce::Button::buttonNormal, white (0xeb) },
        { "ticked, disabled", 20, true, false, juce::Button::buttonNormal, white (0x76) },
        { "10 high", 10, false, true, juce::Button::buttonNormal, white (0xd1) },
        { "100 high", 100, false, true, juce::Button::buttonNormal, white (0xd1) },
    };

    for (const auto& cell : cells)
    {
        SCOPED_TRACE (cell.caption);
        ButtonUnderTest b (96, cell.height, {});
        style::prepareCustomTextButton (b.button, look, "HI", true, white (0xd1), white (0xeb));
        // Two different faces for off and on. They are set after the prepare call, so these are
        // the ones that stand.
        b.button.setColour (juce::TextButton::buttonColourId, faceOff);
        b.button.setColour (juce::TextButton::buttonOnColourId, faceOn);
        b.button.setToggleState (cell.on, juce::dontSendNotification);
        b.button.setEnabled (cell.enabled);
        b.button.setState (cell.state);

        const auto image = b.render();
        gallery.add (cell.caption, image);

        // The face comes from JUCE's own button background; the text is ours.
        const auto h = (float) cell.height;
        // Read from the image and not predicted, because JUCE alters the colour for hover, press
        // and disabled. At x = 4 the point lies left of the text area, which starts at 6, so no
        // letter can be hit.
        const auto face = pixelAt (image, 4, h / 2);
        // Clear of the outline JUCE draws along the top and bottom edges.
        const juce::Rectangle<float> textArea (6, 2, 84, h - 4);
        expectText (image, textArea, face, cell.text);

        // Bold text 0.55 x height, kept within 8..40.
        const auto fontHeight = vostrel::ui::PresetButtonLookAndFeel::fontHeightForButtonHeight (cell.height);
        // A height of 20 gives 11; a height of 10 would give 5.5 and is raised to 8; 100 would
        // give 55 and is cut to 40. The margin of 0.75 units allows for whole pixel rows and for
        // edge pixels too faint to count as ink.
        EXPECT_NEAR (inkHeight (image, textArea, face), capHeight (fontHeight), 0.75f)
            << "font height " << fontHeight;
    }

    gallery.write();
}

// A look of another subsystem that draws its own face and uses the shared label drawing.
struct CustomFaceLook : juce::LookAndFeel_V4
{
    // A flat fill that ignores hover and press, so the face is known exactly and the test can
    // compare with a tolerance of 0.
    void drawButtonBackground (juce::Graphics& g, juce::Button&, const juce::Colour& colour, bool, bool) override
    {
        g.fillAll (colour);
    }

    void drawButtonText (juce::Graphics& g, juce::TextButton& button, bool, bool) override
    {
        // The last argument is the inset at each side; the text area in the test below follows
        // from it: 96 - 2 * 10 = 76 units wide. Change them together.
        style::drawCustomTextButtonLabel (g, button, 13.0f, 10);
    }
};

// Unlike the preset look, this label keeps its full alpha on a disabled button: 0xd1 is expected
// there too, not half of it.
TEST (ButtonLookGallery, CustomTextButtonLabel)
{
    CustomFaceLook look;
    Gallery gallery ("custom-text-button-label");
    const juce::Colour face (0xff202830u);

    const struct
    {
        const char* caption;
        bool on, enabled;
        juce::Colour text;
    } cells[] = {
        { "off", false, true, white (0xd1) },
        { "on", true, true, palette::accent },
        { "disabled: not dimmed", false, false, white (0xd1) },
    };

    for (const auto& cell : cells)
    {
        SCOPED_TRACE (cell.caption);
        ButtonUnderTest b (96, 28, {});
        style::prepareCustomTextButton (b.button, look, "Create a long name", true, white (0xd1), palette::accent);
        // The same face for off and on, so the text colour alone tells the two states apart.
        b.button.setColour (juce::TextButton::buttonColourId, face);
        b.button.setColour (juce::TextButton::buttonOnColourId, face);
        b.button.setToggleState (cell.on, juce::dontSendNotification);
        b.button.setEnabled (cell.enabled);

        const auto image = b.render();
        gallery.add (cell.caption, image);

        expectText (image, { 10, 0, 76, 28 }, face, cell.text);
        // Fitted within the inset of 10 on both sides.
        EXPECT_TRUE (coloursNear (mostDistinctPixel (image, { 0, 0, 10, 28 }, face), face, 0));
        // The strips from 0 to 10 and from 86 to 96 must hold nothing but the face, so even a
        // faint letter edge spilling into the inset fails.
        EXPECT_TRUE (coloursNear (mostDistinctPixel (image, { 86, 0, 10, 28 }, face), face, 0));
    }

    gallery.write();
}

TEST (ButtonLookGallery, SettingsToggleAndProgressWindow)
{
    // No colours of our own drawing here (JUCE's toggle and progress bar draw
    // with the colours set): the sheet is for a person to look at, and the
    // progress window's button and background are checked.
    juce::LookAndFeel_V4 toggleLook;
    Gallery gallery ("settings-toggle-and-progress-window");

    for (const bool state : { true, false })
    {
        juce::ToggleButton toggle;
        toggle.setSize (180, 24);
        style::prepareSettingsToggleButton (toggle, toggleLook, state ? "Select with MIDI" : "Show region names", state);
        gallery.add (state ? "settings toggle on" : "settings toggle off", renderComponent (toggle));
        // The toggle is detached here because it has no wrapper like ButtonUnderTest to do it.
        toggle.setLookAndFeel (nullptr);
    }

    DialogButtonLookAndFeel buttonLook;
    // The progress bar keeps a reference to this variable, so it must outlive the window. The
    // inner block ends the window first.
    double progress = 0.4;
    {
        juce::AlertWindow window ("Exporting", "Rendering samples...", juce::MessageBoxIconType::NoIcon);
        window.addProgressBarComponent (progress);
        window.addButton ("Cancel", 0);
        // Comes after addButton, so the Cancel button exists by the time the window is styled.
        style::prepareProgressWindow (window, buttonLook);

        const auto image = renderComponent (window);
        gallery.add ("progress window", image);

        // The window's colour is slightly translucent (alpha 0xf2, 242 of 255), so a little of the
        // backdrop shows through and has to be blended in.
        const auto background = over (backdrop, juce::Colour (0xf2141414u));
        EXPECT_TRUE (coloursNear (pixelAt (image, (float) window.getWidth() - 6, 6), background, 3));

        // The window has other children, such as the progress bar; the cast picks out the text
        // buttons.
        for (auto* child : window.getChildren())
            if (auto* button = dynamic_cast<juce::TextButton*> (child))
            {
                // The image covers the whole window, so the offsets of the framed-button checks
                // are moved by the button's position.
                const auto at = button->getPosition().toFloat();
                EXPECT_TRUE (coloursNear (pixelAt (image, at.x + 3.5f, at.y + 24.5f), palette::face, 1));
                EXPECT_TRUE (coloursNear (pixelAt (image, at.x + 1, at.y + 14), palette::frameOutline, 1));
                // The window is still alive here and would otherwise go on pointing at the look
                // until it is destroyed.
                button->setLookAndFeel (nullptr);
            }
    }

    gallery.write();
}
} // namespace
