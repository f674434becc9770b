#include "app/MainComponent.h"

#include "app/CorvaneLogoImage.h"
#include "app/MainComponentLayout.h"
#include "app/MainComponentStartup.h"
#include "app/MainComponentExport.h"
#include "app/CorvaneSettingsPaths.h"
#include "audio/AudioEngine.h"
#include "audio/AudioEnginePlaceholder.h"
#include "creator/CreatorPagePlaceholder.h"
#include "creator/CreatorView.h"
#include "project/CorvaneProjectName.h"
#include "project/CorvaneRecentProjects.h"
#include "project/ProjectCreatorSettings.h"
#include "app/CorvaneAppSettingsStore.h"
#include "app/CorvaneSampleFilePromptFolders.h"
#include "samplemap/SampleMapPagePlaceholder.h"
#include "samplemap/SampleMapPagePreviewLink.h"
#include "samplemap/SampleMapView.h"
#include "ui/CenteredMessagePrompt.h"

#include <cmath>
#include <iostream>
#include <utility>

namespace
{
// The Sample Map page's ways into the settings file and the remembered folders.
SampleMapView::Services makeSampleMapServices()
{
    SampleMapView::Services services;
    services.uiSettings.loadSection = [] (const juce::String& tag)
    { return corvane::app_settings_store::loadSection (tag); };
    services.uiSettings.saveSection = [] (const juce::XmlElement& section)
    {
        return corvane::app_settings_store::saveSection (section);
    };
    services.uiSettings.legacyFile = []
    {
        return corvane::settings_paths::getSettingsFile (sample_map_ui_settings::legacyFileName);
    };

    services.rememberedFolders = corvane::file_chooser_state::rememberedFoldersForSamplePrompts();

    // The process tests start the application with this variable set to "1" and read
    // the page's region count from its standard output.
    services.reportRegionCount = juce::SystemStats::getEnvironmentVariable ("CORVANE_REPORT_SAMPLE_MAP", {}) == "1";
    return services;
}
} // namespace

MainComponentParts MainComponentParts::makeDefault()
{
    MainComponentParts parts;
    auto creator = std::make_unique<CreatorView>();
    // The View menu's zoom acts on the plan canvas while the Creator page is shown.
    parts.commands.creatorCanvas = &creator->getPlanCanvas();
    parts.creatorPage = std::move (creator);
    auto page = std::make_unique<SampleMapView> (makeSampleMapServices());
    // The Edit, Samples and Layers menus act on this page, the View menu's zoom on its
    // canvas.
    parts.commands.sampleMap = &page->getMenuCommands();
    parts.commands.sampleMapCanvas = &page->getCanvasPanel();
    parts.sampleMapPage = std::move (page);
    parts.audioEngine = std::make_unique<AudioEngine> ([]
                                                       { return corvane::settings_paths::getSettingsFile (AudioEngine::stateFileName); });
    return parts;
}

namespace
{
template <typename Interface, typename Placeholder>
std::unique_ptr<Interface> orPlaceholder (std::unique_ptr<Interface> part)
{
    if (part != nullptr)
        return part;
    return std::make_unique<Placeholder>();
}

const juce::Colour captionColour = juce::Colours::white.withAlpha ((juce::uint8) 0xb2);
} // namespace

MainComponent::MainComponent() : MainComponent (MainComponentParts::makeDefault())
{
}

// The tab bar and the header build their own children while the members come into
// being; then the pages and the engine, which is not started here.
MainComponent::MainComponent (MainComponentParts parts)
    : creatorPage (orPlaceholder<CreatorPageInterface, CreatorPagePlaceholder> (std::move (parts.creatorPage))),
      sampleMapPage (orPlaceholder<SampleMapPageInterface, SampleMapPagePlaceholder> (std::move (parts.sampleMapPage))),
      audioEngine (orPlaceholder<AudioEngineInterface, AudioEnginePlaceholder> (std::move (parts.audioEngine))),
      midiRouter (*creatorPage, *audioEngine),
      projectActions (std::move (parts.projectActions)),
      importActions (std::move (parts.importActions)),
      commandTargets (parts.commands),
      sourceSfzUpdate (std::move (parts.sourceSfzUpdate))
{
    creatorRun = std::move (parts.creatorRun);
    installCreatorRunServices();
    initialiseHeader();
    initialiseAudioEngineCallbacks();
    loadPluginCatalogue();

    main_component_startup::deleteSelectedInstrumentLegacyFile();

    creatorSource = main_component_startup::loadCreatorSource();

    // The preview sampler plays only while the Sample Map page is shown; the page
    // switch below detaches it again on the Creator page.
    sampleMapPage->setPreviewSamplerDeviceManager (&audioEngine->getDeviceManager());
    sampleMapPage->setAudioEngine (audioEngine.get());
    // Sample Map page callbacks: selection, clip edits, file loaded, preview keys.
    initialiseSampleMapCallbacks();

    // Written before the start-up registers the engine with the device, so the
    // audio thread never sees a half-set gain.
    const int volumeDb = sampleMapPage->getInstrumentVolumeDb();
    audioEngine->setPreviewGain (juce::Decibels::decibelsToGain ((float) volumeDb));

    // The Sample Map page's display options as stored now (the page reads them itself
    // when it is made; a page that does not gets them here).
    sampleMapPage->applyUiSettingsSection (main_component_startup::loadSampleMapUiSection().get());
    // The Creator's keyboard and cell title name notes as the Sample Map page does.
    if (const auto* options = sampleMapPage->getDisplayOptions())
        creatorPage->setMiddleCStandard (options->getMiddleCStandard());
    sampleMapPage->setMenuItemsChangedCallback ([this]
                                                {
        if (onMenuItemsChanged)
            onMenuItemsChanged(); });
    // Undo and redo across a Replace give back the project on that side of it; an
    // emptied history forgets the projects it led to.
    struct HistoryObserver final : SampleMapDocument::Observer
    {
        explicit HistoryObserver (MainComponent& o) : owner (o) {}
        void sampleMapDocumentChanged (const SampleMapChange& change) override { owner.handleSampleMapHistoryChanged (change); }
        MainComponent& owner;
    };
    sampleMapHistoryObserver = std::make_unique<HistoryObserver> (*this);
    sampleMapPage->addDocumentObserver (sampleMapHistoryObserver.get());
    // Additions to the map are held to the limits of the whole project, the Creator's
    // plan included.
    sampleMapPage->setProjectSizeOutsideMap ([this]
                                             { return project_size_limits::sizeOutsideMap (
                                                   project_creator_settings::capture ({}, creatorPage->captureProjectWorkspace())); });

    recentProjects = main_component_startup::loadRecentProjects();
    // The File menu's project, sample-file and import items are this component's own,
    // unless the parts brought others.
    if (commandTargets.project == nullptr)
        commandTargets.project = this;
    if (commandTargets.sampleFiles == nullptr)
        commandTargets.sampleFiles = this;
    if (commandTargets.imports == nullptr)
        commandTargets.imports = this;
    if (commandTargets.settings == nullptr)
        commandTargets.settings = this;
    // Update SFZ: the File menu's in-place rewrite of an imported SFZ.
    installSourceSfzUpdate();
    // Instrument import: opened .sfz/.sf2 files.
    installInstrumentImport();
    exportSettings = main_component_startup::loadExportSettings();
    perrowNativeSampleMapsPath = main_component_startup::loadPerrowNativeSampleMapsPathText();
    // Export: the File menu's export command.
    installExport();

    bringCreatorInLineWithSettings();

    refreshCreatorInstrumentPlugins();
    refreshCreatorProcessingPlugins();
    refreshCreatorSourceOptions();
    syncHostedInstrumentSelection (true, {});

    setSelectedTab (SampleEditorTabBar::sampleMap);
    refreshTabScopedMidiRouting();
    refreshProjectName();
    refreshLoadedFileInfo();

    // Projects: New, Open, Save, the unsaved question (MainComponentProject*.cpp).
    installProjectDocument();

    // The freshly built project counts as saved.
    if (projectActions.updateSavedProjectSnapshot)
        projectActions.updateSavedProjectSnapshot();
    rememberCleanPointForTitle();

    // A click may change the project anywhere (a control, a plug-in's editor): the
    // mark is worked out again a moment later.
    struct GestureListener final : juce::MouseListener
    {
        explicit GestureListener (MainComponent& ownerToTell) : owner (ownerToTell) {}
        void mouseUp (const juce::MouseEvent&) override { owner.requestUnsavedMarkCheck(); }
        MainComponent& owner;
    };
    unsavedMarkGestureListener = std::make_unique<GestureListener> (*this);
    juce::Desktop::getInstance().addGlobalMouseListener (unsavedMarkGestureListener.get());

    startTimer (timerIntervalMs);
    setSize (main_component_layout::designWidth, main_component_layout::designHeight);
}

void MainComponent::initialiseHeader()
{
    addAndMakeVisible (tabBar);
    addAndMakeVisible (projectCaption);
    addAndMakeVisible (fileInfoCaption);
    addAndMakeVisible (projectNameHeader);
    addAndMakeVisible (projectInfoDisplay);
    addAndMakeVisible (logo);
    addAndMakeVisible (creatorPage->getComponent());
    addAndMakeVisible (sampleMapPage->getComponent());
    addChildComponent (statusNotice);
    setWantsKeyboardFocus (true);

    for (auto [label, text] : { std::pair { &projectCaption, "Project" }, std::pair { &fileInfoCaption, "File Info" } })
    {
        label->setText (text, juce::dontSendNotification);
        label->setJustificationType (juce::Justification::centredLeft);
        label->setColour (juce::Label::textColourId, captionColour);
        label->setInterceptsMouseClicks (false, false);
    }

    logo.setImage (corvane::logo_image::cropToVisiblePixels (corvane::logo_image::load()),
                   juce::RectanglePlacement::xRight | juce::RectanglePlacement::yMid);
    logo.setAlpha (0.7f);
    logo.setInterceptsMouseClicks (false, false);

    projectNameHeader.nameEditor.setText (projectName, juce::dontSendNotification);
    projectNameHeader.nameEditor.onTextChange = [this]
    {
        projectName = corvane::project_name::normalise (projectNameHeader.nameEditor.getText(), "New Project");
        requestUnsavedMarkCheck();
    };

    tabBar.onTabSelected = [this] (Tab tab)
    { setSelectedTab (tab); };
}

void MainComponent::loadPluginCatalogue()
{
    // The known list arrives from its own thread: a list of thousands of plug-ins keeps
    // the window from showing for a noticeable time otherwise.
    pluginCatalog.loadInBackground();
    pluginFormatManager.addFormat (new juce::VST3PluginFormat());
    initialiseHostedPluginSelection();
    initialiseCreatorPageCallbacks();

    pluginCatalog.onInventoryChanged = [this]
    {
        refreshCreatorInstrumentPlugins();
        refreshCreatorProcessingPlugins();
    };
    pluginCatalog.onScanFinished = [this]
    { syncHostedInstrumentSelection (false, {}); };
    pluginCatalog.selectedInstrumentId = [this]
    { return hostedPlugins->getSelectedInstrumentId(); };
    pluginCatalog.showMessage = [this] (const juce::String& message)
    {
        std::cerr << message << std::endl;
        // Before the Settings dialog was first opened (the start-up's messages): the
        // same prompt the dialog's bindings show.
        if (showSettingsMessage)
            showSettingsMessage (message);
        else
            corvane::ui::showCenteredMessagePrompt (this, "Settings", message, "OK", 1.5f, {});
    };
}

void MainComponent::bringCreatorInLineWithSettings()
{
    creatorPage->setSourceMode (creatorSource.sourceMode, false);
    creatorPage->setRenderChannelChoice (creatorSource.offlineRenderChannelCount < 2 ? 1 : 2);
    refreshCreatorDeviceSampleRate();
    creatorPage->setRecordingLevelDb (project_creator_settings::recordingLevelDbForGain (recordingGainLinear));
    creatorPage->updateVolumeValueLabel();
}

void MainComponent::refreshCreatorDeviceSampleRate()
{
    // Before a device has run the page plans at 44.1 kHz.
    const double rate = audioEngine->getLastKnownSampleRate();
    creatorPage->setDeviceSampleRate (rate > 0.0 ? rate : 44100.0);
}

//==============================================================================
void MainComponent::refreshCreatorInstrumentPlugins()
{
    // A chosen instrument is kept only while the list names it: the list still being
    // read (a project opened at start-up) is taken over first, or the choice would go.
    if (hostedPlugins->getSelectedInstrumentId().isNotEmpty())
        pluginCatalog.waitForKnownList();
    hostedPlugins->refreshInstrumentPicker();
}

void MainComponent::refreshCreatorProcessingPlugins()
{
    for (int slot = 0; slot < CreatorPageInterface::numProcessingSlots; ++slot)
        // As for the instrument: a slot's plug-in stays only while the list names it.
        if (hostedPlugins->getSlotId (slot).isNotEmpty())
            pluginCatalog.waitForKnownList();

    hostedPlugins->refreshProcessingPickers();
}

void MainComponent::loadSample()
{
    if (currentTab == SampleEditorTabBar::sampleMap)
        sampleMapPage->promptLoadSamples();
}

void MainComponent::saveSample()
{
    if (isSampleMapPageShown())
        sampleMapPage->saveSelectedSamples();
}

void MainComponent::saveSampleAs()
{
    if (isSampleMapPageShown())
        sampleMapPage->promptSaveSelectedSamplesAs();
}

juce::Array<juce::File> MainComponent::getRecentProjectFiles() const
{
    // The File menu's "Recent" submenu shows the entries that can be opened now.
    return corvane::recent_projects::usableFiles (recentProjects);
}

int MainComponent::countProjectRegions() const
{
    // One saved region per region of the page.
    return sampleMapPage->getRegions().size();
}
