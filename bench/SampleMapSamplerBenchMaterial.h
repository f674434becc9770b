#pragma once

#include "audio/SampleMapSamplerEngine.h"

#include <fluidsynth.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <numbers>
#include <vector>

#include <time.h>

// The sampler's benchmark material, shared by its Google Benchmark fixtures and the
// offline held-voices render that is timed against FluidSynth.
namespace sample_map_sampler_bench
{
// CPU time of the calling thread in seconds: on a shared machine a block's wall time
// also counts the time other processes held the core.
inline double threadCpuSeconds()
{
    timespec now {};
    clock_gettime (CLOCK_THREAD_CPUTIME_ID, &now);
    return (double) now.tv_sec + 1.0e-9 * (double) now.tv_nsec;
}

constexpr double deviceRate = 48000.0;
constexpr int blockFrames = 256;

// A sustained stereo note at 48 kHz: 196 Hz with six partials. With `bits` 16 or 24,
// rounded to that depth and held at it, as a sample file of that depth is.
inline SampleMapSampleDataPtr makeNote (int frames, int bits = 32)
{
    auto data = std::make_shared<SampleMapSampleData>();
    data->channels.assign (2, std::vector<float> ((size_t) frames));
    for (int i = 0; i < frames; ++i)
    {
        const double t = (double) i / deviceRate;
        double v = 0.0;
        for (int h = 1; h <= 6; ++h)
            v += std::sin (2.0 * std::numbers::pi * 196.0 * h * t + 0.3 * h) / (double) h;
        data->channels[0][(size_t) i] = (float) (0.3 * v);
        data->channels[1][(size_t) i] = (float) (0.28 * v);
    }
    if (bits == 16 || bits == 24)
    {
        const float full = bits == 16 ? 32768.0f : 8388608.0f;
        for (auto& channel : data->channels)
            for (auto& sample : channel)
                sample = std::round (sample * full) / full;
        data->holdAtDepth (bits);
    }
    return data;
}

// A region of 4 s looped over [1 s, 3 s); with `crossfade` the whole loop is a
// crossfade (1 s of material before it) with the hi-cut sweeping from 300 Hz, so the
// voice reads twice and filters on every frame inside the loop.
inline SampleMapPlaybackRegion loopedRegion (const SampleMapSampleDataPtr& data, bool crossfade)
{
    SampleMapPlaybackRegion region;
    region.sampleData = data;
    region.sampleRate = 48000;
    region.rootNote = 60;
    region.clipPoints = { 0, 4 * 48000 - 1, 48000, 3 * 48000 - 1, crossfade ? 48000 : 0, 0, 0 };
    region.crossfadeCurveId = 3;
    region.crossfadeHiCutStartHz = crossfade ? 300 : 20000;
    region.envelope = { 0, 0, 0, 100, 300 };
    return region;
}

struct Rig
{
    std::unique_ptr<SampleMapSamplerEngine> engine = std::make_unique<SampleMapSamplerEngine>();
    std::vector<float> left = std::vector<float> (blockFrames);
    std::vector<float> right = std::vector<float> (blockFrames);

    Rig() { engine->audioDeviceStopped(); } // 44.1 kHz until a device says otherwise

    void block()
    {
        float* outputs[2] = { left.data(), right.data() };
        engine->audioDeviceIOCallbackWithContext (nullptr, 0, outputs, 2, blockFrames, {});
    }
};

// A device callback that reports 48 kHz.
class RateDevice final : public juce::AudioIODevice
{
public:
    RateDevice() : juce::AudioIODevice ("Bench", "Bench") {}
    juce::StringArray getOutputChannelNames() override { return { "1", "2" }; }
    juce::StringArray getInputChannelNames() override { return {}; }
    juce::Array<double> getAvailableSampleRates() override { return { deviceRate }; }
    juce::Array<int> getAvailableBufferSizes() override { return { blockFrames }; }
    int getDefaultBufferSize() override { return blockFrames; }
    juce::String open (const juce::BigInteger&, const juce::BigInteger&, double, int) override { return {}; }
    void close() override {}
    bool isOpen() override { return true; }
    void start (juce::AudioIODeviceCallback*) override {}
    void stop() override {}
    bool isPlaying() override { return true; }
    juce::String getLastError() override { return {}; }
    int getCurrentBufferSizeSamples() override { return blockFrames; }
    double getCurrentSampleRate() override { return deviceRate; }
    int getCurrentBitDepth() override { return 32; }
    juce::BigInteger getActiveOutputChannels() const override { return 3; }
    juce::BigInteger getActiveInputChannels() const override { return 0; }
    int getOutputLatencyInSamples() override { return 0; }
    int getInputLatencyInSamples() override { return 0; }
};

// `voices` held voices of the looped note (no crossfade) at a step of `step`, their
// start times spread over the first half second so that they read different parts of
// the sample, then eight more blocks: the engine runs at the device's 48 kHz.
inline void holdVoices (Rig& rig, RateDevice& device, const SampleMapSampleDataPtr& data, int voices, double step)
{
    rig.engine->audioDeviceAboutToStart (&device);
    auto region = loopedRegion (data, false);
    // note - root in semitones for the step: 12 log2(step), with the rest in fine tune.
    const double semitones = 12.0 * std::log2 (step);
    const int whole = (int) std::floor (semitones);
    region.fineTune = (int) std::lround ((semitones - whole) * 100.0);
    constexpr int spreadBlocks = 96;
    for (int v = 0; v < voices; ++v)
    {
        rig.engine->triggerRegion (region, 1.0f, 60 + whole, 60 + whole, 1 + v % 16, true);
        if ((v + 1) % std::max (1, voices / spreadBlocks) == 0)
            rig.block();
    }
    for (int i = 0; i < 8; ++i)
        rig.block();
}

// FluidSynth as the peer the sampler is measured against: a General MIDI bank at
// 48 kHz with its default 4-point interpolation, reverb and chorus off, one core, and
// note-ons of `program` (16 channels, keys from 36 up) until `voices` voices sound.
struct FluidSynthHeldVoices
{
    fluid_settings_t* settings = new_fluid_settings();
    fluid_synth_t* synth = nullptr;
    bool loaded = false;

    FluidSynthHeldVoices (const char* bank, int voices, int program)
    {
        fluid_settings_setnum (settings, "synth.sample-rate", deviceRate);
        fluid_settings_setint (settings, "synth.polyphony", std::clamp (voices + 64, 16, 65535));
        fluid_settings_setint (settings, "synth.reverb.active", 0);
        fluid_settings_setint (settings, "synth.chorus.active", 0);
        fluid_settings_setint (settings, "synth.cpu-cores", 1);
        synth = new_fluid_synth (settings);
        const int font = fluid_synth_sfload (synth, bank, 1);
        loaded = font != FLUID_FAILED;
        if (! loaded)
            return;
        for (int channel = 0; channel < 16; ++channel)
            fluid_synth_program_select (synth, channel, font, 0, program);
        for (int n = 0; n < 16 * 92 && fluid_synth_get_active_voice_count (synth) < voices; ++n)
            fluid_synth_noteon (synth, n % 16, 36 + n / 16, 100);
        std::vector<float> left (blockFrames), right (blockFrames);
        for (int i = 0; i < 8; ++i)
            block (left.data(), right.data());
    }

    ~FluidSynthHeldVoices()
    {
        delete_fluid_synth (synth);
        delete_fluid_settings (settings);
    }

    FluidSynthHeldVoices (const FluidSynthHeldVoices&) = delete;
    FluidSynthHeldVoices& operator= (const FluidSynthHeldVoices&) = delete;

    void block (float* left, float* right) { fluid_synth_write_float (synth, blockFrames, left, 0, 1, right, 0, 1); }
    int voicesSounding() const { return fluid_synth_get_active_voice_count (synth); }
};
} // namespace sample_map_sampler_bench
