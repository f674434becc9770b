// The Creator page's requests that are not plug-in choices or test notes: a plan or
// selection change, the source panel's choices, the Create button and the Recording
// Level.

#include "app/MainComponent.h"

#include "creator/CreatorInstrumentPanel.h"
#include "project/ProjectCreatorSettings.h"
#include "project/ProjectSizeLimits.h"

void MainComponent::initialiseCreatorPageCallbacks()
{
    CreatorPageInterface::PageCallbacks callbacks;
    callbacks.planStateChanged = [this]
    {
        refreshLoadedFileInfo();
        requestUnsavedMarkCheck();
    };
    // Every edit the project stores asks for the title's mark to be worked out again
    // (a plan edit or any plan setting comes through planStateChanged): a choice made by
    // typing or from a menu ends with no click that would ask.
    callbacks.sourceModeChanged = [this]
    {
        if (auto* panel = creatorPage->getSourcePanel())
            handleCreatorSourceModeChanged (panel->getSourceMode() == CreatorInstrumentPanel::SourceMode::Online
                                                ? CorvaneCreatorOnlineSourceController::online
                                                : CorvaneCreatorOnlineSourceController::offline);
        requestUnsavedMarkCheck();
    };
    callbacks.midiOutputChanged = [this] (const juce::String& id)
    {
        handleCreatorMidiOutputChanged (id);
        requestUnsavedMarkCheck();
    };
    callbacks.midiChannelChanged = [this] (int channel)
    {
        handleCreatorMidiChannelChanged (channel);
        requestUnsavedMarkCheck();
    };
    callbacks.audioInputChanged = [this] (const juce::String& id)
    {
        handleCreatorAudioInputChanged (id);
        requestUnsavedMarkCheck();
    };
    callbacks.renderChannelCountChanged = [this] (int channels)
    {
        handleCreatorRenderChannelCountChanged (channels);
        requestUnsavedMarkCheck();
    };
    callbacks.createRequested = [this]
    { handleCreatorCreateRequested(); };
    callbacks.recordingGainChanged = [this] (float gain)
    {
        handleCreatorRecordingGainChanged (gain);
        requestUnsavedMarkCheck();
    };
    // A new plan is held, with the sample map, to the limits of the project reader's.
    callbacks.planRefusal = [this] (const CreatorProjectState& before, const CreatorProjectState& after)
    {
        using namespace project_size_limits;
        const auto map = sampleMapPage->sizeOfMap();
        return refusalToGrow (sizeOutsideMap (project_creator_settings::capture ({}, before)) + map,
                              sizeOutsideMap (project_creator_settings::capture ({}, after)) + map);
    };
    callbacks.planRefused = [this] (const juce::String& sentence)
    {
        if (projectActions.prompts.showMessage)
            projectActions.prompts.showMessage ("Capture Plan", sentence);
    };
    creatorPage->setPageCallbacks (std::move (callbacks));
}
