// Writing a SoundFont 2 bank from rendered samples, against only reading the same
// rendered files: 1,000 mono 16-bit WAV files of 50,000 frames (a decaying harmonic
// tone with a little noise, about 1.1 s each at 44.1 kHz), 100 MB of sample data.
//
// Counters: MB_per_s, decimal megabytes a second of the 16-bit sample data taken in
// (both benchmarks count the same 100 MB, so the figures compare directly); the bank
// written is 100 MB plus its 46-point gaps and headers.
//
// CORVANE_BENCH_SF2_WRITER_FILES lowers the number of files for a quick run (the tests
// run every benchmark briefly); the figures reported use 1,000.

#include "export/CorvaneSf2Writer.h"
#include "model/files/SampleFileReader.h"

#include <juce_audio_formats/juce_audio_formats.h>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <random>

#include <unistd.h>

namespace
{
int fileCount()
{
    if (const char* text = std::getenv ("CORVANE_BENCH_SF2_WRITER_FILES"))
        return std::clamp (std::atoi (text), 1, 1000);

    return 1000;
}

constexpr int framesPerFile = 50000;
constexpr int rate = 44100;

// The rendered files, in a folder of their own under the temporary folder (named with
// the process id, so that runs side by side never share it): made on first use,
// removed at exit together with the bank.
struct RenderedFiles
{
    juce::File folder = juce::File::getSpecialLocation (juce::File::tempDirectory)
                            .getChildFile ("corvane-bench-sf2-writer-" + juce::String ((int) ::getpid()));
    juce::Array<CorvaneSf2Writer::RenderedRegion> regions;
    int64_t sampleDataBytes = 0;
    bool ok = false;

    RenderedFiles()
    {
        folder.deleteRecursively();
        ok = folder.createDirectory().wasOk() && make();
    }

    ~RenderedFiles() { folder.deleteRecursively(); }

    bool make()
    {
        std::mt19937 random (45);
        std::normal_distribution<float> noise (0.0f, 0.002f);
        juce::WavAudioFormat wav;
        juce::AudioBuffer<float> buffer (1, framesPerFile);

        const int numFiles = fileCount();
        for (int i = 0; i < numFiles; ++i)
        {
            const double hz = 55.0 * std::pow (2.0, (i % 60) / 12.0);
            auto* out = buffer.getWritePointer (0);

            for (int j = 0; j < framesPerFile; ++j)
            {
                const double t = (double) j / rate;
                double v = 0.0;
                for (int h = 1; h <= 4; ++h)
                    v += std::sin (2.0 * M_PI * hz * h * t) / (h * h);
                out[j] = (float) (0.5 * std::exp (-t * 1.5) * v) + noise (random);
            }

            const auto file = folder.getChildFile ("Note " + juce::String (i) + ".wav");
            auto stream = std::make_unique<juce::FileOutputStream> (file);
            if (stream->failedToOpen())
                return false;

            std::unique_ptr<juce::AudioFormatWriter> writer (wav.createWriterFor (stream.get(), rate, 1, 16, {}, 0));
            if (writer == nullptr)
                return false;
            stream.release(); // the writer owns it now
            if (! writer->writeFromAudioSampleBuffer (buffer, 0, framesPerFile))
                return false;
            writer.reset();

            CorvaneSf2Writer::RenderedRegion region;
            region.renderedFile = file;
            region.name = file.getFileNameWithoutExtension();
            region.layerId = 1 + i / 250;
            region.layerName = "Layer " + juce::String (region.layerId);
            region.lowKey = region.highKey = region.rootKey = 24 + i % 60;
            region.lowVelocity = (i / 60) % 4 * 32;
            region.highVelocity = region.lowVelocity + 31;
            region.loopStart = framesPerFile / 2;
            region.loopEnd = framesPerFile - 1;
            regions.add (region);
            sampleDataBytes += (int64_t) framesPerFile * 2;
        }

        return true;
    }
};

RenderedFiles& renderedFiles()
{
    static RenderedFiles files;
    return files;
}

void reportRate (benchmark::State& state, int64_t bytesPerIteration)
{
    state.counters["MB_per_s"] = benchmark::Counter ((double) bytesPerIteration * (double) state.iterations() / 1.0e6,
                                                     benchmark::Counter::kIsRate);
    state.SetBytesProcessed (bytesPerIteration * (int64_t) state.iterations());
}

void BM_Sf2WriteFromRenderedFiles (benchmark::State& state)
{
    auto& files = renderedFiles();
    if (! files.ok)
    {
        state.SkipWithError ("Couldn't make the rendered files.");
        return;
    }

    const auto target = files.folder.getChildFile ("Bank.sf2");
    SampleMapInstrumentEnvelopeSettings envelope;

    for (auto _ : state)
    {
        juce::String error;
        if (! CorvaneSf2Writer::write (target, "Bank", {}, envelope, 0, -20.0f, false, files.regions, error))
        {
            state.SkipWithError (error.toRawUTF8());
            break;
        }
    }

    reportRate (state, files.sampleDataBytes);
    state.counters["bank_MB"] = (double) target.getSize() / 1.0e6;
    target.deleteFile();
}

// The reading the writer does, alone: open every file and decode all of its frames.
void BM_Sf2ReadRenderedFilesOnly (benchmark::State& state)
{
    auto& files = renderedFiles();
    if (! files.ok)
    {
        state.SkipWithError ("Couldn't make the rendered files.");
        return;
    }

    std::vector<float> frames;

    for (auto _ : state)
    {
        for (const auto& region : files.regions)
        {
            auto opened = sample_file_reader::open (region.renderedFile);
            if (opened.reader == nullptr)
            {
                state.SkipWithError ("Couldn't read a rendered file.");
                return;
            }
            frames.resize ((size_t) opened.reader->lengthInSamples);
            float* destination[1] = { frames.data() };
            opened.reader->read (destination, 1, 0, (int) frames.size());
            benchmark::DoNotOptimize (frames.data());
        }
    }

    reportRate (state, files.sampleDataBytes);
}
} // namespace

BENCHMARK (BM_Sf2WriteFromRenderedFiles)->Unit (benchmark::kMillisecond)->UseRealTime();
BENCHMARK (BM_Sf2ReadRenderedFilesOnly)->Unit (benchmark::kMillisecond)->UseRealTime();
