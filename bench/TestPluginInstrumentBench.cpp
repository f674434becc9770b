#include "support/TestPlugins.h"

#include <benchmark/benchmark.h>

#include <chrono>

namespace
{
constexpr double rate = 48000.0;
constexpr int blockFrames = 512;

// One 512-frame block of the test instrument (testplugins/) with sixteen notes held,
// through JUCE's VST3 host: what hosting a plug-in costs a block on top of the
// plug-in's own work, which here is sixteen sines and a 100-frame delay.
// "budget_percent": the block's cost as a percentage of its real-time budget.
void BM_TestPluginInstrument_BlockWithSixteenNotes (benchmark::State& state)
{
    juce::String error;
    auto plugin = test_plugins::loadPlugin (test_plugins::instrumentBundle(), rate, blockFrames, error);
    if (plugin == nullptr)
    {
        state.SkipWithError (error.toRawUTF8());
        return;
    }
    plugin->prepareToPlay (rate, blockFrames);

    juce::AudioBuffer<float> block (plugin->getTotalNumOutputChannels(), blockFrames);
    juce::MidiBuffer midi;
    for (int i = 0; i < 16; ++i)
        midi.addEvent (juce::MidiMessage::noteOn (1, 48 + i, (juce::uint8) 100), i);
    block.clear();
    plugin->processBlock (block, midi); // the notes go on sounding in every later block

    std::chrono::duration<double> timed {};
    for (auto _ : state)
    {
        const auto started = std::chrono::steady_clock::now();
        block.clear();
        plugin->processBlock (block, midi);
        benchmark::DoNotOptimize (block.getReadPointer (0)[blockFrames - 1]);
        timed += std::chrono::steady_clock::now() - started;
    }

    state.SetItemsProcessed (state.iterations() * blockFrames);
    if (state.iterations() > 0)
        state.counters["budget_percent"] = 100.0 * timed.count() / ((double) state.iterations() * (blockFrames / rate));
    plugin->releaseResources();
}

} // namespace

BENCHMARK (BM_TestPluginInstrument_BlockWithSixteenNotes)->Unit (benchmark::kMicrosecond);
