// A region's volume, the instrument volume and the velocity response reach the
// SoundFont 2 file of an export as FluidSynth plays it. FluidSynth (like the sound cards
// the format was made for, and the other common players) reads a zone's and a preset's
// initialAttenuation at 0.4 of its centibels, so the bank writes 25 of them a dB; above
// 0 dB, where a zone's attenuation can't go, the gain is rendered into the region's
// samples as far as their peak leaves room, and what is left over is named in the
// export's closing message. The SFZ file of the same export carries the volume as its
// opcode; its levels are read back by the SFZ importer and libsndfile.

#include "TestScratchFolder.h"
#include "export/CorvaneExporter.h"
#include "export/CorvaneNativeLevels.h"
#include "export/ExportTestSupport.h"
#include "import/CorvaneSfzImporter.h"
#include "project/CacheTestSupport.h"
#include "support/FluidSynthVoiceProbe.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string_view>
#include <vector>

namespace
{
constexpr int rate = 44100;
constexpr int frames = 8820;  // 200 ms of FluidSynth's output, no note-off
constexpr int settled = 2205; // past the attack

// One second of a 441 Hz sine at `amplitude` (full scale 1), looped over its second
// half (whole periods), so that a held note sounds at one level.
std::vector<float> sine (double amplitude)
{
    std::vector<float> samples (rate);
    for (int i = 0; i < rate; ++i)
        samples[(size_t) i] = (float) (amplitude * std::sin (2.0 * juce::MathConstants<double>::pi * 441.0 * i / rate));
    return samples;
}

SampleMapRegionProjectState loopedRegion (const juce::File& source, int key, int volume)
{
    auto region = export_test::regionFor (source, key);
    region.volume = volume;
    region.hasClipPointsOverride = true;
    region.clipPointsOverride = { 0, rate - 1, rate / 2, rate - 1, 0, 0, 0 };
    return region;
}

corvane::export_settings::Settings sfzAndSf2()
{
    corvane::export_settings::Settings settings;
    settings.exportSmp = false;
    settings.exportSfz = true;
    settings.exportSf2 = true;
    settings.sampleRate = rate;
    settings.bitDepth = 24;
    return settings;
}

double sf2Level (const juce::File& bank, int key)
{
    return fluidsynth_probe::renderedLevelDb (bank, { 0, 0, key, 127 }, frames, settled);
}

// The level in dB a sampler plays the SFZ region on `key` at: its sample's RMS (over
// the loop, as libsndfile reads the file) plus its volume opcode.
double sfzLevel (const corvane::sfz_import::Result& imported, int key)
{
    return export_test::sfzRegionLevelDb (imported, key, rate / 2);
}

struct Exported
{
    juce::File sfz, sf2;
    juce::StringArray notices;
};

Exported exportProject (const CorvaneProjectDocument::Data& data, const juce::File& target)
{
    Exported out;
    juce::String error;
    EXPECT_TRUE (CorvaneExporter::exportProject (target, "Levels", data, sfzAndSf2(), {}, {}, nullptr, error, &out.notices)) << error;
    out.sfz = target.getChildFile ("Levels.sfz");
    out.sf2 = target.getChildFile ("Levels.sf2");
    return out;
}
} // namespace

// Regions at +12, +6, 0, -6 and -20 dB of one source at -14 dBFS, exported with an
// instrument volume of 0 and of -12 dB: the SoundFont 2 file plays each key, against the
// 0 dB key of the export at 0 dB, as loud as the SFZ file of the same export says, and
// nothing is left to tell (at +12 and -12 dB the source has room for its gain).
TEST (ExportRegionLevel, TheSf2FilePlaysEachRegionAsLoudAsTheSfzFileSays)
{
    corvane::test::CacheTestSettings cache;
    const auto folder = test_scratch::freshFolder ("levels");
    const auto source = folder.getChildFile ("sources").getChildFile ("Tone.wav");
    ASSERT_TRUE (export_test::writeWav (source, { sine (0.2) }, rate, 24));

    const struct
    {
        int key, volume;
    } regions[] = { { 60, 12 }, { 61, 6 }, { 62, 0 }, { 63, -6 }, { 64, -20 } };
    constexpr int referenceKey = 62;

    double sfzReference = 0.0, sf2Reference = 0.0;

    for (const int instrumentVolume : { 0, -12 })
    {
        SCOPED_TRACE ("instrument volume " + juce::String (instrumentVolume) + " dB");
        CorvaneProjectDocument::Data data;
        data.projectName = "Levels";
        data.sampleMap.instrumentVolumeDb = instrumentVolume;
        data.sampleMap.layers.add (export_test::layer (1, "Tone"));
        for (const auto& r : regions)
            data.sampleMap.regions.add (loopedRegion (source, r.key, r.volume));

        const auto exported = exportProject (data, folder.getChildFile ("export " + juce::String (instrumentVolume)));
        ASSERT_TRUE (exported.sf2.existsAsFile());
        EXPECT_TRUE (exported.notices.isEmpty()) << exported.notices.joinIntoString ("\n");

        const auto sfz = corvane::sfz_import::importFile (exported.sfz);
        ASSERT_EQ (sfz.samples.size(), 5) << sfz.error;

        if (instrumentVolume == 0)
        {
            sfzReference = sfzLevel (sfz, referenceKey);
            sf2Reference = sf2Level (exported.sf2, referenceKey);
            ASSERT_GT (sf2Reference, -60.0) << "FluidSynth plays the bank";
        }

        for (const auto& r : regions)
        {
            SCOPED_TRACE ("volume " + juce::String (r.volume) + " dB");
            const double sfzDb = sfzLevel (sfz, r.key) - sfzReference;
            EXPECT_NEAR (sfzDb, r.volume + instrumentVolume, 0.1) << "SFZ";
            EXPECT_NEAR (sf2Level (exported.sf2, r.key) - sf2Reference, sfzDb, 0.5) << "SF2 beside SFZ";
        }
    }
}

// The velocity response as the preview plays it: a sensitivity of S dB plays velocity v
// at S (1 - v / 127) dB (with -30 dB: 64 at -14.88, 1 at -29.76), and SoundFont's own
// response (a map an SF2 import made) at 40 log10 (v / 127) dB. FluidSynth plays the
// exported bank so, against velocity 127, within the 0.1 dB steps of its level table.
TEST (ExportRegionLevel, TheSf2FilePlaysTheVelocityResponseOfThePreview)
{
    corvane::test::CacheTestSettings cache;
    const auto folder = test_scratch::freshFolder ("velocity");
    const auto source = folder.getChildFile ("sources").getChildFile ("Tone.wav");
    ASSERT_TRUE (export_test::writeWav (source, { sine (0.2) }, rate, 24));

    const struct
    {
        const char* what;
        float sensitivityDb;
        bool soundFontResponse;
    } responses[] = { { "-30 dB", -30.0f, false }, { "-60 dB", -60.0f, false }, { "0 dB", 0.0f, false }, { "SoundFont's", 0.0f, true } };

    for (const auto& response : responses)
    {
        SCOPED_TRACE (juce::String (response.what) + " response");
        CorvaneProjectDocument::Data data;
        data.projectName = "Levels";
        data.sampleMap.velocitySensitivityDb = response.sensitivityDb;
        data.sampleMap.soundFontVelocityResponse = response.soundFontResponse;
        data.sampleMap.layers.add (export_test::layer (1, "Tone"));
        data.sampleMap.regions.add (loopedRegion (source, 60, 0));

        const auto exported = exportProject (data, folder.getChildFile (response.what));
        ASSERT_TRUE (exported.sf2.existsAsFile());
        const auto level = [&exported] (int velocity)
        { return fluidsynth_probe::renderedLevelDb (exported.sf2, { 0, 0, 60, velocity }, frames, settled); };
        const double full = level (127);
        ASSERT_GT (full, -60.0) << "FluidSynth plays the bank";

        for (const int velocity : { 120, 100, 64, 32, 1 })
        {
            SCOPED_TRACE ("velocity " + juce::String (velocity));
            const double preview = response.soundFontResponse ? 40.0 * std::log10 (velocity / 127.0)
                                                              : response.sensitivityDb * (1.0 - velocity / 127.0);
            EXPECT_NEAR (level (velocity) - full, preview, 0.25);
        }
    }
}

// A source at -0.9 dBFS has room for 0.9 dB of gain: at +6 dB the bank plays it 0.9 dB
// above the 0 dB region, and the closing message names the 5.1 dB it could not keep.
// Two regions at +6 dB share their raised sample; one at +3 dB has a sample of its own.
TEST (ExportRegionLevel, AGainTheSamplesHaveNoRoomForIsNamed)
{
    corvane::test::CacheTestSettings cache;
    const auto folder = test_scratch::freshFolder ("loud");
    const auto source = folder.getChildFile ("sources").getChildFile ("Loud.wav");
    ASSERT_TRUE (export_test::writeWav (source, { sine (0.9) }, rate, 24));

    CorvaneProjectDocument::Data data;
    data.projectName = "Levels";
    data.sampleMap.layers.add (export_test::layer (1, "Loud"));
    const std::pair<int, int> keysAndVolumes[] = { { 60, 6 }, { 61, 6 }, { 62, 0 }, { 63, 3 } };
    for (const auto& [key, volume] : keysAndVolumes)
    {
        data.sampleMap.regions.add (loopedRegion (source, key, volume));
        data.sampleMap.regions.getReference (data.sampleMap.regions.size() - 1).name = "Loud " + juce::String (key);
    }

    const auto exported = exportProject (data, folder.getChildFile ("export"));
    ASSERT_TRUE (exported.sf2.existsAsFile());

    const double room = -20.0 * std::log10 (0.9); // 0.915 dB
    const double reference = sf2Level (exported.sf2, 62);
    EXPECT_NEAR (sf2Level (exported.sf2, 60) - reference, room, 0.2);
    EXPECT_NEAR (sf2Level (exported.sf2, 61) - reference, room, 0.2);
    EXPECT_NEAR (sf2Level (exported.sf2, 63) - reference, room, 0.2);

    ASSERT_EQ (exported.notices.size(), 1);
    const auto& notice = exported.notices[0];
    EXPECT_TRUE (notice.startsWith ("The SF2 file plays 3 regions quieter than the map")) << notice;
    EXPECT_TRUE (notice.endsWith (": \"Loud 60\" by 5.1 dB, \"Loud 61\" by 5.1 dB, \"Loud 63\" by 2.1 dB.")) << notice;

    // Samples in the bank: the source as it is, and one raised copy for each gain.
    juce::MemoryBlock bytes;
    ASSERT_TRUE (exported.sf2.loadFileAsData (bytes));
    const std::string_view text (static_cast<const char*> (bytes.getData()), bytes.getSize());
    const auto shdr = text.find ("shdr");
    ASSERT_NE (shdr, std::string_view::npos);
    uint32_t shdrSize = 0;
    std::memcpy (&shdrSize, bytes.begin() + shdr + 4, 4);
    EXPECT_EQ (shdrSize / 46, 3u + 1u) << "three samples and the terminal header";
}

// The arranger-native map has no volume: regions the map plays at another level than
// 0 dB (volume plus instrument volume) are named; note-off layers, left out, are not.
TEST (ExportRegionLevel, TheNativeMapNamesTheRegionsWhoseLevelItCannotHold)
{
    CorvaneProjectDocument::Data data;
    data.sampleMap.layers.add (export_test::layer (1, "Keys"));
    auto release = export_test::layer (2, "Release");
    release.noteOffTrigger = true;
    data.sampleMap.layers.add (release);
    const auto region = [] (const juce::String& name, int volume, int layer)
    {
        SampleMapRegionProjectState r;
        r.name = name;
        r.volume = volume;
        r.layerId = layer;
        return r;
    };
    data.sampleMap.regions.add (region ("Loud", 6, 1));
    data.sampleMap.regions.add (region ("Even", 0, 1));
    data.sampleMap.regions.add (region ("Tail", -6, 2));

    corvane::export_settings::Settings settings;
    settings.exportPerrowNative = true;
    EXPECT_EQ (corvane::native_levels::describeLost (data, settings),
               "The Perrow sample map has no volume for the region Loud (+6 dB), so it plays at 0 dB there.");

    // An instrument volume of -6 dB brings Loud to 0 and Even to -6.
    data.sampleMap.instrumentVolumeDb = -6;
    EXPECT_EQ (corvane::native_levels::describeLost (data, settings),
               "The Perrow sample map has no volume for the region Even (-6 dB), so it plays at 0 dB there.");

    data.sampleMap.regions.add (region ("Soft", -12, 1));
    EXPECT_EQ (corvane::native_levels::describeLost (data, settings),
               "The Perrow sample map has no region volume, so 2 regions play at 0 dB there: Even (-6 dB), Soft (-18 dB).");

    settings.exportPerrowNative = false;
    EXPECT_EQ (corvane::native_levels::describeLost (data, settings), juce::String());
}
