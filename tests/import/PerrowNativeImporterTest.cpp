// The arranger-native importer: maps and payloads are assembled with the format's
// writers and audio written by libsndfile; every expected value is worked out by hand.

#include "import/CorvanePerrowNativeImporter.h"
#include "model/SampleFileTestWav.h"
#include "model/SampleMapModes.h"
#include "msamp/CorvanePerrowNativeFormat.h"
#include "project/CacheTestSupport.h"
#include "project/CorvaneImportedAudioCache.h"

#include <gtest/gtest.h>
#include <sndfile.h>

#include <functional>
#include <vector>

namespace
{
namespace fmt = corvane::perrow_native_format;
namespace pni = corvane::perrow_native_import;
using Importer = CorvanePerrowNativeImporter;

juce::MemoryBlock wavBytes (const juce::File& scratch, int frames)
{
    const auto file = scratch.getChildFile ("tmp_" + juce::String (frames) + ".wav");
    EXPECT_TRUE (sample_file_test_wav::write (file, sample_file_test_wav::sine (frames), SF_FORMAT_WAV | SF_FORMAT_PCM_24));
    juce::MemoryBlock block;
    file.loadFileAsData (block);
    file.deleteFile();
    return block;
}

fmt::RegionRecord record (int slot, int root, int low, int high, int64_t start, int64_t endExclusive)
{
    fmt::RegionRecord r;
    r.slot = slot;
    r.rootKey = root;
    r.lowKey = low;
    r.highKey = high;
    r.sampleStart = start;
    r.sampleEnd = endExclusive;
    return r;
}

class PerrowNativeImporterTest : public ::testing::Test
{
protected:
    corvane::test::CacheTestSettings settings;
    juce::TemporaryFile scratchFile;
    juce::File scratch;

    void SetUp() override
    {
        scratch = scratchFile.getFile();
        ASSERT_TRUE (scratch.createDirectory());
        sampleMaps = scratch.getChildFile ("SampleMaps");
        samples = scratch.getChildFile ("Samples");
        ASSERT_TRUE (sampleMaps.createDirectory());
        ASSERT_TRUE (samples.createDirectory());
    }

    void TearDown() override { scratch.deleteRecursively(); }

    // Writes <stem>.msamp into SampleMaps and, unless `payloadName` is empty, the
    // payload of the given files into Samples.
    juce::File writeMap (const juce::String& stem, const juce::String& payloadName, const std::vector<fmt::RegionRecord>& records,
                         const std::vector<juce::MemoryBlock>& files, const std::vector<juce::String>& names)
    {
        juce::MemoryBlock map;
        juce::String error;
        EXPECT_TRUE (fmt::buildMapFile ({}, payloadName.isEmpty() ? stem + ".mspl" : payloadName, records, map, error)) << error;
        const auto msamp = sampleMaps.getChildFile (stem + ".msamp");
        EXPECT_TRUE (msamp.replaceWithData (map.getData(), map.getSize()));

        std::vector<fmt::EmbeddedFile> embedded;

        for (size_t i = 0; i < files.size(); ++i)
            embedded.push_back ({ fmt::wavType, names[i], files[i].getData(), files[i].getSize() });

        juce::MemoryBlock payload;
        EXPECT_TRUE (fmt::buildMonolithicFile (embedded, payload, error)) << error;
        // Built from the path: juce::File::getChildFile reads a name starting with "~" as
        // a home folder.
        const juce::File mspl (samples.getFullPathName() + "/" + (payloadName.isEmpty() ? stem + ".mspl" : payloadName));
        EXPECT_TRUE (mspl.replaceWithData (payload.getData(), payload.getSize()));
        return msamp;
    }

    juce::File sampleMaps, samples;
};

TEST_F (PerrowNativeImporterTest, ImportsLayersRegionsLoopsAndTemplates)
{
    const std::vector<juce::MemoryBlock> audio { wavBytes (scratch, 1000), wavBytes (scratch, 2000), wavBytes (scratch, 500) };
    auto looped = record (1, 64, 62, 65, 10, 1500);
    looped.loopMode = 2;
    looped.loopStart = 100;
    looped.loopEnd = 200;
    const auto strings = writeMap ("Strings.0123456789abcdef0123456789abcdef", "Strings.fedcba9876543210fedcba9876543210.mspl",
                                   { record (2, 67, 66, 127, 0, 0), record (0, 60, 0, 61, 0, 1000), looped }, audio,
                                   { "Strings C3.wav", "Strings E3.wav", "Strings G3.wav" });
    const auto pads = writeMap ("Pads", {}, { record (0, 48, 40, 50, 0, 99999) }, { audio[0] }, { "Pad.wav" });

    std::vector<double> fractions;
    const auto result = Importer::importFiles ({ strings, pads }, [&] (double f) { fractions.push_back (f); return true; });

    ASSERT_EQ (result.error, "");
    EXPECT_EQ (result.warnings, "");
    EXPECT_FALSE (result.cancelled);
    ASSERT_EQ (result.samples.size(), 4);
    ASSERT_EQ (result.layerTemplates.size(), 2);
    ASSERT_FALSE (fractions.empty());
    EXPECT_DOUBLE_EQ (fractions.back(), 1.0);

    // Sorted by slot: C3 (slot 0), E3 (slot 1, looped), G3 (slot 2), then the pad.
    struct Expected
    {
        const char* fileName;
        const char* sourceId;
        int groupIndex, keyLow, keyHigh, root;
        int64_t start, end, loopStart, loopEnd;
    };
    const Expected expected[] = {
        { "Strings C3.wav", "0:0", 0, 0, 61, 60, 0, 999, -1, -1 },
        { "Strings E3.wav", "0:1", 0, 62, 65, 64, 10, 1499, 100, 199 },
        { "Strings G3.wav", "0:2", 0, 66, 127, 67, 0, 0, -1, -1 },
        { "Pad.wav", "0:0", 1, 40, 50, 48, 0, 999, -1, -1 },
    };

    for (int i = 0; i < 4; ++i)
    {
        SCOPED_TRACE (i);
        const auto& info = result.samples.getReference (i);
        const auto& e = expected[i];
        EXPECT_EQ (info.fileName, e.fileName);
        EXPECT_EQ (info.source.kind, (int) SampleMapSourceKind::perrowNativeSample);
        EXPECT_EQ (info.source.sourceId, e.sourceId);
        EXPECT_EQ (info.groupIndex, e.groupIndex);
        EXPECT_EQ (info.groupName, e.groupIndex == 0 ? "Strings" : "Pads");
        EXPECT_EQ (info.keyLow, e.keyLow);
        EXPECT_EQ (info.keyHigh, e.keyHigh);
        EXPECT_EQ (info.rootNote, e.root);
        ASSERT_TRUE (info.clipPoints.has_value());
        EXPECT_EQ (info.clipPoints->sampleStart, e.start);
        EXPECT_EQ (info.clipPoints->sampleEnd, e.end);
        EXPECT_EQ (info.clipPoints->loopStart, e.loopStart);
        EXPECT_EQ (info.clipPoints->loopEnd, e.loopEnd);
        EXPECT_EQ (info.loopModeId.has_value(), e.loopStart >= 0);
    }

    // Each cache file holds exactly the embedded file's bytes, named after its entry.
    const juce::File cached (result.samples.getReference (0).source.cacheFilePath);
    EXPECT_EQ (cached.getFileName(), "Strings C3_1.wav");
    juce::MemoryBlock bytes;
    ASSERT_TRUE (cached.loadFileAsData (bytes));
    EXPECT_TRUE (bytes == audio[0]);

    const auto& layer = result.layerTemplates.getReference (0);
    EXPECT_EQ (layer.layerId, -1);
    EXPECT_EQ (layer.sourceLayerKey, 0);
    EXPECT_EQ (result.layerTemplates.getReference (1).sourceLayerKey, 1);
    EXPECT_EQ (layer.layerName, "Strings");
    EXPECT_EQ (layer.msampFileName, strings.getFileName());
    EXPECT_EQ (layer.msplFileName, "Strings.fedcba9876543210fedcba9876543210.mspl");
    EXPECT_EQ (layer.embeddedWaveNames, juce::StringArray ({ "Strings C3.wav", "Strings E3.wav", "Strings G3.wav" }));
    EXPECT_TRUE (layer.msplSegments.isEmpty());
    juce::MemoryBlock storedMap, originalMap;
    ASSERT_TRUE (storedMap.fromBase64Encoding (layer.msampDataBase64));
    ASSERT_TRUE (strings.loadFileAsData (originalMap));
    EXPECT_TRUE (storedMap == originalMap);

    // A second import of the same map gives the same files and the same ids.
    const auto again = Importer::importFiles ({ pads });
    ASSERT_EQ (again.samples.size(), 1);
    EXPECT_EQ (again.samples.getReference (0).source.sourceId, "0:0");
    EXPECT_EQ (again.samples.getReference (0).source.cacheFilePath, result.samples.getReference (3).source.cacheFilePath);
}

TEST_F (PerrowNativeImporterTest, InfersAbsentKeyRangesInSlotOrder)
{
    const auto audio = wavBytes (scratch, 100);
    std::vector<fmt::RegionRecord> records;

    for (const auto& [slot, root] : { std::pair { 0, 60 }, { 1, 64 }, { 2, 67 } })
    {
        auto r = record (slot, root, 128, -1, 0, 100); // 128 and -1 read as absent
        records.push_back (r);
    }

    const auto msamp = writeMap ("Keys", {}, records, { audio, audio, audio }, { "a.wav", "b.wav", "c.wav" });
    const auto result = Importer::importFiles ({ msamp });
    ASSERT_EQ (result.samples.size(), 3);
    const int ranges[3][2] = { { 60, 63 }, { 64, 66 }, { 67, 67 } };

    for (int i = 0; i < 3; ++i)
    {
        EXPECT_EQ (result.samples.getReference (i).keyLow, ranges[i][0]) << i;
        EXPECT_EQ (result.samples.getReference (i).keyHigh, ranges[i][1]) << i;
    }
}

TEST_F (PerrowNativeImporterTest, NameStartingWithTildeIsAFileNameNotAHomeFolder)
{
    const auto audio = wavBytes (scratch, 100);
    // The payload lies beside the map, under a name that a path reader would take for
    // the home folder of a user called "root.mspl".
    const auto msamp = writeMap ("Tilde", "~root.mspl", { record (0, 60, 0, 127, 0, 100) }, { audio }, { "t.wav" });
    ASSERT_TRUE (juce::File (samples.getFullPathName() + "/~root.mspl").moveFileTo (juce::File (sampleMaps.getFullPathName() + "/~root.mspl")));

    const auto result = Importer::importFiles ({ msamp });
    ASSERT_EQ (result.samples.size(), 1) << result.error;
    EXPECT_EQ (result.layerTemplates.getReference (0).msplFileName, "~root.mspl");
}

TEST_F (PerrowNativeImporterTest, CacheMaintenanceSparesTheFilesOfTheImport)
{
    // An unrelated cache file, used long ago, goes under a cap of one byte; the files
    // this import writes stay although together they are far over the cap.
    const auto stale = settings.cacheRoot().getChildFile ("old").getChildFile ("stale.wav");
    ASSERT_TRUE (stale.getParentDirectory().createDirectory());
    ASSERT_TRUE (stale.replaceWithText ("x"));
    ASSERT_TRUE (corvane::test::setTimesMs (stale, 1'000'000));

    const auto audio = wavBytes (scratch, 3000);
    const auto msamp = writeMap ("Cap", {}, { record (0, 60, 0, 60, 0, 0), record (1, 61, 61, 61, 0, 0), record (2, 62, 62, 127, 0, 0) },
                                 { audio, audio, audio }, { "a.wav", "b.wav", "c.wav" });
    Importer::TestOptions options;
    options.cacheCapBytes = 1;
    const auto result = Importer::importFiles ({ msamp }, {}, options);

    ASSERT_EQ (result.samples.size(), 3) << result.error;

    for (const auto& info : result.samples)
        EXPECT_TRUE (juce::File (info.source.cacheFilePath).existsAsFile()) << info.source.cacheFilePath;

    EXPECT_FALSE (stale.exists());
}

TEST_F (PerrowNativeImporterTest, CancelAtTheSecondFileLeavesNothing)
{
    const auto audio = wavBytes (scratch, 100);
    const auto first = writeMap ("One", {}, { record (0, 60, 0, 127, 0, 100) }, { audio }, { "a.wav" });
    const auto second = writeMap ("Two", {}, { record (0, 60, 0, 127, 0, 100) }, { audio }, { "b.wav" });
    int calls = 0;
    const auto result = Importer::importFiles ({ first, second }, [&] (double f) { ++calls; return f < 0.5; });

    EXPECT_TRUE (result.cancelled);
    EXPECT_TRUE (result.samples.isEmpty());
    EXPECT_TRUE (result.layerTemplates.isEmpty());
    EXPECT_EQ (result.error, "");
    EXPECT_GE (calls, 2);
}

// Damaged and missing files: each gives its message, none crashes, and a good map
// beside a damaged one still imports with the damage as a warning.
TEST_F (PerrowNativeImporterTest, DamagedFilesGiveMessages)
{
    const auto audio = wavBytes (scratch, 200);
    const auto good = writeMap ("Good", {}, { record (0, 60, 0, 127, 0, 200) }, { audio }, { "g.wav" });

    struct Case
    {
        const char* name;
        std::function<juce::File()> make;
        const char* message;
    };

    const auto cutShort = [&] (const juce::File& file, int64_t keep)
    {
        juce::MemoryBlock block;
        file.loadFileAsData (block);
        block.setSize ((size_t) std::min<int64_t> (keep, (int64_t) block.getSize()));
        file.replaceWithData (block.getData(), block.getSize());
    };

    const std::vector<Case> cases {
        { "payload missing",
          [&] {
              auto f = writeMap ("Lost", "Gone.mspl", { record (0, 60, 0, 127, 0, 200) }, { audio }, { "l.wav" });
              samples.getChildFile ("Gone.mspl").deleteFile();
              return f;
          },
          "references monolithic sample file 'Gone.mspl', but that file could not be found." },
        { "map cut inside its records",
          [&] {
              auto f = writeMap ("Short", {}, { record (0, 60, 0, 127, 0, 200) }, { audio }, { "s.wav" });
              cutShort (f, f.getSize() - 30);
              return f;
          },
          Importer::noRegionsMessage },
        { "payload of wrong signatures",
          [&] {
              auto f = writeMap ("Noise", {}, { record (0, 60, 0, 127, 0, 200) }, { audio }, { "n.wav" });
              samples.getChildFile ("Noise.mspl").replaceWithText ("JUNKJUNKJUNKJUNKJUNKJUNK");
              return f;
          },
          Importer::noRegionsMessage },
        { "payload cut inside its audio",
          [&] {
              auto f = writeMap ("Cut", {}, { record (0, 60, 0, 127, 0, 200) }, { audio }, { "c.wav" });
              cutShort (samples.getChildFile ("Cut.mspl"), 120);
              return f;
          },
          nullptr },
        { "slots past the embedded files",
          [&] {
              return writeMap ("Slots", {}, { record (0, 60, 0, 60, 0, 200), record (1, 61, 61, 61, 0, 200), record (9, 62, 62, 127, 0, 200) },
                               { audio, audio }, { "x.wav", "y.wav" });
          },
          "Perrow layer 'Slots' references monolithic sample slots that don't exist." },
        { "map of zero bytes",
          [&] {
              auto f = sampleMaps.getChildFile ("Empty.msamp");
              f.create();
              return f;
          },
          "doesn't name a linked monolithic sample file, and no matching Empty.mspl could be found." },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        const auto bad = c.make();
        const auto alone = Importer::importFiles ({ bad });

        if (c.message == nullptr)
            continue; // what survives of the audio may import; it must not crash

        EXPECT_TRUE (alone.samples.isEmpty());
        EXPECT_TRUE (alone.error.startsWith (bad.getFileName() + ": ")) << alone.error;
        EXPECT_TRUE (alone.error.contains (c.message)) << alone.error;

        const auto mixed = Importer::importFiles ({ bad, good });
        ASSERT_EQ (mixed.samples.size(), 1) << mixed.error;
        EXPECT_EQ (mixed.error, "");
        EXPECT_EQ (mixed.warnings, alone.error);
        EXPECT_EQ (mixed.samples.getReference (0).groupIndex, 0);
    }

    EXPECT_EQ (Importer::importFiles ({}).error, Importer::emptyListMessage);
    EXPECT_EQ (Importer::importFiles ({ scratch.getChildFile ("none.msamp") }).error, Importer::nothingImportedMessage);
}

TEST (PerrowNativeImportText, NamesAndExtensions)
{
    EXPECT_EQ (pni::getTextFileName (" C:\\Maps\\Piano.mspl "), "Piano.mspl");
    EXPECT_EQ (pni::getTextFileNameWithoutExtension ("/a/.hidden"), ".hidden");
    EXPECT_EQ (pni::getTextFileExtension ("a/b.c.WAV"), ".WAV");
    EXPECT_EQ (pni::makeLayerNameFromFile (juce::File ("/x/Piano.0123456789abcdef0123456789ABCDEF.msamp")), "Piano");
    EXPECT_EQ (pni::makeLayerNameFromFile (juce::File ("/x/Piano.0123.msamp")), "Piano.0123");
    EXPECT_EQ (pni::extensionForEmbeddedAudioType (2, "x.aif"), ".aif");
    EXPECT_EQ (pni::extensionForEmbeddedAudioType (1, "x.flac"), ".wav");
    EXPECT_EQ (pni::extensionForEmbeddedAudioType (3, ""), ".flac");
}
} // namespace
