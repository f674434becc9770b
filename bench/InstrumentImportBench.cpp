// Importing an instrument into the Sample Map page as the File menu's import does it,
// from the command to the painted map (the job run inline, without the progress
// window): the importer reads the file (for SF2 it also
// writes every sample into the imported-audio cache), the samples become layers and
// regions of an empty page (no question), the sampler's map is published and the
// whole page, canvas included, is painted once at 1500 x 1006 into a software image.
//   - an SF2 of 10 instruments of 100 zones (1,000 zones, 1,000 samples of 10,000 frames);
//   - an SFZ of 16 velocity groups of 125 one-key regions (2,000 regions) over 250 WAV
//     files of 10,000 frames (each file read once and shared by its regions).

#include "../tests/import/Sf2BankBuilder.h"

#include "app/CorvaneProjectSettingsWiring.h"
#include "app/CorvaneSettingsPaths.h"
#include "project/CorvaneProjectSettingsAccess.h"
#include "samplemap/SampleMapView.h"

#include <benchmark/benchmark.h>

#include <random>

namespace
{
constexpr int sampleFrames = 10000;

std::vector<uint8_t> buildBank()
{
    using namespace sf2_test;
    std::mt19937 random (20261213);
    std::uniform_int_distribution<int> value (-20000, 20000);

    Bank bank;
    for (int i = 0; i < 10; ++i)
    {
        Instrument inst { "Instrument " + std::to_string (i), {} };
        for (int z = 0; z < 100; ++z)
        {
            Sample sample;
            sample.name = "I" + std::to_string (i) + " Z" + std::to_string (z);
            sample.data.resize (sampleFrames);
            for (auto& v : sample.data)
                v = (int16_t) value (random);
            sample.originalPitch = (uint8_t) (z + 14);
            sample.loop = std::make_pair (1000u, (uint32_t) sampleFrames - 1000);
            const int index = (int) bank.samples.size();
            bank.samples.push_back (std::move (sample));
            inst.zones.push_back ({ keyRange (z + 14, z + 14), velRange (1, 127), sampleModes (1), sampleId (index) });
        }
        bank.instruments.push_back (std::move (inst));
        bank.presets.push_back ({ "Preset " + std::to_string (i), (uint16_t) i, 0, { { instrument (i) } } });
    }
    return build (bank).bytes;
}

// A 16-bit mono WAV of noise.
void writeWav (const juce::File& file, std::mt19937& random)
{
    std::uniform_real_distribution<float> value (-0.5f, 0.5f);
    juce::AudioBuffer<float> buffer (1, sampleFrames);
    for (int i = 0; i < sampleFrames; ++i)
        buffer.setSample (0, i, value (random));

    juce::WavAudioFormat wav;
    std::unique_ptr<juce::OutputStream> stream (file.createOutputStream());
    std::unique_ptr<juce::AudioFormatWriter> writer (wav.createWriterFor (stream.get(), 44100, 1, 16, {}, 0));
    if (writer == nullptr)
        return;
    stream.release(); // the writer owns it now
    writer->writeFromAudioSampleBuffer (buffer, 0, sampleFrames);
}

juce::File writeInstrument (const juce::File& folder)
{
    std::mt19937 random (20261214);
    const auto samples = folder.getChildFile ("samples");
    samples.createDirectory();
    for (int i = 0; i < 250; ++i)
        writeWav (samples.getChildFile ("s" + juce::String (i) + ".wav"), random);

    juce::String text;
    for (int group = 0; group < 16; ++group)
    {
        text << "<group> group_label=\"Velocity " << (group + 1) << "\" lovel=" << group * 8 << " hivel=" << group * 8 + 7 << "\n";
        for (int region = 0; region < 125; ++region)
            text << "<region> sample=samples/s" << (group * 125 + region) % 250 << ".wav key=" << region << "\n";
    }
    const auto sfz = folder.getChildFile ("Large.sfz");
    sfz.replaceWithText (text);
    return sfz;
}

class InstrumentImportFixture : public benchmark::Fixture
{
public:
    void SetUp (const benchmark::State&) override
    {
        base = juce::File::getSpecialLocation (juce::File::tempDirectory).getNonexistentChildFile ("corvane-import-bench", "", false);
        base.createDirectory();
        redirect = std::make_unique<corvane::settings_paths::ScopedBaseDirectoryOverride> (base);
        corvane::settings_wiring::installProjectSettingsAccess();

        const auto bytes = buildBank();
        sf2File = base.getChildFile ("Large.sf2");
        sf2File.replaceWithData (bytes.data(), bytes.size());
        sfzFile = writeInstrument (base);
    }

    void TearDown (const benchmark::State&) override
    {
        corvane::project_settings_access::install ({});
        redirect.reset();
        base.deleteRecursively();
    }

    // Imports into a fresh page (made outside the timing) and paints it once.
    template <typename Import>
    void run (benchmark::State& state, Import import)
    {
        int regions = 0;
        juce::Image image (juce::Image::ARGB, 1500, 1006, true, juce::SoftwareImageType());

        for (auto _ : state)
        {
            state.PauseTiming();
            auto page = std::make_unique<SampleMapView>();
            page->setBounds (0, 0, 1500, 1006);
            page->showMessage = [&state] (const juce::String& title, const juce::String& message)
            {
                state.SkipWithError ((title + ": " + message).toRawUTF8());
            };
            state.ResumeTiming();

            if (! import (*page))
                state.SkipWithError ("the import failed");
            juce::Graphics g (image);
            page->paintEntireComponent (g, false);
            regions = page->getRegions().size();

            state.PauseTiming();
            page.reset();
            state.ResumeTiming();
        }

        state.counters["regions"] = regions;
    }

    juce::File base, sf2File, sfzFile;
    std::unique_ptr<corvane::settings_paths::ScopedBaseDirectoryOverride> redirect;
};

// The page's import with its job run inline (the progress window left out, its
// reports answered), so the measure is the importer and the page's work; true when
// samples were handed on.
template <typename Import>
bool importInline (SampleMapView& page, Import import)
{
    page.getInstrumentImports().instrumentImportLauncher = [] (const juce::String&, SampleMapInstrumentImportController::Job job,
                                                               SampleMapInstrumentImportController::Completion completion)
    { completion (job ([] (double)
                       { return true; })); };
    bool imported = false;
    import ([&imported] (bool done) { imported = done;
});
return imported;
}

BENCHMARK_DEFINE_F (InstrumentImportFixture, Sf2OfAThousandZonesIntoThePage)
(benchmark::State& state)
{
    run (state, [this] (SampleMapView& page)
         { return importInline (page, [&] (auto finished)
                                { page.getInstrumentImports().importSf2File (sf2File, finished); }); });
}

BENCHMARK_DEFINE_F (InstrumentImportFixture, SfzOfTwoThousandRegionsIntoThePage)
(benchmark::State& state)
{
    run (state, [this] (SampleMapView& page)
         { return importInline (page, [&] (auto finished)
                                { page.getInstrumentImports().importSfzFile (sfzFile, finished); }); });
}

BENCHMARK_REGISTER_F (InstrumentImportFixture, Sf2OfAThousandZonesIntoThePage)->Unit (benchmark::kMillisecond)->UseRealTime();
BENCHMARK_REGISTER_F (InstrumentImportFixture, SfzOfTwoThousandRegionsIntoThePage)->Unit (benchmark::kMillisecond)->UseRealTime();
} // namespace
