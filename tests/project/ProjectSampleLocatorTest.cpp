/*
 * Checks the search for a project's moved samples, on real files and links in a scratch folder. A
 * region is first judged missing or not; indexFolder then walks a chosen folder into a
 * SampleLookupCache keyed by file name, and relinking points the missing descriptors at what the
 * cache holds. locateProjectSamples runs these steps on a copy of the loaded project and reports
 * progress through a callback whose false answer cancels the job. The helpers build descriptors
 * and regions, and RecordingReporter keeps the reports so that their order and number can be
 * compared.
 */
#include "TestScratchFolder.h"

#include "model/SampleMapModes.h"
#include "project/ProjectSampleLocator.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <vector>

#include <unistd.h>

namespace
{
using namespace project_sample_locator;

// A descriptor holds its kind as an int, so the enum values are cast once here and the tables can
// use them directly.
constexpr int noSource = static_cast<int> (SampleMapSourceKind::none);
constexpr int audioFile = static_cast<int> (SampleMapSourceKind::audioFile);
constexpr int slice = static_cast<int> (SampleMapSourceKind::slice);
constexpr int sf2Sample = static_cast<int> (SampleMapSourceKind::sf2Sample);
constexpr int synthesis = static_cast<int> (SampleMapSourceKind::advancedSynthesis);
constexpr int sfzSample = static_cast<int> (SampleMapSourceKind::sfzSample);

// The content rarely matters, since the tests look at names and at whether a file is there. It
// uses EXPECT because a gtest ASSERT cannot stand in a function that returns a value; a failed
// write is reported and the test goes on.
juce::File writeFile (const juce::File& file, const char* text = "audio")
{
    test_scratch::expectFolder (file.getParentDirectory());
    EXPECT_TRUE (file.replaceWithText (text)) << file.getFullPathName();
    return file;
}

// The target need not exist, which is how a dangling link is made. A failed ASSERT here ends this
// helper but not the test that called it, so the test would run on without the link.
void makeLink (const juce::File& target, const juce::File& link)
{
    std::error_code error;
    std::filesystem::create_symlink (target.getFullPathName().toStdString(), link.getFullPathName().toStdString(), error);
    ASSERT_FALSE (error) << "symlink " << link.getFullPathName() << ": " << error.message();
}

// sourceId and displayName are built from the path given at creation. After a relink they still
// spell the old path, which lets a test show that re-pointing a source leaves its identity alone.
SampleMapSourceDescriptor descriptor (int kind, const juce::String& sourcePath,
                                      std::shared_ptr<SampleMapSourceDescriptor> parent = nullptr,
                                      const juce::String& cachePath = {})
{
    SampleMapSourceDescriptor d;
    d.kind = kind;
    d.sourceFilePath = sourcePath;
    d.cacheFilePath = cachePath;
    d.parent = std::move (parent);
    d.sourceId = "id-" + sourcePath;
    d.displayName = "shown " + sourcePath;
    return d;
}

// Puts a descriptor on the heap so that it can be a parent. Copies of a child hold the same parent
// object, so a change made through one copy would show in the others.
std::shared_ptr<SampleMapSourceDescriptor> shared (SampleMapSourceDescriptor d)
{
    return std::make_shared<SampleMapSourceDescriptor> (std::move (d));
}

// Without a source argument the region carries a default descriptor, which stands for "no source"
// in the tables; the region's own path then decides whether it is missing.
SampleMapRegionProjectState region (const juce::String& filePath, SampleMapSourceDescriptor source = {})
{
    SampleMapRegionProjectState r;
    r.filePath = filePath;
    r.source = std::move (source);
    return r;
}

// Records every report; answers false from the call numbered cancelAtCall (1-based) on.
struct RecordingReporter
{
    struct Report
    {
        double fraction;
        juce::String status;
    };

    int cancelAtCall = 0; // 0: never
    std::vector<Report> reports;
    // Stays 0 when the code under test stops at the first false answer; any report made after that
    // answer is counted here.
    int callsAfterCancel = 0;

    // The returned callback captures this, so the recorder must stay alive and in place for as
    // long as the callback may be called.
    LocateReporter reporter()
    {
        return [this] (double fraction, const juce::String& status)
        {
            // Tested before the new report is stored, so the cancelling call itself is not
            // counted. With cancelAtCall 2, the second call finds 1 report and answers false; a
            // third would find 2 and be counted.
            if (cancelAtCall > 0 && (int) reports.size() >= cancelAtCall)
                ++callsAfterCancel;

            reports.push_back ({ fraction, status });
            return cancelAtCall == 0 || (int) reports.size() < cancelAtCall;
        };
    }

    int count (const juce::String& status) const
    {
        int n = 0;
        for (const auto& r : reports)
            n += r.status == status ? 1 : 0;
        return n;
    }
};

class ProjectSampleLocatorTest : public testing::Test
{
protected:
    // gtest builds a new fixture object for each test, so this initialiser runs again each time
    // and every test lays out its own tree under root.
    juce::File root = test_scratch::freshFolder ("locate");
};

TEST_F (ProjectSampleLocatorTest, MissingFileRuleFollowsTheSourceOrTheRegionPath)
{
    const auto present = writeFile (root.getChildFile ("present.wav")).getFullPathName();
    const auto gone = root.getChildFile ("gone.wav").getFullPathName();
    const auto folder = root.getFullPathName();

    struct Case
    {
        const char* what;
        SampleMapRegionProjectState region;
        bool missing;
    };

    // For a descriptor with a parent, the end of the parent chain decides: the synthesis row's
    // slice names a present file, yet the audio file above it is gone, so the region is missing. A
    // chain that ends at kind 0 is not missing even with every path gone. An SFZ sample needs both
    // its SFZ and its sample file, but an empty sample path is not held against it.
    const Case cases[] = {
        { "no source, empty path", region ({}), false },
        { "no source, existing file", region (present), false },
        { "no source, missing file", region (gone), true },
        { "no source, path names a folder", region (folder), true },
        { "audio file: region path exists but source path is gone", region (present, descriptor (audioFile, gone)), true },
        { "audio file: empty source path, region path gone (not looked at)", region (gone, descriptor (audioFile, {})), false },
        { "audio file: source exists, region path gone", region (gone, descriptor (audioFile, present)), false },
        { "audio file: source path names a folder", region (present, descriptor (audioFile, folder)), true },
        { "sf2 sample: cache exists but source gone (cache not looked at)",
          region (present, descriptor (sf2Sample, gone, nullptr, present)), true },
        { "slice of a moved file", region (present, descriptor (slice, {}, shared (descriptor (audioFile, gone)))), true },
        { "slice of a present file, own source path gone",
          region (gone, descriptor (slice, gone, shared (descriptor (audioFile, present)))), false },
        { "slice whose chain ends at kind 0", region (gone, descriptor (slice, gone, shared (descriptor (noSource, gone)))), false },
        { "slice without parent, source gone", region (present, descriptor (slice, gone)), true },
        // An SFZ sample plays the sample file it keeps as its cache path.
        { "sfz sample: sample file moved, SFZ still there", region (gone, descriptor (sfzSample, present, nullptr, gone)), true },
        { "sfz sample: both there", region (present, descriptor (sfzSample, present, nullptr, present)), false },
        { "sfz sample: SFZ moved, sample file there", region (present, descriptor (sfzSample, gone, nullptr, present)), true },
        { "sfz sample: no sample path, SFZ there", region ({}, descriptor (sfzSample, present)), false },
        { "synthesis of a slice of a moved file",
          region (present, descriptor (synthesis, {}, shared (descriptor (slice, present, shared (descriptor (audioFile, gone)))))),
          true },
    };

    for (const auto& c : cases)
        EXPECT_EQ (regionHasMissingFiles (c.region), c.missing) << c.what;
}

TEST_F (ProjectSampleLocatorTest, AChainLoopingBackOnItselfIsNotMissingAndDoesNotHang)
{
    // The file is not on disk, so without the loop this slice would count as missing. The false
    // below therefore comes from the chain having no end.
    auto looped = shared (descriptor (slice, root.getChildFile ("gone.wav").getFullPathName()));
    looped->parent = looped; // damaged: its own parent

    EXPECT_FALSE (sourceDescriptorHasMissingFiles (*looped));

    SampleLookupCache cache;
    // The copy holds the same parent pointer, so following it enters the loop from a descriptor
    // outside it. A check that compared only with the starting object would not see the repeat.
    auto copy = *looped;
    EXPECT_FALSE (relinkSourceDescriptorToCache (copy, cache));
    looped->parent.reset(); // break the cycle so the test frees it
}

TEST_F (ProjectSampleLocatorTest, OnlyTheSampleMapRegionsAreTested)
{
    CorvaneProjectDocument::Data data;
    // This file is gone as well, yet the first check below expects -1: a missing file in the
    // Creator's plan must not send the project to the search.
    data.creator.regions.add (region (root.getChildFile ("creator-gone.wav").getFullPathName()));
    data.sampleMap.regions.add (region ({}));
    data.sampleMap.regions.add (region (writeFile (root.getChildFile ("here.wav")).getFullPathName()));

    EXPECT_EQ (findFirstRegionWithMissingFiles (data), -1);

    data.sampleMap.regions.add (region (root.getChildFile ("gone-1.wav").getFullPathName()));
    data.sampleMap.regions.add (region (root.getChildFile ("gone-2.wav").getFullPathName()));
    // The index counts all map regions, present ones included: 0 has an empty path, 1 exists, and
    // 2 and 3 are gone, so the first missing one is 2.
    EXPECT_EQ (findFirstRegionWithMissingFiles (data), 2);
}

TEST_F (ProjectSampleLocatorTest, TheIndexIgnoresCaseKeepsTheFirstFileAndNeverStoresAnEmptyName)
{
    SampleLookupCache cache;
    // Neither file is written, so add and find work on names alone. Whether a found file is really
    // there is left to the relinking step.
    const auto first = root.getChildFile ("a").getChildFile ("Kick.WAV");
    const auto second = root.getChildFile ("b").getChildFile ("kick.wav");

    // add returns whether the file was stored. The second name differs in case only, so it is
    // refused and the first file keeps the entry; the size stays 1.
    EXPECT_TRUE (cache.add (first));
    EXPECT_FALSE (cache.add (second));
    EXPECT_FALSE (cache.add (juce::File()));
    EXPECT_EQ (cache.size(), 1u);

    EXPECT_EQ (cache.find ("kick.wav"), first);
    EXPECT_EQ (cache.find ("KICK.wav"), first);
    EXPECT_EQ (cache.find (""), juce::File());
    EXPECT_EQ (cache.find ("kick.aif"), juce::File());
}

TEST_F (ProjectSampleLocatorTest, StoredPathsGiveTheirFileNameWhateverTheSeparator)
{
    EXPECT_EQ (fileNameOfStoredPath ("/Users/ann/Samples/Pad C3.wav"), "Pad C3.wav");
    // Projects can hold paths saved on another platform, so a backslash must split the name even
    // where the host's separator is a slash. Without that the whole string would be taken as the
    // name and match nothing.
    EXPECT_EQ (fileNameOfStoredPath ("C:\\Samples\\Pad C3.wav"), "Pad C3.wav");
    EXPECT_EQ (fileNameOfStoredPath ("Pad C3.wav"), "Pad C3.wav");
    // A path that ends in a separator has no file name, and an empty name finds nothing in the
    // index.
    EXPECT_EQ (fileNameOfStoredPath ("/Samples/"), "");
}

// The samples of a project were moved from old/ to moved/ (in new subfolders).
TEST_F (ProjectSampleLocatorTest, ARelinkFromAMovedFolderRepointsEveryKindItFinds)
{
    // Nothing is created under old/; it supplies paths that no longer lead anywhere, while the
    // files under moved/ are what the search can find.
    const auto old = root.getChildFile ("old");
    const auto moved = root.getChildFile ("moved");
    const auto oldPath = [&] (const char* name)
    { return old.getChildFile (name).getFullPathName(); };

    const auto plainNew = writeFile (moved.getChildFile ("drums").getChildFile ("Snare.wav"));
    const auto audioNew = writeFile (moved.getChildFile ("keys").getChildFile ("piano c3.wav"));
    const auto parentNew = writeFile (moved.getChildFile ("loops").getChildFile ("break.wav"));
    const auto stillHere = writeFile (root.getChildFile ("kept").getChildFile ("kept.wav"));
    // Shares its name with the Creator region's lost file, so a match is there for the taking.
    // That region staying as it was then shows it was left out, not that the search came up empty.
    const auto otherNew = writeFile (moved.getChildFile ("elsewhere.wav"));

    CorvaneProjectDocument::Data loaded;
    loaded.projectName = "Moved";
    // 0: kind 0, its own path moved (the index matches ignoring case).
    loaded.sampleMap.regions.add (region (oldPath ("snare.WAV")));
    // 1: an audio file whose region path still exists but whose source moved.
    loaded.sampleMap.regions.add (region (stillHere.getFullPathName(),
                                          descriptor (audioFile, oldPath ("Piano C3.wav"), nullptr, oldPath ("cache.wav"))));
    // 2: a slice of a moved file: the region keeps its path, both caches go.
    auto movedParent = shared (descriptor (audioFile, oldPath ("break.wav"), nullptr, oldPath ("parent-cache.wav")));
    loaded.sampleMap.regions.add (region (oldPath ("slice 1.wav"), descriptor (slice, {}, movedParent, oldPath ("slice-cache.wav"))));
    // 3: a file that is nowhere: stays as it is.
    loaded.sampleMap.regions.add (region (oldPath ("lost.wav")));
    // 4: present all along: untouched.
    loaded.sampleMap.regions.add (region (stillHere.getFullPathName()));
    // The Creator's regions are never re-pointed.
    loaded.creator.regions.add (region (oldPath ("elsewhere.wav")));

    // Makes sure that no old path exists. A file left there would make its region count as
    // present, and the search would pass over it.
    ASSERT_TRUE (old.deleteRecursively() || ! old.exists());

    RecordingReporter recorder;
    const auto result = locateProjectSamples (loaded, moved, recorder.reporter());

    EXPECT_FALSE (result.cancelled);
    // Regions 0, 1 and 2 are re-pointed. Region 3 is missing but not found, and region 4 was there
    // all along, so neither adds to the count.
    EXPECT_EQ (result.relinkedCount, 3);
    const auto& regions = result.data.sampleMap.regions;
    ASSERT_EQ (regions.size(), 5);

    EXPECT_EQ (regions[0].filePath, plainNew.getFullPathName());

    EXPECT_EQ (regions[1].source.sourceFilePath, audioNew.getFullPathName());
    // For an audio file the region's path follows the new source, even though the old region path
    // still led to a file. The cache path is emptied with it, as it belonged to the old source.
    EXPECT_EQ (regions[1].filePath, audioNew.getFullPathName());
    EXPECT_EQ (regions[1].source.cacheFilePath, "");
    EXPECT_EQ (regions[1].source.sourceId, "id-" + oldPath ("Piano C3.wav"));
    EXPECT_EQ (regions[1].source.displayName, "shown " + oldPath ("Piano C3.wav"));

    ASSERT_NE (regions[2].source.parent, nullptr);
    EXPECT_EQ (regions[2].source.parent->sourceFilePath, parentNew.getFullPathName());
    EXPECT_EQ (regions[2].source.parent->cacheFilePath, "");
    EXPECT_EQ (regions[2].source.cacheFilePath, "");
    // A slice's region path is not the file that was searched for, so it stays; the new location
    // goes into the parent, and the caches of both parent and slice are cleared.
    EXPECT_EQ (regions[2].filePath, oldPath ("slice 1.wav"));

    EXPECT_EQ (regions[3].filePath, oldPath ("lost.wav"));
    EXPECT_EQ (regions[4].filePath, stillHere.getFullPathName());
    EXPECT_EQ (result.data.creator.regions[0].filePath, oldPath ("elsewhere.wav"));
    EXPECT_EQ (result.data.projectName, "Moved");

    // The project as loaded shares the slice's parent object with the copy that was
    // searched; it must still name the old file, so a retry starts from it unchanged.
    EXPECT_EQ (movedParent->sourceFilePath, oldPath ("break.wav"));
    EXPECT_EQ (movedParent->cacheFilePath, oldPath ("parent-cache.wav"));
    EXPECT_EQ (loaded.sampleMap.regions[1].source.sourceFilePath, oldPath ("Piano C3.wav"));

    // Reports, in order: searching (first and per entry), searching complete, then the
    // relinking fractions 0, 0/5 .. 4/5 and the final 1.
    ASSERT_GE (recorder.reports.size(), 9u);
    EXPECT_EQ (recorder.reports.front().status, status::searching);
    EXPECT_EQ (recorder.count (status::searchingComplete), 1);
    // 1 opening report + one per entry: moved/ holds elsewhere.wav and the folders
    // drums, keys, loops, each with one file: 7 entries.
    EXPECT_EQ (recorder.count (status::searching), 1 + 7);

    const std::vector<double> expectedTail { 0.0, 0.0, 0.2, 0.4, 0.6, 0.8, 1.0 };
    // Eight searching reports, one for searching complete and these seven make 16, so the tail
    // starts at index 9. Each of the five regions has its fraction, whether or not it needed a
    // relink.
    const auto tailStart = recorder.reports.size() - expectedTail.size();
    for (size_t i = 0; i < expectedTail.size(); ++i)
        EXPECT_DOUBLE_EQ (recorder.reports[tailStart + i].fraction, expectedTail[i]) << "report " << i;
    EXPECT_EQ (recorder.reports.back().status, status::relinkingComplete);
    EXPECT_EQ (recorder.reports[tailStart].status, status::relinking);
    juce::ignoreUnused (otherNew);
}

// An SFZ sample's own sample file and its SFZ are each found on their own; the sample
// file is what counts, and a found sample keeps its place as the cache path.
TEST_F (ProjectSampleLocatorTest, AnSfzSampleFindsItsSampleFileAndItsSfzEachOnItsOwn)
{
    const auto old = root.getChildFile ("old");
    const auto moved = root.getChildFile ("moved");
    const auto oldPath = [&] (const char* name)
    { return old.getChildFile (name).getFullPathName(); };
    const auto sfzHere = writeFile (root.getChildFile ("Kit.sfz"), "<region> sample=Snare.wav");
    const auto snareNew = writeFile (moved.getChildFile ("Snare.wav"));
    const auto kitNew = writeFile (moved.getChildFile ("Other Kit.sfz"), "<region> sample=Kick.wav");

    struct Case
    {
        const char* what;
        SampleMapSourceDescriptor before;
        bool relinked;
        juce::String sourceAfter, cacheAfter;
    };

    // A relink takes full effect or none: in the third row the SFZ is found but its sample is not,
    // so both paths keep their old values and the region stays missing. In the fourth the sample
    // is already in place, and finding the SFZ is enough.
    const Case cases[] = {
        { "sample file moved, SFZ in place", descriptor (sfzSample, sfzHere.getFullPathName(), nullptr, oldPath ("Snare.wav")),
          true, sfzHere.getFullPathName(), snareNew.getFullPathName() },
        { "both moved", descriptor (sfzSample, oldPath ("Other Kit.sfz"), nullptr, oldPath ("Snare.wav")), true,
          kitNew.getFullPathName(), snareNew.getFullPathName() },
        { "sample file nowhere, SFZ found", descriptor (sfzSample, oldPath ("Other Kit.sfz"), nullptr, oldPath ("Tom.wav")),
          false, oldPath ("Other Kit.sfz"), oldPath ("Tom.wav") },
        { "only the SFZ moved and found", descriptor (sfzSample, oldPath ("Other Kit.sfz"), nullptr, snareNew.getFullPathName()),
          true, kitNew.getFullPathName(), snareNew.getFullPathName() },
        { "only the SFZ moved, nowhere", descriptor (sfzSample, oldPath ("Lost.sfz"), nullptr, snareNew.getFullPathName()), false,
          oldPath ("Lost.sfz"), snareNew.getFullPathName() },
    };

    for (const auto& c : cases)
    {
        CorvaneProjectDocument::Data loaded;
        loaded.sampleMap.regions.add (region (c.before.cacheFilePath, c.before));
        // Every row must start out missing; otherwise a count of 0 could mean that the region was
        // skipped rather than searched for in vain.
        ASSERT_TRUE (regionHasMissingFiles (loaded.sampleMap.regions[0])) << c.what;

        RecordingReporter recorder;
        const auto result = locateProjectSamples (loaded, moved, recorder.reporter());
        EXPECT_EQ (result.relinkedCount, c.relinked ? 1 : 0) << c.what;
        const auto& after = result.data.sampleMap.regions[0];
        EXPECT_EQ (after.source.sourceFilePath, c.sourceAfter) << c.what;
        EXPECT_EQ (after.source.cacheFilePath, c.cacheAfter) << c.what;
        EXPECT_EQ (after.source.sourceId, c.before.sourceId) << c.what;
        // Ties the count to the rule that started the search: a region counted as relinked is no
        // longer missing, and one not counted still is.
        EXPECT_EQ (regionHasMissingFiles (after), ! c.relinked) << c.what;
    }
}

TEST_F (ProjectSampleLocatorTest, AFileThatVanishedAfterTheWalkIsNotUsed)
{
    const auto found = writeFile (root.getChildFile ("tree").getChildFile ("pad.wav"));
    SampleLookupCache cache;
    ASSERT_TRUE (indexFolder (root.getChildFile ("tree"), cache, [] (double, const juce::String&)
                              { return true; }));
    ASSERT_EQ (cache.find ("pad.wav"), found);
    // The index still holds the deleted file, so the relink has to look at the disk again before
    // it uses an entry. On failure the source keeps its old path.
    ASSERT_TRUE (found.deleteFile());

    auto source = descriptor (audioFile, "/nowhere/pad.wav");
    EXPECT_FALSE (relinkSourceDescriptorToCache (source, cache));
    EXPECT_EQ (source.sourceFilePath, "/nowhere/pad.wav");
}

TEST_F (ProjectSampleLocatorTest, ADescriptorOfKindZeroIsNeverRelinkedAndAnExistingSourceStaysAsItIs)
{
    const auto present = writeFile (root.getChildFile ("present.wav"));
    SampleLookupCache cache;
    cache.add (present);

    // The index does hold a present.wav, so the refusal comes from the kind and not from a lack of
    // a match.
    auto none = descriptor (noSource, "/nowhere/present.wav");
    EXPECT_FALSE (relinkSourceDescriptorToCache (none, cache));
    EXPECT_EQ (none.sourceFilePath, "/nowhere/present.wav");

    // True here means that the source is usable, not that it was changed. The cache path survives
    // although no such file was made, since it is cleared only when a source is re-pointed.
    auto existing = descriptor (sf2Sample, present.getFullPathName(), nullptr, "/cache/keep.wav");
    EXPECT_TRUE (relinkSourceDescriptorToCache (existing, cache));
    EXPECT_EQ (existing.cacheFilePath, "/cache/keep.wav");
}

// root/
//   a/k.wav, a/b/deep.wav, a/b/up -> root (a cycle), a/self -> a (a cycle)
//   x/again -> a (a second way into a folder already walked)
//   dangling.wav -> nowhere; z/dangling.wav (the real one)
//   out -> outside/ (a link out of the tree: walked once), outside/far.wav
TEST_F (ProjectSampleLocatorTest, TheWalkFollowsLinksButNeverIntoAFolderAlreadyWalked)
{
    const auto tree = root.getChildFile ("tree");
    const auto outside = root.getChildFile ("outside");
    writeFile (tree.getChildFile ("a").getChildFile ("k.wav"));
    writeFile (tree.getChildFile ("a").getChildFile ("b").getChildFile ("deep.wav"));
    writeFile (tree.getChildFile ("z").getChildFile ("dangling.wav"));
    writeFile (outside.getChildFile ("far.wav"));
    test_scratch::expectFolder (tree.getChildFile ("x"));
    // This link and the next lead back to folders above or at their own place, so a walk that
    // followed every link would not end. The link in x/ is no cycle, but following it would list
    // a/ twice.
    makeLink (tree, tree.getChildFile ("a").getChildFile ("b").getChildFile ("up"));
    makeLink (tree.getChildFile ("a"), tree.getChildFile ("a").getChildFile ("self"));
    makeLink (tree.getChildFile ("a"), tree.getChildFile ("x").getChildFile ("again"));
    // The target is not created. If this link were indexed it could take the name first and hide
    // the real file in z/, because the first file added keeps the entry.
    makeLink (root.getChildFile ("nowhere.wav"), tree.getChildFile ("dangling.wav"));
    makeLink (outside, tree.getChildFile ("out"));

    SampleLookupCache cache;
    // Counts the callback's calls, one for each entry. At the 1000th the answer turns false, so an
    // endless walk shows up as a failed test instead of a hang.
    int entries = 0;
    const bool finished = indexFolder (tree, cache,
                                       [&] (double, const juce::String&)
                                       {
                                           // A walk round a cycle would pass any bound; this one is generous.
                                           return ++entries < 1000;
                                       });

    ASSERT_TRUE (finished);
    // Entries: a, x, z, dangling.wav, out (5 in tree/); k.wav, b, self (3 in a/);
    // deep.wav, up (2 in b/); again (1 in x/); dangling.wav (1 in z/); far.wav (1 in out/).
    EXPECT_EQ (entries, 13);
    // The names are k.wav, deep.wav, far.wav and dangling.wav. Folders and links to folders are
    // reported as entries but not stored.
    EXPECT_EQ (cache.size(), 4u);
    EXPECT_TRUE (cache.find ("k.wav").existsAsFile());
    EXPECT_TRUE (cache.find ("deep.wav").existsAsFile());
    EXPECT_TRUE (cache.find ("far.wav").existsAsFile());
    EXPECT_EQ (cache.find ("dangling.wav"), tree.getChildFile ("z").getChildFile ("dangling.wav"));
}

TEST_F (ProjectSampleLocatorTest, HiddenFilesAreIndexedAndAFolderThatCannotBeReadIsSkipped)
{
    const auto tree = root.getChildFile ("tree");
    writeFile (tree.getChildFile (".hidden").getChildFile (".pad.wav"));
    writeFile (tree.getChildFile ("locked").getChildFile ("inside.wav"));
    writeFile (tree.getChildFile ("open").getChildFile ("after.wav"));

    const auto locked = tree.getChildFile ("locked");
    // With no permissions at all the folder cannot be listed, which must cost the walk its
    // contents and nothing more: after.wav in a sibling folder is still expected.
    std::filesystem::permissions (locked.getFullPathName().toStdString(), std::filesystem::perms::none);

    SampleLookupCache cache;
    const bool finished = indexFolder (tree, cache, [] (double, const juce::String&)
                                       { return true; });
    // Restored before the first check, so the folder can be removed later whatever the checks
    // find. An ASSERT placed above this line could leave it locked.
    std::filesystem::permissions (locked.getFullPathName().toStdString(), std::filesystem::perms::owner_all);

    EXPECT_TRUE (finished);
    EXPECT_EQ (cache.find (".PAD.wav"), tree.getChildFile (".hidden").getChildFile (".pad.wav"));
    EXPECT_TRUE (cache.find ("after.wav").existsAsFile());

    // A process that may read anything (root) still lists the locked folder.
    if (::geteuid() != 0)
    {
        EXPECT_EQ (cache.find ("inside.wav"), juce::File());
    }
}

TEST_F (ProjectSampleLocatorTest, CancelEndsTheJobAtOnceAndOpensNothing)
{
    // A tree of 3 folders of 40 files and one project region that the tree holds.
    const auto tree = root.getChildFile ("tree");
    // Three folders and 120 files make 123 entries. The same 40 names repeat in each folder, so
    // the index keeps one file per name, and the test does not depend on which.
    for (int f = 0; f < 3; ++f)
        for (int i = 0; i < 40; ++i)
            writeFile (tree.getChildFile ("f" + juce::String (f)).getChildFile ("s" + juce::String (i) + ".wav"));

    CorvaneProjectDocument::Data loaded;
    loaded.sampleMap.regions.add (region ("/gone/s7.wav"));
    loaded.sampleMap.regions.add (region ("/gone/s8.wav"));

    // Reports of an uncancelled run: 1 opening + 123 entries + searching complete +
    // relinking 0 + 2 regions + relinking complete = 129.
    RecordingReporter full;
    const auto uncancelled = locateProjectSamples (loaded, tree, full.reporter());
    ASSERT_FALSE (uncancelled.cancelled);
    ASSERT_EQ (uncancelled.relinkedCount, 2);
    ASSERT_EQ (full.reports.size(), 129u);

    struct Case
    {
        const char* when;
        int cancelAtCall;
    };

    // Calls are numbered as counted above: 1 opens, 2 to 124 are the entries, 125 ends the search,
    // 126 starts the relinking, and 127 and 128 come before the two regions. Stopping at 128 must
    // give a cancelled result even though one region is already re-pointed.
    const Case cases[] = {
        { "first report", 1 },
        { "first entry of the walk", 2 },
        { "in the middle of the walk", 60 },
        { "last entry of the walk", 124 },
        { "searching complete", 125 },
        { "relinking starts", 126 },
        { "before the second region (after the first was re-pointed)", 128 },
    };

    for (const auto& c : cases)
    {
        RecordingReporter recorder;
        recorder.cancelAtCall = c.cancelAtCall;
        const auto result = locateProjectSamples (loaded, tree, recorder.reporter());

        EXPECT_TRUE (result.cancelled) << c.when;
        // The job makes exactly as many reports as the cancelling call's number, so it both
        // reached that point and went no further.
        EXPECT_EQ ((int) recorder.reports.size(), c.cancelAtCall) << c.when;
        EXPECT_EQ (recorder.callsAfterCancel, 0) << c.when << ": no report after the one that said stop";
    }
}

TEST_F (ProjectSampleLocatorTest, TheChooserStartsInTheGivenFolderElseTheProjectsElseTheImportFolder)
{
    // The text file is there so that its folder exists; the choice depends on the folder, not on
    // what it holds.
    const auto given = writeFile (root.getChildFile ("given").getChildFile ("x.txt")).getParentDirectory();
    const auto projectFolder = writeFile (root.getChildFile ("project").getChildFile ("Song.SMP")).getParentDirectory();
    const auto projectFile = projectFolder.getChildFile ("Song.SMP");
    // Not created, yet expected back in the last two checks: the remembered folder is the last
    // resort and is returned without a test for its existence.
    const auto remembered = root.getChildFile ("remembered");

    EXPECT_EQ (chooseStartFolder (given, projectFile, remembered), given);
    EXPECT_EQ (chooseStartFolder (root.getChildFile ("no such folder"), projectFile, remembered), projectFolder);
    EXPECT_EQ (chooseStartFolder ({}, projectFile, remembered), projectFolder);
    // The project's folder is used only while it exists. With "gone" absent the choice moves on,
    // just as it did for a given folder that was not there.
    EXPECT_EQ (chooseStartFolder ({}, root.getChildFile ("gone").getChildFile ("Song.SMP"), remembered), remembered);
    EXPECT_EQ (chooseStartFolder ({}, {}, remembered), remembered);
}
} // namespace
