#include "../tests/import/Sf2BankBuilder.h"

#include "app/CorvaneProjectSettingsWiring.h"
#include "app/CorvaneSettingsPaths.h"
#include "import/CorvaneSf2Importer.h"
#include "project/CorvaneProjectSettingsAccess.h"

#include <benchmark/benchmark.h>

#include <memory>
#include <random>

namespace
{
// A large bank as sample libraries ship them: 10 presets of one instrument each, 100
// zones an instrument (80 mono zones and 10 linked stereo pairs), 1000 zones and 1000
// samples of 55,000 frames: 110 MB of sample data. The import writes 900 24-bit WAV
// files (165 MB) into the cache under a temporary settings folder and reads them back.
class Sf2ImportFixture : public benchmark::Fixture
{
public:
    void SetUp (const benchmark::State&) override
    {
        base = juce::File::getSpecialLocation (juce::File::tempDirectory)
                   .getNonexistentChildFile ("corvane-sf2-bench", "", false);
        base.createDirectory();
        redirect = std::make_unique<corvane::settings_paths::ScopedBaseDirectoryOverride> (base);
        corvane::settings_wiring::installProjectSettingsAccess();

        using namespace sf2_test;
        constexpr int instruments = 10;
        constexpr int frames = 55000;
        std::mt19937 random (20240611);
        std::uniform_int_distribution<int> value (-20000, 20000);

        Bank bank;
        for (int i = 0; i < instruments; ++i)
        {
            Instrument inst { "Instrument " + std::to_string (i), {} };

            for (int z = 0; z < 100; ++z)
            {
                const int sampleIndex = (int) bank.samples.size();
                Sample sample;
                sample.name = "I" + std::to_string (i) + " Z" + std::to_string (z);
                sample.data.resize (frames);
                for (auto& v : sample.data)
                    v = (int16_t) value (random);
                sample.originalPitch = (uint8_t) (z + 14);
                sample.loop = std::make_pair (1000u, (uint32_t) frames - 1000);

                // The last 20 zones are 10 left/right pairs.
                if (z >= 80)
                {
                    const bool left = z % 2 == 0;
                    sample.type = left ? leftSample : rightSample;
                    sample.link = (uint16_t) (left ? sampleIndex + 1 : sampleIndex - 1);
                }

                bank.samples.push_back (std::move (sample));
                const int key = z < 80 ? z + 14 : 94 + (z - 80) / 2;
                inst.zones.push_back ({ keyRange (key, key), velRange (1, 127), pan (z < 80 ? 0 : (z % 2 == 0 ? -500 : 500)),
                                              sampleModes (1), sampleId (sampleIndex) });
            }

            bank.instruments.push_back (std::move (inst));
            bank.presets.push_back ({ "Preset " + std::to_string (i), (uint16_t) i, 0, { { instrument (i) } } });
        }

        const auto built = build (bank);
        bankBytes = (int64_t) built.bytes.size();
        bankFile = base.getChildFile ("Large.sf2");
        bankFile.replaceWithData (built.bytes.data(), built.bytes.size());
    }

    void TearDown (const benchmark::State&) override
    {
        corvane::project_settings_access::install ({});
        redirect.reset();
        base.deleteRecursively();
    }

    juce::File base;
    juce::File bankFile;
    int64_t bankBytes = 0;
    std::unique_ptr<corvane::settings_paths::ScopedBaseDirectoryOverride> redirect;
};

BENCHMARK_DEFINE_F (Sf2ImportFixture, ImportLargeBank) (benchmark::State& state)
{
    int samples = 0;

    for (auto _ : state)
    {
        auto result = corvane::sf2_import::importFile (bankFile);
        samples = result.samples.size();
        if (result.error.isNotEmpty())
            state.SkipWithError (result.error.toRawUTF8());
        benchmark::DoNotOptimize (result);
    }

    state.counters["sampleInfos"] = samples;
    state.SetBytesProcessed (state.iterations() * bankBytes);
}

BENCHMARK_REGISTER_F (Sf2ImportFixture, ImportLargeBank)->Unit (benchmark::kMillisecond)->UseRealTime();
} // namespace
