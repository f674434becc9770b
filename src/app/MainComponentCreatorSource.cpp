// The Creator's source: the persisted choice of offline or online source, the choices
// of MIDI output and audio input rebuilt from the devices, the Creator input published
// to the engine, the page's source and audition callbacks, the live outline of an
// online capture, and the audio input's readiness and permission.

#include "app/CorvaneMidiDeviceSettings.h"
#include "app/MainComponent.h"
#include "app/MainComponentStartup.h"
#include "audio/AudioEngine.h"
#include "audio/CreatorInputRouting.h"
#include "audio/RealtimeCapture.h"
#include "creator/CreatorProcessingMonitor.h"
#include "model/SampleMapFieldLimits.h"
#include "ui/CenteredMessagePrompt.h"

#include <cmath>
#include <iostream>

namespace
{
constexpr const char* microphoneAccessTitle = "Microphone Access";
constexpr const char* microphoneAccessMessage =
    "Allow microphone access for Corvane in System Settings > Privacy & Security > Microphone, then reopen the app.";
constexpr const char* instrumentBeingCheckedTitle = "Instrument Being Checked";
} // namespace

void MainComponent::saveCreatorSource()
{
    // What the devices offer now is remembered for the next start and the next new
    // project: the output the source panel shows (the first one in place of one that is
    // gone), the first input when none was chosen.
    auto remembered = creatorSource;
    remembered.onlineMidiOutputId = creatorSourceSelection.midiOutputId;
    remembered.onlineAudioInputId = corvane::creator_source_options::chosenAudioInput (creatorSource.onlineAudioInputId,
                                                                                       creatorSourceSelection);
    if (! main_component_startup::saveCreatorSource (remembered))
        std::cerr << "The Creator's source settings could not be saved." << std::endl;
}

void MainComponent::refreshCreatorSourceOptions()
{
    namespace options = corvane::creator_source_options;
    auto& deviceManager = audioEngine->getDeviceManager();
    const auto enabled = creator_input::enabledInputChannels (deviceManager.getCurrentAudioDevice(),
                                                              deviceManager.getAudioDeviceSetup());

    creatorSourceChoices = options::readDevices (deviceManager, enabled,
                                                 corvane::midi_device_settings::loadSelectedMidiOutputIdentifiers());
    creatorSourceSelection = options::reselect (creatorSourceChoices, creatorSource.onlineMidiOutputId,
                                                creatorSource.onlineMidiChannel, creatorSource.onlineAudioInputId);
    creatorPage->showSourceChoices (creatorSourceChoices, creatorSourceSelection);

    // The project keeps the output and input it was given or the user chose: a device
    // opening, closing or changing (the Settings dialog's pages among them) changes
    // nothing the project holds; runs and the monitor use the selection. An input the
    // user chose stays chosen while the device does not offer it (not opened yet, its
    // input closed, a port disconnected for a moment).
    creatorSource.onlineMidiChannel = creatorSourceSelection.midiChannel;
    saveCreatorSource();

    refreshCreatorProcessingMonitor();
}

void MainComponent::refreshCreatorProcessingMonitor()
{
    const auto outcome = corvane::creator_monitor::decide ({ currentTab == SampleEditorTabBar::creator,
                                                             creatorSource.sourceMode == CorvaneCreatorOnlineSourceController::online,
                                                             creatorSourceSelection.audioInputId, recordingGainLinear });

    creatorPage->setRecordingControlsEnabled (outcome.controlsEnabled);
    creatorPage->setRecordingLevelDb (outcome.recordingLevelDb);
    creatorPage->updateVolumeValueLabel();
    if (! outcome.controlsEnabled)
        creatorPage->setInputPeakLevels (0, 0.0f, 0.0f);

    // The engine clamps the gain, builds the routes, sets the meter's channel count and
    // publishes each by an atomic store; an inactive input zeroes the meter.
    audioEngine->setCreatorInputMonitoring ({ outcome.inputActive, creatorSourceSelection.audioInputId, outcome.publishedGain });
    if (! outcome.inputActive)
        audioEngine->getCreatorInputPeakMeter().clear();
}

//==============================================================================
void MainComponent::handleCreatorSourceModeChanged (int mode)
{
    creatorSource.sourceMode = mode == CorvaneCreatorOnlineSourceController::online ? CorvaneCreatorOnlineSourceController::online
                                                                                    : CorvaneCreatorOnlineSourceController::offline;
    saveCreatorSource();
    refreshTabScopedMidiRouting();

    if (creatorSource.sourceMode == CorvaneCreatorOnlineSourceController::online)
    {
        // A refused or pending permission rebuilds nothing: the monitor follows the
        // new source here all the same.
        if (! ensureCreatorOnlineAudioInputReady (false))
            refreshCreatorProcessingMonitor();
        return;
    }

    if (const auto error = audioEngine->releaseAudioInput(); error.isNotEmpty())
        std::cerr << "Audio input release failed: " << error << std::endl;
    refreshCreatorSourceOptions();
}

void MainComponent::handleCreatorMidiOutputChanged (const juce::String& identifier)
{
    creatorSource.onlineMidiOutputId = identifier;
    creatorSourceSelection.midiOutputId = identifier;
    saveCreatorSource();
    requestUnsavedMarkCheck();
}

void MainComponent::handleCreatorMidiChannelChanged (int channel)
{
    creatorSource.onlineMidiChannel = sample_map_limits::midiChannel.clamp (channel);
    creatorSourceSelection.midiChannel = creatorSource.onlineMidiChannel;
    saveCreatorSource();
    requestUnsavedMarkCheck();
}

void MainComponent::handleCreatorAudioInputChanged (const juce::String& audioInputId)
{
    creatorSource.onlineAudioInputId = audioInputId;
    creatorSourceSelection = corvane::creator_source_options::reselect (creatorSourceChoices, creatorSourceSelection.midiOutputId,
                                                                        creatorSourceSelection.midiChannel, audioInputId);
    creatorPage->showSourceChoices (creatorSourceChoices, creatorSourceSelection);
    saveCreatorSource();
    refreshCreatorProcessingMonitor();
    requestUnsavedMarkCheck();
}

void MainComponent::handleCreatorRenderChannelCountChanged (int channelCount)
{
    creatorSource.offlineRenderChannelCount = channelCount < 2 ? 1 : 2;
    saveCreatorSource();
    requestUnsavedMarkCheck();
}

void MainComponent::handleCreatorRecordingGainChanged (float linearGain)
{
    recordingGainLinear = std::isfinite (linearGain) ? juce::jmax (0.0f, linearGain) : 1.0f;
    refreshCreatorProcessingMonitor();
    requestUnsavedMarkCheck();
}

void MainComponent::handleCreatorTestNoteOn (int note, int velocity)
{
    note = sample_map_limits::note.clamp (note);
    velocity = sample_map_limits::noteOnVelocity.clamp (velocity);

    if (creatorSource.sourceMode == CorvaneCreatorOnlineSourceController::online)
    {
        if (creatorSourceSelection.midiOutputId.isNotEmpty())
            audioEngine->sendMidiOutputMessage (creatorSourceSelection.midiOutputId,
                                                juce::MidiMessage::noteOn (creatorSourceSelection.midiChannel, note, (juce::uint8) velocity));
        return;
    }

    // Not the instrument (or the effects) a choice being checked is about to replace.
    if (const auto refusal = creatorRun.refusalWhileChecking (true, "playing the instrument"); refusal.isNotEmpty())
    {
        if (projectActions.prompts.showMessage)
            projectActions.prompts.showMessage (instrumentBeingCheckedTitle, refusal);
        return;
    }

    // The engine posts the played-note notification and queues the note on MIDI
    // channel 1 for the live render; nothing without an instrument.
    if (auto* host = audioEngine->getHostedPluginHost())
        host->triggerHostedInstrumentNote (note, velocity);
}

void MainComponent::handleCreatorTestNoteOff (int note)
{
    note = sample_map_limits::note.clamp (note);

    if (creatorSource.sourceMode == CorvaneCreatorOnlineSourceController::online
        && creatorSourceSelection.midiOutputId.isNotEmpty())
        audioEngine->sendMidiOutputMessage (creatorSourceSelection.midiOutputId,
                                            juce::MidiMessage::noteOff (creatorSourceSelection.midiChannel, note, (juce::uint8) 0));

    // A release always reaches the hosted instrument as well, so a note held while the
    // source changed is never left sounding there.
    if (auto* host = audioEngine->getHostedPluginHost())
        host->releaseHostedInstrumentNote (note);
}

//==============================================================================
void MainComponent::refreshCreatorLiveWaveformPreview()
{
    std::shared_ptr<const realtime_capture::State> state;
    if (currentTab == SampleEditorTabBar::creator && creatorSource.sourceMode == CorvaneCreatorOnlineSourceController::online
        && creatorPage->isCaptureRunning())
        state = audioEngine->getPublishedRealtimeCaptureState();

    // The audio thread stores writeIndex after the samples below it: the frames read
    // here are complete, and the vectors never change size while the state lives.
    const int recorded = state != nullptr && ! state->channels.empty() ? state->writeIndex.load (std::memory_order_acquire) : 0;
    if (recorded < 1)
    {
        if (creatorPreviewShowsLiveCapture)
        {
            creatorPage->clearLiveCapturePreview();
            creatorPreviewShowsLiveCapture = false;
        }
        creatorLiveOverview.clear();
        creatorLiveOverviewSource.reset();
        return;
    }

    // Only what was recorded since the last tick is read; a new capture starts afresh.
    if (creatorLiveOverviewSource.owner_before (state) || state.owner_before (creatorLiveOverviewSource))
    {
        creatorLiveOverview.clear();
        creatorLiveOverviewSource = state;
    }
    creatorLiveOverview.appendUpTo (state->channels, recorded);

    const int rate = state->sampleRate >= 1 ? state->sampleRate : (int) std::lround (audioEngine->getLastKnownSampleRate());
    const double envelopeRate = 2.0 * juce::jmax (1, rate) / creatorLiveOverview.getBucketFrames();
    creatorPage->showLiveCapturePreview (creatorLiveOverview.toEnvelopeChannels(), juce::jmax (1, (int) std::lround (envelopeRate)));
    creatorPreviewShowsLiveCapture = true;
}

//==============================================================================
bool MainComponent::ensureCreatorOnlineAudioInputReady (bool showMessages)
{
    namespace permission = corvane::microphone_permission;
    if (creatorSource.sourceMode != CorvaneCreatorOnlineSourceController::online)
        return true;

    switch (permission::classify (microphonePermission->authorizationStatus()))
    {
        case permission::Access::granted:
            return reopenCreatorAudioInput (showMessages);

        case permission::Access::refused:
            if (showMessages)
                showCreatorOnlineAudioPermissionMessage();
            return false;

        case permission::Access::notAsked:
            break;
    }

    juce::Component::SafePointer<MainComponent> self (this);
    permission::requestAccess (*microphonePermission, [self, showMessages] (bool granted)
                               {
        if (self == nullptr)
            return;
        if (granted)
        {
            // Asked afresh, the platform would answer the same; the source may have
            // gone offline while the question was open.
            if (self->creatorSource.sourceMode == CorvaneCreatorOnlineSourceController::online)
                self->reopenCreatorAudioInput (showMessages);
            return;
        }
        self->refreshCreatorSourceOptions();
        if (showMessages)
            self->showCreatorOnlineAudioPermissionMessage(); });
    return false;
}

bool MainComponent::reopenCreatorAudioInput (bool showMessages)
{
    const auto error = audioEngine->ensureAudioInputReady();
    refreshCreatorSourceOptions();
    if (error.isEmpty())
        return true;

    std::cerr << "Audio input recovery failed: " << error << std::endl;
    if (showMessages)
        corvane::ui::showCenteredMessagePrompt (this, "Audio Input", error, "OK", 1.0f, {});
    return false;
}

void MainComponent::showCreatorOnlineAudioPermissionMessage()
{
    corvane::ui::showCenteredMessagePrompt (this, microphoneAccessTitle, microphoneAccessMessage, "OK", 1.0f, {});
}
