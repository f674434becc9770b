#pragma once

#include "ui/CorvaneDialogStyle.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

namespace corvane::ui
{
// The one modal message box of the system: a title, a message and one button
// in a borderless centred dialog. Any thread may call it; it never blocks.
// Called off the message thread, the prompt is posted and shown once the
// message loop runs; the context is then used only if it is still a live
// component on the desktop, else the prompt centres on the active window.
// onDismiss (may be empty) runs at most once, on the message thread, after
// the prompt has closed through its button, Return, Escape or the window's
// close request; never when nothing was shown (shutdown, a quitting loop) or
// when the application's shutdown closed the prompt.
// heightScale: 1 for ordinary messages; the prompt is at least 150 × heightScale
// (limited to 1..3) units high, and taller when its message needs it, up to the
// height of the screen it opens on; a message taller than that scrolls. The prompt
// is centred on the context's window (else the active window).
void showCenteredMessagePrompt (juce::Component* context, juce::String title, juce::String message,
                                juce::String buttonText, float heightScale, std::function<void()> onDismiss);

// The content of the message prompt, 390 units wide. Message thread only.
class CenteredMessagePromptContent final : public dialog_style::DismissibleDialogContent
{
public:
    CenteredMessagePromptContent (const juce::String& title, const juce::String& message,
                                  const juce::String& buttonText, float heightScale,
                                  std::function<void()> onDismiss);
    ~CenteredMessagePromptContent() override;

    void resized() override;

    // 150 × the scale limited to 1..3, rounded; never below 150.
    static int heightForScale (float heightScale);
    // The height the message takes in a column that wide, wrapped at words and at its
    // line breaks in the message's font, as the prompt draws it.
    static int messageHeight (const juce::String& message, int width);
    // Limits the prompt to that height (at least the smallest prompt's); a message
    // that does not fit then scrolls.
    void limitHeightTo (int maximumHeight);

    const juce::Label& getTitleLabel() const noexcept { return titleLabel; }
    const juce::Label& getMessageLabel() const noexcept { return messageLabel; }
    juce::TextButton& getButton() noexcept { return okButton; }
    // Whether the message is longer than the prompt shows at once.
    bool messageScrolls() const noexcept { return messageViewport.isVisible(); }

private:
    // Draws the message wrapped at words and centred, as messageHeight measures it.
    struct MessageLook final : public juce::LookAndFeel_V4
    {
        void drawLabel (juce::Graphics&, juce::Label&) override;
    };

    void sizeToMessage (int maximumHeight);

    juce::Label titleLabel;
    juce::Label messageLabel;
    juce::Viewport messageViewport;
    juce::TextButton okButton;
    dialog_style::DialogButtonLookAndFeel buttonLookAndFeel;
    MessageLook messageLook;
    int minimumHeight = 150;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (CenteredMessagePromptContent)
};
} // namespace corvane::ui
