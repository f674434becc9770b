/*
 * Applies the control style functions to bare JUCE controls and reads back the text, colours,
 * fonts, looks and toggle behaviour they leave behind. Most tests run a table of cases, often
 * starting the control in a different state so that an untouched property can be told from one
 * that was set. Controls do not own their look-and-feel, so looks are declared before the controls
 * and detached before they are destroyed. Two tests go further: one sends a click through the
 * message loop, and one renders a progress bar and measures the contrast of its text.
 */
#include "MessageLoopTestSupport.h"
#include "ui/CorvaneControlStyle.h"
#include "ui/vostrel/Theme.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

namespace
{
namespace style = corvane::ui::control_style;
using corvane::ui::dialog_style::DialogButtonLookAndFeel;

// Returns the colour as a number, so it can be compared with the hex values in the tables. A
// colour not set on the component itself comes from its look-and-feel.
juce::uint32 colourOf (const juce::Component& c, int id)
{
    return c.findColour (id).getARGB();
}

// Counts notifications, so a test can tell a silent change of state from one that was announced.
struct ClickCounter : juce::Button::Listener
{
    int clicks = 0, stateChanges = 0;
    void buttonClicked (juce::Button*) override { ++clicks; }
    void buttonStateChanged (juce::Button*) override { ++stateChanges; }
};

// Buttons reset their look before the looks they use are destroyed.
struct ResetLooks
{
    // Not owned; each component must still be alive when this object is destroyed.
    std::vector<juce::Component*> components;
    // Declare this object after the components. Locals are destroyed in reverse order, so the
    // looks are detached first, then the components go, then the looks declared before them.
    ~ResetLooks()
    {
        for (auto* c : components)
            c->setLookAndFeel (nullptr);
    }
};

TEST (CorvaneControlStyle, ConfigureLabel)
{
    struct Listener : juce::Label::Listener
    {
        // Stays at 0 as long as the label's text is set without notification.
        int changes = 0;
        void labelTextChanged (juce::Label*) override { ++changes; }
    } listener;

    juce::Label label;
    label.addListener (&listener);

    const struct
    {
        const char* text;
        juce::uint32 colour;
        float height;
        // Font style flags: 1 is bold and 0 is plain.
        int style;
        int justification;
    } cases[] = {
        { "Root Key", 0xd1ffffff, 13.0f, 1, juce::Justification::centredLeft },
        { "Fine Tune", 0xff808080, 11.5f, 0, juce::Justification::centredRight },
    };

    // The same label goes through both cases, so the second has to replace everything the first
    // one set, including the bold font.
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.text);
        style::configureLabel (label, c.text, juce::Colour (c.colour), c.height, c.style, c.justification);
        EXPECT_EQ (label.getText(), c.text);
        EXPECT_EQ (label.getJustificationType().getFlags(), c.justification);
        EXPECT_EQ (colourOf (label, juce::Label::textColourId), c.colour);
        EXPECT_FLOAT_EQ (label.getFont().getHeight(), c.height);
        EXPECT_EQ (label.getFont().isBold(), c.style == 1);
    }

    // The text changed in each pass while the listener was attached, so a count of 0 shows that
    // configureLabel() does not notify.
    EXPECT_EQ (listener.changes, 0);
    label.removeListener (&listener);
}

// Prepares one button with each function and compares the results side by side, which also shows
// what each function leaves alone.
TEST (CorvaneControlStyle, TextButtonPreparations)
{
    DialogButtonLookAndFeel dialogLook;
    style::AccentFrameToggleButtonLookAndFeel toggleLook;
    juce::LookAndFeel_V4 otherLook;
    const juce::Colour stateOn (0xff2e4a36u), customOff (0xff102030u), customOn (0xff405060u);

    struct Expected
    {
        // The look the button must end up with, which for the flat state is the one it started
        // with.
        juce::LookAndFeel* look;
        bool clickingToggles;
        juce::uint32 face, faceOn, textOff, textOn;
    };

    // A face colour set beforehand. Finding it again afterwards means that the preparation did not
    // touch the face.
    const auto untouchedFace = 0xff333333u;
    // The two colours given to the custom preparation end up as text colours, not as faces. Of
    // these functions only the dialog state one gives the button a different face when it is on.
    const struct
    {
        const char* what;
        std::function<void (juce::TextButton&)> prepare;
        Expected expected;
    } cases[] = {
        { "dialog action", [&] (juce::TextButton& b)
          { style::prepareDialogActionButton (b, dialogLook, "OK"); },
          { &dialogLook, false, 0xff1e1e1e, 0xff1e1e1e, 0xd1ffffff, 0xd1ffffff } },
        { "custom", [&] (juce::TextButton& b)
          { style::prepareCustomTextButton (b, otherLook, "OK", true, customOff, customOn); },
          { &otherLook, true, untouchedFace, untouchedFace, customOff.getARGB(), customOn.getARGB() } },
        { "dialog state", [&] (juce::TextButton& b)
          { style::prepareDialogStateButton (b, dialogLook, "OK", true, stateOn); },
          { &dialogLook, true, 0xff1e1e1e, stateOn.getARGB(), 0xd1ffffff, 0xd1ffffff } },
        { "flat state: look and faces untouched", [&] (juce::TextButton& b)
          { style::prepareFlatStateTextButton (b, "OK", false); },
          { &otherLook, false, untouchedFace, untouchedFace, 0xd1ffffff, 0xebffffff } },
        { "accent-frame toggle", [&] (juce::TextButton& b)
          { style::prepareAccentFrameToggleTextButton (b, toggleLook, "OK", 0); },
          { &toggleLook, true, untouchedFace, untouchedFace, 0xd1ffffff, 0xebffffff } },
        { "dialog toggle", [&] (juce::TextButton& b)
          { style::prepareDialogToggleTextButton (b, toggleLook, "OK", 0); },
          { &toggleLook, true, untouchedFace, untouchedFace, 0xd1ffffff, 0xebffffff } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        juce::TextButton button ("before");
        ResetLooks reset { { &button } };
        // The button starts with a look and faces of its own, so "untouched" has something
        // definite to be compared with.
        button.setLookAndFeel (&otherLook);
        button.setColour (juce::TextButton::buttonColourId, juce::Colour (untouchedFace));
        button.setColour (juce::TextButton::buttonOnColourId, juce::Colour (untouchedFace));

        c.prepare (button);

        EXPECT_EQ (button.getButtonText(), "OK");
        EXPECT_EQ (&button.getLookAndFeel(), c.expected.look);
        EXPECT_EQ (button.getClickingTogglesState(), c.expected.clickingToggles);
        EXPECT_EQ (colourOf (button, juce::TextButton::buttonColourId), c.expected.face);
        EXPECT_EQ (colourOf (button, juce::TextButton::buttonOnColourId), c.expected.faceOn);
        EXPECT_EQ (colourOf (button, juce::TextButton::textColourOffId), c.expected.textOff);
        EXPECT_EQ (colourOf (button, juce::TextButton::textColourOnId), c.expected.textOn);
    }
}

TEST (CorvaneControlStyle, DialogActionButtonRestoresTheAccent)
{
    DialogButtonLookAndFeel look;
    // Cleared first, so the accent found afterwards must have been written by the preparation and
    // cannot be the look's initial value.
    look.accent = juce::Colours::transparentBlack;
    juce::TextButton button;
    ResetLooks reset { { &button } };

    style::prepareDialogActionButton (button, look, "Save");
    // The function writes to the look as well as to the button, so other buttons sharing this look
    // are affected too.
    EXPECT_EQ (look.accent.getARGB(), 0xffc88c46u);
    EXPECT_FLOAT_EQ (look.fontHeight, 13.0f);
}

TEST (CorvaneControlStyle, AccentFrameToggleJoinsItsRadioGroup)
{
    style::AccentFrameToggleButtonLookAndFeel look;
    // A radio group works among children of the same parent, so the buttons need a common one.
    juce::Component parent;
    juce::TextButton audio, midi, plugins;
    ResetLooks reset { { &audio, &midi, &plugins } };

    for (auto* b : { &audio, &midi, &plugins })
        parent.addAndMakeVisible (b);

    style::prepareAccentFrameToggleTextButton (audio, look, "Audio", 4);
    style::prepareAccentFrameToggleTextButton (midi, look, "Midi", 4);
    audio.setToggleState (true, juce::dontSendNotification);

    // Joining the group while on turns the others off, with notification.
    ClickCounter audioListener;
    // Attached after the button was turned on, so it hears only what happens from here.
    audio.addListener (&audioListener);
    // This button is not in the group yet, so it and the first one are both on until the
    // preparation joins them.
    plugins.setToggleState (true, juce::dontSendNotification);
    style::prepareAccentFrameToggleTextButton (plugins, look, "Plugins", 4);

    EXPECT_EQ (plugins.getRadioGroupId(), 4);
    EXPECT_TRUE (plugins.getToggleState());
    EXPECT_FALSE (audio.getToggleState());
    // Nobody clicked this button; the one notification comes from its being turned off by the
    // group.
    EXPECT_EQ (audioListener.clicks, 1);

    // A click turns a button on and the rest of the group off.
    // The click comes through the message loop.
    midi.triggerClick();
    ASSERT_TRUE (message_loop_test::pumpUntil ([&]
                                               { return midi.getToggleState(); }));
    EXPECT_FALSE (plugins.getToggleState());
    // The listener was declared after the button and is destroyed before it, so it must be taken
    // off or the button would keep a dangling pointer.
    audio.removeListener (&audioListener);

    // The accent-frame preparation always sets the group, even to 0.
    style::prepareAccentFrameToggleTextButton (midi, look, "Midi", 0);
    // In JUCE an id of 0 means no group, so this takes the button out of group 4.
    EXPECT_EQ (midi.getRadioGroupId(), 0);
}

TEST (CorvaneControlStyle, DialogToggleKeepsItsGroupForAnIdOfZero)
{
    style::AccentFrameToggleButtonLookAndFeel look;

    // Only a positive id replaces the group: with 7 set, both 0 and -2 leave 7, while 3 gives 3.
    const struct
    {
        int groupBefore, groupGiven, groupAfter;
    } cases[] = { { 7, 0, 7 }, { 7, -2, 7 }, { 7, 3, 3 }, { 0, 5, 5 } };

    for (const auto& c : cases)
    {
        juce::TextButton button;
        ResetLooks reset { { &button } };
        button.setRadioGroupId (c.groupBefore);
        style::prepareDialogToggleTextButton (button, look, "Wav", c.groupGiven);
        EXPECT_EQ (button.getRadioGroupId(), c.groupAfter) << "given " << c.groupGiven;
        EXPECT_TRUE (button.getClickingTogglesState());
    }
}

TEST (CorvaneControlStyle, ApplyDialogToggleTextButtonState)
{
    // The face depends on the selection alone and is the same for the on and off colours. The text
    // depends on both: disabling dims it either way, and the accent appears only as the on text of
    // a selected, enabled button.
    const struct
    {
        bool selected, enabled;
        juce::uint32 face, textOff, textOn;
    } cases[] = {
        { true, true, 0xff1e1e1e, 0xd1ffffff, 0xffc88c46 },
        { false, true, 0xff161616, 0xd1ffffff, 0xebffffff },
        { true, false, 0xff1e1e1e, 0x57ffffff, 0x57ffffff },
        { false, false, 0xff161616, 0x57ffffff, 0x57ffffff },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (testing::Message() << "selected " << c.selected << " enabled " << c.enabled);
        juce::TextButton button;
        // Starts from the opposite state, so the function has to change it in both directions.
        button.setEnabled (! c.enabled);
        style::applyDialogToggleTextButtonState (button, c.selected, c.enabled);

        EXPECT_EQ (button.isEnabled(), c.enabled);
        EXPECT_EQ (colourOf (button, juce::TextButton::buttonColourId), c.face);
        EXPECT_EQ (colourOf (button, juce::TextButton::buttonOnColourId), c.face);
        EXPECT_EQ (colourOf (button, juce::TextButton::textColourOffId), c.textOff);
        EXPECT_EQ (colourOf (button, juce::TextButton::textColourOnId), c.textOn);
    }
}

TEST (CorvaneControlStyle, PrepareDialogComboBox)
{
    // Font heights are kept within 8 to 40: 4 becomes 8 and 60 becomes 40, while the two limits
    // themselves pass unchanged.
    const struct
    {
        float given, kept;
    } cases[] = { { 4, 8 }, { 60, 40 }, { 13, 13 }, { 8, 8 }, { 40, 40 } };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.given);
        PanelComboBoxLookAndFeel look;
        juce::ComboBox box;
        ResetLooks reset { { &box } };
        // The size and the selected item come before the preparation, so the box already has a
        // laid-out label that must be brought up to date.
        box.setSize (120, 24);
        box.addItem ("Linear", 1);
        box.setSelectedId (1, juce::dontSendNotification);

        style::prepareDialogComboBox (box, look, c.given);

        EXPECT_EQ (&box.getLookAndFeel(), &look);
        EXPECT_FLOAT_EQ (look.comboFontHeight, c.kept);
        EXPECT_EQ (colourOf (box, juce::ComboBox::backgroundColourId), 0xff181818u);
        EXPECT_EQ (colourOf (box, juce::ComboBox::outlineColourId), 0xff1e1e1eu);
        EXPECT_EQ (colourOf (box, juce::ComboBox::textColourId), 0xd1ffffffu);
        EXPECT_EQ (colourOf (box, juce::ComboBox::arrowColourId), 0xffc88c46u);

        // The box's label shows the new font height straight away.
        auto* label = dynamic_cast<juce::Label*> (box.getChildComponent (0));
        // The label is reached by child index, so this stops the test cleanly if the first child
        // is of another kind.
        ASSERT_NE (label, nullptr);
        // A label keeps a font of its own, so the right height in the look does not prove that the
        // label has it.
        EXPECT_FLOAT_EQ (label->getFont().getHeight(), c.kept);
        EXPECT_EQ (colourOf (*label, juce::Label::textColourId), 0xd1ffffffu);
    }
}

TEST (CorvaneControlStyle, SettingsToggleChoosesItsTextColourOnce)
{
    juce::LookAndFeel_V4 look;

    for (const bool state : { true, false })
    {
        SCOPED_TRACE (state ? "prepared on" : "prepared off");
        juce::ToggleButton toggle;
        ResetLooks reset { { &toggle } };
        ClickCounter listener;
        toggle.addListener (&listener);
        // Starts in the opposite state, so the preparation really has to change it and a
        // notification would be heard by the listener.
        toggle.setToggleState (! state, juce::dontSendNotification);

        style::prepareSettingsToggleButton (toggle, look, "Select with MIDI", state);

        EXPECT_EQ (toggle.getButtonText(), "Select with MIDI");
        EXPECT_EQ (&toggle.getLookAndFeel(), &look);
        EXPECT_EQ (toggle.getToggleState(), state);
        EXPECT_EQ (listener.clicks, 0) << "state set without notification";
        // The text is brighter when the button is prepared on. Only the alpha differs, 0xd1
        // against 0x73.
        const auto text = state ? 0xd1ffffffu : 0x73ffffffu;
        EXPECT_EQ (colourOf (toggle, juce::ToggleButton::textColourId), text);
        EXPECT_EQ (colourOf (toggle, juce::ToggleButton::tickColourId), 0xffc88c46u);
        EXPECT_EQ (colourOf (toggle, juce::ToggleButton::tickDisabledColourId), 0x40ffffffu);

        // A later change of state keeps the colour chosen here.
        toggle.setToggleState (! state, juce::dontSendNotification);
        // The colour is fixed when the button is prepared. Code that wants it to follow the state
        // has to prepare the button again or set the colour itself.
        EXPECT_EQ (colourOf (toggle, juce::ToggleButton::textColourId), text);
        toggle.removeListener (&listener);
    }
}

// Relative luminance and contrast ratio as the web's accessibility guidelines define
// them; 4.5 is their least contrast for text of this size.
double relativeLuminance (juce::Colour c)
{
    // Turns a channel from 0 to 255 into linear light from 0 to 1, with a straight line near black
    // and a power curve above it.
    const auto linear = [] (juce::uint8 v)
    {
        const double s = v / 255.0;
        return s <= 0.03928 ? s / 12.92 : std::pow ((s + 0.055) / 1.055, 2.4);
    };
    return 0.2126 * linear (c.getRed()) + 0.7152 * linear (c.getGreen()) + 0.0722 * linear (c.getBlue());
}

double contrastRatio (juce::Colour a, juce::Colour b)
{
    // Dividing the lighter by the darker makes the order of the arguments irrelevant. Equal
    // colours give 1, and black on white gives 1.05 / 0.05 = 21.
    const auto la = relativeLuminance (a), lb = relativeLuminance (b);
    return (std::max (la, lb) + 0.05) / (std::min (la, lb) + 0.05);
}

// The percentage of a half-done bar in a prepared progress window: "50%" straddles the
// end of the fill, so part of it lies on the accent and part on the dark track. The
// strongest glyph pixel on each side must stand out from what lies under it.
TEST (CorvaneControlStyle, TheProgressPercentageReadsOnTheFillAndOnTheTrack)
{
    DialogButtonLookAndFeel look;
    // The bar keeps a reference to this variable, so it has to outlive the window and is declared
    // before it.
    double progress = 0.5;
    juce::AlertWindow window ("Exporting", {}, juce::MessageBoxIconType::NoIcon);
    window.addProgressBarComponent (progress);
    window.addButton ("Cancel", 0);
    style::prepareProgressWindow (window, look);

    juce::ProgressBar* bar = nullptr;
    for (auto* child : window.getChildren())
        if (auto* p = dynamic_cast<juce::ProgressBar*> (child))
            bar = p;
    ASSERT_NE (bar, nullptr);
    // The samples below are taken along the width, with the fill on the left and the track on the
    // right, so the bar must be wider than it is high.
    ASSERT_GT (bar->getWidth(), bar->getHeight());

    // Enlarged so that glyph strokes are several pixels thick and contain pixels of the full text
    // colour, not just blended edges.
    constexpr float scale = 4.0f;
    const auto image = bar->createComponentSnapshot (bar->getLocalBounds(), true, scale);
    const int w = image.getWidth(), h = image.getHeight();
    // 15 and 85 percent of the width lie on either side of the fill's end at 50 percent and
    // outside the 30 to 70 percent searched for text.
    const auto fill = image.getPixelAt (w * 15 / 100, h / 2);
    const auto track = image.getPixelAt (w * 85 / 100, h / 2);
    EXPECT_EQ (fill.getARGB(), 0xffc88c46u);
    EXPECT_EQ (track.getARGB(), 0xff181818u);

    // 1 is the lowest possible ratio, so a side without any visible text stays there and fails.
    double bestOnFill = 1.0, bestOnTrack = 1.0;
    // Leaves out the top and bottom 15 percent, so the bar's edges are not taken for text.
    for (int y = h * 15 / 100; y < h * 85 / 100; ++y)
    {
        for (int x = w * 30 / 100; x < w * 70 / 100; ++x)
        {
            // Pixels close to the middle may mix fill and track, which would count as contrast on
            // either side without being text.
            if (std::abs (x - w / 2) <= 2)
                continue; // the edge of the fill itself
            const auto pixel = image.getPixelAt (x, y);
            if (x < w / 2)
                bestOnFill = std::max (bestOnFill, contrastRatio (pixel, fill));
            else
                bestOnTrack = std::max (bestOnTrack, contrastRatio (pixel, track));
        }
    }

    // One text colour can hardly serve both sides: white on this accent reaches only about 2.9,
    // but nearly 18 on the track. The part over the fill therefore needs a darker colour.
    EXPECT_GE (bestOnFill, 4.5);
    EXPECT_GE (bestOnTrack, 4.5);

    const auto folder = juce::File (CORVANE_TEST_OUTPUT_DIR).getChildFile ("ui-dialogs");
    folder.createDirectory();
    const auto file = folder.getChildFile ("progress-bar-half-done.png");
    // A FileOutputStream appends to an existing file, so an old picture has to go first.
    file.deleteFile();
    juce::FileOutputStream stream (file);
    EXPECT_TRUE (stream.openedOk() && juce::PNGImageFormat().writeImageToStream (image, stream));

    for (auto* child : window.getChildren())
        child->setLookAndFeel (nullptr);
}

// Checks what a prepared progress window changes on itself, its bar and its button, with a text
// editor added as a bystander that must stay as it was.
TEST (CorvaneControlStyle, PrepareProgressWindow)
{
    DialogButtonLookAndFeel look;
    look.accent = juce::Colours::transparentBlack;
    double progress = 0.25;

    juce::AlertWindow window ("Normalizing", "Normalizing regions...", juce::MessageBoxIconType::NoIcon);
    window.addProgressBarComponent (progress);
    window.addTextEditor ("name", "text");
    window.addButton ("Cancel", 0);

    juce::TextButton* button = nullptr;
    juce::ProgressBar* bar = nullptr;
    juce::TextEditor* editor = nullptr;

    // Finds the controls by type among the window's children. There is one of each kind, so the
    // order in which the window holds them does not matter.
    for (auto* child : window.getChildren())
    {
        if (auto* b = dynamic_cast<juce::TextButton*> (child))
            button = b;
        if (auto* p = dynamic_cast<juce::ProgressBar*> (child))
            bar = p;
        if (auto* e = dynamic_cast<juce::TextEditor*> (child))
            editor = e;
    }

    ASSERT_NE (button, nullptr);
    ASSERT_NE (bar, nullptr);
    ASSERT_NE (editor, nullptr);

    // Taken before the preparation, because the check below expects the button to keep its
    // top-left corner and change only its size.
    const auto buttonPosition = button->getPosition();
    auto* editorLook = &editor->getLookAndFeel();
    const auto editorBounds = editor->getBounds();

    style::prepareProgressWindow (window, look);

    EXPECT_EQ (look.accent.getARGB(), 0xffc88c46u);
    EXPECT_EQ (colourOf (window, juce::AlertWindow::backgroundColourId), 0xf2141414u);
    EXPECT_EQ (colourOf (window, juce::AlertWindow::textColourId), 0xdbffffffu);
    EXPECT_EQ (colourOf (window, juce::AlertWindow::outlineColourId), 0x1fffffffu);

    EXPECT_EQ (colourOf (*bar, juce::ProgressBar::backgroundColourId), 0xff181818u);
    EXPECT_EQ (colourOf (*bar, juce::ProgressBar::foregroundColourId), 0xffc88c46u);

    EXPECT_EQ (&button->getLookAndFeel(), &look);
    EXPECT_EQ (colourOf (*button, juce::TextButton::buttonColourId), 0xff1e1e1eu);
    EXPECT_EQ (colourOf (*button, juce::TextButton::buttonOnColourId), 0xff1e1e1eu);
    EXPECT_EQ (colourOf (*button, juce::TextButton::textColourOffId), 0xd1ffffffu);
    EXPECT_EQ (colourOf (*button, juce::TextButton::textColourOnId), 0xd1ffffffu);
    // The size becomes 96 by 28 whatever width the window had given the button for its text.
    EXPECT_EQ (button->getBounds(), juce::Rectangle<int> (buttonPosition.x, buttonPosition.y, 96, 28));

    // Other children are left alone.
    EXPECT_EQ (&editor->getLookAndFeel(), editorLook);
    EXPECT_EQ (editor->getBounds(), editorBounds);

    // The look is shared and not owned by the button, so it is detached before both go out of
    // scope.
    button->setLookAndFeel (nullptr);
}
} // namespace
