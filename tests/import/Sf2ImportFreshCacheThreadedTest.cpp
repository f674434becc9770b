// SoundFont 2 banks imported side by side on an empty imported-audio cache: every
// import finds or makes the cache's folders, however the attempts to make them meet.

#include "TestScratchFolder.h"
#include "import/CorvaneSf2Importer.h"
#include "project/CacheTestSupport.h"

#include <gtest/gtest.h>

#include <latch>
#include <thread>
#include <vector>

TEST (Sf2ImportFreshCacheThreaded, EightBanksImportedTogetherOnAnEmptyCacheAllExtractTheirSamples)
{
    // The one-sample fixture bank, copied under eight names (eight sources, eight
    // folders in the cache under one new root), imported by eight threads released
    // together.
    constexpr int importCount = 8;
    const corvane::test::CacheTestSettings settings;
    ASSERT_FALSE (settings.cacheRoot().exists()) << "the cache starts empty";
    const auto fixture = juce::File (CORVANE_TEST_FIXTURES_DIR).getChildFile ("sf2").getChildFile ("mono.sf2");
    const auto folder = test_scratch::freshFolder ("banks");
    std::vector<juce::File> banks;
    for (int i = 0; i < importCount; ++i)
    {
        banks.push_back (folder.getChildFile ("Bank" + juce::String (i) + ".sf2"));
        ASSERT_TRUE (fixture.copyFileTo (banks.back()));
    }

    std::vector<corvane::sf2_import::Result> results (importCount);
    std::latch start (importCount);
    std::vector<std::thread> threads;
    for (int i = 0; i < importCount; ++i)
        threads.emplace_back ([&, i]
                              {
                                  start.arrive_and_wait();
                                  results[(size_t) i] = corvane::sf2_import::importFile (banks[(size_t) i]); });
    for (auto& thread : threads)
        thread.join();

    for (int i = 0; i < importCount; ++i)
    {
        const auto& result = results[(size_t) i];
        EXPECT_TRUE (result.error.isEmpty()) << "bank " << i << ": " << result.error;
        ASSERT_EQ (result.samples.size(), 1) << "bank " << i;
        const auto file = result.samples.getReference (0).file;
        EXPECT_TRUE (file.existsAsFile()) << file.getFullPathName();
        EXPECT_TRUE (file.isAChildOf (settings.cacheRoot())) << file.getFullPathName();
    }
}
