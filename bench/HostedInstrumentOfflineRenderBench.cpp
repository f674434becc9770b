// The offline render of the hosted instrument with the project's VST3 test instrument
// (a sine per note, 100 frames of latency) at 44.1 kHz in blocks of 512.

#include "audio/AudioEngine.h"
#include "audio/CorvaneHostedInstrumentOfflineRenderer.h"
#include "support/TestPlugins.h"

#include <benchmark/benchmark.h>

#include <chrono>

namespace
{
constexpr double rate = 44100.0;
constexpr int block = 512;

struct EngineWithInstrument
{
    EngineWithInstrument (bool withEffect)
        : engine ([] { return juce::File(); }, nullptr, [] (const juce::String&) {})
    {
        juce::String error;
        auto instrument = test_plugins::loadPlugin (test_plugins::instrumentBundle(), rate, block, error);
        if (instrument == nullptr)
        {
            failure = error;
            return;
        }
        raw = instrument.get();
        engine.installHostedInstrument (std::move (instrument), {}, test_plugins::instrumentName);

        if (withEffect)
        {
            auto effect = test_plugins::loadPlugin (test_plugins::effectBundle(), rate, block, error);
            if (effect == nullptr)
            {
                failure = error;
                return;
            }
            engine.getProcessingRack().setSlotPlugin (0, std::move (effect), "effect", rate, block);
        }
    }

    AudioEngine engine;
    juce::AudioPluginInstance* raw = nullptr;
    juce::String failure;
};

// One whole capture as the Creator runs it: a 7 s note with its 10 s tail captured
// (17.02 s of audio plus the 0.5 s flush), through the engine's locks, guard, resets
// and rack. "x_realtime": seconds of audio rendered (note and flush) per second of
// wall time.
void BM_HostedInstrumentOfflineCapture (benchmark::State& state)
{
    EngineWithInstrument rig (state.range (0) != 0);
    if (rig.failure.isNotEmpty())
    {
        state.SkipWithError (rig.failure.toRawUTF8());
        return;
    }

    AudioEngine::HostedInstrumentOfflineCapture capture;
    capture.note = 60;
    capture.velocity = 100;
    capture.noteLengthSeconds = 7.0;
    capture.captureRelease = true;
    juce::AudioBuffer<float> out;
    CorvaneHostedInstrumentRenderPlan plan;
    juce::String error;
    double renderedSeconds = 0.0;

    for (auto _ : state)
    {
        if (! rig.engine.renderHostedInstrumentOfflineCapture (capture, out, plan, error))
        {
            state.SkipWithError (error.toRawUTF8());
            return;
        }
        renderedSeconds += (double) (plan.totalFrames + CorvaneHostedInstrumentOfflineRenderer::flushFrameCount (plan)) / rate;
        benchmark::DoNotOptimize (out.getReadPointer (0));
    }

    state.counters["x_realtime"] = benchmark::Counter (renderedSeconds, benchmark::Counter::kIsRate);
}
BENCHMARK (BM_HostedInstrumentOfflineCapture)->Arg (0)->Arg (1)->ArgName ("effect")->Unit (benchmark::kMillisecond);

// The engine's own cost per rendered block over the plug-in's processBlock alone: each
// iteration renders a 2 s note with its tail through the engine (empty rack) and then
// the same blocks with the same MIDI straight through processBlock into one scratch
// buffer. "overhead_percent": (engine - processBlock alone) / processBlock alone, from
// the fastest iteration of each (the least disturbed by other work on the machine); the
// time shown is the engine's.
void BM_HostedInstrumentOfflineRenderOverhead (benchmark::State& state)
{
    EngineWithInstrument rig (false);
    if (rig.failure.isNotEmpty())
    {
        state.SkipWithError (rig.failure.toRawUTF8());
        return;
    }

    auto& instrument = *rig.raw;
    CorvaneHostedInstrumentRenderPlan plan;
    juce::String error;
    if (! CorvaneHostedInstrumentRenderPlan::build (rig.engine.makeOfflineRenderPlanInput (instrument, 2.0, true), plan, error))
    {
        state.SkipWithError (error.toRawUTF8());
        return;
    }

    juce::AudioBuffer<float> out;
    juce::AudioBuffer<float> scratch (plan.channels, plan.blockSize);
    juce::MidiBuffer midi;
    midi.ensureSize (4096);
    double engineSeconds = 1.0e9, aloneSeconds = 1.0e9;
    const int blocksPerRender = (plan.totalFrames + plan.blockSize - 1) / plan.blockSize;

    using Clock = std::chrono::steady_clock;
    const auto seconds = [] (Clock::time_point a, Clock::time_point b) { return std::chrono::duration<double> (b - a).count(); };

    for (auto _ : state)
    {
        const auto engineStart = Clock::now();
        {
            const juce::ScopedLock scope (rig.engine.getHostedInstrumentLock());
            if (! rig.engine.renderHostedInstrumentOfflineIntoBuffer (instrument, plan, 60, 100, out, error))
            {
                state.SkipWithError (error.toRawUTF8());
                return;
            }
        }
        const auto engineEnd = Clock::now();

        instrument.reset();
        const auto aloneStart = Clock::now();
        for (int position = 0; position < plan.totalFrames; position += plan.blockSize)
        {
            const int n = juce::jmin (plan.blockSize, plan.totalFrames - position);
            midi.clear();
            if (position == 0)
                CorvaneHostedInstrumentOfflineRenderer::queueResetMidi (midi);
            if (position <= plan.noteOnFrame && plan.noteOnFrame < position + n)
                midi.addEvent (juce::MidiMessage::noteOn (1, 60, (juce::uint8) 100), plan.noteOnFrame - position);
            if (position <= plan.noteOffFrame && plan.noteOffFrame < position + n)
                midi.addEvent (juce::MidiMessage::noteOff (1, 60, (juce::uint8) 0), plan.noteOffFrame - position);
            juce::AudioBuffer<float> view (scratch.getArrayOfWritePointers(), plan.channels, n);
            instrument.processBlock (view, midi);
        }
        const auto aloneEnd = Clock::now();
        benchmark::DoNotOptimize (scratch.getReadPointer (0));

        engineSeconds = juce::jmin (engineSeconds, seconds (engineStart, engineEnd));
        aloneSeconds = juce::jmin (aloneSeconds, seconds (aloneStart, aloneEnd));
        state.SetIterationTime (seconds (engineStart, engineEnd));
    }

    state.counters["overhead_percent"] = 100.0 * (engineSeconds - aloneSeconds) / aloneSeconds;
    state.counters["engine_us_per_block"] = 1.0e6 * engineSeconds / (double) blocksPerRender;
    state.counters["alone_us_per_block"] = 1.0e6 * aloneSeconds / (double) blocksPerRender;
}
BENCHMARK (BM_HostedInstrumentOfflineRenderOverhead)->UseManualTime()->Unit (benchmark::kMillisecond);
} // namespace
