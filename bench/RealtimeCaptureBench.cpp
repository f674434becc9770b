#include "audio/AudioEngine.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <cmath>
#include <vector>

namespace
{
constexpr int blockFrames = 256;
constexpr double deviceRate = 48000.0;

// Swallows the capture's note messages.
class SilentMidiOutput final : public MidiOutputSender
{
public:
    bool open (const juce::String&) override { return true; }
    void send (const juce::MidiMessage&) override {}
    void close() override {}
    void sendFromAudioThread (const juce::MidiMessage&, int) noexcept override {}
};

// One block of the engine's device callback at 48 kHz with the Creator input running
// on two routes (stereo device input 0 and 1, recording gain 1.5 so the gain pass
// runs), the meter, the monitoring mix and a capture recording both channels (a 20 s
// note with its release, released, above the threshold, so the end test runs on every
// frame). The single-region preview is idle. A capture that fills up is replaced by a
// new one outside the timing. "budget_percent": the block's cost as a percentage of its
// real-time budget (256 / 48000 s).
void BM_AudioEngine_BlockWithCreatorInputAndCapture (benchmark::State& state)
{
    AudioEngine engine ([]
                        { return juce::File(); },
                        nullptr, [] (const juce::String&) {});
    engine.audioDeviceAboutToStart (nullptr);
    engine.setCaptureMidiOutputFactory ([]
                                        { return std::make_unique<SilentMidiOutput>(); });
    engine.setCreatorInputMonitoring ({ true, "stereo:0,1", 1.5f });

    // A 220 Hz tone with some noise-like detune on the right, as a hardware synth gives.
    std::vector<float> left (blockFrames), right (blockFrames);
    for (int i = 0; i < blockFrames; ++i)
    {
        left[(size_t) i] = 0.4f * (float) std::sin (2.0 * juce::MathConstants<double>::pi * 220.0 * i / deviceRate);
        right[(size_t) i] = 0.35f * (float) std::sin (2.0 * juce::MathConstants<double>::pi * 221.3 * i / deviceRate + 0.3);
    }
    const float* inputs[] { left.data(), right.data() };
    std::vector<std::vector<float>> outputData (2, std::vector<float> ((size_t) blockFrames));
    float* outputs[] { outputData[0].data(), outputData[1].data() };
    const juce::AudioIODeviceCallbackContext context {};

    const auto plan = realtime_capture::makeRenderPlan ({ { 0, -1 }, { 1, -1 } }, deviceRate, 20.0, -60, true);
    auto capture = std::make_unique<realtime_capture::ExecutionContext>();
    juce::String error;
    const auto beginCapture = [&]
    {
        capture = std::make_unique<realtime_capture::ExecutionContext>();
        engine.beginRealtimeCaptureExecution ("bench", plan, 60, 1, *capture, error);
        capture->state->noteReleased.store (true);
    };
    beginCapture();

    std::chrono::duration<double> timed {};
    int capturesFilled = 0;
    for (auto _ : state)
    {
        const auto started = std::chrono::steady_clock::now();
        engine.audioDeviceIOCallbackWithContext (inputs, 2, outputs, 2, blockFrames, context);
        benchmark::DoNotOptimize (outputs[0][0]);
        timed += std::chrono::steady_clock::now() - started;

        if (capture->state->complete.load())
        {
            state.PauseTiming();
            ++capturesFilled;
            beginCapture();
            state.ResumeTiming();
        }
    }

    if (state.iterations() > 0)
        state.counters["budget_percent"] = 100.0 * timed.count() / ((double) state.iterations() * (blockFrames / deviceRate));
    state.counters["captures_filled"] = capturesFilled;
    state.SetLabel ("256-frame block at 48 kHz, 2 routes, capture recording");
}
} // namespace

BENCHMARK (BM_AudioEngine_BlockWithCreatorInputAndCapture);
