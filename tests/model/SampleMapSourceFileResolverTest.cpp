/*
 * Checks which file on disk a sample map region plays from, and when a file is merely the
 * recording that a slice or synthesis was made from. Descriptors link to a parent, while a project
 * region carries up to three candidate paths that are tried in order, with the empty juce::File as
 * the answer when none will do. The files written here hold a single letter, so the lookups rest
 * on paths and on what exists, not on audio content.
 */
#include "SampleFileTestSupport.h"

#include "model/SampleMapModes.h"
#include "model/SampleMapSourceFileResolver.h"

#include <gtest/gtest.h>

namespace
{
using sample_file_test::scratchFolder;

juce::File touch (const juce::File& file)
{
    file.getParentDirectory().createDirectory();
    // EXPECT rather than ASSERT, because ASSERT returns without a value and so does not compile in
    // a function that returns a file.
    EXPECT_TRUE (file.replaceWithText ("x"));
    return file;
}

std::shared_ptr<SampleMapSourceDescriptor> descriptorOf (int kind, const juce::String& sourceFilePath, std::shared_ptr<SampleMapSourceDescriptor> parent = nullptr)
{
    auto d = std::make_shared<SampleMapSourceDescriptor>();
    d->kind = kind;
    d->sourceFilePath = sourceFilePath;
    d->parent = std::move (parent);
    return d;
}

TEST (SampleMapSourceFileResolver, ExistingFileIsANonEmptyPathOfSomethingThatIsNotAFolder)
{
    const auto folder = scratchFolder ("resolver-existing");
    const auto file = touch (folder.getChildFile ("take.wav"));

    EXPECT_EQ (SampleMapSourceFileResolver::getExistingFile (file.getFullPathName()), file);
    EXPECT_EQ (SampleMapSourceFileResolver::getExistingFile (""), juce::File());
    EXPECT_EQ (SampleMapSourceFileResolver::getExistingFile (folder.getChildFile ("gone.wav").getFullPathName()), juce::File());
    EXPECT_EQ (SampleMapSourceFileResolver::getExistingFile (folder.getFullPathName()), juce::File());
}

// The walk goes up through kinds 2 and 5 and compares the path where it ends. The descriptor asked
// about must itself be a slice or synthesis: a plain file or SF2 source gives false even when its
// path matches.
TEST (SampleMapSourceFileResolver, FileIsOnlyThePrimarySourceOfASliceOrSynthesisChain)
{
    // The test creates none of these paths, so the answer comes from comparing paths, not from
    // looking at the disk.
    const juce::File whole ("/samples/Piano.wav");
    const auto file = descriptorOf (1, whole.getFullPathName());
    const auto sliceOfFile = descriptorOf (2, "", file);
    const auto synthesisOfSlice = descriptorOf (5, "", sliceOfFile);
    // With no parent to walk to, the slice's own path counts, whereas sliceOfFile has an empty
    // path and can match only through its parent.
    const auto parentlessSlice = descriptorOf (2, whole.getFullPathName());
    const auto sliceOfSf2 = descriptorOf (2, "", descriptorOf (3, whole.getFullPathName()));
    const auto sliceOfEmptyPath = descriptorOf (2, "", descriptorOf (1, ""));

    struct Case
    {
        const char* what;
        std::shared_ptr<SampleMapSourceDescriptor> descriptor;
        juce::File file;
        bool expected;
    };

    const Case cases[] = {
        { "slice of the file", sliceOfFile, whole, true },
        { "other letter case", sliceOfFile, juce::File ("/SAMPLES/piano.WAV"), true },
        { "synthesis of a slice of the file", synthesisOfSlice, whole, true },
        { "slice without a parent is its own primary", parentlessSlice, whole, true },
        { "an SF2 parent ends the chain", sliceOfSf2, whole, true },
        { "another file", sliceOfFile, juce::File ("/samples/Piano C4.wav"), false },
        { "empty file", sliceOfFile, juce::File(), false },
        { "a plain file source", file, whole, false },
        { "an SF2 source", descriptorOf (3, whole.getFullPathName()), whole, false },
        { "primary with an empty path", sliceOfEmptyPath, whole, false },
    };

    for (const auto& c : cases)
        EXPECT_EQ (SampleMapSourceFileResolver::sourceFileIsOnlyPrimarySource (*c.descriptor, c.file), c.expected) << c.what;
}

// The cache path counts for kinds 2, 3 and 6 but not for 0 and 1, and the source file is a last
// resort for kind 1. An SF2 sample with nothing else left therefore gives the empty file although
// its source exists.
TEST (SampleMapSourceFileResolver, ProjectRegionPlaysFromCacheThenOwnFileThenSourceFile)
{
    const auto folder = scratchFolder ("resolver-order");
    const auto cache = touch (folder.getChildFile ("cache.wav"));
    const auto own = touch (folder.getChildFile ("own.wav"));
    const auto source = touch (folder.getChildFile ("source.wav"));
    const auto missing = folder.getChildFile ("missing.wav");

    struct Case
    {
        const char* what;
        int kind;
        juce::File cacheFile;
        juce::File filePath;
        juce::File sourceFile;
        juce::File expected;
    };

    const Case cases[] = {
        { "slice with its cache", 2, cache, own, source, cache },
        { "SF2 sample with its cache", 3, cache, own, source, cache },
        { "SFZ sample with its cache", 6, cache, own, source, cache },
        { "an audio file's cache path is not looked at", 1, cache, own, source, own },
        { "a plain region's cache path is not looked at", 0, cache, missing, source, juce::File() },
        { "cache gone: the region's own file", 3, missing, own, source, own },
        { "audio file gone: its source file", 1, missing, missing, source, source },
        { "audio file region naming a folder: its source file", 1, missing, folder, source, source },
        { "SF2 sample, everything gone", 3, missing, missing, source, juce::File() },
        { "audio file without any file", 1, juce::File(), juce::File(), juce::File(), juce::File() },
    };

    for (const auto& c : cases)
    {
        SampleMapRegionProjectState region;
        region.source.kind = c.kind;
        region.source.cacheFilePath = c.cacheFile.getFullPathName();
        region.source.sourceFilePath = c.sourceFile.getFullPathName();
        region.filePath = c.filePath.getFullPathName();
        EXPECT_EQ (SampleMapSourceFileResolver::getProjectRegionSourceFile (region), c.expected) << c.what;
    }
}

// The region's own path names an existing file, so the usual fall back from cache to own file
// would play the full recording in place of one slice. Because that file is also the primary
// source of the slice, the answer is no file.
TEST (SampleMapSourceFileResolver, SliceWhoseCacheIsGoneDoesNotPlayTheWholeParentFile)
{
    const auto folder = scratchFolder ("resolver-slice");
    const auto parentFile = touch (folder.getChildFile ("Piano.wav"));

    SampleMapRegionProjectState region;
    region.source.kind = 2;
    // Neither this folder nor the file in it is created, so the cache lookup fails.
    region.source.cacheFilePath = folder.getChildFile ("Mapped Splits").getChildFile ("Piano_0_99.wav").getFullPathName();
    region.source.parent = descriptorOf (1, parentFile.getFullPathName());
    region.filePath = parentFile.getFullPathName();

    EXPECT_EQ (SampleMapSourceFileResolver::getProjectRegionSourceFile (region), juce::File());

    // The same in another letter case (the comparison ignores it, whatever the file system does).
    region.source.parent = descriptorOf (1, parentFile.getFullPathName().toUpperCase());
    EXPECT_EQ (SampleMapSourceFileResolver::getProjectRegionSourceFile (region), juce::File());
}
} // namespace
