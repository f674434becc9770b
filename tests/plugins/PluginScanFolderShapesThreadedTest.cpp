// A whole scan with the real workers and the project's test plug-ins over real folder
// shapes: links back to a parent (one and two levels), a link to a sibling's parent, a
// link to a bundle, 2,000 nested folders, a folder that cannot be read, and bundles
// whose paths hold a TAB and a line feed. Every plug-in is listed once, the scan ends,
// and the status names what the walk could not search.

#include "TestScratchFolder.h"
#include "UnreadableFolderSupport.h"
#include "plugins/CorvanePluginScanThread.h"
#include "plugins/PluginScanExchangeFiles.h"
#include "plugins/PluginScanTestSupport.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

using namespace main_component_plugin_scan;
using namespace plugin_scan_test;
using namespace std::chrono_literals;

namespace
{
// The "file" of every type in a known-list text, duplicates kept.
juce::StringArray filesIn (const juce::String& knownListText)
{
    juce::StringArray files;
    if (const auto xml = juce::parseXML (knownListText))
        for (auto* plugin : xml->getChildWithTagNameIterator ("PLUGIN"))
            files.add (plugin->getStringAttribute ("file"));
    return files;
}

void link (const juce::File& at, const char* target)
{
    ASSERT_EQ (::symlink (target, at.getFullPathName().toRawUTF8()), 0) << at.getFullPathName();
}

// `levels` nested folders "d" made relative to one another (the whole path passes
// PATH_MAX); the path of the folder at level `at`.
juce::File makeNested (const juce::File& top, int levels, int at)
{
    juce::File wanted;
    int fd = ::open (top.getFullPathName().toRawUTF8(), O_RDONLY | O_DIRECTORY);
    auto path = top;
    for (int level = 1; level <= levels && fd >= 0; ++level)
    {
        EXPECT_EQ (::mkdirat (fd, "d", 0755), 0);
        const int next = ::openat (fd, "d", O_RDONLY | O_DIRECTORY);
        ::close (fd);
        fd = next;
        path = path.getChildFile ("d");
        if (level == at)
            wanted = path;
    }
    if (fd >= 0)
        ::close (fd);
    return wanted;
}
} // namespace

TEST (PluginScanFolderShapesThreaded, LoopingNestedAndOddlyNamedFoldersListEachPluginOnceAndTheScanEnds)
{
    const auto test = test_scratch::testFolder();
    const auto root = test.getChildFile ("plugins");
    test_scratch::expectFolder (root);

    juce::StringArray expected;
    expected.add (makeBundleCopy (root, test_plugins::instrumentName, test_plugins::instrumentName).getFullPathName());
    expected.add (makeBundleCopy (root.getChildFile ("sub"), test_plugins::effectName, "Tab\tEffect").getFullPathName());
    expected.add (makeBundleCopy (root.getChildFile ("Line\nFeed"), test_plugins::instrumentName, "Line\nInstrument")
                      .getFullPathName());
    expected.add (makeBundleCopy (root.getChildFile ("other").getChildFile ("inner"), test_plugins::effectName, "Inner")
                      .getFullPathName());

    link (root.getChildFile ("sub").getChildFile ("up"), "..");
    link (root.getChildFile ("sub").getChildFile ("up2"), "../..");
    link (root.getChildFile ("other").getChildFile ("inner").getChildFile ("sib"), "../../sub/..");
    link (root.getChildFile ("other").getChildFile ("Again.vst3"), ("../" + juce::String (test_plugins::instrumentName) + ".vst3").toRawUTF8());

    // 2,000 nested folders in a search folder of their own with a short path; a plug-in
    // at level 5 is found, the walk stops at its depth bound and says so.
    const auto nestTop = test_scratch::uniqueTemporaryFolder ("cvn");
    expected.add (makeBundleCopy (makeNested (nestTop, 2000, 5), test_plugins::effectName, "Nested").getFullPathName());

    // A folder this scan cannot read, with a plug-in in it.
    const auto locked = root.getChildFile ("locked");
    makeBundleCopy (locked, test_plugins::effectName, "Locked");

    RecordingOwner owner;
    auto settings = makeSettings (test, root);
    settings.searchPath.add (nestTop);
    settings.useSingleWorker = true;
    // A loaded machine is not taken for a hanging plug-in: the clock runs at a third of the pace.
    settings.clock = []
    { return juce::Time::getMillisecondCounter() / 3; };

    bool lockedForScan = false;
    {
        // The scan thread and its workers inherit this thread's capabilities.
        unreadable_folder_test::ScopedNoReadOverride noOverride;
        lockedForScan = unreadable_folder_test::folderIsUnreadable (locked);
        if (! lockedForScan)
            unreadable_folder_test::makeReadable (locked);

        CorvanePluginScanThread scan (owner, settings);
        scan.startThread();
        ASSERT_TRUE (owner.waitForEnd (240s)) << owner.lastStatus();
    }
    unreadable_folder_test::makeReadable (locked);
    if (! lockedForScan)
        expected.add (locked.getChildFile ("Locked.vst3").getFullPathName());

    ASSERT_TRUE (owner.result.has_value()) << owner.couldNotStart;
    const auto& result = *owner.result;
    const auto lines = splitLines (result.message);
    ASSERT_GE (lines.size(), 2) << result.message;
    EXPECT_EQ (lines[0], "Scan complete: " + juce::String (expected.size()) + (expected.size() == 1 ? " plugin" : " plugins")) << result.message;
    EXPECT_EQ (result.typeCount, expected.size());
    EXPECT_EQ (sorted (filesIn (result.knownListXml)), sorted (expected)) << "each plug-in once, under its own path";
    EXPECT_TRUE (result.message.contains ("The plug-in search did not go deeper than 64 folders below "
                                          + nestTop.getFullPathName()))
        << result.message;
    if (lockedForScan)
        EXPECT_TRUE (result.message.contains ("The plug-in folder " + locked.getFullPathName()
                                              + " could not be read (permission denied), so it was not searched."))
            << result.message;
    else
        std::printf ("this machine reads folders of mode 000 even without CAP_DAC_OVERRIDE: that case was not run\n");
    EXPECT_TRUE (result.skipped.isEmpty());
    EXPECT_EQ (result.restarts, 0);
    EXPECT_TRUE (childrenOfThisProcess().empty());

    std::error_code ignored;
    std::filesystem::remove_all (nestTop.getFullPathName().toStdString(), ignored);
}
