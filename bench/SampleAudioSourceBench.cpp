#include "audio/SampleAudioSource.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <cmath>
#include <numbers>
#include <random>
#include <vector>

namespace
{
// A sustained stereo note: 196 Hz with six decaying partials and a little noise.
std::vector<std::vector<float>> makeStereoNote (int frames, double rate)
{
    std::vector<std::vector<float>> channels (2, std::vector<float> ((size_t) frames));
    std::mt19937 rng (20261212u);
    std::normal_distribution<float> noise (0.0f, 0.001f);
    for (int i = 0; i < frames; ++i)
    {
        const double t = (double) i / rate;
        double v = 0.0;
        for (int h = 1; h <= 6; ++h)
            v += std::sin (2.0 * std::numbers::pi * 196.0 * h * t + 0.3 * h) / (double) h;
        channels[0][(size_t) i] = (float) (0.3 * v) + noise (rng);
        channels[1][(size_t) i] = (float) (0.28 * v) + noise (rng);
    }
    return channels;
}

constexpr int blockFrames = 256;

// Reports the cost of one block as a percentage of the time the block lasts
// ("budget_percent": 100 would use the whole real-time budget of the audio thread).
void renderBlocks (benchmark::State& state, SampleAudioSource& source, double deviceRate)
{
    juce::AudioBuffer<float> buffer (2, blockFrames);
    const auto started = std::chrono::steady_clock::now();
    for (auto _ : state)
    {
        source.getNextAudioBlock (juce::AudioSourceChannelInfo (&buffer, 0, blockFrames));
        benchmark::DoNotOptimize (buffer.getReadPointer (0));
    }
    const std::chrono::duration<double> elapsed = std::chrono::steady_clock::now() - started;
    const double blockSeconds = blockFrames / deviceRate;
    if (state.iterations() > 0)
        state.counters["budget_percent"] = 100.0 * elapsed.count() / ((double) state.iterations() * blockSeconds);
}

// 48 kHz sample on a 48 kHz device, playing inside a crossfade the whole time: the
// loop [2 s, 4 s) is all crossfade (2 s of material before it), with the hi-cut
// sweeping up from 200 Hz; two sinc reads at whole positions are direct reads, so
// this measures the crossfade blend and the per-sample filter.
void BM_PreviewSource_CrossfadeZoneWithHiCut (benchmark::State& state)
{
    constexpr double rate = 48000.0;
    SampleAudioSource source;
    source.prepareToPlay (blockFrames, rate);
    source.setSamples (makeStereoNote (5 * 48000, rate), 48000);

    sample_audio_source_requests::PlaybackConfig config;
    config.start = 0;
    config.endExclusive = 5 * 48000;
    config.crossfadeReadStart = 0;
    config.loopStart = 2 * 48000;
    config.loopEndExclusive = 4 * 48000;
    config.crossfadeLength = 2 * 48000;
    config.crossfadeCurve = corvane::CrossfadeCurve::equalPower;
    config.hiCutStartHz = 200;
    config.hiCutCurve = -70;
    config.loopMode = corvane::LoopMode::forward;
    config.loopEnabled = true;
    source.setPlaybackConfig (config, true, 2 * 48000);
    source.requestStart (false);

    renderBlocks (state, source, rate);
    state.SetLabel ("256-frame block at 48 kHz");
}

// A 44.1 kHz sample on a 48 kHz device: every frame goes through the 32-tap sinc.
void BM_PreviewSource_SincPath44On48 (benchmark::State& state)
{
    constexpr double rate = 48000.0;
    SampleAudioSource source;
    source.prepareToPlay (blockFrames, rate);
    source.setSamples (makeStereoNote (4 * 44100, 44100.0), 44100);

    sample_audio_source_requests::PlaybackConfig config;
    config.start = 0;
    config.endExclusive = 4 * 44100;
    config.crossfadeReadStart = 0;
    config.loopStart = 44100;
    config.loopEndExclusive = 3 * 44100;
    config.loopMode = corvane::LoopMode::forward;
    config.loopEnabled = true;
    source.setPlaybackConfig (config, true, -1);
    source.requestStart (false);

    renderBlocks (state, source, rate);
    state.SetLabel ("256-frame block at 48 kHz");
}

// Both at once: the 44.1 kHz sample on a 48 kHz device inside the hi-cut crossfade,
// two 32-tap sinc reads per frame (current and incoming side) and the filter.
void BM_PreviewSource_CrossfadeZoneSincPath44On48 (benchmark::State& state)
{
    constexpr double rate = 48000.0;
    SampleAudioSource source;
    source.prepareToPlay (blockFrames, rate);
    source.setSamples (makeStereoNote (5 * 44100, 44100.0), 44100);

    sample_audio_source_requests::PlaybackConfig config;
    config.start = 0;
    config.endExclusive = 5 * 44100;
    config.crossfadeReadStart = 0;
    config.loopStart = 2 * 44100;
    config.loopEndExclusive = 4 * 44100;
    config.crossfadeLength = 2 * 44100;
    config.crossfadeCurve = corvane::CrossfadeCurve::equalPower;
    config.hiCutStartHz = 200;
    config.hiCutCurve = -70;
    config.loopMode = corvane::LoopMode::forward;
    config.loopEnabled = true;
    source.setPlaybackConfig (config, true, 2 * 44100);
    source.requestStart (false);

    renderBlocks (state, source, rate);
    state.SetLabel ("256-frame block at 48 kHz");
}
} // namespace

BENCHMARK (BM_PreviewSource_CrossfadeZoneWithHiCut)->Unit (benchmark::kMicrosecond);
BENCHMARK (BM_PreviewSource_SincPath44On48)->Unit (benchmark::kMicrosecond);
BENCHMARK (BM_PreviewSource_CrossfadeZoneSincPath44On48)->Unit (benchmark::kMicrosecond);
