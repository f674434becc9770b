// The arranger-native step of the export: a two-layer map of 32 rendered one-second
// files (mono, 24 bit, 48 kHz; about 4.6 MB) read, decoded for their frame counts,
// framed into one ".msamp" and one ".mspl" per layer, written to checked temporary
// files, read back and renamed over the previous export; with every region tuned 30
// cents up (argument 1), each file is also written again under the rate that carries
// its tuning. The second benchmark times the framing alone, in memory.

#include "export/CorvanePerrowNativeExporter.h"
#include "msamp/CorvanePerrowNativeFormat.h"

#include <juce_audio_formats/juce_audio_formats.h>

#include <benchmark/benchmark.h>

#include <cmath>

namespace
{
constexpr int layerCount = 2;
constexpr int regionsPerLayer = 16;
constexpr int framesPerFile = 48000;

// Owns the temporary folder, the rendered WAVs in it and the regions that refer to them by path.
// The destructor deletes the folder, so an instance has to outlive every export that reads its
// regions.
class NativeExport
{
public:
    explicit NativeExport (int tuneCents)
    {
        // The random suffix keeps two runs at the same time out of each other's folder, which
        // matters because the destructor deletes all of it.
        folder = juce::File::getSpecialLocation (juce::File::tempDirectory)
                     .getChildFile ("corvane-native-export-bench-" + juce::String::toHexString (juce::Random::getSystemRandom().nextInt64()));
        const auto rendered = folder.getChildFile ("rendered");
        rendered.createDirectory();

        // Every file holds this same tone: a step of 0.05 radians per frame is about 382 Hz at 48
        // kHz, and a peak of 0.5 stays clear of clipping.
        juce::AudioBuffer<float> tone (1, framesPerFile);
        for (int i = 0; i < framesPerFile; ++i)
            tone.setSample (0, i, 0.5f * std::sin (0.05f * (float) i));

        juce::WavAudioFormat wav;

        for (int layer = 0; layer < layerCount; ++layer)
            for (int r = 0; r < regionsPerLayer; ++r)
            {
                const auto file = rendered.getChildFile ("L" + juce::String (layer) + "_" + juce::String (r) + ".wav");
                {
                    // The inner block ends the writer's life before the size is read below; its
                    // destructor completes the header and closes the file.
                    auto stream = file.createOutputStream();
                    std::unique_ptr<juce::AudioFormatWriter> writer (wav.createWriterFor (stream.get(), 48000.0, 1, 24, {}, 0));
                    // Without a writer the stream stays with its own pointer, which then deletes
                    // it; releasing it before this check would leak it.
                    if (writer != nullptr)
                    {
                        (void) stream.release(); // the writer owns the stream now
                        writer->writeFromAudioSampleBuffer (tone, 0, framesPerFile);
                    }
                }
                // The sum over all files becomes the bytes of one export pass in the throughput
                // figure.
                bytes += file.getSize();

                CorvanePerrowNativeExporter::RenderedRegion region;
                region.renderedFile = file;
                region.layerId = layer + 1;
                region.layerName = layer == 0 ? "Soft" : "Hard";
                // Each region covers a single key, three semitones from the next: r = 0 gives key
                // 36 and r = 15 gives key 81.
                region.lowKey = region.highKey = region.rootKey = 36 + r * 3;
                // The layers split the velocities without gap or overlap: 0 to 63 for layer 0, 64
                // to 127 for layer 1.
                region.lowVelocity = layer * 64;
                region.highVelocity = layer * 64 + 63;
                region.loopStart = 1000;
                region.loopEnd = 46999;
                region.tuneCents = tuneCents;
                regions.add (region);
            }
    }

    ~NativeExport() { folder.deleteRecursively(); }

    juce::File folder;
    juce::Array<CorvanePerrowNativeExporter::RenderedRegion> regions;
    int64_t bytes = 0;
};

void BM_PerrowNativeExportStep (benchmark::State& state)
{
    NativeExport e (state.range (0) != 0 ? 30 : 0);
    // The output lies below the fixture's folder, so the destructor removes it together with the
    // rendered files.
    const auto maps = e.folder.getChildFile ("Arranger").getChildFile ("SampleMaps");
    CorvaneProjectDocument::Data project;
    corvane::export_settings::Settings settings;

    // Every pass exports to the same folder under the same name, so from the second pass on there
    // is a previous export to replace.
    for (auto _ : state)
    {
        juce::String error;
        if (! CorvanePerrowNativeExporter::exportToDirectory (maps, "Piano", project, e.regions, settings, {}, nullptr, error))
        {
            // Marking the run as failed does not leave the loop body, hence the break after it.
            state.SkipWithError (error.toRawUTF8());
            break;
        }
    }

    // Counts the rendered input once per pass for both arguments, so the extra writing for tuned
    // regions shows as a lower rate, not as more bytes.
    state.SetBytesProcessed (state.iterations() * e.bytes);
    state.counters["regions"] = (double) e.regions.size();
}

void BM_PerrowNativeFramingInMemory (benchmark::State& state)
{
    namespace fmt = corvane::perrow_native_format;
    // Three bytes a frame for 48,000 frames plus 44 makes 144,044 zero bytes. All sixteen entries
    // point at this one block, so it has to stay alive and unchanged through the timed loop.
    juce::MemoryBlock payload (framesPerFile * 3 + 44, true);
    std::vector<fmt::EmbeddedFile> files;
    std::vector<fmt::RegionRecord> records;

    for (int r = 0; r < regionsPerLayer; ++r)
    {
        files.push_back ({ fmt::wavType, "Soft Samples/L0_" + juce::String (r) + ".wav", payload.getData(), payload.getSize() });
        fmt::RegionRecord record;
        record.slot = r;
        record.sampleEnd = framesPerFile;
        records.push_back (record);
    }

    for (auto _ : state)
    {
        // New blocks in each pass keep the output of one pass out of the next and include their
        // allocation in the time.
        juce::MemoryBlock mspl, msamp;
        juce::String error;
        const bool ok = fmt::buildMonolithicFile (files, mspl, error) && fmt::buildMapFile ({}, "Piano.mspl", records, msamp, error);
        benchmark::DoNotOptimize (ok);
        benchmark::DoNotOptimize (mspl.getData());
    }

    state.SetBytesProcessed (state.iterations() * (int64_t) payload.getSize() * regionsPerLayer);
}
} // namespace

// The export waits on the disk, which CPU time would miss, so it is measured in wall clock time;
// the framing below works in memory and keeps the default.
BENCHMARK (BM_PerrowNativeExportStep)->Arg (0)->Arg (1)->Unit (benchmark::kMillisecond)->UseRealTime();
BENCHMARK (BM_PerrowNativeFramingInMemory)->Unit (benchmark::kMillisecond);
