// Folders made by several threads at once: every thread that asks for a folder gets
// it, however the attempts interleave, and what is in the way still fails.

#include "TestScratchFolder.h"
#include "model/FolderCreation.h"

#include <gtest/gtest.h>

#include <atomic>
#include <latch>
#include <thread>
#include <vector>

TEST (FolderCreationThreaded, EveryThreadGetsTheFoldersOthersAreMakingAtTheSameMoment)
{
    // Eight threads released together ask for folders four levels below a missing
    // one: two threads for each of four folders, all sharing the first three levels.
    // Repeated on fresh folders, so that the attempts meet at different levels.
    constexpr int threadCount = 8;
    constexpr int rounds = 50;
    const auto base = test_scratch::freshFolder ("folders");
    for (int round = 0; round < rounds; ++round)
    {
        const auto top = base.getChildFile ("round" + juce::String (round));
        std::vector<juce::File> wanted;
        for (int t = 0; t < threadCount; ++t)
            wanted.push_back (top.getChildFile ("cache").getChildFile ("source").getChildFile ("leaf" + juce::String (t / 2)));

        std::latch start (threadCount);
        std::atomic<int> made { 0 };
        std::vector<std::thread> threads;
        for (int t = 0; t < threadCount; ++t)
            threads.emplace_back ([&, t]
                                  {
                                      start.arrive_and_wait();
                                      if (folder_creation::ensureFolder (wanted[(size_t) t]))
                                          ++made; });
        for (auto& thread : threads)
            thread.join();

        EXPECT_EQ (made.load(), threadCount) << "round " << round;
        for (const auto& folder : wanted)
            EXPECT_TRUE (folder.isDirectory()) << folder.getFullPathName();
    }
}

TEST (FolderCreationThreaded, WhatIsInTheWayFails)
{
    const auto base = test_scratch::freshFolder ("in-the-way");
    const auto file = base.getChildFile ("a file");
    ASSERT_TRUE (file.replaceWithText ("not a folder"));

    EXPECT_FALSE (folder_creation::ensureFolder (juce::File()));
    EXPECT_FALSE (folder_creation::ensureFolder (file)) << "a file where the folder belongs";
    EXPECT_FALSE (folder_creation::ensureFolder (file.getChildFile ("below").getChildFile ("it"))) << "a file where a parent belongs";
    EXPECT_TRUE (file.existsAsFile()) << "the file stays as it was";
    EXPECT_TRUE (folder_creation::ensureFolder (base)) << "a folder that exists";
}
