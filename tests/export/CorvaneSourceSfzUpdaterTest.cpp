#include "ExportTestSupport.h"
#include "model/SampleMapRegionList.h"

#include "export/CorvaneSourceSfzUpdater.h"
#include "import/CorvaneSfzImporter.h"
#include "model/AtomicFileReplacement.h"
#include "model/SampleMapModes.h"
#include "model/SampleMapRegionBuilding.h"
#include "model/SampleMapRegionConversion.h"
#include "support/FullDiskTestSupport.h"

#include <gtest/gtest.h>

#include <limits>
#include <string>
#include <sys/stat.h>

namespace
{
namespace updater = CorvaneSourceSfzUpdater;

using export_test::bytesOf;

void writeBytes (const juce::File& file, const std::string& bytes)
{
    ASSERT_TRUE (file.replaceWithData (bytes.data(), bytes.size()));
}

// An instrument whose text is already in the shape the update writes (CR LF line ends,
// every group and region followed by an empty line, every patched opcode present, group
// labels equal to the layer names), so an update without edits gives the same bytes and
// any difference comes from an edit. The global section holds an opcode the regions
// don't carry, and the control section's default path points into "Samples".
const std::string pianoSfz =
    "// Test piano\r\n"
    "<control> default_path=Samples/\r\n"
    "\r\n"
    "<global> ampeg_release=0.5\r\n"
    "\r\n"
    "<group> group_label=\"Soft\" lovel=0 hivel=63\r\n"
    "\r\n"
    "<region> sample=c4.wav lokey=58 hikey=62 pitch_keycenter=60 lovel=0 hivel=63\r\n"
    "\r\n"
    "<region> sample=e4.wav lokey=63 hikey=66 pitch_keycenter=64 lovel=0 hivel=63\r\n"
    "\r\n"
    "<group> group_label=\"Loud\" lovel=64 hivel=127\r\n"
    "\r\n"
    "<region> sample=c4.wav lokey=58 hikey=62 pitch_keycenter=60 lovel=64 hivel=127 tune=5\r\n"
    "\r\n";

struct Instrument
{
    juce::File folder;
    juce::File sfz;
    juce::Array<SampleMapRegionProjectState> regions;
    juce::Array<SampleMapLayerState> layers;
};

// Writes the instrument and its two samples, imports it through the SFZ importer and
// keeps the regions and layers as a project would save them (one layer per group).
Instrument importPiano (const juce::String& name)
{
    Instrument piano;
    piano.folder = test_scratch::freshFolder (name);
    piano.sfz = piano.folder.getChildFile ("piano.sfz");
    writeBytes (piano.sfz, pianoSfz);
    const auto samples = piano.folder.getChildFile ("Samples");
    EXPECT_TRUE (samples.createDirectory().wasOk());
    EXPECT_TRUE (export_test::writeWav (samples.getChildFile ("c4.wav"), export_test::rampChannels (1, 2000), 44100, 16));
    EXPECT_TRUE (export_test::writeWav (samples.getChildFile ("e4.wav"), export_test::rampChannels (1, 2000), 44100, 16));

    const auto imported = corvane::sfz_import::importFile (piano.sfz);
    EXPECT_EQ (imported.error, "");
    EXPECT_EQ (imported.samples.size(), 3);

    for (const auto& info : imported.samples)
    {
        const int layerId = info.groupIndex.value_or (0);
        piano.regions.add (sample_map_region_conversion::toProjectState (sample_map_file_operations::makeRegion (info, layerId)));

        if (! std::any_of (piano.layers.begin(), piano.layers.end(), [&] (const SampleMapLayerState& l)
                           { return l.id == layerId; }))
            piano.layers.add (export_test::layer (layerId, info.groupName));
    }

    return piano;
}

SampleMapRegionProjectState linkedRegion (const juce::File& audio, const juce::String& sfzPath, const juce::String& id)
{
    auto region = export_test::regionFor (audio, 60);
    region.source.kind = (int) SampleMapSourceKind::sfzSample;
    region.source.sourceFilePath = sfzPath;
    region.source.sourceId = id;
    return region;
}
} // namespace

TEST (CorvaneSourceSfzUpdater, UpdateChangesOnlyThePatchedOpcodesAndKeepsABackup)
{
    auto piano = importPiano ("sfz-update");
    ASSERT_EQ (piano.regions.size(), 3);
    ASSERT_EQ (piano.layers.size(), 2);
    EXPECT_EQ (piano.regions[1].source.sourceId, "1");

    // An older backup is replaced.
    const auto backup = piano.folder.getChildFile ("piano.sfz.bak");
    writeBytes (backup, "an older backup");

    // Unchanged map: the same bytes come back.
    auto result = updater::update (piano.regions, piano.layers);
    ASSERT_TRUE (result.success) << result.error;
    EXPECT_EQ (result.sourceSfz, piano.sfz);
    EXPECT_EQ (bytesOf (piano.sfz), pianoSfz);

    // The second region moves to keys 65..70: only its lokey and hikey values change
    // (worked by hand from the fixture's line "... sample=e4.wav lokey=63 hikey=66 ...").
    piano.regions.getReference (1).lowNote = 65;
    piano.regions.getReference (1).highNote = 70;
    result = updater::update (piano.regions, piano.layers);
    ASSERT_TRUE (result.success) << result.error;

    auto expected = pianoSfz;
    const std::string before = "sample=e4.wav lokey=63 hikey=66 ";
    const auto at = expected.find (before);
    ASSERT_NE (at, std::string::npos);
    expected.replace (at, before.size(), "sample=e4.wav lokey=65 hikey=70 ");
    const auto written = bytesOf (piano.sfz);
    EXPECT_EQ (written, expected);

    // The part before the first group is byte-identical.
    const auto prefixLength = pianoSfz.find ("<group>");
    EXPECT_EQ (written.substr (0, prefixLength), pianoSfz.substr (0, prefixLength));

    // The backup holds the text as it was before this update.
    EXPECT_EQ (bytesOf (backup), pianoSfz);

    // The edited file imports with the new keys.
    const auto again = corvane::sfz_import::importFile (piano.sfz);
    ASSERT_EQ (again.samples.size(), 3);
    EXPECT_EQ (again.samples[1].keyLow, 65);
    EXPECT_EQ (again.samples[1].keyHigh, 70);
}

TEST (CorvaneSourceSfzUpdater, EveryFailureLeavesTheSourceByteIdentical)
{
    struct Case
    {
        const char* name;
        std::function<void (Instrument&)> arrange;
        juce::String expected;
    };

    const std::vector<Case> cases {
        { "no regions", [] (Instrument& p)
          { p.regions.clear(); },
          "There are no SFZ regions to update." },
        { "a sample file is missing",
          [] (Instrument& p)
          {
              auto extra = export_test::regionFor (p.folder.getChildFile ("gone.wav"), 80);
              extra.name = "Gone";
              p.regions.add (extra);
          },
          "A region sample file is missing: Gone" },
        { "an id with a letter is not a link",
          [] (Instrument& p)
          {
              for (auto& r : p.regions)
                  r.source.sourceId = "12a";
          },
          "This sample map is not linked to a source SFZ." },
        { "not linked at all",
          [] (Instrument& p)
          {
              for (auto& r : p.regions)
                  r.source.kind = (int) SampleMapSourceKind::audioFile;
          },
          "This sample map is not linked to a source SFZ." },
        { "an index beyond the playable regions",
          [] (Instrument& p)
          { p.regions.getReference (2).source.sourceId = "3"; },
          "A source SFZ region index is no longer valid: 3" },
        { "an index beyond int",
          [] (Instrument& p)
          { p.regions.getReference (2).source.sourceId = "99999999999"; },
          "A source SFZ region index is no longer valid: 2147483647" },
        { "a second source that is missing",
          [] (Instrument& p)
          { p.regions.getReference (2).source.sourceFilePath = p.folder.getChildFile ("other.sfz").getFullPathName(); },
          "A source SFZ file is missing: other.sfz" },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        auto piano = importPiano ("sfz-update-fail");
        c.arrange (piano);
        const auto result = updater::update (piano.regions, piano.layers);
        EXPECT_FALSE (result.success);
        EXPECT_EQ (result.error, c.expected);
        EXPECT_EQ (bytesOf (piano.sfz), pianoSfz);
        EXPECT_FALSE (updater::backupFileFor (piano.sfz).exists());
        // Nothing is left beside it.
        EXPECT_EQ (export_test::entriesBelow (piano.folder).joinIntoString (", "), "Samples, Samples/c4.wav, Samples/e4.wav, piano.sfz");
    }

    // No file can be replaced: the backup is the first write, and is refused.
    {
        auto piano = importPiano ("sfz-update-commit");
        piano.regions.getReference (0).lowNote = 50;
        AtomicFileReplacement::ScopedCommitFailureForTesting refuse;
        const auto result = updater::update (piano.regions, piano.layers);
        EXPECT_FALSE (result.success);
        EXPECT_EQ (result.error, "Couldn't write the backup of the source SFZ.");
        EXPECT_EQ (bytesOf (piano.sfz), pianoSfz);
        EXPECT_EQ (export_test::entriesBelow (piano.folder).joinIntoString (", "), "Samples, Samples/c4.wav, Samples/e4.wav, piano.sfz");
    }

    // A source SFZ over the size bound is refused before it is read (a sparse file: its
    // size is one byte over 32 MiB, and it holds no data).
    {
        auto piano = importPiano ("sfz-update-huge");
        {
            juce::FileOutputStream out (piano.sfz);
            ASSERT_TRUE (out.openedOk());
            ASSERT_TRUE (out.setPosition (corvane::sfz_parse::maxFileBytes));
            ASSERT_TRUE (out.writeByte (' '));
        }
        ASSERT_EQ (piano.sfz.getSize(), (int64_t { 32 } << 20) + 1);
        const auto result = updater::update (piano.regions, piano.layers);
        EXPECT_EQ (result.error, "The source SFZ file is too large to update.");
        EXPECT_EQ (piano.sfz.getSize(), (int64_t { 32 } << 20) + 1);
        EXPECT_FALSE (updater::backupFileFor (piano.sfz).exists());
    }

    // The backup can't be written (a folder holds its name): the file stays as it was.
    {
        auto piano = importPiano ("sfz-update-backup");
        piano.regions.getReference (0).lowNote = 50;
        ASSERT_TRUE (updater::backupFileFor (piano.sfz).createDirectory().wasOk());
        const auto result = updater::update (piano.regions, piano.layers);
        EXPECT_FALSE (result.success);
        EXPECT_EQ (result.error, "Couldn't write the backup of the source SFZ.");
        EXPECT_EQ (bytesOf (piano.sfz), pianoSfz);
        EXPECT_EQ (export_test::entriesBelow (piano.folder).joinIntoString (", "),
                   "Samples, Samples/c4.wav, Samples/e4.wav, piano.sfz, piano.sfz.bak");
    }

    // The source emptied or removed after the import.
    {
        auto piano = importPiano ("sfz-update-empty");
        ASSERT_TRUE (piano.sfz.deleteFile());
        ASSERT_TRUE (piano.sfz.create().wasOk());
        auto result = updater::update (piano.regions, piano.layers);
        EXPECT_EQ (result.error, "Couldn't read the source SFZ.");
        EXPECT_EQ (bytesOf (piano.sfz), "");

        ASSERT_TRUE (piano.sfz.deleteFile());
        result = updater::update (piano.regions, piano.layers);
        EXPECT_EQ (result.error, "The source SFZ file is missing.");
        EXPECT_FALSE (piano.sfz.exists());
    }
}

// The disk fills up at either write: while the backup is written (less room than the
// old text) or while the new text is (room for the backup only: the new text is
// longer). Either way the SFZ and the older backup stay byte for byte, no temporary
// file is left, and the failure names the file that could not be written.
TEST (CorvaneSourceSfzUpdater, AFullDiskAtEitherWriteLeavesTheSfzAndItsBackup)
{
    const struct
    {
        const char* what;
        rlim_t room;
        juce::String expected;
    } cases[] = {
        { "the backup", 100, "Couldn't write the backup of the source SFZ." },
        { "the new text", (rlim_t) pianoSfz.size(), "Couldn't write the SFZ file." },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        auto piano = importPiano ("sfz-update-full");
        const auto backup = updater::backupFileFor (piano.sfz);
        writeBytes (backup, "an older backup");

        // One more region: the new text is longer than the old.
        auto added = export_test::regionFor (piano.folder.getChildFile ("Samples").getChildFile ("c4.wav"), 90);
        piano.regions.add (added);

        updater::Result result;
        {
            test_support::ScopedFileSizeLimit full (c.room);
            ASSERT_TRUE (full.isActive());
            result = updater::update (piano.regions, piano.layers);
        }

        EXPECT_FALSE (result.success);
        EXPECT_EQ (result.error, c.expected);
        EXPECT_EQ (bytesOf (piano.sfz), pianoSfz);
        EXPECT_EQ (bytesOf (backup), "an older backup");
        EXPECT_EQ (test_support::temporaryFilesIn (piano.folder), juce::StringArray());

        // With room, the same update goes through: the test's own check.
        result = updater::update (piano.regions, piano.layers);
        EXPECT_TRUE (result.success) << result.error;
        EXPECT_GT (bytesOf (piano.sfz).size(), pianoSfz.size());
        EXPECT_EQ (bytesOf (backup), pianoSfz);
    }
}

// What the user set on the SFZ stays: a private SFZ and its new backup stay private
// (an older, readable backup takes the SFZ's bits); a linked SFZ is updated where the
// link points and stays a link; a read-only SFZ is reported as such with nothing
// written, and replaced, keeping its bits, only when the caller says so.
TEST (CorvaneSourceSfzUpdater, TheSfzKeepsItsLinkAndPermissions)
{
    const auto modeOf = [] (const juce::File& file)
    {
        struct stat info
        {};
        EXPECT_EQ (::stat (file.getFullPathName().toRawUTF8(), &info), 0);
        return (unsigned int) (info.st_mode & 07777);
    };

    {
        SCOPED_TRACE ("private");
        auto piano = importPiano ("sfz-update-private");
        const auto backup = updater::backupFileFor (piano.sfz);
        writeBytes (backup, "an older backup");
        ASSERT_EQ (::chmod (piano.sfz.getFullPathName().toRawUTF8(), 0600), 0);
        ASSERT_EQ (::chmod (backup.getFullPathName().toRawUTF8(), 0644), 0);
        piano.regions.getReference (0).lowNote = 50;
        const int syncs = AtomicFileReplacement::getSyncCountForTesting();
        ASSERT_TRUE (updater::update (piano.regions, piano.layers).success);
        EXPECT_EQ (AtomicFileReplacement::getSyncCountForTesting() - syncs, 2); // the backup and the SFZ, once each
        EXPECT_EQ (modeOf (piano.sfz), 0600u);
        EXPECT_EQ (modeOf (backup), 0600u);
        EXPECT_EQ (bytesOf (backup), pianoSfz);
    }

    {
        SCOPED_TRACE ("linked");
        // The SFZ is a link into another folder: the file it names gets the new text and
        // the backup beside it; nothing is added beside the link.
        auto piano = importPiano ("sfz-update-link");
        const auto library = test_scratch::freshFolder ("sfz-update-link-library");
        const auto real = library.getChildFile ("piano real.sfz");
        ASSERT_TRUE (piano.sfz.moveFileTo (real));
        ASSERT_EQ (::symlink (real.getFullPathName().toRawUTF8(), piano.sfz.getFullPathName().toRawUTF8()), 0);
        piano.regions.getReference (0).lowNote = 50;
        const auto result = updater::update (piano.regions, piano.layers);
        ASSERT_TRUE (result.success) << result.error;
        EXPECT_TRUE (piano.sfz.isSymbolicLink());
        EXPECT_NE (bytesOf (real), pianoSfz);
        EXPECT_EQ (bytesOf (library.getChildFile ("piano real.sfz.bak")), pianoSfz);
        EXPECT_FALSE (updater::backupFileFor (piano.sfz).exists());
        EXPECT_FALSE (updater::backupFileFor (piano.sfz).isSymbolicLink());
        EXPECT_EQ (export_test::entriesBelow (library).joinIntoString (", "), "piano real.sfz, piano real.sfz.bak");
    }

    {
        SCOPED_TRACE ("read-only");
        auto piano = importPiano ("sfz-update-read-only");
        ASSERT_EQ (::chmod (piano.sfz.getFullPathName().toRawUTF8(), 0444), 0);
        piano.regions.getReference (0).lowNote = 50;
        auto result = updater::update (piano.regions, piano.layers);
        EXPECT_FALSE (result.success);
        EXPECT_TRUE (result.readOnly);
        EXPECT_EQ (result.error, "");
        EXPECT_EQ (result.sourceSfz, piano.sfz);
        EXPECT_EQ (bytesOf (piano.sfz), pianoSfz);
        EXPECT_EQ (export_test::entriesBelow (piano.folder).joinIntoString (", "), "Samples, Samples/c4.wav, Samples/e4.wav, piano.sfz");

        result = updater::update (piano.regions, piano.layers, true);
        ASSERT_TRUE (result.success) << result.error;
        EXPECT_NE (bytesOf (piano.sfz), pianoSfz);
        EXPECT_EQ (modeOf (piano.sfz), 0444u);
        EXPECT_EQ (modeOf (updater::backupFileFor (piano.sfz)), 0444u);

        // Read-only again, and so is its backup now: a second allowed update replaces both.
        piano.regions.getReference (0).lowNote = 52;
        EXPECT_TRUE (updater::update (piano.regions, piano.layers).readOnly);
        EXPECT_TRUE (updater::update (piano.regions, piano.layers, true).success);
    }
}

TEST (CorvaneSourceSfzUpdater, TheFirstLinkedRegionDecidesWhetherTheCommandIsEnabled)
{
    const auto folder = test_scratch::freshFolder ("sfz-update-enable");
    const auto sfz = folder.getChildFile ("a.sfz");
    const auto other = folder.getChildFile ("b.sfz");
    ASSERT_TRUE (sfz.replaceWithText ("<region> sample=x.wav\n"));
    const auto audio = folder.getChildFile ("x.wav");
    const auto path = sfz.getFullPathName();
    const auto missing = other.getFullPathName();

    auto plain = export_test::regionFor (audio, 60);
    plain.source.kind = (int) SampleMapSourceKind::audioFile;
    plain.source.sourceFilePath = path;

    struct Case
    {
        const char* name;
        juce::Array<SampleMapRegionProjectState> regions;
        bool enabled;
    };

    const std::vector<Case> cases {
        { "no regions", {}, false },
        { "one linked region", { linkedRegion (audio, path, "0") }, true },
        { "after a region that is not linked", { plain, linkedRegion (audio, path, "7") }, true },
        { "an id with a letter", { linkedRegion (audio, path, "12a") }, false },
        { "an empty id", { linkedRegion (audio, path, "") }, false },
        { "a negative id", { linkedRegion (audio, path, "-1") }, false },
        { "only the first linked region counts", { linkedRegion (audio, missing, "0"), linkedRegion (audio, path, "0") }, false },
        { "the first is valid, a later one missing", { linkedRegion (audio, path, "0"), linkedRegion (audio, missing, "0") }, true },
        { "a relative path", { linkedRegion (audio, "a.sfz", "0") }, false },
        { "a folder", { linkedRegion (audio, folder.getFullPathName(), "0") }, false },
        { "only a plain region", { plain }, false },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        EXPECT_EQ (updater::canUpdate (c.regions), c.enabled);

        // The page's live regions give the same answer.
        SampleMapRegionList live;

        for (const auto& r : c.regions)
            live.add (sample_map_region_conversion::toRegion (r));

        EXPECT_EQ (updater::canUpdate (live), c.enabled);
    }
}

TEST (CorvaneSourceSfzUpdater, RecordsAndTheSampleFolder)
{
    const auto folder = test_scratch::freshFolder ("sfz-update-record");
    const auto audio = folder.getChildFile ("x.wav");
    auto region = linkedRegion (audio, folder.getChildFile ("a.sfz").getFullPathName(), "12");
    region.lowNote = 40;
    region.highNote = 45;
    region.lowVelocity = 10;
    region.highVelocity = 20;
    region.rootNote = 42;
    region.tune = -2;
    region.fineTune = 70;
    region.pitchCorrectionCents = 45;
    region.pitchCorrectionEnabled = true;
    region.volume = -6;
    region.pan = 30;
    region.layerId = 3;
    region.hasSourceClipPoints = true;
    region.sourceClipPoints.loopStart = 100;
    region.sourceClipPoints.loopEnd = 900;

    auto record = updater::makeRecord (region, { export_test::layer (3, "Pad") }, audio);
    EXPECT_EQ (record.renderedFile, audio);
    EXPECT_EQ (record.lowKey, 40);
    EXPECT_EQ (record.highKey, 45);
    EXPECT_EQ (record.lowVelocity, 10);
    EXPECT_EQ (record.highVelocity, 20);
    EXPECT_EQ (record.rootKey, 42);
    EXPECT_EQ (record.transpose, -2);
    EXPECT_EQ (record.tune, 100); // 70 + 45 = 115, clamped
    EXPECT_EQ (record.volume, -6);
    EXPECT_EQ (record.pan, 30);
    EXPECT_EQ (record.loopStart, 100);
    EXPECT_EQ (record.loopEnd, 900);
    EXPECT_EQ (record.layerName, "Pad");
    EXPECT_EQ (record.sourceRegionIndex, 12);
    EXPECT_EQ (record.sourceSfzFile, region.source.sourceFilePath);

    // Out-of-range stored values still give a tune within -100..100, with no overflow on the way.
    {
        auto extreme = region;
        extreme.fineTune = std::numeric_limits<int>::max();
        extreme.pitchCorrectionCents = 1;
        EXPECT_EQ (updater::makeRecord (extreme, {}, audio).tune, 100);
        extreme.fineTune = std::numeric_limits<int>::min();
        extreme.pitchCorrectionCents = -1;
        EXPECT_EQ (updater::makeRecord (extreme, {}, audio).tune, -100);
    }

    // The edited loop wins; correction off leaves the fine tune; a layer without a name
    // (or none at all) is "Layer " and the id; an unlinked region has no source.
    region.hasClipPointsOverride = true;
    region.clipPointsOverride.loopStart = -1;
    region.clipPointsOverride.loopEnd = -1;
    region.pitchCorrectionEnabled = false;
    region.source.sourceId = "1x";
    record = updater::makeRecord (region, { export_test::layer (3, "") }, audio);
    EXPECT_EQ (record.loopStart, -1);
    EXPECT_EQ (record.loopEnd, -1);
    EXPECT_EQ (record.tune, 70);
    EXPECT_EQ (record.layerName, "Layer 3");
    EXPECT_EQ (record.sourceSfzFile, "");
    EXPECT_EQ (record.sourceRegionIndex, -1);
    EXPECT_EQ (updater::makeRecord (region, {}, audio).layerName, "Layer 3");

    // The sample folder: the SFZ's folder, or its control section's default path.
    const auto sfz = folder.getChildFile ("Inst/a.sfz");
    struct Case
    {
        const char* text;
        juce::File expected;
    };
    const std::vector<Case> cases {
        { "<region> sample=x.wav", folder.getChildFile ("Inst") },
        { "<control> default_path=../Samples/\n<region> sample=x.wav", folder.getChildFile ("Samples") },
        { "<CONTROL>\ndefault_path=\"Sub Dir\\\\\" // where\n<region> sample=x.wav", folder.getChildFile ("Inst/Sub Dir") },
        { "<control> default_path=/\n<region> sample=x.wav", folder.getChildFile ("Inst") },
        { "<control> set_cc1=3\n<region> sample=x.wav default_path=Elsewhere/", folder.getChildFile ("Inst") },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.text);
        EXPECT_EQ (updater::findSampleBaseFolder (sfz, c.text), c.expected);
    }
}

// The sample folder comes from the default path the import itself reads: comments,
// later lines and a "<control>" inside a comment don't change it.
TEST (CorvaneSourceSfzUpdater, TheSampleFolderIsTheDefaultPathTheImportReads)
{
    const auto folder = test_scratch::freshFolder ("sfz-update-default-path");
    const auto sfz = folder.getChildFile ("Inst/a.sfz");
    const std::pair<const char*, const char*> cases[] = {
        { "<control> default_path=Samples/ // the piano\n<region> sample=x.wav", "Inst/Samples" },
        { "<control>\ndefault_path=Samples/\nhint\n<region> sample=x.wav", "Inst/Samples" },
        { "// see <control> below\n<control> default_path=Samples/\n<region> sample=x.wav", "Inst/Samples" },
        { "<control> default_path=Old/ /* was New/ */\n<region> sample=x.wav", "Inst/Old" },
        { "<control> default_path=A/ default_path=B/\n<region> sample=x.wav", "Inst/B" },
    };

    for (const auto& [text, expected] : cases)
    {
        SCOPED_TRACE (text);
        EXPECT_EQ (updater::findSampleBaseFolder (sfz, text), folder.getChildFile (expected));
    }
}

TEST (CorvaneSourceSfzUpdater, AddedRegionsAndDefaultPaths)
{
    auto piano = importPiano ("sfz-update-added");
    const auto added = piano.folder.getChildFile ("Extra/g4.wav");
    ASSERT_TRUE (added.getParentDirectory().createDirectory().wasOk());
    ASSERT_TRUE (export_test::writeWav (added, export_test::rampChannels (1, 500), 44100, 16));
    auto region = export_test::regionFor (added, 67, 1);
    piano.regions.add (region);

    const auto result = updater::update (piano.regions, piano.layers);
    ASSERT_TRUE (result.success) << result.error;

    // The added region is plain, in a group of its own for its layer; its path is
    // relative to the default path's folder "Samples".
    const auto text = piano.sfz.loadFileAsString();
    EXPECT_TRUE (text.endsWith ("<group>\r\ngroup_label=\"Soft\"\r\n\r\n<region>\r\nsample=../Extra/g4.wav\r\nlokey=67\r\nhikey=67\r\n"
                                "pitch_keycenter=67\r\nlovel=0\r\nhivel=127\r\ntranspose=0\r\ntune=0\r\nvolume=0\r\npan=0\r\n\r\n"))
        << text;

    const auto again = corvane::sfz_import::importFile (piano.sfz);
    ASSERT_EQ (again.samples.size(), 4);
    EXPECT_EQ (again.samples[3].file, added);
}
