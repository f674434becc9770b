// Reading and writing sample files on realistic material: a decaying harmonic tone
// with a little noise, 24-bit stereo, as an autosampled note looks.
//
// Counters: frames_per_second (frames of the file decoded or written per second) and,
// for decoding, peak_MiB (how far the process's resident memory rose while one file
// was read, the result included).

#include "model/files/WaveformFileIO.h"
#include "model/files/WaveformFileSave.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <malloc.h>
#include <map>
#include <random>
#include <string>

#include <unistd.h>

namespace
{
std::vector<std::vector<float>> makeTone (int numChannels, int64_t frames, int rate, uint32_t seed)
{
    std::mt19937 random (seed);
    std::normal_distribution<float> noise (0.0f, 0.002f);
    std::vector<std::vector<float>> channels ((size_t) numChannels, std::vector<float> ((size_t) frames));
    const double twoPi = 6.283185307179586;

    for (int ch = 0; ch < numChannels; ++ch)
        for (int64_t j = 0; j < frames; ++j)
        {
            const double t = (double) j / rate;
            const double envelope = 0.6 * std::exp (-t * 0.05) + 0.05;
            double v = 0.0;

            for (int h = 1; h <= 6; ++h)
                v += std::sin (twoPi * 220.0 * h * t + ch * 0.3 * h) / (h * h);

            channels[(size_t) ch][(size_t) j] = (float) (envelope * v * 0.6) + noise (random);
        }

    return channels;
}

// The generated files (in the temporary folder, "corvane-bench-sample-files-<process
// id>", so that runs from several checkouts at once never share or remove each
// other's files): made on first use, kept for the run, removed at exit.
struct BenchFiles
{
    juce::File folder = juce::File::getSpecialLocation (juce::File::tempDirectory).getChildFile ("corvane-bench-sample-files-" + juce::String ((int) ::getpid()));
    std::map<std::string, juce::File> made;

    BenchFiles() { folder.createDirectory(); }

    ~BenchFiles()
    {
        // CORVANE_BENCH_KEEP_FILES=1 keeps them, to time other tools on the same files.
        if (std::getenv ("CORVANE_BENCH_KEEP_FILES") == nullptr)
            folder.deleteRecursively();
    }
};

BenchFiles& benchFiles()
{
    static BenchFiles files;
    return files;
}

juce::File benchFolder()
{
    return benchFiles().folder;
}

// A tone file of `seconds` at `rate`, written once per process.
juce::File toneFile (const juce::String& extension, int seconds, int rate)
{
    const auto name = "tone-" + juce::String (seconds) + "s-" + juce::String (rate) + extension;
    auto& file = benchFiles().made[name.toStdString()];

    if (file == juce::File())
    {
        file = benchFolder().getChildFile (name);
        const int64_t frames = (int64_t) seconds * rate;
        const auto channels = makeTone (2, frames, rate, 42);

        waveform_file_io::SaveRequest request;
        request.targetFile = file;
        request.channelSamples = &channels;
        request.sourceSampleRate = rate;
        request.totalFrames = frames;
        request.rangeEnd = frames - 1;
        request.bitDepth = 24;
        juce::String error;

        if (! waveform_file_io::saveRangeToFile (request, error))
            std::abort();
    }

    return file;
}

int64_t statusKiB (const char* field)
{
    std::ifstream status ("/proc/self/status");
    std::string line;

    while (std::getline (status, line))
        if (line.rfind (field, 0) == 0)
            return std::stoll (line.substr (std::strlen (field)));

    return -1;
}

// Peak resident memory, in MiB, that one load of the file adds.
double peakMemoryOfOneLoad (const juce::File& file)
{
    malloc_trim (0); // hand freed memory back, so that the baseline holds only what is in use

    {
        std::ofstream reset ("/proc/self/clear_refs");
        reset << "5"; // resets the peak to the current resident size
    }

    const auto before = statusKiB ("VmRSS:");
    {
        waveform_file_io::LoadedWaveformData data;
        waveform_file_io::loadFromFile (file, data);
    }
    const auto peak = statusKiB ("VmHWM:");
    return before < 0 || peak < 0 ? -1.0 : (double) (peak - before) / 1024.0;
}

void decode (benchmark::State& state, const juce::File& file)
{
    const double peak = peakMemoryOfOneLoad (file);
    int64_t frames = 0;

    for (auto _ : state)
    {
        waveform_file_io::LoadedWaveformData data;

        if (! waveform_file_io::loadFromFile (file, data))
            state.SkipWithError ("load failed");

        frames = data.totalFrames;
        benchmark::DoNotOptimize (data.analysisSamples.data());
    }

    state.counters["frames_per_second"] = benchmark::Counter ((double) frames, benchmark::Counter::kIsIterationInvariantRate);
    state.counters["peak_MiB"] = peak;
}

void BM_ReadWav60sStereo24Bit44k (benchmark::State& state)
{
    decode (state, toneFile (".wav", 60, 44100));
}

void BM_ReadWav10MinStereo24Bit48k (benchmark::State& state)
{
    decode (state, toneFile (".wav", 600, 48000));
}

void BM_ReadFlac10MinStereo24Bit48k (benchmark::State& state)
{
    decode (state, toneFile (".flac", 600, 48000));
}

// One region of a 48 kHz take written at 44.1 kHz: the last 4 s of 10 s loop with a
// 1 s S-curve crossfade under a hi-cut sweeping up from 300 Hz, fades at both ends.
waveform_file_io::SaveRequest regionRequest (const std::vector<std::vector<float>>& take, int64_t start, int64_t frames, const juce::File& target)
{
    waveform_file_io::SaveRequest r;
    r.targetFile = target;
    r.channelSamples = &take;
    r.sourceSampleRate = 48000;
    r.targetSampleRate = 44100;
    r.totalFrames = (int64_t) take.front().size();
    r.rangeStart = start;
    r.rangeEnd = start + frames - 1;
    r.loopStart = frames * 6 / 10;
    r.loopEnd = frames - 1;
    r.crossfadeLength = frames / 10;
    r.crossfadeStart = r.loopStart - r.crossfadeLength;
    r.fadeInLength = 64;
    r.fadeOutLength = 256;
    r.crossfadeCurve = 2;
    r.crossfadeHiCutStartHz = 300;
    r.crossfadeHiCutCurveMode = 1;
    r.crossfadeHiCutCurve = -70;
    r.mappingMetadata.rootNote = 60;
    return r;
}

void BM_WriteRegionCrossfadeHiCut48kTo44k (benchmark::State& state)
{
    static const auto take = makeTone (2, 10 * 48000, 48000, 7);
    const auto target = benchFolder().getChildFile ("region.wav");
    const auto request = regionRequest (take, 0, 10 * 48000, target);

    for (auto _ : state)
    {
        juce::String error;

        if (! waveform_file_io::saveRangeToFile (request, error))
            state.SkipWithError (error.toRawUTF8());
    }

    state.counters["frames_per_second"] = benchmark::Counter (10.0 * 48000.0, benchmark::Counter::kIsIterationInvariantRate);
}

// 500 short regions (0.5 s each, cut from one take) written as their own files.
void BM_Write500ShortRegionsCrossfadeHiCut (benchmark::State& state)
{
    static const auto take = makeTone (2, 60 * 48000, 48000, 8);
    constexpr int64_t regionFrames = 24000;
    std::vector<waveform_file_io::SaveRequest> requests;

    for (int i = 0; i < 500; ++i)
        requests.push_back (regionRequest (take, (i * 5003) % (60 * 48000 - regionFrames), regionFrames,
                                           benchFolder().getChildFile ("region-" + juce::String (i) + ".wav")));

    for (auto _ : state)
        for (const auto& r : requests)
        {
            juce::String error;

            if (! waveform_file_io::saveRangeToFile (r, error))
                state.SkipWithError (error.toRawUTF8());
        }

    state.counters["frames_per_second"] = benchmark::Counter (500.0 * regionFrames, benchmark::Counter::kIsIterationInvariantRate);
}
} // namespace

BENCHMARK (BM_ReadWav60sStereo24Bit44k)->Unit (benchmark::kMillisecond);
BENCHMARK (BM_ReadWav10MinStereo24Bit48k)->Unit (benchmark::kMillisecond);
BENCHMARK (BM_ReadFlac10MinStereo24Bit48k)->Unit (benchmark::kMillisecond);
BENCHMARK (BM_WriteRegionCrossfadeHiCut48kTo44k)->Unit (benchmark::kMillisecond);
BENCHMARK (BM_Write500ShortRegionsCrossfadeHiCut)->Unit (benchmark::kMillisecond);
