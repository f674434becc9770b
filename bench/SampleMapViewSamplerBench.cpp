// Note-on to the first sounding frame through the Sample Map page's own path: the
// page's regions built into the published playable map (as the page publishes it),
// the sampler's real providers over that map, and the audio block that renders the
// note. Measured as processor time on one thread from the MIDI message to the end of
// the block whose output first holds the note; the device's own buffering comes on top.

#include "audio/SampleMapSamplerEngine.h"
#include "model/SampleMapRegionList.h"
#include "samplemap/SampleMapPlayableMapBuilding.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <memory>
#include <numbers>
#include <random>
#include <vector>

namespace
{
constexpr double deviceRate = 48000.0;
constexpr int blockFrames = 256;

// A piano-like map of 10,000 regions: 88 keys (21..108), 16 velocity layers of 8
// velocities, 7 layers deep (88 x 16 x 7 = 9856; say seven microphone positions)
// plus 144 extra regions over the middle keys; the stack filter is off, so every
// region of the note and velocity sounds (7 or 8 voices a note). Each region has one second of its own stereo audio at 48 kHz, a
// decaying 3-partial tone that is non-zero from its first frame.
struct PageMap
{
    SampleMapRegionList regions;
    juce::Array<SampleMapLayerState> layers;
    SampleMapPlayableMapPublisher publisher;

    PageMap()
    {
        auto data = std::make_shared<SampleMapSampleData>();
        data->channels.assign (2, std::vector<float> (48000));
        for (size_t i = 0; i < 48000; ++i)
        {
            const double t = (double) i / deviceRate;
            const double v = std::cos (2.0 * std::numbers::pi * 220.0 * t) + 0.5 * std::cos (2.0 * std::numbers::pi * 440.0 * t)
                             + 0.25 * std::cos (2.0 * std::numbers::pi * 660.0 * t);
            data->channels[0][i] = (float) (0.2 * v * std::exp (-3.0 * t));
            data->channels[1][i] = data->channels[0][i];
        }

        for (int layerNumber = 1; layerNumber <= 7; ++layerNumber)
        {
            SampleMapLayerState layer;
            layer.id = layerNumber;
            layer.name = "Mic " + juce::String (layerNumber);
            layers.add (layer);
        }

        auto add = [&] (int key, int velocityLayer, int layerId)
        {
            SampleMapRegion region;
            region.name = "k" + juce::String (key) + "v" + juce::String (velocityLayer);
            region.filePath = "/Samples/" + region.name + ".wav";
            region.layerId = layerId;
            region.lowNote = region.highNote = region.rootNote = key;
            region.lowVelocity = velocityLayer * 8;
            region.highVelocity = velocityLayer * 8 + 7;
            region.sampleRate = 48000;
            region.sampleData = data;
            regions.add (region);
        };
        for (int layerId = 1; layerId <= 7; ++layerId)
            for (int key = 21; key <= 108; ++key)
                for (int velocityLayer = 0; velocityLayer < 16; ++velocityLayer)
                    add (key, velocityLayer, layerId);
        for (int i = 0; regions.size() < 10000; ++i)
            add (48 + i % 24, (i / 24) % 16, 1);

        juce::Array<int> noStacks;
        noStacks.insertMultiple (0, -1, regions.size());
        publisher.publish (sample_map_playable_map_building::build (regions, layers, noStacks, 0,
                                                                    SampleMapInstrumentEnvelopeSettings { 0, 0, 5000, 100, 0 }));
    }
};

struct Rig
{
    std::unique_ptr<SampleMapSamplerEngine> engine = std::make_unique<SampleMapSamplerEngine>();
    std::vector<float> left = std::vector<float> (blockFrames);
    std::vector<float> right = std::vector<float> (blockFrames);

    explicit Rig (const SampleMapPlayableMapPublisher& publisher)
    {
        engine->audioDeviceStopped();
        engine->installPlayableMapProviders (publisher);
    }

    // One block; the index of its first non-zero frame, or -1.
    int block()
    {
        float* outputs[2] = { left.data(), right.data() };
        engine->audioDeviceIOCallbackWithContext (nullptr, 0, outputs, 2, blockFrames, {});
        for (int i = 0; i < blockFrames; ++i)
            if (left[(size_t) i] != 0.0f)
                return i;
        return -1;
    }

    // Silence again (no release time), outside the measured time.
    void reset()
    {
        engine->allNotesOff (1);
        for (int i = 0; i < 64 && engine->getNumVoices() > 0; ++i)
            block();
        engine->processMessageThreadWork();
    }
};

void reportPercentiles (benchmark::State& state, std::vector<double>& times)
{
    if (times.empty())
        return;
    std::sort (times.begin(), times.end());
    state.counters["p50_us"] = times[times.size() / 2];
    state.counters["p99_us"] = times[std::min (times.size() - 1, times.size() * 99 / 100)];
}

void BM_SampleMapViewSampler_NoteOnToFirstSoundingFrame (benchmark::State& state)
{
    static const PageMap map; // built once: about 10,000 regions
    Rig rig (map.publisher);
    std::mt19937 random (20261213u);
    std::uniform_int_distribution<int> key (21, 108), velocity (1, 127);
    std::vector<double> times;
    times.reserve (1 << 16);
    int firstFrameMax = 0;

    for (auto _ : state)
    {
        const auto message = juce::MidiMessage::noteOn (1, key (random), (juce::uint8) velocity (random));
        const auto t0 = std::chrono::steady_clock::now();
        rig.engine->handleIncomingMidiMessage (nullptr, message);
        const int first = rig.block();
        const auto t1 = std::chrono::steady_clock::now();
        benchmark::DoNotOptimize (first);
        if (first < 0)
        {
            state.SkipWithError ("the note did not sound in its first block");
            break;
        }
        firstFrameMax = std::max (firstFrameMax, first);
        if (times.size() < times.capacity())
            times.push_back (std::chrono::duration<double, std::micro> (t1 - t0).count());

        state.PauseTiming();
        rig.reset();
        state.ResumeTiming();
    }
    reportPercentiles (state, times);
    state.counters["first_frame_max"] = firstFrameMax;
}
BENCHMARK (BM_SampleMapViewSampler_NoteOnToFirstSoundingFrame)->Unit (benchmark::kMicrosecond);

// Ten note-ons delivered back to back (one MIDI buffer) and the block that plays them.
void BM_SampleMapViewSampler_TenNoteChordInOneMidiBuffer (benchmark::State& state)
{
    static const PageMap map;
    Rig rig (map.publisher);
    std::vector<juce::MidiMessage> chord;
    for (const int note : { 48, 52, 55, 60, 64, 67, 71, 72, 76, 79 })
        chord.push_back (juce::MidiMessage::noteOn (1, note, (juce::uint8) 100));
    std::vector<double> times;
    times.reserve (1 << 16);

    for (auto _ : state)
    {
        const auto t0 = std::chrono::steady_clock::now();
        for (const auto& message : chord)
            rig.engine->handleIncomingMidiMessage (nullptr, message);
        const int first = rig.block();
        const auto t1 = std::chrono::steady_clock::now();
        benchmark::DoNotOptimize (first);
        // Every layer sounds: at least 7 voices a note.
        if (first < 0 || rig.engine->getNumVoices() < 70)
        {
            state.SkipWithError ("the chord did not sound in its first block");
            break;
        }
        if (times.size() < times.capacity())
            times.push_back (std::chrono::duration<double, std::micro> (t1 - t0).count());

        state.PauseTiming();
        rig.reset();
        state.ResumeTiming();
    }
    reportPercentiles (state, times);
}
BENCHMARK (BM_SampleMapViewSampler_TenNoteChordInOneMidiBuffer)->Unit (benchmark::kMicrosecond);
} // namespace
