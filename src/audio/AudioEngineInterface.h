#pragma once

#include "audio/CorvaneCreatorInputPeakMeter.h"

#include <juce_audio_devices/juce_audio_devices.h>

#include <functional>
#include <memory>

class CreatorCaptureEngine;
class HostedPluginHost;
class SampleAudioSource;
namespace realtime_capture
{
struct State;
}

// What the main component uses of the audio engine: the device manager, the
// start-up and shutdown, the audio input, the hosted-instrument routing, the
// Creator input monitoring, the single-region preview gain and the input meter.
// `AudioEngine` implements it; AudioEnginePlaceholder stands in where no engine is
// given (tests). Message thread unless a member says otherwise.
class AudioEngineInterface
{
public:
    // The engine's four calls into its owner, all on the message thread. The owner
    // builds each holding a weak reference to itself. rawMidiMessage gets every
    // incoming MIDI message with the identifier of the input it came from (empty when
    // unknown); noteOn and noteOff only the notes forwarded to the hosted instrument.
    struct OwnerCallbacks
    {
        std::function<void (int note, int velocity)> noteOn;
        std::function<void (int note)> noteOff;
        std::function<void (const juce::MidiMessage& message, const juce::String& sourceIdentifier)> rawMidiMessage;
        std::function<void()> deviceChanged;
    };

    // What the Creator input monitor publishes: whether the input is live (online
    // source with an input chosen), which input ("mono:c" or "stereo:a,b"), and the
    // recording gain as a linear factor.
    struct CreatorInputMonitoring
    {
        bool active = false;
        juce::String audioInputId;
        float recordingGainLinear = 1.0f;
    };

    virtual ~AudioEngineInterface() = default;

    virtual juce::AudioDeviceManager& getDeviceManager() = 0;

    virtual void setOwnerCallbacks (OwnerCallbacks callbacks) = 0;
    // After this the engine calls nothing in its owner. Safe while the engine is still
    // registered with the MIDI inputs: the MIDI input thread never reads the callbacks.
    virtual void clearOwnerCallbacks() = 0;

    // Opens the device from the saved state (else the default device) and registers
    // the engine as audio, device-change and MIDI-input callback. Runs once, posted
    // by the owner after its constructor.
    virtual void startAudio() = 0;

    // Unregisters, releases the hosted plug-ins, writes the device state and closes
    // the device. Does nothing when never started or already stopped.
    virtual void shutdown() = 0;

    // Closes the device's audio inputs, remembering them. Returns the device error
    // text, empty on success or when no input was open.
    virtual juce::String releaseAudioInput() = 0;

    // Re-opens the remembered audio input. Returns the error text, empty on success.
    virtual juce::String ensureAudioInputReady() = 0;

    // Under the hosted-instrument lock: stores both hosted-instrument flags (forward
    // incoming notes; render the instrument live) and republishes the render state,
    // so the audio thread sees flags and state change together.
    virtual void setHostedInstrumentLive (bool live) = 0;

    virtual void setCreatorInputMonitoring (const CreatorInputMonitoring& monitoring) = 0;

    // The last known device sample rate (44100 until a device reported one).
    virtual double getLastKnownSampleRate() const = 0;

    // The single-region preview's gain, a linear factor (never negative).
    virtual void setPreviewGain (float linearGain) = 0;

    virtual CorvaneCreatorInputPeakMeter& getCreatorInputPeakMeter() = 0;

    // Sends the message to the MIDI output with that identifier, opening it when it
    // is not the one open already and keeping it open for the next message (a burst
    // of echoed MIDI opens the port once); an empty identifier does nothing. Returns
    // the error text, empty on success.
    virtual juce::String sendMidiOutputMessage (const juce::String& outputIdentifier,
                                                const juce::MidiMessage& message) = 0;

    // Closes the MIDI output that sendMidiOutputMessage keeps open, if any.
    virtual void closeMidiOutput() = 0;

    // The single-region preview player, for the Sample Map page; null where there is
    // no engine behind the interface.
    virtual SampleAudioSource* getPreviewSource() noexcept { return nullptr; }

    // Whether an audio output is open, so that what is played can be heard. A stand-in
    // without a device behind it answers yes unless it is made to say otherwise.
    virtual bool hasAudioOutput() const { return true; }

    // A hold of the caller's own on the state of the online capture now recording
    // (null when none): the frames below its writeIndex are complete.
    virtual std::shared_ptr<const realtime_capture::State> getPublishedRealtimeCaptureState() const { return {}; }

    // The input device the engine had open when it last released the audio input;
    // empty when there was none.
    virtual juce::String getRememberedInputDeviceName() const { return {}; }

    // The engine's narrower faces: the host of the Creator's plug-ins and the Creator's
    // capture. Null for an engine without them (placeholders, test engines).
    virtual HostedPluginHost* getHostedPluginHost() noexcept { return nullptr; }
    virtual CreatorCaptureEngine* getCreatorCaptureEngine() noexcept { return nullptr; }
};
