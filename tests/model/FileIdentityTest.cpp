// Whether two paths name one file is decided by the file system: a link, "..", and a
// hard link all name the file they reach; two files with equal contents stay two.

#include "TestScratchFolder.h"
#include "model/FileIdentity.h"

#include <gtest/gtest.h>

#include <unistd.h>

namespace
{
// Takes the link first and its target second, while symlink() wants the target first, so the two
// swap in the call. Gives false when something already stands at linkPath, since symlink() does
// not replace it.
bool makeLink (const juce::File& linkPath, const juce::File& to)
{
    return ::symlink (to.getFullPathName().toRawUTF8(), linkPath.getFullPathName().toRawUTF8()) == 0;
}
} // namespace

// Builds several routes to one file, puts that file and two missing ones in a set, then asks for
// them by other routes. Links must exist before the set is filled, because linked/Fresh.wav is
// added through one.
TEST (FileIdentity, PathsThatReachOneFileAreOneFile)
{
    const auto root = test_scratch::freshFolder ("identity");
    const auto real = root.getChildFile ("real");
    ASSERT_TRUE (test_scratch::expectFolder (real));
    const auto piano = real.getChildFile ("Piano.wav");
    ASSERT_TRUE (piano.replaceWithText ("piano"));
    // Same bytes as Piano.wav but a file of its own, so a comparison by contents would wrongly
    // match it.
    ASSERT_TRUE (real.getChildFile ("Twin.wav").replaceWithText ("piano"));
    ASSERT_TRUE (makeLink (root.getChildFile ("linked"), real));
    ASSERT_TRUE (makeLink (root.getChildFile ("Piano link.wav"), piano));
    // A hard link is a second directory entry for the same file: resolving its path still ends at
    // "Piano hard.wav", so canonical paths alone cannot match it to Piano.wav.
    ASSERT_EQ (::link (piano.getFullPathName().toRawUTF8(), root.getChildFile ("Piano hard.wav").getFullPathName().toRawUTF8()), 0);

    file_identity::Set set;
    set.add (piano);
    // Neither this file nor its folder is ever made, so it can be matched only by its path.
    set.add (root.getChildFile ("not yet/New.wav"));
    // The file is missing but its folder is reached through a link: linked/Fresh.wav resolves to
    // real/Fresh.wav, which a case below asks for.
    set.add (root.getChildFile ("linked/Fresh.wav"));

    struct Case
    {
        const char* what;
        juce::File file;
        bool inSet;
    };
    const Case cases[] = {
        { "the file itself", piano, true },
        { "through a linked folder", root.getChildFile ("linked/Piano.wav"), true },
        { "a link to the file", root.getChildFile ("Piano link.wav"), true },
        { "a hard link", root.getChildFile ("Piano hard.wav"), true },
        { "through ..", juce::File (real.getFullPathName() + "/../real/Piano.wav"), true },
        { "a file with the same contents", real.getChildFile ("Twin.wav"), false },
        { "the same name elsewhere", root.getChildFile ("Piano.wav"), false },
        { "a missing file by its path", root.getChildFile ("not yet/New.wav"), true },
        { "a missing file through a link to its folder", real.getChildFile ("Fresh.wav"), true },
        { "a missing file elsewhere", root.getChildFile ("Fresh.wav"), false },
        { "no path", juce::File(), false },
    };

    for (const auto& c : cases)
        EXPECT_EQ (set.contains (c.file), c.inSet) << c.what;

    // A missing file's canonical path resolves the links above it.
    EXPECT_EQ (file_identity::canonicalPath (root.getChildFile ("linked/New/Deeper.wav")),
               file_identity::canonicalPath (real) + "/New/Deeper.wav");
    EXPECT_EQ (file_identity::canonicalPath (juce::File()), "");
}

TEST (FileIdentity, InsideMeansTheFolderOrBelowIt)
{
    struct Case
    {
        const char* path;
        const char* folder;
        bool inside;
    };
    // "/a/bc" begins with the text "/a/b" but is a sibling, so a match must end at a separator.
    // "/" already ends in one, so demanding another after it would miss "/a". An empty string on
    // either side gives false.
    const Case cases[] = {
        { "/a/b", "/a/b", true },
        { "/a/b/c", "/a/b", true },
        { "/a/bc", "/a/b", false },
        { "/a", "/a/b", false },
        { "/a", "/", true },
        { "", "/a", false },
        { "/a", "", false },
    };

    for (const auto& c : cases)
        EXPECT_EQ (file_identity::isSameOrInside (c.path, c.folder), c.inside) << c.path << " in " << c.folder;
}

// The resolver that keeps the folders it has resolved gives what canonicalPath gives.
TEST (FileIdentity, TheResolverAgreesWithCanonicalPath)
{
    const auto root = test_scratch::freshFolder ("resolver");
    const auto real = root.getChildFile ("real");
    ASSERT_TRUE (test_scratch::expectFolder (real.getChildFile ("deeper")));
    ASSERT_TRUE (real.getChildFile ("deeper/Piano.wav").replaceWithText ("piano"));
    ASSERT_EQ (::symlink (real.getFullPathName().toRawUTF8(), root.getChildFile ("linked").getFullPathName().toRawUTF8()), 0);
    ASSERT_EQ (::symlink (real.getChildFile ("deeper/Piano.wav").getFullPathName().toRawUTF8(),
                          root.getChildFile ("Piano link.wav").getFullPathName().toRawUTF8()),
               0);

    // One resolver serves the whole loop, so later paths can meet folders kept from earlier ones;
    // a new one for each path would not test that.
    file_identity::Resolver resolver;
    // The order matters: folders under "linked" come up again after their first use, both for
    // existing and missing files, and the first path returns at the end to be answered a second
    // time.
    for (const auto& relative : { "real/deeper/Piano.wav", "linked/deeper/Piano.wav", "linked/deeper", "linked", "Piano link.wav",
                                  "linked/missing/New.wav", "missing/New.wav", "real/deeper/Piano.wav" })
    {
        const auto file = root.getChildFile (relative);
        EXPECT_EQ (resolver.canonicalPath (file), file_identity::canonicalPath (file)) << relative;
    }
}
