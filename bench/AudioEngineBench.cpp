#include "audio/AudioEngine.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <cmath>
#include <numbers>
#include <vector>

namespace
{
constexpr int blockFrames = 256;
constexpr double deviceRate = 48000.0;
constexpr int midiBurst = 100;

// A sustained stereo note at 44.1 kHz: 220 Hz with five decaying partials.
std::vector<std::vector<float>> makeStereoNote (int frames)
{
    std::vector<std::vector<float>> channels (2, std::vector<float> ((size_t) frames));
    for (int i = 0; i < frames; ++i)
    {
        const double t = (double) i / 44100.0;
        double v = 0.0;
        for (int h = 1; h <= 5; ++h)
            v += std::sin (2.0 * std::numbers::pi * 220.0 * h * t) / (double) h;
        channels[0][(size_t) i] = (float) (0.3 * v);
        channels[1][(size_t) i] = (float) (0.27 * v);
    }
    return channels;
}

// One block of the engine's device callback while the preview plays a 44.1 kHz sample
// on the 48 kHz device (every frame through the 32-tap sinc) in a crossfaded forward
// loop with the hi-cut sweep, after a burst of 100 MIDI events arrived on the MIDI
// thread's entry point (notes, controllers and pitch wheel, note forwarding on).
// "budget_percent": the cost of the burst and the block as a percentage of the block's
// real-time budget (256 / 48000 s); the hand-over of the burst on the message thread
// is not timed.
void BM_AudioEngine_BlockWithPreviewAndMidiBurst (benchmark::State& state)
{
    AudioEngine engine ([]
                        { return juce::File(); },
                        nullptr, [] (const juce::String&) {});
    engine.audioDeviceAboutToStart (nullptr);
    engine.getPreviewSource()->prepareToPlay (blockFrames, deviceRate);
    engine.setHostedInstrumentLive (true);

    auto& preview = *engine.getPreviewSource();
    preview.setSamples (makeStereoNote (6 * 44100), 44100);
    sample_audio_source_requests::PlaybackConfig config;
    config.start = 0;
    config.endExclusive = 6 * 44100;
    config.crossfadeReadStart = 0;
    config.loopStart = 2 * 44100;
    config.loopEndExclusive = 5 * 44100;
    config.crossfadeLength = 44100;
    config.crossfadeCurve = corvane::CrossfadeCurve::sCurve;
    config.hiCutStartHz = 300;
    config.loopMode = corvane::LoopMode::forward;
    config.loopEnabled = true;
    preview.setPlaybackConfig (config, true, 2 * 44100);
    preview.requestStart (false);

    std::vector<juce::MidiMessage> burst;
    for (int i = 0; i < midiBurst; ++i)
    {
        switch (i % 4)
        {
            case 0:
                burst.push_back (juce::MidiMessage::noteOn (1, 36 + i % 48, (juce::uint8) 100));
                break;
            case 1:
                burst.push_back (juce::MidiMessage::controllerEvent (1, 1, i % 128));
                break;
            case 2:
                burst.push_back (juce::MidiMessage::pitchWheel (1, 8192 + i));
                break;
            default:
                burst.push_back (juce::MidiMessage::noteOff (1, 36 + i % 48));
                break;
        }
    }

    std::vector<std::vector<float>> outputData (2, std::vector<float> ((size_t) blockFrames));
    std::vector<float*> outputs { outputData[0].data(), outputData[1].data() };
    const juce::AudioIODeviceCallbackContext context {};
    int handedOver = 0;

    std::chrono::duration<double> timed {};
    for (auto _ : state)
    {
        const auto started = std::chrono::steady_clock::now();
        for (const auto& message : burst)
            engine.handleIncomingMidiMessage (nullptr, message);
        engine.audioDeviceIOCallbackWithContext (nullptr, 0, outputs.data(), 2, blockFrames, context);
        benchmark::DoNotOptimize (outputs[0][0]);
        timed += std::chrono::steady_clock::now() - started;

        state.PauseTiming();
        handedOver += engine.drainIncomingMidi();
        state.ResumeTiming();
    }

    if (state.iterations() > 0)
        state.counters["budget_percent"] = 100.0 * timed.count() / ((double) state.iterations() * (blockFrames / deviceRate));
    state.counters["midi_handed_over"] = handedOver;
    state.SetLabel ("256-frame block at 48 kHz, 100 MIDI events");
}

// The same block without the MIDI burst, for comparison.
void BM_AudioEngine_BlockWithPreviewOnly (benchmark::State& state)
{
    AudioEngine engine ([]
                        { return juce::File(); },
                        nullptr, [] (const juce::String&) {});
    engine.audioDeviceAboutToStart (nullptr);
    engine.getPreviewSource()->prepareToPlay (blockFrames, deviceRate);
    auto& preview = *engine.getPreviewSource();
    preview.setSamples (makeStereoNote (6 * 44100), 44100);
    sample_audio_source_requests::PlaybackConfig config;
    config.start = 0;
    config.endExclusive = 6 * 44100;
    config.crossfadeReadStart = 0;
    config.loopStart = 2 * 44100;
    config.loopEndExclusive = 5 * 44100;
    config.crossfadeLength = 44100;
    config.hiCutStartHz = 300;
    config.loopEnabled = true;
    preview.setPlaybackConfig (config, true, 2 * 44100);
    preview.requestStart (false);

    std::vector<std::vector<float>> outputData (2, std::vector<float> ((size_t) blockFrames));
    std::vector<float*> outputs { outputData[0].data(), outputData[1].data() };
    const juce::AudioIODeviceCallbackContext context {};

    const auto started = std::chrono::steady_clock::now();
    for (auto _ : state)
    {
        engine.audioDeviceIOCallbackWithContext (nullptr, 0, outputs.data(), 2, blockFrames, context);
        benchmark::DoNotOptimize (outputs[0][0]);
    }
    const std::chrono::duration<double> elapsed = std::chrono::steady_clock::now() - started;
    if (state.iterations() > 0)
        state.counters["budget_percent"] = 100.0 * elapsed.count() / ((double) state.iterations() * (blockFrames / deviceRate));
    state.SetLabel ("256-frame block at 48 kHz");
}
} // namespace

BENCHMARK (BM_AudioEngine_BlockWithPreviewAndMidiBurst);
BENCHMARK (BM_AudioEngine_BlockWithPreviewOnly);
