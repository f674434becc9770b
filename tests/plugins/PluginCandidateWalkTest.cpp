// The walk that collects the candidate plug-in files, over real folders on disk:
// links back to a parent (one, two, and one to a sibling's parent), a link to a
// bundle, the same folder named twice, 2,000 nested folders, a folder that cannot be
// read, names holding a TAB and a line feed; its bounds and its stop between entries.

#include "TestScratchFolder.h"
#include "UnreadableFolderSupport.h"
#include "plugins/PluginCandidateWalk.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace main_component_plugin_scan;

namespace
{
// A bundle is a folder named *.vst3 (its content does not matter to the walk).
juce::File makeBundle (const juce::File& folder, const juce::String& name)
{
    const auto bundle = folder.getChildFile (name + ".vst3");
    test_scratch::expectFolder (bundle.getChildFile ("Contents"));
    return bundle;
}

void link (const juce::File& at, const juce::String& target)
{
    ASSERT_EQ (::symlink (target.toRawUTF8(), at.getFullPathName().toRawUTF8()), 0) << at.getFullPathName();
}

CandidateWalkOptions vst3Walk()
{
    CandidateWalkOptions options;
    options.isPluginFile = [] (const juce::String& path)
    { return hasVst3Extension (path); };
    return options;
}

juce::FileSearchPath searchOf (std::initializer_list<juce::File> folders)
{
    juce::FileSearchPath path;
    for (const auto& f : folders)
        path.add (f);
    return path;
}

juce::StringArray sorted (juce::StringArray a)
{
    a.sort (false);
    return a;
}

// `levels` nested folders "d" under `top`, made relative to one another (the whole
// path would pass PATH_MAX); the innermost folder's path.
juce::String makeNested (const juce::File& top, int levels, juce::StringArray& bundlesAt, std::initializer_list<int> bundleLevels)
{
    int fd = ::open (top.getFullPathName().toRawUTF8(), O_RDONLY | O_DIRECTORY);
    EXPECT_GE (fd, 0);
    juce::String path = top.getFullPathName();
    for (int level = 1; level <= levels && fd >= 0; ++level)
    {
        EXPECT_EQ (::mkdirat (fd, "d", 0755), 0);
        const int next = ::openat (fd, "d", O_RDONLY | O_DIRECTORY);
        ::close (fd);
        fd = next;
        path += "/d";
        for (const int wanted : bundleLevels)
            if (wanted == level)
            {
                EXPECT_EQ (::mkdirat (fd, "Deep.vst3", 0755), 0);
                bundlesAt.add (path + "/Deep.vst3");
            }
    }
    if (fd >= 0)
        ::close (fd);
    return path;
}
} // namespace

TEST (PluginCandidateWalk, LinksBackToParentsSiblingsAndBundlesListEachPluginOnce)
{
    const auto top = test_scratch::freshFolder ("shapes");
    const auto base = top.getChildFile ("base");
    const auto a = makeBundle (base, "A");
    const auto b = makeBundle (base.getChildFile ("sub"), "B");
    const auto c = makeBundle (base.getChildFile ("other").getChildFile ("inner"), "C");
    const auto tab = makeBundle (base, "Tab\tName");
    const auto lineFeed = makeBundle (base.getChildFile ("Line\nFeed"), "Line\nFeed");

    link (base.getChildFile ("sub").getChildFile ("up"), "..");                                     // back to its parent
    link (base.getChildFile ("sub").getChildFile ("up2"), "../..");                                 // two levels up
    link (base.getChildFile ("other").getChildFile ("inner").getChildFile ("sib"), "../../sub/.."); // a sibling's parent
    link (base.getChildFile ("other").getChildFile ("Alias.vst3"), "../A.vst3");                    // a bundle again
    link (base.getChildFile ("loop"), "loop");                                                      // a link to itself
    link (base.getChildFile ("gone"), "nowhere");                                                   // a dangling link

    const juce::StringArray expected { a.getFullPathName(), b.getFullPathName(), c.getFullPathName(),
                                       tab.getFullPathName(), lineFeed.getFullPathName() };

    struct Case
    {
        const char* what;
        juce::FileSearchPath search;
    };
    const Case cases[] {
        { "the folder alone", searchOf ({ base }) },
        { "the folder twice, once through a link", searchOf ({ base, base.getChildFile ("sub").getChildFile ("up") }) },
        { "its parent and the folder", searchOf ({ top, base }) },
    };

    for (const auto& each : cases)
    {
        SCOPED_TRACE (each.what);
        const auto result = collectPluginFiles (each.search, vst3Walk());
        EXPECT_EQ (sorted (result.paths), sorted (expected));
        EXPECT_TRUE (result.problems.isEmpty()) << result.problems.joinIntoString ("\n");
        EXPECT_FALSE (result.stopped);
    }
}

TEST (PluginCandidateWalk, TwoThousandNestedFoldersEndAtTheDepthBoundWithASentence)
{
    // A short path of its own: 2,000 levels of "/d" stay within PATH_MAX below it.
    const auto top = test_scratch::uniqueTemporaryFolder ("cvw");
    juce::StringArray bundles;
    makeNested (top, 2000, bundles, { 3, 64, 65, 1990 });
    ASSERT_EQ (bundles.size(), 4);

    // The default bound: the bundles down to level 64 are found, the deeper ones not,
    // and the sentence names the bound and the search folder.
    const auto bounded = collectPluginFiles (searchOf ({ top }), vst3Walk());
    EXPECT_EQ (bounded.paths, (juce::StringArray { bundles[0], bundles[1] }));
    ASSERT_EQ (bounded.problems.size(), 1);
    EXPECT_TRUE (bounded.problems[0].startsWith ("The plug-in search did not go deeper than 64 folders below "
                                                 + top.getFullPathName()))
        << bounded.problems[0];

    // A bound above the nesting: the walk goes all the way down (it is no recursion).
    auto deep = vst3Walk();
    deep.limits.maximumDepth = 5000;
    const auto whole = collectPluginFiles (searchOf ({ top }), deep);
    EXPECT_EQ (whole.paths, bundles);
    EXPECT_TRUE (whole.problems.isEmpty()) << whole.problems.joinIntoString ("\n");

    std::error_code ignored;
    std::filesystem::remove_all (top.getFullPathName().toStdString(), ignored);
}

TEST (PluginCandidateWalk, TheEntryBoundAndAStopRequestEndTheWalkBetweenEntries)
{
    const auto base = test_scratch::freshFolder ("many");
    for (int i = 0; i < 30; ++i)
        makeBundle (base.getChildFile ("f" + juce::String (i).paddedLeft ('0', 2)), "P" + juce::String (i));

    auto bounded = vst3Walk();
    bounded.limits.maximumEntries = 40; // 30 folders, then 10 of their bundles
    const auto cut = collectPluginFiles (searchOf ({ base }), bounded);
    EXPECT_EQ (cut.paths.size(), 10);
    ASSERT_EQ (cut.problems.size(), 1);
    EXPECT_TRUE (cut.problems[0].startsWith ("The plug-in search stopped after looking at 40 files and folders"))
        << cut.problems[0];

    int asked = 0;
    auto stopping = vst3Walk();
    stopping.shouldStop = [&asked]
    { return ++asked > 12; };
    const auto stopped = collectPluginFiles (searchOf ({ base }), stopping);
    EXPECT_TRUE (stopped.stopped);
    EXPECT_LT (stopped.paths.size(), 30);
    EXPECT_EQ (asked, 13) << "asked once more, then never again";
}

TEST (PluginCandidateWalk, AnUnreadableFolderIsNamedAndTheRestIsSearched)
{
    const auto base = test_scratch::freshFolder ("locked");
    const auto open = makeBundle (base.getChildFile ("open"), "Open");
    const auto lockedFolder = base.getChildFile ("locked");
    makeBundle (lockedFolder, "Hidden");
    const auto lockedSearch = test_scratch::freshFolder ("locked-search");

    unreadable_folder_test::ScopedNoReadOverride noOverride;
    const bool locked = unreadable_folder_test::folderIsUnreadable (lockedFolder)
                        && unreadable_folder_test::folderIsUnreadable (lockedSearch);
    if (! locked)
    {
        unreadable_folder_test::makeReadable (lockedFolder);
        unreadable_folder_test::makeReadable (lockedSearch);
        GTEST_SKIP() << "this thread reads folders of mode 000 even without CAP_DAC_OVERRIDE";
    }

    const auto result = collectPluginFiles (searchOf ({ base, lockedSearch }), vst3Walk());
    unreadable_folder_test::makeReadable (lockedFolder);
    unreadable_folder_test::makeReadable (lockedSearch);

    EXPECT_EQ (result.paths, juce::StringArray { open.getFullPathName() });
    EXPECT_EQ (result.problems,
               (juce::StringArray { "The plug-in folder " + lockedFolder.getFullPathName()
                                        + " could not be read (permission denied), so it was not searched.",
                                    "The plug-in folder " + lockedSearch.getFullPathName()
                                        + " could not be read (permission denied), so it was not searched." }));
}
