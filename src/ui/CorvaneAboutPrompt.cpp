/*
 * Builds the About dialog's content and opens it. launchCenteredAboutPrompt creates the content
 * and passes it to the shared dialog launcher; the content's constructor fills the labels and the
 * notice editor, then sets its size, which runs the layout. The close button ends in the base
 * class's dismiss(), which was given the callback. The notice editor keeps its own look, whose
 * menu scale is refreshed on popup clicks.
 */
#include "ui/CorvaneAboutPrompt.h"

#include "ui/ComponentOnScreenScale.h"
#include "ui/CorvaneControlStyle.h"

namespace corvane::ui
{
namespace
{
// These strings are constructed during static initialisation, so another file's static initialiser
// must not call code that reads them.
const juce::String productName { "Corvane" };
const juce::String makerName { "Vostrel Audio" };

bool isPopupMenuClick (const juce::MouseEvent& e)
{
    // On Windows and Linux isPopupMenu() covers only the right button. A ctrl-click counts here as
    // well; where it opens no menu, it merely refreshes the scale.
    return e.mods.isPopupMenu() || e.mods.isCtrlDown();
}
} // namespace

//==============================================================================
PromptTextEditor::PromptTextEditor()
    : juce::TextEditor (juce::String())
{
    // JUCE's editor hands its own look to the context menu it opens, so setting the look on the
    // editor is what makes menuScale reach the menu.
    setLookAndFeel (&menuLookAndFeel);
}

PromptTextEditor::~PromptTextEditor()
{
    // The look is a member and is destroyed before the TextEditor base, so it must be detached
    // while both still exist.
    setLookAndFeel (nullptr);
}

void PromptTextEditor::updateMenuScale (const juce::MouseEvent& e)
{
    // The scale is measured at the click because a parent's transform may have changed since the
    // last one. Other clicks leave the stored value alone.
    if (isPopupMenuClick (e))
        menuLookAndFeel.menuScale = getOnScreenScale (*this);
}

void PromptTextEditor::mouseDown (const juce::MouseEvent& e)
{
    updateMenuScale (e);
    juce::TextEditor::mouseDown (e);
}

void PromptTextEditor::mouseUp (const juce::MouseEvent& e)
{
    updateMenuScale (e);
    juce::TextEditor::mouseUp (e);
}

//==============================================================================
juce::String getApplicationVersionText()
{
    if (auto* application = juce::JUCEApplicationBase::getInstance())
        return application->getApplicationVersion();

    return CORVANE_VERSION_STRING;
}

juce::String CorvaneAboutPromptContent::buildNoticeText()
{
    // Each array element is one section. Adjacent literals are joined by the compiler, so a comma
    // lost between two sections that meet at literals merges them without an error. juce::String
    // expects plain ASCII from a bare char pointer, which is why the one non-ASCII sign goes
    // through CharPointer_UTF8; any further such character needs the same.
    const juce::String sections[] = {
        juce::String (juce::CharPointer_UTF8 ("\xc2\xa9")) + " 2026 " + makerName
            + ". All rights reserved, except the rights that the GNU General Public License, version 3 or later, "
              "grants to everyone who receives "
            + productName + ".",

        "Credits\n"
        "\n"
            + productName + " uses the following outside components under their respective terms, and thanks their "
                            "authors:\n"
                            "\n"
                            "- JUCE (Raw Material Software Limited): the application framework, for windows and graphics, audio and "
                            "MIDI devices, audio files and plug-in hosting; used under the GNU General Public License, version 3.\n"
                            "- Rubber Band Library (Particular Programs Ltd): time-stretching and pitch-shifting for "
                            "Advanced Synthesis; used under the GNU General Public License, version 2 or later (GPL-2.0-or-later).\n"
                            "- VST3 SDK (Steinberg Media Technologies GmbH): hosting of VST3 plug-ins; used under the GNU General "
                            "Public License, version 3. VST is a registered trademark of Steinberg Media Technologies GmbH.\n"
                            "- ALSA and JACK: the audio and MIDI driver interfaces of this Linux build.\n"
                            "- FLAC, Ogg and Vorbis (Xiph.Org Foundation): reading and writing of FLAC and Ogg Vorbis audio; used "
                            "under their BSD-style licences.\n"
                            "- zlib (Jean-loup Gailly and Mark Adler): data compression; used under the zlib licence.\n"
                            "- libcurl (Daniel Stenberg and contributors): the update check over HTTPS; used under the curl licence.",

        "Legal Notice\n"
        "\n"
            + productName + " is provided \"as is\", without warranties of any kind, express or implied, including "
                            "the warranties of merchantability, fitness for a particular purpose and non-infringement. "
            + productName + " grants no rights to audio content, plug-ins, instruments, presets or recordings of "
                            "others; you are responsible for the material you import, record or process with it. It is meant for "
                            "professional audio work with content that you own or are permitted to use.",

        "Limitation of Liability\n"
        "\n"
        "To the extent the law allows, "
            + makerName + " is not liable for any direct, indirect, incidental or "
                          "consequential damage, loss of data or loss of profit that arises from the use of "
            + productName
            + " or from being unable to use it. You alone are responsible for the legal consequences of what you do "
              "with it.",

        "Where this notice and the User Manual or the accompanying legal disclaimer conflict, the User Manual and "
        "the legal disclaimer prevail.",
    };

    juce::StringArray parts;

    for (const auto& section : sections)
        parts.add (section);

    // The separator is one blank line between sections, with none after the last. The blank line
    // below a heading belongs to the section's own text.
    return parts.joinIntoString ("\n\n");
}

CorvaneAboutPromptContent::CorvaneAboutPromptContent (std::function<void()> onDismissFunction)
    : DismissibleDialogContent (std::move (onDismissFunction))
{
    control_style::configureLabel (titleLabel, "About " + productName, control_palette::whiteAt (0xeb), 19.0f,
                                   juce::Font::bold, juce::Justification::centredLeft);
    addAndMakeVisible (titleLabel);

    control_style::configureLabel (versionLabel, productName + " v" + getApplicationVersionText(),
                                   control_palette::whiteAt (0xcc), 15.0f, juce::Font::bold,
                                   juce::Justification::centredLeft);
    addAndMakeVisible (versionLabel);

    // The second argument turns on word wrap, so long paragraphs break at the editor's width and
    // need no line breaks of their own.
    creditsEditor.setMultiLine (true, true);
    // Read-only text can still be selected and copied, which keeps the context menu useful.
    creditsEditor.setReadOnly (true);
    creditsEditor.setPopupMenuEnabled (true);
    creditsEditor.setScrollbarsShown (true);
    creditsEditor.setFont (juce::Font (14.0f, juce::Font::plain));
    creditsEditor.setColour (juce::TextEditor::backgroundColourId, control_palette::comboBackground);
    creditsEditor.setColour (juce::TextEditor::outlineColourId, control_palette::face);
    creditsEditor.setColour (juce::TextEditor::textColourId, control_palette::whiteAt (0xcc));
    creditsEditor.setColour (juce::TextEditor::highlightColourId, control_palette::whiteAt (0x24));
    creditsEditor.setColour (juce::TextEditor::highlightedTextColourId, control_palette::whiteAt (0xf5));
    // The text goes in after the font and text colour because JUCE applies those to text as it is
    // added; setting them later would leave the notice in its old style. The false argument
    // suppresses the change notification.
    creditsEditor.setText (buildNoticeText(), false);
    addAndMakeVisible (creditsEditor);

    control_style::prepareDialogActionButton (okButton, buttonLookAndFeel, "Close");
    // Clicking the button does not move keyboard focus onto it.
    okButton.setWantsKeyboardFocus (false);
    okButton.onClick = [this]
    { dismiss(); };
    addAndMakeVisible (okButton);

    // Setting the size calls resized() at once, so this comes after the children have been set up
    // and added.
    setSize (760, 560);
    setWantsKeyboardFocus (true);
}

CorvaneAboutPromptContent::~CorvaneAboutPromptContent()
{
    // buttonLookAndFeel is declared after okButton and so is destroyed before it; the button must
    // let go of it first. The notice editor detaches its own look.
    okButton.setLookAndFeel (nullptr);
}

void CorvaneAboutPromptContent::resized()
{
    auto inner = getLocalBounds();
    // Limiting each margin to half the size keeps the area from turning negative: a width of 20
    // gets margins of 10 and leaves 0.
    inner.reduce (juce::jmin (18, inner.getWidth() / 2), juce::jmin (18, inner.getHeight() / 2));

    titleLabel.setBounds (inner.removeFromTop (24));
    inner.removeFromTop (8);
    versionLabel.setBounds (inner.removeFromTop (22));
    inner.removeFromTop (14);

    // The notice stops a gap above the button strip, so its last line never runs on
    // under "Close".
    auto buttonStrip = inner.removeFromBottom (30);
    inner.removeFromBottom (juce::jmin (noticeGapAboveButtons, inner.getHeight()));
    // The editor takes what the fixed rows leave, so it is the first to shrink when height is
    // short. At 760 by 560 the margins leave 724 by 524; the title, version and their gaps take
    // 68, the button strip and its gap 38, and the editor gets 724 by 418.
    creditsEditor.setBounds (inner);

    const auto buttonWidth = juce::jmin (96, buttonStrip.getWidth());
    // Centred in the strip: at full size x is 18 + (724 - 96) / 2 = 332.
    okButton.setBounds (buttonStrip.getX() + (buttonStrip.getWidth() - buttonWidth) / 2, buttonStrip.getY(),
                        buttonWidth, juce::jmin (28, buttonStrip.getHeight()));
}

juce::DialogWindow* launchCenteredAboutPrompt (juce::Component* context, std::function<void()> onDismiss)
{
    // Ownership of the content moves into the launcher. The result can be null, so callers must
    // check it before use.
    return dialog_style::launchCenteredPromptContent (
        std::make_unique<CorvaneAboutPromptContent> (std::move (onDismiss)),
        dialog_style::resolveContextComponent (context));
}
} // namespace corvane::ui
