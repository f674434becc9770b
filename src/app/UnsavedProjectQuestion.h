#pragma once

#include "ui/ProjectDirtyPrompt.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <memory>

namespace main_component_actions
{
// Where the unsaved-project question is shown. The real one is
// ProjectDirtyPromptLauncher; tests answer a fake. Message thread only.
class UnsavedProjectPrompt
{
public:
    using Answer = corvane::ui::ProjectDirtyPromptResult;

    virtual ~UnsavedProjectPrompt() = default;

    // Shows the question and returns at once; onAnswer runs at most once, on the
    // message thread, after the prompt has closed. False when nothing was shown (the
    // application is shutting down): onAnswer then never runs.
    virtual bool show (std::function<void (Answer)> onAnswer) = 0;

    // Whether a question shown here is still open.
    virtual bool isOpen() const = 0;

    // Closes the open question without calling its onAnswer.
    virtual void close() = 0;

    // Brings the open question to the front; nothing when none is open.
    virtual void toFront() {}
};

// The unsaved-project prompt of the toolkit ("Unsaved Project", "Yes", "No",
// "Cancel"), centred on a component.
class ProjectDirtyPromptLauncher final : public UnsavedProjectPrompt
{
public:
    explicit ProjectDirtyPromptLauncher (juce::Component& centreOn);
    ~ProjectDirtyPromptLauncher() override;

    bool show (std::function<void (Answer)> onAnswer) override;
    bool isOpen() const override;
    void close() override;
    void toFront() override;

private:
    juce::Component::SafePointer<juce::Component> parent;
    juce::Component::SafePointer<juce::DialogWindow> window;

    JUCE_DECLARE_NON_COPYABLE (ProjectDirtyPromptLauncher)
};

// The question asked before the current project is discarded (new project, open,
// quit, window close): "Do you want to save the existing project?". Each question
// ends in exactly one call of its `done` (when set): true when the guarded action may
// go on (nothing was unsaved, the project was saved, or "No"), false when it must stop
// ("Cancel", a failed save, a cancelled save-as, no prompt could be shown, or a newer
// question replaced this one). Message thread only.
class UnsavedProjectQuestion
{
public:
    using Done = std::function<void (bool mayGoOn)>;

    // What the question needs of the project, filled once by the owner.
    struct Project
    {
        // The dirty test: the project differs from its saved snapshot.
        std::function<bool()> isDirty;
        // The save-as chooser and save; its outcome goes to the function given.
        std::function<void (Done)> saveAs;
        // Saves onto a file (after any question the file needs); its outcome goes to
        // the function given: false (the failure already shown, or the question
        // cancelled) when it did not save.
        std::function<void (const juce::File&, Done)> saveToFile;
    };

    UnsavedProjectQuestion (UnsavedProjectPrompt& prompt, Project project);
    ~UnsavedProjectQuestion();

    // Asks when the project is dirty, else answers done(true) at once without a
    // prompt. A question still open is closed first and answered false, so at most one
    // is open. "Yes" saves onto `projectFile` (the file current now, not when the
    // answer comes) when its path is not empty, else goes through save-as.
    void ask (const juce::File& projectFile, Done done);

    bool isAsking() const;

private:
    struct Pending;

    UnsavedProjectPrompt& prompt;
    Project project;
    std::shared_ptr<Pending> pending;

    JUCE_DECLARE_NON_COPYABLE (UnsavedProjectQuestion)
};
} // namespace main_component_actions
