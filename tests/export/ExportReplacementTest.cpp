// "Replace" before an export: the prompt's texts, the refusal of an export that would
// replace the samples the map plays, and entries moved aside, then deleted after a
// success or put back after a failure, never a folder with what it holds.

#include "export/ExportTestSupport.h"

#include "export/CorvaneExportReplacement.h"
#include "export/CorvaneExporter.h"

#include <gtest/gtest.h>

namespace es = corvane::export_settings;
using Data = CorvaneProjectDocument::Data;
using Planned = CorvaneExporter::PlannedOutput;

namespace
{
juce::Array<Planned> entries (std::initializer_list<Planned> list)
{
    juce::Array<Planned> a;
    for (const auto& p : list)
        a.add (p);
    return a;
}

juce::Array<Planned> namedFiles (int count)
{
    juce::Array<Planned> list;
    for (int i = 1; i <= count; ++i)
        list.add ({ juce::File ("/exports/Item " + juce::String (i) + ".wav"), false });
    return list;
}

// A project "Song" with one source outside the target.
struct Fixture
{
    juce::File root = test_scratch::freshFolder ("export-replace");
    juce::File sources = root.getChildFile ("sources");
    juce::File target = root.getChildFile ("target");
    Data data;

    Fixture()
    {
        const auto piano = sources.getChildFile ("Piano.wav");
        EXPECT_TRUE (export_test::writeWav (piano, export_test::rampChannels (1, 400), 44100));
        EXPECT_TRUE (target.createDirectory().wasOk());
        data.projectName = "Song";
        data.sampleMap.layers.add (export_test::layer (1, "Keys"));
        data.sampleMap.regions.add (export_test::regionFor (piano, 60));
    }
};

es::Settings smpSfzAndSamples()
{
    es::Settings s;
    s.exportSmp = s.exportSfz = s.exportSamples = true;
    return s;
}
} // namespace

TEST (ExportReplacement, ThePromptNamesOneEntryOrUpToFourAndACount)
{
    EXPECT_EQ (CorvaneExportReplacement::promptMessage (entries ({ { juce::File ("/exports/Piano.sfz"), false } })),
               "There's already an export item called:\nPiano.sfz\n\nDo you want to replace it?");

    EXPECT_EQ (CorvaneExportReplacement::promptMessage (entries ({ { juce::File ("/exports/Song Samples"), true },
                                                                   { juce::File ("/exports/Song.sfz"), false } })),
               "Some export items already exist and will be replaced:\n- Song Samples\n- Song.sfz\n\nDo you want to replace them?");

    EXPECT_EQ (CorvaneExportReplacement::promptMessage (namedFiles (4)),
               "Some export items already exist and will be replaced:\n- Item 1.wav\n- Item 2.wav\n- Item 3.wav\n- Item 4.wav\n"
               "\nDo you want to replace them?");

    // Five: four names, then "- +1 more".
    EXPECT_EQ (CorvaneExportReplacement::promptMessage (namedFiles (5)),
               "Some export items already exist and will be replaced:\n- Item 1.wav\n- Item 2.wav\n- Item 3.wav\n- Item 4.wav\n- +1 more\n"
               "\nDo you want to replace them?");
    EXPECT_TRUE (CorvaneExportReplacement::promptMessage (namedFiles (12)).contains ("- +8 more\n"));
}

TEST (ExportReplacement, OnlyExistingEntriesAreListedInOrder)
{
    Fixture f;
    ASSERT_TRUE (f.target.getChildFile ("Song.sfz").replaceWithText ("old"));
    const auto planned = CorvaneExporter::getPlannedOutputs (f.target, "Song", f.data, smpSfzAndSamples(), {});
    const auto existing = CorvaneExportReplacement::existingEntries (planned);
    ASSERT_EQ (existing.size(), 1);
    EXPECT_EQ (existing[0].file, f.target.getChildFile ("Song.sfz"));
    EXPECT_TRUE (CorvaneExportReplacement::existingEntries (entries ({ { juce::File(), false } })).isEmpty());
}

// An exported copy exported again into the same place: its regions play the files in
// "Song Samples", which the export would replace. Refused, and nothing is touched.
TEST (ExportReplacement, ReExportingAnExportedCopyIntoItsOwnPlaceIsRefused)
{
    Fixture f;
    juce::String error;
    ASSERT_TRUE (CorvaneExporter::exportProject (f.target, "Song", f.data, smpSfzAndSamples(), {}, {}, nullptr, error)) << error;

    Data copy;
    ASSERT_TRUE (CorvaneProjectDocument::load (f.target.getChildFile ("Song.SMP"), copy, error)) << error;
    ASSERT_EQ (copy.sampleMap.regions.size(), 1);
    ASSERT_TRUE (juce::File (copy.sampleMap.regions[0].filePath).isAChildOf (f.target.getChildFile ("Song Samples")));
    const auto before = export_test::entriesBelow (f.target);
    const auto sampleBytes = f.target.getChildFile ("Song Samples/Piano.wav").getSize();

    const auto planned = CorvaneExporter::getPlannedOutputs (f.target, "Song", copy, smpSfzAndSamples(), {});
    ASSERT_FALSE (CorvaneExportReplacement::existingEntries (planned).isEmpty());
    EXPECT_EQ (CorvaneExportReplacement::refusalFor (planned, f.target, copy, {}), "The export would replace samples that this map plays: Piano.wav");
    EXPECT_EQ (export_test::entriesBelow (f.target), before);
    EXPECT_EQ (f.target.getChildFile ("Song Samples/Piano.wav").getSize(), sampleBytes);

    // The original project, whose sources lie elsewhere, may replace the same entries.
    EXPECT_EQ (CorvaneExportReplacement::refusalFor (planned, f.target, f.data, {}), "");
}

TEST (ExportReplacement, MovedEntriesGoAfterASuccessAndAFolderKeepsWhatTheUserPutThere)
{
    Fixture f;
    juce::String error;
    ASSERT_TRUE (CorvaneExporter::exportProject (f.target, "Song", f.data, smpSfzAndSamples(), {}, {}, nullptr, error)) << error;
    // Something of the user's in the samples folder, and an old SFZ to be replaced.
    const auto notes = f.target.getChildFile ("Song Samples/my notes.txt");
    ASSERT_TRUE (notes.replaceWithText ("mine"));
    ASSERT_TRUE (f.target.getChildFile ("Song.sfz").replaceWithText ("old sfz"));

    const auto existing = CorvaneExportReplacement::existingEntries (CorvaneExporter::getPlannedOutputs (f.target, "Song", f.data, smpSfzAndSamples(), {}));
    // The folder, its one rendered file, the project copy and the SFZ.
    ASSERT_EQ (existing.size(), 4);

    CorvaneExportReplacement replacement;
    ASSERT_TRUE (replacement.moveAside (existing, error)) << error;
    EXPECT_EQ (replacement.getMoved().size(), 3); // the folder stays, written into
    EXPECT_TRUE (f.target.getChildFile ("Song Samples").isDirectory());
    EXPECT_FALSE (f.target.getChildFile ("Song.sfz").exists());
    EXPECT_FALSE (f.target.getChildFile ("Song Samples/Piano.wav").exists());
    EXPECT_TRUE (notes.existsAsFile());

    ASSERT_TRUE (CorvaneExporter::exportProject (f.target, "Song", f.data, smpSfzAndSamples(), {}, {}, nullptr, error)) << error;
    replacement.discard();
    EXPECT_TRUE (replacement.getMoved().isEmpty());

    EXPECT_EQ (export_test::entriesBelow (f.target),
               juce::StringArray ({ "Song Samples", "Song Samples/Piano.wav", "Song Samples/my notes.txt", "Song.SMP", "Song.sfz" }));
    EXPECT_EQ (notes.loadFileAsString(), "mine");
    EXPECT_NE (f.target.getChildFile ("Song.sfz").loadFileAsString(), "old sfz");
}

TEST (ExportReplacement, AFailedOrCancelledExportGetsTheOldEntriesBack)
{
    Fixture f;
    ASSERT_TRUE (f.target.getChildFile ("Song.sfz").replaceWithText ("old sfz"));
    ASSERT_TRUE (f.target.getChildFile ("Song.SMP").replaceWithText ("old project"));
    const auto existing = CorvaneExportReplacement::existingEntries (CorvaneExporter::getPlannedOutputs (f.target, "Song", f.data, smpSfzAndSamples(), {}));
    ASSERT_EQ (existing.size(), 2);

    juce::String error;
    CorvaneExportReplacement replacement;
    ASSERT_TRUE (replacement.moveAside (existing, error)) << error;

    // The export gets as far as the project copy, then the SFZ step fails.
    CorvaneExporter::FormatWriters failing;
    failing.sfz = [] (const auto&, const auto&, const auto&, const auto&, const auto&, const auto&, bool, juce::String& e)
    {
        e = "The SFZ step failed.";
        return false;
    };
    EXPECT_FALSE (CorvaneExporter::exportProject (f.target, "Song", f.data, smpSfzAndSamples(), {}, {}, nullptr, error, failing));
    EXPECT_NE (f.target.getChildFile ("Song.SMP").loadFileAsString(), "old project");

    EXPECT_TRUE (replacement.restore());
    EXPECT_EQ (f.target.getChildFile ("Song.sfz").loadFileAsString(), "old sfz");
    EXPECT_EQ (f.target.getChildFile ("Song.SMP").loadFileAsString(), "old project");
    // Nothing hidden is left beside them.
    for (const auto& entry : juce::RangedDirectoryIterator (f.target, false, ".*", juce::File::findFilesAndDirectories))
        ADD_FAILURE() << "left aside: " << entry.getFile().getFileName();

    // Dropping the object without discard puts moved entries back as well.
    {
        CorvaneExportReplacement dropped;
        ASSERT_TRUE (dropped.moveAside (existing, error));
        EXPECT_FALSE (f.target.getChildFile ("Song.sfz").exists());
    }
    EXPECT_EQ (f.target.getChildFile ("Song.sfz").loadFileAsString(), "old sfz");
}

TEST (ExportReplacement, AFolderWithContentsWhereAFileGoesIsNeverMovedOrDeleted)
{
    Fixture f;
    // "Song.sfz" is a folder holding the user's file; "Song.SMP" a file.
    const auto inFolder = f.target.getChildFile ("Song.sfz").getChildFile ("keep.txt");
    ASSERT_TRUE (test_scratch::expectFolder (inFolder.getParentDirectory()));
    ASSERT_TRUE (inFolder.replaceWithText ("keep"));
    ASSERT_TRUE (f.target.getChildFile ("Song.SMP").replaceWithText ("old project"));

    const auto existing = entries ({ { f.target.getChildFile ("Song.SMP"), false }, { f.target.getChildFile ("Song.sfz"), false } });
    juce::String error;
    CorvaneExportReplacement replacement;
    EXPECT_FALSE (replacement.moveAside (existing, error));
    EXPECT_EQ (error, "Couldn't replace the existing export item: Song.sfz");
    EXPECT_TRUE (replacement.getMoved().isEmpty());
    EXPECT_EQ (inFolder.loadFileAsString(), "keep");
    EXPECT_EQ (f.target.getChildFile ("Song.SMP").loadFileAsString(), "old project"); // put back

    // An empty folder there may go, and goes for good after a success.
    ASSERT_TRUE (inFolder.deleteFile());
    ASSERT_TRUE (replacement.moveAside (existing, error)) << error;
    EXPECT_FALSE (f.target.getChildFile ("Song.sfz").exists());
    replacement.discard();
    EXPECT_EQ (export_test::entriesBelow (f.target), juce::StringArray());
}

TEST (ExportReplacement, OnlyNamesMadeBySettingAsideAreTakenForLeftovers)
{
    struct Case
    {
        const char* name;
        const char* original;
    };
    const Case cases[] = {
        { ".Big.sfz.replaced-0A1B2C3D", "Big.sfz" },
        { ".Song Samples.replaced-ffffffff", "Song Samples" },
        { ".a.replaced-00000000", "a" },
        { ".Big.sfz.replaced-0a1b2c3", "" },  // seven digits
        { ".Big.sfz.replaced-0a1b2c3g", "" }, // not hexadecimal
        { "Big.sfz.replaced-0a1b2c3d", "" },  // not hidden
        { ".replaced-0a1b2c3d", "" },         // no name
        { ".Big.sfz", "" },
    };

    for (const auto& c : cases)
        EXPECT_EQ (CorvaneExportReplacement::originalNameOfAside (c.name), c.original) << c.name;
}

// Items set aside by an export of this process that is still running are never taken
// for leftovers of an earlier one.
TEST (ExportReplacement, ARunningExportsItemsAreNotTakenForLeftovers)
{
    Fixture f;
    const auto sfz = f.target.getChildFile ("Song.sfz");
    ASSERT_TRUE (sfz.replaceWithText ("old"));
    const auto planned = CorvaneExporter::getPlannedOutputs (f.target, "Song", f.data, smpSfzAndSamples(), {});

    juce::String error;
    {
        CorvaneExportReplacement running;
        ASSERT_TRUE (running.moveAside (CorvaneExportReplacement::existingEntries (planned), error)) << error;
        ASSERT_EQ (running.getMoved().size(), 1);
        EXPECT_EQ (CorvaneExportReplacement::recoverLeftovers (planned), "");
        EXPECT_FALSE (sfz.exists());
        EXPECT_EQ (running.getMoved()[0].aside.loadFileAsString(), "old");
    }

    // Its destructor put it back.
    EXPECT_EQ (sfz.loadFileAsString(), "old");
}
