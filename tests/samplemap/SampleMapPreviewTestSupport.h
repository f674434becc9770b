#pragma once

// An audio engine with a real single-region preview source and nothing else behind
// it, and a small looped region, for the tests of the page's preview.

#include "audio/AudioEngineInterface.h"
#include "audio/SampleAudioSource.h"
#include "model/SampleMapRegion.h"

#include <memory>
#include <vector>

namespace sample_map_preview_test
{
// An engine with a real preview source and nothing else behind it.
class PreviewEngine final : public AudioEngineInterface
{
public:
    juce::AudioDeviceManager& getDeviceManager() override { return deviceManager; }
    void setOwnerCallbacks (OwnerCallbacks) override {}
    void clearOwnerCallbacks() override {}
    void startAudio() override {}
    void shutdown() override {}
    juce::String releaseAudioInput() override { return {}; }
    juce::String ensureAudioInputReady() override { return {}; }
    void setHostedInstrumentLive (bool) override {}
    void setCreatorInputMonitoring (const CreatorInputMonitoring&) override {}
    double getLastKnownSampleRate() const override { return 48000.0; }
    void setPreviewGain (float linearGain) override
    {
        previewGain = linearGain;
        source.setPreviewGain (linearGain);
    }
    CorvaneCreatorInputPeakMeter& getCreatorInputPeakMeter() override { return meter; }
    juce::String sendMidiOutputMessage (const juce::String&, const juce::MidiMessage&) override { return {}; }
    void closeMidiOutput() override {}
    SampleAudioSource* getPreviewSource() noexcept override { return &source; }
    bool hasAudioOutput() const override { return audioOutput; }

    juce::AudioDeviceManager deviceManager;
    CorvaneCreatorInputPeakMeter meter;
    SampleAudioSource source;
    float previewGain = -1.0f;
    bool audioOutput = true; // false: as an engine whose device did not open
};

// A 1000-frame region with a loop 200..599, its audio a constant 0.25 held in memory
// (the file path names nothing on disk).
inline SampleMapRegion loopedRegion()
{
    SampleMapRegion r;
    r.name = "loop";
    r.filePath = "/nowhere/loop.wav";
    r.layerId = 1;
    r.lowNote = 60;
    r.highNote = 60;
    r.rootNote = 60;
    r.sampleRate = 48000;
    auto data = std::make_shared<SampleMapSampleData>();
    data->channels.assign (1, std::vector<float> (1000, 0.25f));
    r.sampleData = std::move (data);
    r.sourceClipPoints = WaveformClipPoints { 0, 999, 200, 599, 0, 0, 0 };
    return r;
}

} // namespace sample_map_preview_test
