/*
 * These tests cover saving selected regions as files into one folder. Planning comes first:
 * planFolderSaveTargets gives each selected region a free file name, avoiding names already handed
 * out and files that the map itself reads. saveRegionsToFolder then passes region and target to a
 * save callback one at a time and stops at the first failure. The last test deals with files that
 * already exist in the folder: finding them, keeping them, and wording the question to the user.
 */
#include "ImportedSampleTestSupport.h"
#include "model/SampleMapRegionList.h"
#include "SampleFileTestSupport.h"

#include "model/SampleMapFolderSave.h"

#include <gtest/gtest.h>

namespace
{
using namespace sample_map_file_command_actions;

// Names the region after the last part of its path, so "/A/kick.wav" gives "kick.wav". An empty
// path gives an empty name, which the cases below then set by hand.
SampleMapRegion regionFrom (const juce::String& path)
{
    SampleMapRegion region;
    region.filePath = path;
    region.name = path.fromLastOccurrenceOf ("/", false, false);
    return region;
}

// Joins region index and full path, as in "1:/Out/kick 2.wav", so a single comparison checks
// names, order and which region each target belongs to.
juce::StringArray targetNames (const juce::Array<FolderSaveTarget>& targets)
{
    juce::StringArray names;

    for (const auto& target : targets)
        names.add (juce::String (target.regionIndex) + ":" + target.file.getFullPathName());

    return names;
}

TEST (SampleMapFolderSave, TargetsAreUniqueAndNeverAFileTheMapReads)
{
    // One region that refers to three files: its own path, a cache file and its parent's source.
    // The last two lie in the destination folder, where they must block their names for others.
    auto derived = regionFrom ("/Cache/slice.wav");
    derived.source.kind = 2;
    derived.source.cacheFilePath = "/Out/slice 2.wav";
    derived.source.parent = std::make_shared<SampleMapSourceDescriptor>();
    derived.source.parent->sourceFilePath = "/Out/parent.wav";

    auto unnamed = regionFrom ("");
    unnamed.name = "";
    // The name tries to climb out of the folder. Only its last part may be used, so the target is
    // /Out/Lead.wav.
    auto namedOnly = regionFrom ("");
    namedOnly.name = "../Lead.wav";

    struct Case
    {
        const char* name;
        SampleMapRegionList regions;
        juce::Array<int> selected;
        juce::StringArray expected;
    };

    // Numbering starts at 2 and goes before the extension. In the own-folder case kick.wav and
    // kick 2.wav are both read by the map, the second by an unselected region, so region 0 becomes
    // kick 3.wav. In the derived case slice.wav is taken by region 0 and slice 2.wav is its cache
    // file, leaving slice 3.wav for region 2. Names are compared without case, so "KICK 2.WAV"
    // collides with "kick 2.wav" and becomes "KICK 2 2.WAV". Targets follow the order of the
    // selection, not of the regions.
    const Case cases[] = {
        { "same file name from two folders", { regionFrom ("/A/kick.wav"), regionFrom ("/B/kick.wav") }, { 0, 1 }, { "0:/Out/kick.wav", "1:/Out/kick 2.wav" } },
        { "saving into the sources' own folder", { regionFrom ("/Out/kick.wav"), regionFrom ("/Out/kick 2.wav"), regionFrom ("/Out/snare.wav") }, { 0, 2 }, { "0:/Out/kick 3.wav", "2:/Out/snare 2.wav" } },
        { "a selected region's source that another save would take", { regionFrom ("/A/hat.wav"), regionFrom ("/Out/hat.wav") }, { 0 }, { "0:/Out/hat 2.wav" } },
        { "cache files and parents of derived sources", { derived, regionFrom ("/In/parent.wav"), regionFrom ("/Z/slice.wav") }, { 0, 1, 2 }, { "0:/Out/slice.wav", "1:/Out/parent 2.wav", "2:/Out/slice 3.wav" } },
        { "invalid and repeated indices are skipped", { regionFrom ("/A/a.wav"), regionFrom ("/A/b.wav") }, { 1, -1, 1, 2, 0 }, { "1:/Out/b.wav", "0:/Out/a.wav" } },
        { "names without a file path", { unnamed, unnamed, namedOnly }, { 0, 1, 2 }, { "0:/Out/Sample", "1:/Out/Sample 2", "2:/Out/Lead.wav" } },
        { "names that differ only in case", { regionFrom ("/A/Kick.wav"), regionFrom ("/B/kick.wav"), regionFrom ("/C/KICK 2.WAV") }, { 0, 1, 2 }, { "0:/Out/Kick.wav", "1:/Out/kick 2.wav", "2:/Out/KICK 2 2.WAV" } },
        { "a name without an extension", { regionFrom ("/A/take"), regionFrom ("/B/take"), regionFrom ("/C/.hidden"), regionFrom ("/D/.hidden") }, { 0, 1, 2, 3 }, { "0:/Out/take", "1:/Out/take 2", "2:/Out/.hidden", "3:/Out/.hidden 2" } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        EXPECT_EQ (targetNames (planFolderSaveTargets (c.regions, c.selected, juce::File ("/Out"))), c.expected);
    }
}

TEST (SampleMapFolderSave, SavesInOrderAndStopsAtTheFirstFailure)
{
    const auto folder = sample_file_test::scratchFolder ("folder-save");
    // This source lies in the destination folder, so an unprotected save of a region called
    // kick.wav would overwrite it.
    const auto source = folder.getChildFile ("kick.wav");
    source.replaceWithText ("original audio");

    SampleMapRegionList regions { regionFrom (source.getFullPathName()), regionFrom ("/Elsewhere/kick.wav"),
                                  regionFrom ("/Elsewhere/fail.wav"), regionFrom ("/Elsewhere/late.wav") };
    juce::StringArray attempts;

    // Replaces real rendering, so the paths under /Elsewhere need not exist. Each attempt is noted
    // before the outcome is decided, which lets the test tell attempted files from written ones.
    const auto save = [&] (const SampleMapRegion& region, const juce::File& target, juce::String& error)
    {
        attempts.add (target.getFileName());

        if (region.name == "fail.wav")
        {
            error = "Couldn't open the destination file for writing.";
            return false;
        }

        return target.replaceWithText ("rendered " + region.filePath);
    };

    // Region 0 reads kick.wav, so regions 0 and 1 go to kick 2.wav and kick 3.wav. Region 2 fails,
    // and region 3 must not be attempted.
    const auto result = saveRegionsToFolder (regions, { 0, 1, 2, 3 }, folder, save);
    EXPECT_FALSE (result.succeeded());
    EXPECT_EQ (result.error, "Couldn't open the destination file for writing.");
    EXPECT_EQ (attempts, juce::StringArray ({ "kick 2.wav", "kick 3.wav", "fail.wav" }));
    // Files written before the failure stay and are reported; the failed target is not among them.
    EXPECT_EQ (result.written, juce::Array<juce::File> ({ folder.getChildFile ("kick 2.wav"), folder.getChildFile ("kick 3.wav") }));
    EXPECT_EQ (source.loadFileAsString(), "original audio");

    // A callback that fails without setting an error still has to give the user a message, built
    // from the target's file name.
    const auto silent = saveRegionsToFolder (regions, { 3 }, folder, [] (const SampleMapRegion&, const juce::File&, juce::String&)
                                             { return false; });
    EXPECT_EQ (silent.error, "Couldn't save late.wav.");

    const auto all = saveRegionsToFolder (regions, { 3, 1 }, folder, save);
    EXPECT_TRUE (all.succeeded());
    EXPECT_EQ (all.written.size(), 2);
}

// Files already in the folder: replaced when the user agrees, else kept and the region
// numbered; a folder of that name is never a target. The question lists them.
TEST (SampleMapFolderSave, FilesAlreadyInTheFolderAreListedAndKeptOnRequest)
{
    const auto folder = sample_file_test::scratchFolder ("folder-save-existing");
    ASSERT_TRUE (folder.getChildFile ("kick.wav").replaceWithText ("the user's kick"));
    ASSERT_TRUE (folder.getChildFile ("snare.wav").createDirectory());

    const SampleMapRegionList regions { regionFrom ("/A/kick.wav"), regionFrom ("/A/snare.wav"), regionFrom ("/A/hat.wav") };
    const auto path = [&folder] (const char* name)
    { return juce::String (folder.getChildFile (name).getFullPathName()); };

    // Without the last argument existing files may be replaced, so kick.wav stays a target. The
    // directory snare.wav still forces a number.
    const auto replacing = planFolderSaveTargets (regions, { 0, 1, 2 }, folder);
    EXPECT_EQ (targetNames (replacing), (juce::StringArray { "0:" + path ("kick.wav"), "1:" + path ("snare 2.wav"), "2:" + path ("hat.wav") }));
    // Only kick.wav is reported: snare 2.wav and hat.wav are not on disk yet.
    EXPECT_EQ (targetsThatExist (replacing), juce::Array<juce::File> { folder.getChildFile ("kick.wav") });

    // With keepThem the existing kick.wav blocks its name just like a source file, and no target
    // is left that would need a question.
    const auto keeping = planFolderSaveTargets (regions, { 0, 1, 2 }, folder, ExistingFolderFiles::keepThem);
    EXPECT_EQ (targetNames (keeping), (juce::StringArray { "0:" + path ("kick 2.wav"), "1:" + path ("snare 2.wav"), "2:" + path ("hat.wav") }));
    EXPECT_TRUE (targetsThatExist (keeping).isEmpty());

    // The message shows the folder's name rather than its full path, and a single file gets the
    // singular wording.
    EXPECT_EQ (replaceExistingFilesQuestion (juce::File ("/Out"), { juce::File ("/Out/a.wav") }),
               "This file already exists in Out:\na.wav\n\nDo you want to replace it, or keep it and save the sample under a new name?");

    // Twelve files exceed the list's limit of ten: the first ten are named and the other two are
    // only counted.
    juce::Array<juce::File> many;
    for (int i = 1; i <= 12; ++i)
        many.add (juce::File ("/Out/s" + juce::String (i) + ".wav"));
    EXPECT_EQ (replaceExistingFilesQuestion (juce::File ("/Out"), many),
               "These files already exist in Out:\ns1.wav\ns2.wav\ns3.wav\ns4.wav\ns5.wav\ns6.wav\ns7.wav\ns8.wav\ns9.wav\ns10.wav\n"
               "and 2 more.\n\nDo you want to replace them, or keep them and save the samples under new names?");
}
} // namespace
