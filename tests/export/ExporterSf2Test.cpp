// A bank imported into the map and exported again: FluidSynth plays it as loud as the
// original at every velocity, its 16-bit samples come back bit for bit, and a map too
// large for one SoundFont 2 file fails before anything is rendered.

#include "export/CorvaneExporter.h"
#include "export/CorvaneSf2WriterTestSupport.h"
#include "export/ExportTestSupport.h"
#include "import/CorvaneSf2Importer.h"
#include "import/Sf2BankBuilder.h"
#include "import/SampleMapProjectImport.h"
#include "model/SampleMapRegionConversion.h"
#include "project/CacheTestSupport.h"
#include "support/ImportedBankProject.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <iostream>

namespace
{
using namespace sf2_writer_test;
using fluidsynth_probe::compareVoices;
using fluidsynth_probe::VoiceProbe;

//==============================================================================
// A bank as another editor writes it: one preset, one instrument, one zone on every key
// with root 60, no modulators of its own (so the format's default ones play), the
// sample looped over all its points when `looped`.
juce::File writeOriginalBank (const juce::File& file, const std::vector<int16_t>& points, bool looped)
{
    using namespace sf2_test;
    Bank bank;
    Sample sample;
    sample.name = "Tone";
    sample.data = points;
    if (looped)
        sample.loop = std::make_pair (0u, (uint32_t) points.size());
    bank.samples = { sample };
    sf2_test::Zone zone { keyRange (0, 127) };
    if (looped)
        zone.push_back (sampleModes (1));
    zone.push_back (sampleId (0));
    bank.instruments = { { "Tone", { zone } } };
    bank.presets = { { "Tone", 0, 0, { { instrument (0) } } } };
    const auto bytes = build (bank).bytes;
    file.getParentDirectory().createDirectory();
    file.replaceWithData (bytes.data(), bytes.size());
    return file;
}

// The project the page makes of an imported bank: the import's regions in new layers,
// with SoundFont's velocity response as the page sets it for a map an SF2 file made.
CorvaneProjectDocument::Data projectOfImportedBank (const juce::File& bank)
{
    const auto imported = corvane::sf2_import::importFile (bank);
    EXPECT_TRUE (imported.error.isEmpty()) << imported.error;
    return corvane::test::projectOfImportedSamples (imported.samples, "Song");
}

corvane::export_settings::Settings sf2Only()
{
    corvane::export_settings::Settings settings;
    settings.exportSmp = false;
    settings.exportSf2 = true;
    return settings;
}

juce::File exportBank (const juce::File& target, const CorvaneProjectDocument::Data& data, const corvane::export_settings::Settings& settings)
{
    juce::String error;
    EXPECT_TRUE (CorvaneExporter::exportProject (target, "Song", data, settings, {}, {}, nullptr, error)) << error;
    return target.getChildFile ("Song.sf2");
}

double levelDb (const juce::File& bank, int velocity)
{
    Note note;
    note.velocity = velocity;
    const auto rendered = renderWithFluidSynth (bank, note);
    EXPECT_TRUE (rendered.loaded);
    return 20.0 * std::log10 (std::max (rms (rendered.left, 2205), 1.0e-12));
}

//==============================================================================
// A looped sine of 44 whole periods: the level of a held note as FluidSynth plays the
// original and the exported bank, at the velocities of the soft and loud ends and the
// middle, within 1 dB. A map whose sensitivity was edited plays that sensitivity
// instead, as the preview does: with -30 dB velocity 64 plays 30 x 63 / 127 = 14.9 dB
// below velocity 127, where the bank's own curve gives 40 log10 (127 / 64) = 11.9 dB.
TEST (ExporterSf2RoundTrip, KeepsTheVelocityResponseOfAnImportedBank)
{
    corvane::test::CacheTestSettings cache;
    const auto folder = test_scratch::freshFolder ("velocity");
    const auto original = writeOriginalBank (folder.getChildFile ("Original.sf2"), sine16 (4400, 100, 12000.0), true);
    expectOutsideReadersAccept (original);
    auto data = projectOfImportedBank (original);
    ASSERT_EQ (data.sampleMap.regions.size(), 1);

    const auto exported = exportBank (folder.getChildFile ("Out"), data, sf2Only());
    expectOutsideReadersAccept (exported);

    for (const int velocity : { 1, 31, 64, 95, 127 })
    {
        const auto before = levelDb (original, velocity);
        const auto after = levelDb (exported, velocity);
        EXPECT_NEAR (after, before, 1.0) << "velocity " << velocity;
    }

    // The same map once its sensitivity is edited (-30 dB).
    data.sampleMap.soundFontVelocityResponse = false;
    data.sampleMap.velocitySensitivityDb = -30.0f;
    const auto edited = exportBank (folder.getChildFile ("Edited"), data, sf2Only());
    EXPECT_NEAR (levelDb (original, 64) - levelDb (original, 127), -11.9, 0.3);
    EXPECT_NEAR (levelDb (edited, 64) - levelDb (edited, 127), -14.9, 0.3);
    EXPECT_NEAR (levelDb (edited, 127), levelDb (original, 127), 1.0);
}

// Every 16-bit value, full scale included, imported and exported again at its own rate
// without processing, whatever the rendered files' format and depth.
TEST (ExporterSf2RoundTrip, KeepsSixteenBitSamplesBitForBit)
{
    corvane::test::CacheTestSettings cache;
    const auto folder = test_scratch::freshFolder ("exact");
    std::vector<int16_t> points { -32768, 32767, -32767, 32766, 0, 1, -1 };
    for (int v = -32768; v <= 32767; ++v)
        points.push_back ((int16_t) v);
    const auto original = writeOriginalBank (folder.getChildFile ("Original.sf2"), points, false);
    const auto data = projectOfImportedBank (original);
    ASSERT_EQ (data.sampleMap.regions.size(), 1);

    const struct
    {
        const char* what;
        int audioFileFormat, bitDepth;
    } cases[] = {
        { "WAV 16-bit", 0, 16 },
        { "WAV 24-bit", 0, 24 },
        { "WAV 32-bit", 0, 32 },
        { "AIFF 24-bit", 1, 24 },
        { "FLAC 16-bit", 2, 16 },
        { "FLAC 24-bit", 2, 24 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        auto settings = sf2Only();
        settings.audioFileFormat = c.audioFileFormat;
        settings.bitDepth = c.bitDepth;
        const auto exported = exportBank (folder.getChildFile (juce::String ("Out ") + juce::String (c.audioFileFormat) + " "
                                                               + juce::String (c.bitDepth)),
                                          data, settings);
        const auto bank = parseBank (exported);
        ASSERT_TRUE (bank.ok) << bank.problem;
        const auto headers = sampleHeadersOf (bank);
        ASSERT_GE (headers.size(), 2u);
        ASSERT_EQ (headers[0].end - headers[0].start, (uint32_t) points.size());
        const auto written = pointsOf (bank, headers[0].start, headers[0].end);
        size_t mismatches = 0;
        for (size_t i = 0; i < points.size(); ++i)
            mismatches += written[i] != points[i] ? 1 : 0;
        EXPECT_EQ (mismatches, 0u);
    }
}

//==============================================================================
// A bank that fits the format only because three presets share one instrument: "Grid"
// has a zone for every key at each of 32 velocity steps (4096 zones over eight short
// samples), played by preset 0 as it is, by preset 1 two semitones up and by preset 2
// 3 dB quieter and panned right. The import makes three layers of 4096 regions; one
// instrument a layer would need 3 x (5 + 4096 x 8) = 98319 instrument generators, more
// than the format's 65535. The export writes one bank whose three preset zones select
// one instrument of 5 + 4096 x 8 = 32773 generators, and it plays the voices the
// original's three presets play.
TEST (ExporterSf2RoundTrip, AnInstrumentSharedPastTheGeneratorLimitExportsAsOneBank)
{
    corvane::test::CacheTestSettings cache;
    const auto folder = test_scratch::freshFolder ("shared-grid");
    const auto original = folder.getChildFile ("Grid.sf2");
    {
        using namespace sf2_test;
        Bank bank;
        for (int s = 0; s < 8; ++s)
        {
            Sample sample;
            sample.name = "Grid " + std::to_string (s);
            sample.data = sine16 (64, 8 + s, 3000.0 + 1000.0 * s);
            bank.samples.push_back (sample);
        }
        Instrument grid { "Grid", {} };
        for (int key = 0; key < 128; ++key)
            for (int step = 0; step < 32; ++step)
                grid.zones.push_back ({ keyRange (key, key), velRange (step * 4, step * 4 + 3), sampleId ((key + step) % 8) });
        bank.instruments = { grid };
        bank.presets = { { "Plain", 0, 0, { { instrument (0) } } },
                         { "Up", 1, 0, { { coarseTune (2), instrument (0) } } },
                         { "Soft", 2, 0, { { attenuation (30), pan (100), instrument (0) } } } };
        const auto bytes = build (bank).bytes;
        original.getParentDirectory().createDirectory();
        ASSERT_TRUE (original.replaceWithData (bytes.data(), bytes.size()));
    }

    const auto data = projectOfImportedBank (original);
    ASSERT_EQ (data.sampleMap.regions.size(), 3 * 4096);
    ASSERT_EQ (data.sampleMap.layers.size(), 3);

    const auto exported = exportBank (folder.getChildFile ("Out"), data, sf2Only());
    ASSERT_TRUE (exported.existsAsFile());
    EXPECT_EQ (export_test::entriesBelow (folder.getChildFile ("Out")), juce::StringArray { "Song.sf2" });
    expectOutsideReadersAccept (exported);

    const auto bank = parseBank (exported);
    ASSERT_TRUE (bank.ok) << bank.problem;
    EXPECT_EQ (bank.chunk ("inst").size(), 2u * 22);          // one instrument and the terminal record
    EXPECT_EQ (bank.chunk ("igen").size(), (32773u + 1) * 4); // and the terminal record
    EXPECT_EQ (bank.chunk ("shdr").size(), 9u * 46);          // eight samples and the terminal header
    EXPECT_EQ (bank.chunk ("smpl").size(), 8u * (64 + 46) * 2);

    VoiceProbe before (original), after (exported);
    ASSERT_TRUE (before.loaded()) << before.loadProblem();
    ASSERT_TRUE (after.loaded()) << after.loadProblem();

    for (const int key : { 0, 37, 64, 127 })
        for (const int velocity : { 1, 64, 127 })
        {
            const auto a = before.voicesOfEveryPreset (key, velocity);
            const auto b = after.voicesOfEveryPreset (key, velocity);
            ASSERT_TRUE (a.problem.empty()) << a.problem;
            ASSERT_TRUE (b.problem.empty()) << b.problem;
            EXPECT_EQ (a.voices.size(), 3u) << key << " " << velocity;
            const auto differences = compareVoices ({ -1, -1, key, velocity }, a.voices, b.voices);
            EXPECT_TRUE (differences.empty()) << key << " " << velocity << ": " << differences.front();
        }
}

//==============================================================================
// A map over the format's limits fails at once, with the sentence naming the limit,
// before the export creates its folder or renders a region. The regions of layer Drums
// all play Tick.wav, one key each (key = root = i % 128), so one sample whose pitch is
// the first region's root, 0. Even in the compact form the instrument's global zone
// holds the envelope (5 generators), every zone its key range and sample ID, and a
// zone on another key than 0 its root as well: 5 + 3N - ceil (N / 128) generators, and
// layer Bass 8 more. 24000 regions need 71825, more than the 65535 the format can
// address; 20000 need 59856 and fit. With the layers split, the one layer too large
// alone is named.
TEST (ExporterSf2Limits, FailsBeforeRenderingAMapTooLargeForOneBank)
{
    const auto folder = test_scratch::freshFolder ("limits");
    const auto source = folder.getChildFile ("Sources").getChildFile ("Tick.wav");
    ASSERT_TRUE (export_test::writeWav (source, export_test::constantChannels ({ 0.25f }, 100), 44100));

    CorvaneProjectDocument::Data data;
    data.projectName = "Song";
    data.sampleMap.layers.add (import_test::layer (1, "Drums"));
    data.sampleMap.layers.add (import_test::layer (2, "Bass"));
    for (int i = 0; i < 24000; ++i)
        data.sampleMap.regions.add (export_test::regionFor (source, i % 128, 1));
    data.sampleMap.regions.add (export_test::regionFor (source, 36, 2));

    const struct
    {
        const char* what;
        bool split;
        juce::String expected;
    } cases[] = {
        { "one bank", false, CorvaneSf2Writer::tooManyZonesError },
        { "one bank a layer", true, CorvaneSf2Writer::describeLimit (CorvaneSf2Writer::Limit::zones, "Drums") },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        auto settings = sf2Only(); // the rendered files would go into a temporary folder
        settings.exportLayersAsSeparateSfzSf2 = c.split;
        const auto target = folder.getChildFile (c.split ? "Split" : "Whole");
        std::atomic<int> progressCalls { 0 };
        juce::String error;
        const auto started = std::chrono::steady_clock::now();
        EXPECT_FALSE (CorvaneExporter::exportProject (
            target, "Song", data, settings, {}, [&] (double)
            {
                                                          ++progressCalls;
                                                          return true; },
            nullptr, error));
        const auto seconds = std::chrono::duration<double> (std::chrono::steady_clock::now() - started).count();
        EXPECT_EQ (error, c.expected);
        EXPECT_EQ (progressCalls.load(), 0) << "the render started";
        EXPECT_FALSE (target.exists()) << "the export created its folder";
        std::cout << c.what << ": refused in " << seconds << " s\n";
    }

    // Without the SF2 file the same map is no concern of these limits.
    auto sfzOnly = sf2Only();
    sfzOnly.exportSf2 = false;
    sfzOnly.exportSfz = true;
    EXPECT_TRUE (CorvaneExporter::findSf2LimitRefusal ("Song", data, CorvaneExporter::buildExportRegions (data), sfzOnly).isEmpty());

    // 20000 regions fit.
    data.sampleMap.regions.removeRange (20000, 4000);
    ASSERT_EQ (data.sampleMap.regions.size(), 20001);
    EXPECT_TRUE (CorvaneExporter::findSf2LimitRefusal ("Song", data, CorvaneExporter::buildExportRegions (data), sf2Only()).isEmpty());
}
} // namespace
