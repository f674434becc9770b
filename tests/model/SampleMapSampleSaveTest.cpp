/*
 * Builds small region lists over scratch files and compares the message each save check returns,
 * where an empty one means that the check raises no objection. The first test covers writing back
 * to the region's own file and the second writing to a chosen target. The third lets the adoption
 * of a rewritten file fail and checks that the region keeps its state. The files hold a little
 * text instead of audio, which is enough for the checks.
 */
#include "model/SampleMapSampleSave.h"
#include "model/SampleMapRegionList.h"

#include "model/SampleMapModes.h"
#include "TestScratchFolder.h"

#include <gtest/gtest.h>

// Which sample writes are refused because the map reads the target.

namespace save = sample_map_sample_save;

namespace
{
// Its filePath and its source name the same file, so the region's audio is that file. Tests that
// need another arrangement change the source afterwards.
SampleMapRegion audioRegion (const juce::File& file)
{
    SampleMapRegion region;
    region.filePath = file.getFullPathName();
    region.source.kind = static_cast<int> (SampleMapSourceKind::audioFile);
    region.source.sourceFilePath = file.getFullPathName();
    region.name = file.getFileNameWithoutExtension();
    return region;
}
} // namespace

TEST (SampleMapSampleSave, SavingBackIsRefusedWhenTheFileIsSharedOrNotTheRegionsAudio)
{
    const auto folder = test_scratch::freshFolder ("sample-save-refusals");
    const auto a = folder.getChildFile ("a.wav");
    const auto b = folder.getChildFile ("b.wav");
    const auto cache = folder.getChildFile ("slice.wav");
    // The files have to exist, because a missing one gets an empty answer, as the gone.wav row
    // shows, and a refusal could then not be told from it.
    for (const auto& f : { a, b, cache })
        ASSERT_TRUE (f.replaceWithText ("x"));

    // A slice whose audio is rendered into a cache file, but whose filePath is a.wav.
    auto slice = audioRegion (a);
    slice.source.kind = static_cast<int> (SampleMapSourceKind::slice);
    slice.source.cacheFilePath = cache.getFullPathName();

    // A region of another kind that reads a.wav as its parent's source.
    auto child = audioRegion (b);
    // The region's own paths stay on b.wav, so the parent is the only thing that ties it to a.wav.
    child.source.parent = std::make_shared<SampleMapSourceDescriptor>();
    child.source.parent->sourceFilePath = a.getFullPathName();

    // The index picks the region whose file would be overwritten. That region's own use of the
    // file does not count, as the first row shows; in the second row region 2 is refused because
    // region 0 reads a.wav too.
    const struct
    {
        const char* what;
        SampleMapRegionList regions;
        int index;
        juce::String expected;
    } cases[] = {
        { "alone", { audioRegion (a), audioRegion (b) }, 0, {} },
        { "two regions on one file", { audioRegion (a), audioRegion (b), audioRegion (a) }, 2, "Couldn't save a.wav back to its file because another region of the map reads it." },
        { "a parent source of another region", { audioRegion (a), child }, 0, "Couldn't save a.wav back to its file because another region of the map reads it." },
        { "audio from a cache", { slice }, 0, "Couldn't save a.wav back to its file because the region's audio comes from slice.wav." },
        { "index out of range", { audioRegion (a) }, 3, {} },
        { "missing file: the save reports it", { audioRegion (folder.getChildFile ("gone.wav")) }, 0, {} },
    };

    for (const auto& c : cases)
        EXPECT_EQ (save::checkSaveBackToOwnFile (c.regions, c.index), c.expected) << c.what;
}

TEST (SampleMapSampleSave, SaveAsIsRefusedOntoAFileTheMapReads)
{
    const auto folder = test_scratch::freshFolder ("sample-save-as-refusals");
    const auto a = folder.getChildFile ("a.wav");
    const auto b = folder.getChildFile ("b.wav");
    const SampleMapRegionList regions { audioRegion (a), audioRegion (b) };

    const struct
    {
        const char* what;
        juce::File target;
        juce::String expected;
    } cases[] = {
        { "its own file", a, "Couldn't save the sample as a.wav because that is the region's own source file." },
        { "another region's file", b, "Couldn't save the sample as b.wav because another region of the map reads that file." },
        { "a new file", folder.getChildFile ("a copy.wav"), {} },
    };

    // The region being saved is passed along with the list, which is how a.wav is reported as its
    // own source and b.wav as another region's file.
    for (const auto& c : cases)
        EXPECT_EQ (save::checkSaveAsTarget (regions, regions.getReference (0), c.target), c.expected) << c.what;
}

TEST (SampleMapSampleSave, AdoptingAFileThatCantBeReadLeavesTheRegion)
{
    const auto folder = test_scratch::freshFolder ("sample-save-adopt");
    const auto text = folder.getChildFile ("broken.wav");
    ASSERT_TRUE (text.replaceWithText ("not a wav file"));

    auto region = audioRegion (text);
    // Set beforehand so that an adoption which changed the region before failing would be noticed.
    region.processGainDb = 4.0f;
    juce::String error;
    EXPECT_FALSE (save::adoptRewrittenFile (region, 1.0f, error));
    EXPECT_TRUE (error.endsWith ("."));
    EXPECT_FALSE (error.isEmpty());
    EXPECT_EQ (region.processGainDb, 4.0f);
    EXPECT_FALSE (region.sourceClipPoints.has_value());
}
