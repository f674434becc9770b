/*
 * Gives buttons, labels, combo boxes and progress windows their dialog and panel styles, with most
 * colours taken from control_palette. The prepare functions set up a control, and
 * AccentFrameToggleButtonLookAndFeel later paints the framed toggle buttons when JUCE asks for it.
 * Some settings, such as the accent and the combo font height, are written into the look passed in
 * and so are shared by the controls that use it. applyDialogToggleTextButtonState has to follow
 * prepareDialogToggleTextButton, which would otherwise overwrite its text colours.
 */
#include "ui/CorvaneControlStyle.h"

#include "ui/vostrel/PanelFrameBorder.h"
#include "ui/vostrel/Theme.h"

namespace corvane::ui::control_style
{
namespace palette = control_palette;

namespace
{
void setButtonTextIfChanged (juce::Button& button, const juce::String& text)
{
    if (button.getButtonText() != text)
        button.setButtonText (text);
}

void setTextColours (juce::TextButton& button, juce::Colour textOff, juce::Colour textOn)
{
    button.setColour (juce::TextButton::textColourOffId, textOff);
    button.setColour (juce::TextButton::textColourOnId, textOn);
}

void setFaceColours (juce::TextButton& button, juce::Colour off, juce::Colour on)
{
    button.setColour (juce::TextButton::buttonColourId, off);
    button.setColour (juce::TextButton::buttonOnColourId, on);
}

// setGroupAlways decides what a group id of 0 does: when true it is set and takes the button out
// of its radio group, when false it is skipped and an earlier group stays. Face colours are left
// alone; applyDialogToggleTextButtonState sets them for dialog toggles.
void prepareToggleTextButton (juce::TextButton& button, AccentFrameToggleButtonLookAndFeel& lookAndFeel,
                              const juce::String& text, int radioGroupId, bool setGroupAlways)
{
    setButtonTextIfChanged (button, text);
    button.setClickingTogglesState (true);

    if (setGroupAlways || radioGroupId > 0)
        button.setRadioGroupId (radioGroupId, juce::sendNotification);

    button.setLookAndFeel (&lookAndFeel);
    setTextColours (button, palette::normalText(), palette::switchedOnText());
}
} // namespace

AccentFrameToggleButtonLookAndFeel::AccentFrameToggleButtonLookAndFeel() = default;
AccentFrameToggleButtonLookAndFeel::~AccentFrameToggleButtonLookAndFeel() = default;

std::pair<juce::Colour, juce::Colour> AccentFrameToggleButtonLookAndFeel::frameColours (bool toggledOn,
                                                                                        juce::Colour accentColour)
{
    // withAlpha replaces the accent's own alpha. The cast picks the overload that takes 0 to 255;
    // the other takes a fraction from 0 to 1.
    if (toggledOn)
        return { accentColour, accentColour.withAlpha ((juce::uint8) 0x61) };

    return { palette::frameOutline, palette::frameBevel };
}

void AccentFrameToggleButtonLookAndFeel::drawButtonBackground (juce::Graphics& g, juce::Button& button,
                                                               const juce::Colour& backgroundColour,
                                                               bool /*shouldDrawButtonAsHighlighted*/,
                                                               bool /*shouldDrawButtonAsDown*/)
{
    const auto [outline, bevel] = frameColours (button.getToggleState(), accent);
    // The face lies half a pixel inside each edge: a button of 100 by 24 gives (0.5, 0.5, 99, 23),
    // which ends at 99.5 and 23.5. A width or height of 1 or less comes out as 0, and then nothing
    // is drawn.
    const juce::Rectangle<float> faceArea (0.5f, 0.5f, (float) juce::jmax (0, button.getWidth() - 1),
                                           (float) juce::jmax (0, button.getHeight() - 1));

    if (faceArea.isEmpty())
        return;

    g.setColour (backgroundColour);
    g.fillRect (faceArea);
    // Drawn after the fill, which would otherwise cover the frame.
    vostrel::ui::drawPanelFrameBorder (g, faceArea, outline, bevel, vostrel::ui::panelFrameThickness);
}

void configureLabel (juce::Label& label, const juce::String& text, juce::Colour colour,
                     float fontHeight, int fontStyleFlags, int justification)
{
    // Silent, so listeners do not take a text set by code for an edit by the user.
    label.setText (text, juce::dontSendNotification);
    label.setJustificationType (juce::Justification (justification));
    label.setColour (juce::Label::textColourId, colour);
    label.setFont (juce::Font (fontHeight, fontStyleFlags));
}

void prepareDialogActionButton (juce::TextButton& button, dialog_style::DialogButtonLookAndFeel& lookAndFeel,
                                const juce::String& text)
{
    // The accent belongs to the look, not to the button, so this changes it for every control that
    // uses the same look.
    lookAndFeel.accent = palette::accent;
    setButtonTextIfChanged (button, text);
    button.setLookAndFeel (&lookAndFeel);
    setFaceColours (button, palette::face, palette::face);
    setTextColours (button, palette::normalText(), palette::normalText());
}

// Sets text colours but no face colours: how a face is drawn is left to the look passed in.
void prepareCustomTextButton (juce::TextButton& button, juce::LookAndFeel& lookAndFeel, const juce::String& text,
                              bool clickingToggles, juce::Colour textOffColour, juce::Colour textOnColour)
{
    setButtonTextIfChanged (button, text);
    button.setClickingTogglesState (clickingToggles);
    button.setLookAndFeel (&lookAndFeel);
    setTextColours (button, textOffColour, textOnColour);
}

void drawCustomTextButtonLabel (juce::Graphics& g, juce::TextButton& button, float fontHeight, int inset)
{
    const auto w = button.getWidth();
    const auto h = button.getHeight();

    g.setFont (juce::Font (fontHeight, juce::Font::bold));
    g.setColour (button.findColour (button.getToggleState() ? juce::TextButton::textColourOnId
                                                            : juce::TextButton::textColourOffId));
    // The inset comes off both sides: a width of 100 and an inset of 8 leave 84 pixels from x = 8.
    // A button narrower than both insets gets a width of 0 and no text.
    g.drawFittedText (button.getButtonText(),
                      juce::Rectangle<int> (inset, 0, juce::jmax (0, w - 2 * inset), juce::jmax (0, h)),
                      juce::Justification::centred, 1);
}

// The face alone shows the state, since both text colours are equal. Unlike
// prepareDialogActionButton, this leaves the look's accent as it is.
void prepareDialogStateButton (juce::TextButton& button, dialog_style::DialogButtonLookAndFeel& lookAndFeel,
                               const juce::String& text, bool clickingToggles, juce::Colour onColour)
{
    setButtonTextIfChanged (button, text);
    button.setClickingTogglesState (clickingToggles);
    button.setLookAndFeel (&lookAndFeel);
    setFaceColours (button, palette::face, onColour);
    setTextColours (button, palette::normalText(), palette::normalText());
}

void prepareFlatStateTextButton (juce::TextButton& button, const juce::String& text, bool clickingToggles)
{
    setButtonTextIfChanged (button, text);
    button.setClickingTogglesState (clickingToggles);
    setTextColours (button, palette::normalText(), palette::switchedOnText());
}

void prepareAccentFrameToggleTextButton (juce::TextButton& button, AccentFrameToggleButtonLookAndFeel& lookAndFeel,
                                         const juce::String& text, int radioGroupId)
{
    prepareToggleTextButton (button, lookAndFeel, text, radioGroupId, true);
}

void prepareDialogToggleTextButton (juce::TextButton& button, AccentFrameToggleButtonLookAndFeel& lookAndFeel,
                                    const juce::String& text, int radioGroupId)
{
    prepareToggleTextButton (button, lookAndFeel, text, radioGroupId, false);
}

// Does not change the button's toggle state. The face follows selected in either toggle state,
// because off and on get the same colour, but the accent text also needs the button to be toggled
// on: selected and toggled off, it shows the normal text. The colours are fixed at the call, so it
// has to be called again when selected or enabled changes.
void applyDialogToggleTextButtonState (juce::TextButton& button, bool selected, bool enabled)
{
    button.setEnabled (enabled);

    const auto face = selected ? palette::face : palette::unselectedToggleFace;
    setFaceColours (button, face, face);

    const auto disabledText = palette::whiteAt (palette::disabledToggleTextAlpha);
    const auto textOff = enabled ? palette::normalText() : disabledText;
    // Disabled wins over selected, so a disabled button has the dim text in both toggle states.
    const auto textOn = ! enabled ? disabledText : (selected ? palette::accent : palette::switchedOnText());
    setTextColours (button, textOff, textOn);
}

void prepareDialogComboBox (juce::ComboBox& box, PanelComboBoxLookAndFeel& lookAndFeel, float fontHeight)
{
    box.setLookAndFeel (&lookAndFeel);
    // The height is kept in the look, so boxes that share a look share the last height set. Values
    // out of range are clamped: 6 becomes 8 and 50 becomes 40.
    lookAndFeel.comboFontHeight = juce::jlimit (8.0f, 40.0f, fontHeight);

    // Each colour change makes the box lay its label out again, so the label
    // picks up the font height set above.
    box.setColour (juce::ComboBox::backgroundColourId, palette::comboBackground);
    box.setColour (juce::ComboBox::outlineColourId, palette::face);
    box.setColour (juce::ComboBox::textColourId, palette::normalText());
    box.setColour (juce::ComboBox::arrowColourId, palette::accent);
}

void prepareSettingsToggleButton (juce::ToggleButton& button, juce::LookAndFeel& lookAndFeel,
                                  const juce::String& text, bool state)
{
    setButtonTextIfChanged (button, text);
    button.setLookAndFeel (&lookAndFeel);
    // Silent, so setting up the button does not run handlers meant for a user's click.
    button.setToggleState (state, juce::dontSendNotification);
    button.setColour (juce::ToggleButton::textColourId,
                      palette::whiteAt (state ? palette::normalTextAlpha : palette::switchedOffSettingsTextAlpha));
    button.setColour (juce::ToggleButton::tickColourId, palette::accent);
    button.setColour (juce::ToggleButton::tickDisabledColourId, palette::whiteAt (0x40));
}

void prepareProgressWindow (juce::AlertWindow& window, dialog_style::DialogButtonLookAndFeel& lookAndFeel)
{
    lookAndFeel.accent = palette::accent;

    window.setColour (juce::AlertWindow::backgroundColourId,
                      vostrel::ui::Theme::panelBg.withAlpha (vostrel::ui::Theme::dialogBackgroundAlpha));
    window.setColour (juce::AlertWindow::textColourId, palette::whiteAt (0xdb));
    window.setColour (juce::AlertWindow::outlineColourId, palette::whiteAt (0x1f));

    // Reaches the children present at the time of the call, so bars and buttons must be added to
    // the window first.
    for (auto* child : window.getChildren())
    {
        if (auto* bar = dynamic_cast<juce::ProgressBar*> (child))
        {
            bar->setColour (juce::ProgressBar::backgroundColourId, palette::comboBackground);
            bar->setColour (juce::ProgressBar::foregroundColourId, palette::accent);
            bar->setLookAndFeel (&lookAndFeel);
        }
        else if (auto* button = dynamic_cast<juce::TextButton*> (child))
        {
            button->setLookAndFeel (&lookAndFeel);
            setFaceColours (*button, palette::face, palette::face);
            setTextColours (*button, palette::normalText(), palette::normalText());
            // The top left corner stays where the window put it, so a changed size shows at the
            // right and bottom edges.
            button->setSize (96, 28);
        }
    }
}
} // namespace corvane::ui::control_style
