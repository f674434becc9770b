#include "app/MainComponent.h"

#include "app/CorvaneFileChooserState.h"
#include "project/CorvaneProjectName.h"
#include "project/ProjectSaveAsRules.h"
#include "ui/ProgressTask.h"

#include <memory>
#include <utility>

// Writing the project through the save queue (ProjectSaveQueue): small projects here
// and at once; large ones behind the "Saving Project" progress window, with the text
// made and written on a worker while the window keeps answering. The project is
// captured on the message thread before the write starts; what would replace it (an
// open, a new project, another save) waits until the write has finished, and what
// changes it meanwhile stays unsaved. Message thread, apart from the job.

namespace
{
const juce::String saveProjectTitle { "Save Project" };
const juce::String savingProjectTitle { "Saving Project" };
// How long the progress window waits after a cancel before it says it is still waiting.
constexpr int saveCancelTimeoutMs = 10000;
} // namespace

ProjectSaveCapture MainComponent::captureProjectForSave() const
{
    ProjectSaveCapture captured;
    captured.settings = captureProjectSettings();
    captured.data = captured.settings;
    captured.data.sampleMap = sampleMapPage->captureProjectState();
    captured.mapVersion = sampleMapPage->getMapVersion();
    return captured;
}

void MainComponent::saveCapturedProject (const juce::File& target, ProjectSaveCapture captured, bool replaceReadOnly,
                                         std::function<void (bool)> done)
{
    juce::Component::SafePointer<MainComponent> self (this);

    // One save at a time: a second one starts once the first has finished.
    if (projectSave.isRunning())
    {
        projectSave.whenFinished ([self, target, captured = std::move (captured), replaceReadOnly, done = std::move (done)]() mutable
                                  {
                                      if (self != nullptr)
                                          self->saveCapturedProject (target, std::move (captured), replaceReadOnly, std::move (done));
                                      else if (done)
                                          done (false); });
        return;
    }

    // The file holds the project under the name it has once saved there (a new file name
    // renames the project), so that it reads back as the project the window then shows.
    captured.data.projectName = corvane::project_name::ofProject (
        main_component_actions::projectNameAfterSave (currentProjectFile, target, projectName), target);
    auto writtenState = captured.savedState();

    if (! projectSave.runInBackground)
        projectSave.runInBackground = [this] (ProjectSaveQueue::Job job, ProjectSaveQueue::Completion completion)
        {
            // The task shows itself at once and deletes itself after the completion. The
            // write is not stopped half-way: Cancel waits for it like any other job.
            new sample_map_batch_progress_ui::ProgressTask<ProjectSaveQueue::Outcome> (
                savingProjectTitle, *this, [job = std::move (job)] (const sample_map_batch_progress_ui::FractionReporter& report)
                {
                    report (-1.0);
                    return job(); },
                std::move (completion), saveCancelTimeoutMs);
        };

    // What waited for a background save goes on once `done` has heard of it.
    projectSave.write (target, std::move (captured.data), replaceReadOnly, shutdownPrepared,
                       [self, target, writtenState = std::move (writtenState), done = std::move (done)] (const ProjectSaveQueue::Outcome& outcome)
                       {
                           const bool saved = self != nullptr
                                              && self->finishProjectSave (target, outcome.written, outcome.error, writtenState);
                           if (done)
                               done (saved); });
}

bool MainComponent::finishProjectSave (const juce::File& target, bool written, const juce::String& error,
                                       const SavedProjectSnapshot& writtenState)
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

    // Saved is what the file now holds, which is what was captured before the write:
    // a change made while it ran (in the background) is compared, not taken as saved.
    savedProjectSnapshot = writtenState;
    unsavedMarkCheck.record (isProjectDirty(), sampleMapPage->getMapEditCount(), juce::Time::getMillisecondCounter());
    tellWindowTitle();
    return true;
}
