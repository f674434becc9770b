/*
 * Decides when the current project may be dropped, where it is written and whether it counts as
 * unsaved. installProjectDocument comes first: until it has built the unsaved question,
 * promptToSaveDirtyProject answers false and New does nothing, and without a chooser Open and Save
 * As return at once. The project's identity is its file, its name and savedProjectSnapshot, which
 * have to change together; the snapshot is compared with the map version and the captured settings
 * to tell unsaved changes. When undo or redo crosses a step that replaced the project, the whole
 * identity is swapped. Answers may come after the component is gone, so the pending callbacks hold
 * a SafePointer.
 */
#include "app/MainComponent.h"

#include "app/CorvaneFileChooserState.h"
#include "app/MainComponentStartup.h"
#include "project/CorvaneProjectName.h"
#include "project/CorvaneRecentProjects.h"
#include "project/ProjectCreatorSettings.h"
#include "project/ProjectFileExtension.h"
#include "project/ProjectSaveAsRules.h"
#include "samplemap/SampleMapPagePreviewLink.h"
#include "ui/CenteredMessagePrompt.h"
#include "ui/CorvaneChoiceBox.h"
#include "ui/SampleFileChooserSlot.h"
#include "ui/SampleMapImportExportUI.h"

// The project commands: New, Open, Save, Save As, the saved snapshot and the
// unsaved-project question, and their installation into the project actions.
// Message thread only; every chooser and prompt answers asynchronously.

namespace
{
using Purpose = corvane::file_chooser_state::Purpose;
using sample_map_import_export_ui::FileChooserRequest;

const juce::String openProjectTitle { "Open Project" };
const juce::String saveProjectTitle { "Save Project" };

} // namespace

// Fills only the prompts and operations that are still empty, so whatever was handed in beforehand
// stays in use. The unsaved question is the exception: it is built anew on each call, from the
// prompt launcher that is in place by then.
void MainComponent::installProjectDocument()
{
    auto& prompts = projectActions.prompts;
    if (prompts.projectChooser == nullptr)
        prompts.projectChooser = std::make_shared<sample_map_import_export_ui::JuceFileChooserSlot>();
    if (prompts.locateChooser == nullptr)
        prompts.locateChooser = std::make_shared<sample_map_import_export_ui::JuceFileChooserSlot>();
    if (prompts.unsavedPrompt == nullptr)
        prompts.unsavedPrompt = std::make_shared<main_component_actions::ProjectDirtyPromptLauncher> (*this);
    // This handler and those below capture a plain this, so they may be called only while the
    // component lives.
    if (! prompts.askAddOrReplace)
        prompts.askAddOrReplace = [this] (const juce::String& title, const juce::String& message, std::function<void()> onAdd,
                                          std::function<void()> onReplace)
        {
            sample_map_import_export_ui::promptProjectImportMode (this, title, message, std::move (onAdd), std::move (onReplace));
        };
    if (! prompts.showMessage)
        prompts.showMessage = [this] (const juce::String& title, const juce::String& message)
        {
            corvane::ui::showCenteredMessagePrompt (this, title, message, "OK", 1.0f, {});
        };
    if (! prompts.askToReplaceFile)
        prompts.askToReplaceFile = [this] (const juce::String& title, const juce::String& message,
                                           std::function<void (bool)> answer)
        {
            corvane::ui::ChoiceBox::askToReplaceFile (title, message, this, std::move (answer));
        };

    main_component_actions::UnsavedProjectQuestion::Project project;
    project.isDirty = [this]
    { return isProjectDirty(); };
    // Both ways of saving answer true only once the file has been written. A dismissed chooser, a
    // refused overwrite or a failed write answers false, so what waits for the save can tell that
    // the changes are still only in memory.
    project.saveAs = [this] (std::function<void (bool)> done)
    { saveProjectAsWithCallback (std::move (done)); };
    project.saveToFile = [this] (const juce::File& file, std::function<void (bool)> done)
    {
        saveProjectToFileAskingFirst (file, std::move (done));
    };
    // Dereferences unsavedPrompt, so this has to stay below the block that fills it.
    unsavedProjectQuestion = std::make_unique<main_component_actions::UnsavedProjectQuestion> (*prompts.unsavedPrompt,
                                                                                               std::move (project));

    // Operations handed in with the parts (tests) are kept.
    if (! projectActions.loadProject)
        projectActions.loadProject = [this]
        { loadProject(); };
    if (! projectActions.saveProject)
        projectActions.saveProject = [this]
        { saveProject(); };
    if (! projectActions.saveProjectAs)
        projectActions.saveProjectAs = [this]
        { saveProjectAs(); };
    // The result is false when the file is ignored or can't be loaded. True means only that the
    // open has gone on: the question whether to add or replace, or the search for samples, may
    // still be waiting for an answer.
    if (! projectActions.openProjectFile)
        projectActions.openProjectFile = [this] (const juce::File& file)
        {
            return openProjectFileOrPromptImport (file, openProjectTitle);
        };
    if (! projectActions.updateSavedProjectSnapshot)
        projectActions.updateSavedProjectSnapshot = [this]
        { updateSavedProjectSnapshot(); };
    if (! projectActions.confirmSafeToDiscardCurrentProject)
        projectActions.confirmSafeToDiscardCurrentProject = [this] (std::function<void (bool)> done)
        {
            promptToSaveDirtyProject (std::move (done));
        };
}

// The pointers are checked because they stay null until installProjectDocument has run or the
// parts were handed in.
void MainComponent::closeProjectPrompts()
{
    auto& prompts = projectActions.prompts;
    if (prompts.projectChooser != nullptr)
        prompts.projectChooser->close();
    if (prompts.locateChooser != nullptr)
        prompts.locateChooser->close();
    if (prompts.unsavedPrompt != nullptr)
        prompts.unsavedPrompt->close();
}

//==============================================================================
void MainComponent::updateSavedProjectSnapshot()
{
    // The map is remembered by its version number and the settings by value, the same pair
    // isProjectDirty compares later. The snapshot has to be in place before the clean mark is
    // recorded, because the mark is set without a comparison.
    savedProjectSnapshot.remember (sampleMapPage->getMapVersion(), captureProjectSettings());
    rememberCleanPointForTitle();
}

void MainComponent::becomeReplacingProject (const juce::String& name)
{
    // Nothing can undo or redo into the steps the history no longer holds.
    replacedProjectSteps.keepOnly ([this] (std::uint64_t step)
                                   { return sampleMapPage->historyHoldsStep (step); });
    // The old identity is filed under the newest undo step, so the step that replaced the map must
    // already be in the history when this is called. It must also be taken before the new identity
    // is adopted below, which overwrites the file, the name and the snapshot.
    replacedProjectSteps.remember (sampleMapPage->getNewestUndoStep(), takeProjectIdentity());

    // A project without a file, which nothing saved: unsaved until it is saved.
    ProjectIdentity replacing;
    replacing.name = name;
    adoptProjectIdentity (std::move (replacing));
}

// Keeps the project's identity in line with undo and redo in the map. A change that is not a move
// through the history leaves it alone.
void MainComponent::handleSampleMapHistoryChanged (const SampleMapChange& change)
{
    if (change.historyCleared)
    {
        // The kept identities are found by their history step, so without those steps nothing
        // could reach them again.
        replacedProjectSteps.clear();
        return;
    }
    if (change.historyMove == SampleMapChange::HistoryMove::none)
        return;

    const auto other = replacedProjectSteps.cross (change.historyStep, change.historyMove == SampleMapChange::HistoryMove::undo);
    // The Creator workspace goes first: adoptProjectIdentity compares the live settings, workspace
    // included, with the adopted snapshot, and a workspace applied after that would leave the mark
    // out of date.
    if (other.creatorRecord != nullptr)
    {
        auto workspace = creatorPage->captureProjectWorkspace();
        ReplacedProjectSteps::exchangeCreatorRecord (workspace, *other.creatorRecord);
        creatorPage->applyProjectWorkspace (workspace);
        requestUnsavedMarkCheck();
    }
    if (other.project != nullptr)
    {
        auto current = takeProjectIdentity();
        // The swap leaves the identity being left in the record, ready for the way back. If B
        // replaced A, the record holds A; undo makes A current and stores B, and redo over the
        // same step swaps them again.
        std::swap (current, *other.project);
        adoptProjectIdentity (std::move (current));
    }
}

// The snapshot is moved out while the file and name are only copied, so until adoptProjectIdentity
// runs the component still shows the old project but has an empty snapshot. Callers adopt another
// identity right after.
ProjectIdentity MainComponent::takeProjectIdentity()
{
    ProjectIdentity identity { currentProjectFile, projectName, std::move (savedProjectSnapshot) };
    savedProjectSnapshot = SavedProjectSnapshot();
    return identity;
}

void MainComponent::adoptProjectIdentity (ProjectIdentity identity)
{
    currentProjectFile = std::move (identity.file);
    projectName = std::move (identity.name);
    // Has to be set before refreshWindowTitle, which compares the live project with it.
    savedProjectSnapshot = std::move (identity.saved);

    // The title's name and mark from the one comparison every unsaved question makes
    // (worked out first, so that the title never shows the new name with the old
    // mark), the name in the header, and the menus (Save, Update SFZ) for the project
    // now open.
    refreshWindowTitle();
    refreshProjectName();
    if (onMenuItemsChanged)
        onMenuItemsChanged();
}

// Call this only right after the snapshot was taken from the live project, since false is recorded
// unchecked.
void MainComponent::rememberCleanPointForTitle()
{
    // The project now is the saved one: the comparison would find nothing.
    unsavedMarkCheck.record (false, sampleMapPage->getMapEditCount(), juce::Time::getMillisecondCounter());
    tellWindowTitle();
}

void MainComponent::refreshWindowTitle()
{
    // The comparison reads the page and captures the state of the hosted plug-ins, so it is left
    // out once shutdown is prepared. The title then keeps the mark recorded last.
    if (! shutdownPrepared)
        unsavedMarkCheck.record (isProjectDirty(), sampleMapPage->getMapEditCount(), juce::Time::getMillisecondCounter());
    tellWindowTitle();
}

void MainComponent::tellWindowTitle()
{
    // retitle stands first in the condition so that it gets the name even while no listener is
    // set.
    if (unsavedMarkCheck.retitle (projectName) && onWindowTitleChanged)
        onWindowTitleChanged();
}

bool MainComponent::isUnsavedMarkCurrent() const
{
    // Answers from the edit count alone, without capturing the project as isProjectDirty does.
    return unsavedMarkCheck.isCurrent (sampleMapPage->getMapEditCount());
}

void MainComponent::checkUnsavedMarkIfRequested()
{
    // isDue holds back the full comparison, which captures every plug-in state and would be costly
    // to make on each call.
    if (unsavedMarkCheck.isDue (sampleMapPage->getMapEditCount(), juce::Time::getMillisecondCounter()))
        refreshWindowTitle();
}

// Each call captures the live settings afresh. A snapshot remembered without a map version, as
// after an open that moved derived audio, is meant to match no version of the map, so the project
// stays unsaved until a save replaces that snapshot.
bool MainComponent::isProjectDirty() const
{
    // The map by its version, the rest field by field; what the user looks at (the page,
    // the canvas view, the selections) is nothing to save.
    return savedProjectSnapshot.differsFrom (sampleMapPage->getMapVersion(), captureProjectSettings());
}

// Calls done with true when the current project may be dropped and with false when it must stay.
// Before installation and during shutdown the answer is false at once, without a question.
void MainComponent::promptToSaveDirtyProject (std::function<void (bool)> done)
{
    if (unsavedProjectQuestion == nullptr || shutdownPrepared)
    {
        if (done)
            done (false);
        return;
    }

    // A save under way finishes first: the question (and what waits for it: quit, new,
    // open, replace) then sees the project as saved.
    if (projectSave.isRunning())
    {
        juce::Component::SafePointer<MainComponent> self (this);
        // The whole method runs again after the save, so shutdown and a further save started
        // meanwhile are checked anew. If the component is gone by then, done still hears false.
        projectSave.whenFinished ([self, done = std::move (done)]
                                  {
                                      if (self != nullptr)
                                          self->promptToSaveDirtyProject (done);
                                      else if (done)
                                          done (false); });
        return;
    }

    // The question and the title's mark come from the same comparison, made now.
    refreshWindowTitle();
    unsavedProjectQuestion->ask (currentProjectFile, std::move (done));
}

//==============================================================================
void MainComponent::newProject()
{
    juce::Component::SafePointer<MainComponent> self (this);
    promptToSaveDirtyProject ([self] (bool mayGoOn)
                              {
                                  if (mayGoOn && self != nullptr)
                                      self->resetToNewProject(); });
}

// Drops the current project without asking, so the unsaved question must have been answered
// before.
void MainComponent::resetToNewProject()
{
    // Selection updates the page still has queued belong to the old map.
    if (previewLink != nullptr)
        previewLink->dropQueuedSelection();

    currentProjectFile = juce::File();
    projectName = "New Project";

    // An empty map with one layer, "Layer 1", selected; nothing to undo into.
    SampleMapProjectState fresh;
    fresh.layers.add (SampleMapLayerState {});
    fresh.selectedLayerId = fresh.layers.getFirst().id;
    // The selected layer is named twice, as the single selection and in the list of selected
    // layers, and both must hold the same id.
    fresh.selectedLayerIds.add (fresh.selectedLayerId);
    sampleMapPage->applyProjectState (fresh);
    // Comes after the new state is applied, so that undo can't lead back into the project that was
    // dropped.
    sampleMapPage->clearUndoHistory();

    creatorPage->applyProjectWorkspace (project_creator_settings::defaultWorkspace());

    // Both editors closed, the instrument unloaded, every slot emptied.
    hostedPlugins->clearAll();

    // A new project keeps the user's remembered source; the gain starts at unity.
    creatorSource = main_component_startup::loadCreatorSource (creatorSource);
    recordingGainLinear = 1.0f;
    bringCreatorInLineWithSettings();

    refreshCreatorInstrumentPlugins();
    refreshCreatorProcessingPlugins();
    refreshCreatorSourceOptions();
    setSelectedTab (SampleEditorTabBar::sampleMap);
    refreshTabScopedMidiRouting();
    refreshProjectName();
    refreshLoadedFileInfo();
    // Comes after the name, source, gain, plug-ins and tab are set, because all of them are part
    // of the captured settings. Taken earlier, the snapshot would differ from the finished
    // project, and a new project would start out as unsaved.
    updateSavedProjectSnapshot();

    if (onMenuItemsChanged)
        onMenuItemsChanged();
}

void MainComponent::loadProject()
{
    auto& chooser = projectActions.prompts.projectChooser;
    if (chooser == nullptr || shutdownPrepared)
        return;

    FileChooserRequest request;
    request.title = "Open project...";
    request.initialLocation = corvane::file_chooser_state::getDefaultDirectory (Purpose::projectOpen);
    request.patterns = main_component_actions::projectFilePatterns;
    request.flags = juce::FileBrowserComponent::openMode | juce::FileBrowserComponent::canSelectFiles;

    juce::Component::SafePointer<MainComponent> self (this);
    chooser->open (request, [self] (const juce::Array<juce::File>& chosen)
                   {
                       // A dismissed chooser gives an empty list, which leaves the current project
                       // as it is.
                       if (self == nullptr || chosen.isEmpty() || chosen.getFirst().getFullPathName().isEmpty())
                           return;

                       // The folder is remembered even if the file then fails to load;
                       // openProjectFileOrPromptImport remembers it only after a successful read.
                       corvane::file_chooser_state::rememberSelection (chosen.getFirst(), Purpose::projectOpen);
                       self->openProjectFileOrPromptImport (chosen.getFirst(), openProjectTitle); });
}

//==============================================================================
void MainComponent::saveProject()
{
    // An empty path means the project has never been saved, so Save has to ask for a place first.
    if (currentProjectFile.getFullPathName().isNotEmpty())
        saveProjectToFileAskingFirst (currentProjectFile, {});
    else
        saveProjectAs();
}

void MainComponent::saveProjectAs()
{
    saveProjectAsWithCallback ({});
}

void MainComponent::saveProjectAsWithCallback (std::function<void (bool)> done)
{
    auto& chooser = projectActions.prompts.projectChooser;
    if (chooser == nullptr || shutdownPrepared)
    {
        if (done)
            done (false);
        return;
    }

    const auto rememberedFolder = corvane::file_chooser_state::getDefaultDirectory (Purpose::projectSave);
    const auto initialFile = main_component_actions::saveAsInitialFile (projectName, currentProjectFile, rememberedFolder);

    FileChooserRequest request;
    request.title = "Save project as...";
    request.initialLocation = main_component_actions::saveAsChooserStart (initialFile, rememberedFolder);
    request.patterns = main_component_actions::projectFilePatterns;
    request.flags = juce::FileBrowserComponent::saveMode | juce::FileBrowserComponent::canSelectFiles
                    | juce::FileBrowserComponent::warnAboutOverwriting;

    juce::Component::SafePointer<MainComponent> self (this);
    chooser->open (request, [self, done = std::move (done)] (const juce::Array<juce::File>& chosen)
                   {
                       if (self != nullptr && ! chosen.isEmpty() && chosen.getFirst().getFullPathName().isNotEmpty())
                       {
                           const auto file = chosen.getFirst();
                           corvane::file_chooser_state::rememberSelection (file, Purpose::projectSave);
                           // A path without a file name can't be written to and falls through to
                           // the false answer below.
                           if (file.getFileName().isNotEmpty())
                           {
                               self->saveProjectToFileAskingFirst (file, done);
                               return;
                           }
                       }

                       if (done)
                           done (false); });
}

// The chooser can only warn about the name it was given, while the extension rule may turn that
// into another file. The question is therefore worked out from both the chosen file and the final
// target.
void MainComponent::saveProjectToFileAskingFirst (const juce::File& file, std::function<void (bool)> done)
{
    const auto target = main_component_actions::ensureProjectExtension (file);
    const auto question = main_component_actions::questionBeforeSaving (file, target);
    auto& ask = projectActions.prompts.askToReplaceFile;

    // The file holds the project as it is when the save starts.
    if (question == main_component_actions::SaveTargetQuestion::none || ! ask)
    {
        saveCapturedProject (target, captureProjectForSave(), false, std::move (done));
        return;
    }

    const bool readOnly = question == main_component_actions::SaveTargetQuestion::replaceReadOnlyFile;
    juce::Component::SafePointer<MainComponent> self (this);
    ask (saveProjectTitle, main_component_actions::saveTargetQuestionMessage (question, target),
         [self, target, readOnly, done = std::move (done)] (bool replace)
         {
             // The project is captured when the answer comes, not when the question is shown, so
             // edits made in between are saved too. Only a yes to the read-only question passes
             // true for replacing a read-only file.
             if (replace && self != nullptr)
                 self->saveCapturedProject (target, self->captureProjectForSave(), readOnly, done);
             else if (done)
                 done (false);
         });
}

// Writes at once and returns the result, without the queue, the progress window or a question. The
// caller therefore decides beforehand whether a read-only file may be replaced.
bool MainComponent::saveProjectToFile (const juce::File& file, bool replaceReadOnly)
{
    // The file holds the project as it is now, under the name it has once saved there (a
    // new file name renames the project), so that the file reads back as the project the
    // window then shows.
    const auto target = main_component_actions::ensureProjectExtension (file);
    auto captured = captureProjectForSave();
    captured.data.projectName = corvane::project_name::ofProject (
        main_component_actions::projectNameAfterSave (currentProjectFile, target, projectName), target);

    juce::String error;
    const bool written = CorvaneProjectDocument::save (target, captured.data, error, replaceReadOnly);
    // On failure this shows the error and leaves the file, name and snapshot as they were, so the
    // project still counts as unsaved if it did before.
    return finishProjectSave (target, written, error, captured.savedState());
}
