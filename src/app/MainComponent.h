#pragma once

#include "app/CorvaneMicrophonePermission.h"
#include "model/SampleMapRegionList.h"
#include "app/EngineMidiRouter.h"
#include "app/MainComponentPluginCatalog.h"
#include "plugins/CorvanePluginLoadProbe.h"
#include "plugins/PluginLoadChecks.h"
#include "plugins/MainComponentHostedPlugins.h"
#include "app/MainComponentCommandTargets.h"
#include "app/MainComponentExportHost.h"
#include "app/MainComponentParts.h"
#include "app/MainComponentSourceSfzUpdate.h"
#include "app/ProjectInfoDisplay.h"
#include "app/ProjectNameHeader.h"
#include "app/SampleEditorTabBar.h"
#include "app/StatusNotice.h"
#include "audio/AudioEngineInterface.h"
#include "creator/CorvaneCreatorOnlineSourceController.h"
#include "creator/CreatorAutosampleRun.h"
#include "creator/CreatorLiveCaptureOverview.h"
#include "creator/CreatorRunInProgress.h"
#include "creator/CreatorPageInterface.h"
#include "creator/CreatorSourceOptions.h"
#include "export/CorvaneExportSettings.h"
#include "import/InstrumentImportActions.h"
#include "project/CorvaneProjectDocument.h"
#include "project/ProjectDocumentActions.h"
#include "project/ProjectSaveCapture.h"
#include "project/ProjectSaveQueue.h"
#include "project/ReplacedProjectSteps.h"
#include "project/SavedProjectSnapshot.h"
#include "app/UnsavedMarkCheck.h"
#include "app/UnsavedProjectQuestion.h"
#include "samplemap/SampleMapPageInterface.h"

#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <cstdint>
#include <functional>
#include <memory>

// Export: the File menu's export command (MainComponentExport.h).
namespace main_component_export
{
class ExportCommand;
}

// The state of a capture running on the audio thread (audio/RealtimeCapture.h).
namespace realtime_capture
{
struct State;
}

class SampleMapPagePreviewLink;
class SettingsTabsComponent;
class SampledAudioCleanup;

// The one content component of the main window: the page tab bar and the project
// header at the top, the Creator and Sample Map pages below (one visible at a
// time), the audio engine and the plug-in catalogue behind them. It owns all of
// them for the life of the window and wires them together with callback functions.
//
// Everything is laid out in a 1500 by 1006 design space and scaled as a whole. The
// constructor loads the persisted state and posts the audio start-up; shutdown
// (prepareForShutdown, then the destructor) takes it all down in a fixed order.
// Message thread only.
class MainComponent : public juce::Component,
                      public juce::FileDragAndDropTarget,
                      public ProjectCommands,
                      public SampleFileCommands,
                      public InstrumentImportCommands,
                      public SettingsCommands,
                      private main_component_export::ExportHost,
                      private juce::Timer
{
public:
    using Tab = SampleEditorTabBar::Tab;

    MainComponent();
    explicit MainComponent (MainComponentParts parts);
    ~MainComponent() override;

    //==============================================================================
    // Component
    void paint (juce::Graphics&) override;
    bool keyPressed (const juce::KeyPress& key) override;
    bool keyStateChanged (bool isKeyDown) override;
    void resized() override;

    // FileDragAndDropTarget
    bool isInterestedInFileDrag (const juce::StringArray& files) override;
    void filesDropped (const juce::StringArray& files, int x, int y) override;

    //==============================================================================
    // Switches the page: visibility, audio input, MIDI and preview routing, the
    // Creator monitor and the file information. Every call runs every step, also
    // for the page already shown.
    void setSelectedTab (Tab tab);
    Tab getSelectedTab() const noexcept { return currentTab; }

    // Incoming notes reach the hosted instrument only on the Creator page with the
    // offline source; the preview sampler is attached only off the Creator page.
    void refreshTabScopedMidiRouting();

    // Recomputes the header's file information; repaints it only when it changed.
    void refreshLoadedFileInfo();

    // Opens a project (".smp") or imports an instrument file (".sfz", ".sf2",
    // ".msamp", showing the Sample Map page first); extensions ignore case. False
    // for a missing file, a folder or another extension, and when an import fails.
    // An import that runs behind its progress window has no outcome yet when this
    // returns: it counts as opened until then, and onOpened (may be empty) hears
    // whether the file opened once that is known, at once for everything else.
    bool openRecentFile (const juce::File& file, std::function<void (bool opened)> onOpened = {});

    // Shows the project name in the header.
    void refreshProjectName();

    // Answers onResult with whether the current project may be discarded: at once
    // with true when nothing is unsaved, else after the "Unsaved Project" prompt (true
    // after "No" or a successful save, false after "Cancel" or a failed save).
    void confirmSafeToDiscardCurrentProject (std::function<void (bool)> onResult);

    // File > Quit and the system's quit request: confirmSafeToDiscardCurrentProject,
    // then quitApplication when the project may be discarded.
    void requestQuit() override;
    // Stops the application's message loop; tests replace it.
    std::function<void()> quitApplication { []
                                            { juce::JUCEApplicationBase::quit(); } };

    // Whether the file is the project open at the moment.
    bool isCurrentProjectFile (const juce::File& file) const;

    //==============================================================================
    // Projects (MainComponentProject*.cpp): the live application as one project value
    // and back, the open, save and new flows and the unsaved-project question.
    CorvaneProjectDocument::Data captureProjectData() const;
    // Makes a loaded project the current one: map, Creator (when it holds the extended
    // state), page, file, name; clears undo and redo; the result counts as saved.
    void applyLoadedProjectData (const juce::File& file, const CorvaneProjectDocument::Data& data);
    // Add, Replace or Cancel when the map holds something, else straight to the
    // unsaved-project question; Replace asks that question too before it replaces.
    void handleLoadedProjectForOpenOrImport (const juce::File& file, CorvaneProjectDocument::Data data,
                                             const juce::String& title);
    // Loads the file and goes on with the open flow; see ProjectDocumentActions::openProjectFile.
    bool openProjectFileOrPromptImport (const juce::File& file, const juce::String& title);
    void newProject() override;
    void loadProject();
    void saveProject();
    void saveProjectAs();
    void saveProjectAsWithCallback (std::function<void (bool)> done);
    // Saves onto the file (".SMP" appended when it has another extension); shows
    // "Save Project" and returns false when that failed. A read-only file is replaced
    // only with replaceReadOnly.
    bool saveProjectToFile (const juce::File& file, bool replaceReadOnly = false);
    // Saves as saveProjectToFile does, after the question the target needs
    // (ProjectSaveAsRules: a read-only file, or an existing file the user did not name
    // exactly); done (when set) gets whether the project was saved, false after
    // "Cancel". A large project is saved behind the progress window (see
    // getProjectSave), so done may be called later.
    void saveProjectToFileAskingFirst (const juce::File& file, std::function<void (bool)> done);
    // The saves, one at a time: until a background save has finished, the unsaved
    // question (and with it new, open, replace and quit) and further saves wait for it.
    // Its runner left empty is the "Saving Project" progress window; tests set their own.
    ProjectSaveQueue& getProjectSave() noexcept { return projectSave; }
    void updateSavedProjectSnapshot();
    // The project differs from its saved snapshot in more than what the user looks at
    // (SavedProjectSnapshot::differsFrom: the page shown, the canvas view, the
    // selections). The one test behind the title's mark and every unsaved question.
    bool isProjectDirty() const;
    // The window title's unsaved mark: isProjectDirty as last worked out. It is worked
    // out again shortly after anything that may change the project (an edit of the
    // map, the plan or the name, a page switch, a click anywhere in the program), and
    // before every unsaved question.
    bool hasUnsavedMark() const noexcept { return unsavedMarkCheck.hasMark(); }
    // The mark has been worked out since the last thing that may have changed the
    // project: no check is waiting and the map has not been edited since.
    bool isUnsavedMarkCurrent() const;
    void promptToSaveDirtyProject (std::function<void (bool)> done);
    const juce::File& getCurrentProjectFile() const noexcept { return currentProjectFile; }

    // Stops the timer, clears the engine's callbacks, closes the plug-in editor
    // windows, detaches the preview sampler, shuts the engine down and releases the
    // choosers and dialog references. Safe to call more than once; the component
    // stays inert afterwards.
    void prepareForShutdown();

    // Told whenever the page changes so that the menu bar rebuilds its menus.
    std::function<void()> onMenuItemsChanged;
    // Told when the project's name or its unsaved mark changed, so that the window
    // shows them in its title.
    std::function<void()> onWindowTitleChanged;

    //==============================================================================
    // What the application commands and the menu bar read and run
    // (MainComponentCommands.cpp): the interfaces of the areas that carry the commands
    // out. An interface that is absent leaves its commands and items disabled. Tests
    // point them at their own implementations.
    MainComponentCommandTargets& getCommandTargets() noexcept { return commandTargets; }
    const MainComponentCommandTargets& getCommandTargets() const noexcept { return commandTargets; }
    const ProjectDocumentActions& getProjectActions() const noexcept { return projectActions; }

    bool isSampleMapPageShown() const noexcept { return currentTab == SampleEditorTabBar::sampleMap; }
    const SampleMapRegionList& getSampleMapRegions() const { return sampleMapPage->getRegions(); }
    juce::Array<int> getSelectedRegionIndices() const { return sampleMapPage->getSelectedRegionIndices(); }
    // The primary selected region's index, -1 when none (or nothing tells).
    int getPrimaryRegionIndex() const;

    // Whether the Sample Map page is shown and at least one selected region has a loop
    // (its edited clip points when it has them, else its imported ones, with
    // 0 <= loop start <= loop end).
    bool hasValidLoop() const;
    // The Samples menu's "Auto Find Loop", "Quick Set Loop", "One Cycle Loop" and "Loop
    // From Selection" (MainComponentLoopPrompts.cpp); nothing while the Creator page is shown.
    void autoLoopParametric();
    void autoLoopQuick();
    void cycleLoop();
    void loopFromSelection();
    // Whether the Sample Map page is shown and regions are selected, so that "Save
    // Samples" and "Save Samples As" have something to write.
    bool canSaveSamples() const;
    bool canUpdateSourceSfz() const override;
    // Update SFZ: rewrites the imported source SFZ in place (MainComponentSourceSfzUpdate.cpp).
    void updateSourceSfz() override;
    bool canPaste() const;
    bool canSelectAll() const;

    // Export: the File menu's export command (MainComponentExport.cpp).
    void exportProject() override;
    main_component_export::ExportCommand* getExportCommand() noexcept { return exportCommand.get(); }

    // The recent projects that can be opened now, newest first.
    juce::Array<juce::File> getRecentProjectFiles() const override;
    // The number of regions the project would save: one a region of the page.
    int countProjectRegions() const override;

    // The File menu's sample items on the shown Sample Map page (nothing on another page).
    void loadSample() override;
    void saveSample() override;
    void saveSampleAs() override;

    // Instrument import: SFZ and SF2 through the real page's choosers.
    bool canImportInstrument (Format format) const override;
    void importInstrument (Format format) override;

    // Options > Settings (MainComponentSettings.cpp): opens the settings dialog, or
    // brings the open one to the front.
    void openSettings() override;
    // Binds the dialog's callbacks to the settings store, the Sample Map page, the
    // window settings, the imported-audio cache, the recent list, the arranger path and
    // the audio engine.
    void initialiseSettingsBindings (SettingsTabsComponent& tabs);
    // The open settings dialog's window and content, or null.
    juce::Component* getSettingsDialog() const noexcept { return settingsDialogWindow.getComponent(); }
    SettingsTabsComponent* getSettingsTabs() const noexcept;
    // Empties the recent list (saving it when it held anything) and rebuilds the menus.
    // False when the emptied list could not be saved.
    bool clearRecentProjects();
    // Clear Cache: reads the projects for the keep list on a worker (SampledAudioCleanup),
    // then asks first when the map, undo, redo or the clipboard use files from the
    // imported-audio cache, empties it, removes the sampled-audio run folders that the
    // keep list lets go, and reports the outcome in the "Settings" prompt.
    void clearImportedAudioCache();
    // Where the settings bindings show a sentence (a failed save, the outcome of Clear
    // Cache); by default the "Settings" prompt over this component. Tests replace it.
    std::function<void (const juce::String& message)> showSettingsMessage;
    // Asks the Clear Cache question; by default a choice box ("Clear", "Cancel").
    // Tests replace it. onAnswer gets true for "Clear".
    std::function<void (const juce::String& question, std::function<void (bool)> onAnswer)> askToClearCacheInUse;

    // Help: shows the About dialog, or brings the open one to the front.
    void openAbout();
    // Help: the installed manual in the document viewer, else its page in the browser.
    void openUserManual();
    // Help: checks for a newer version at once and reports every outcome.
    void checkForUpdates();
    // The open About dialog window, or null.
    juce::Component* getAboutDialog() const noexcept { return aboutDialog.getComponent(); }

    //==============================================================================
    // What the window, the menus and the tests read.
    const juce::String& getProjectName() const noexcept { return projectName; }
    const juce::Array<juce::File>& getRecentProjects() const noexcept { return recentProjects; }
    const corvane::export_settings::Settings& getExportSettings() const noexcept { return exportSettings; }
    const juce::String& getPerrowNativeSampleMapsPath() const noexcept { return perrowNativeSampleMapsPath; }
    const juce::KnownPluginList& getKnownPluginList() const noexcept { return pluginCatalog.getKnownPluginList(); }
    const juce::FileSearchPath& getPluginSearchPath() const noexcept { return pluginCatalog.getSearchPath(); }
    const juce::AudioPluginFormatManager& getPluginFormatManager() const noexcept { return pluginFormatManager; }
    bool usesSingleScanWorker() const noexcept { return pluginCatalog.usesSingleWorker(); }
    // The plug-in catalogue: known list, search path, scan and the Plugins page's bindings.
    MainComponentPluginCatalog& getPluginCatalog() noexcept { return pluginCatalog; }
    const CorvaneCreatorOnlineSourceController& getCreatorSource() const noexcept { return creatorSource; }
    // The online source's choices offered and chosen at the last rebuild.
    const corvane::creator_source_options::Choices& getCreatorSourceChoices() const noexcept { return creatorSourceChoices; }
    const corvane::creator_source_options::Selection& getCreatorSourceSelection() const noexcept { return creatorSourceSelection; }
    const CreatorLiveCaptureOverview& getCreatorLiveCaptureOverview() const noexcept { return creatorLiveOverview; }
    bool creatorPreviewShowsLiveAudio() const noexcept { return creatorPreviewShowsLiveCapture; }

    // What the Creator page's source panel and auditions report (message thread). The
    // source mode is 0 offline, 1 online; MIDI channels are clamped to 1..16, render
    // channel counts read as 1 below 2 and 2 otherwise; audition notes are clamped to
    // 0..127 and velocities to 1..127.
    void handleCreatorSourceModeChanged (int mode);
    void handleCreatorMidiOutputChanged (const juce::String& identifier);
    void handleCreatorMidiChannelChanged (int channel);
    void handleCreatorAudioInputChanged (const juce::String& audioInputId);
    void handleCreatorRenderChannelCountChanged (int channelCount);
    void handleCreatorRecordingGainChanged (float linearGain);
    void handleCreatorTestNoteOn (int note, int velocity);
    void handleCreatorTestNoteOff (int note);

    // Before the Creator records through an audio input: the permission to use it and
    // an open input. True with the offline source or when the input is ready now;
    // false when the permission is refused, is being asked for (the answer comes back
    // later and carries on), or the input could not be reopened. `showMessages`
    // explains a refusal or a device error in a prompt.
    bool ensureCreatorOnlineAudioInputReady (bool showMessages);
    void showCreatorOnlineAudioPermissionMessage();
    // Tests give the other answers the platform may give; the platform must outlive
    // this component.
    void setMicrophonePermissionPlatform (corvane::microphone_permission::Platform& platform) noexcept
    {
        microphonePermission = &platform;
    }
    float getRecordingGainLinear() const noexcept { return recordingGainLinear; }

    // The Creator's Create button (MainComponentCreatorRun.cpp): the checks of the
    // source and the plan, each failing one in the "Create Samples" prompt, then
    // beginCreatorAutosample.
    void handleCreatorCreateRequested();
    // Adds to or replaces the map: a map without regions is replaced at once, else the
    // user chooses. Replacing a project with unsaved changes asks to save them first
    // (onto its file, or through Save As) and goes on only after "No" or a save.
    void beginCreatorAutosample();
    // Makes the run's folder in "Sampled Audio Cache", puts the page and the engine into
    // the running state and starts the run behind its progress window.
    void startCreatorAutosampleRun (corvane::creator::CreatorAutosampleCommitMode mode);
    // The end of every run: the running state ended, the routing of the page shown
    // restored, the status set, a failure shown, or the run committed by the mode and
    // the Sample Map page shown.
    // A run that stopped after some captures asks whether to keep them as a partial map;
    // a run that leaves nothing in the map leaves no run folder either.
    void completeCreatorAutosampleRun (const corvane::creator::CorvaneAutoSampleResult& result,
                                       corvane::creator::CreatorAutosampleCommitMode mode, const juce::File& runFolder);
    // Asks whether to keep the captures of a run that stopped; by default a choice box
    // ("Keep", "Remove"). Tests replace it. onAnswer gets true for "Keep".
    std::function<void (const juce::String& question, std::function<void (bool keep)> onAnswer)> askToKeepPartialRun;
    // Removes the sampled-audio run folders that the keep list lets go (SampledAudioCleanup):
    // the projects are read on a worker, and `done` (may be empty) gets how many went.
    void removeUnusedSampledAudio (std::function<void (int removed)> done = {});
    SampledAudioCleanup& getSampledAudioCleanup();

    SampleEditorTabBar& getTabBar() noexcept { return tabBar; }
    ProjectNameHeader& getProjectNameHeader() noexcept { return projectNameHeader; }
    ProjectInfoDisplay& getProjectInfoDisplay() noexcept { return projectInfoDisplay; }
    juce::Label& getProjectCaption() noexcept { return projectCaption; }
    juce::Label& getFileInfoCaption() noexcept { return fileInfoCaption; }
    juce::ImageComponent& getLogo() noexcept { return logo; }
    // The short message over the pages ("Export finished.").
    const StatusNotice& getStatusNotice() const noexcept { return statusNotice; }

    // Takes ownership of a running plug-in scan thread; the destructor signals it,
    // waits up to 2000 ms and deletes it.
    void adoptPluginScanThread (std::unique_ptr<juce::Thread> thread);

    // Takes ownership of a plug-in editor window; shutdown hides and deletes it.
    void adoptHostedInstrumentEditorWindow (std::unique_ptr<juce::DocumentWindow> window);
    void adoptProcessingSlotEditorWindow (std::unique_ptr<juce::DocumentWindow> window);

    // Plug-in selection (MainComponentHostedPluginSelection.cpp). Before a plug-in is
    // loaded into this process, a copy of the executable loads it with the state that
    // will be applied; the verdict is false (with the "Plugin Not Loaded" prompt) when
    // that copy crashed, hung or could not instantiate it, and false at once, without a
    // probe, when the plug-in is blacklisted. The probe runs on a thread of its own
    // while the window stays responsive; `done` runs once on the message thread with
    // the verdict, unless a later check of the same target
    // (CorvaneHostedPluginSelection::instrumentProbe or a processing slot 0..7)
    // supersedes this one (its probe is then cancelled and nothing reported). A project
    // that counted as saved before the verdict still does after it: the plug-in's state
    // read back from the instance may differ from the file's bytes.
    void verifyPluginSafeToLoadInBackground (int target, const juce::PluginDescription& description, const juce::String& purpose,
                                             const juce::String& savedStateBase64, std::function<void (bool)> done);
    // The probe's executable, folder and time limit (tests shorten the limit).
    void setPluginLoadProbeOptions (CorvanePluginLoadProbe::Options options) { pluginLoadChecks.setOptions (std::move (options)); }
    // The instrument picker's choice: loaded one message later, its editor opened 300 ms after.
    void setSelectedInstrumentPluginId (const juce::String& id);
    void setCreatorProcessingSlotPluginId (int slot, const juce::String& id, const juce::String& savedStateBase64);
    void showHostedInstrumentInterface();
    void showCreatorProcessingSlotInterface (int slot);
    // The Creator's pickers and the open Plugins page, from the catalogue.
    void refreshPluginInventoryUi();
    CorvaneHostedPluginSelection& getHostedPluginSelection() noexcept { return *hostedPlugins; }
    juce::DocumentWindow* getHostedInstrumentEditorWindow() const noexcept { return hostedInstrumentEditorWindow.get(); }
    juce::DocumentWindow* getProcessingSlotEditorWindow() const noexcept { return processingSlotEditorWindow.get(); }

    static constexpr int instrumentEditorDelayMs = 300;
    static constexpr const char* pluginNotLoadedTitle = "Plugin Not Loaded";

    static constexpr int timerIntervalMs = 33;
    static constexpr int scanThreadStopTimeoutMs = 2000;

private:
    // Hides the plug-in editor window, then deletes it; nothing when there is none.
    static void closeEditorWindow (std::unique_ptr<juce::DocumentWindow>& window);

    // Puts the file first in the recent files, saves the list and rebuilds the menus.
    void rememberRecentFile (const juce::File& file);

    // A drop: opens the first of `candidates` that opens, each tried once the one
    // before has failed; when none opens, the audio files go to the Sample Map page
    // if it is the page shown by then.
    void openFirstDroppedFile (juce::Array<juce::File> candidates, juce::Array<juce::File> audioFiles);

    // Construction steps (MainComponentStartup.cpp).
    void initialiseHeader();
    void initialiseAudioEngineCallbacks();
    void loadPluginCatalogue();
    // The Creator page's plan, source, Create and Recording Level requests
    // (MainComponentCreatorPage.cpp).
    void initialiseCreatorPageCallbacks();
    // The Creator page shows the held source mode, render channels, recording gain and
    // the device's sample rate, without change notifications.
    void bringCreatorInLineWithSettings();
    void refreshCreatorDeviceSampleRate();
    void runAudioStartup();

    // Engine callbacks into this component (message thread): the MIDI router's view of
    // the shown page and source, and a device change.
    EngineMidiRouter::Situation midiSituation() const;
    void handleEngineDeviceChanged();

    // Operations of the Creator and the plug-in catalogue that the shell calls.
    void refreshCreatorInstrumentPlugins();
    void refreshCreatorProcessingPlugins();
    void refreshCreatorSourceOptions();
    void refreshCreatorProcessingMonitor();
    void refreshCreatorLiveWaveformPreview();
    void syncHostedInstrumentSelection (bool force, const juce::String& savedState);

    // Sample Map page callbacks: the preview link (selection, clip edits, preview keys)
    // and the instrument file loaded (MainComponentPageCallbacks.cpp). Nothing when the
    // page is not the real one.
    void initialiseSampleMapCallbacks();
    // The first time something is played without an audio output, says so in a prompt;
    // never again in this run.
    void tellOnceWhenNothingCanBeHeard();
    bool toldNothingCanBeHeard = false;

    // Update SFZ: builds the command on the real page when the parts bring none
    // (MainComponentSourceSfzUpdate.cpp).
    void installSourceSfzUpdate();

    // Export: makes the export command over this component as its host (MainComponentExport.cpp).
    void installExport();

    // The export host: the project, the stored options, the real dialogs, prompts and
    // progress window, and the exporter (MainComponentExport.cpp).
    CorvaneProjectDocument::Data captureProjectForExport() const override;
    juce::String projectNameForExport() const override;
    juce::File openProjectFileForExport() const override;
    juce::String arrangerSampleMapsPathText() const override;
    corvane::export_settings::Settings currentExportSettings() const override;
    void storeExportSettings (const corvane::export_settings::Settings& settings) override;
    juce::Component* showExportDialog (const corvane::export_settings::Settings& initial, bool hasNativeLayerTemplates,
                                       std::function<void (corvane::export_settings::Settings)> onConfirm) override;
    juce::File defaultExportDirectory (corvane::file_chooser_state::Purpose purpose) const override;
    void rememberExportDirectory (const juce::File& chosen, corvane::file_chooser_state::Purpose purpose) override;
    void askToReplaceExport (const juce::String& message, std::function<void (int)> onResult) override;
    void showExportMessage (const juce::String& message) override;
    void showExportNotice (const juce::String& message, std::function<void()> then) override;
    void runExportWithProgress (main_component_export::ExportJob job,
                                std::function<void (const main_component_export::ExportOperationResult&)> completion) override;
    main_component_export::Exporter makeExporter() const override;
    void exportWroteProjectFile (const juce::File& projectFile) override;
    void exportFinished() override;

    // Instrument import: File > Import SFZ / SF2 and the opening of .sfz and .sf2 files
    // (MainComponentInstrumentImport.cpp).
    void importSfz();
    void importSf2();
    void importPerrowNative();
    void installInstrumentImport();

    void timerCallback() override;

    // Projects: installs the project operations the parts left empty, and the
    // search for missing samples after an open.
    void installProjectDocument();
    void closeProjectPrompts();
    void promptLocateProjectSamplesForOpenOrImport (const juce::File& projectFile, CorvaneProjectDocument::Data data,
                                                    const juce::String& title, const juce::File& startFolder);
    void resetToNewProject();
    // A Replace (an instrument import, a Creator run) has just made the map's newest undo
    // step: the project becomes a new one without a file, named `name` and unsaved, and
    // the one it replaced (file, name, saved state) is kept for when that step is undone.
    void becomeReplacingProject (const juce::String& name);
    // A change of the map's document, once the page shows it: undo took a step back or
    // redo did it again (across a Replace the project on that side of it comes back,
    // with its title, name and menus; across a Creator run the Creator's record of its
    // cells), or the history was emptied (no step can be crossed any more).
    void handleSampleMapHistoryChanged (const SampleMapChange& change);
    // The project as captureProjectData makes it but for the sample map's part, which
    // the map's version stands for (SavedProjectSnapshot): what the unsaved mark compares
    // field by field, without a copy of the map.
    CorvaneProjectDocument::Data captureProjectSettings() const;
    ProjectIdentity takeProjectIdentity();
    void adoptProjectIdentity (ProjectIdentity identity);
    // The project was just remembered as saved: no mark (a clean point).
    void rememberCleanPointForTitle();
    // Works the unsaved mark out now (isProjectDirty) and tells onWindowTitleChanged
    // when the name or the mark differ from what it was last told.
    void refreshWindowTitle();
    // Asks for refreshWindowTitle on a later tick of the 33 ms timer: requests close
    // together (a drag, typing a name) are worked out once (UnsavedMarkCheck::intervalMs).
    void requestUnsavedMarkCheck() noexcept { unsavedMarkCheck.request(); }
    // Tells onWindowTitleChanged when the name or the mark differ from what it was
    // last told.
    void tellWindowTitle();
    void checkUnsavedMarkIfRequested();

    //==============================================================================
    // Declaration order is construction order; shutdown relies on its reverse.
    SampleEditorTabBar tabBar;
    juce::Label projectCaption;
    juce::Label fileInfoCaption;
    ProjectNameHeader projectNameHeader;
    ProjectInfoDisplay projectInfoDisplay;
    juce::ImageComponent logo;
    StatusNotice statusNotice;
    std::unique_ptr<CreatorPageInterface> creatorPage;
    std::unique_ptr<SampleMapPageInterface> sampleMapPage;
    std::unique_ptr<AudioEngineInterface> audioEngine;
    // The engine's incoming notes and raw MIDI to the Creator page and the echo output.
    EngineMidiRouter midiRouter;

    Tab currentTab = SampleEditorTabBar::sampleMap;
    juce::String projectName { "New Project" };
    juce::File currentProjectFile;
    juce::Array<juce::File> recentProjects;

    juce::Component::SafePointer<juce::Component> aboutDialog;
    juce::Component::SafePointer<juce::Component> settingsDialogWindow;
    juce::Component::SafePointer<juce::Component> settingsDialogContent;

    SavedProjectSnapshot savedProjectSnapshot;
    // The projects on the other side of the map's undo steps that replaced one, and the
    // Creator's records on the other side of its runs' steps.
    ReplacedProjectSteps replacedProjectSteps;
    // Hears the map's document (handleSampleMapHistoryChanged); removed in the destructor.
    std::unique_ptr<SampleMapDocument::Observer> sampleMapHistoryObserver;
    // The unsaved mark as last worked out, when it is due again and what the title was told.
    UnsavedMarkCheck unsavedMarkCheck;
    // Hears every mouse button released in the program (its plug-in editor windows
    // too) and asks for a check of the unsaved mark.
    std::unique_ptr<juce::MouseListener> unsavedMarkGestureListener;
    int lastSettingsPage = 0;
    corvane::export_settings::Settings exportSettings;
    juce::String perrowNativeSampleMapsPath;

    MainComponentPluginCatalog pluginCatalog;
    juce::AudioPluginFormatManager pluginFormatManager;

    // The instrument's and the slots' choices and their instances in the engine.
    std::unique_ptr<CorvaneHostedPluginSelection> hostedPlugins;
    // The load checks in progress; they go before the selection, so no verdict reaches a
    // selection that is gone.
    PluginLoadChecks pluginLoadChecks;
    void initialiseHostedPluginSelection();
    // The outcome of a probe shown and logged as the check's end; true on a pass.
    bool reportLoadProbeOutcome (const juce::PluginDescription& description, const juce::String& purpose,
                                 const CorvanePluginLoadProbe::Outcome& outcome);
    // The instrument picker's choice `id` loaded (its probe in the background).
    void loadChosenInstrument (const juce::String& id);

    CorvaneCreatorOnlineSourceController creatorSource;
    corvane::creator_source_options::Choices creatorSourceChoices;
    corvane::creator_source_options::Selection creatorSourceSelection;
    corvane::microphone_permission::Platform* microphonePermission = &corvane::microphone_permission::systemPlatform();
    CreatorLiveCaptureOverview creatorLiveOverview;
    // The capture the overview was built from; held weakly, so that a new capture's
    // state can never be mistaken for it.
    std::weak_ptr<const realtime_capture::State> creatorLiveOverviewSource;
    void saveCreatorSource();
    // With the permission granted: reopens the device's input and rebuilds the choices.
    bool reopenCreatorAudioInput (bool showMessages);
    // The real Sample Map page's mirror and preview kept in step with its selection
    // (MainComponentPageCallbacks.cpp); null with another page.
    std::unique_ptr<SampleMapPagePreviewLink> previewLink;
    float recordingGainLinear = 1.0f;
    bool creatorPreviewShowsLiveCapture = false;

    std::unique_ptr<juce::DocumentWindow> processingSlotEditorWindow;
    std::unique_ptr<juce::DocumentWindow> hostedInstrumentEditorWindow;

    // Project operations (keys, drops, recent files, the saved snapshot) and
    // instrument imports, installed by the project and import subsystems.
    ProjectDocumentActions projectActions;
    InstrumentImportActions importActions;
    MainComponentCommandTargets commandTargets;
    // Update SFZ (MainComponentSourceSfzUpdate.cpp); null without the real page.
    std::unique_ptr<main_component_source_sfz_update::SourceSfzUpdate> sourceSfzUpdate;

    // Projects: the unsaved-project question over the prompt in projectActions.
    std::unique_ptr<main_component_actions::UnsavedProjectQuestion> unsavedProjectQuestion;

    // Export: the export command with its dialog and chooser (MainComponentExport.cpp).
    std::unique_ptr<main_component_export::ExportCommand> exportCommand;

    // The Creator's autosampling run (MainComponentCreatorRun.cpp).
    MainComponentCreatorRunServices creatorRun;
    // The run in progress: its folder, the Creator's workspace before it, its worker.
    CreatorRunInProgress creatorRunState;
    // The clean-ups of the sampled-audio cache (MainComponentSampledAudio.cpp).
    // Shared so that the parts of this component need not see its type.
    std::shared_ptr<SampledAudioCleanup> sampledAudioCleanup;
    // The run's map put into the sample map by the mode (a finished run, or the part of a
    // stopped one the user kept).
    void commitCreatorAutosampleMap (const corvane::creator::CorvaneAutoSampleResult& result,
                                     corvane::creator::CreatorAutosampleCommitMode mode);
    void installCreatorRunServices();
    void chooseCreatorAutosampleReplace();
    void showCreateSamplesMessage (const juce::String& message);

    // Set by prepareForShutdown: from then on nothing is started or re-attached.
    bool shutdownPrepared = false;

    // The save path (MainComponentProjectSave.cpp). Message thread.
    // The project as a save captures it before its write (captureProjectData and the
    // saved state it stands for).
    ProjectSaveCapture captureProjectForSave() const;
    // Writes the captured project onto the target, here or in the background by its
    // size, and calls done with whether it was saved.
    void saveCapturedProject (const juce::File& target, ProjectSaveCapture captured, bool replaceReadOnly,
                              std::function<void (bool)> done);
    // After the write: on success the project takes the file (and its name when the
    // file is new), joins the recent projects and counts as saved as writtenState
    // holds it (what changed during the write stays unsaved); on failure "Save
    // Project" tells why and nothing changes. Returns written.
    bool finishProjectSave (const juce::File& target, bool written, const juce::String& error,
                            const SavedProjectSnapshot& writtenState);
    ProjectSaveQueue projectSave;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (MainComponent)
};
