#include "SampleMapSamplerBenchMaterial.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <memory>
#include <numbers>
#include <random>
#include <vector>

#include <time.h>

namespace
{
using namespace sample_map_sampler_bench;

// Render cost per voice: `voices` voices of the same region, keyed so that the step is
// state.range(0) / 10000, one block per iteration. Reports the block's cost per voice
// in nanoseconds, and how many voices one core renders at 50 % of the block's real time.
void BM_SampleMapSampler_RenderPerVoice (benchmark::State& state)
{
    const double step = (double) state.range (0) / 10000.0;
    const bool crossfade = state.range (1) != 0;
    constexpr int voices = 64;

    Rig rig;
    RateDevice device;
    rig.engine->audioDeviceAboutToStart (&device);
    const auto data = makeNote (4 * 48000);
    auto region = loopedRegion (data, crossfade);
    // note - root in semitones for the step: 12 log2(step), with the rest in fine tune.
    const double semitones = 12.0 * std::log2 (step);
    const int whole = (int) std::floor (semitones);
    region.fineTune = (int) std::lround ((semitones - whole) * 100.0);
    for (int v = 0; v < voices; ++v)
        rig.engine->triggerRegion (region, 1.0f, 60 + whole, 60 + whole, 1 + v % 16, true);
    rig.block();
    // Into the loop, where the crossfade (if any) runs on every frame.
    for (int i = 0; i < (int) (1.2 * deviceRate / step) / blockFrames; ++i)
        rig.block();

    const auto started = std::chrono::steady_clock::now();
    for (auto _ : state)
    {
        rig.block();
        benchmark::DoNotOptimize (rig.left.data());
    }
    const std::chrono::duration<double> elapsed = std::chrono::steady_clock::now() - started;
    if (state.iterations() > 0 && rig.engine->getNumVoices() == voices)
    {
        const double perVoiceBlock = elapsed.count() / ((double) state.iterations() * voices);
        const double blockSeconds = blockFrames / deviceRate;
        state.counters["ns_per_voice_frame"] = 1.0e9 * perVoiceBlock / blockFrames;
        state.counters["voices_at_half_load"] = 0.5 * blockSeconds / perVoiceBlock;
    }
    state.counters["actual_step"] = rig.engine->getNumVoices() > 0 ? rig.engine->getVoice (0).step : 0.0;
}
BENCHMARK (BM_SampleMapSampler_RenderPerVoice)
    ->ArgNames ({ "step_x10000", "crossfade" })
    ->Args ({ 10000, 0 })
    ->Args ({ 10595, 0 })
    ->Args ({ 20000, 0 })
    ->Args ({ 10000, 1 })
    ->Args ({ 10595, 1 })
    ->Args ({ 20000, 1 })
    ->Unit (benchmark::kMicrosecond);

// A whole block of `voices` held stereo voices of the looped note at a step of
// state.range (1) / 10000, held as floats or at 16 bits (state.range (2)), their start
// times spread over the first half second so that they read different parts of the sample. Reports cpu_share: the thread's CPU time for
// one block over the block's duration (256 frames at 48 kHz, 5.33 ms); wall_share the
// same with the wall-clock time.
void BM_SampleMapSampler_HeldVoicesBlock (benchmark::State& state)
{
    const int voices = (int) state.range (0);
    const double step = (double) state.range (1) / 10000.0;

    Rig rig;
    RateDevice device;
    const auto data = makeNote (4 * 48000, (int) state.range (2));
    holdVoices (rig, device, data, voices, step);

    const auto started = std::chrono::steady_clock::now();
    const double cpuStarted = threadCpuSeconds();
    for (auto _ : state)
    {
        rig.block();
        benchmark::DoNotOptimize (rig.left.data());
    }
    const double cpu = threadCpuSeconds() - cpuStarted;
    const std::chrono::duration<double> elapsed = std::chrono::steady_clock::now() - started;
    if (state.iterations() > 0)
    {
        const double blockDuration = blockFrames / deviceRate;
        state.counters["cpu_share"] = cpu / (double) state.iterations() / blockDuration;
        state.counters["wall_share"] = elapsed.count() / (double) state.iterations() / blockDuration;
    }
    state.counters["voices_sounding"] = rig.engine->getNumVoices();
    state.counters["actual_step"] = rig.engine->getNumVoices() > 0 ? rig.engine->getVoice (0).step : 0.0;
}
BENCHMARK (BM_SampleMapSampler_HeldVoicesBlock)
    ->ArgNames ({ "voices", "step_x10000", "bits" })
    ->Args ({ 256, 10000, 32 })
    ->Args ({ 256, 10595, 32 })
    ->Args ({ 256, 10595, 16 })
    ->Args ({ 256, 10595, 24 })
    ->Args ({ 512, 10000, 32 })
    ->Args ({ 512, 10595, 32 })
    ->Args ({ 512, 10595, 16 })
    ->Unit (benchmark::kMillisecond);

// FluidSynth beside the held voices above, in the same run: state.range (0) voices of
// a held General MIDI organ (program 19, FluidR3_GM: a stereo note sounds two mono
// voices, so 512 voices match 256 stereo ones), reported as above.
void BM_SampleMapSampler_FluidSynthHeldVoicesBlock (benchmark::State& state)
{
    const int voices = (int) state.range (0);
    FluidSynthHeldVoices fluid ("/usr/share/sounds/sf2/FluidR3_GM.sf2", voices, 19);
    if (! fluid.loaded)
    {
        state.SkipWithError ("the General MIDI bank FluidR3_GM.sf2 is not installed");
        return;
    }
    std::vector<float> left (blockFrames), right (blockFrames);
    const double cpuStarted = threadCpuSeconds();
    for (auto _ : state)
    {
        fluid.block (left.data(), right.data());
        benchmark::DoNotOptimize (left.data());
    }
    const double cpu = threadCpuSeconds() - cpuStarted;
    if (state.iterations() > 0)
        state.counters["cpu_share"] = cpu / (double) state.iterations() / (blockFrames / deviceRate);
    state.counters["voices_sounding"] = fluid.voicesSounding();
}
BENCHMARK (BM_SampleMapSampler_FluidSynthHeldVoicesBlock)->ArgNames ({ "voices" })->Arg (512)->Unit (benchmark::kMillisecond);

// A flood: 2,048 held note-ons on keys 36..99 (steps of 1/2 to about 3.4 over the
// looped note, so many kernels and strides), all queued before one block (burst 2048)
// or 64 before each of 32 blocks (burst 64); then a second of blocks. Each iteration
// starts from a stopped device. Reports the worst block of all iterations over the
// block's duration (worst_block_share; above 1 the device would drop out) and the
// median block's, in the thread's CPU time, and the worst in wall-clock time.
void BM_SampleMapSampler_FloodWorstBlock (benchmark::State& state)
{
    constexpr int notes = 2048;
    const int burst = (int) state.range (0);
    constexpr int blocksAfter = (int) (deviceRate / blockFrames);

    Rig rig;
    RateDevice device;
    const auto data = makeNote (4 * 48000);
    const auto region = loopedRegion (data, false);
    std::vector<double> blockSeconds;
    blockSeconds.reserve (1 << 16);
    double worst = 0.0, worstWall = 0.0;
    int voicesAtEnd = 0;

    const auto timedBlock = [&]
    {
        const auto t0 = std::chrono::steady_clock::now();
        const double cpu0 = threadCpuSeconds();
        rig.block();
        const double took = threadCpuSeconds() - cpu0;
        const std::chrono::duration<double> wall = std::chrono::steady_clock::now() - t0;
        worst = std::max (worst, took);
        worstWall = std::max (worstWall, wall.count());
        if (blockSeconds.size() < blockSeconds.capacity())
            blockSeconds.push_back (took);
    };

    for (auto _ : state)
    {
        rig.engine->audioDeviceStopped();
        rig.engine->processMessageThreadWork();
        rig.engine->audioDeviceAboutToStart (&device);
        for (int n = 0; n < notes; ++n)
        {
            const int key = 36 + (n * 7) % 64;
            rig.engine->triggerRegion (region, (float) (40 + n % 88) / 127.0f, key, key, 1 + (n / 64) % 16, true);
            if ((n + 1) % burst == 0)
            {
                timedBlock();
                rig.engine->processMessageThreadWork(); // the message thread keeps up
            }
        }
        for (int b = 0; b < blocksAfter; ++b)
        {
            timedBlock();
            if (b % 4 == 0)
                rig.engine->processMessageThreadWork();
        }
        voicesAtEnd = rig.engine->getNumVoices();
        benchmark::DoNotOptimize (rig.left.data());
    }
    const double blockDuration = blockFrames / deviceRate;
    state.counters["worst_block_share"] = worst / blockDuration;
    state.counters["worst_block_wall_share"] = worstWall / blockDuration;
    if (! blockSeconds.empty())
    {
        std::sort (blockSeconds.begin(), blockSeconds.end());
        state.counters["median_block_share"] = blockSeconds[blockSeconds.size() / 2] / blockDuration;
    }
    state.counters["voices_at_end"] = voicesAtEnd;
}
BENCHMARK (BM_SampleMapSampler_FloodWorstBlock)
    ->ArgNames ({ "burst" })
    ->Arg (2048)
    ->Arg (64)
    ->Unit (benchmark::kMillisecond);

// Provider time per note-on on a map of 10,000 regions (all keys, 16 velocity layers,
// about 5 round-robin stacks deep), from the MIDI message to the queued commands.
void BM_SampleMapSampler_ProviderPerNoteOn (benchmark::State& state)
{
    auto data = std::make_shared<SampleMapSampleData>();
    data->channels.assign (2, std::vector<float> (64, 0.1f));
    std::vector<SampleMapPlayableMap::Region> regions;
    std::mt19937 random (12345u);
    for (int i = 0; i < 10000; ++i)
    {
        SampleMapPlaybackRegion playback;
        playback.sampleData = data;
        playback.clipPoints = { 0, 63, -1, -1, 0, 0, 0 };
        const int low = (i * 7) % 128;
        const int velocityLayer = (i / 128) % 16;
        regions.push_back ({ low, std::min (127, low + 2), velocityLayer * 8, velocityLayer * 8 + 7, 1, (i / 2048) % 5, playback });
    }
    SampleMapPlayableMapPublisher publisher;
    publisher.publish (std::make_shared<SampleMapPlayableMap> (std::move (regions),
                                                               std::vector<SampleMapPlayableMap::Layer> { { 1, false, false, false } },
                                                               3, SampleMapInstrumentEnvelopeSettings {}));
    Rig rig;
    rig.engine->installPlayableMapProviders (publisher);

    std::vector<double> times;
    times.reserve (1 << 20);
    std::uniform_int_distribution<int> key (0, 127), velocity (1, 127);
    int sinceDrain = 0;
    for (auto _ : state)
    {
        const auto message = juce::MidiMessage::noteOn (1, key (random), (juce::uint8) velocity (random));
        const auto t0 = std::chrono::steady_clock::now();
        rig.engine->handleIncomingMidiMessage (nullptr, message);
        const auto t1 = std::chrono::steady_clock::now();
        if (times.size() < times.capacity())
            times.push_back (std::chrono::duration<double, std::micro> (t1 - t0).count());
        if (++sinceDrain == 64)
        {
            state.PauseTiming();
            rig.block(); // the audio thread takes the commands
            rig.engine->allNotesOff (1);
            rig.block();
            rig.engine->processMessageThreadWork();
            sinceDrain = 0;
            state.ResumeTiming();
        }
    }
    if (! times.empty())
    {
        std::sort (times.begin(), times.end());
        state.counters["p50_us"] = times[times.size() / 2];
        state.counters["p99_us"] = times[std::min (times.size() - 1, times.size() * 99 / 100)];
    }
}
BENCHMARK (BM_SampleMapSampler_ProviderPerNoteOn)->Unit (benchmark::kMicrosecond);

// Memory of a map of 352 regions of 10 s stereo at 48 kHz held for playing. The
// sample data (352 x 480000 frames x 2 channels x 4 bytes = 1,351,680,000 bytes) is
// too large to allocate in a brief run, so each region here holds 1 s and the figure
// scales the measured data by 10; the map's own bookkeeping is measured as it is.
void BM_SampleMapSampler_MapMemory (benchmark::State& state)
{
    constexpr int regionCount = 352;
    constexpr int framesHeld = 48000; // 1 s; the figure is for 10 s
    int64_t dataBytes = 0, bookkeeping = 0;
    for (auto _ : state)
    {
        std::vector<SampleMapPlayableMap::Region> regions;
        for (int i = 0; i < regionCount; ++i)
        {
            auto data = std::make_shared<SampleMapSampleData>();
            data->channels.assign (2, std::vector<float> ((size_t) framesHeld, 0.0f));
            SampleMapPlaybackRegion playback;
            playback.sampleData = std::move (data);
            playback.clipPoints = { 0, framesHeld - 1, -1, -1, 0, 0, 0 };
            regions.push_back ({ i % 128, i % 128, (i / 128) * 40, (i / 128) * 40 + 39, 1, -1, playback });
        }
        const SampleMapPlayableMap map (std::move (regions), { { 1, false, false, false } }, 0, {});
        dataBytes = map.sampleDataBytes();
        // Regions by value, three flag arrays, and one index per region and key it covers.
        bookkeeping = (int64_t) (regionCount * (sizeof (SampleMapPlayableMap::Region) + 3 + sizeof (int)) + sizeof (SampleMapPlayableMap));
        benchmark::DoNotOptimize (dataBytes);
    }
    state.counters["data_MB_for_10s"] = (double) dataBytes * 10.0 / 1.0e6;
    state.counters["map_overhead_KB"] = (double) bookkeeping / 1.0e3;
}
BENCHMARK (BM_SampleMapSampler_MapMemory)->Unit (benchmark::kMillisecond)->Iterations (1);
} // namespace
