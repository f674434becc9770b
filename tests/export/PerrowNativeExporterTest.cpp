// The arranger-native step of the export: which files a map becomes and where, what
// they hold (read back with the format's reader and compared with the rendered files
// byte for byte), the names and GUIDs, and that a failure leaves the arranger's files
// of a layer as they were.

#include "ExportTestSupport.h"
#include "TestScratchFolder.h"
#include "export/CorvanePerrowNativeExporter.h"
#include "msamp/CorvanePerrowNativeFormat.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

namespace
{
namespace es = corvane::export_settings;
namespace fmt = corvane::perrow_native_format;
using Exporter = CorvanePerrowNativeExporter;
using Region = Exporter::RenderedRegion;
using Data = CorvaneProjectDocument::Data;

// The mixed case of the first GUID lets a test see the exporter lower it; the second is lower case
// already, so it must come through as it stands.
const juce::String guidA = "0123456789ABCDEF0123456789abcdef";
const juce::String guidB = "fedcba9876543210fedcba9876543210";

// Gives each test a fresh folder with the rendered files on one side and the arranger's two
// folders on the other. Members initialise in the order they are declared, so the root must stay
// first: the three paths below are built from it.
struct Fixture
{
    juce::File root = test_scratch::freshFolder ("perrow-native-export");
    juce::File rendered = root.getChildFile ("rendered");
    juce::File maps = root.getChildFile ("Arranger").getChildFile ("SampleMaps");
    juce::File samples = root.getChildFile ("Arranger").getChildFile ("Samples");
    Data data;
    es::Settings settings;

    // Writes a ramp file to export and returns its path. The check is an EXPECT because
    // GoogleTest's ASSERT macros return without a value, which a function returning a file can't
    // do.
    juce::File wav (const char* name, int64_t frames, int channels = 1)
    {
        const auto file = rendered.getChildFile (name);
        EXPECT_TRUE (export_test::writeWav (file, export_test::rampChannels (channels, frames), 44100));
        return file;
    }

    // Builds one region by hand, its name taken from the file. A loop point of -1 means no loop,
    // so a test that leaves both out gets a region that plays straight through.
    static Region region (const juce::File& file, int layerId, const char* layerName, int lowKey, int highKey, int root, int lowVel, int highVel,
                          int64_t loopStart = -1, int64_t loopEnd = -1)
    {
        Region r;
        r.renderedFile = file;
        r.name = file.getFileNameWithoutExtension();
        r.layerId = layerId;
        r.layerName = layerName;
        r.lowKey = lowKey;
        r.highKey = highKey;
        r.rootKey = root;
        r.lowVelocity = lowVel;
        r.highVelocity = highVel;
        r.loopStart = loopStart;
        r.loopEnd = loopEnd;
        return r;
    }

    // Exports into the maps folder under the stem "Piano", so the file names expected by the tests
    // start with it. The empty progress function is the ordinary case: the export must run without
    // one.
    bool run (const juce::Array<Region>& regions, juce::String& error, bool* cancelled = nullptr, std::function<bool (double)> progress = {})
    {
        return Exporter::exportToDirectory (maps, "Piano", data, regions, settings, progress, cancelled, error);
    }
};

// Takes a half-open range, as the payload reader reports it: the byte at end belongs to whatever
// follows.
std::string bytesBetween (const std::string& data, uint64_t begin, uint64_t end)
{
    return data.substr ((size_t) begin, (size_t) (end - begin));
}

// Only borrows the string's bytes, so the string must outlive the pointer and stay unchanged while
// a reader uses it.
const uint8_t* raw (const std::string& s)
{
    return reinterpret_cast<const uint8_t*> (s.data());
}

// The layer is named "Grand", unlike the stem "Piano", so a name taken from the template can be
// told from one made by the export. It holds no stored map and no wave names; a test that needs
// them adds them.
CorvanePerrowNativeLayerTemplateState keptTemplate (int layerId, const juce::String& msampName, const juce::String& msplName)
{
    CorvanePerrowNativeLayerTemplateState t;
    t.layerId = layerId;
    t.layerName = "Grand";
    t.msampFileName = msampName;
    t.msplFileName = msplName;
    return t;
}
} // namespace

// Exports two layers of two regions, then reads each pair back and checks names, chunks, records
// and payload against a table.
TEST (PerrowNativeExporter, ATwoLayerMapWithLoopsAndVelocityLayersWritesOnePairPerLayerWhereTheFolderSays)
{
    Fixture f;
    // Every file has its own frame count, so swapped regions would show. The stereo one also tells
    // frames from samples: its 150 frames hold 300 samples, and its last frame must read back as
    // 149.
    const auto softLow = f.wav ("soft_low.wav", 100);
    const auto softHigh = f.wav ("soft_high.wav", 150, 2);
    const auto hardLow = f.wav ("hard_low.wav", 200);
    const auto hardHigh = f.wav ("hard_high.wav", 250);

    // The layers alternate here, so the exporter has to gather regions by layer id and keep their
    // order inside each layer.
    const juce::Array<Region> regions {
        Fixture::region (softLow, 1, "Soft", 36, 59, 48, 0, 63, 10, 49),
        Fixture::region (hardLow, 2, "Hard", 36, 59, 48, 64, 127, 20, 199),
        Fixture::region (softHigh, 1, "Soft", 60, 84, 72, 0, 63),
        Fixture::region (hardHigh, 2, "Hard", 60, 84, 72, 64, 127, 50, 40), // a loop that ends before it starts: none
    };

    juce::String error;
    // Starts as true so that the check below proves the exporter itself sets it to false.
    bool cancelled = true;
    ASSERT_TRUE (f.run (regions, error, &cancelled)) << error;
    EXPECT_FALSE (cancelled);

    // The maps in the sample-maps folder, the payloads in "Samples" beside it.
    EXPECT_EQ (export_test::entriesBelow (f.maps), juce::StringArray ({ "Piano Hard.msamp", "Piano Soft.msamp" }));
    // Comparing the whole listing, not just looking for the two names, also shows that no
    // temporary file is left.
    EXPECT_EQ (export_test::entriesBelow (f.samples), juce::StringArray ({ "Piano Hard.mspl", "Piano Soft.mspl" }));

    // What one layer must read back as. Keys, frames and loops are given per region, while the one
    // velocity pair holds for both regions of the layer.
    struct Expected
    {
        const char* layer;
        juce::File files[2];
        int keys[2][3]; // low, high, root
        int velocities[2];
        int64_t frames[2];
        int64_t loops[2][2]; // inclusive as read back; -1 none
    };

    // The fourth region went in with a loop from 50 to 40 and is expected here as -1, -1, the same
    // as a region that never had one.
    const Expected layers[] = {
        { "Soft", { softLow, softHigh }, { { 36, 59, 48 }, { 60, 84, 72 } }, { 0, 63 }, { 100, 150 }, { { 10, 49 }, { -1, -1 } } },
        { "Hard", { hardLow, hardHigh }, { { 36, 59, 48 }, { 60, 84, 72 } }, { 64, 127 }, { 200, 250 }, { { 20, 199 }, { -1, -1 } } },
    };

    for (const auto& e : layers)
    {
        SCOPED_TRACE (e.layer);
        const auto msamp = test_scratch::bytesOf (f.maps.getChildFile ("Piano " + juce::String (e.layer) + ".msamp"));
        const auto mspl = test_scratch::bytesOf (f.samples.getChildFile ("Piano " + juce::String (e.layer) + ".mspl"));

        // Version 7 and the link; 60-byte records.
        ASSERT_GE (msamp.size(), 12u);
        EXPECT_EQ (msamp.substr (0, 4), "HDER");
        // The version sits in bytes 8 to 11, low byte first. The explicit length of 4 matters:
        // without it the string would end at the first zero byte and hold only the 7.
        EXPECT_EQ (msamp.substr (8, 4), std::string ("\x07\0\0\0", 4));
        // The link is what ties a map to its payload, so it must carry the name the payload was
        // really saved under, layer name included.
        EXPECT_EQ (fmt::findLinkedMonolithicName (raw (msamp), msamp.size()), "Piano " + juce::String (e.layer) + ".mspl");

        const auto chunks = fmt::walkChunks (raw (msamp), msamp.size());
        // One header chunk and then one chunk for each of the two regions.
        ASSERT_EQ (chunks.size(), 3u);
        EXPECT_EQ (chunks[1].length, 60u);
        // The last chunk ends where the file ends, so nothing trails the records.
        EXPECT_EQ (chunks[2].payloadOffset + chunks[2].length, msamp.size());

        const auto records = fmt::readRegionRecords (raw (msamp), msamp.size());
        const auto entries = fmt::readWrittenMonolithic (raw (mspl), mspl.size());
        ASSERT_EQ (records.size(), 2u);
        ASSERT_TRUE (entries.has_value());
        ASSERT_EQ (entries->size(), 2u);
        EXPECT_EQ ((*entries)[entries->size() - 1].end, mspl.size()) << "nothing follows the last file";

        for (int i = 0; i < 2; ++i)
        {
            SCOPED_TRACE (i);
            const auto& r = records[(size_t) i];
            // Record i must carry slot i, the same index under which its payload entry is looked
            // up below.
            EXPECT_EQ (r.slot, i);
            EXPECT_EQ (r.lowKey, e.keys[i][0]);
            EXPECT_EQ (r.highKey, e.keys[i][1]);
            EXPECT_EQ (r.rootKey, e.keys[i][2]);
            EXPECT_EQ (r.lowVelocity, e.velocities[0]);
            EXPECT_EQ (r.highVelocity, e.velocities[1]);
            EXPECT_EQ (r.sampleStart, std::optional<int64_t> (0));
            // The end is the last frame played, not the count: 100 frames give 99.
            EXPECT_EQ (r.sampleEnd, std::optional<int64_t> (e.frames[i] - 1));
            // A region without a loop is stored as mode 0 with both points at 0, not -1. The first
            // soft region reads mode 2, 10 and 49; the second reads 0, 0 and 0.
            const bool loops = e.loops[i][0] >= 0;
            EXPECT_EQ (r.loopMode, loops ? 2 : 0);
            EXPECT_EQ (r.loopStart, std::optional<int64_t> (loops ? e.loops[i][0] : 0));
            EXPECT_EQ (r.loopEnd, std::optional<int64_t> (loops ? e.loops[i][1] : 0));

            const auto& entry = (*entries)[(size_t) i];
            // An entry is named after its layer and file, for example "Soft Samples/soft_low.wav".
            EXPECT_EQ (entry.name, juce::String (e.layer) + " Samples/" + e.files[i].getFileName());
            EXPECT_EQ (entry.type, 0);
            EXPECT_EQ (bytesBetween (mspl, entry.begin, entry.end), test_scratch::bytesOf (e.files[i])) << "the rendered file, unchanged";
        }
    }
}

// Checks file names on the plans alone, without writing an export: first a table of single-layer
// cases, then name clashes, two layers and the payload folder.
TEST (PerrowNativeExporter, NamesFollowTheStemTheLayerSplitAndTheStoredGuids)
{
    Fixture f;
    const auto file = f.wav ("a.wav", 10);
    const juce::Array<Region> one { Fixture::region (file, 1, "Keys", 0, 127, 60, 0, 127) };
    // The GUID stands between the stem and the extension. Only that part may reach the new names;
    // the stored stem "Grand" must not appear in any of them.
    const auto stored = keptTemplate (1, "Grand." + guidA + ".msamp", "Grand." + guidB + ".mspl");
    const auto noGuid = keptTemplate (1, "Grand.msamp", "Grand.mspl");

    struct Case
    {
        const char* what;
        juce::String stem;
        std::optional<CorvanePerrowNativeLayerTemplateState> layerTemplate;
        es::InstallGuidMode mode;
        juce::String msamp, mspl; // "*" stands for a fresh GUID
    };

    // With a single layer the layer's name is left out unless the stem is empty. Regenerating
    // replaces GUIDs that a template has but doesn't introduce them where there is no template.
    const Case cases[] = {
        { "no template", "Piano", std::nullopt, es::InstallGuidMode::keep, "Piano.msamp", "Piano.mspl" },
        { "a stem with a dot loses its last part", "Strings 1.5", std::nullopt, es::InstallGuidMode::keep, "Strings 1.msamp", "Strings 1.mspl" },
        { "keep: the stored GUIDs in lower case", "Piano", stored, es::InstallGuidMode::keep, "Piano." + guidA.toLowerCase() + ".msamp",
          "Piano." + guidB + ".mspl" },
        { "keep without stored GUIDs", "Piano", noGuid, es::InstallGuidMode::keep, "Piano.msamp", "Piano.mspl" },
        { "regenerate: fresh GUIDs", "Piano", stored, es::InstallGuidMode::regenerate, "Piano.*.msamp", "Piano.*.mspl" },
        { "regenerate without a template: none", "Piano", std::nullopt, es::InstallGuidMode::regenerate, "Piano.msamp", "Piano.mspl" },
        { "no stem: the layer's name", "", std::nullopt, es::InstallGuidMode::keep, "Keys.msamp", "Keys.mspl" },
    };

    // Compares exactly unless the pattern has a star, which must stand for 32 lower-case hex
    // digits. For "Piano.*.msamp" six characters come off each end, so a fitting name is 44 long.
    // The length check also keeps the start and end from overlapping.
    const auto matches = [] (const juce::String& name, const juce::String& pattern)
    {
        if (! pattern.contains ("*"))
            return name == pattern;
        const auto before = pattern.upToFirstOccurrenceOf ("*", false, false);
        const auto after = pattern.fromFirstOccurrenceOf ("*", false, false);
        const auto middle = name.substring (before.length(), name.length() - after.length());
        return name.startsWith (before) && name.endsWith (after) && middle.length() == 32 && middle.containsOnly ("0123456789abcdef");
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        // New data for each case, so a template from one row can't affect the next.
        Data data;
        if (c.layerTemplate)
            data.sampleMap.perrowNativeLayerTemplates.add (*c.layerTemplate);
        es::Settings settings;
        settings.installGuidMode = c.mode;

        const auto plans = Exporter::buildLayerPlans (c.stem, data, one, settings);
        ASSERT_EQ (plans.size(), 1u);
        EXPECT_TRUE (matches (plans[0].msampOutputName, c.msamp)) << plans[0].msampOutputName;
        EXPECT_TRUE (matches (plans[0].msplOutputName, c.mspl)) << plans[0].msplOutputName;
        if (c.mode == es::InstallGuidMode::regenerate && c.layerTemplate)
        {
            // The two files draw GUIDs of their own.
            EXPECT_NE (plans[0].msampOutputName.fromFirstOccurrenceOf (".", false, false).upToFirstOccurrenceOf (".", false, false),
                       plans[0].msplOutputName.fromFirstOccurrenceOf (".", false, false).upToFirstOccurrenceOf (".", false, false));
        }
    }

    // A name taken already (ignoring case) gets a fresh GUID after its stem.
    Exporter::UsedNames used;
    // The first call drops ".x" from the stem and records the result in the used names. The
    // second, lower-case call then clashes with it; on a disk that ignores case the two would be
    // one file.
    EXPECT_EQ (Exporter::makeFileNameUsingBaseStem ("Piano Soft.x", ".msamp", {}, used), "Piano Soft.msamp");
    const auto second = Exporter::makeFileNameUsingBaseStem ("piano soft", ".msamp", {}, used);
    EXPECT_TRUE (matches (second, "piano soft.*.msamp")) << second;

    // The layer split's stems for two layers; the monolithic folder by the maps folder's name.
    const juce::Array<Region> two { Fixture::region (file, 1, "Soft", 0, 60, 60, 0, 127), Fixture::region (file, 2, "Hard", 61, 127, 61, 0, 127) };
    // With two layers each stem gains its layer's name, which keeps the pairs apart.
    const auto plans = Exporter::buildLayerPlans ("Piano", {}, two, {});
    ASSERT_EQ (plans.size(), 2u);
    EXPECT_EQ (plans[0].msampOutputName, "Piano Soft.msamp");
    EXPECT_EQ (plans[1].msplOutputName, "Piano Hard.mspl");

    // The folder's name decides: a sample-maps name, here in another spelling and case than the
    // fixture's, puts the payloads in "Samples" beside it. Other folders hold both kinds of file,
    // and no folder gives no folder.
    EXPECT_EQ (Exporter::getMonolithicSamplesDirectoryForExportDirectory (juce::File ("/x/samplesmap")), juce::File ("/x/Samples"));
    EXPECT_EQ (Exporter::getMonolithicSamplesDirectoryForExportDirectory (juce::File ("/x/Maps")), juce::File ("/x/Maps"));
    EXPECT_EQ (Exporter::getMonolithicSamplesDirectoryForExportDirectory ({}), juce::File());
}

// Blocks the map's replacement in two ways, checks that the payload is held back each time, then
// clears the way and exports over the old pair.
TEST (PerrowNativeExporter, KeepModeReplacesTheArrangersPairOnlyWhenBothNewFilesAreComplete)
{
    Fixture f;
    const auto file = f.wav ("a.wav", 64);
    const juce::Array<Region> one { Fixture::region (file, 1, "Grand", 0, 127, 60, 0, 127) };
    // The exporter lowers stored GUIDs, so the old map must be put under the lower-case name for
    // the export to meet it.
    const auto msampName = "Piano." + guidA.toLowerCase() + ".msamp";
    const auto msplName = "Piano." + guidB + ".mspl";
    f.data.sampleMap.perrowNativeLayerTemplates.add (keptTemplate (1, msampName, msplName));

    const auto oldMap = f.maps.getChildFile (msampName);
    const auto oldPayload = f.samples.getChildFile (msplName);
    ASSERT_TRUE (f.maps.createDirectory().wasOk() && f.samples.createDirectory().wasOk());
    ASSERT_TRUE (oldMap.replaceWithText ("the arranger's old map"));
    ASSERT_TRUE (oldPayload.replaceWithText ("the arranger's old payload"));

    // The map can't be replaced (read-only, or a folder stands in its place): the
    // payload, written first, must not replace the old one either.
    ASSERT_EQ (::chmod (oldMap.getFullPathName().toRawUTF8(), 0444), 0);
    juce::String error;
    EXPECT_FALSE (f.run (one, error));
    EXPECT_EQ (error, Exporter::outputCreateMessage);
    EXPECT_EQ (oldMap.loadFileAsString(), "the arranger's old map");
    EXPECT_EQ (oldPayload.loadFileAsString(), "the arranger's old payload");
    EXPECT_EQ (export_test::entriesBelow (f.maps), juce::StringArray ({ msampName })) << "no temporary file stays";
    EXPECT_EQ (export_test::entriesBelow (f.samples), juce::StringArray ({ msplName }));
    // Makes the map writable again, since the last part of the test replaces this same file.
    ASSERT_EQ (::chmod (oldMap.getFullPathName().toRawUTF8(), 0644), 0);

    // Now a folder stands where the map should go. Layer 2's template has no GUIDs, and its region
    // is exported alone, so the names come out as plain "Piano.msamp" and "Piano.mspl".
    const auto otherMap = f.maps.getChildFile ("Piano.msamp");
    ASSERT_TRUE (otherMap.createDirectory().wasOk());
    f.data.sampleMap.perrowNativeLayerTemplates.add (keptTemplate (2, "Piano.msamp", "Piano.mspl"));
    const juce::Array<Region> second { Fixture::region (file, 2, "Grand", 0, 127, 60, 0, 127) };
    EXPECT_FALSE (Exporter::exportToDirectory (f.maps, "Piano", f.data, second, f.settings, {}, nullptr, error));
    EXPECT_EQ (error, Exporter::outputCreateMessage);
    // There was no older payload under this name, so here holding back means that no file appears
    // at all.
    EXPECT_FALSE (f.samples.getChildFile ("Piano.mspl").exists());
    // The folder has to go, or the final listing of the maps folder would show it beside the map.
    ASSERT_TRUE (otherMap.deleteRecursively());

    // With nothing in the way both names end up holding exactly the new bytes.
    error.clear();
    ASSERT_TRUE (f.run (one, error)) << error;
    // Read back through the old paths: keeping the GUIDs means the new pair takes over the very
    // names the arranger already knows.
    const auto map = test_scratch::bytesOf (oldMap);
    const auto payload = test_scratch::bytesOf (oldPayload);
    EXPECT_EQ (fmt::findLinkedMonolithicName (raw (map), map.size()), msplName);
    const auto entries = fmt::readWrittenMonolithic (raw (payload), payload.size());
    ASSERT_TRUE (entries.has_value());
    ASSERT_EQ (entries->size(), 1u);
    EXPECT_EQ (bytesBetween (payload, (*entries)[0].begin, (*entries)[0].end), test_scratch::bytesOf (file));
    EXPECT_EQ (export_test::entriesBelow (f.maps), juce::StringArray ({ msampName }));
}

// Exports over a stored map of another version and checks that only the link and the header's
// length change, while the records grow to suit that version.
TEST (PerrowNativeExporter, AStoredTemplateKeepsItsVersionTailAndEntryNames)
{
    Fixture f;
    const auto a = f.wav ("a.wav", 30);
    const auto b = f.wav ("b.wav", 40);

    // A stored map of version 12 with two bytes after its link.
    const uint8_t stored[] = { 'H', 'D', 'E', 'R', 0, 0, 0, 14, 12, 0, 0, 0, '/', 'o', '.', 'm', 's', 'p', 'l', 0, 0x5a, 0xa5 };
    auto t = keptTemplate (1, "Grand.msamp", "Grand.mspl");
    // This is JUCE's own Base64 form, with the byte count and a dot in front of the text, so the
    // exporter has to read that form.
    t.msampDataBase64 = juce::MemoryBlock (stored, sizeof (stored)).toBase64Encoding();
    // One stored name for two regions: the first region takes it by position, and the second has
    // to have its name made up.
    t.embeddedWaveNames = { "Grand Samples/C3.wav" };
    f.data.sampleMap.perrowNativeLayerTemplates.add (t);

    juce::String error;
    // The regions' layer name is left empty, so a "Grand" in the result can only come from the
    // template.
    ASSERT_TRUE (f.run ({ Fixture::region (a, 1, "", 0, 60, 48, 0, 127), Fixture::region (b, 1, "", 61, 127, 72, 0, 127) }, error)) << error;

    const auto map = test_scratch::bytesOf (f.maps.getChildFile ("Piano.msamp"));
    const auto payload = test_scratch::bytesOf (f.samples.getChildFile ("Piano.mspl"));
    // The header's length is stored high byte first and counts what follows it: 4 for the version,
    // 12 for "/Piano.mspl" with its zero, 2 for the tail, so 18 or 0x12. With the 8 bytes of id
    // and length that makes 26, given explicitly because the text holds zeros.
    const std::string header ("HDER\0\0\0\x12\x0c\0\0\0/Piano.mspl\0\x5a\xa5", 26);
    EXPECT_EQ (map.substr (0, header.size()), header);
    const auto chunks = fmt::walkChunks (raw (map), map.size());
    ASSERT_EQ (chunks.size(), 3u);
    // Version 12 records are four bytes longer than the 60 of version 7, and the next check shows
    // the extra four are zero.
    EXPECT_EQ (chunks[1].length, 64u);
    EXPECT_EQ (map.substr ((size_t) chunks[1].payloadOffset + 60, 4), std::string (4, '\0'));

    const auto entries = fmt::readWrittenMonolithic (raw (payload), payload.size());
    ASSERT_TRUE (entries.has_value());
    ASSERT_EQ (entries->size(), 2u);
    EXPECT_EQ ((*entries)[0].name, "Grand Samples/C3.wav") << "the stored name, though the file is new";
    EXPECT_EQ ((*entries)[1].name, "Grand Samples/b.wav") << "the template's layer name makes the prefix";
}

// Runs one export per kind of failure and compares the message and what stays on disk, then checks
// the missing folder and a cancel.
TEST (PerrowNativeExporter, FailuresSaySoAndACancelSaysNothing)
{
    Fixture f;
    const auto good = f.wav ("good.wav", 10);
    // Refused for its type, while the broken file below has an accepted extension and fails only
    // when it is decoded.
    const auto ogg = f.rendered.getChildFile ("bad.ogg");
    ASSERT_TRUE (ogg.replaceWithText ("not audio"));
    const auto broken = f.rendered.getChildFile ("broken.wav");
    ASSERT_TRUE (broken.replaceWithText ("RIFF but nothing more"));

    auto badTemplate = keptTemplate (2, "B.msamp", "B.mspl");
    badTemplate.msampDataBase64 = "SERFUgAAAA"; // ten characters: not Base64 of any form

    struct Case
    {
        const char* what;
        juce::Array<Region> regions;
        juce::String error;
        // Layers are finished one after another, so a first layer's pair stays when the second one
        // fails.
        bool firstLayerWritten;
    };

    const Case cases[] = {
        { "no regions", {}, Exporter::noLayersMessage, false },
        { "another file type in the second layer", { Fixture::region (good, 1, "A", 0, 127, 60, 0, 127), Fixture::region (ogg, 2, "B", 0, 127, 60, 0, 127) }, Exporter::unsupportedTypeMessage, true },
        { "a rendered file that is gone", { Fixture::region (f.rendered.getChildFile ("gone.wav"), 1, "A", 0, 127, 60, 0, 127) }, Exporter::unreadableSampleMessage, false },
        { "a rendered file that does not decode", { Fixture::region (broken, 1, "A", 0, 127, 60, 0, 127) }, Exporter::undecodableSampleMessage, false },
        { "a stored map that does not decode", { Fixture::region (good, 1, "A", 0, 127, 60, 0, 127), Fixture::region (good, 2, "B", 0, 127, 60, 0, 127) }, Exporter::undecodableTemplateMessage, true },
    };

    // Added for every case but tied to layer 2, so the rows with only layer 1 don't meet it. The
    // row with the other file type does, and its expected message shows that the type is checked
    // before the stored map is decoded.
    f.data.sampleMap.perrowNativeLayerTemplates.add (badTemplate);

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        // Clears the output of the previous case. The rendered files lie outside this folder and
        // survive.
        f.maps.getParentDirectory().deleteRecursively();
        juce::String error;
        bool cancelled = true;
        EXPECT_FALSE (f.run (c.regions, error, &cancelled));
        EXPECT_EQ (error, c.error);
        EXPECT_FALSE (cancelled);
        EXPECT_EQ (f.maps.getChildFile ("Piano A.msamp").existsAsFile(), c.firstLayerWritten);
        EXPECT_EQ (f.samples.getChildFile ("Piano A.mspl").existsAsFile(), c.firstLayerWritten);
    }

    juce::String error;
    // There are no regions either, so the message also shows that the folder is checked first.
    EXPECT_FALSE (Exporter::exportToDirectory ({}, "Piano", f.data, {}, f.settings, {}, nullptr, error));
    EXPECT_EQ (error, Exporter::noFolderMessage);

    // A cancel before the second layer: the first stays, nothing is said.
    f.maps.getParentDirectory().deleteRecursively();
    std::vector<double> fractions;
    bool cancelled = false;
    // Leftover text, so the empty string expected below proves that a cancel clears the message.
    error = "old";
    // Uses layer 3 instead of 2 to stay clear of the bad template, which would turn the cancel
    // into a failure.
    const juce::Array<Region> two { Fixture::region (good, 1, "A", 0, 127, 60, 0, 127), Fixture::region (good, 3, "C", 0, 127, 60, 0, 127) };
    // Returning false asks the export to stop. It is called with 0.0 before the first layer, which
    // goes on, and with 0.5 before the second, where 0.5 < 0.5 is false, so the second layer is
    // never written.
    EXPECT_FALSE (f.run (two, error, &cancelled, [&] (double x)
                         {
        fractions.push_back (x);
        return x < 0.5; }));
    EXPECT_TRUE (cancelled);
    EXPECT_EQ (error, "");
    EXPECT_EQ (fractions, (std::vector<double> { 0.0, 0.5 }));
    EXPECT_TRUE (f.maps.getChildFile ("Piano A.msamp").existsAsFile());
    EXPECT_FALSE (f.maps.getChildFile ("Piano C.msamp").exists());
}
