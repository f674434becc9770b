#include "app/MainComponent.h"

#include "app/CorvaneFileChooserState.h"
#include "project/CorvaneProjectName.h"
#include "project/ProjectSaveAsRules.h"
#include "ui/ProgressTask.h"

#include <memory>
#include <utility>

// Writing the project: small projects here and at once; large ones behind the
// "Saving Project" progress window, with the text made and written on a worker while
// the window keeps answering. The project is captured on the message thread before the
// write starts, and nothing that would change it runs until the write has finished.
// Message thread, apart from the job.

namespace
{
const juce::String saveProjectTitle { "Save Project" };
const juce::String savingProjectTitle { "Saving Project" };
// How long the progress window waits after a cancel before it says it is still waiting.
constexpr int saveCancelTimeoutMs = 10000;
} // namespace

void MainComponent::saveCapturedProject (const juce::File& target, CorvaneProjectDocument::Data data, bool replaceReadOnly,
                                         std::function<void (bool)> done)
{
    juce::Component::SafePointer<MainComponent> self (this);

    // One save at a time: a second one starts once the first has finished.
    if (projectSaveRunning)
    {
        afterProjectSaveFinished ([self, target, data = std::move (data), replaceReadOnly, done = std::move (done)]() mutable
                                  {
                                      if (self != nullptr)
                                          self->saveCapturedProject (target, std::move (data), replaceReadOnly, std::move (done));
                                      else if (done)
                                          done (false); });
        return;
    }

    // The file holds the project under the name it has once saved there (a new file name
    // renames the project), so that it reads back as the project the window then shows.
    data.projectName = corvane::project_name::ofProject (
        main_component_actions::projectNameAfterSave (currentProjectFile, target, projectName), target);

    if (data.sampleMap.regions.size() < backgroundSaveRegions || shutdownPrepared)
    {
        juce::String error;
        const bool written = CorvaneProjectDocument::save (target, data, error, replaceReadOnly);
        const bool saved = finishProjectSave (target, written, error);
        if (done)
            done (saved);
        return;
    }

    if (! runProjectSaveWithProgress)
        runProjectSaveWithProgress = [this] (ProjectSaveJob job, std::function<void (const ProjectSaveOutcome&)> completion)
        {
            // The task shows itself at once and deletes itself after the completion. The
            // write is not stopped half-way: Cancel waits for it like any other job.
            new sample_map_batch_progress_ui::ProgressTask<ProjectSaveOutcome> (
                savingProjectTitle, *this, [job = std::move (job)] (const sample_map_batch_progress_ui::FractionReporter& report)
                {
                    report (-1.0);
                    return job(); },
                std::move (completion), saveCancelTimeoutMs);
        };

    projectSaveRunning = true;
    auto captured = std::make_shared<const CorvaneProjectDocument::Data> (std::move (data));

    // Worker thread: the job reads only its own copy of the project.
    ProjectSaveJob job = [captured, target, replaceReadOnly]
    {
        ProjectSaveOutcome outcome;
        outcome.written = CorvaneProjectDocument::save (target, *captured, outcome.error, replaceReadOnly);
        return outcome;
    };

    runProjectSaveWithProgress (std::move (job), [self, target, done] (const ProjectSaveOutcome& outcome)
                                {
                                    if (self == nullptr)
                                    {
                                        if (done)
                                            done (false);
                                        return;
                                    }

                                    self->projectSaveRunning = false;
                                    const bool saved = self->finishProjectSave (target, outcome.written, outcome.error);
                                    if (done)
                                        done (saved);

                                    // What waited for the save goes on, in the order it came.
                                    // (One of them may start another save; the rest then wait for that.)
                                    auto waiting = std::exchange (self->actionsAfterProjectSave, {});
                                    for (auto& action : waiting)
                                        if (self != nullptr)
                                            self->afterProjectSaveFinished (std::move (action)); });
}

bool MainComponent::finishProjectSave (const juce::File& target, bool written, const juce::String& error)
{
    if (! written)
    {
        if (projectActions.prompts.showMessage)
            projectActions.prompts.showMessage (saveProjectTitle, error.isNotEmpty() ? error
                                                                                     : juce::String ("Couldn't save the .SMP project file."));
        return false;
    }

    corvane::file_chooser_state::rememberSelection (target, corvane::file_chooser_state::Purpose::projectSave);
    projectName = main_component_actions::projectNameAfterSave (currentProjectFile, target, projectName);
    currentProjectFile = target;
    refreshProjectName();

    rememberRecentFile (target);
    updateSavedProjectSnapshot();
    return true;
}

void MainComponent::afterProjectSaveFinished (std::function<void()> action)
{
    if (projectSaveRunning)
        actionsAfterProjectSave.push_back (std::move (action));
    else if (action)
        action();
}
