/*
 * Times the import of a complete sample map with its embedded audio from disk. SetUp generates
 * noise recordings, frames them into a payload file and a matching map with the same format
 * functions the project uses, and writes the two into sibling folders. The timed loop then hands
 * only the map to the importer. TearDown ends the settings scope before it deletes the folder that
 * holds everything.
 */
#include "BenchSettingsBase.h"
#include "app/CorvaneProjectSettingsWiring.h"
#include "app/CorvaneSettingsPaths.h"
#include "import/CorvanePerrowNativeImporter.h"
#include "msamp/CorvanePerrowNativeFormat.h"
#include "project/CorvaneProjectSettingsAccess.h"

#include <juce_audio_formats/juce_audio_formats.h>

#include <benchmark/benchmark.h>

#include <memory>
#include <random>
#include <vector>

namespace
{
namespace fmt = corvane::perrow_native_format;

// A full instrument as the arranger ships one: 352 regions (88 keys, 4 velocity layers),
// each its own embedded 16-bit mono WAV of 10 s at 48 kHz (960 KB), 338 MB of payload.
// The import reads the map and the payload, writes 352 cache files and reads back each
// file's header and loop metadata.
constexpr int regionCount = 352;
constexpr int frames = 480000;

// Returns a complete WAV of noise in memory. The seed fixes the noise, so a repeated call gives
// the same bytes and different seeds give different recordings.
juce::MemoryBlock makeWav (int seed)
{
    juce::AudioBuffer<float> buffer (1, frames);
    std::mt19937 random ((unsigned) seed);
    std::uniform_real_distribution<float> value (-0.5f, 0.5f);
    for (int i = 0; i < frames; ++i)
        buffer.setSample (0, i, value (random));

    juce::MemoryBlock block;
    juce::WavAudioFormat wav;
    std::unique_ptr<juce::AudioFormatWriter> writer (
        wav.createWriterFor (new juce::MemoryOutputStream (block, false), 48000.0, 1, 16, {}, 0));
    writer->writeFromAudioSampleBuffer (buffer, 0, frames);
    // The writer has to go before the block is returned: its destruction completes the header and
    // deletes the stream, which trims the block to the bytes written.
    writer.reset();
    return block;
}

class PerrowNativeImportFixture : public benchmark::Fixture
{
public:
    void SetUp (const benchmark::State&) override
    {
        base = juce::File::getSpecialLocation (juce::File::tempDirectory).getNonexistentChildFile ("corvane-msamp-bench", "", false);
        base.getChildFile ("SampleMaps").createDirectory();
        base.getChildFile ("Samples").createDirectory();
        // Held by pointer so that TearDown can end it at a chosen moment, before its folder is
        // deleted.
        settings = std::make_unique<ScopedSettingsBase> (base.getChildFile ("settings"));

        // Four different recordings, each embedded 88 times: the payload is full size
        // while the set-up stays short.
        std::vector<juce::MemoryBlock> recordings;
        for (int i = 0; i < 4; ++i)
            recordings.push_back (makeWav (i + 1));

        std::vector<fmt::RegionRecord> records;
        std::vector<fmt::EmbeddedFile> files;
        for (int i = 0; i < regionCount; ++i)
        {
            // Four consecutive regions share a key: i = 0 to 3 give key 21, and i = 351 gives 21 +
            // 87 = 108.
            const int key = 21 + i / 4;
            const int layer = i % 4;
            fmt::RegionRecord r;
            r.slot = i;
            r.rootKey = r.lowKey = r.highKey = key;
            // Layer 0 covers velocities 0 to 31 and layer 3 covers 96 to 127; region 5, for
            // example, is key 22, layer 1, velocities 32 to 63.
            r.lowVelocity = layer * 32;
            r.highVelocity = layer * 32 + 31;
            r.sampleEnd = frames;
            r.loopMode = 2;
            // The loop starts one second in and ends one second before the end, at frame 432,000,
            // so it stays inside the sample.
            r.loopStart = 48000;
            r.loopEnd = frames - 48000;
            records.push_back (r);

            // Taken by reference because the entry stores a pointer into the recording; a local
            // copy would be gone before the payload is built. The recordings vector must not
            // change until then.
            const auto& wav = recordings[(size_t) layer];
            fmt::EmbeddedFile file;
            file.name = "Piano " + juce::String (key) + " v" + juce::String (layer) + ".wav";
            file.data = wav.getData();
            file.size = wav.getSize();
            files.push_back (file);
        }

        juce::MemoryBlock map, payload;
        juce::String error;
        // The payload name given here has to match the file written to the Samples folder below.
        // Records and files were added in the same order, so slot i belongs to file i.
        fmt::buildMapFile ({}, "Piano.mspl", records, map, error);
        fmt::buildMonolithicFile (files, payload, error);
        msamp = base.getChildFile ("SampleMaps").getChildFile ("Piano.msamp");
        msamp.replaceWithData (map.getData(), map.getSize());
        base.getChildFile ("Samples").getChildFile ("Piano.mspl").replaceWithData (payload.getData(), payload.getSize());
        payloadBytes = (int64_t) payload.getSize();
    }

    void TearDown (const benchmark::State&) override
    {
        // The settings scope was opened on a folder inside base, so it ends while that folder
        // still exists.
        settings.reset();
        base.deleteRecursively();
    }

    juce::File base, msamp;
    int64_t payloadBytes = 0;
    std::unique_ptr<ScopedSettingsBase> settings;
};

BENCHMARK_DEFINE_F (PerrowNativeImportFixture, Import352RegionsOf10Seconds)
(benchmark::State& state)
{
    int samples = 0;

    for (auto _ : state)
    {
        auto result = CorvanePerrowNativeImporter::importFiles ({ msamp }, [] (double)
                                                                { return true; });
        // Kept outside the loop so that the count from the last pass can be reported as a counter.
        samples = result.samples.size();
        if (result.samples.isEmpty())
            state.SkipWithError (result.error.toRawUTF8());
        benchmark::DoNotOptimize (result);
    }

    state.counters["sampleInfos"] = samples;
    state.SetBytesProcessed (state.iterations() * payloadBytes);
}

// A fixed count spares the trial runs the library otherwise makes to choose one, each of which
// would call SetUp and build the whole instrument again.
BENCHMARK_REGISTER_F (PerrowNativeImportFixture, Import352RegionsOf10Seconds)->Unit (benchmark::kMillisecond)->UseRealTime()->Iterations (3);
} // namespace
