// The level of a SoundFont 2 bank's zones through an import and an export, as
// FluidSynth plays the original bank and the exported one. FluidSynth, like the sound
// cards the format was made for and the other common players, plays a zone's
// initialAttenuation (preset and instrument amounts summed) at 0.4 of its centibels:
// 150 cB play 6 dB down. The region's volume holds that level in whole dB, down to
// -60 dB (1500 cB), so both banks play within half a dB of each other, and so does the
// map's SFZ export. A sum below 0 FluidSynth plays louder by 0.4 of it (measured:
// -5 dB plays 2 dB louder, -20 dB 8 dB), as far as its velocity and volume attenuation
// leave room: the region keeps that gain up to the map's +12 dB, and the export renders
// it into the sample. Where the volume can't hold the level (beyond 60 dB down, or a
// gain past +12 dB), the import's warnings say so with the number of zones.

#include "TestScratchFolder.h"
#include "export/CorvaneExporter.h"
#include "import/CorvaneSf2Importer.h"
#include "import/Sf2BankBuilder.h"
#include "project/CacheTestSupport.h"
#include "export/ExportTestSupport.h"
#include "import/CorvaneSfzImporter.h"
#include "support/FluidSynthVoiceProbe.h"
#include "support/ImportedBankProject.h"

#include <fluidsynth.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

namespace
{
using namespace sf2_test;

constexpr int rate = 44100;

// A held tone: one second of a 441 Hz sine at a quarter of full scale (room for 12 dB
// of gain), looped over its second half (whole periods), so that a note sounds at one
// level for as long as it is held.
Sample heldSine()
{
    Sample s;
    s.name = "Sine";
    s.data.resize (rate);
    for (size_t i = 0; i < s.data.size(); ++i)
        s.data[i] = (int16_t) std::lround (8192.0 * std::sin (2.0 * juce::MathConstants<double>::pi * 441.0 * (double) i / rate));
    s.loop = std::make_pair ((uint32_t) rate / 2, (uint32_t) rate);
    return s;
}

Bank bankWith (int presetAttenuation, int instrumentAttenuation)
{
    Bank bank;
    bank.samples = { heldSine() };
    bank.instruments = { { "Tone", { { attenuation (instrumentAttenuation), sampleModes (1), sampleId (0) } } } };
    bank.presets = { { "Tone", 0, 0, { { attenuation (presetAttenuation), instrument (0) } } } };
    return bank;
}

// The level in dB (RMS, both channels) of key 60 held at `velocity`, from 0.2 s to
// 0.5 s, as FluidSynth plays the bank's preset 0:0; -inf when silent or not loaded.
double fluidSynthLevel (const juce::File& bank, int velocity)
{
    for (const auto level : { FLUID_PANIC, FLUID_ERR, FLUID_WARN, FLUID_INFO, FLUID_DBG })
        fluid_set_log_function (level, nullptr, nullptr);
    auto* settings = new_fluid_settings();
    fluid_settings_setnum (settings, "synth.sample-rate", rate);
    fluid_settings_setint (settings, "synth.reverb.active", 0);
    fluid_settings_setint (settings, "synth.chorus.active", 0);
    auto* synth = new_fluid_synth (settings);
    const int font = fluid_synth_sfload (synth, bank.getFullPathName().toRawUTF8(), 1);
    double power = 0.0;

    if (font != FLUID_FAILED && fluid_synth_program_select (synth, 0, font, 0, 0) == FLUID_OK)
    {
        fluid_synth_noteon (synth, 0, 60, velocity);
        std::vector<float> left (rate / 2), right (rate / 2);
        fluid_synth_write_float (synth, rate / 2, left.data(), 0, 1, right.data(), 0, 1);
        for (size_t i = rate / 5; i < left.size(); ++i)
            power += (double) left[i] * left[i] + (double) right[i] * right[i];
        power /= (double) (left.size() - rate / 5);
    }

    delete_fluid_synth (synth);
    delete_fluid_settings (settings);
    return 10.0 * std::log10 (power);
}

struct RoundTrip
{
    corvane::sf2_import::Result imported;
    juce::File original, exported;
    juce::String error;
};

RoundTrip importAndExport (const Bank& bank, const juce::File& folder)
{
    RoundTrip trip;
    folder.createDirectory();
    const auto bytes = build (bank).bytes;
    trip.original = folder.getChildFile ("Original.sf2");
    trip.original.replaceWithData (bytes.data(), bytes.size());
    trip.imported = corvane::sf2_import::importFile (trip.original);

    if (trip.imported.samples.isEmpty())
    {
        trip.error = trip.imported.error;
        return trip;
    }

    const auto target = folder.getChildFile ("export");
    if (! CorvaneExporter::exportProject (target, "Level", corvane::test::projectOfImportedSamples (trip.imported.samples, "Level"),
                                          corvane::test::unprocessedExport (false), {}, {}, nullptr, trip.error))
        return trip;

    trip.exported = target.getChildFile ("Level.sf2");
    return trip;
}
} // namespace

// Amounts in centibels; the expected sentences follow the sums worked by hand.
TEST (Sf2AttenuationRoundTrip, LevelsAreKeptWhereTheVolumeHoldsThemAndNamedWhereNot)
{
    corvane::test::CacheTestSettings cache;
    const auto folder = test_scratch::freshFolder ("banks");

    const struct
    {
        const char* name;
        int preset, instrument;
        juce::String warnings; // empty: the level is kept
        int volume;            // the region's, in dB: 0.4 of the sum, / -10
    } cases[] = {
        { "no attenuation", 0, 0, {}, 0 },
        { "a negative preset amount over a positive instrument one", -100, 300, {}, -8 }, // 200 cB
        { "a preset amount that brings the sum to 0", -250, 250, {}, 0 },                 // 0 cB
        { "60 cB, played 2.4 dB down", 0, 60, {}, -2 },
        { "150 cB, played 6 dB down", 150, 0, {}, -6 },
        { "900 cB, played 36 dB down", 0, 900, {}, -36 },
        { "1500 cB, the 60 dB the volume holds", 500, 1000, {}, -60 },
        { "a small negative sum", 0, -50, {}, 2 },         // -50 cB
        { "a negative sum", -300, 100, {}, 8 },            // -200 cB
        { "a negative sum past the map's +12 dB", -400, 0, // -400 cB
          "1 zone sums its initialAttenuation to below 0 cB (down to -400 cB), which FluidSynth plays up to 16 dB louder; "
          "the sample map holds 12 dB of that.",
          12 },
        { "2250 cB, played 90 dB down", 1000, 1250,
          "1 zone sums its initialAttenuation to more than 1500 cB (up to 2250 cB), which FluidSynth plays up to 90 dB down; "
          "the sample map plays it at -60 dB, up to 30 dB louder.",
          -60 },
        { "beyond FluidSynth's 144 dB", 2000, 2000, // 4000 cB, played 160 dB down, limited to 144
          "1 zone sums its initialAttenuation to more than 1500 cB (up to 4000 cB), which FluidSynth plays up to 144 dB down; "
          "the sample map plays it at -60 dB, up to 84 dB louder.",
          -60 },
    };

    // The level of the tone at 0 dB, for each velocity.
    const auto unattenuated = importAndExport (bankWith (0, 0), folder.getChildFile ("reference"));
    ASSERT_TRUE (unattenuated.original.existsAsFile());

    int index = 0;
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        const auto trip = importAndExport (bankWith (c.preset, c.instrument), folder.getChildFile (juce::String (index++)));
        ASSERT_TRUE (trip.exported.existsAsFile()) << trip.error;
        EXPECT_EQ (trip.imported.warnings, c.warnings);
        ASSERT_EQ (trip.imported.samples.size(), 1);
        EXPECT_EQ (std::clamp (trip.imported.samples[0].volume.value_or (0), -60, 12), c.volume);
        const int sum = c.preset + c.instrument;

        for (const int velocity : { 127, 90, 40 })
        {
            SCOPED_TRACE ("velocity " + juce::String (velocity));
            const double original = fluidSynthLevel (trip.original, velocity);
            const double exported = fluidSynthLevel (trip.exported, velocity);
            ASSERT_TRUE (std::isfinite (exported));

            if (sum < 0)
            {
                // The export plays the region's volume; the bank plays 0.4 of its sum
                // where FluidSynth's other attenuation leaves room for it (not at every
                // velocity: at 127 a sum of -20 dB gets 4.5 dB of its 8).
                const double reference = fluidSynthLevel (unattenuated.original, velocity);
                EXPECT_NEAR (exported - reference, c.volume, 0.5) << "the export plays the region's volume";
                const bool bankGetsItAll = original - reference > -0.04 * sum - 0.5;
                if (bankGetsItAll && c.warnings.isEmpty())
                {
                    EXPECT_NEAR (exported, original, 0.5);
                }
                else if (bankGetsItAll)
                {
                    EXPECT_LT (exported, original - 0.5) << "the map holds +12 dB of the gain";
                }
            }
            // Where the warnings are silent the export plays at the original's level;
            // where they speak, FluidSynth hears a difference too (what they describe
            // is real, not a caution).
            else if (c.warnings.isEmpty())
            {
                EXPECT_NEAR (exported, original, 0.5);
            }
            else
            {
                EXPECT_GT (exported, original + 0.5) << "the map plays it at -60 dB";
            }
        }
    }
}

// Several zones of one bank are counted, each at its own sum; the sentences give the
// lowest and the deepest.
TEST (Sf2AttenuationRoundTrip, TheWarningsCountTheZones)
{
    corvane::test::CacheTestSettings cache;
    const auto folder = test_scratch::freshFolder ("bank");

    Bank bank;
    bank.samples = { heldSine() };
    bank.instruments = { { "Tone",
                           { { keyRange (0, 20), attenuation (-30), sampleId (0) },
                             { keyRange (21, 40), attenuation (-355), sampleId (0) },
                             { keyRange (41, 60), attenuation (1600), sampleId (0) },
                             { keyRange (61, 80), attenuation (4000), sampleId (0) },
                             { keyRange (81, 100), attenuation (2000), sampleId (0) },
                             { keyRange (101, 127), attenuation (1000), sampleId (0) } } } };
    bank.presets = { { "Tone", 0, 0, { { instrument (0) } } } };
    const auto bytes = build (bank).bytes;
    const auto file = folder.getChildFile ("Bank.sf2");
    ASSERT_TRUE (file.replaceWithData (bytes.data(), bytes.size()));

    const auto result = corvane::sf2_import::importFile (file);
    ASSERT_EQ (result.samples.size(), 6) << result.error;
    EXPECT_EQ (result.warnings,
               "1 zone sums its initialAttenuation to below 0 cB (down to -355 cB), which FluidSynth plays up to 14.2 dB louder; "
               "the sample map holds 12 dB of that.\n"
               "3 zones sum their initialAttenuation to more than 1500 cB (up to 4000 cB), which FluidSynth plays up to 144 dB down; "
               "the sample map plays it at -60 dB, up to 84 dB louder.");

    // The volumes the regions hold: 0.4 of the sums in dB (-3 dB plays 1.2 dB louder,
    // 1600 cB 64 dB down), limited to the volume's -60..+12.
    std::vector<int> volumes;
    for (const auto& info : result.samples)
        volumes.push_back (std::clamp (info.volume.value_or (0), -60, 12));
    EXPECT_EQ (volumes, (std::vector<int> { 1, 12, -60, -60, -60, -40 }));
}

// Zones at 0, 60 and 150 cB, imported and exported as SFZ: each key of the SFZ file
// (its sample's level and its volume opcode) sounds against the 0 cB key as FluidSynth
// plays the original bank, 2.4 and 6 dB down, within the half dB the whole-dB volume
// rounds away; the bank exported from the map plays them so too.
TEST (Sf2AttenuationRoundTrip, TheSfzExportPlaysTheBanksLevels)
{
    corvane::test::CacheTestSettings cache;
    const auto folder = test_scratch::freshFolder ("sfz-levels");

    Bank bank;
    bank.samples = { heldSine() };
    const int attenuations[] = { 0, 60, 150 };
    const int keys[] = { 60, 62, 64 };
    Instrument tone { "Tone", {} };
    for (size_t i = 0; i < 3; ++i)
        tone.zones.push_back ({ keyRange (keys[i], keys[i]), rootKey (keys[i]), attenuation (attenuations[i]), sampleModes (1), sampleId (0) });
    bank.instruments = { tone };
    bank.presets = { { "Tone", 0, 0, { { instrument (0) } } } };
    const auto bytes = build (bank).bytes;
    const auto original = folder.getChildFile ("Original.sf2");
    ASSERT_TRUE (original.replaceWithData (bytes.data(), bytes.size()));

    const auto imported = corvane::sf2_import::importFile (original);
    ASSERT_EQ (imported.samples.size(), 3) << imported.error;
    EXPECT_EQ (imported.warnings, juce::String());
    const auto project = corvane::test::projectOfImportedSamples (imported.samples, "Level");

    juce::String error;
    const auto sfzFolder = folder.getChildFile ("sfz");
    ASSERT_TRUE (CorvaneExporter::exportProject (sfzFolder, "Level", project, corvane::test::unprocessedExport (true), {}, {}, nullptr, error))
        << error;
    const auto sf2Folder = folder.getChildFile ("sf2");
    ASSERT_TRUE (CorvaneExporter::exportProject (sf2Folder, "Level", project, corvane::test::unprocessedExport (false), {}, {}, nullptr, error))
        << error;
    const auto exportedBank = sf2Folder.getChildFile ("Level.sf2");
    ASSERT_TRUE (exportedBank.existsAsFile());

    const auto sfz = corvane::sfz_import::importFile (sfzFolder.getChildFile ("Level.sfz"));
    ASSERT_EQ (sfz.samples.size(), 3) << sfz.error;

    // The level an SFZ player gives the region on `key`: its sample's RMS over the
    // loop, as libsndfile reads the file, plus its volume opcode.
    const auto sfzLevel = [&sfz] (int key)
    { return export_test::sfzRegionLevelDb (sfz, key, rate / 2); };
    const auto bankLevel = [] (const juce::File& file, int key)
    { return fluidsynth_probe::renderedLevelDb (file, { 0, 0, key, 127 }, rate / 2, rate / 5); };

    const double sfzReference = sfzLevel (keys[0]);
    const double originalReference = bankLevel (original, keys[0]);
    const double exportedReference = bankLevel (exportedBank, keys[0]);
    ASSERT_GT (sfzReference, -60.0);
    ASSERT_GT (originalReference, -60.0);

    for (size_t i = 1; i < 3; ++i)
    {
        SCOPED_TRACE (juce::String (attenuations[i]) + " cB");
        const double played = bankLevel (original, keys[i]) - originalReference;
        EXPECT_NEAR (played, -0.04 * attenuations[i], 0.15) << "FluidSynth plays 0.4 of the centibels";
        EXPECT_NEAR (sfzLevel (keys[i]) - sfzReference, played, 0.5) << "the SFZ export";
        EXPECT_NEAR (bankLevel (exportedBank, keys[i]) - exportedReference, played, 0.5) << "the SF2 export";
    }
}
