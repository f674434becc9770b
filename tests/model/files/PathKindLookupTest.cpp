// What many paths name, each folder asked about once: the answers are those of a stat()
// of each path, whether its folder was read whole, looked at path by path or is missing.

#include "model/files/PathKindLookup.h"
#include "TestScratchFolder.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include <sys/stat.h>
#include <unistd.h>

namespace
{
using corvane::PathKind;

// What one stat() of the path says, asked here rather than through the lookup.
PathKind statKind (const std::string& path)
{
    struct stat info
    {};
    if (::stat (path.c_str(), &info) != 0)
        return PathKind::nothing;
    if (S_ISDIR (info.st_mode))
        return PathKind::folder;
    return S_ISREG (info.st_mode) ? PathKind::regularFile : PathKind::otherFile;
}

const char* nameOf (PathKind kind)
{
    switch (kind)
    {
        case PathKind::nothing:
            return "nothing";
        case PathKind::folder:
            return "folder";
        case PathKind::regularFile:
            return "regular file";
        case PathKind::otherFile:
            return "other file";
    }
    return "?";
}

// A folder holding one of each kind a path can name, and `plainFiles` more plain files,
// so that asking about all of them passes the count at which a folder is read whole.
std::vector<std::string> makeKinds (const juce::File& folder, int plainFiles)
{
    const auto at = [&folder] (const char* name)
    { return folder.getChildFile (name).getFullPathName().toStdString(); };
    EXPECT_TRUE (folder.getChildFile ("take.wav").replaceWithText ("RIFF"));
    EXPECT_EQ (::mkfifo (at ("pipe.wav").c_str(), 0600), 0);
    EXPECT_TRUE (folder.getChildFile ("Sub").createDirectory().wasOk());
    EXPECT_EQ (::symlink (at ("take.wav").c_str(), at ("link.wav").c_str()), 0);
    EXPECT_EQ (::symlink (at ("gone.wav").c_str(), at ("dangling.wav").c_str()), 0);
    EXPECT_EQ (::symlink (at ("Sub").c_str(), at ("folder-link").c_str()), 0);
    for (int i = 0; i < plainFiles; ++i)
        EXPECT_TRUE (folder.getChildFile ("Note " + juce::String (i) + ".wav").replaceWithText ("x"));

    std::vector<std::string> paths;
    for (const char* name : { "take.wav", "pipe.wav", "Sub", "link.wav", "dangling.wav", "folder-link", "gone.wav", "Take.wav" })
        paths.push_back (at (name));
    for (int i = 0; i < plainFiles + 4; ++i) // four of them missing
        paths.push_back (folder.getChildFile ("Note " + juce::String (i) + ".wav").getFullPathName().toStdString());
    // Below a file and below a missing folder nothing is reached.
    paths.push_back (at ("take.wav") + "/inner.wav");
    paths.push_back (at ("Missing") + "/inner.wav");
    return paths;
}
} // namespace

TEST (PathKindLookup, EveryPathGetsTheAnswerOfItsOwnStat)
{
    struct Case
    {
        const char* name;
        int plainFiles; // beside the one path of each kind
    };
    // Few paths: each is looked at alone. Many: the folder is read once. Past the
    // entries the lookup reads for the paths asked: it stops reading and looks at each.
    const Case cases[] = {
        { "a folder asked about a few paths", 2 },
        { "a folder asked about many paths", 3 * corvane::PathKindLookup::pathsBeforeListing },
        { "a folder of many more entries than paths asked", corvane::PathKindLookup::pathsBeforeListing * corvane::PathKindLookup::listedEntriesPerPath },
    };

    int index = 0;
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        const auto folder = test_scratch::freshFolder ("path-kind-lookup-" + juce::String (index++));
        auto paths = makeKinds (folder, c.plainFiles);
        // The few named first, then the many, so the named kinds are asked about on
        // both sides of the folder's reading; then all again.
        const auto firstRound = paths;
        paths.insert (paths.end(), firstRound.begin(), firstRound.end());

        corvane::PathKindLookup lookup;
        for (const auto& path : paths)
            EXPECT_STREQ (nameOf (lookup.kindOf (path.c_str())), nameOf (statKind (path))) << path;
    }
}

TEST (PathKindLookup, AFolderThatIsNotThereIsAskedAboutOnce)
{
    const auto folder = test_scratch::freshFolder ("path-kind-lookup-missing");
    const auto missing = folder.getChildFile ("Recordings").getFullPathName().toStdString();

    corvane::PathKindLookup lookup;
    for (int i = 0; i < 500; ++i)
        EXPECT_EQ (lookup.kindOf ((missing + "/Note " + std::to_string (i) + ".wav").c_str()), PathKind::nothing);
    EXPECT_EQ (lookup.lookCount(), 1);
}

TEST (PathKindLookup, AFolderOfManyNamedFilesIsReadOnce)
{
    const auto folder = test_scratch::freshFolder ("path-kind-lookup-many");
    constexpr int files = 400;
    std::vector<std::string> paths;
    for (int i = 0; i < files; ++i)
    {
        const auto file = folder.getChildFile ("Note " + juce::String (i) + ".wav");
        ASSERT_TRUE (file.replaceWithText ("x"));
        paths.push_back (file.getFullPathName().toStdString());
    }

    corvane::PathKindLookup lookup;
    for (const auto& path : paths)
        EXPECT_EQ (lookup.kindOf (path.c_str()), PathKind::regularFile);
    // The folder, the paths asked before it was read, and its one reading.
    EXPECT_EQ (lookup.lookCount(), 1 + (corvane::PathKindLookup::pathsBeforeListing - 1) + 1);
}

TEST (PathKindLookup, PathsThatAreNotPlainAreLookedAtAsTheyAre)
{
    const auto folder = test_scratch::freshFolder ("path-kind-lookup-plain");
    ASSERT_TRUE (folder.getChildFile ("take.wav").replaceWithText ("RIFF"));
    ASSERT_TRUE (folder.getChildFile ("Sub").createDirectory().wasOk());
    const auto base = folder.getFullPathName().toStdString();

    corvane::PathKindLookup lookup;
    for (const auto& path : { base + "/Sub/../take.wav", base + "/./take.wav", base + "//take.wav", base + "/take.wav/",
                              base + "/Missing/../take.wav", std::string ("take.wav"), std::string() })
        EXPECT_STREQ (nameOf (lookup.kindOf (path.c_str())), nameOf (statKind (path))) << path;
}
