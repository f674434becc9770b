#include "audio/AudioEngine.h"
#include "support/TestPlugins.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <vector>

namespace
{
constexpr double rate = 44100.0; // an engine without a device runs at 44100 Hz
constexpr int blockFrames = 512; // in 512-frame blocks

// One block of the engine's device callback playing the test instrument live with
// sixteen notes held, through two test effects in the rack, with eight controller
// events arriving per block from the MIDI input: the live render step as the audio
// thread runs it (preview idle). "budget_percent": the block's cost as a percentage of
// its real-time budget (512 / 44100 s).
void BM_AudioEngine_LiveHostedInstrumentThroughTwoEffects (benchmark::State& state)
{
    AudioEngine engine ([]
                        { return juce::File(); },
                        nullptr, [] (const juce::String&) {});
    engine.audioDeviceAboutToStart (nullptr);

    juce::String error;
    auto instrument = test_plugins::loadPlugin (test_plugins::instrumentBundle(), rate, blockFrames, error);
    auto effectA = test_plugins::loadPlugin (test_plugins::effectBundle(), rate, blockFrames, error);
    auto effectB = test_plugins::loadPlugin (test_plugins::effectBundle(), rate, blockFrames, error);
    if (instrument == nullptr || effectA == nullptr || effectB == nullptr)
    {
        state.SkipWithError (error.toRawUTF8());
        return;
    }
    engine.getProcessingRack().setSlotPlugin (0, std::move (effectA), "a", rate, blockFrames);
    engine.getProcessingRack().setSlotPlugin (5, std::move (effectB), "b", rate, blockFrames);
    engine.installHostedInstrument (std::move (instrument), {}, test_plugins::instrumentName);
    engine.setHostedInstrumentLive (true);
    for (int i = 0; i < 16; ++i)
        engine.triggerHostedInstrumentNote (48 + i, 100);

    std::vector<float> left (blockFrames), right (blockFrames);
    float* outputs[] { left.data(), right.data() };
    const juce::AudioIODeviceCallbackContext context {};
    const auto controller = juce::MidiMessage::controllerEvent (1, 74, 64);

    std::chrono::duration<double> timed {};
    for (auto _ : state)
    {
        for (int i = 0; i < 8; ++i)
            engine.handleIncomingMidiMessage (nullptr, controller);
        const auto started = std::chrono::steady_clock::now();
        engine.audioDeviceIOCallbackWithContext (nullptr, 0, outputs, 2, blockFrames, context);
        timed += std::chrono::steady_clock::now() - started;
        benchmark::DoNotOptimize (left[blockFrames - 1]);
    }

    state.SetItemsProcessed (state.iterations() * blockFrames);
    if (state.iterations() > 0)
        state.counters["budget_percent"] = 100.0 * timed.count() / ((double) state.iterations() * (blockFrames / rate));
    engine.shutdown();
}
} // namespace

BENCHMARK (BM_AudioEngine_LiveHostedInstrumentThroughTwoEffects)->Unit (benchmark::kMicrosecond);
