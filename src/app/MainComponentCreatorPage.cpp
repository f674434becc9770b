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
    callbacks.sourceModeChanged = [this]
    {
        if (auto* panel = creatorPage->getSourcePanel())
            handleCreatorSourceModeChanged (panel->getSourceMode() == CreatorInstrumentPanel::SourceMode::Online
                                                ? CorvaneCreatorOnlineSourceController::online
                                                : CorvaneCreatorOnlineSourceController::offline);
    };
    callbacks.midiOutputChanged = [this] (const juce::String& id)
    { handleCreatorMidiOutputChanged (id); };
    callbacks.midiChannelChanged = [this] (int channel)
    { handleCreatorMidiChannelChanged (channel); };
    callbacks.audioInputChanged = [this] (const juce::String& id)
    { handleCreatorAudioInputChanged (id); };
    callbacks.renderChannelCountChanged = [this] (int channels)
    { handleCreatorRenderChannelCountChanged (channels); };
    callbacks.createRequested = [this]
    { handleCreatorCreateRequested(); };
    callbacks.recordingGainChanged = [this] (float gain)
    { handleCreatorRecordingGainChanged (gain); };
    creatorPage->setPageCallbacks (std::move (callbacks));
}
