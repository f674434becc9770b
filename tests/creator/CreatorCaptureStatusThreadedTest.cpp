// How the Creator page follows a run: the status texts, the cell selected and marked
// captured through messages posted from the run's thread, posts that find the page
// gone, and the online pause with its cancel, timed by a stand-in clock.

#include "creator/CreatorCaptureStatus.h"
#include "creator/CreatorView.h"
#include "MessageLoopTestSupport.h"

#include <gtest/gtest.h>

#include <memory>
#include <thread>
#include <vector>

namespace
{
using message_loop_test::drainPostedMessages;
using Controller = corvane::creator::CorvaneCreatorAutosampleController;

// Runs `work` on a thread of its own, as the run's worker would, and waits for it.
void onWorkerThread (const std::function<void()>& work)
{
    std::thread (work).join();
}

// A clock that moves on only when slept on.
struct SteppingClock
{
    juce::uint32 now = 4294966000u; // near the counter's wrap
    int sleeps = 0;
    std::vector<int> sleptMs;

    CorvaneCreatorCaptureStatus::Clock clock()
    {
        return { [this]
                 { return now; },
                 [this] (int ms)
                 {
                     ++sleeps;
                     sleptMs.push_back (ms);
                     now += (juce::uint32) ms;
                 } };
    }
};

TEST (CreatorCaptureStatusThreaded, TextsNameTheCaptureAndTheRoundRobinOnlyWhenThereAreSeveral)
{
    const juce::File file ("/captures/RR1-C3-127-AB12.wav");
    struct Case
    {
        juce::String text;
        const char* expected;
    };
    const Case cases[] {
        { CorvaneCreatorCaptureStatus::capturingText (4, 45, 1, 3), "Capturing 4/45 RR 1/3" },
        { CorvaneCreatorCaptureStatus::capturingText (3, 15, 1, 1), "Capturing 3/15" },
        { CorvaneCreatorCaptureStatus::waitingText (1, 6, 2, 2), "Waiting 2s before capture 1/6 RR 2/2" },
        { CorvaneCreatorCaptureStatus::waitingText (7, 12, 1, 1), "Waiting 2s before capture 7/12" },
        { CorvaneCreatorCaptureStatus::capturedText (9, 10, file), "Captured 9/10: RR1-C3-127-AB12.wav" },
    };
    for (const auto& c : cases)
        EXPECT_EQ (c.text, c.expected);
}

TEST (CreatorCaptureStatusThreaded, PostsSelectMarkAndTellOnTheMessageThread)
{
    CreatorView page;
    ASSERT_GT (page.getNumPlanCells(), 3);
    const int last = page.getNumPlanCells() - 1;
    const juce::File file ("/captures/C3-127-AB12.wav");
    CorvaneCreatorCaptureStatus status (page);

    onWorkerThread ([&]
                    { status.publishCapturing (2, 3, 45, 1, 3); });
    // Nothing reaches the page before its messages run.
    EXPECT_TRUE (page.getCaptureStatus().isEmpty());
    ASSERT_TRUE (drainPostedMessages());
    EXPECT_EQ (page.getCaptureStatus(), "Capturing 4/45 RR 1/3");
    EXPECT_EQ (page.getPrimarySelectedPlanCell(), 2);

    // Not the cell's last round robin: the selection stays.
    onWorkerThread ([&]
                    { status.publishFileCaptureComplete (2, 1, 3, 4, 45, file, "C3-127-AB12", 2, 48000); });
    ASSERT_TRUE (drainPostedMessages());
    EXPECT_EQ (page.getCaptureStatus(), "Captured 4/45: C3-127-AB12.wav");
    EXPECT_TRUE (page.getCapturedRegionIndices().contains (2));
    EXPECT_EQ (page.getCapturedRegionName (2), "C3-127-AB12");
    EXPECT_EQ (page.getPlanRegions()[2].filePath, file.getFullPathName());
    EXPECT_EQ (page.getPlanRegions()[2].sampleRate, 48000);
    EXPECT_EQ (page.getPrimarySelectedPlanCell(), 2);

    // The cell's last round robin with more to come: the next cell is selected.
    onWorkerThread ([&]
                    { status.publishFileCaptureComplete (2, 3, 3, 6, 45, file, "x", 1, 44100); });
    ASSERT_TRUE (drainPostedMessages());
    EXPECT_EQ (page.getPrimarySelectedPlanCell(), 3);

    // The last capture of the run selects nothing further.
    onWorkerThread ([&]
                    { status.publishFileCaptureComplete (last - 1, 1, 1, 45, 45, file, "x", 1, 44100); });
    ASSERT_TRUE (drainPostedMessages());
    EXPECT_EQ (page.getPrimarySelectedPlanCell(), 3);
    EXPECT_EQ (page.getCaptureStatus(), "Captured 45/45: C3-127-AB12.wav");

    // The plan's last cell has no next one.
    onWorkerThread ([&]
                    { status.publishFileCaptureComplete (last, 1, 1, 5, 45, file, "x", 1, 44100); });
    ASSERT_TRUE (drainPostedMessages());
    EXPECT_EQ (page.getPrimarySelectedPlanCell(), 3);
    EXPECT_TRUE (page.getCapturedRegionIndices().contains (last));
}

TEST (CreatorCaptureStatusThreaded, PostsAfterThePageIsGoneDoNothing)
{
    auto page = std::make_unique<CreatorView>();
    CorvaneCreatorCaptureStatus status (*page);

    onWorkerThread ([&]
                    { status.publishCapturing (1, 0, 4, 1, 1); });
    page.reset();
    onWorkerThread ([&]
                    {
                        status.publishCapturing (2, 1, 4, 1, 1);
                        status.publishFileCaptureComplete (2, 1, 1, 2, 4, juce::File ("/captures/a.wav"), "a", 1, 44100); });
    EXPECT_TRUE (drainPostedMessages());
}

TEST (CreatorCaptureStatusThreaded, TheOfflineSourceNeverWaits)
{
    CreatorView page;
    SteppingClock clock;
    CorvaneCreatorCaptureStatus status (page, clock.clock());
    int asked = 0;
    juce::String error;

    EXPECT_TRUE (status.waitBeforeOnlineCaptureIfNeeded (
        Controller::offlineSource, 0, 0, 4, 1, 1,
        [&asked] (double)
        { ++asked; return true; },
        error));
    EXPECT_EQ (clock.sleeps, 0);
    EXPECT_EQ (asked, 0);
    EXPECT_TRUE (error.isEmpty());
    ASSERT_TRUE (drainPostedMessages());
    EXPECT_TRUE (page.getCaptureStatus().isEmpty());
}

TEST (CreatorCaptureStatusThreaded, TheOnlineSourceWaitsTwoSecondsAskingEveryTwentyMilliseconds)
{
    CreatorView page;
    SteppingClock clock;
    CorvaneCreatorCaptureStatus status (page, clock.clock());
    std::vector<double> asked;
    juce::String error;

    bool wentOn = false;
    onWorkerThread ([&]
                    { wentOn = status.waitBeforeOnlineCaptureIfNeeded (
                          Controller::onlineSource, 1, 3, 12, 2, 2,
                          [&asked] (double f)
                          {
                              asked.push_back (f);
                              return true;
                          },
                          error); });

    EXPECT_TRUE (wentOn);
    EXPECT_TRUE (error.isEmpty());
    // 2000 ms in steps of 20 ms.
    EXPECT_EQ (clock.sleeps, 100);
    EXPECT_EQ (clock.sleptMs, std::vector<int> (100, 20));
    ASSERT_EQ (asked.size(), 100u);
    EXPECT_DOUBLE_EQ (asked.front(), 0.25); // three of twelve captures done
    ASSERT_TRUE (drainPostedMessages());
    EXPECT_EQ (page.getCaptureStatus(), "Waiting 2s before capture 4/12 RR 2/2");
    EXPECT_EQ (page.getPrimarySelectedPlanCell(), 1);
}

TEST (CreatorCaptureStatusThreaded, CancelDuringTheOnlinePauseStopsIt)
{
    CreatorView page;
    SteppingClock clock;
    CorvaneCreatorCaptureStatus status (page, clock.clock());
    int asked = 0;
    juce::String error;

    const bool wentOn = status.waitBeforeOnlineCaptureIfNeeded (
        Controller::onlineSource, 0, 0, 4, 1, 1,
        [&asked] (double)
        { return ++asked < 4; },
        error);

    EXPECT_FALSE (wentOn);
    EXPECT_EQ (error, "Capture cancelled.");
    EXPECT_EQ (asked, 4);
    EXPECT_EQ (clock.sleeps, 3);
    ASSERT_TRUE (drainPostedMessages());
}
} // namespace
