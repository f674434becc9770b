#include "../tests/transforms/TransientDetectorMaterial.h"
#include "transforms/TransientDetector.h"

#include <benchmark/benchmark.h>

// The transient detector (gate 350 ms) on a ten-minute drum loop that FluidSynth
// renders from a MIDI file written for it (1,200 hits 500 ms apart, threshold -24
// dBFS), and on the shorter phrases of the detector's test, clean and with noise at
// -50 dBFS RMS, at thresholds of -24, -18 and -12 dBFS: the time of one detection and how many of the MIDI note-ons it found within
// 10 ms, missed, and how many markers it added. Needs FluidR3_GM.sf2; skipped without.
namespace
{
namespace material = transient_material;

struct Rendered
{
    material::Phrase phrase;
    SampleMapSampleDataPtr data;
};

Rendered renderOnce (const material::Phrase& phrase, double noiseDbfs)
{
    const auto midi = juce::File::createTempFile (".mid");
    Rendered rendered { phrase, material::render (phrase, midi, noiseDbfs) };
    midi.deleteFile();
    return rendered;
}

void detectAndScore (benchmark::State& state, const Rendered& rendered, double thresholdDb = -24.0)
{
    if (rendered.data == nullptr)
    {
        state.SkipWithError ("FluidSynth could not render the material (is FluidR3_GM.sf2 installed?)");
        return;
    }
    juce::Array<int64_t> markers;
    for (auto _ : state)
    {
        markers = sample_map_transient_operations::detectThresholdGate (rendered.data.get(), material::sampleRate, 0,
                                                                        rendered.data->getNumFrames() - 1, thresholdDb, 350.0);
        benchmark::DoNotOptimize (markers.getRawDataPointer());
    }
    const auto s = material::score (material::onsetFrames (rendered.phrase), markers);
    state.counters["onsets"] = s.expected;
    state.counters["found"] = s.found;
    state.counters["missed"] = s.missed;
    state.counters["extra"] = s.extra;
    state.counters["mean_error_ms"] = s.meanErrorMs;
    state.counters["worst_error_ms"] = s.worstErrorMs;
    state.counters["audio_s"] = (double) rendered.data->getNumFrames() / material::sampleRate;
}

void BM_TransientDetector_TenMinuteDrumLoop (benchmark::State& state)
{
    if (state.range (0) == 0)
    {
        static const auto clean = renderOnce (material::drumLoop (150), -300.0);
        detectAndScore (state, clean);
        return;
    }
    static const auto noisy = renderOnce (material::drumLoop (150), -50.0);
    detectAndScore (state, noisy);
}
BENCHMARK (BM_TransientDetector_TenMinuteDrumLoop)->Arg (0)->Arg (1)->Unit (benchmark::kMillisecond)->UseRealTime();

void BM_TransientDetector_Phrases (benchmark::State& state)
{
    const bool noise = state.range (1) != 0;
    const auto phrase = state.range (0) == 0 ? material::drumLoop()
                                             : material::separateNotes (state.range (0) == 1 ? 0 : 24);
    const double thresholdDb = (double) state.range (2);
    detectAndScore (state, renderOnce (phrase, noise ? -50.0 : -300.0), thresholdDb);
    state.SetLabel ((phrase.name + (noise ? " with noise" : "") + " at " + juce::String ((int) thresholdDb) + " dBFS").toStdString());
}
BENCHMARK (BM_TransientDetector_Phrases)
    ->ArgsProduct ({ { 0, 1, 2 }, { 0, 1 }, { -24, -18, -12 } })
    ->Unit (benchmark::kMillisecond)
    ->UseRealTime();
} // namespace
