#pragma once

#include "ui/CorvaneControlPalette.h"
#include "ui/CorvaneDialogStyle.h"
#include "ui/PanelComboBoxLookAndFeel.h"
#include "ui/vostrel/PresetButtonLookAndFeel.h"

#include <utility>

// One-call styling of the controls of dialogs and panels. Each function puts
// a control into its style: text, look-and-feel, colours and, for some, size
// or behaviour. Callers own the look-and-feel objects (members next to the
// controls) and keep them alive as long as the controls use them.
// Setting a button's text repaints it only when the text differs.
// Message thread only.
namespace corvane::ui::control_style
{
// Framed toggle buttons whose frame turns to the accent while the button is on
// (page tabs, settings and export dialogs, the plug-in page). Hover and press
// change nothing.
class AccentFrameToggleButtonLookAndFeel : public vostrel::ui::PresetButtonLookAndFeel
{
public:
    AccentFrameToggleButtonLookAndFeel();
    ~AccentFrameToggleButtonLookAndFeel() override;

    // Frame colour of a button that is on.
    juce::Colour accent = control_palette::accent;

    void drawButtonBackground (juce::Graphics&, juce::Button&, const juce::Colour& backgroundColour,
                               bool shouldDrawButtonAsHighlighted, bool shouldDrawButtonAsDown) override;

    // Outline and bevel of the frame: the accent and the accent at alpha 0x61
    // when on; the dark frame (0xff050505, 0xcc464646) when off.
    static std::pair<juce::Colour, juce::Colour> frameColours (bool toggledOn, juce::Colour accentColour);

private:
    JUCE_DECLARE_NON_COPYABLE (AccentFrameToggleButtonLookAndFeel)
};

// Text without notification, justification (juce::Justification flags), text
// colour and font (height; style flags: 1 bold, 0 plain).
void configureLabel (juce::Label& label, const juce::String& text, juce::Colour colour,
                     float fontHeight, int fontStyleFlags, int justification);

// A dialog's action button: the dialog look with the accent 0xffc88c46, face
// 0xff1e1e1e both off and on, white text at alpha 0xd1.
void prepareDialogActionButton (juce::TextButton& button, dialog_style::DialogButtonLookAndFeel& lookAndFeel,
                                const juce::String& text);

void prepareCustomTextButton (juce::TextButton& button, juce::LookAndFeel& lookAndFeel, const juce::String& text,
                              bool clickingToggles, juce::Colour textOffColour, juce::Colour textOnColour);

// Draws a button's text for looks of other subsystems that draw their own
// faces: bold at fontHeight, the text-on colour when on, else text-off (never
// dimmed), fitted into (inset, 0, w - 2 inset, h), centred, one line.
void drawCustomTextButtonLabel (juce::Graphics& g, juce::TextButton& button, float fontHeight, int inset);

void prepareDialogStateButton (juce::TextButton& button, dialog_style::DialogButtonLookAndFeel& lookAndFeel,
                               const juce::String& text, bool clickingToggles, juce::Colour onColour);

// Text colours only (white at 0xd1 off, 0xeb on); look-and-feel and faces untouched.
void prepareFlatStateTextButton (juce::TextButton& button, const juce::String& text, bool clickingToggles);

// A click toggles the button; the radio group id is always set (JUCE turns the
// group's other buttons off, with notification, when this one is on).
void prepareAccentFrameToggleTextButton (juce::TextButton& button, AccentFrameToggleButtonLookAndFeel& lookAndFeel,
                                         const juce::String& text, int radioGroupId);

// As prepareAccentFrameToggleTextButton, but a radio group id of 0 or less
// leaves the button's group as it was.
void prepareDialogToggleTextButton (juce::TextButton& button, AccentFrameToggleButtonLookAndFeel& lookAndFeel,
                                    const juce::String& text, int radioGroupId);

// Enables the button and sets its face and text colours for the selected and enabled states.
void applyDialogToggleTextButtonState (juce::TextButton& button, bool selected, bool enabled);

// Gives the box the look-and-feel, sets the look's comboFontHeight to
// fontHeight within 8..40, and the dialog colours.
void prepareDialogComboBox (juce::ComboBox& box, PanelComboBoxLookAndFeel& lookAndFeel, float fontHeight);

// The text colour is chosen here, once, from the given state: white at 0xd1
// when on, 0x73 when off; it does not follow later state changes.
void prepareSettingsToggleButton (juce::ToggleButton& button, juce::LookAndFeel& lookAndFeel,
                                  const juce::String& text, bool state);

// Window colours, then every direct child: progress bars get the dialog bar
// colours and the look (which draws their percentage), text buttons the dialog button
// look and a size of 96 by 28.
void prepareProgressWindow (juce::AlertWindow& window, dialog_style::DialogButtonLookAndFeel& lookAndFeel);
} // namespace corvane::ui::control_style
