#pragma once

#include "audio/AudioEngineInterface.h"

// Stands in for `AudioEngine` where a main component is built without one (tests):
// it owns a device manager that it never opens, keeps the values it is given and
// reports no device. Message thread only.
class AudioEnginePlaceholder final : public AudioEngineInterface
{
public:
    AudioEnginePlaceholder();
    ~AudioEnginePlaceholder() override;

    juce::AudioDeviceManager& getDeviceManager() override { return deviceManager; }
    void setOwnerCallbacks (OwnerCallbacks callbacks) override;
    void clearOwnerCallbacks() override;
    void startAudio() override;
    void shutdown() override;
    juce::String releaseAudioInput() override { return {}; }
    juce::String ensureAudioInputReady() override { return "No audio input is available."; }
    void setHostedInstrumentLive (bool live) override { hostedInstrumentLive = live; }
    void setCreatorInputMonitoring (const CreatorInputMonitoring& monitoring) override { creatorInput = monitoring; }
    double getLastKnownSampleRate() const override { return 44100.0; }
    void setPreviewGain (float linearGain) override { previewGain = linearGain; }
    CorvaneCreatorInputPeakMeter& getCreatorInputPeakMeter() override { return peakMeter; }
    juce::String sendMidiOutputMessage (const juce::String& outputIdentifier, const juce::MidiMessage&) override
    {
        return outputIdentifier.isEmpty() ? juce::String() : juce::String ("No MIDI output is available.");
    }
    void closeMidiOutput() override {}

    bool isStarted() const noexcept { return started; }

private:
    juce::AudioDeviceManager deviceManager;
    OwnerCallbacks ownerCallbacks;
    CreatorInputMonitoring creatorInput;
    CorvaneCreatorInputPeakMeter peakMeter;
    float previewGain = 1.0f;
    bool hostedInstrumentLive = false;
    bool started = false;

    JUCE_DECLARE_NON_COPYABLE (AudioEnginePlaceholder)
};
