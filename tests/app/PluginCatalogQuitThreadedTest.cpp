// Quitting during a scan: the catalogue (what the main component destroys when the
// program quits) is destroyed while the scan thread collects candidates from a folder
// that loops back to its parents, and while a real worker is stuck in the hanging
// test plug-in. Either way the destruction cuts the work short rather than waiting for
// it (about 0.4 s on a quiet machine), and no child of the scan is left.

#include "MessageLoopTestSupport.h"
#include "TestScratchFolder.h"
#include "app/MainComponentPluginCatalog.h"
#include "app/SettingsTestFolder.h"
#include "plugins/PluginChildProcess.h"
#include "plugins/PluginScanExchangeFiles.h"
#include "plugins/PluginScanTestSupport.h"

#include <gtest/gtest.h>

#include <chrono>

#include <dirent.h>

namespace
{
// Every process on the machine whose command line names `text` (the test's own
// private folder: the scan's children and whatever they started).
std::vector<int> processesNaming (const juce::String& text)
{
    std::vector<int> found;
    if (DIR* proc = ::opendir ("/proc"))
    {
        while (const dirent* entry = ::readdir (proc))
        {
            const int pid = std::atoi (entry->d_name);
            if (pid <= 0 || pid == (int) ::getpid())
                continue;
            juce::MemoryBlock bytes;
            juce::File ("/proc/" + juce::String (pid) + "/cmdline").loadFileAsData (bytes);
            auto* chars = static_cast<char*> (bytes.getData());
            for (size_t i = 0; i < bytes.getSize(); ++i)
                if (chars[i] == 0)
                    chars[i] = ' ';
            if (juce::String::fromUTF8 ((const char*) bytes.getData(), (int) bytes.getSize()).contains (text))
                found.push_back (pid);
        }
        ::closedir (proc);
    }
    return found;
}

struct QuitCase
{
    std::unique_ptr<MainComponentPluginCatalog> catalogue = std::make_unique<MainComponentPluginCatalog>();
    juce::File folder;

    QuitCase (const juce::File& testFolder, const juce::FileSearchPath& searchPath) : folder (testFolder)
    {
        catalogue->load();
        catalogue->makeScanSettings = [testFolder] (const juce::FileSearchPath& path, bool clearCache, bool single)
        {
            auto scan = plugin_scan_test::makeSettings (testFolder, juce::File());
            scan.searchPath = path;
            scan.clearCache = clearCache;
            scan.useSingleWorker = single;
            return scan;
        };
        catalogue->savePaths (searchPath);
    }

    // Destroys the catalogue as quitting does; the time it took.
    //
    // A quit that waited would wait for the walk to end, for the hang limit or for the
    // guard's grace: the bound is half the shortest of those, so that a loaded machine
    // does not decide the test.
    std::chrono::milliseconds quit()
    {
        const auto started = std::chrono::steady_clock::now();
        catalogue.reset();
        return std::chrono::duration_cast<std::chrono::milliseconds> (std::chrono::steady_clock::now() - started);
    }
};
} // namespace

constexpr auto quitBound = std::chrono::milliseconds (corvane::plugin_process::PluginChildProcess::guardGraceMs / 2);

TEST (PluginCatalogThreaded, QuittingWhileCandidatesAreCollectedFromALoopingFolderCutsTheWalkShort)
{
    corvane::test::SettingsTestFolder settings;
    const auto test = test_scratch::uniqueTemporaryFolder ("plugin-quit-walk");

    // A folder whose links lead back to its parents and to /usr (about 170,000 files and
    // folders, read only): a walk that takes a while.
    const auto looping = test.getChildFile ("looping");
    test_scratch::expectFolder (looping.getChildFile ("a").getChildFile ("b"));
    ASSERT_EQ (::symlink ("..", looping.getChildFile ("a").getChildFile ("up").getFullPathName().toRawUTF8()), 0);
    ASSERT_EQ (::symlink ("../..", looping.getChildFile ("a").getChildFile ("b").getChildFile ("up2").getFullPathName().toRawUTF8()),
               0);
    ASSERT_EQ (::symlink ("/usr", looping.getChildFile ("a").getChildFile ("system").getFullPathName().toRawUTF8()), 0);
    juce::FileSearchPath path;
    path.add (looping);

    QuitCase quitting (test, path);
    ASSERT_TRUE (quitting.catalogue->startScan (false));
    ASSERT_TRUE (message_loop_test::pumpUntil ([&]
                                               { return quitting.catalogue->getStatusText().startsWith ("Collecting plugin files..."); }));

    const auto took = quitting.quit();
    EXPECT_LT (took, quitBound);
    std::printf ("destroyed during collection in %d ms\n", (int) took.count());

    const auto exchange = CorvanePluginScanThread::getExchangeFolder (plugin_scan_test::makeSettings (test, juce::File()));
    EXPECT_FALSE (exchange.getChildFile (main_component_plugin_scan::exchange_names::pluginCandidates).exists())
        << "the collection was cut short, not finished";
    EXPECT_TRUE (plugin_scan_test::childrenOfThisProcess().empty());
    test.deleteRecursively();
}

TEST (PluginCatalogThreaded, QuittingWhileAWorkerIsStuckInAPluginKillsItAtOnceAndLeavesNoChild)
{
    corvane::test::SettingsTestFolder settings;
    const auto test = test_scratch::uniqueTemporaryFolder ("plugin-quit-worker");
    const auto plugins = test.getChildFile ("plugins");
    plugin_scan_test::makeBundleCopy (plugins, test_plugins::hangOnLoadName, test_plugins::hangOnLoadName);
    juce::FileSearchPath path;
    path.add (plugins);

    QuitCase quitting (test, path);
    quitting.catalogue->setUseSingleWorker (true);
    ASSERT_TRUE (quitting.catalogue->startScan (false));

    // The worker has begun the hanging plug-in: its progress names it.
    const auto progress = test.getChildFile ("private")
                              .getChildFile (main_component_plugin_scan::exchange_names::folder)
                              .getChildFile ("w0")
                              .getChildFile (main_component_plugin_scan::exchange_names::progress);
    ASSERT_TRUE (message_loop_test::pumpUntil (
        [&]
        { return main_component_plugin_scan::readExchangeText (progress).contains (test_plugins::hangOnLoadName); },
        60000));
    ASSERT_FALSE (processesNaming (test.getFullPathName()).empty()) << "a worker runs";

    const auto took = quitting.quit();
    EXPECT_LT (took, quitBound);
    std::printf ("destroyed during a worker's run in %d ms\n", (int) took.count());

    EXPECT_TRUE (plugin_scan_test::childrenOfThisProcess().empty());
    EXPECT_TRUE (processesNaming (test.getFullPathName()).empty()) << "nothing the worker started is left";
    test.deleteRecursively();
}
