#pragma once

#include "ui/CorvaneDialogStyle.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

namespace corvane::ui
{
// The answer to "Do you want to save the existing project?".
enum class ProjectDirtyPromptResult
{
    Cancel = 0, // "Cancel", Escape or the window's close request
    Yes = 1,    // "Yes" or Return: save first
    No = 2      // "No": discard the changes
};

// Asks whether to save the current project before it is discarded. The answer
// goes to onResult (may be empty) on the message thread after the prompt has
// closed, at most once. Returns the dialog (owned by the modal manager; keep
// it only until it closes), or null when nothing was shown (while the
// application shuts down), in which case onResult never runs. A prompt closed
// by the application's shutdown never calls onResult. Message thread only.
juce::DialogWindow* launchCenteredProjectDirtyPrompt (juce::Component* context,
                                                      std::function<void (ProjectDirtyPromptResult)> onResult);

// The content of the unsaved-project prompt, 460 by 132. Message thread only.
class ProjectDirtyPromptContent final : public juce::Component,
                                        public dialog_style::CloseRequestHandler
{
public:
    explicit ProjectDirtyPromptContent (std::function<void (ProjectDirtyPromptResult)> onResult);
    ~ProjectDirtyPromptContent() override;

    // Closes the prompt and posts onResult with the answer. Only the first
    // answer counts.
    void resolve (ProjectDirtyPromptResult result);

    void paint (juce::Graphics&) override;
    bool keyPressed (const juce::KeyPress& key) override;
    void resized() override;
    void dialogCloseRequested() override;

    juce::TextButton& getYesButton() noexcept { return yesButton; }
    juce::TextButton& getNoButton() noexcept { return noButton; }
    juce::TextButton& getCancelButton() noexcept { return cancelButton; }

private:
    juce::Label titleLabel;
    juce::Label messageLabel;
    juce::TextButton yesButton;
    juce::TextButton noButton;
    juce::TextButton cancelButton;
    std::function<void (ProjectDirtyPromptResult)> onResult;
    dialog_style::DialogButtonLookAndFeel buttonLookAndFeel;
    bool resolved = false;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ProjectDirtyPromptContent)
};
} // namespace corvane::ui
