// A whole export as the Export command runs it: a project of 64 regions, each its own
// take of 3 s, 24-bit stereo at 44.1 kHz (a decaying harmonic tone with a little
// noise, looped over its last second), on two layers, exported as SFZ, SoundFont 2 and
// 16-bit WAV samples into an emptied folder (the SoundFont 2 writer reads every
// rendered file again). Counters: seconds (one whole export), regions and MB_per_s
// (megabytes, 10^6 bytes, of files written per second).
//
// The region count can be lowered with CORVANE_BENCH_EXPORT_PROJECT_REGIONS for a
// quick look; the figures reported use 64. The takes and the exports live in a
// temporary folder of this process ("corvane-bench-export-project-<process id>"),
// removed at exit.

#include "export/CorvaneExporter.h"

#include <juce_audio_formats/juce_audio_formats.h>

#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdlib>
#include <random>

#include <unistd.h>

namespace
{
constexpr int rate = 44100;
constexpr int64_t takeFrames = 3 * rate;

int regionCount()
{
    if (const char* text = std::getenv ("CORVANE_BENCH_EXPORT_PROJECT_REGIONS"))
        return std::max (1, std::atoi (text));

    return 64;
}

bool writeTake (const juce::File& file, uint32_t seed)
{
    std::mt19937 random (seed);
    std::normal_distribution<float> noise (0.0f, 0.002f);
    juce::AudioBuffer<float> buffer (2, (int) takeFrames);
    const double twoPi = 6.283185307179586;
    const double pitch = 55.0 * std::pow (2.0, (double) (seed % 48) / 12.0);

    for (int ch = 0; ch < 2; ++ch)
        for (int j = 0; j < (int) takeFrames; ++j)
        {
            const double t = (double) j / rate;
            double v = 0.0;

            for (int h = 1; h <= 6; ++h)
                v += std::sin (twoPi * pitch * h * t + ch * 0.3 * h) / (h * h);

            buffer.setSample (ch, j, (float) ((0.6 * std::exp (-t * 0.5) + 0.05) * v * 0.5) + noise (random));
        }

    file.deleteFile();
    auto stream = file.createOutputStream();

    if (stream == nullptr)
        return false;

    juce::WavAudioFormat wav;
    std::unique_ptr<juce::AudioFormatWriter> writer (wav.createWriterFor (stream.get(), rate, 2, 24, {}, 0));

    if (writer == nullptr)
        return false;

    stream.release();
    return writer->writeFromAudioSampleBuffer (buffer, 0, buffer.getNumSamples());
}

struct BenchProject
{
    juce::File folder = juce::File::getSpecialLocation (juce::File::tempDirectory)
                            .getChildFile ("corvane-bench-export-project-" + juce::String ((int) ::getpid()));
    CorvaneProjectDocument::Data data;
    corvane::export_settings::Settings settings;
    bool ok = true;

    BenchProject()
    {
        folder.deleteRecursively();
        folder.getChildFile ("takes").createDirectory();
        data.projectName = "Bench Piano";

        for (int id = 1; id <= 2; ++id)
        {
            SampleMapLayerProjectState layer;
            layer.id = id;
            layer.name = id == 1 ? "Soft" : "Hard";
            data.sampleMap.layers.add (layer);
        }

        const int n = regionCount();

        for (int i = 0; i < n; ++i)
        {
            const auto take = folder.getChildFile ("takes").getChildFile ("Take " + juce::String (i + 1) + ".wav");
            ok = ok && writeTake (take, (uint32_t) i + 1);

            SampleMapRegionProjectState region;
            region.filePath = take.getFullPathName();
            region.name = take.getFileNameWithoutExtension();
            region.layerId = i % 2 + 1;
            region.lowNote = region.highNote = region.rootNote = 24 + i / 2;
            region.lowVelocity = region.layerId == 1 ? 0 : 64;
            region.highVelocity = region.layerId == 1 ? 63 : 127;
            region.hasSourceClipPoints = true;
            region.sourceClipPoints = { 0, takeFrames - 1, takeFrames - rate, takeFrames - 1, rate / 10, 64, 256 };
            data.sampleMap.regions.add (region);
        }

        settings.exportSmp = false;
        settings.exportSfz = settings.exportSf2 = settings.exportSamples = true;
        settings.bitDepth = 16;
    }

    ~BenchProject() { folder.deleteRecursively(); }
};

BenchProject& project()
{
    static BenchProject p;
    return p;
}

int64_t bytesBelow (const juce::File& folder)
{
    int64_t total = 0;

    for (const auto& entry : juce::RangedDirectoryIterator (folder, true, "*", juce::File::findFiles))
        total += entry.getFileSize();

    return total;
}
} // namespace

static void BM_ExportProjectSfzSf2AndSamples (benchmark::State& state)
{
    auto& p = project();

    if (! p.ok)
    {
        state.SkipWithError ("couldn't write the takes");
        return;
    }

    const auto target = p.folder.getChildFile ("export");
    int64_t written = 0;
    double seconds = 0.0;

    for (auto _ : state)
    {
        state.PauseTiming();
        target.deleteRecursively();
        state.ResumeTiming();

        const auto start = juce::Time::getMillisecondCounterHiRes();
        juce::String error;
        bool cancelled = false;

        if (! CorvaneExporter::exportProject (target, {}, p.data, p.settings, {}, {}, &cancelled, error))
        {
            state.SkipWithError (error.toRawUTF8());
            return;
        }

        seconds += (juce::Time::getMillisecondCounterHiRes() - start) / 1000.0;
        state.PauseTiming();
        written += bytesBelow (target);
        state.ResumeTiming();
    }

    const auto iterations = (double) state.iterations();
    state.counters["seconds"] = seconds / iterations;
    state.counters["regions"] = (double) p.data.sampleMap.regions.size();
    state.counters["MB_per_s"] = seconds > 0.0 ? (double) written / 1.0e6 / seconds : 0.0;
}

BENCHMARK (BM_ExportProjectSfzSf2AndSamples)->Unit (benchmark::kMillisecond)->UseRealTime();
