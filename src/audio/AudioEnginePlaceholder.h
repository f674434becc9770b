#pragma once

#include "audio/AudioEngineInterface.h"

// Stands in for `AudioEngine` until the audio engine lands: it owns a device
// manager that it never opens, keeps the values it is given and reports no device.
// Message thread only.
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
    juce::String ensureAudioInputReady() override { return {}; }
    void setHostedInstrumentLive (bool live) override { hostedInstrumentLive = live; }
    void setCreatorInputMonitoring (const CreatorInputMonitoring& monitoring) override { creatorInput = monitoring; }
    double getLastKnownSampleRate() const override { return 44100.0; }
    void setPreviewGain (float linearGain) override { previewGain = linearGain; }
    CorvaneCreatorInputPeakMeter& getCreatorInputPeakMeter() override { return peakMeter; }
    juce::String sendMidiOutputMessage (const juce::String&, const juce::MidiMessage&) override { return {}; }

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
