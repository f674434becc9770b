// The Creator's plug-in choices: the load probe before a plug-in enters this process,
// the pickers, the instrument and slot selections and the plug-in editor windows.

#include "app/MainComponent.h"

#include "audio/AudioEngine.h"
#include "plugins/CorvaneHostedInstrumentEditorWindow.h"
#include "ui/CenteredMessagePrompt.h"

#include <iostream>
#include <utility>

namespace
{
void writeDiagnostic (const juce::String& line)
{
    std::cerr << line << std::endl;
}

// The plug-in's own editor, or a generic one when it has none.
std::unique_ptr<juce::AudioProcessorEditor> makeEditor (juce::AudioPluginInstance& instance)
{
    if (instance.hasEditor())
        if (auto* editor = instance.createEditorIfNeeded())
            return std::unique_ptr<juce::AudioProcessorEditor> (editor);

    return std::make_unique<juce::GenericAudioProcessorEditor> (instance);
}

void bringForward (juce::DocumentWindow& window)
{
    if (! window.isOnDesktop())
        window.addToDesktop();
    window.setVisible (true);
    window.toFront (true);
}
} // namespace

void MainComponent::initialiseHostedPluginSelection()
{
    // Every load is probed in the background, so the window answers during the probe.
    CorvaneHostedPluginSelection::Services services;
    services.verifySafeToLoadInBackground = [this] (int target, const juce::PluginDescription& description,
                                                    const juce::String& purpose, const juce::String& state,
                                                    std::function<void (bool)> done)
    { verifyPluginSafeToLoadInBackground (target, description, purpose, state, std::move (done)); };
    services.cancelBackgroundProbe = [this] (int target)
    { pluginLoadChecks.cancel (target); };
    services.diagnostic = writeDiagnostic;
    services.showInstrumentPicker = [this] (const std::shared_ptr<const PluginPickerList>& list, const juce::String& selected,
                                            bool checking)
    { creatorPage->showInstrumentPicker (list, selected, checking); };
    services.showSlotPicker = [this] (int slot, const std::shared_ptr<const PluginPickerList>& list, const juce::String& selected,
                                      bool checking, bool bypassed, int latency)
    { creatorPage->showProcessingSlotPicker (slot, list, selected, checking, bypassed, latency); };
    services.closeInstrumentEditor = [this]
    { closeEditorWindow (hostedInstrumentEditorWindow); };
    services.closeSlotEditor = [this]
    { closeEditorWindow (processingSlotEditorWindow); };
    services.openSlotEditor = [this] (int slot)
    { showCreatorProcessingSlotInterface (slot); };
    services.knownListVersion = [this]
    { return pluginCatalog.getKnownListVersion(); };
    services.pickerLists = [this]
    { return pluginCatalog.getPickerLists(); };

    // The list as it stands: it may still be being read (the functions that choose a
    // plug-in wait for it).
    hostedPlugins = std::make_unique<CorvaneHostedPluginSelection> (std::as_const (pluginCatalog).getKnownPluginList(),
                                                                    audioEngine->getHostedPluginHost(),
                                                                    std::move (services));

    CreatorPageInterface::PluginPickerCallbacks callbacks;
    callbacks.instrumentChosen = [this] (const juce::String& id)
    { setSelectedInstrumentPluginId (id); };
    callbacks.instrumentEditorRequested = [this]
    { showHostedInstrumentInterface(); };
    callbacks.slotChosen = [this] (int slot, const juce::String& id)
    { setCreatorProcessingSlotPluginId (slot, id, {}); };
    callbacks.slotBypassChanged = [this] (int slot, bool bypassed)
    {
        hostedPlugins->setSlotBypassed (slot, bypassed);
        requestUnsavedMarkCheck();
    };
    callbacks.slotEditorRequested = [this] (int slot)
    { showCreatorProcessingSlotInterface (slot); };
    creatorPage->setPluginPickerCallbacks (std::move (callbacks));

    // The page's keyboard auditions on the current source: the hosted instrument
    // offline, the chosen MIDI output online.
    CreatorPageInterface::KeyboardCallbacks keys;
    keys.noteOn = [this] (int note, int velocity)
    { handleCreatorTestNoteOn (note, velocity); };
    keys.noteOff = [this] (int note)
    { handleCreatorTestNoteOff (note); };
    creatorPage->setKeyboardCallbacks (std::move (keys));
}

namespace
{
// The plug-in's file is on the list of those that failed to scan. A read: the list still
// being read is taken over, and the list's version (which the pickers keep their menus
// by) stays where it is.
bool blacklisted (MainComponentPluginCatalog& catalogue, const juce::PluginDescription& description)
{
    catalogue.waitForKnownList();
    return std::as_const (catalogue).getKnownPluginList().getBlacklistedFiles().contains (description.fileOrIdentifier);
}
} // namespace

void MainComponent::verifyPluginSafeToLoadInBackground (int target, const juce::PluginDescription& description,
                                                        const juce::String& purpose, const juce::String& savedStateBase64,
                                                        std::function<void (bool)> done)
{
    if (blacklisted (pluginCatalog, description))
    {
        pluginLoadChecks.cancel (target);
        done (false);
        return;
    }

    pluginLoadChecks.check (
        target, description, savedStateBase64,
        [safeThis = juce::Component::SafePointer<MainComponent> (this), description, purpose,
         done = std::move (done)] (const CorvanePluginLoadProbe::Outcome& outcome)
        {
            if (safeThis == nullptr)
                return;
            const bool wasSaved = ! safeThis->isProjectDirty();
            done (safeThis->reportLoadProbeOutcome (description, purpose, outcome));
            if (wasSaved)
                safeThis->updateSavedProjectSnapshot();
            else
                safeThis->requestUnsavedMarkCheck();
        });
}

bool MainComponent::reportLoadProbeOutcome (const juce::PluginDescription& description, const juce::String& purpose,
                                            const CorvanePluginLoadProbe::Outcome& outcome)
{
    if (outcome.passed)
        return true;

    writeDiagnostic ("Plugin failed safe load check for " + purpose + ": " + description.name + " (" + outcome.reason + ")");
    corvane::ui::showCenteredMessagePrompt (this, pluginNotLoadedTitle,
                                            description.name
                                                + " failed a safe load check. It was left in the plugin list, but was not"
                                                  " loaded so Corvane does not crash.",
                                            "OK", 1.0f, nullptr);
    refreshPluginInventoryUi();
    return false;
}

void MainComponent::refreshPluginInventoryUi()
{
    pluginCatalog.refreshUi();
}

void MainComponent::syncHostedInstrumentSelection (bool force, const juce::String& savedState)
{
    // A chosen plug-in is looked up in the whole list, even while it is still being read.
    if (hostedPlugins->getSelectedInstrumentId().isNotEmpty())
        pluginCatalog.waitForKnownList();
    hostedPlugins->syncInstrument (force, savedState);
}

void MainComponent::setSelectedInstrumentPluginId (const juce::String& id)
{
    if (id.isNotEmpty())
        pluginCatalog.waitForKnownList();
    if (! hostedPlugins->chooseInstrument (id))
    {
        refreshPluginInventoryUi();
        return;
    }

    refreshPluginInventoryUi();

    // Of quick successive choices only the last one loads.
    juce::MessageManager::callAsync ([safeThis = juce::Component::SafePointer<MainComponent> (this), id]
                                     {
        if (safeThis != nullptr && safeThis->hostedPlugins->getSelectedInstrumentId() == id)
            safeThis->loadChosenInstrument (id); });
}

void MainComponent::loadChosenInstrument (const juce::String& id)
{
    if (id.isNotEmpty())
        pluginCatalog.waitForKnownList();

    // The probe runs in the background; the picker shows the choice as being checked
    // until the instrument is loaded (or refused), and its editor opens 300 ms after.
    hostedPlugins->syncChosenInstrument ([safeThis = juce::Component::SafePointer<MainComponent> (this), id]
                                         {
        if (safeThis == nullptr)
            return;
        safeThis->refreshPluginInventoryUi();
        safeThis->requestUnsavedMarkCheck();
        juce::Timer::callAfterDelay (instrumentEditorDelayMs, [safeThis, id]
        {
            if (safeThis != nullptr && safeThis->hostedPlugins->getSelectedInstrumentId() == id
                && safeThis->hostedPlugins->getLoadedInstrumentId() == id)
                safeThis->showHostedInstrumentInterface();
        }); });
    refreshPluginInventoryUi();
    requestUnsavedMarkCheck();
}

void MainComponent::setCreatorProcessingSlotPluginId (int slot, const juce::String& id, const juce::String& savedStateBase64)
{
    if (id.isNotEmpty())
        pluginCatalog.waitForKnownList();
    hostedPlugins->setSlotPlugin (slot, id, savedStateBase64);
    requestUnsavedMarkCheck();
}

void MainComponent::showHostedInstrumentInterface()
{
    auto* host = audioEngine->getHostedPluginHost();
    const auto instance = host != nullptr ? host->getHostedInstrument() : nullptr;
    if (instance == nullptr)
        return;

    if (hostedInstrumentEditorWindow != nullptr)
    {
        bringForward (*hostedInstrumentEditorWindow);
        return;
    }

    auto editor = makeEditor (*instance);
    if (editor == nullptr)
    {
        writeDiagnostic ("Hosted instrument editor could not be created for: " + instance->getName());
        return;
    }

    hostedInstrumentEditorWindow = std::make_unique<CorvaneHostedInstrumentEditorWindow> (
        instance->getName(), std::move (editor), [safeThis = juce::Component::SafePointer<MainComponent> (this)]
        {
            if (safeThis != nullptr)
                closeEditorWindow (safeThis->hostedInstrumentEditorWindow); });
    bringForward (*hostedInstrumentEditorWindow);
}

void MainComponent::showCreatorProcessingSlotInterface (int slot)
{
    auto* host = audioEngine->getHostedPluginHost();
    if (host == nullptr || slot < 0 || slot >= CreatorPageInterface::numProcessingSlots)
        return;

    const auto contents = host->getProcessingRack().getSlot (slot);
    if (contents.plugin == nullptr)
        return;

    auto editor = makeEditor (*contents.plugin);
    if (editor == nullptr)
        return;

    closeEditorWindow (processingSlotEditorWindow);
    const auto title = contents.pluginName.isNotEmpty() ? contents.pluginName : "Processing Slot " + juce::String (slot + 1);
    processingSlotEditorWindow = std::make_unique<CorvaneHostedInstrumentEditorWindow> (
        title, std::move (editor), [safeThis = juce::Component::SafePointer<MainComponent> (this)]
        {
            if (safeThis != nullptr)
                closeEditorWindow (safeThis->processingSlotEditorWindow); });
    bringForward (*processingSlotEditorWindow);
}
