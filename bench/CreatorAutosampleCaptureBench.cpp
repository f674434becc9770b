// The Creator's offline autosampling: every cell of the default plan captured through
// CorvaneCreatorAutosampleController::renderCapture from the project's VST3 test
// instrument at 48 kHz in blocks of 512 and written as WAV files, and the memory one
// capture of an instrument with 64 outputs takes.

#include "audio/AudioEngine.h"
#include "audio/CorvaneHostedInstrumentOfflineRenderer.h"
#include "creator/CreatorCaptureFiles.h"
#include "creator/CreatorCapturePlan.h"
#include "support/TestPlugins.h"

#include <benchmark/benchmark.h>

#include <sys/resource.h>

#include <chrono>

namespace
{
using corvane::creator::CaptureCell;
using corvane::creator::CorvaneCreatorAutosampleController;
using corvane::creator::CorvaneCreatorCaptureWriter;
using corvane::creator::PlanSettings;

constexpr double rate = 48000.0;
constexpr int block = 512;

// A device that only tells the engine its rate and block size; it never runs.
class SilentDevice final : public juce::AudioIODevice
{
public:
    SilentDevice() : juce::AudioIODevice ("Bench", "Bench") {}
    juce::StringArray getOutputChannelNames() override { return { "Out 1", "Out 2" }; }
    juce::StringArray getInputChannelNames() override { return {}; }
    juce::Array<double> getAvailableSampleRates() override { return { rate }; }
    juce::Array<int> getAvailableBufferSizes() override { return { block }; }
    int getDefaultBufferSize() override { return block; }
    juce::String open (const juce::BigInteger&, const juce::BigInteger&, double, int) override { return {}; }
    void close() override {}
    bool isOpen() override { return true; }
    void start (juce::AudioIODeviceCallback*) override {}
    void stop() override {}
    bool isPlaying() override { return false; }
    juce::String getLastError() override { return {}; }
    int getCurrentBufferSizeSamples() override { return block; }
    double getCurrentSampleRate() override { return rate; }
    int getCurrentBitDepth() override { return 32; }
    juce::BigInteger getActiveOutputChannels() const override { return 3; }
    juce::BigInteger getActiveInputChannels() const override { return 0; }
    int getOutputLatencyInSamples() override { return 0; }
    int getInputLatencyInSamples() override { return 0; }
};

struct Engine48k
{
    Engine48k() : engine ([]
                          { return juce::File(); },
                          nullptr, [] (const juce::String&) {})
    {
        SilentDevice device;
        engine.audioDeviceAboutToStart (&device);
    }

    AudioEngine engine;
};

double secondsBetween (std::chrono::steady_clock::time_point a, std::chrono::steady_clock::time_point b)
{
    return std::chrono::duration<double> (b - a).count();
}

// The test instrument's own work for one capture's plan: the same blocks with the same
// MIDI straight through processBlock into one scratch block.
double processBlockAloneSeconds (juce::AudioPluginInstance& instrument, const CorvaneHostedInstrumentRenderPlan& plan, int note,
                                 int velocity, juce::AudioBuffer<float>& scratch, juce::MidiBuffer& midi)
{
    instrument.reset();
    const auto start = std::chrono::steady_clock::now();
    for (int position = 0; position < plan.totalFrames; position += plan.blockSize)
    {
        const int n = juce::jmin (plan.blockSize, plan.totalFrames - position);
        midi.clear();
        if (position == 0)
            CorvaneHostedInstrumentOfflineRenderer::queueResetMidi (midi);
        if (position <= plan.noteOnFrame && plan.noteOnFrame < position + n)
            midi.addEvent (juce::MidiMessage::noteOn (1, note, (juce::uint8) velocity), plan.noteOnFrame - position);
        if (position <= plan.noteOffFrame && plan.noteOffFrame < position + n)
            midi.addEvent (juce::MidiMessage::noteOff (1, note, (juce::uint8) 0), plan.noteOffFrame - position);
        juce::AudioBuffer<float> view (scratch.getArrayOfWritePointers(), plan.channels, n);
        instrument.processBlock (view, midi);
    }
    const auto end = std::chrono::steady_clock::now();
    benchmark::DoNotOptimize (scratch.getReadPointer (0));
    instrument.reset();
    return secondsBetween (start, end);
}

// The default plan (keys 36..95 in steps of 4, four velocity layers: 60 cells) with a
// 7 s note and its release captured at -80 dB, each capture written as 16-bit WAV
// files into a temporary folder, all on this one thread. Counters:
//   x_realtime         seconds of audio rendered (note, tail and flush) per second of
//                      capture time (the writes left out; "x_realtime_with_write" keeps them)
//   overhead_percent   capture time over the instrument's own processBlock time for
//                      the same blocks, less 100 (the engine's locks, resets, rack,
//                      flush, cut, split, layout and meter)
void BM_CreatorOfflineAutosamplingDefaultPlan (benchmark::State& state)
{
    Engine48k rig;
    juce::String error;
    auto loaded = test_plugins::loadPlugin (test_plugins::instrumentBundle(), rate, block, error);
    if (loaded == nullptr)
    {
        state.SkipWithError (error.toRawUTF8());
        return;
    }
    auto* instrument = loaded.get();
    rig.engine.installHostedInstrument (std::move (loaded), {}, test_plugins::instrumentName);

    PlanSettings settings;
    settings.captureRelease = true;
    settings.noteLengthSeconds = 7.0;
    const auto regions = corvane::creator::buildPlanRegions (settings, 60);
    const auto cells = corvane::creator::buildCapturePlan (regions);
    if (cells.size() != 60)
    {
        state.SkipWithError ("the default plan does not hold 60 cells");
        return;
    }

    const auto folder = juce::File::createTempFile ("corvane-capture-bench");
    double captureSeconds = 0.0, writeSeconds = 0.0, aloneSeconds = 0.0, renderedSeconds = 0.0;
    juce::AudioBuffer<float> scratch (2, block);
    juce::MidiBuffer midi;
    midi.ensureSize (4096);

    for (auto _ : state)
    {
        folder.deleteRecursively();
        folder.createDirectory();
        for (int i = 0; i < cells.size(); ++i)
        {
            const auto& cell = cells.getReference (i);
            CorvaneCreatorAutosampleController::ShouldCancel never = []
            { return false; };
            realtime_capture::CreatorReleaseCapture result;
            const auto start = std::chrono::steady_clock::now();
            if (! CorvaneCreatorAutosampleController::renderCapture (rig.engine, CorvaneCreatorAutosampleController::offlineSource, {},
                                                                     {}, 1, 2, settings, true, settings.noteLengthSeconds, cell,
                                                                     result, error, never))
            {
                state.SkipWithError (error.toRawUTF8());
                return;
            }
            const auto captured = std::chrono::steady_clock::now();

            CorvaneCreatorCaptureWriter::Request request;
            request.captureFolder = folder;
            request.cell = cell;
            request.planRegion = regions.getReference (i);
            request.captureRelease = true;
            request.sampleRate = (int) rate;
            request.bitDepth = 16;
            request.sustain = &result.sustain;
            request.release = &result.release;
            if (! CorvaneCreatorCaptureWriter::write (request, error).has_value())
            {
                state.SkipWithError (error.toRawUTF8());
                return;
            }
            const auto written = std::chrono::steady_clock::now();
            captureSeconds += secondsBetween (start, captured);
            writeSeconds += secondsBetween (captured, written);

            CorvaneHostedInstrumentRenderPlan plan;
            CorvaneHostedInstrumentRenderPlan::build (rig.engine.makeOfflineRenderPlanInput (*instrument, settings.noteLengthSeconds, true),
                                                      plan, error);
            renderedSeconds += (double) (plan.totalFrames + CorvaneHostedInstrumentOfflineRenderer::flushFrameCount (plan)) / rate;
            aloneSeconds += processBlockAloneSeconds (*instrument, plan, cell.rootKey, juce::jlimit (1, 127, cell.highVelocity),
                                                      scratch, midi);
        }
    }
    folder.deleteRecursively();

    state.counters["capture_s"] = captureSeconds;
    state.counters["write_s"] = writeSeconds;
    state.counters["x_realtime"] = renderedSeconds / captureSeconds;
    state.counters["x_realtime_with_write"] = renderedSeconds / (captureSeconds + writeSeconds);
    state.counters["overhead_percent"] = 100.0 * (captureSeconds - aloneSeconds) / aloneSeconds;
}
BENCHMARK (BM_CreatorOfflineAutosamplingDefaultPlan)->Iterations (1)->Unit (benchmark::kSecond);

// An instrument with 64 outputs, a constant level on every channel while its note is held.
class ManyOutputInstrument final : public juce::AudioPluginInstance
{
public:
    ManyOutputInstrument()
        : juce::AudioPluginInstance (BusesProperties().withOutput ("Out", juce::AudioChannelSet::discreteChannels (64), true))
    {
    }

    const juce::String getName() const override { return "Many outputs"; }
    void fillInPluginDescription (juce::PluginDescription& description) const override { description.name = getName(); }
    double getTailLengthSeconds() const override { return 0.0; }
    bool acceptsMidi() const override { return true; }
    bool producesMidi() const override { return false; }
    juce::AudioProcessorEditor* createEditor() override { return nullptr; }
    bool hasEditor() const override { return false; }
    int getNumPrograms() override { return 1; }
    int getCurrentProgram() override { return 0; }
    void setCurrentProgram (int) override {}
    const juce::String getProgramName (int) override { return {}; }
    void changeProgramName (int, const juce::String&) override {}
    void getStateInformation (juce::MemoryBlock&) override {}
    void setStateInformation (const void*, int) override {}
    void prepareToPlay (double, int) override {}
    void releaseResources() override {}
    void reset() override { gate = 0.0f; }

    void processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi) override
    {
        for (const auto event : midi)
        {
            const auto message = event.getMessage();
            if (message.isNoteOn())
                gate = 0.5f;
            else if (message.isNoteOff())
                gate = 0.0f;
        }
        for (int channel = 0; channel < buffer.getNumChannels(); ++channel)
            juce::FloatVectorOperations::fill (buffer.getWritePointer (channel), gate, buffer.getNumSamples());
    }

private:
    float gate = 0.0f;
};

long peakResidentKilobytes()
{
    rusage usage {};
    getrusage (RUSAGE_SELF, &usage);
    return usage.ru_maxrss;
}

// One capture of a 7 s note with its release from the 64-output instrument. Argument 0
// renders as the engine did before it kept two channels (every channel of the whole
// render held: the renderer into a plan-wide buffer, then split); 1 is
// renderCapture. "peak_rss_growth_MB": how far the process's peak resident size rose
// during the capture. Run each argument in a process of its own
// (--benchmark_filter=BM_CreatorOfflineCapturePeakMemory/0, then /1), since the peak
// never comes down.
void BM_CreatorOfflineCapturePeakMemory (benchmark::State& state)
{
    Engine48k rig;
    auto owned = std::make_unique<ManyOutputInstrument>();
    auto* instrument = owned.get();
    rig.engine.installHostedInstrument (std::move (owned), {}, "Many outputs");
    PlanSettings settings;
    const CaptureCell cell;
    juce::String error;
    const long before = peakResidentKilobytes();

    for (auto _ : state)
    {
        if (state.range (0) == 0)
        {
            CorvaneHostedInstrumentRenderPlan plan;
            CorvaneHostedInstrumentRenderPlan::build (rig.engine.makeOfflineRenderPlanInput (*instrument, 7.0, true), plan, error);
            juce::AudioBuffer<float> whole (plan.channels, plan.totalFrames);
            CorvaneHostedInstrumentOfflineRenderer::renderIntoBuffer (*instrument, plan, 60, 127, whole, {});
            juce::AudioBuffer<float> sustain, release;
            AudioEngine::splitCreatorReleaseCapture (whole, plan.noteOffFrame, sustain, release);
            benchmark::DoNotOptimize (sustain.getReadPointer (0));
        }
        else
        {
            realtime_capture::CreatorReleaseCapture result;
            if (! CorvaneCreatorAutosampleController::renderCapture (rig.engine, CorvaneCreatorAutosampleController::offlineSource, {}, {},
                                                                     1, 2, settings, true, 7.0, cell, result, error))
            {
                state.SkipWithError (error.toRawUTF8());
                return;
            }
            benchmark::DoNotOptimize (result.sustain.getReadPointer (0));
        }
    }

    state.counters["peak_rss_growth_MB"] = (double) (peakResidentKilobytes() - before) / 1024.0;
}
BENCHMARK (BM_CreatorOfflineCapturePeakMemory)->Arg (0)->Arg (1)->ArgName ("kept_two")->Iterations (1)->Unit (benchmark::kMillisecond);
} // namespace
