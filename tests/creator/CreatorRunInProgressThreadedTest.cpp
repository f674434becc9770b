#include "creator/CreatorRunInProgress.h"

#include "support/ThreadWaits.h"

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

// The Creator's run in progress as the program around it sees it: its folder while it
// runs, the Creator's record before it, and a shutdown that stops its worker and waits
// for it to return, with a limit.

namespace
{
CreatorProjectState workspaceNamed (const juce::String& file)
{
    CreatorProjectState state;
    state.capturedRegionDisplayNames.add (file);
    return state;
}
} // namespace

TEST (CreatorRunInProgressThreadedTest, TheFolderIsInUseFromTheBeginUntilItsOwnRunEnds)
{
    CreatorRunInProgress run;
    EXPECT_EQ (run.getFolder(), juce::File());

    const juce::File first ("/tmp/Sampled Audio Cache/run-1");
    const juce::File second ("/tmp/Sampled Audio Cache/run-2");
    run.begin (first, workspaceNamed ("before first.wav"));
    EXPECT_EQ (run.getFolder(), first);
    ASSERT_EQ (run.getWorkspaceBefore().capturedRegionDisplayNames.size(), 1);
    EXPECT_EQ (run.getWorkspaceBefore().capturedRegionDisplayNames[0], "before first.wav");

    run.begin (second, workspaceNamed ("before second.wav"));
    run.runEnded (first); // a late end of the earlier run leaves the later one's folder
    EXPECT_EQ (run.getFolder(), second);
    EXPECT_EQ (run.getWorkspaceBefore().capturedRegionDisplayNames[0], "before second.wav");

    run.runEnded (second);
    EXPECT_EQ (run.getFolder(), juce::File());
    EXPECT_EQ (run.getWorkspaceBefore().capturedRegionDisplayNames[0], "before second.wav") << "undo of the run's step still needs it";
}

TEST (CreatorRunInProgressThreadedTest, AShutdownStopsTheWorkerAndWaitsForItToReturn)
{
    CreatorRunInProgress run;
    EXPECT_TRUE (run.stopAndWait (std::chrono::milliseconds (0))) << "no run: nothing to wait for";

    auto worker = run.begin (juce::File ("/tmp/run"), {});
    thread_waits::Gate running;
    bool sawStop = false;
    std::thread thread ([worker, &running, &sawStop]
                        {
                            running.open();
                            // A capture checks the stop as it checks Cancel.
                            sawStop = thread_waits::spinUntil ([&worker]
                                                               { return worker->isStopRequested(); });
                            worker->returned(); });
    ASSERT_TRUE (running.wait());

    EXPECT_TRUE (run.stopAndWait (thread_waits::hangDeadline));
    thread.join();
    EXPECT_TRUE (sawStop);

    EXPECT_TRUE (run.stopAndWait (std::chrono::milliseconds (0))) << "the worker no longer counts";
}

TEST (CreatorRunInProgressThreadedTest, AShutdownGivesUpOnAWorkerThatDoesNotReturnWithinTheLimit)
{
    CreatorRunInProgress run;
    auto worker = run.begin (juce::File ("/tmp/run"), {});
    thread_waits::Gate release;
    std::thread thread ([worker, &release]
                        {
                            // A plug-in stuck in its own processing: the stop is not looked at.
                            release.wait();
                            worker->returned(); });

    EXPECT_FALSE (run.stopAndWait (std::chrono::milliseconds (20)));
    EXPECT_TRUE (worker->isStopRequested());
    release.open();
    thread.join();
    EXPECT_TRUE (run.stopAndWait (std::chrono::milliseconds (0))) << "given up on, it no longer counts";
}

TEST (CreatorRunInProgressThreadedTest, TheCompletionOfAnEarlierRunLeavesTheWorkerOfALaterOne)
{
    CreatorRunInProgress run;
    auto first = run.begin (juce::File ("/tmp/run-1"), {});
    first->returned();
    auto second = run.begin (juce::File ("/tmp/run-2"), {});

    run.workerDone (first);
    // The later worker still counts: the shutdown stops it (and waits for it).
    std::thread thread ([second]
                        {
                            thread_waits::spinUntil ([&second]
                                                     { return second->isStopRequested(); });
                            second->returned(); });
    EXPECT_TRUE (run.stopAndWait (thread_waits::hangDeadline));
    thread.join();
    EXPECT_TRUE (second->isStopRequested());
    EXPECT_FALSE (first->isStopRequested());

    auto third = run.begin (juce::File ("/tmp/run-3"), {});
    run.workerDone (third);
    EXPECT_TRUE (run.stopAndWait (std::chrono::milliseconds (0)));
    EXPECT_FALSE (third->isStopRequested()) << "a worker done is not told to stop";
}
