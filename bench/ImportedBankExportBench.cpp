// A General MIDI bank imported into the map and exported again, as the page does it:
// FluidR3_GM (148 MB, 1,418 samples, about 17,000 zones) read by the SoundFont 2
// importer into a project, then exported without processing (each file's own rate,
// 16-bit WAV) once as SFZ with its samples and once as SoundFont 2 files alone.
// A third export writes the SoundFont 2 bank of the map with every region 6 dB above
// 0 dB, so that each sample of the bank is a raised copy of its source (a copy per
// sample and gain, made as the bank is written).
// Counters: seconds (one import or one whole export), regions, files and MB (10^6
// bytes) the export leaves in its folder, outputToBank (those bytes over the bank's
// size), peakGrowth_MB (how far the process's resident memory rose, in 10^6 bytes,
// above what it held before the export, at the export's peak) and peak_MB (the
// process's resident memory at that peak, the imported map included); both -1 where
// the system can't say. The SoundFont 2 export writes the whole map as one bank: each sample
// once, layers that play one instrument alike as one instrument, and the compact form
// of the preset data where the plain one would need more zones and generators than
// the format can address.
//
// CORVANE_BENCH_EXPORT_BANK names another bank (the brief run with the tests uses the
// small TimGM6mb); without the bank each benchmark says it skipped. The imported-audio
// cache and the exports live in a temporary folder of this process
// ("corvane-bench-imported-bank-<process id>"), removed at exit.

#include "../tests/support/ImportedBankProject.h"
#include "../tests/support/ProcessMemory.h"
#include "app/CorvaneProjectSettingsWiring.h"
#include "app/CorvaneSettingsPaths.h"
#include "export/CorvaneExporter.h"
#include "import/CorvaneSf2Importer.h"
#include "project/CorvaneProjectSettingsAccess.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdlib>
#include <memory>

#include <unistd.h>

namespace
{
juce::File bankFile()
{
    if (const char* text = std::getenv ("CORVANE_BENCH_EXPORT_BANK"); text != nullptr && juce::File::isAbsolutePath (text))
        return juce::File (text);

    return juce::File ("/usr/share/sounds/sf2/FluidR3_GM.sf2");
}

struct FilesAndBytes
{
    int files = 0;
    int64_t bytes = 0;
};

FilesAndBytes filesBelow (const juce::File& folder)
{
    FilesAndBytes total;

    for (const auto& entry : juce::RangedDirectoryIterator (folder, true, "*", juce::File::findFiles))
    {
        ++total.files;
        total.bytes += entry.getFileSize();
    }

    return total;
}

// The settings (and so the imported-audio cache) in the benchmark's own folder.
struct ImportedBank
{
    juce::File folder = juce::File::getSpecialLocation (juce::File::tempDirectory)
                            .getChildFile ("corvane-bench-imported-bank-" + juce::String ((int) ::getpid()));
    std::unique_ptr<corvane::settings_paths::ScopedBaseDirectoryOverride> redirect;
    juce::File bank = bankFile();
    CorvaneProjectDocument::Data data;
    juce::String error;
    double importSeconds = 0.0;

    ImportedBank()
    {
        folder.deleteRecursively();
        folder.getChildFile ("settings").createDirectory();
        redirect = std::make_unique<corvane::settings_paths::ScopedBaseDirectoryOverride> (folder.getChildFile ("settings"));
        corvane::settings_wiring::installProjectSettingsAccess();

        if (! bank.existsAsFile())
        {
            error = bank.getFullPathName() + " is not installed.";
            return;
        }

        const auto start = juce::Time::getMillisecondCounterHiRes();
        const auto imported = corvane::sf2_import::importFile (bank);
        importSeconds = (juce::Time::getMillisecondCounterHiRes() - start) / 1000.0;

        if (imported.samples.isEmpty())
        {
            error = imported.error.isNotEmpty() ? imported.error : juce::String ("The bank gave no samples.");
            return;
        }

        data = corvane::test::projectOfImportedSamples (imported.samples, bank.getFileNameWithoutExtension());
    }

    ~ImportedBank()
    {
        corvane::project_settings_access::install ({});
        redirect.reset();
        folder.deleteRecursively();
    }
};

ImportedBank& importedBank()
{
    static ImportedBank bank;
    return bank;
}

// The gain of every region in the raised export.
constexpr int raisedRegionDb = 6;

// The imported map with every region at raisedRegionDb.
const CorvaneProjectDocument::Data& raisedMap()
{
    static const auto raised = []
    {
        auto data = importedBank().data;

        for (auto& region : data.sampleMap.regions)
            region.volume = raisedRegionDb;

        return data;
    }();
    return raised;
}

void runExports (benchmark::State& state, bool sfz, bool raised = false)
{
    auto& p = importedBank();

    if (p.error.isNotEmpty())
    {
        state.SkipWithError (p.error.toRawUTF8());
        return;
    }

    const auto& data = raised ? raisedMap() : p.data;
    const auto target = p.folder.getChildFile (sfz ? "sfz" : raised ? "sf2-raised"
                                                                    : "sf2");
    const auto settings = corvane::test::unprocessedExport (sfz);
    FilesAndBytes written;
    double seconds = 0.0;
    long peakGrowthKb = 0, highestPeakKb = 0;
    bool peakKnown = true;

    for (auto _ : state)
    {
        state.PauseTiming();
        target.deleteRecursively();
        const long beforeKb = process_memory::currentKb();
        peakKnown = peakKnown && process_memory::resetPeak();
        state.ResumeTiming();

        const auto start = juce::Time::getMillisecondCounterHiRes();
        juce::String error;
        bool cancelled = false;

        if (! CorvaneExporter::exportProject (target, {}, data, settings, {}, {}, &cancelled, error))
        {
            state.SkipWithError (error.toRawUTF8());
            return;
        }

        seconds += (juce::Time::getMillisecondCounterHiRes() - start) / 1000.0;
        state.PauseTiming();
        const auto peakKb = process_memory::peakKb();
        peakKnown = peakKnown && peakKb.has_value() && beforeKb > 0;
        peakGrowthKb = std::max (peakGrowthKb, peakKb.value_or (0) - beforeKb);
        highestPeakKb = std::max (highestPeakKb, peakKb.value_or (0));
        written = filesBelow (target);
        state.ResumeTiming();
    }

    state.counters["seconds"] = seconds / (double) state.iterations();
    state.counters["importSeconds"] = p.importSeconds;
    state.counters["regions"] = (double) p.data.sampleMap.regions.size();
    state.counters["files"] = (double) written.files;
    state.counters["MB"] = (double) written.bytes / 1.0e6;
    state.counters["outputToBank"] = (double) written.bytes / (double) std::max<int64_t> (p.bank.getSize(), 1);
    state.counters["peakGrowth_MB"] = peakKnown ? (double) peakGrowthKb * 1024.0 / 1.0e6 : -1.0;
    state.counters["peak_MB"] = peakKnown ? (double) highestPeakKb * 1024.0 / 1.0e6 : -1.0;
}
} // namespace

static void BM_ImportedBankExportSfzAndSamples (benchmark::State& state)
{
    runExports (state, true);
}

static void BM_ImportedBankExportSf2 (benchmark::State& state)
{
    runExports (state, false);
}

static void BM_ImportedBankExportSf2RaisedRegions (benchmark::State& state)
{
    runExports (state, false, true);
}

BENCHMARK (BM_ImportedBankExportSfzAndSamples)->Unit (benchmark::kMillisecond)->UseRealTime();
BENCHMARK (BM_ImportedBankExportSf2)->Unit (benchmark::kMillisecond)->UseRealTime();
BENCHMARK (BM_ImportedBankExportSf2RaisedRegions)->Unit (benchmark::kMillisecond)->UseRealTime();
