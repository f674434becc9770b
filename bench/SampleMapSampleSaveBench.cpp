// Saving a region back into its own file, as the "Save Samples" command does: the
// edited range (clip, loop crossfade, fades, gain) written over the file, then the
// region re-reading it. Material: a 20-second 24-bit stereo 48 kHz decaying tone.
//
// Counter: frames_per_second (frames of the source file per second of save and re-read).

#include "model/SampleMapFileOperations.h"
#include "model/SampleMapModes.h"
#include "model/SampleMapSampleSave.h"

#include <juce_audio_formats/juce_audio_formats.h>

#include <benchmark/benchmark.h>

#include <cmath>

namespace
{
constexpr int rate = 48000;
constexpr int frames = 20 * rate;

juce::File writeSource (const juce::File& file)
{
    juce::AudioBuffer<float> buffer (2, frames);
    for (int ch = 0; ch < 2; ++ch)
        for (int j = 0; j < frames; ++j)
        {
            const double t = (double) j / rate;
            buffer.setSample (ch, j, (float) ((0.6 * std::exp (-t * 0.1) + 0.05) * std::sin (6.283185307179586 * 220.0 * t + ch)));
        }

    file.deleteFile();
    juce::WavAudioFormat format;
    std::unique_ptr<juce::AudioFormatWriter> writer (format.createWriterFor (new juce::FileOutputStream (file), rate, 2, 24, {}, 0));
    writer->writeFromAudioSampleBuffer (buffer, 0, frames);
    return file;
}

void BM_SaveRegionBackToItsFile (benchmark::State& state)
{
    const auto folder = juce::File::getSpecialLocation (juce::File::tempDirectory).getChildFile ("corvane-bench-sample-save");
    folder.createDirectory();
    const auto original = writeSource (folder.getChildFile ("original.wav"));
    const auto file = folder.getChildFile ("piano.wav");

    for (auto _ : state)
    {
        state.PauseTiming();
        original.copyFileTo (file);
        SampleMapRegion region;
        region.filePath = file.getFullPathName();
        region.source.kind = static_cast<int> (SampleMapSourceKind::audioFile);
        region.source.sourceFilePath = file.getFullPathName();
        region.name = "piano";
        region.rootNote = 60;
        WaveformClipPoints clip;
        clip.sampleStart = 1000;
        clip.sampleEnd = frames - 1000;
        clip.loopStart = frames / 2;
        clip.loopEnd = frames - 5000;
        clip.crossfadeLength = 4800;
        clip.fadeInLength = 100;
        clip.fadeOutLength = 2000;
        region.clipPointsOverride = clip;
        region.processGainDb = -2.0f;
        state.ResumeTiming();

        juce::String error;
        const bool saved = sample_map_file_operations::saveRegionToFile (region, file, error)
                           && sample_map_sample_save::adoptRewrittenFile (region, 0.0f, error);
        if (! saved)
        {
            state.SkipWithError (error.toRawUTF8());
            break;
        }
        benchmark::DoNotOptimize (region.sampleData);
    }

    state.counters["frames_per_second"] = benchmark::Counter ((double) frames, benchmark::Counter::kIsIterationInvariantRate);
    folder.deleteRecursively();
}
} // namespace

BENCHMARK (BM_SaveRegionBackToItsFile)->Unit (benchmark::kMillisecond)->UseRealTime();
