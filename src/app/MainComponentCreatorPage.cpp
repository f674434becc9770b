// The Creator page's requests that are not plug-in choices or test notes: a plan or
// selection change, the source panel's choices, the Create button and the Recording
// Level.

#include "app/MainComponent.h"

#include "creator/CreatorInstrumentPanel.h"
#include "ui/CenteredMessagePrompt.h"

namespace
{
// The Create button's answer until autosampling runs exist in this build.
const char* const createSamplesTitle = "Create Samples";
const char* const createSamplesUnavailable = "Creating samples is not available yet in this version of Corvane.";
} // namespace

void MainComponent::initialiseCreatorPageCallbacks()
{
    CreatorPageInterface::PageCallbacks callbacks;
    callbacks.planStateChanged = [this]
    { refreshLoadedFileInfo(); };
    callbacks.sourceModeChanged = [this]
    {
        if (auto* panel = creatorPage->getSourcePanel())
            creatorSource.sourceMode = panel->getSourceMode() == CreatorInstrumentPanel::SourceMode::Online
                                           ? CorvaneCreatorOnlineSourceController::online
                                           : CorvaneCreatorOnlineSourceController::offline;
        refreshTabScopedMidiRouting();
        refreshCreatorProcessingMonitor();
    };
    callbacks.midiOutputChanged = [this] (const juce::String& id)
    { creatorSource.onlineMidiOutputId = id; };
    callbacks.midiChannelChanged = [this] (int channel)
    { creatorSource.onlineMidiChannel = sample_map_limits::midiChannel.clamp (channel); };
    callbacks.audioInputChanged = [this] (const juce::String& id)
    {
        creatorSource.onlineAudioInputId = id;
        refreshCreatorProcessingMonitor();
    };
    callbacks.renderChannelCountChanged = [this] (int channels)
    { creatorSource.offlineRenderChannelCount = channels < 2 ? 1 : 2; };
    callbacks.createRequested = [this]
    { corvane::ui::showCenteredMessagePrompt (this, createSamplesTitle, createSamplesUnavailable, "OK", 1.0f, {}); };
    callbacks.recordingGainChanged = [this] (float gain)
    {
        recordingGainLinear = gain;
        refreshCreatorProcessingMonitor();
    };
    creatorPage->setPageCallbacks (std::move (callbacks));
}
