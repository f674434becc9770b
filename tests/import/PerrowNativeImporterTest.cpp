// The arranger-native importer: maps and payloads are assembled with the format's
// writers and audio written by libsndfile; every expected value is worked out by hand.

#include "TestScratchFolder.h"
#include "export/CorvanePerrowNativeExporter.h"
#include "import/CorvaneDerivedAudioServices.h"
#include "import/CorvanePerrowNativeImporter.h"
#include "model/SampleFileTestWav.h"
#include "model/SampleMapModes.h"
#include "msamp/CorvanePerrowNativeFormat.h"
#include "project/CacheTestSupport.h"
#include "project/CorvaneImportedAudioCache.h"

#include <gtest/gtest.h>
#include <sndfile.h>

#include <functional>
#include <tuple>
#include <vector>

namespace
{
namespace fmt = corvane::perrow_native_format;
namespace pni = corvane::perrow_native_import;
using Importer = CorvanePerrowNativeImporter;

// Has libsndfile write a 24-bit sine, reads the file back into memory and deletes it, so the
// scratch folder keeps only what a test puts there. The frame count fixes the content, which lets
// tests use different lengths to tell embedded files apart.
juce::MemoryBlock wavBytes (const juce::File& scratch, int frames)
{
    const auto file = scratch.getChildFile ("tmp_" + juce::String (frames) + ".wav");
    EXPECT_TRUE (sample_file_test_wav::write (file, sample_file_test_wav::sine (frames), SF_FORMAT_WAV | SF_FORMAT_PCM_24));
    juce::MemoryBlock block;
    file.loadFileAsData (block);
    file.deleteFile();
    return block;
}

// Builds a record with the fields the tests vary and leaves velocities and loop at the defaults of
// RegionRecord. The end is one past the last frame, while the importer reports the last frame
// itself: an end of 1000 comes back as 999.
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

// Gives each test a scratch folder with SampleMaps and Samples side by side, the layout in which
// the importer finds the payload of a map, and a cache root of its own. Tests fill the folders
// through writeMap and then call the importer on the returned map files.
class PerrowNativeImporterTest : public ::testing::Test
{
protected:
    corvane::test::CacheTestSettings settings;
    // Only supplies a unique path. SetUp turns that path into a folder, and TearDown removes it
    // with its contents before this member is destroyed.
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
        // The payload name stored in the map and the name of the payload file are chosen by the
        // same rule, so the link between them holds. An empty payloadName means stem + ".mspl" in
        // both places.
        juce::MemoryBlock map;
        juce::String error;
        EXPECT_TRUE (fmt::buildMapFile ({}, payloadName.isEmpty() ? stem + ".mspl" : payloadName, records, map, error)) << error;
        const auto msamp = sampleMaps.getChildFile (stem + ".msamp");
        EXPECT_TRUE (msamp.replaceWithData (map.getData(), map.getSize()));

        // The entries are built from pointers into `files`, which stays alive until the payload
        // has been assembled.
        std::vector<fmt::EmbeddedFile> embedded;

        // The position in `files` is the slot that a record refers to: slot 0 plays files[0].
        // `names` is read with the same index, so it needs at least as many entries as `files`.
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

    // Assigned in SetUp, because scratch has no path yet when the members are constructed.
    juce::File sampleMaps, samples;
};

TEST_F (PerrowNativeImporterTest, ImportsLayersRegionsLoopsAndTemplates)
{
    // Three different lengths give three different byte blocks, so the later comparison with
    // audio[0] would notice a mix-up of slots.
    const std::vector<juce::MemoryBlock> audio { wavBytes (scratch, 1000), wavBytes (scratch, 2000), wavBytes (scratch, 500) };
    // The sample end of 1500 and the loop end of 200 are both exclusive, so the expected clip runs
    // from 10 to 1499 and its loop from 100 to 199.
    auto looped = record (1, 64, 62, 65, 10, 1500);
    looped.loopMode = 2;
    looped.loopStart = 100;
    looped.loopEnd = 200;
    // The records are passed in the order 2, 0, 1 so that the result shows sorting by slot and not
    // the order in the map. The 32 hex digits in the file name have to disappear from the layer
    // name, and map and payload carry different ones, so the payload can be found only by the name
    // stored in the map.
    const auto strings = writeMap ("Strings.0123456789abcdef0123456789abcdef", "Strings.fedcba9876543210fedcba9876543210.mspl",
                                   { record (2, 67, 66, 127, 0, 0), record (0, 60, 0, 61, 0, 1000), looped }, audio,
                                   { "Strings C3.wav", "Strings E3.wav", "Strings G3.wav" });
    // The end of 99999 lies far past the 1000 frames of the audio and has to be cut to its last
    // frame, 999.
    const auto pads = writeMap ("Pads", {}, { record (0, 48, 40, 50, 0, 99999) }, { audio[0] }, { "Pad.wav" });

    std::vector<double> fractions;
    const auto result = Importer::importFiles ({ strings, pads }, [&] (double f)
                                               { fractions.push_back (f); return true; });

    ASSERT_EQ (result.error, "");
    EXPECT_EQ (result.warnings, "");
    EXPECT_FALSE (result.cancelled);
    ASSERT_EQ (result.samples.size(), 4);
    ASSERT_EQ (result.layerTemplates.size(), 2);
    ASSERT_FALSE (fractions.empty());
    // The last progress value has to be exactly 1, so a progress display fills up at the end of a
    // successful import.
    EXPECT_DOUBLE_EQ (fractions.back(), 1.0);

    // Sorted by slot: C3 (slot 0), E3 (slot 1, looped), G3 (slot 2), then the pad.
    struct Expected
    {
        const char* fileName;
        const char* sourceId;
        int groupIndex, keyLow, keyHigh, root;
        int64_t start, end, loopStart, loopEnd;
    };
    // The G3 record stores 0 for both start and end, and its end comes back as 0, not as 499, the
    // last frame of its audio. The pad has the same id, "0:0", as the first string sample: ids are
    // unique within one map only, and groupIndex tells the two layers apart.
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
        // A loop mode is reported only together with loop points; the records without a loop leave
        // it unset instead of giving it a default number.
        EXPECT_EQ (info.loopModeId.has_value(), e.loopStart >= 0);
    }

    // Each cache file holds exactly the embedded file's bytes, named after its entry.
    const juce::File cached (result.samples.getReference (0).source.cacheFilePath);
    // The entry in slot 0 gets the suffix _1, so the name in the cache is not quite the embedded
    // name. Code that needs the embedded name has to take it from fileName or embeddedWaveNames.
    EXPECT_EQ (cached.getFileName(), "Strings C3_1.wav");
    juce::MemoryBlock bytes;
    ASSERT_TRUE (cached.loadFileAsData (bytes));
    EXPECT_TRUE (bytes == audio[0]);

    const auto& layer = result.layerTemplates.getReference (0);
    // The importer does not choose a layer id and leaves -1. Until the caller sets one,
    // sourceLayerKey ties the template to its samples, with the same numbers as their groupIndex:
    // 0 for Strings and 1 for Pads.
    EXPECT_EQ (layer.layerId, -1);
    EXPECT_EQ (layer.sourceLayerKey, 0);
    EXPECT_EQ (result.layerTemplates.getReference (1).sourceLayerKey, 1);
    EXPECT_EQ (layer.layerName, "Strings");
    EXPECT_EQ (layer.msampFileName, strings.getFileName());
    EXPECT_EQ (layer.msplFileName, "Strings.fedcba9876543210fedcba9876543210.mspl");
    EXPECT_EQ (layer.embeddedWaveNames, juce::StringArray ({ "Strings C3.wav", "Strings E3.wav", "Strings G3.wav" }));
    // Segments stay empty for a payload laid out as the format's writer does it.
    EXPECT_TRUE (layer.msplSegments.isEmpty());
    juce::MemoryBlock storedMap, originalMap;
    // The template keeps the complete map as text. This is the encoding of juce::MemoryBlock,
    // which puts the size in front and differs from standard base64, so it has to be decoded with
    // the matching JUCE call.
    ASSERT_TRUE (storedMap.fromBase64Encoding (layer.msampDataBase64));
    ASSERT_TRUE (strings.loadFileAsData (originalMap));
    EXPECT_TRUE (storedMap == originalMap);

    // A second import of the same map gives the same files and the same ids.
    const auto again = Importer::importFiles ({ pads });
    ASSERT_EQ (again.samples.size(), 1);
    // Pads was the second map in the first call and is the only one here, so neither the id nor
    // the cache path may depend on a map's place in the list. Saved projects rely on this to find
    // their samples again.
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
    // Each range starts at the region's own root and ends one key below the next root: roots 60,
    // 64 and 67 give 60 to 63, 64 to 66 and, with no root after it, 67 to 67.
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
    // After the move Samples no longer holds the payload, so the import can succeed only by
    // looking beside the map as well. Both paths are joined as text for the reason given in
    // writeMap.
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
    // A time of 1,000,000 ms is under 17 minutes after the start of 1970, which makes this file
    // older than whatever the import writes.
    ASSERT_TRUE (corvane::test::setTimesMs (stale, 1'000'000));

    const auto audio = wavBytes (scratch, 3000);
    const auto msamp = writeMap ("Cap", {}, { record (0, 60, 0, 60, 0, 0), record (1, 61, 61, 61, 0, 0), record (2, 62, 62, 127, 0, 0) },
                                 { audio, audio, audio }, { "a.wav", "b.wav", "c.wav" });
    Importer::TestOptions options;
    // One byte is less than any single WAV here, so cache maintenance has a reason to remove every
    // file it is allowed to remove.
    options.cacheCapBytes = 1;
    const auto result = Importer::importFiles ({ msamp }, {}, options);

    ASSERT_EQ (result.samples.size(), 3) << result.error;

    for (const auto& info : result.samples)
        EXPECT_TRUE (juce::File (info.source.cacheFilePath).existsAsFile()) << info.source.cacheFilePath;

    // This shows that maintenance really ran. Without it the loop above would also pass if the cap
    // had been ignored.
    EXPECT_FALSE (stale.exists());
}

TEST_F (PerrowNativeImporterTest, CancelAtTheSecondFileLeavesNothing)
{
    const auto audio = wavBytes (scratch, 100);
    const auto first = writeMap ("One", {}, { record (0, 60, 0, 127, 0, 100) }, { audio }, { "a.wav" });
    const auto second = writeMap ("Two", {}, { record (0, 60, 0, 127, 0, 100) }, { audio }, { "b.wav" });
    int calls = 0;
    // Answers false from the halfway point on, which with two maps means after the first one has
    // had its share of the progress.
    const auto result = Importer::importFiles ({ first, second }, [&] (double f)
                                               { ++calls; return f < 0.5; });

    EXPECT_TRUE (result.cancelled);
    // The first map's samples are dropped too: a cancelled import returns nothing, not a part. The
    // error stays empty, so callers have to look at `cancelled` to tell a cancel from a failure.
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

    // A case builds its files only when the loop calls make, and returns the map to import. The
    // message is the text expected after the file name, or nullptr where the damage may leave
    // something that can be imported.
    struct Case
    {
        const char* name;
        std::function<juce::File()> make;
        const char* message;
    };

    // Keeps the first `keep` bytes of a file. The limit to the present size stops setSize from
    // growing the block, which would add bytes of no defined value.
    const auto cutShort = [&] (const juce::File& file, int64_t keep)
    {
        juce::MemoryBlock block;
        file.loadFileAsData (block);
        block.setSize ((size_t) std::min<int64_t> (keep, (int64_t) block.getSize()));
        file.replaceWithData (block.getData(), block.getSize());
    };

    const std::vector<Case> cases {
        { "payload missing",
          [&]
          {
              auto f = writeMap ("Lost", "Gone.mspl", { record (0, 60, 0, 127, 0, 200) }, { audio }, { "l.wav" });
              // writeMap writes the payload along with the map, so it has to be removed afterwards
              // to leave a map whose stored name leads nowhere.
              samples.getChildFile ("Gone.mspl").deleteFile();
              return f;
          },
          "references monolithic sample file 'Gone.mspl', but that file could not be found." },
        { "map cut inside its records",
          [&]
          {
              auto f = writeMap ("Short", {}, { record (0, 60, 0, 127, 0, 200) }, { audio }, { "s.wav" });
              // The map has a single record, and losing the last 30 bytes damages it, so no region
              // is left to import.
              cutShort (f, f.getSize() - 30);
              return f;
          },
          Importer::noRegionsMessage },
        { "payload of wrong signatures",
          [&]
          {
              auto f = writeMap ("Noise", {}, { record (0, 60, 0, 127, 0, 200) }, { audio }, { "n.wav" });
              samples.getChildFile ("Noise.mspl").replaceWithText ("JUNKJUNKJUNKJUNKJUNKJUNK");
              return f;
          },
          Importer::noRegionsMessage },
        { "payload cut inside its audio",
          [&]
          {
              auto f = writeMap ("Cut", {}, { record (0, 60, 0, 127, 0, 200) }, { audio }, { "c.wav" });
              cutShort (samples.getChildFile ("Cut.mspl"), 120);
              return f;
          },
          nullptr },
        { "slots past the embedded files",
          [&]
          {
              // Slots 0 and 1 exist and only slot 9 does not, yet the expected result has no
              // samples at all: one bad slot refuses the whole layer instead of losing one region.
              return writeMap ("Slots", {}, { record (0, 60, 0, 60, 0, 200), record (1, 61, 61, 61, 0, 200), record (9, 62, 62, 127, 0, 200) },
                               { audio, audio }, { "x.wav", "y.wav" });
          },
          "Perrow layer 'Slots' references monolithic sample slots that don't exist." },
        { "map of zero bytes",
          [&]
          {
              // An empty map can't name its payload, so the importer falls back to the map's own
              // stem and reports the Empty.mspl it looked for.
              auto f = sampleMaps.getChildFile ("Empty.msamp");
              f.create();
              return f;
          },
          "doesn't name a linked monolithic sample file, and no matching Empty.mspl could be found." },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        // Built once and imported twice, first alone and then beside the good map, so both results
        // describe the same damage.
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
        // The same sentence moves from error to warnings as soon as another map imports. An error
        // therefore means that nothing came in, and a warning that something did.
        EXPECT_EQ (mixed.warnings, alone.error);
        // The good map is second in the list but gets index 0, because layers are numbered by
        // those that imported and a refused map leaves no gap.
        EXPECT_EQ (mixed.samples.getReference (0).groupIndex, 0);
    }

    EXPECT_EQ (Importer::importFiles ({}).error, Importer::emptyListMessage);
    // A path with no file behind it gives the general message alone, without the file name that
    // leads the messages for damaged maps.
    EXPECT_EQ (Importer::importFiles ({ scratch.getChildFile ("none.msamp") }).error, Importer::nothingImportedMessage);
}

// These functions work on text and path names alone, so none of the files has to exist and the
// test needs no fixture.
TEST (PerrowNativeImportText, NamesAndExtensions)
{
    // Backslashes count as separators on every platform, since a map may hold a Windows path, and
    // the spaces around the text are trimmed.
    EXPECT_EQ (pni::getTextFileName (" C:\\Maps\\Piano.mspl "), "Piano.mspl");
    // A dot at the start belongs to the name and does not begin an extension, so nothing is cut
    // off.
    EXPECT_EQ (pni::getTextFileNameWithoutExtension ("/a/.hidden"), ".hidden");
    EXPECT_EQ (pni::getTextFileExtension ("a/b.c.WAV"), ".WAV");
    // A suffix of 32 hex digits, in either case, is removed from the layer name. The four digits
    // on the next line are too few and stay part of it.
    EXPECT_EQ (pni::makeLayerNameFromFile (juce::File ("/x/Piano.0123456789abcdef0123456789ABCDEF.msamp")), "Piano");
    EXPECT_EQ (pni::makeLayerNameFromFile (juce::File ("/x/Piano.0123.msamp")), "Piano.0123");
    // Type 2 keeps the .aif of the name, type 1 gives .wav even though the name says .flac, and an
    // empty name leaves the type alone to decide.
    EXPECT_EQ (pni::extensionForEmbeddedAudioType (2, "x.aif"), ".aif");
    EXPECT_EQ (pni::extensionForEmbeddedAudioType (1, "x.flac"), ".wav");
    EXPECT_EQ (pni::extensionForEmbeddedAudioType (3, ""), ".flac");
}
} // namespace

namespace
{
// A layer exported by the arranger-native exporter imports back with its keys, roots,
// velocities and loops, and its template; exported again in keep mode from what the
// import gave (the cached files as the rendered audio), it writes the same file names
// and the same bytes.
TEST_F (PerrowNativeImporterTest, AnExportedMapImportsBackAndExportsAgainUnchanged)
{
    namespace es = corvane::export_settings;
    using Exporter = CorvanePerrowNativeExporter;
    const juce::String guidA = "0123456789abcdef0123456789abcdef";
    const juce::String guidB = "fedcba9876543210fedcba9876543210";

    const auto rendered = scratch.getChildFile ("rendered");
    ASSERT_TRUE (rendered.createDirectory());
    const auto low = rendered.getChildFile ("Low.wav");
    const auto high = rendered.getChildFile ("High.wav");
    ASSERT_TRUE (sample_file_test_wav::write (low, sample_file_test_wav::sine (1200), SF_FORMAT_WAV | SF_FORMAT_PCM_24));
    ASSERT_TRUE (sample_file_test_wav::write (high, sample_file_test_wav::sine (900), SF_FORMAT_WAV | SF_FORMAT_PCM_24));

    // Builds what the exporter takes for one region. The layer id of 3 has to match that of the
    // stored template, and loopEnd is the last frame of the loop, unlike in RegionRecord; -1 for
    // both points means no loop.
    const auto region = [] (const juce::File& file, int lowKey, int highKey, int root, int lowVel, int64_t loopStart, int64_t loopEnd)
    {
        Exporter::RenderedRegion r;
        r.renderedFile = file;
        r.name = file.getFileNameWithoutExtension();
        r.layerId = 3;
        r.layerName = "Grand";
        r.lowKey = lowKey;
        r.highKey = highKey;
        r.rootKey = root;
        r.lowVelocity = lowVel;
        r.highVelocity = 127;
        r.sampleRate = 48000;
        r.loopStart = loopStart;
        r.loopEnd = loopEnd;
        return r;
    };

    CorvanePerrowNativeLayerTemplateState stored;
    stored.layerId = 3;
    stored.layerName = "Grand";
    stored.msampFileName = "Grand." + guidA + ".msamp";
    stored.msplFileName = "Grand." + guidB + ".mspl";

    CorvaneProjectDocument::Data data;
    data.sampleMap.perrowNativeLayerTemplates.add (stored);
    es::Settings exportSettings;
    // Keep mode takes the file names, with their hex parts, from the template. The exact paths
    // looked up after the export depend on it.
    exportSettings.installGuidMode = es::InstallGuidMode::keep;
    juce::String error;
    ASSERT_TRUE (Exporter::exportToDirectory (sampleMaps, "Grand", data,
                                              { region (low, 0, 59, 48, 0, 100, 899), region (high, 60, 127, 72, 64, -1, -1) },
                                              exportSettings, {}, nullptr, error))
        << error;

    const auto firstMap = sampleMaps.getChildFile ("Grand." + guidA + ".msamp");
    const auto firstPayload = samples.getChildFile ("Grand." + guidB + ".mspl");
    ASSERT_TRUE (firstMap.existsAsFile());
    ASSERT_TRUE (firstPayload.existsAsFile());
    // Read into memory now, because both files are deleted before the second export writes to the
    // same paths.
    const auto mapBytes = test_scratch::bytesOf (firstMap);
    const auto payloadBytes = test_scratch::bytesOf (firstPayload);

    const auto imported = Importer::importFiles ({ firstMap });
    ASSERT_EQ (imported.error, "");
    EXPECT_EQ (imported.warnings, "");
    ASSERT_EQ (imported.samples.size(), 2);
    ASSERT_EQ (imported.layerTemplates.size(), 1);

    const auto& a = imported.samples.getReference (0);
    const auto& b = imported.samples.getReference (1);
    EXPECT_EQ (a.groupName, "Grand");
    // The importer's fields are optional, so the expected values are wrapped as well: a missing
    // value then fails the comparison instead of being taken for 0.
    EXPECT_EQ (std::tuple (a.keyLow, a.keyHigh, a.rootNote, a.lowVelocity, a.highVelocity),
               std::tuple (std::optional (0), std::optional (59), std::optional (48), std::optional (0), std::optional (127)));
    EXPECT_EQ (std::tuple (b.keyLow, b.keyHigh, b.rootNote, b.lowVelocity, b.highVelocity),
               std::tuple (std::optional (60), std::optional (127), std::optional (72), std::optional (64), std::optional (127)));
    ASSERT_TRUE (a.clipPoints.has_value() && b.clipPoints.has_value());
    EXPECT_EQ (a.clipPoints->loopStart, 100);
    // The loop end of 899 went in as the last frame and comes back as 899, so the step to the
    // exclusive end in the map and back must cancel out.
    EXPECT_EQ (a.clipPoints->loopEnd, 899);
    EXPECT_EQ (a.loopModeId, 1);
    EXPECT_FALSE (b.clipPoints->hasLoop());
    EXPECT_EQ (a.clipPoints->sampleStart, 0);
    // The map covers all 1200 frames of Low.wav, numbered 0 to 1199.
    EXPECT_EQ (a.clipPoints->sampleEnd, 1199);
    EXPECT_EQ (b.clipPoints->sampleStart, 0);
    EXPECT_EQ (b.clipPoints->sampleEnd, 899);

    // The cached audio is the rendered audio, byte for byte.
    EXPECT_EQ (test_scratch::bytesOf (juce::File (a.source.cacheFilePath)), test_scratch::bytesOf (low));
    EXPECT_EQ (test_scratch::bytesOf (juce::File (b.source.cacheFilePath)), test_scratch::bytesOf (high));

    // Exported again from the import, its template taking the layer's id.
    auto kept = imported.layerTemplates.getReference (0);
    EXPECT_EQ (kept.msampFileName, firstMap.getFileName());
    EXPECT_EQ (kept.msplFileName, firstPayload.getFileName());
    // The import left this at -1. The exporter needs the id that the regions carry, 3, to connect
    // the template with their layer.
    kept.layerId = 3;
    CorvaneProjectDocument::Data again;
    again.sampleMap.perrowNativeLayerTemplates.add (kept);
    // Turns an imported sample back into exporter input. The region's name now comes from the
    // cache file, whose name can carry a suffix as in "Strings C3_1.wav", and the exported bytes
    // still have to match. The loop points pass through unchanged, including the -1 of a sample
    // without a loop.
    const auto second = [&] (const SampleMapImportedSampleInfo& info)
    {
        return region (juce::File (info.source.cacheFilePath), *info.keyLow, *info.keyHigh, *info.rootNote, *info.lowVelocity,
                       info.clipPoints->loopStart, info.clipPoints->loopEnd);
    };
    // With the first files gone, the comparisons below can only read what the second export wrote.
    ASSERT_TRUE (firstMap.deleteFile() && firstPayload.deleteFile());
    ASSERT_TRUE (Exporter::exportToDirectory (sampleMaps, "Grand", again, { second (a), second (b) }, exportSettings, {}, nullptr, error))
        << error;

    EXPECT_EQ (test_scratch::bytesOf (firstMap), mapBytes);
    EXPECT_EQ (test_scratch::bytesOf (firstPayload), payloadBytes);
}
} // namespace

namespace
{
// A project whose cached audio is gone imports the map again through the project
// loader's service and finds each sample by its id.
TEST_F (PerrowNativeImporterTest, TheProjectLoadersServiceFindsASampleAgainById)
{
    const auto audio = wavBytes (scratch, 400);
    const auto msamp = writeMap ("Again", {}, { record (0, 60, 0, 60, 0, 400), record (1, 61, 61, 127, 0, 400) }, { audio, audio },
                                 { "a.wav", "b.wav" });
    const auto first = Importer::importFiles ({ msamp });
    ASSERT_EQ (first.samples.size(), 2);
    const juce::File cached (first.samples.getReference (1).source.cacheFilePath);
    // Only the second sample's file is removed, so the service has to restore one file while the
    // other is still in the cache.
    ASSERT_TRUE (cached.deleteFile());

    const auto services = corvane::derived_audio_services::makeDefault();
    ASSERT_TRUE (services.importPerrowNativeSamples != nullptr);
    const auto again = services.importPerrowNativeSamples (msamp);
    ASSERT_EQ (again.size(), 2);
    EXPECT_EQ (again.getReference (1).source.sourceId, "0:1");
    // The restored file has to return to exactly the old path, because a saved project refers to
    // it by that path as well as by id.
    EXPECT_EQ (again.getReference (1).source.cacheFilePath, cached.getFullPathName());
    EXPECT_TRUE (cached.existsAsFile());
}
} // namespace

namespace
{
// A region whose loop the map can't give takes the loop of its audio file, noted once
// per sample in the warnings.
TEST_F (PerrowNativeImporterTest, ALoopTheMapCantGiveComesFromTheAudioFileWithANote)
{
    const auto looped = scratch.getChildFile ("looped.wav");
    {
        SF_INFO info {};
        info.samplerate = 48000;
        info.channels = 1;
        info.format = SF_FORMAT_WAV | SF_FORMAT_PCM_16;
        SNDFILE* sf = sf_open (looped.getFullPathName().toRawUTF8(), SFM_WRITE, &info);
        ASSERT_NE (sf, nullptr);
        // The braces set every field to zero, so the low ends of the key and velocity ranges are 0
        // and only the high ends need a value.
        SF_INSTRUMENT instrument {};
        instrument.basenote = 60;
        instrument.velocity_hi = instrument.key_hi = 127;
        instrument.loop_count = 1;
        instrument.loops[0].mode = SF_LOOP_FORWARD;
        instrument.loops[0].start = 50;
        instrument.loops[0].end = 150;
        // Set before any frames are written, because libsndfile puts the loop into a header chunk
        // that comes before the audio.
        ASSERT_EQ (sf_command (sf, SFC_SET_INSTRUMENT, &instrument, sizeof (instrument)), SF_TRUE);
        const auto sine = sample_file_test_wav::sine (400);
        ASSERT_EQ (sf_writef_float (sf, sine.data(), 400), 400);
        // Closing completes the header and flushes the data, so it has to come before the file is
        // loaded below.
        sf_close (sf);
    }
    juce::MemoryBlock bytes;
    ASSERT_TRUE (looped.loadFileAsData (bytes));

    auto broken = record (0, 60, 0, 60, 0, 400); // a forward loop that ends before it starts
    broken.loopMode = 2;
    broken.loopStart = 200;
    broken.loopEnd = 100;
    // The copy also keeps slot 0, so both records play the single embedded file, with key 60 going
    // to the first and keys 61 to 127 to the second.
    auto again = broken; // the same file again: one note only
    again.rootKey = again.lowKey = 61;
    again.highKey = 127;
    const auto msamp = writeMap ("Loops", {}, { broken, again }, { bytes }, { "Looped.wav" });

    const auto result = Importer::importFiles ({ msamp });
    ASSERT_EQ (result.samples.size(), 2) << result.error;
    const auto& clip = *result.samples.getReference (0).clipPoints;
    EXPECT_EQ (clip.loopStart, 50);
    // The file was given a loop end of 150. Both ways of counting it are accepted: 150 as the last
    // frame, or 149 if 150 is one past it.
    EXPECT_GE (clip.loopEnd, 149);
    EXPECT_LE (clip.loopEnd, 150);
    EXPECT_EQ (result.samples.getReference (0).loopModeId, 1);
    // The note starts with the layer name and lists the embedded name once, although two regions
    // fell back to the file's loop.
    EXPECT_EQ (result.warnings, "Loops:\nSample-map metadata was unavailable or invalid for the following samples, so metadata from "
                                "the audio file was used instead:\n- Looped.wav");

    // Loop mode 0 with both points 0 (as a map without loops stores them) also takes
    // the file's loop, with its note; the same map over a file without a loop has none.
    const auto plain = writeMap ("Plain", {}, { record (0, 60, 0, 127, 0, 400) }, { bytes }, { "Looped.wav" });
    const auto fromFile = Importer::importFiles ({ plain });
    ASSERT_EQ (fromFile.samples.size(), 1);
    EXPECT_EQ (fromFile.samples.getReference (0).clipPoints->loopStart, 50);
    EXPECT_TRUE (fromFile.warnings.startsWith ("Plain:\nSample-map metadata was unavailable")) << fromFile.warnings;

    const auto bare = writeMap ("Bare", {}, { record (0, 60, 0, 127, 0, 400) }, { wavBytes (scratch, 400) }, { "Bare.wav" });
    const auto none = Importer::importFiles ({ bare });
    ASSERT_EQ (none.samples.size(), 1);
    // The map is the same kind as Plain, but its audio has no loop to fall back on. The region
    // then has neither loop nor loop mode, and no note is written, since nothing was taken from
    // the file.
    EXPECT_FALSE (none.samples.getReference (0).clipPoints->hasLoop());
    EXPECT_FALSE (none.samples.getReference (0).loopModeId.has_value());
    EXPECT_EQ (none.warnings, "");
}
} // namespace
