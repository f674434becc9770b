#pragma once

#include "audio/AudioEngineInterface.h"
#include "audio/AudioEngineMidiFifo.h"
#include "audio/CorvaneAudioDeviceStartupState.h"
#include "audio/MidiOutputSender.h"
#include "audio/SampleAudioSource.h"

#include <juce_audio_devices/juce_audio_devices.h>
#include <juce_events/juce_events.h>

#include <atomic>
#include <functional>
#include <memory>

// The application's one audio engine. It owns the device manager and is its permanent
// audio callback, MIDI-input callback and change listener: each block the single-region
// preview source writes the outputs; MIDI input goes to the owner (and, while note
// forwarding is on, as note-on and note-off to the hosted-instrument notifications);
// the device state is kept in "audio-settings.xml"; each device change writes one
// "[Audio]" line to the diagnostic sink (standard error).
//
// Threads. Everything but the callbacks below runs on the message thread.
// audioDeviceIOCallbackWithContext runs on the audio thread and neither allocates,
// locks, waits nor frees. handleIncomingMidiMessage runs on the MIDI input thread and
// only copies the message into a preallocated lock-free ring, which a message-thread
// timer drains into the owner's callbacks; so the owner's callbacks are all called on
// the message thread, and clearing them never races the MIDI thread.
class AudioEngine final : public juce::AudioIODeviceCallback,
                          public juce::ChangeListener,
                          public juce::MidiInputCallback,
                          public AudioEngineInterface,
                          private juce::Timer
{
public:
    // Where "audio-settings.xml" lives, asked at start-up and at every write.
    using StateFileLocator = std::function<juce::File()>;
    // Takes one diagnostic line without its line feed.
    using DiagnosticSink = std::function<void (const juce::String& line)>;

    static constexpr const char* stateFileName = "audio-settings.xml";
    static constexpr int midiDrainIntervalMs = 10;

    explicit AudioEngine (StateFileLocator stateFileLocator,
                          std::unique_ptr<MidiOutputSender> midiOutputSender = std::make_unique<JuceMidiOutputSender>(),
                          DiagnosticSink diagnosticSink = writeToStandardError);
    ~AudioEngine() override;

    // Writes the line and a line feed to standard error and flushes it.
    static void writeToStandardError (const juce::String& line);

    //==============================================================================
    // AudioEngineInterface (message thread)
    juce::AudioDeviceManager& getDeviceManager() override { return deviceManager; }
    void setOwnerCallbacks (OwnerCallbacks callbacks) override;
    void clearOwnerCallbacks() override;
    // Start-up: reads the state file, opens the device for output only (else the
    // default device), registers the engine, and writes "Audio device init failed: "
    // and the error when no device opens. Does nothing while started.
    void startAudio() override;
    void shutdown() override;
    juce::String releaseAudioInput() override;
    juce::String ensureAudioInputReady() override;
    void setHostedInstrumentLive (bool live) override;
    void setCreatorInputMonitoring (const CreatorInputMonitoring& monitoring) override;
    double getLastKnownSampleRate() const override { return currentSampleRate.load(); }
    void setPreviewGain (float linearGain) override { previewSource.setPreviewGain (juce::jmax (0.0f, linearGain)); }
    CorvaneCreatorInputPeakMeter& getCreatorInputPeakMeter() override { return inputPeakMeter; }
    // Keeps the output open for the next message to the same identifier; returns an
    // error sentence when it does not open (the message is dropped).
    juce::String sendMidiOutputMessage (const juce::String& outputIdentifier, const juce::MidiMessage& message) override;
    void closeMidiOutput() override;
    SampleAudioSource* getPreviewSource() noexcept override { return &previewSource; }

    //==============================================================================
    // Device callbacks
    void audioDeviceIOCallbackWithContext (const float* const* inputs, int numInputs,
                                           float* const* outputs, int numOutputs,
                                           int numSamples,
                                           const juce::AudioIODeviceCallbackContext& context) override;
    void audioDeviceAboutToStart (juce::AudioIODevice* device) override;
    void audioDeviceStopped() override;
    void handleIncomingMidiMessage (juce::MidiInput* source, const juce::MidiMessage& message) override;
    void changeListenerCallback (juce::ChangeBroadcaster* source) override;

    //==============================================================================
    // Message thread: hands the MIDI that has arrived to the owner's callbacks (the
    // timer does this every midiDrainIntervalMs). Returns how many events it handled.
    int drainIncomingMidi();

    void logAudioDeviceConfiguration (const juce::String& reason);
    // Writes "audio-settings.xml" from the device manager's state; nothing when the
    // manager has none. The first failed write is reported on the diagnostic sink.
    void writeCurrentState();

    // Any thread.
    double resolveCurrentSampleRate() const;
    int resolveCurrentBlockSize() const;
    int getLastKnownBlockSize() const noexcept { return currentBlockSize.load(); }
    bool isStarted() const noexcept { return started; }
    bool isForwardingMidiToHostedInstrument() const noexcept { return forwardMidiToHostedInstrument.load(); }
    int getCallbackInputChannels() const noexcept { return callbackInputChannels.load(); }
    int getCallbackInputsWithData() const noexcept { return callbackInputsWithData.load(); }
    const CorvaneAudioDeviceStartupState& getStartupState() const noexcept { return startupState; }
    const AudioEngineMidiFifo& getIncomingMidi() const noexcept { return incomingMidi; }
    bool hasEnabledAudioInput() const;

private:
    void timerCallback() override;

    OwnerCallbacks callbacks;
    SampleAudioSource previewSource;
    juce::AudioDeviceManager deviceManager;
    CorvaneAudioDeviceStartupState startupState;
    StateFileLocator locateStateFile;
    std::unique_ptr<MidiOutputSender> midiOutput;
    juce::String openMidiOutputIdentifier; // empty: no output open
    DiagnosticSink diagnostics;
    AudioEngineMidiFifo incomingMidi;

    // Written on the device thread, read anywhere.
    std::atomic<double> currentSampleRate { 44100.0 };
    std::atomic<int> currentBlockSize { 512 };
    bool started = false;
    bool stateWriteFailureReported = false;

    std::atomic<bool> forwardMidiToHostedInstrument { false };
    std::atomic<bool> liveHostedInstrument { false };
    CreatorInputMonitoring creatorInputMonitoring;
    CorvaneCreatorInputPeakMeter inputPeakMeter;
    std::atomic<int> callbackInputChannels { 0 };
    std::atomic<int> callbackInputsWithData { 0 };

    JUCE_DECLARE_WEAK_REFERENCEABLE (AudioEngine)
    JUCE_DECLARE_NON_COPYABLE (AudioEngine)
};
