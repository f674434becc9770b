#include "app/MainComponent.h"

#include "app/MainComponentFileInfo.h"
#include "app/MainComponentLayout.h"
#include "app/MainComponentStartup.h"
#include "model/SampleMapFileOperations.h"
#include "samplemap/SampleMapView.h"
#include "project/CorvaneProjectName.h"
#include "project/CorvaneRecentProjects.h"
#include "model/files/FileNameBytes.h"

#include <cmath>
#include <memory>
#include <optional>

namespace
{
const juce::Colour backgroundColour { 0xff141414u };
const char* const droppableAudioExtensions = ".wav;.aif;.aiff;.flac";

bool commandOrControlDown (const juce::ModifierKeys& modifiers)
{
    return modifiers.isCommandDown() || modifiers.isCtrlDown();
}

// Letters match on the key code or on the typed character, ignoring case.
bool isLetter (const juce::KeyPress& key, juce::juce_wchar letter)
{
    const auto upper = juce::CharacterFunctions::toUpperCase (letter);
    return juce::CharacterFunctions::toUpperCase ((juce::juce_wchar) key.getKeyCode()) == upper
           || juce::CharacterFunctions::toUpperCase (key.getTextCharacter()) == upper;
}

juce::File fileForDroppedPath (const juce::String& path)
{
    return juce::File::isAbsolutePath (path) ? juce::File (path) : juce::File();
}

float clampedPeak (float peak)
{
    return peak > 0.0f ? juce::jmin (peak, 4.0f) : 0.0f;
}
} // namespace

void MainComponent::paint (juce::Graphics& g)
{
    g.fillAll (backgroundColour);
}

void MainComponent::resized()
{
    const auto bounds = main_component_layout::computeDesignBounds();
    tabBar.setBounds (bounds.tabBar);
    projectCaption.setBounds (bounds.projectCaption);
    projectNameHeader.setBounds (bounds.projectNameHeader);
    fileInfoCaption.setBounds (bounds.fileInfoCaption);
    projectInfoDisplay.setBounds (bounds.projectInfoDisplay);
    logo.setBounds (bounds.logo);
    creatorPage->getComponent().setBounds (bounds.pages);
    sampleMapPage->getComponent().setBounds (bounds.pages);
    statusNotice.setBounds (StatusNotice::designBounds());

    // Layout never changes the page: the visible page stays whatever was selected.
    const auto transform = main_component_layout::computeDesignTransform (getWidth(), getHeight()).toAffineTransform();
    for (auto* child : { static_cast<juce::Component*> (&tabBar), static_cast<juce::Component*> (&projectCaption),
                         static_cast<juce::Component*> (&fileInfoCaption),
                         static_cast<juce::Component*> (&projectNameHeader),
                         static_cast<juce::Component*> (&projectInfoDisplay), static_cast<juce::Component*> (&logo),
                         &creatorPage->getComponent(), &sampleMapPage->getComponent(),
                         static_cast<juce::Component*> (&statusNotice) })
        child->setTransform (transform);
}

//==============================================================================
void MainComponent::setSelectedTab (Tab tab)
{
    currentTab = tab;
    tabBar.setSelectedTab (tab);

    auto& creator = creatorPage->getComponent();
    auto& sampleMap = sampleMapPage->getComponent();
    creator.setVisible (tab == SampleEditorTabBar::creator);
    sampleMap.setVisible (tab != SampleEditorTabBar::creator);

    if (tab == SampleEditorTabBar::creator)
    {
        if (creatorSource.sourceMode == CorvaneCreatorOnlineSourceController::online)
            ensureCreatorOnlineAudioInputReady (false);
        else
            refreshCreatorSourceOptions();

        creator.toFront (false);
        creator.resized();
        creator.repaint();
    }
    else
    {
        // The input stays open off the Creator page (the monitor stops listening to
        // it): reopening the device on every page switch would cut the connections the
        // user made to it (JACK) and, briefly without input, lose the chosen input.
        sampleMap.toFront (false);
        sampleMap.repaint();
    }

    refreshTabScopedMidiRouting();
    refreshCreatorProcessingMonitor();
    refreshLoadedFileInfo();
    requestUnsavedMarkCheck();

    if (onMenuItemsChanged)
        onMenuItemsChanged();
}

void MainComponent::refreshTabScopedMidiRouting()
{
    if (shutdownPrepared)
        return;

    const bool creatorShown = currentTab == SampleEditorTabBar::creator;
    audioEngine->setHostedInstrumentLive (creatorShown
                                          && creatorSource.sourceMode == CorvaneCreatorOnlineSourceController::offline);
    sampleMapPage->setPreviewSamplerDeviceManager (creatorShown ? nullptr : &audioEngine->getDeviceManager());

    // The echo output stays open only while the online source is shown.
    if (! creatorShown || creatorSource.sourceMode != CorvaneCreatorOnlineSourceController::online)
        audioEngine->closeMidiOutput();
}

void MainComponent::refreshLoadedFileInfo()
{
    auto& display = projectInfoDisplay;

    if (currentTab == SampleEditorTabBar::creator)
    {
        // Keys named as the keyboards name them, after the Interface page's setting.
        const auto* options = sampleMapPage->getDisplayOptions();
        const auto middleC = options != nullptr ? options->getMiddleCStandard() : MiddleCStandard::c4;
        const auto texts = main_component_file_info::describeCreatorSelection (
            creatorPage->getPrimarySelectedPlanCell(), creatorPage->getSelectedPlanCells(),
            creatorPage->getNumPlanCells(), [this] (int index)
            { return creatorPage->getPlanCell (index); },
            middleC);

        const main_component_file_info::RegionModeTexts shown { display.rootText, display.noteRangeText,
                                                                display.velocityRangeText };
        if (display.showsRegionInfo && shown == texts)
            return;

        display.showsRegionInfo = true;
        display.rootText = texts.rootText;
        display.noteRangeText = texts.noteRangeText;
        display.velocityRangeText = texts.velocityRangeText;
        display.repaint();
        return;
    }

    const auto texts = main_component_file_info::describeSampleMapSelection (
        sampleMapPage->getRegions(), sampleMapPage->getSelectedRegionIndices(), sampleMapPage->getEditorSample(),
        [] (const juce::File& file)
        { return SampleMapPageInterface::probeBitDepth (file); });

    const main_component_file_info::FileModeTexts shown { display.fileText, display.sampleRateText,
                                                          display.bitDepthText };
    if (! display.showsRegionInfo && shown == texts)
        return;

    display.showsRegionInfo = false;
    display.fileText = texts.fileText;
    display.sampleRateText = texts.sampleRateText;
    display.bitDepthText = texts.bitDepthText;
    display.repaint();
}

void MainComponent::refreshProjectName()
{
    // Never empty: the project file's stem, else "New Project", stands in. The editor is
    // left alone when it shows the name already, so an edit in progress keeps its caret.
    projectName = corvane::project_name::ofProject (projectName, currentProjectFile);
    if (projectNameHeader.nameEditor.getText() != projectName)
        projectNameHeader.nameEditor.setText (projectName, juce::dontSendNotification);
    requestUnsavedMarkCheck();
    tellWindowTitle();
}

//==============================================================================
bool MainComponent::keyPressed (const juce::KeyPress& key)
{
    requestUnsavedMarkCheck();
    if (currentTab == SampleEditorTabBar::creator)
        return creatorPage->keyPressed (key);

    const auto modifiers = key.getModifiers();
    const bool command = commandOrControlDown (modifiers);
    const bool shift = modifiers.isShiftDown();
    const bool option = modifiers.isAltDown();

    const auto run = [] (const std::function<void()>& action)
    {
        if (action)
            action();
        return true;
    };

    if (command && ! shift && ! option && isLetter (key, 'O'))
        return run (projectActions.loadProject);
    if (command && ! shift && ! option && isLetter (key, 'S'))
        return run (projectActions.saveProject);
    if (command && shift && ! option && isLetter (key, 'S'))
        return run (projectActions.saveProjectAs);
    if (shift && ! command && ! option && isLetter (key, 'O'))
        return run ([this]
                    { loadSample(); });
    if (shift && ! command && ! option && isLetter (key, 'S'))
        return run ([this]
                    { saveSample(); });

    if (command)
        return false;

    return sampleMapPage->handleKeyPressed (key);
}

bool MainComponent::keyStateChanged (bool isKeyDown)
{
    if (currentTab == SampleEditorTabBar::creator)
        return creatorPage->keyStateChanged (isKeyDown);
    return sampleMapPage->handleKeyStateChanged (isKeyDown);
}

//==============================================================================
bool MainComponent::isInterestedInFileDrag (const juce::StringArray& files)
{
    for (const auto& path : files)
    {
        const auto file = juce::File::createFileWithoutCheckingPath (path);
        if (main_component_startup::hasOpenableExtension (file))
            return true;
        if (currentTab == SampleEditorTabBar::sampleMap && corvane::hasFileExtensionBytes (file, droppableAudioExtensions))
            return true;
    }
    return false;
}

void MainComponent::filesDropped (const juce::StringArray& files, int, int)
{
    // At most one project or instrument file opens per drop: the first that opens.
    // Audio files belong to the Sample Map page's import; folders and other files in
    // the same drop are ignored.
    juce::Array<juce::File> candidates, audioFiles;
    for (const auto& path : files)
    {
        const auto file = fileForDroppedPath (path);
        if (main_component_startup::hasOpenableExtension (file))
            candidates.add (file);
        else if (sample_map_file_operations::isSupportedAudioFile (file))
            audioFiles.add (file);
    }

    openFirstDroppedFile (std::move (candidates), std::move (audioFiles));
}

void MainComponent::openFirstDroppedFile (juce::Array<juce::File> candidates, juce::Array<juce::File> audioFiles)
{
    while (! candidates.isEmpty())
    {
        const auto file = candidates.removeAndReturn (0);
        if (! file.existsAsFile())
            continue;

        // An import behind its progress window answers later; the next candidate waits.
        auto answered = std::make_shared<bool> (false);
        juce::Component::SafePointer<MainComponent> self (this);
        const bool opened = openRecentFile (file, [self, answered, candidates, audioFiles] (bool done) mutable
                                            {
                                                const bool later = *answered;
                                                *answered = true;
                                                if (later && ! done && self != nullptr)
                                                    self->openFirstDroppedFile (std::move (candidates), std::move (audioFiles)); });
        const bool pending = ! *answered;
        *answered = true;

        if (opened || pending)
            return;
    }

    if (currentTab != SampleEditorTabBar::sampleMap)
        return;

    if (! audioFiles.isEmpty())
        sampleMapPage->importAudioFiles (audioFiles);
}

void MainComponent::rememberRecentFile (const juce::File& file)
{
    main_component_actions::addRecentProject (
        recentProjects, file, [this]
        { corvane::recent_projects::save (recentProjects); },
        [this]
        {
            if (onMenuItemsChanged)
                onMenuItemsChanged();
        });
}

bool MainComponent::openRecentFile (const juce::File& file, std::function<void (bool opened)> onOpened)
{
    const auto answer = [&onOpened] (bool opened)
    {
        if (onOpened)
            onOpened (opened);
        return opened;
    };

    if (! file.existsAsFile() || ! main_component_startup::hasOpenableExtension (file))
        return answer (false);

    // A save under way finishes first, so that the project it writes cannot change
    // under it (a file handed over or dropped meanwhile).
    if (projectSave.isRunning())
    {
        juce::Component::SafePointer<MainComponent> self (this);
        projectSave.whenFinished ([self, file, onOpened = std::move (onOpened)]
                                  {
                                      if (self != nullptr)
                                          self->openRecentFile (file, onOpened);
                                      else if (onOpened)
                                          onOpened (false); });
        return true;
    }

    if (corvane::hasFileExtensionBytes (file, ".smp"))
    {
        // True only when the open was taken up (see ProjectDocumentActions).
        return answer (projectActions.openProjectFile != nullptr && projectActions.openProjectFile (file));
    }

    const auto import = corvane::hasFileExtensionBytes (file, ".sfz")   ? importActions.importSfz
                        : corvane::hasFileExtensionBytes (file, ".sf2") ? importActions.importSf2
                                                                        : importActions.importPerrowNative;

    if (currentTab != SampleEditorTabBar::sampleMap)
        setSelectedTab (SampleEditorTabBar::sampleMap);

    if (import == nullptr)
        return answer (false);

    // Known before import returns when the import ran inline; otherwise it is under way.
    auto outcome = std::make_shared<std::optional<bool>>();
    import (file, [outcome, onOpened = std::move (onOpened)] (bool imported)
            {
                *outcome = imported;
    if (onOpened)
        onOpened (imported);
});
return outcome->value_or (true);
}

void MainComponent::confirmSafeToDiscardCurrentProject (std::function<void (bool)> onResult)
{
    if (projectActions.confirmSafeToDiscardCurrentProject)
        projectActions.confirmSafeToDiscardCurrentProject (std::move (onResult));
    else if (onResult)
        onResult (true);
}

void MainComponent::requestQuit()
{
    if (shutdownPrepared)
        return;

    juce::Component::SafePointer<MainComponent> self (this);
    confirmSafeToDiscardCurrentProject ([self] (bool safeToDiscard)
                                        {
                                            if (safeToDiscard && self != nullptr && self->quitApplication)
                                                self->quitApplication(); });
}

bool MainComponent::isCurrentProjectFile (const juce::File& file) const
{
    return currentProjectFile != juce::File() && file == currentProjectFile;
}

//==============================================================================
void MainComponent::timerCallback()
{
    auto& meter = audioEngine->getCreatorInputPeakMeter();
    const int channels = juce::jlimit (0, 2, meter.channelCount.load());
    const float first = clampedPeak (meter.firstPeak.load());
    const float second = channels == 2 ? clampedPeak (meter.secondPeak.load()) : 0.0f;
    creatorPage->setInputPeakLevels (channels, first, second);

    refreshCreatorLiveWaveformPreview();

    // Edits of the map move its edit count on without telling this component.
    checkUnsavedMarkIfRequested();
}
