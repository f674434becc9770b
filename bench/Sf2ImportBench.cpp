#include "BenchSettingsBase.h"
#include "../tests/import/Sf2BankBuilder.h"

#include "app/CorvaneProjectSettingsWiring.h"
#include "app/CorvaneSettingsPaths.h"
#include "import/CorvaneSf2Importer.h"
#include "project/CorvaneProjectSettingsAccess.h"

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <memory>
#include <random>
#include <vector>

namespace
{
// A large bank as sample libraries ship them: 10 presets of one instrument each, 100
// zones an instrument (80 mono zones and 10 linked stereo pairs), 1000 zones and 1000
// samples of 55,000 frames: 110 MB of sample data. Its import writes 900 24-bit WAV
// files (165 MB) into the cache and reads back their headers.
std::vector<uint8_t> buildLargeBank()
{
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

    return build (bank).bytes;
}

// A General MIDI drum section: 8 kit instruments of 60 one-key zones (480 samples of
// 4,000 frames), reached by 48 kit presets, two instruments each. Most presets reach
// an instrument alike; every fourth adds 60 cB of attenuation, so half the instruments
// are played two ways: 5,760 zones reached, 720 regions in 12 layers once shared.
std::vector<uint8_t> buildSharedInstrumentBank()
{
    using namespace sf2_test;
    constexpr int instruments = 8;
    constexpr int zones = 60;
    constexpr int presets = 48;
    std::mt19937 random (20240612);
    std::uniform_int_distribution<int> value (-20000, 20000);

    Bank bank;
    for (int i = 0; i < instruments; ++i)
    {
        Instrument inst { "Kit Part " + std::to_string (i), {} };

        for (int z = 0; z < zones; ++z)
        {
            const int sampleIndex = (int) bank.samples.size();
            Sample sample;
            sample.name = "K" + std::to_string (i) + " Z" + std::to_string (z);
            sample.data.resize (4000);
            for (auto& v : sample.data)
                v = (int16_t) value (random);
            bank.samples.push_back (std::move (sample));
            inst.zones.push_back ({ keyRange (27 + z, 27 + z), pan ((z % 5 - 2) * 100), sampleId (sampleIndex) });
        }

        bank.instruments.push_back (std::move (inst));
    }

    for (int p = 0; p < presets; ++p)
    {
        Preset preset { "Kit " + std::to_string (p), (uint16_t) p, 128, {} };
        for (const int i : { p % instruments, (p + 1) % instruments })
        {
            if (p % 4 == 3)
                preset.zones.push_back ({ attenuation (60), instrument (i) });
            else
                preset.zones.push_back ({ instrument (i) });
        }
        bank.presets.push_back (std::move (preset));
    }

    return build (bank).bytes;
}

class Sf2ImportFixture : public benchmark::Fixture
{
public:
    void SetUp (const benchmark::State&) override { setUpWith (buildLargeBank()); }

    void setUpWith (const std::vector<uint8_t>& bytes)
    {
        base = juce::File::getSpecialLocation (juce::File::tempDirectory)
                   .getNonexistentChildFile ("corvane-sf2-bench", "", false);
        base.createDirectory();
        settings = std::make_unique<ScopedSettingsBase> (base);

        bankBytes = (int64_t) bytes.size();
        bankFile = base.getChildFile ("Large.sf2");
        bankFile.replaceWithData (bytes.data(), bytes.size());
    }

    void TearDown (const benchmark::State&) override
    {
        settings.reset();
        base.deleteRecursively();
    }

    // withProgress: as the page runs it, a progress function that counts its reports
    // and never cancels.
    void runImports (benchmark::State& state, bool withProgress = false)
    {
        int samples = 0;
        std::size_t audioBytes = 0;
        int reports = 0;
        const corvane::import_progress::Progress progress = [&reports] (double)
        { return ++reports > 0; };

        for (auto _ : state)
        {
            auto result = corvane::sf2_import::importFile (bankFile, withProgress ? progress : corvane::import_progress::Progress {});
            samples = result.samples.size();
            audioBytes = result.peakAudioBytes;
            if (result.error.isNotEmpty())
                state.SkipWithError (result.error.toRawUTF8());
            benchmark::DoNotOptimize (result);
        }

        state.counters["sampleInfos"] = samples;
        state.counters["peakAudioBytes"] = (double) audioBytes;
        if (withProgress)
            state.counters["reports"] = benchmark::Counter (reports, benchmark::Counter::kAvgIterations);
        state.SetBytesProcessed (state.iterations() * bankBytes);
    }

    juce::File base;
    juce::File bankFile;
    int64_t bankBytes = 0;
    std::unique_ptr<ScopedSettingsBase> settings;
};

BENCHMARK_DEFINE_F (Sf2ImportFixture, ImportLargeBank)
(benchmark::State& state)
{
    runImports (state);
}

BENCHMARK_REGISTER_F (Sf2ImportFixture, ImportLargeBank)->Unit (benchmark::kMillisecond)->UseRealTime();

BENCHMARK_DEFINE_F (Sf2ImportFixture, ImportLargeBankWithProgress)
(benchmark::State& state)
{
    runImports (state, true);
}

BENCHMARK_REGISTER_F (Sf2ImportFixture, ImportLargeBankWithProgress)->Unit (benchmark::kMillisecond)->UseRealTime();

class Sf2SharedInstrumentImportFixture : public Sf2ImportFixture
{
public:
    void SetUp (const benchmark::State&) override { setUpWith (buildSharedInstrumentBank()); }
};

BENCHMARK_DEFINE_F (Sf2SharedInstrumentImportFixture, ImportSharedInstrumentBank)
(benchmark::State& state)
{
    runImports (state);
}

BENCHMARK_REGISTER_F (Sf2SharedInstrumentImportFixture, ImportSharedInstrumentBank)->Unit (benchmark::kMillisecond)->UseRealTime();

// Two runs on demand, for measuring one whole import from outside the process (time
// and peak memory, beside another program converting the same bank):
//   CORVANE_SF2_WRITE_BANK=<file> corvane_bench --benchmark_filter=Sf2WriteLargeBank
//     writes the large bank above to <file>;
//   CORVANE_SF2_IMPORT_BANK=<file> CORVANE_SF2_SETTINGS_BASE=<empty folder>
//   corvane_bench --benchmark_filter=Sf2ImportBankFile
//     imports <file> once, its cache under <folder> (left there for the caller).
// Without the variables neither is registered.
juce::File fileFromEnvironment (const char* name)
{
    const auto* value = std::getenv (name);
    return value != nullptr && juce::File::isAbsolutePath (value) ? juce::File (value) : juce::File();
}

const bool onDemandRegistered = []
{
    if (const auto target = fileFromEnvironment ("CORVANE_SF2_WRITE_BANK"); target != juce::File())
    {
        benchmark::RegisterBenchmark ("Sf2WriteLargeBank", [target] (benchmark::State& state)
                                      {
            for (auto _ : state)
            {
                const auto bytes = buildLargeBank();
                if (! target.replaceWithData (bytes.data(), bytes.size()))
                    state.SkipWithError ("The bank could not be written.");
            } })
            ->Iterations (1)
            ->Unit (benchmark::kMillisecond);
    }

    const auto bank = fileFromEnvironment ("CORVANE_SF2_IMPORT_BANK");
    const auto settingsBase = fileFromEnvironment ("CORVANE_SF2_SETTINGS_BASE");

    if (bank != juce::File() && settingsBase != juce::File())
    {
        benchmark::RegisterBenchmark ("Sf2ImportBankFile", [bank, settingsBase] (benchmark::State& state)
                                      {
            settingsBase.createDirectory();
            ScopedSettingsBase settings (settingsBase);
            int samples = 0;
            std::size_t audioBytes = 0;

            for (auto _ : state)
            {
                auto result = corvane::sf2_import::importFile (bank);
                samples = result.samples.size();
                audioBytes = result.peakAudioBytes;
                if (result.error.isNotEmpty())
                    state.SkipWithError (result.error.toRawUTF8());
                benchmark::DoNotOptimize (result);
            }

            state.counters["sampleInfos"] = samples;
            state.counters["peakAudioBytes"] = (double) audioBytes; })
            ->Iterations (1)
            ->Unit (benchmark::kMillisecond)
            ->UseRealTime();
    }

    return true;
}();
} // namespace
