#include "loopsearch/SampleMapAutoLoopModes.h"
#include "model/SampleMapRegionList.h"
#include "loopsearch/SampleMapAutoLoopOperations.h"

#include <benchmark/benchmark.h>

#include <juce_audio_formats/juce_audio_formats.h>

#include <chrono>
#include <cmath>
#include <memory>
#include <numbers>
#include <random>
#include <vector>

#include <sys/resource.h>

// "Auto Find Loop" in the general mode over a whole instrument: 352 regions (44 keys ×
// 8 velocity layers) of 10 s of 48 kHz stereo audio, through the batch engine as the
// page runs it, on 1 to 8 worker threads.
namespace
{
constexpr int regionCount = 352;
constexpr int distinctNotes = 32;
constexpr double rate = 48000.0;
constexpr int64_t noteFrames = 480000; // 10 s

// A held note as a render comes out: six partials, 50 ms attack, 7.45 s of sustain with
// a slight vibrato, a 0.5 s release falling 60 dB, then near-silence to 10 s; the right
// channel a little later and with noise of its own; 16-bit steps.
std::vector<std::vector<float>> renderNote (double f0, uint32_t seed)
{
    std::vector<std::vector<float>> channels (2, std::vector<float> ((size_t) noteFrames, -1.0f / 32768.0f));
    std::mt19937 rng (seed);
    std::normal_distribution<double> noise (0.0, 0.002);
    const double attack = 0.05, sustain = 7.45, release = 0.5;
    for (int64_t i = 0; i < (int64_t) ((attack + sustain + release) * rate); ++i)
    {
        const double t = (double) i / rate;
        double level = 0.3;
        if (t < attack)
            level *= t / attack;
        else if (t > attack + sustain)
            level *= std::pow (10.0, -3.0 * (t - attack - sustain) / release);
        for (int c = 0; c < 2; ++c)
        {
            const double tc = t - c * 0.0004;
            const double cycles = f0 * tc + f0 * 0.003 * (1.0 - std::cos (2.0 * std::numbers::pi * 5.5 * tc)) / (2.0 * std::numbers::pi * 5.5);
            double v = 0.0;
            for (int h = 1; h <= 6; ++h)
                v += std::sin (2.0 * std::numbers::pi * cycles * h + 0.3 * h) / (double) h;
            channels[(size_t) c][(size_t) i] = (float) (std::round (level * (v + noise (rng)) * 32768.0) / 32768.0);
        }
    }
    return channels;
}

// 352 regions over 32 distinct notes (each shared by 11 regions, as velocity layers
// might share a take) keeps the resident audio at 123 MB; every job still loads its own
// copy into its worker, as the batch always does.
const SampleMapRegionList& instrument()
{
    static const auto regions = []
    {
        std::vector<SampleMapSampleDataPtr> notes;
        for (int n = 0; n < distinctNotes; ++n)
        {
            auto data = std::make_shared<SampleMapSampleData>();
            data->channels = renderNote (55.0 * std::pow (2.0, (double) (n * 44 / distinctNotes) / 12.0), 20261213u + (uint32_t) n);
            notes.push_back (std::move (data));
        }
        SampleMapRegionList result;
        for (int i = 0; i < regionCount; ++i)
        {
            SampleMapRegion region;
            region.name = "Note " + juce::String (i);
            region.rootNote = 33 + i / 8;
            region.sampleRate = (int) rate;
            region.sampleData = notes[(size_t) (i % distinctNotes)];
            result.add (region);
        }
        return result;
    }();
    return regions;
}

// CPU seconds of the whole process (every thread), user and system.
double processCpuSeconds()
{
    rusage usage {};
    getrusage (RUSAGE_SELF, &usage);
    return (double) usage.ru_utime.tv_sec + (double) usage.ru_utime.tv_usec / 1e6 + (double) usage.ru_stime.tv_sec
           + (double) usage.ru_stime.tv_usec / 1e6;
}

double peakResidentMegabytes()
{
    rusage usage {};
    getrusage (RUSAGE_SELF, &usage);
    return (double) usage.ru_maxrss / 1024.0;
}

// The same instrument with its audio in 32 WAV files (16 bit) instead of memory, as
// regions are after a project load: every job reads its file.
struct InstrumentOnDisk
{
    juce::File folder;
    SampleMapRegionList regions;

    InstrumentOnDisk()
    {
        folder = juce::File::getSpecialLocation (juce::File::tempDirectory)
                     .getChildFile ("corvane-loop-batch-bench-" + juce::String (juce::Time::currentTimeMillis()));
        folder.createDirectory();
        juce::WavAudioFormat wav;
        const auto& inMemory = instrument();
        for (int n = 0; n < distinctNotes; ++n)
        {
            const auto& channels = inMemory.getReference (n).sampleData->channels;
            const auto file = folder.getChildFile ("note" + juce::String (n) + ".wav");
            std::unique_ptr<juce::OutputStream> stream = std::make_unique<juce::FileOutputStream> (file);
            std::unique_ptr<juce::AudioFormatWriter> writer (wav.createWriterFor (stream.get(), rate, 2, 16, {}, 0));
            if (writer == nullptr)
                continue;
            stream.release(); // the writer owns it now
            const float* data[] = { channels[0].data(), channels[1].data() };
            writer->writeFromFloatArrays (data, 2, (int) noteFrames);
        }
        for (int i = 0; i < regionCount; ++i)
        {
            auto region = inMemory.getReference (i);
            region.filePath = folder.getChildFile ("note" + juce::String (i % distinctNotes) + ".wav").getFullPathName();
            region.sampleData = nullptr;
            regions.add (region);
        }
    }

    ~InstrumentOnDisk() { folder.deleteRecursively(); }
};

void runBatch (benchmark::State& state, const SampleMapRegionList& regions)
{
    const int workers = (int) state.range (0);
    const double residentBefore = peakResidentMegabytes();
    juce::Array<int> selection;
    for (int i = 0; i < regions.size(); ++i)
        selection.add (i);

    auto snapshot = std::make_shared<const SampleMapRegionList> (regions);
    sample_map_auto_loop_operations::ThreadPolicy threads;
    threads.hardwareThreads = workers == 1 ? 1u : (unsigned) workers + 1; // hardware threads minus one work
    int changed = 0;
    double seconds = 0.0, cpuSeconds = 0.0;
    juce::String failure;
    for (auto _ : state)
    {
        const auto started = std::chrono::steady_clock::now();
        const double cpuStarted = processCpuSeconds();
        auto result = sample_map_auto_loop_operations::processSelectedFiles (
            selection, *snapshot, [] (double)
            { return true; },
            sample_map_auto_loop_modes::makeSearchJob (snapshot, { 1, 0.0, 100.0, 0.0 }), threads);
        seconds += std::chrono::duration<double> (std::chrono::steady_clock::now() - started).count();
        cpuSeconds += processCpuSeconds() - cpuStarted;
        changed = result.changedCount;
        if (! result.success)
            failure = result.message;
        benchmark::DoNotOptimize (result);
    }
    state.counters["regions_looped"] = changed;
    state.counters["ms_per_note"] = seconds * 1000.0 / ((double) regions.size() * (double) state.iterations());
    // CPU time a note took on its worker, and how many cores the batch kept busy on
    // average: with other work on the machine the second falls short of the workers.
    state.counters["cpu_ms_per_note"] = cpuSeconds * 1000.0 / ((double) regions.size() * (double) state.iterations());
    state.counters["cores_busy"] = seconds > 0.0 ? cpuSeconds / seconds : 0.0;
    state.counters["peak_rss_MB"] = peakResidentMegabytes();
    state.counters["rss_before_MB"] = residentBefore;
    if (failure.isNotEmpty())
        state.SkipWithError (failure.toRawUTF8());
    state.SetLabel ("workers = arg; 352 regions of 10 s 48 kHz stereo");
}

void BM_AutoLoopBatch_General352 (benchmark::State& state)
{
    runBatch (state, instrument());
}

void BM_AutoLoopBatch_General352_FromFiles (benchmark::State& state)
{
    static const InstrumentOnDisk onDisk;
    runBatch (state, onDisk.regions);
}
} // namespace

// Eight workers first, so that the peak resident size it reports is its own.
BENCHMARK (BM_AutoLoopBatch_General352)->Arg (8)->Arg (4)->Arg (2)->Arg (1)->Iterations (1)->Unit (benchmark::kSecond)->UseRealTime();
BENCHMARK (BM_AutoLoopBatch_General352_FromFiles)->Arg (8)->Iterations (1)->Unit (benchmark::kSecond)->UseRealTime();
