// Regions that play one source with the same processing share one rendered file in
// every format, read back by libsndfile, a reader of the bank's records written from
// the format, and FluidSynth.

#include "export/CorvaneSf2WriterTestSupport.h"
#include "export/ExportTestSupport.h"

#include "export/CorvaneExporter.h"
#include "model/AtomicFileReplacement.h"

#include <gtest/gtest.h>

#include <set>

namespace
{
using namespace sf2_writer_test;
using fluidsynth_probe::Voice;
using fluidsynth_probe::VoiceProbe;
namespace es = corvane::export_settings;

// The values of the sample= opcodes of an SFZ file, in order.
juce::StringArray sampleValuesOf (const juce::File& sfz)
{
    juce::StringArray values;

    for (const auto& line : juce::StringArray::fromLines (sfz.loadFileAsString()))
        if (const int at = line.indexOf ("sample="); at >= 0)
            values.add (line.substring (at + 7).trim());

    return values;
}

//==============================================================================
// Three regions play Tone.wav on keys 60, 62 and 64 with their own volume and pan, a
// fourth on key 66 plays it 6 dB softer. The samples folder holds two files; the SFZ
// regions name Tone.wav three times; the bank stores Tone.wav once as one sample that
// three zones play, which FluidSynth plays with their own pan, and the softer file
// once more. Only the two files are synced.
TEST (ExporterSharedRenders, RegionsOfOneSourceAndProcessingShareOneFileInEveryFormat)
{
    const auto folder = test_scratch::freshFolder ("shared");
    const auto points = sine16 (4400, 100, 12000.0);
    const auto tone = writeWav16 (folder.getChildFile ("sources").getChildFile ("Tone.wav"), { points });

    CorvaneProjectDocument::Data data;
    data.projectName = "Song";
    data.sampleMap.layers.add (export_test::layer (1, "Keys"));

    const struct
    {
        int key, volume, pan;
        float gainDb;
    } regions[] = { { 60, 0, 0, 0.0f }, { 62, -6, -50, 0.0f }, { 64, -3, 50, 0.0f }, { 66, 0, 0, -6.0f } };

    for (const auto& r : regions)
    {
        auto region = export_test::regionFor (tone, r.key);
        region.volume = r.volume;
        region.pan = r.pan;
        region.processGainDb = r.gainDb;
        region.hasSourceClipPoints = true;
        region.sourceClipPoints = { 0, 4399, 0, 4399, 0, 0, 0 };
        data.sampleMap.regions.add (region);
    }

    es::Settings settings;
    settings.exportSmp = false;
    settings.exportSfz = settings.exportSf2 = true;
    settings.bitDepth = 16;

    const auto target = folder.getChildFile ("target");
    const int syncs = AtomicFileReplacement::getSyncCountForTesting();
    juce::String error;
    ASSERT_TRUE (CorvaneExporter::exportProject (target, "Song", data, settings, {}, {}, nullptr, error)) << error;

    // Two rendered files, a bank and an SFZ file synced.
    EXPECT_EQ (AtomicFileReplacement::getSyncCountForTesting() - syncs, 4);

    const auto samples = target.getChildFile ("Song Samples");
    EXPECT_EQ (export_test::entriesBelow (samples), (juce::StringArray { "Tone 4.wav", "Tone.wav" }));

    // The shared file holds the source's points unchanged.
    const auto shared = export_test::readWithSndfile<int> (samples.getChildFile ("Tone.wav"));
    ASSERT_TRUE (shared.opened);
    ASSERT_EQ (shared.info.frames, 4400);
    ASSERT_EQ (shared.info.channels, 1);

    for (size_t i = 0; i < points.size(); ++i)
        ASSERT_EQ (shared.interleaved[i], (int) points[i] * 65536) << i;

    // Every SFZ region names its file.
    const auto values = sampleValuesOf (target.getChildFile ("Song.sfz"));
    ASSERT_EQ (values.size(), 4) << values.joinIntoString ("\n");

    for (int i = 0; i < 4; ++i)
        EXPECT_TRUE (values[i].endsWith (i < 3 ? "/Tone.wav" : "/Tone 4.wav") || values[i] == (i < 3 ? "Tone.wav" : "Tone 4.wav")) << values[i];

    // The bank: two samples (and the terminal header), Tone.wav's played by the first
    // three zones; "smpl" holds each once, with its 46 trailing zero points.
    const auto bankFile = target.getChildFile ("Song.sf2");
    expectOutsideReadersAccept (bankFile);
    const auto bank = parseBank (bankFile);
    const auto headers = sampleHeadersOf (bank);
    ASSERT_EQ (headers.size(), 3u);
    EXPECT_EQ (headers[1].start, headers[0].end + 46);
    EXPECT_EQ (bank.chunk ("smpl").size(), (size_t) 2 * ((headers[0].end - headers[0].start + 46) + (headers[1].end - headers[1].start + 46)));
    EXPECT_EQ (pointsOf (bank, headers[0].start, headers[0].start + 4400), points);

    const auto zones = zonesOf (bank.chunk ("ibag"), bank.chunk ("igen"));
    ASSERT_EQ (zones.size(), 5u); // the global zone and four sample zones
    for (size_t z = 1; z < 5; ++z)
        EXPECT_EQ (zones[z].gens.back(), (Gen { 53, (uint16_t) (z < 4 ? 0 : 1) })) << z;

    // FluidSynth plays every key with the shared points and the region's own pan.
    VoiceProbe probe (bankFile);
    ASSERT_TRUE (probe.loaded()) << probe.loadProblem();
    std::vector<Voice> voices;

    for (const auto& r : regions)
    {
        const auto result = probe.voicesOf ({ 0, 0, r.key, 100 });
        ASSERT_TRUE (result.problem.empty()) << result.problem;
        ASSERT_EQ (result.voices.size(), 1u) << r.key;
        voices.push_back (result.voices[0]);
    }

    EXPECT_EQ (voices[1].contentHash, voices[0].contentHash);
    EXPECT_EQ (voices[2].contentHash, voices[0].contentHash);
    EXPECT_NE (voices[3].contentHash, voices[0].contentHash);
    EXPECT_EQ (voices[0].pan, 0);
    EXPECT_LT (voices[1].pan, 0);
    EXPECT_GT (voices[2].pan, 0);
    EXPECT_NE (voices[1].attenuationCb, voices[0].attenuationCb);
}

// A map split by layer where both layers play one file alike: each layer's bank holds
// its points, and the samples folder holds the file once.
TEST (ExporterSharedRenders, EachLayerBankHoldsTheSharedPointsItPlays)
{
    const auto folder = test_scratch::freshFolder ("shared-layers");
    const auto points = sine16 (2000, 100, 8000.0);
    const auto tone = writeWav16 (folder.getChildFile ("sources").getChildFile ("Tone.wav"), { points });

    CorvaneProjectDocument::Data data;
    data.projectName = "Song";
    data.sampleMap.layers.add (export_test::layer (1, "Soft"));
    data.sampleMap.layers.add (export_test::layer (2, "Hard"));

    for (const int key : { 60, 61 })
        for (const int layer : { 1, 2 })
            data.sampleMap.regions.add (export_test::regionFor (tone, key, layer));

    es::Settings settings;
    settings.exportSmp = false;
    settings.exportSfz = settings.exportSf2 = settings.exportLayersAsSeparateSfzSf2 = true;
    settings.bitDepth = 16;

    const auto target = folder.getChildFile ("target");
    juce::String error;
    ASSERT_TRUE (CorvaneExporter::exportProject (target, "Song", data, settings, {}, {}, nullptr, error)) << error;
    EXPECT_EQ (export_test::entriesBelow (target.getChildFile ("Song Samples")), (juce::StringArray { "Tone.wav" }));

    for (const auto* name : { "Song Soft.sf2", "Song Hard.sf2" })
    {
        SCOPED_TRACE (name);
        const auto bankFile = target.getChildFile (name);
        expectOutsideReadersAccept (bankFile);
        const auto bank = parseBank (bankFile);
        const auto headers = sampleHeadersOf (bank);
        ASSERT_EQ (headers.size(), 2u); // one sample that both zones play, and the terminal header
        EXPECT_EQ (bank.chunk ("smpl").size(), (size_t) 2 * (headers[0].end - headers[0].start + 46));
        EXPECT_EQ (pointsOf (bank, headers[0].start, headers[0].start + 2000), points);
    }
}
} // namespace
