#include "plugins/PluginPickerListHandOver.h"

#include "support/ThreadWaits.h"

#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

// The Creator's picker lists on their way to the message thread: the lists of the latest
// version of the known list are held, earlier ones never replace them, and the lists
// replaced are let go of only when the pickers are done with them, on a thread other
// than the one that asks.

namespace
{
// Lists for `version` whose deletion is recorded: the thread it ran on.
struct Recorded
{
    std::mutex lock;
    std::vector<std::thread::id> deletedOn;
    std::atomic<int> deleted { 0 };

    std::shared_ptr<const PluginPickerLists> lists (juce::uint64 version)
    {
        auto* made = new PluginPickerLists();
        made->version = version;
        return std::shared_ptr<const PluginPickerLists> (made, [this] (const PluginPickerLists* gone)
                                                         {
                                                             delete gone;
                                                             const std::lock_guard<std::mutex> hold (lock);
                                                             deletedOn.push_back (std::this_thread::get_id());
                                                             ++deleted; });
    }
};
} // namespace

TEST (PluginPickerListHandOverThreadedTest, TheListsOfTheLatestVersionAreHeldAndEarlierOnesNeverReplaceThem)
{
    Recorded recorded;
    PluginPickerListHandOver handOver;
    EXPECT_EQ (handOver.find (0), nullptr) << "nothing published yet";

    const auto two = recorded.lists (2);
    handOver.publish (two);
    EXPECT_EQ (handOver.find (2), two);
    EXPECT_EQ (handOver.find (1), nullptr);
    EXPECT_EQ (handOver.find (3), nullptr);

    // Made for an earlier version (a thread that read the list before a change): refused.
    handOver.publish (recorded.lists (1));
    EXPECT_EQ (handOver.find (2), two);
    EXPECT_EQ (handOver.countReplaced(), 0u);
    EXPECT_EQ (recorded.deleted.load(), 1) << "the refused lists are let go of at once";

    // The same version made again (by the message thread, say) takes the place.
    const auto twoAgain = recorded.lists (2);
    handOver.publish (twoAgain);
    EXPECT_EQ (handOver.find (2), twoAgain);
    EXPECT_EQ (handOver.countReplaced(), 1u);

    handOver.publish (nullptr);
    EXPECT_EQ (handOver.find (2), twoAgain) << "nothing is not a list";
}

TEST (PluginPickerListHandOverThreadedTest, ReplacedListsAreKeptUntilReleasedAndThenFreedOnAnotherThread)
{
    Recorded recorded;
    PluginPickerListHandOver handOver;
    handOver.publish (recorded.lists (1));
    handOver.publish (recorded.lists (2));
    handOver.publish (recorded.lists (3));

    // The pickers may still show version 1 or 2: nothing is freed before the release.
    EXPECT_EQ (handOver.countReplaced(), 2u);
    EXPECT_EQ (recorded.deleted.load(), 0);

    handOver.releaseReplaced();
    EXPECT_EQ (handOver.countReplaced(), 0u);
    ASSERT_TRUE (thread_waits::spinUntil ([&recorded]
                                          { return recorded.deleted.load() == 2; }));
    {
        const std::lock_guard<std::mutex> hold (recorded.lock);
        for (const auto& thread : recorded.deletedOn)
            EXPECT_NE (thread, std::this_thread::get_id()) << "freeing a long list is not the caller's work";
    }
    ASSERT_NE (handOver.find (3), nullptr);

    handOver.releaseReplaced(); // nothing left: nothing happens
    EXPECT_EQ (recorded.deleted.load(), 2);
}

TEST (PluginPickerListHandOverThreadedTest, ListsPublishedFromSeveralThreadsEndWithTheLatestVersion)
{
    // Four threads publish versions 1..400 interleaved (thread t the versions t, t + 4, ...):
    // whatever the order they arrive in, the latest is held at the end.
    constexpr int threads = 4;
    constexpr int perThread = 100;
    PluginPickerListHandOver handOver;
    thread_waits::Gate go;
    std::vector<std::thread> publishers;
    for (int t = 1; t <= threads; ++t)
        publishers.emplace_back ([&handOver, &go, t]
                                 {
                                     go.wait();
                                     for (int i = 0; i < perThread; ++i)
                                     {
                                         auto lists = std::make_shared<PluginPickerLists>();
                                         lists->version = (juce::uint64) (t + i * threads);
                                         handOver.publish (std::move (lists));
                                     } });
    go.open();
    for (auto& publisher : publishers)
        publisher.join();

    EXPECT_NE (handOver.find ((juce::uint64) (threads * perThread)), nullptr);
    EXPECT_LE (handOver.countReplaced(), (size_t) (threads * perThread - 1));
    handOver.releaseReplaced();
    EXPECT_EQ (handOver.countReplaced(), 0u);
}
