#include "app/MainComponent.h"
#include "model/SampleMapRegionList.h"

#include "app/CorvaneFileChooserState.h"
#include "model/SampleMapMissingAudio.h"
#include "model/SampleMapProjectStateIO.h"
#include "project/CorvaneProjectName.h"
#include "project/CorvaneRecentProjects.h"
#include "project/ProjectCreatorSettings.h"
#include "project/ProjectOpenStep.h"
#include "app/ProjectSampleLocatePrompt.h"

// The live application and the project value: capture, apply, and the open flow that
// decides between replacing the project and adding its layers. Message thread only.

namespace
{
using Purpose = corvane::file_chooser_state::Purpose;

const juce::String addOrReplaceMessage {
    "Do you want to add the .SMP project's layers to the current sample map, or replace the current project?"
};

// One message naming the regions from `firstIndex` on that came without their audio.
void reportRegionsWithoutAudio (const std::function<void (const juce::String&, const juce::String&)>& showMessage,
                                const SampleMapRegionList& regions, int firstIndex)
{
    const auto message = sample_map_missing_audio::describeMissingRegions (
        sample_map_missing_audio::missingRegionNames (regions, firstIndex));

    if (message.isNotEmpty() && showMessage)
        showMessage (sample_map_missing_audio::messageTitle, message);
}
} // namespace

CorvaneProjectDocument::Data MainComponent::captureProjectData() const
{
    auto data = captureProjectSettings();
    data.sampleMap = sampleMapPage->captureProjectState();
    return data;
}

CorvaneProjectDocument::Data MainComponent::captureProjectSettings() const
{
    CorvaneProjectDocument::Data data;
    data.projectName = corvane::project_name::ofProject (projectName, currentProjectFile);
    data.selectedTab = currentTab == SampleEditorTabBar::creator ? 1 : 0;

    project_creator_settings::LiveSettings live;
    live.sourceMode = creatorSource.sourceMode;
    live.midiOutputId = creatorSource.onlineMidiOutputId;
    live.midiChannel = creatorSource.onlineMidiChannel;
    live.audioInputId = creatorSource.onlineAudioInputId;
    live.renderChannelCount = creatorSource.offlineRenderChannelCount;
    live.recordingGainLinear = recordingGainLinear;
    // The states of the live instances; a chosen plug-in that is not loaded keeps the
    // state it was given.
    live.instrumentPluginId = hostedPlugins->getSelectedInstrumentId();
    live.instrumentStateBase64 = hostedPlugins->captureInstrumentState();

    for (size_t i = 0; i < live.slots.size(); ++i)
        live.slots[i] = { hostedPlugins->getSlotId ((int) i), hostedPlugins->isSlotBypassed ((int) i),
                          hostedPlugins->captureSlotState ((int) i) };

    data.creator = project_creator_settings::capture (live, creatorPage->captureProjectWorkspace());
    return data;
}

void MainComponent::applyLoadedProjectData (const juce::File& file, const CorvaneProjectDocument::Data& data)
{
    sampleMapPage->applyProjectState (data.sampleMap);
    // Undo must not lead back into the project that was replaced (the steps across
    // replaced projects go with it: handleSampleMapHistoryChanged).
    sampleMapPage->clearUndoHistory();

    if (data.creator.hasExtendedState)
    {
        const auto live = project_creator_settings::settingsToApply (data.creator);

        creatorSource.sourceMode = live.sourceMode;
        creatorSource.onlineMidiOutputId = live.midiOutputId;
        creatorSource.onlineMidiChannel = live.midiChannel;
        creatorSource.onlineAudioInputId = live.audioInputId;
        creatorSource.offlineRenderChannelCount = live.renderChannelCount;
        recordingGainLinear = live.recordingGainLinear;

        bringCreatorInLineWithSettings();
        refreshCreatorSourceOptions();

        creatorPage->applyProjectWorkspace (data.creator);

        hostedPlugins->setSelectedInstrumentId (live.instrumentPluginId);
        refreshCreatorInstrumentPlugins();
        syncHostedInstrumentSelection (true, live.instrumentStateBase64);

        closeEditorWindow (processingSlotEditorWindow);
        for (int slot = 0; slot < (int) live.slots.size(); ++slot)
        {
            hostedPlugins->setSlotBypassed (slot, false);
            hostedPlugins->setSlotPlugin (slot, {}, {});
        }

        for (int slot = 0; slot < (int) live.slots.size(); ++slot)
        {
            const auto& saved = live.slots[(size_t) slot];
            hostedPlugins->setSlotBypassed (slot, saved.bypassed);
            setCreatorProcessingSlotPluginId (slot, saved.pluginId, saved.pluginId.isNotEmpty() ? saved.stateBase64 : juce::String());
        }

        refreshCreatorProcessingPlugins();
    }

    setSelectedTab (data.selectedTab == 1 ? SampleEditorTabBar::creator : SampleEditorTabBar::sampleMap);

    currentProjectFile = file;
    // The file's name wins; the stored name is only the fallback.
    projectName = corvane::project_name::fromFile (file, data.projectName);
    refreshProjectName();

    rememberRecentFile (file);
    refreshLoadedFileInfo();
    refreshCreatorProcessingMonitor();

    // The applied project is the clean state, unless derived audio had to be made again
    // somewhere else than the file says: then the file as it was read is the saved
    // state, and the project stays unsaved until a save records the new places.
    updateSavedProjectSnapshot();

    if (sample_map_project_state_io::derivedAudioMoved (data.sampleMap, sampleMapPage->getRegions()))
    {
        // No version of the map is the one the file holds.
        savedProjectSnapshot.remember (std::nullopt, captureProjectSettings());
        refreshWindowTitle();
    }

    reportRegionsWithoutAudio (projectActions.prompts.showMessage, sampleMapPage->getRegions(), 0);
}

void MainComponent::handleLoadedProjectForOpenOrImport (const juce::File& file, CorvaneProjectDocument::Data data,
                                                        const juce::String& title)
{
    juce::Component::SafePointer<MainComponent> self (this);
    // Shared by the answers that may apply it (a large map is costly to copy).
    const auto loaded = std::make_shared<const CorvaneProjectDocument::Data> (std::move (data));

    const auto replace = [self, file, loaded]
    {
        if (self == nullptr)
            return;

        // Replacing drops the current project: its unsaved changes are asked about first.
        self->promptToSaveDirtyProject ([self, file, loaded] (bool mayGoOn)
                                        {
                                            if (mayGoOn && self != nullptr)
                                                self->applyLoadedProjectData (file, *loaded); });
    };

    const auto& pageRegions = sampleMapPage->getRegions();
    const auto current = pageRegions.isEmpty() ? sampleMapPage->captureProjectState() : SampleMapProjectState();
    const bool mapHoldsSomething = ! pageRegions.isEmpty() || current.layers.size() > 1;

    if (! mapHoldsSomething)
    {
        replace();
        return;
    }

    const auto add = [self, file, loaded, title]
    {
        if (self == nullptr)
            return;

        // A project that would leave this one past a limit is not added.
        if (const auto refusal = self->sampleMapPage->refusalToAddProjectLayers (loaded->sampleMap); refusal.isNotEmpty())
        {
            if (self->projectActions.prompts.showMessage)
                self->projectActions.prompts.showMessage (title, refusal);
            return;
        }

        if (self->currentTab != SampleEditorTabBar::sampleMap)
            self->setSelectedTab (SampleEditorTabBar::sampleMap);

        // The project keeps its own file and name and now counts as changed.
        const int firstAdded = self->sampleMapPage->getRegions().size();
        if (self->sampleMapPage->importProjectStateLayers (loaded->sampleMap, file))
        {
            self->rememberRecentFile (file);
            reportRegionsWithoutAudio (self->projectActions.prompts.showMessage, self->sampleMapPage->getRegions(),
                                       firstAdded);
        }
    };

    if (projectActions.prompts.askAddOrReplace)
        projectActions.prompts.askAddOrReplace (title, addOrReplaceMessage, add, replace);
}

bool MainComponent::openProjectFileOrPromptImport (const juce::File& file, const juce::String& title)
{
    // Counted as this window will hold it, its Creator part applied (applyLoadedProjectData):
    // what opens here can be saved from here.
    auto step = main_component_actions::loadProjectForOpen (file, [this] (const CreatorProjectState& loaded)
                                                            {
        if (! loaded.hasExtendedState)
            return captureProjectSettings().creator;
        return project_creator_settings::capture (project_creator_settings::settingsToApply (loaded),
                                                  creatorPage->workspaceAfterApplying (loaded)); });
    using Next = main_component_actions::ProjectOpenStep::Next;

    if (step.next == Next::ignore)
        return false;

    if (step.next == Next::showLoadError)
    {
        if (projectActions.prompts.showMessage)
            projectActions.prompts.showMessage (title, step.error);
        return false;
    }

    // What reading changed (characters no file can hold, paths that are not UTF-8)
    // is told before the open goes on.
    if (! step.warnings.isEmpty() && projectActions.prompts.showMessage)
        projectActions.prompts.showMessage ("Project Open Warnings", step.warnings.joinIntoString ("\n"));

    corvane::file_chooser_state::rememberSelection (file, Purpose::projectOpen);
    if (step.next == Next::locateSamples)
        promptLocateProjectSamplesForOpenOrImport (file, std::move (step.data), title, {});
    else
        handleLoadedProjectForOpenOrImport (file, std::move (step.data), title);
    return true;
}

void MainComponent::promptLocateProjectSamplesForOpenOrImport (const juce::File& projectFile, CorvaneProjectDocument::Data data,
                                                               const juce::String& title, const juce::File& startFolder)
{
    if (shutdownPrepared || projectActions.prompts.locateChooser == nullptr)
        return;

    juce::Component::SafePointer<MainComponent> self (this);

    main_component_actions::promptLocateProjectSamplesUntilFound (
        *this, *projectActions.prompts.locateChooser, projectFile, std::move (data), startFolder,
        []
        { return corvane::file_chooser_state::getDefaultDirectory (Purpose::importFiles); },
        [] (const juce::File& folder)
        { corvane::file_chooser_state::rememberSelection (folder, Purpose::importFiles); },
        [self, projectFile, title] (const CorvaneProjectDocument::Data& relinked)
        {
            if (self != nullptr)
                self->handleLoadedProjectForOpenOrImport (projectFile, relinked, title);
        });
}
