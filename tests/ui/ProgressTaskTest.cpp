#include "DialogTestSupport.h"

#include "support/ThreadWaits.h"
#include "ui/ProgressTask.h"

#include <atomic>
#include <chrono>
#include <cmath>
#include <thread>

namespace
{
using namespace sample_map_batch_progress_ui;
using dialog_test::pumpUntil;

// AlertWindow hides its key and close handling; the component's are public.
juce::Component* asComponent (juce::AlertWindow* window)
{
    return window;
}

// How far the window's bar is drawn filled, as a fraction of its width (-1 without a
// bar). The bar eases towards a new value, so the picture lags the value.
double drawnBarFraction (juce::AlertWindow& alert)
{
    for (auto* child : alert.getChildren())
    {
        auto* bar = dynamic_cast<juce::ProgressBar*> (child);

        if (bar == nullptr || bar->getWidth() <= bar->getHeight())
            continue;

        const auto image = bar->createComponentSnapshot (bar->getLocalBounds(), true, 1.0f);
        const auto fill = bar->findColour (juce::ProgressBar::foregroundColourId);
        const auto isFill = [&fill] (juce::Colour pixel)
        {
            return std::abs (pixel.getRed() - fill.getRed()) + std::abs (pixel.getGreen() - fill.getGreen())
                       + std::abs (pixel.getBlue() - fill.getBlue())
                   < 12;
        };

        // Along the middle row, past the rounded end, to the first pixel that is not the fill.
        const int y = image.getHeight() / 2;
        int x = image.getHeight() / 2;
        while (x < image.getWidth() && isFill (image.getPixelAt (x, y)))
            ++x;

        return (double) x / image.getWidth();
    }

    return -1.0;
}

// What a completion saw. Written on the message thread only.
template <typename Result>
struct CompletionLog
{
    int calls = 0;
    Result result {};
    bool onMessageThread = false;
    bool windowHidden = false;
    bool jobHadReturned = false;
};

class ProgressTaskTest : public dialog_test::DialogTest
{
protected:
    dialog_test::HostWindow host { { 120, 90, 900, 600 } };
    std::atomic<bool> jobReturned { false };
    // Opened by the test when a held job may go on.
    thread_waits::Gate release, cancelSent;
    std::atomic<bool> askedAgain { false }, sawCancel { false };
    std::atomic<int> itemsDone { 0 };
    juce::Component::SafePointer<juce::AlertWindow> window;

    void TearDown() override
    {
        // A job still held after a failed check is let go before the fixture ends.
        release.open();
        cancelSent.open();
        dialog_test::DialogTest::TearDown();
    }

    // A job over `count` items that stops as soon as the reporter says so.
    juce::String runItems (const FractionReporter& report, int count)
    {
        for (int i = 0; i < count; ++i)
        {
            if (! report ((double) i / count))
            {
                jobReturned = true;
                return cancelledMarker;
            }

            ++itemsDone;
        }

        jobReturned = true;
        return "done";
    }

    // A job whose items never run out: it returns its cancelled result as soon as the
    // reporter says so, and "done" only when no cancel has come by the hang deadline.
    juce::String runUntilCancelled (const FractionReporter& report)
    {
        const auto giveUp = std::chrono::steady_clock::now() + thread_waits::hangDeadline;

        while (std::chrono::steady_clock::now() < giveUp)
        {
            if (! report (0.5))
            {
                jobReturned = true;
                return cancelledMarker;
            }

            ++itemsDone;
            std::this_thread::yield();
        }

        jobReturned = true;
        return "done";
    }

    template <typename Result>
    std::function<void (const Result&)> logInto (CompletionLog<Result>& log)
    {
        return [this, &log] (const Result& result)
        {
            ++log.calls;
            log.result = result;
            log.onMessageThread = juce::MessageManager::existsAndIsCurrentThread();
            log.windowHidden = window == nullptr || ! window->isVisible();
            log.jobHadReturned = jobReturned.load();
        };
    }

    juce::TextButton* cancelButtonOf (juce::AlertWindow& alert)
    {
        for (auto* child : alert.getChildren())
            if (auto* button = dynamic_cast<juce::TextButton*> (child))
                return button;

        return nullptr;
    }
};

TEST_F (ProgressTaskTest, RunsToCompletionOnItsOwnThreadAndCompletesOnceOnTheMessageThread)
{
    CompletionLog<juce::String> log;
    std::atomic<bool> jobOnMessageThread { true };

    auto* task = new ProgressTask<juce::String> (
        "Normalizing", host,
        [&] (const FractionReporter& report)
        {
            jobOnMessageThread = juce::MessageManager::existsAndIsCurrentThread();
            return runItems (report, 40);
        },
        logInto (log), 10000);
    window = task->getWindow();
    ASSERT_NE (window, nullptr);
    EXPECT_TRUE (window->isVisible());
    EXPECT_TRUE (window->isCurrentlyModal());
    EXPECT_EQ (window->getName(), "Normalizing");

    auto* cancel = cancelButtonOf (*window);
    ASSERT_NE (cancel, nullptr);
    EXPECT_EQ (cancel->getButtonText(), "Cancel");
    EXPECT_EQ (cancel->getWidth(), 96);
    EXPECT_EQ (cancel->getHeight(), 28);

    ASSERT_TRUE (pumpUntil ([&]
                            { return log.calls > 0; }));
    // A second completion could only come from something already posted.
    ASSERT_TRUE (dialog_test::drainPostedMessages());

    EXPECT_EQ (log.calls, 1);
    EXPECT_EQ (log.result, "done");
    EXPECT_TRUE (log.onMessageThread);
    EXPECT_TRUE (log.windowHidden);
    EXPECT_TRUE (log.jobHadReturned);
    EXPECT_FALSE (jobOnMessageThread);
    EXPECT_EQ (window, nullptr);
}

TEST_F (ProgressTaskTest, ProgressReportsReachTheBarAndFractionOnlyReportsClearTheStatus)
{
    CompletionLog<int> log;
    auto* task = new ProgressTask<int> (
        "Leveling", host,
        [&] (const FractionReporter& report)
        {
            report (0.5);
            release.wait();
            jobReturned = true;
            return 7;
        },
        logInto (log), 10000);
    window = task->getWindow();

    ASSERT_TRUE (pumpUntil ([&]
                            { return task->getShownProgress() == 0.5; }));
    EXPECT_TRUE (task->getShownStatus().isEmpty());
    EXPECT_EQ (log.calls, 0);

    release.open();
    ASSERT_TRUE (pumpUntil ([&]
                            { return log.calls > 0; }));
    EXPECT_EQ (log.result, 7);
}

TEST_F (ProgressTaskTest, StatusFormShowsTheJobsStatusLine)
{
    CompletionLog<int> log;
    auto* task = new ProgressTask<int> (
        "Locating Samples", host,
        [&] (const StatusReporter& report)
        {
            report (0.25, "Searching for samples...");
            release.wait();
            report (1.0, "Relinking complete.");
            jobReturned = true;
            return 3;
        },
        logInto (log), 500);
    window = task->getWindow();

    ASSERT_TRUE (pumpUntil ([&]
                            { return task->getShownStatus() == "Searching for samples..."; }));
    EXPECT_EQ (task->getShownProgress(), 0.25);
    // The bar eases towards the value: the picture shows a quarter once it has arrived.
    EXPECT_TRUE (pumpUntil ([&]
                            { return std::abs (drawnBarFraction (*window) - 0.25) < 0.02; }))
        << "the bar is drawn " << drawnBarFraction (*window) << " full";
    dialog_test::writeScreenshot (*window, "progress-window");

    release.open();
    ASSERT_TRUE (pumpUntil ([&]
                            { return log.calls > 0; }));
    EXPECT_EQ (log.result, 3);
}

TEST_F (ProgressTaskTest, CancelMidWayWaitsForTheJobAndHandsOnItsCancelledResult)
{
    CompletionLog<juce::String> log;
    auto* task = new ProgressTask<juce::String> (
        "Exporting", host,
        [&] (const FractionReporter& report)
        { return runUntilCancelled (report); },
        logInto (log), 10000);
    window = task->getWindow();

    ASSERT_TRUE (pumpUntil ([&]
                            { return itemsDone.load() > 20; }));
    cancelButtonOf (*window)->triggerClick();
    // The click arrives through the message loop, and the job then returns at once:
    // within the same pump the task may finish and delete itself (its window with
    // it), so the task is read only while its window still exists.
    ASSERT_TRUE (pumpUntil ([&]
                            { return window == nullptr || task->isCancelling(); }));
    if (window != nullptr)
    {
        EXPECT_EQ (task->getShownStatus(), ProgressTaskBase::cancellingText);
    }

    ASSERT_TRUE (pumpUntil ([&]
                            { return log.calls > 0; }));
    ASSERT_TRUE (dialog_test::drainPostedMessages());

    EXPECT_EQ (log.calls, 1);
    EXPECT_TRUE (isCancelledMarker (log.result)) << "the job stopped at the cancel, after " << itemsDone.load() << " items";
    EXPECT_TRUE (log.jobHadReturned);
    EXPECT_TRUE (log.windowHidden);
    EXPECT_EQ (window, nullptr);
}

TEST_F (ProgressTaskTest, AJobThatIgnoresCancelPastTheTimeOutKeepsItsResultAndTheWindowWaits)
{
    CompletionLog<int> log;

    auto* task = new ProgressTask<int> (
        "Advanced Synthesis", host,
        [&] (const FractionReporter& report)
        {
            report (0.3);
            cancelSent.wait();
            sawCancel = ! report (0.3);
            askedAgain = true;
            // Finishes its current step regardless.
            release.wait();

            jobReturned = true;
            return 42;
        },
        logInto (log), 200);
    window = task->getWindow();

    // Return presses Cancel, whose click comes through the message loop.
    EXPECT_TRUE (asComponent (window)->keyPressed (juce::KeyPress (juce::KeyPress::returnKey)));
    ASSERT_TRUE (pumpUntil ([&]
                            { return task->isCancelling(); }));
    cancelSent.open();
    ASSERT_TRUE (pumpUntil ([&]
                            { return askedAgain.load(); }));
    EXPECT_TRUE (sawCancel.load()) << "the reporter says stop once Cancel is pressed";

    // Past the time-out the window says it is still waiting, and stays.
    ASSERT_TRUE (pumpUntil ([&]
                            { return task->getShownStatus() == ProgressTaskBase::stillCancellingText; }));
    ASSERT_TRUE (dialog_test::drainPostedMessages());
    dialog_test::writeScreenshot (*window, "progress-window-still-cancelling");
    EXPECT_EQ (log.calls, 0);
    EXPECT_NE (window, nullptr);
    EXPECT_TRUE (window->isVisible());
    EXPECT_TRUE (window->isCurrentlyModal());
    EXPECT_FALSE (jobReturned);

    release.open();
    ASSERT_TRUE (pumpUntil ([&]
                            { return log.calls > 0; }));
    ASSERT_TRUE (dialog_test::drainPostedMessages());
    EXPECT_EQ (log.calls, 1);
    EXPECT_EQ (log.result, 42);
    EXPECT_TRUE (log.jobHadReturned);
}

TEST_F (ProgressTaskTest, EscapeLeavesTheJobRunning)
{
    CompletionLog<juce::String> log;
    auto* task = new ProgressTask<juce::String> (
        "Trimming", host,
        [&] (const FractionReporter& report)
        {
            report (0.1);
            release.wait();
            if (! report (0.1))
                return cancelledMarker;
            jobReturned = true;
            return juce::String ("trimmed");
        },
        logInto (log), 10000);
    window = task->getWindow();

    EXPECT_FALSE (asComponent (window)->keyPressed (juce::KeyPress (juce::KeyPress::escapeKey)));
    if (auto* peer = window->getPeer())
        peer->handleKeyPress (juce::KeyPress (juce::KeyPress::escapeKey));
    // A cancel by Escape would have come through what the keys posted.
    ASSERT_TRUE (dialog_test::drainPostedMessages());

    EXPECT_FALSE (task->isCancelling());
    EXPECT_TRUE (window->isCurrentlyModal());

    release.open();
    ASSERT_TRUE (pumpUntil ([&]
                            { return log.calls > 0; }));
    EXPECT_EQ (log.result, "trimmed");
}

TEST_F (ProgressTaskTest, TheWindowsCloseRequestCancels)
{
    CompletionLog<juce::String> log;
    auto* task = new ProgressTask<juce::String> (
        "Importing", host,
        [&] (const FractionReporter& report)
        { return runUntilCancelled (report); },
        logInto (log), 10000);
    window = task->getWindow();

    asComponent (window)->userTriedToCloseWindow();
    EXPECT_TRUE (task->isCancelling());
    ASSERT_TRUE (pumpUntil ([&]
                            { return log.calls > 0; }));
    EXPECT_TRUE (isCancelledMarker (log.result));
}

TEST_F (ProgressTaskTest, AJobThatReturnsAtOnceStillShowsTheWindowUntilTheFirstTick)
{
    CompletionLog<int> log;
    auto* task = new ProgressTask<int> (
        "Detecting Pitch", host,
        [&] (const FractionReporter&)
        {
            jobReturned = true;
            return 5;
        },
        logInto (log), 10000);
    window = task->getWindow();
    EXPECT_TRUE (window->isVisible());

    ASSERT_TRUE (pumpUntil ([&]
                            { return log.calls > 0; }));
    EXPECT_EQ (log.result, 5);
    EXPECT_TRUE (log.windowHidden);
}

TEST_F (ProgressTaskTest, ACompletionMayStartTheNextTask)
{
    int secondResult = 0;

    new ProgressTask<int> (
        "Quick Set Loop", host, [] (const FractionReporter&)
        { return 1; },
        [this, &secondResult] (const int& first)
        {
            new ProgressTask<int> (
                "Add Optimized Crossfade", host,
                [first] (const FractionReporter&)
                { return first + 1; },
                [&secondResult] (const int& second)
                { secondResult = second; },
                10000);
        },
        10000);

    ASSERT_TRUE (pumpUntil ([&]
                            { return secondResult != 0; }));
    EXPECT_EQ (secondResult, 2);
}

TEST_F (ProgressTaskTest, AnEmptyCompletionIsSkipped)
{
    auto* task = new ProgressTask<int> (
        "Pitch Correction", host,
        [this] (const FractionReporter&)
        {
            jobReturned = true;
            return 1;
        },
        {}, 10000);
    juce::Component::SafePointer<juce::Component> progressWindow (task->getWindow());

    // The task finishes (its thread joined) and deletes itself, its window with it,
    // without a completion to call.
    ASSERT_TRUE (pumpUntil ([this]
                            { return jobReturned.load(); }));
    ASSERT_TRUE (pumpUntil ([&]
                            { return progressWindow == nullptr; },
                            10000));
}
// Keys typed into the real progress window through its peer.
using ProgressTaskFocusTest = ProgressTaskTest;

TEST_F (ProgressTaskFocusTest, EscapeTypedIntoTheWindowDoesNothingAndReturnCancels)
{
    CompletionLog<juce::String> log;
    auto* task = new ProgressTask<juce::String> (
        "Creating Samples", host,
        [&] (const FractionReporter& report)
        { return runUntilCancelled (report); },
        logInto (log), 10000);
    window = task->getWindow();

    // Without a window manager nobody hands the new window the input focus.
    ASSERT_TRUE (pumpUntil ([&]
                            {
        if (! window->hasKeyboardFocus (true))
            window->grabKeyboardFocus();

        return window->hasKeyboardFocus (true); },
                            3000))
        << "the progress window never got the keyboard focus";

    auto* peer = window->getPeer();
    ASSERT_NE (peer, nullptr);

    peer->handleKeyPress (juce::KeyPress (juce::KeyPress::escapeKey));
    peer->handleKeyUpOrDown (false);
    ASSERT_TRUE (dialog_test::drainPostedMessages());
    EXPECT_FALSE (task->isCancelling());
    EXPECT_EQ (log.calls, 0);

    EXPECT_TRUE (peer->handleKeyPress (juce::KeyPress (juce::KeyPress::returnKey)));
    peer->handleKeyUpOrDown (false);
    ASSERT_TRUE (pumpUntil ([&]
                            { return log.calls > 0; }));
    EXPECT_TRUE (isCancelledMarker (log.result));
}
} // namespace

namespace
{
// The component the window was centred on may go while the job runs (the page of an
// import, say); hiding the window and changing its status afterwards must not reach it.
TEST_F (ProgressTaskTest, TheWindowOutlivesTheComponentItWasCentredOn)
{
    CompletionLog<juce::String> log;
    auto centre = std::make_unique<juce::Component>();
    centre->setBounds (100, 100, 300, 200);
    host.addAndMakeVisible (*centre);

    auto* task = new ProgressTask<juce::String> (
        "Importing", *centre,
        [&] (const FractionReporter& report)
        { return runUntilCancelled (report); },
        logInto (log), 10000);
    window = task->getWindow();
    ASSERT_TRUE (pumpUntil ([&]
                            { return itemsDone.load() > 20; }));

    centre.reset();
    window->setVisible (false);
    cancelButtonOf (*window)->triggerClick();

    ASSERT_TRUE (pumpUntil ([&]
                            { return log.calls > 0; }));
    EXPECT_TRUE (isCancelledMarker (log.result));
}
} // namespace
