#include "samplemap/SampleMapTrim.h"

#include <juce_audio_formats/juce_audio_formats.h>

#include <benchmark/benchmark.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <numbers>
#include <thread>

// Trim by threshold over ten five-minute stereo recordings at 96 kHz: a -80 dB noise
// floor with the sound starting 5 s before the end, so "Trim In" at -60 dB scans 98 %
// of every file before it finds the start. Reported: frames scanned per second (one
// frame = both channels), and the time from a cancel to the job's return.
namespace
{
namespace ops = sample_map_region_properties_operations;

constexpr int sampleRate = 96000;
constexpr int64_t fileFrames = (int64_t) sampleRate * 300;            // five minutes
constexpr int64_t soundStart = fileFrames - (int64_t) sampleRate * 5; // the last 5 s sound
constexpr int fileCount = 10;
constexpr int thresholdDb = -60;

// One channel block of the recording from frame `from`: noise at about -80 dBFS from a
// seeded generator, then a -12 dB 440 Hz tone from soundStart.
void fillBlock (float* out, int64_t from, int count, uint32_t& seed, int channel)
{
    for (int i = 0; i < count; ++i)
    {
        const int64_t frame = from + i;
        seed = seed * 1664525u + 1013904223u;
        const float noise = ((float) (seed >> 8) / 16777216.0f * 2.0f - 1.0f) * 1.0e-4f;
        float tone = 0.0f;
        if (frame >= soundStart)
            tone = 0.25f * (float) std::sin (2.0 * std::numbers::pi * 440.0 * (double) frame / sampleRate + channel);
        out[i] = noise + tone;
    }
}

std::shared_ptr<SampleMapSampleData> makeRecording (uint32_t seed)
{
    auto data = std::make_shared<SampleMapSampleData>();
    data->channels.assign (2, std::vector<float> ((size_t) fileFrames));
    for (int c = 0; c < 2; ++c)
    {
        uint32_t s = seed + (uint32_t) c * 7919u;
        fillBlock (data->channels[(size_t) c].data(), 0, (int) fileFrames, s, c);
    }
    return data;
}

// One recording in memory (about 230 MB of floats), shared by the ten regions of the
// in-memory runs: the scan reads every region's frames all the same.
const std::shared_ptr<SampleMapSampleData>& sharedRecording()
{
    static const auto data = makeRecording (1234u);
    return data;
}

// Ten 16-bit WAV files (about 110 MB each) in a temporary folder, written one block at
// a time and removed when the process ends.
struct RecordingFiles
{
    juce::File folder = juce::File::getSpecialLocation (juce::File::tempDirectory)
                            .getNonexistentChildFile ("corvane-trim-bench", {}, false);
    juce::StringArray paths;
    bool ok = true;

    RecordingFiles()
    {
        ok = folder.createDirectory().wasOk();
        juce::WavAudioFormat wav;
        std::vector<float> left (65536), right (65536);
        for (int f = 0; ok && f < fileCount; ++f)
        {
            const auto file = folder.getChildFile ("take" + juce::String (f) + ".wav");
            auto* stream = new juce::FileOutputStream (file);
            std::unique_ptr<juce::AudioFormatWriter> writer (wav.createWriterFor (stream, sampleRate, 2, 16, {}, 0));
            if (writer == nullptr)
            {
                delete stream;
                ok = false;
                break;
            }
            uint32_t seeds[2] = { 100u + (uint32_t) f, 200u + (uint32_t) f };
            for (int64_t from = 0; from < fileFrames; from += 65536)
            {
                const int count = (int) std::min<int64_t> (65536, fileFrames - from);
                fillBlock (left.data(), from, count, seeds[0], 0);
                fillBlock (right.data(), from, count, seeds[1], 1);
                const float* channels[] = { left.data(), right.data() };
                ok = ok && writer->writeFromFloatArrays (channels, 2, count);
            }
            paths.add (file.getFullPathName());
        }
    }

    ~RecordingFiles() { folder.deleteRecursively(); }
};

const RecordingFiles& recordingFiles()
{
    static const RecordingFiles files;
    return files;
}

ops::TrimJobInput inMemoryInput()
{
    ops::TrimJobInput input;
    input.property = ops::trimInProperty;
    input.thresholdDb = thresholdDb;
    for (int i = 0; i < fileCount; ++i)
    {
        SampleMapRegion region;
        region.filePath = "/recordings/take" + juce::String (i) + ".wav";
        region.sampleData = sharedRecording();
        input.regions.add (region);
        input.selection.add (i);
    }
    return input;
}

// The scan alone, audio already in memory.
void BM_TrimInScan_TenFiveMinuteStereo96k_InMemory (benchmark::State& state)
{
    const auto input = inMemoryInput();
    int64_t frames = 0;
    for (auto _ : state)
    {
        auto result = ops::runTrimJob (input, [] (double)
                                       { return true; });
        if (! result.success || result.regions[0].clipPointsOverride->sampleStart < soundStart - 1)
            state.SkipWithError ("the trim did not land on the sound");
        benchmark::DoNotOptimize (result);
        frames += fileCount * soundStart;
    }
    state.counters["frames_per_second"] = benchmark::Counter ((double) frames, benchmark::Counter::kIsRate);
}
BENCHMARK (BM_TrimInScan_TenFiveMinuteStereo96k_InMemory)->Unit (benchmark::kMillisecond)->UseRealTime();

// The whole job as the page runs it on regions whose audio is not loaded yet: each file
// is read, scanned and let go in turn.
void BM_TrimInJob_TenFiveMinuteStereo96k_FromFiles (benchmark::State& state)
{
    const auto& files = recordingFiles();
    if (! files.ok)
    {
        state.SkipWithError ("could not write the recordings");
        return;
    }

    ops::TrimJobInput input;
    input.property = ops::trimInProperty;
    input.thresholdDb = thresholdDb;
    for (int i = 0; i < fileCount; ++i)
    {
        SampleMapRegion region;
        region.filePath = files.paths[i];
        input.regions.add (region);
        input.selection.add (i);
    }

    int64_t frames = 0;
    for (auto _ : state)
    {
        auto result = ops::runTrimJob (input, [] (double)
                                       { return true; });
        if (! result.success)
            state.SkipWithError (result.error.toRawUTF8());
        benchmark::DoNotOptimize (result);
        frames += fileCount * fileFrames;
    }
    state.counters["frames_per_second"] = benchmark::Counter ((double) frames, benchmark::Counter::kIsRate);
}
BENCHMARK (BM_TrimInJob_TenFiveMinuteStereo96k_FromFiles)->Unit (benchmark::kMillisecond)->UseRealTime();

// From the moment the user cancels to the job's return, on its own worker thread, as
// the progress window runs it. The cancel arrives after `reportsBeforeCancel` reports,
// somewhere inside a long scan (in memory) or, from files, while a file may be loading.
void runCancelLatency (benchmark::State& state, const ops::TrimJobInput& input, int reportsBeforeCancel)
{
    using Clock = std::chrono::steady_clock;
    double worst = 0.0;
    for (auto _ : state)
    {
        std::atomic<bool> cancel { false };
        std::atomic<int> reports { 0 };
        std::atomic<bool> stoppedEarly { false };
        Clock::time_point returned;
        std::thread worker ([&]
                            {
            const auto result = ops::runTrimJob (input, [&] (double)
            {
                reports.fetch_add (1);
                return ! cancel.load();
            });
            returned = Clock::now();
            stoppedEarly = result.cancelled; });

        while (reports.load() < reportsBeforeCancel && ! stoppedEarly.load())
            std::this_thread::yield();
        const auto cancelledAt = Clock::now();
        cancel = true;
        worker.join();

        if (! stoppedEarly.load())
        {
            state.SkipWithError ("the job finished before the cancel");
            break;
        }
        const double seconds = std::chrono::duration<double> (returned - cancelledAt).count();
        worst = std::max (worst, seconds);
        state.SetIterationTime (seconds);
    }
    state.counters["worst_ms"] = worst * 1000.0;
}

void BM_TrimCancelToStop_InMemory (benchmark::State& state)
{
    // The 7th report: about 5 blocks into the first region's scan.
    runCancelLatency (state, inMemoryInput(), 7);
}
BENCHMARK (BM_TrimCancelToStop_InMemory)->Unit (benchmark::kMicrosecond)->UseManualTime();

void BM_TrimCancelToStop_FromFiles (benchmark::State& state)
{
    const auto& files = recordingFiles();
    if (! files.ok)
    {
        state.SkipWithError ("could not write the recordings");
        return;
    }
    ops::TrimJobInput input;
    input.property = ops::trimInProperty;
    input.thresholdDb = thresholdDb;
    for (int i = 0; i < fileCount; ++i)
    {
        SampleMapRegion region;
        region.filePath = files.paths[i];
        input.regions.add (region);
        input.selection.add (i);
    }
    // Cancelled at the first file's last report (the start, one a block up to the
    // sound, and the one after the region): the job is then reading the second file,
    // which it finishes before it can look at the cancel again.
    const int reportsOfFirstFile = 1 + (int) (soundStart / ops::trimScanBlockFrames) + 1;
    runCancelLatency (state, input, reportsOfFirstFile);
}
BENCHMARK (BM_TrimCancelToStop_FromFiles)->Unit (benchmark::kMillisecond)->UseManualTime();
} // namespace
