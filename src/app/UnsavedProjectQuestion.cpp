#include "app/UnsavedProjectQuestion.h"

#include "ui/CorvaneDialogStyle.h"

#include <utility>

namespace main_component_actions
{
ProjectDirtyPromptLauncher::ProjectDirtyPromptLauncher (juce::Component& centreOn) : parent (&centreOn)
{
}

ProjectDirtyPromptLauncher::~ProjectDirtyPromptLauncher()
{
    close();
}

bool ProjectDirtyPromptLauncher::show (std::function<void (Answer)> onAnswer)
{
    close();
    window = corvane::ui::launchCenteredProjectDirtyPrompt (parent.getComponent(), std::move (onAnswer));
    return window != nullptr;
}

bool ProjectDirtyPromptLauncher::isOpen() const
{
    return window != nullptr && window->isVisible();
}

void ProjectDirtyPromptLauncher::toFront()
{
    if (isOpen())
        window->toFront (true);
}

void ProjectDirtyPromptLauncher::close()
{
    if (window == nullptr)
        return;

    // Dismissing from the content never calls its answer: only a button, a key or
    // the close request does.
    if (auto* content = window->getContentComponent())
        corvane::ui::dialog_style::closeEnclosingDialog (*content);

    window = nullptr;
}

//==============================================================================
// One question between its prompt and its answer. Shared with the prompt's
// callback, so an answer that comes after the question was replaced finds it
// already answered and does nothing.
struct UnsavedProjectQuestion::Pending
{
    juce::File projectFile;
    Done done;
    bool answered = false;

    void answer (bool mayGoOn)
    {
        if (std::exchange (answered, true))
            return;

        if (auto callback = std::exchange (done, nullptr))
            callback (mayGoOn);
    }
};

UnsavedProjectQuestion::UnsavedProjectQuestion (UnsavedProjectPrompt& promptToUse, Project projectToUse)
    : prompt (promptToUse), project (std::move (projectToUse))
{
}

UnsavedProjectQuestion::~UnsavedProjectQuestion()
{
    if (pending != nullptr)
        pending->answered = true; // the owner is going away: nothing more is called
}

bool UnsavedProjectQuestion::isAsking() const
{
    return pending != nullptr && ! pending->answered && prompt.isOpen();
}

void UnsavedProjectQuestion::ask (const juce::File& projectFile, Done done)
{
    if (! project.isDirty || ! project.isDirty())
    {
        if (done)
            done (true);

        return;
    }

    if (auto previous = std::exchange (pending, nullptr))
    {
        if (prompt.isOpen())
            prompt.close();

        // The older question ends as if cancelled: its action must not happen later.
        previous->answer (false);
    }

    auto question = std::make_shared<Pending>();
    question->projectFile = projectFile;
    question->done = std::move (done);
    pending = question;

    const std::weak_ptr<Pending> weakQuestion = question;
    const auto shown = prompt.show ([this, weakQuestion] (UnsavedProjectPrompt::Answer answer)
                                    {
        const auto q = weakQuestion.lock();

        if (q == nullptr || q->answered)
            return;

        if (pending == q)
            pending = nullptr;

        switch (answer)
        {
            case UnsavedProjectPrompt::Answer::No:
                q->answer (true);
                return;

            case UnsavedProjectPrompt::Answer::Cancel:
                q->answer (false);
                return;

            case UnsavedProjectPrompt::Answer::Yes:
                break;
        }

        if (q->projectFile.getFullPathName().isNotEmpty())
        {
            if (project.saveToFile)
                project.saveToFile (q->projectFile, [q] (bool saved) { q->answer (saved); });
            else
                q->answer (false);
            return;
        }

        if (! project.saveAs)
        {
            q->answer (false);
            return;
        }

        project.saveAs ([q] (bool saved) { q->answer (saved); }); });

    if (! shown)
    {
        pending = nullptr;
        question->answer (false);
    }
}
} // namespace main_component_actions
