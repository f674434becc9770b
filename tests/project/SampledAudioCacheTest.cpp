// The sampled-audio cache's folder rules: which run folder a file belongs to, and that
// removing run folders touches only folders directly inside the root, reached without
// following a link.

#include "project/CacheTestSupport.h"
#include "project/CorvaneSampledAudioCache.h"

#include <gtest/gtest.h>

namespace
{
namespace cache = corvane::sampled_audio_cache;
using corvane::test::CacheTestSettings;

juce::File writeFile (const juce::File& file)
{
    file.getParentDirectory().createDirectory();
    EXPECT_TRUE (file.replaceWithText ("RIFF"));
    return file;
}

TEST (SampledAudioCache, AFileBelongsToTheRunFolderItLiesIn)
{
    CacheTestSettings settings;
    const auto root = cache::getRootDirectory();
    ASSERT_EQ (root, settings.folder().settingsFolder().getChildFile ("Sampled Audio Cache"));
    const auto outside = settings.folder().getBase().getChildFile ("Music");

    struct Case
    {
        juce::File file;
        const char* run;
    };
    for (const auto& c : { Case { root.getChildFile ("0123abcd/C4.wav"), "0123abcd" },
                           Case { root.getChildFile ("0123abcd/deeper/C4.wav"), "0123abcd" },
                           Case { root.getChildFile ("C4.wav"), "" },
                           Case { outside.getChildFile ("Sampled Audio Cache/0123abcd/C4.wav"), "" },
                           Case { juce::File(), "" } })
    {
        SCOPED_TRACE (c.file.getFullPathName());
        EXPECT_EQ (cache::runFolderNameOf (c.file), c.run);
    }

    // A path spelled through a link into the root names the same run.
    const auto made = cache::createRunFolder();
    ASSERT_TRUE (made.isDirectory());
    EXPECT_EQ (made.getParentDirectory(), root);
    EXPECT_EQ (made.getFileName().length(), 32);
    const auto viaLink = settings.folder().getBase().getChildFile ("link");
    ASSERT_TRUE (made.createSymbolicLink (viaLink, true));
    EXPECT_EQ (cache::runFolderNameOf (writeFile (viaLink.getChildFile ("D4.wav"))), made.getFileName());
}

TEST (SampledAudioCache, OnlyRunFoldersInsideTheRootAreRemoved)
{
    CacheTestSettings settings;
    const auto root = cache::getRootDirectory();
    const auto users = settings.folder().getBase().getChildFile ("Music");
    const auto usersFile = writeFile (users.getChildFile ("Take.wav"));

    // A folder outside the root is refused, whatever it is called.
    EXPECT_FALSE (cache::removeRunFolder (users));
    EXPECT_TRUE (usersFile.existsAsFile());

    // A run folder with a link out of the cache: the run goes, the link's target stays.
    const auto run = cache::createRunFolder();
    writeFile (run.getChildFile ("C4.wav"));
    ASSERT_TRUE (users.createSymbolicLink (run.getChildFile ("out"), true));
    EXPECT_TRUE (cache::removeRunFolder (run));
    EXPECT_FALSE (run.exists());
    EXPECT_TRUE (usersFile.existsAsFile());
    EXPECT_TRUE (cache::removeRunFolder (run)) << "a run folder already gone counts as removed";

    // Kept runs stay; a link standing in a run's place is not followed and stays.
    const auto kept = cache::createRunFolder();
    const auto dropped = cache::createRunFolder();
    ASSERT_TRUE (users.createSymbolicLink (root.getChildFile ("linked"), true));
    EXPECT_EQ (cache::removeRunFoldersExcept ({ kept.getFileName() }), 1);
    EXPECT_TRUE (kept.isDirectory());
    EXPECT_FALSE (dropped.exists());
    EXPECT_TRUE (root.getChildFile ("linked").isSymbolicLink());
    EXPECT_TRUE (usersFile.existsAsFile());
}

TEST (SampledAudioCache, ARootThatIsALinkIsNeverCleaned)
{
    CacheTestSettings settings;
    const auto root = cache::getRootDirectory();
    const auto elsewhere = settings.folder().getBase().getChildFile ("Elsewhere");
    const auto usersFile = writeFile (elsewhere.getChildFile ("run/Take.wav"));
    root.getParentDirectory().createDirectory();
    ASSERT_TRUE (elsewhere.createSymbolicLink (root, true));

    EXPECT_EQ (cache::removeRunFoldersExcept ({}), 0);
    EXPECT_FALSE (cache::removeRunFolder (root.getChildFile ("run")));
    EXPECT_TRUE (usersFile.existsAsFile());
}
} // namespace

namespace
{
SampleMapRegion regionPlaying (const juce::String& path)
{
    SampleMapRegion region;
    region.filePath = path;
    return region;
}
} // namespace

// What undo and redo can bring back: the files of every region of every step, each once,
// with the sources and cached sources of its whole parent chain; relative and empty
// paths name no file.
TEST (SampledAudioCache, TheFilesOfTheStepsAreEveryRegionsFilesOnce)
{
    SampleMapUndoState older, newer;
    older.regions.add (regionPlaying ("/cache/aaaa/C4.wav"));
    older.regions.add (regionPlaying ("relative/C5.wav"));
    auto slice = regionPlaying ("/cache/bbbb/slice.wav");
    slice.source.cacheFilePath = "/cache/bbbb/slice.wav";
    slice.source.parent = std::make_shared<SampleMapSourceDescriptor>();
    slice.source.parent->sourceFilePath = "/music/Take.wav";
    slice.source.parent->cacheFilePath = "";
    older.regions.add (slice);
    newer.regions.add (regionPlaying ("/cache/aaaa/C4.wav"));
    newer.regions.add (regionPlaying (""));
    newer.regions.add (regionPlaying ("/cache/cccc/D4.wav"));

    const auto files = cache::filesOfSteps ({ older, newer });
    EXPECT_EQ (files, (juce::Array<juce::File> { juce::File ("/cache/aaaa/C4.wav"), juce::File ("/cache/bbbb/slice.wav"),
                                                 juce::File ("/music/Take.wav"), juce::File ("/cache/cccc/D4.wav") }));
    EXPECT_TRUE (cache::filesOfSteps ({}).isEmpty());
}
