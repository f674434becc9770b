// The Creator page's requests that are not plug-in choices or test notes: a plan or
// selection change, the source panel's choices, the Create button and the Recording
// Level.

#include "app/MainComponent.h"

#include "creator/CreatorInstrumentPanel.h"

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
    creatorPage->setPageCallbacks (std::move (callbacks));
}
