// The offline render of the hosted instrument with the project's VST3 test instrument
// (a sine per note, 100 frames of latency) at 44.1 kHz in blocks of 512; the overhead
// benchmark also with that instrument made as costly a block as a real one.

#include "audio/AudioEngine.h"
#include "audio/FakePluginBase.h"
#include "audio/CorvaneHostedInstrumentOfflineRenderer.h"
#include "support/TestPlugins.h"

#include <benchmark/benchmark.h>

#include <ctime>

namespace
{
constexpr double rate = 44100.0;
constexpr int block = 512;

// The VST3 test instrument with a fixed amount of arithmetic after each of its blocks,
// so that a block costs what a real instrument's does (tens of microseconds) rather
// than the few the test instrument needs. Its sound, channels, latency and description
// (a VST3 plug-in's) are the test instrument's own.
class CostlyInstrument final : public audio_test::FakePluginBase
{
public:
    CostlyInstrument (std::unique_ptr<juce::AudioPluginInstance> instrument, int operationsPerBlock)
        : audio_test::FakePluginBase (BusesProperties().withOutput ("Output", juce::AudioChannelSet::stereo(), true),
                                      instrument->getName(), true),
          inner (std::move (instrument)),
          operations (operationsPerBlock)
    {
        setLatencySamples (inner->getLatencySamples());
        setRateAndBufferSizeDetails (inner->getSampleRate(), inner->getBlockSize());
    }

    void fillInPluginDescription (juce::PluginDescription& description) const override
    {
        inner->fillInPluginDescription (description);
    }
    double getTailLengthSeconds() const override { return inner->getTailLengthSeconds(); }
    void getStateInformation (juce::MemoryBlock& destination) override { inner->getStateInformation (destination); }
    void setStateInformation (const void* data, int size) override { inner->setStateInformation (data, size); }
    void prepareToPlay (double newRate, int newBlockSize) override
    {
        inner->setRateAndBufferSizeDetails (newRate, newBlockSize);
        inner->prepareToPlay (newRate, newBlockSize);
    }
    void releaseResources() override { inner->releaseResources(); }
    void reset() override { inner->reset(); }
    void setNonRealtime (bool isNonRealtime) noexcept override
    {
        juce::AudioPluginInstance::setNonRealtime (isNonRealtime);
        inner->setNonRealtime (isNonRealtime);
    }

    void processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi) override
    {
        inner->processBlock (buffer, midi);
        // A chain of dependent multiply-adds: a fixed cost the compiler cannot fold.
        float x = state;
        for (int i = 0; i < operations; ++i)
            x = x * 0.999999f + 1.0e-7f;
        state = x;
        benchmark::DoNotOptimize (state);
    }

private:
    std::unique_ptr<juce::AudioPluginInstance> inner;
    const int operations;
    float state = 0.5f;
};

// Dependent multiply-adds after each of the costly instrument's blocks: about 30 us at
// 2.1 GHz (four cycles each).
constexpr int costlyOperationsPerBlock = 15000;

struct EngineWithInstrument
{
    explicit EngineWithInstrument (bool withEffect, bool costly = false)
        : engine ([]
                  { return juce::File(); },
                  nullptr, [] (const juce::String&) {})
    {
        juce::String error;
        auto instrument = test_plugins::loadPlugin (test_plugins::instrumentBundle(), rate, block, error);
        if (instrument == nullptr)
        {
            failure = error;
            return;
        }
        if (costly)
            instrument = std::make_unique<CostlyInstrument> (std::move (instrument), costlyOperationsPerBlock);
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

// This thread's processor time in seconds: on a machine shared with other work, wall
// time would count the others' turns too.
double threadSeconds()
{
    timespec now {};
    clock_gettime (CLOCK_THREAD_CPUTIME_ID, &now);
    return (double) now.tv_sec + (double) now.tv_nsec * 1.0e-9;
}

// The engine's own cost per rendered block over the plug-in's processBlock alone: each
// iteration renders a 2 s note with its tail through the engine (empty rack) and then
// the same blocks with the same MIDI straight through processBlock into one scratch
// buffer. Argument "costly" 0 is the test instrument as it is (a few microseconds a
// block), 1 the test instrument made as costly as a real one (CostlyInstrument).
// "overhead_percent": (engine - processBlock alone) / processBlock alone, from the
// least time of each over the iterations (the least disturbed by other work on the
// machine), in this thread's processor time; the time shown is the engine's. Quote
// the median of several processes.
void BM_HostedInstrumentOfflineRenderOverhead (benchmark::State& state)
{
    EngineWithInstrument rig (false, state.range (0) != 0);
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

    for (auto _ : state)
    {
        const auto engineStart = threadSeconds();
        {
            const juce::ScopedLock scope (rig.engine.getHostedInstrumentLock());
            if (! rig.engine.renderHostedInstrumentOfflineIntoBuffer (instrument, plan, 60, 100, out, error))
            {
                state.SkipWithError (error.toRawUTF8());
                return;
            }
        }
        const auto engineEnd = threadSeconds();

        instrument.reset();
        const auto aloneStart = threadSeconds();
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
        const auto aloneEnd = threadSeconds();
        benchmark::DoNotOptimize (scratch.getReadPointer (0));

        engineSeconds = juce::jmin (engineSeconds, engineEnd - engineStart);
        aloneSeconds = juce::jmin (aloneSeconds, aloneEnd - aloneStart);
        state.SetIterationTime (engineEnd - engineStart);
    }

    state.counters["overhead_percent"] = 100.0 * (engineSeconds - aloneSeconds) / aloneSeconds;
    state.counters["engine_us_per_block"] = 1.0e6 * engineSeconds / (double) blocksPerRender;
    state.counters["alone_us_per_block"] = 1.0e6 * aloneSeconds / (double) blocksPerRender;
}
BENCHMARK (BM_HostedInstrumentOfflineRenderOverhead)->Arg (0)->Arg (1)->ArgName ("costly")->UseManualTime()->Unit (benchmark::kMillisecond);
} // namespace
