// A layer the note-off triggers plays through once in the SFZ export, however the map
// loops its regions: nothing would end the loop of a region that starts at the
// note-off. The held layer beside it keeps its loop. The export's closing message says
// so where the map had a loop there. Read back by the SFZ importer, by the text and,
// for the loops the rendered files store, by libsndfile.

#include "TestScratchFolder.h"
#include "export/CorvaneExporter.h"
#include "export/ExportTestSupport.h"
#include "import/CorvaneSfzImporter.h"
#include "model/SampleFileTestWav.h"
#include "project/CacheTestSupport.h"
#include "support/ImportedBankProject.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace
{
constexpr int rate = 44100;
constexpr int heldKey = 60, releaseKey = 72;

std::vector<float> sine (int frames)
{
    std::vector<float> samples ((size_t) frames);
    for (int i = 0; i < frames; ++i)
        samples[(size_t) i] = (float) (0.5 * std::sin (2.0 * juce::MathConstants<double>::pi * 441.0 * i / rate));
    return samples;
}

// Loops over the second half of the one-second source (whole periods of 441 Hz).
void loopSecondHalf (SampleMapRegionProjectState& region)
{
    region.hasClipPointsOverride = true;
    region.clipPointsOverride = { 0, rate - 1, rate / 2, rate - 1, 0, 0, 0 };
}

// The imported region playing `key`, or null.
const SampleMapImportedSampleInfo* regionOn (const corvane::sfz_import::Result& imported, int key)
{
    for (const auto& info : imported.samples)
        if (info.keyLow.value_or (0) <= key && key <= info.keyHigh.value_or (127))
            return &info;
    return nullptr;
}

bool loops (const SampleMapImportedSampleInfo& info)
{
    return info.loopModeId.has_value() && *info.loopModeId != 0;
}

// The group of `sfz` (from its "<group" to the next) that holds `text`; empty when none does.
juce::String groupHolding (const juce::String& sfz, const juce::String& text)
{
    juce::StringArray groups;
    groups.addTokens (sfz.replace ("<group", "\x01<group"), "\x01", {});
    for (const auto& group : groups)
        if (group.contains (text))
            return group;
    return {};
}

corvane::export_settings::Settings sfzOnly (bool compact)
{
    corvane::export_settings::Settings settings;
    settings.exportSmp = false;
    settings.exportSfz = true;
    settings.unityGuruCompatibleSfz = compact;
    settings.exportSf2 = false;
    settings.sampleRate = rate;
    settings.bitDepth = 24;
    return settings;
}
} // namespace

TEST (ReleaseLayerLoop, AnSfzExportPlaysTheReleaseLayerOnceAndTheHeldLayerLooped)
{
    corvane::test::CacheTestSettings cache;
    const auto folder = test_scratch::freshFolder ("release-loop");
    const auto source = folder.getChildFile ("sources").getChildFile ("Tone.wav");
    ASSERT_TRUE (export_test::writeWav (source, { sine (rate) }, rate, 24));

    // A map as Auto Find Loop leaves it over a selection holding both layers.
    CorvaneProjectDocument::Data plain;
    plain.projectName = "Organ";
    plain.sampleMap.layers.add (export_test::layer (1, "Held"));
    auto tail = export_test::layer (2, "Tail");
    tail.noteOffTrigger = true;
    plain.sampleMap.layers.add (tail);
    plain.sampleMap.regions.add (export_test::regionFor (source, heldKey, 1));
    plain.sampleMap.regions.add (export_test::regionFor (source, releaseKey, 2));
    for (auto& region : plain.sampleMap.regions)
        loopSecondHalf (region);

    // The same two regions imported from an SFZ of their own, which the export
    // rewrites in that file's structure.
    const auto sourceSfz = folder.getChildFile ("sources").getChildFile ("Organ.sfz");
    ASSERT_TRUE (sourceSfz.replaceWithText ("<group>\n<region> sample=Tone.wav key=60\n"
                                            "<group>\n<region> sample=Tone.wav key=72 loop_mode=loop_continuous\n"));
    const auto imported = corvane::sfz_import::importFile (sourceSfz);
    ASSERT_EQ (imported.samples.size(), 2) << imported.error;
    auto structured = corvane::test::projectOfImportedSamples (imported.samples, "Organ");
    ASSERT_EQ (structured.sampleMap.layers.size(), 2);
    for (auto& layer : structured.sampleMap.layers)
        layer.noteOffTrigger = layer.id == structured.sampleMap.regions[1].layerId;
    for (auto& region : structured.sampleMap.regions)
        loopSecondHalf (region);

    const struct
    {
        const char* what;
        const CorvaneProjectDocument::Data& project;
        bool compact;
    } cases[] = {
        { "plain", plain, false },
        { "compact", plain, true },
        { "in the imported file's structure", structured, false },
    };

    int index = 0;
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        const auto target = folder.getChildFile ("export " + juce::String (index++));
        const auto settings = sfzOnly (c.compact);
        juce::String error;
        ASSERT_TRUE (CorvaneExporter::exportProject (target, "Organ", c.project, settings, {}, {}, nullptr, error)) << error;

        const auto found = target.findChildFiles (juce::File::findFiles, true, "*.sfz");
        ASSERT_EQ (found.size(), 1);
        const auto text = found[0].loadFileAsString().replace ("\r\n", "\n");
        const auto release = groupHolding (text, "lokey=" + juce::String (releaseKey));
        ASSERT_TRUE (release.isNotEmpty()) << text;
        EXPECT_FALSE (release.contains ("loop_continuous")) << release;
        EXPECT_TRUE (release.contains ("loop_mode=no_loop")) << "the rendered file's own loop is switched off\n"
                                                             << release;

        // The SFZ importer reads back what a player would play.
        const auto back = corvane::sfz_import::importFile (found[0]);
        ASSERT_EQ (back.samples.size(), 2) << back.error;
        const auto* held = regionOn (back, heldKey);
        const auto* released = regionOn (back, releaseKey);
        ASSERT_NE (held, nullptr);
        ASSERT_NE (released, nullptr);
        EXPECT_TRUE (loops (*held)) << "the held layer keeps its loop";
        EXPECT_FALSE (loops (*released)) << "the release layer plays once";

        // A player that takes a file's own loop plays the same: the release layer's file
        // stores none, the held layer's stores the map's (libsndfile's end is one past
        // the last looped frame).
        const juce::File heldFile (held->source.cacheFilePath), releasedFile (released->source.cacheFilePath);
        EXPECT_NE (heldFile, releasedFile) << "the two files differ in their loops, so they are not shared";
        const auto heldRead = sample_file_test_wav::readWithSndfile (heldFile);
        const auto releasedRead = sample_file_test_wav::readWithSndfile (releasedFile);
        ASSERT_TRUE (heldRead.opened && releasedRead.opened);
        ASSERT_TRUE (heldRead.hasInstrument);
        ASSERT_EQ (heldRead.instrument.loop_count, 1);
        EXPECT_EQ (heldRead.instrument.loops[0].start, (unsigned) rate / 2);
        EXPECT_EQ (heldRead.instrument.loops[0].end, (unsigned) rate);
        EXPECT_TRUE (! releasedRead.hasInstrument || releasedRead.instrument.loop_count == 0)
            << releasedRead.instrument.loop_count << " loops in " << releasedFile.getFileName();
        EXPECT_EQ (releasedRead.interleaved, heldRead.interleaved) << "the same audio";

        EXPECT_EQ (CorvaneExporter::describeReleaseLoopsLeftOut (c.project, settings),
                   "The SFZ file plays the release layer \"" + c.project.sampleMap.layers[1].name
                       + "\" once through, without the loop it has in the map: nothing ends a loop of a region the note-off starts.");
    }

    // Nothing to say where the release layer has no loop, or no SFZ is written.
    auto unlooped = plain;
    unlooped.sampleMap.regions.getReference (1).hasClipPointsOverride = false;
    EXPECT_EQ (CorvaneExporter::describeReleaseLoopsLeftOut (unlooped, sfzOnly (false)), juce::String());
    auto sf2Only = sfzOnly (false);
    sf2Only.exportSfz = false;
    sf2Only.exportSf2 = true;
    EXPECT_EQ (CorvaneExporter::describeReleaseLoopsLeftOut (plain, sf2Only), juce::String());
}

// The project copy beside the SFZ file plays the release layer as the map does: its file
// stores no loop, so the copy keeps the loop as the region's own clip points; the held
// region reads its loop from its file as before.
TEST (ReleaseLayerLoop, TheProjectCopyKeepsTheReleaseLayersLoop)
{
    corvane::test::CacheTestSettings cache;
    const auto folder = test_scratch::freshFolder ("release-loop-copy");
    const auto source = folder.getChildFile ("sources").getChildFile ("Tone.wav");
    ASSERT_TRUE (export_test::writeWav (source, { sine (rate) }, rate, 24));

    CorvaneProjectDocument::Data map;
    map.projectName = "Organ";
    map.sampleMap.layers.add (export_test::layer (1, "Held"));
    auto tail = export_test::layer (2, "Tail");
    tail.noteOffTrigger = true;
    map.sampleMap.layers.add (tail);
    map.sampleMap.regions.add (export_test::regionFor (source, heldKey, 1));
    map.sampleMap.regions.add (export_test::regionFor (source, releaseKey, 2));
    for (auto& region : map.sampleMap.regions)
        loopSecondHalf (region);

    auto settings = sfzOnly (false);
    settings.exportSmp = true;
    const auto target = folder.getChildFile ("export");
    juce::String error;
    ASSERT_TRUE (CorvaneExporter::exportProject (target, "Organ", map, settings, {}, {}, nullptr, error)) << error;

    CorvaneProjectDocument::Data copy;
    ASSERT_TRUE (CorvaneProjectDocument::load (target.getChildFile ("Organ.SMP"), copy, error)) << error;
    ASSERT_EQ (copy.sampleMap.regions.size(), 2);
    const auto& held = copy.sampleMap.regions.getReference (0);
    const auto& released = copy.sampleMap.regions.getReference (1);
    ASSERT_EQ (released.layerId, 2);

    EXPECT_FALSE (held.hasClipPointsOverride);
    const auto heldRead = sample_file_test_wav::readWithSndfile (juce::File (held.filePath));
    ASSERT_TRUE (heldRead.hasInstrument);
    EXPECT_EQ (heldRead.instrument.loop_count, 1);

    ASSERT_TRUE (released.hasClipPointsOverride);
    EXPECT_EQ (released.clipPointsOverride, (WaveformClipPoints { 0, rate - 1, rate / 2, rate - 1, 0, 0, 0 }));
    const auto releasedRead = sample_file_test_wav::readWithSndfile (juce::File (released.filePath));
    EXPECT_TRUE (! releasedRead.hasInstrument || releasedRead.instrument.loop_count == 0);
}
