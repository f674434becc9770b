#pragma once

#include "ui/CorvaneDialogStyle.h"
#include "ui/WaveformContextMenuLookAndFeel.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

namespace corvane::ui
{
// A read-only, selectable text editor whose context menu follows the scale at
// which the editor appears on screen. Message thread only.
class PromptTextEditor final : public juce::TextEditor
{
public:
    PromptTextEditor();
    ~PromptTextEditor() override;

    // A popup-menu click first sets the menu look's scale to the editor's
    // on-screen scale (0.25..8): JUCE's editor opens its menu on mouse-down, so
    // the scale is set there, and again on mouse-up.
    void mouseDown (const juce::MouseEvent& e) override;
    void mouseUp (const juce::MouseEvent& e) override;

    WaveformContextMenuLookAndFeel& getMenuLookAndFeel() noexcept { return menuLookAndFeel; }

private:
    void updateMenuScale (const juce::MouseEvent& e);

    WaveformContextMenuLookAndFeel menuLookAndFeel;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (PromptTextEditor)
};

// The content of the About window, 760 by 560: title, product and version,
// the scrollable notice (rights, credits, legal text) and "Close". Return,
// Escape, the button or the window's close request dismiss it; onDismiss
// (may be empty) then runs once on the message thread after it has closed.
// Message thread only.
class CorvaneAboutPromptContent final : public dialog_style::DismissibleDialogContent
{
public:
    explicit CorvaneAboutPromptContent (std::function<void()> onDismiss);
    ~CorvaneAboutPromptContent() override;

    void resized() override;

    // The notice shown in the editor.
    static juce::String buildNoticeText();
    // Units between the bottom of the notice and the button strip.
    static constexpr int noticeGapAboveButtons = 8;

    const juce::Label& getTitleLabel() const noexcept { return titleLabel; }
    const juce::Label& getVersionLabel() const noexcept { return versionLabel; }
    PromptTextEditor& getCreditsEditor() noexcept { return creditsEditor; }
    juce::TextButton& getButton() noexcept { return okButton; }

private:
    juce::Label titleLabel;
    juce::Label versionLabel;
    PromptTextEditor creditsEditor;
    juce::TextButton okButton;
    dialog_style::DialogButtonLookAndFeel buttonLookAndFeel;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (CorvaneAboutPromptContent)
};

// Shows the About content in a centred styled dialog on the context's window
// (the active window without one). Null while the application shuts down.
// Message thread only.
juce::DialogWindow* launchCenteredAboutPrompt (juce::Component* context, std::function<void()> onDismiss);

// The application's version string, or the build's version when no
// application object exists (tests).
juce::String getApplicationVersionText();
} // namespace corvane::ui
