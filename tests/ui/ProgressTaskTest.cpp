#include "DialogTestSupport.h"

#include "ui/ProgressTask.h"

#include <atomic>
#include <chrono>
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
    std::atomic<bool> release { false };
    std::atomic<int> itemsDone { 0 };
    juce::Component::SafePointer<juce::AlertWindow> window;

    // A job over many items that stops as soon as the reporter says so.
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
            std::this_thread::sleep_for (std::chrono::milliseconds (1));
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

    auto* task = new ProgressTask<juce::String> ("Normalizing", host,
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

    ASSERT_TRUE (pumpUntil ([&] { return log.calls > 0; }));
    dialog_test::pumpFor (250);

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
    auto* task = new ProgressTask<int> ("Leveling", host,
                                        [&] (const FractionReporter& report)
                                        {
                                            report (0.5);
                                            while (! release)
                                                std::this_thread::sleep_for (std::chrono::milliseconds (2));
                                            jobReturned = true;
                                            return 7;
                                        },
                                        logInto (log), 10000);
    window = task->getWindow();

    ASSERT_TRUE (pumpUntil ([&] { return task->getShownProgress() == 0.5; }));
    EXPECT_TRUE (task->getShownStatus().isEmpty());
    EXPECT_EQ (log.calls, 0);

    release = true;
    ASSERT_TRUE (pumpUntil ([&] { return log.calls > 0; }));
    EXPECT_EQ (log.result, 7);
}

TEST_F (ProgressTaskTest, StatusFormShowsTheJobsStatusLine)
{
    CompletionLog<int> log;
    auto* task = new ProgressTask<int> ("Locating Samples", host,
                                        [&] (const StatusReporter& report)
                                        {
                                            report (0.25, "Searching for samples...");
                                            while (! release)
                                                std::this_thread::sleep_for (std::chrono::milliseconds (2));
                                            report (1.0, "Relinking complete.");
                                            jobReturned = true;
                                            return 3;
                                        },
                                        logInto (log), 500);
    window = task->getWindow();

    ASSERT_TRUE (pumpUntil ([&] { return task->getShownStatus() == "Searching for samples..."; }));
    EXPECT_EQ (task->getShownProgress(), 0.25);
    dialog_test::pumpFor (500); // the bar eases towards the value
    dialog_test::writeScreenshot (*window, "progress-window");

    release = true;
    ASSERT_TRUE (pumpUntil ([&] { return log.calls > 0; }));
    EXPECT_EQ (log.result, 3);
}

TEST_F (ProgressTaskTest, CancelMidWayWaitsForTheJobAndHandsOnItsCancelledResult)
{
    CompletionLog<juce::String> log;
    auto* task = new ProgressTask<juce::String> ("Exporting", host,
                                                 [&] (const FractionReporter& report) { return runItems (report, 100000); },
                                                 logInto (log), 10000);
    window = task->getWindow();

    ASSERT_TRUE (pumpUntil ([&] { return itemsDone.load() > 20; }));
    cancelButtonOf (*window)->triggerClick();
    // The click arrives through the message loop, and the job then returns at once:
    // within the same pump the task may finish and delete itself (its window with
    // it), so the task is read only while its window still exists.
    ASSERT_TRUE (pumpUntil ([&] { return window == nullptr || task->isCancelling(); }));
    if (window != nullptr)
    {
        EXPECT_EQ (task->getShownStatus(), ProgressTaskBase::cancellingText);
    }

    ASSERT_TRUE (pumpUntil ([&] { return log.calls > 0; }));
    dialog_test::pumpFor (250);

    EXPECT_EQ (log.calls, 1);
    EXPECT_TRUE (isCancelledMarker (log.result));
    EXPECT_TRUE (log.jobHadReturned);
    EXPECT_TRUE (log.windowHidden);
    EXPECT_LT (itemsDone.load(), 100000);
    EXPECT_EQ (window, nullptr);
}

TEST_F (ProgressTaskTest, AJobThatIgnoresCancelPastTheTimeOutKeepsItsResultAndTheWindowWaits)
{
    CompletionLog<int> log;
    std::atomic<bool> sawCancel { false };

    auto* task = new ProgressTask<int> ("Advanced Synthesis", host,
                                        [&] (const FractionReporter& report)
                                        {
                                            while (report (0.3))
                                                std::this_thread::sleep_for (std::chrono::milliseconds (2));

                                            sawCancel = true;
                                            // Finishes its current step regardless.
                                            while (! release)
                                                std::this_thread::sleep_for (std::chrono::milliseconds (2));

                                            jobReturned = true;
                                            return 42;
                                        },
                                        logInto (log), 200);
    window = task->getWindow();

    dialog_test::pumpFor (50);
    EXPECT_TRUE (asComponent (window)->keyPressed (juce::KeyPress (juce::KeyPress::returnKey)));
    ASSERT_TRUE (pumpUntil ([&] { return sawCancel.load(); }));

    ASSERT_TRUE (pumpUntil ([&] { return task->getShownStatus() == ProgressTaskBase::stillCancellingText; }));
    dialog_test::pumpFor (300);
    dialog_test::writeScreenshot (*window, "progress-window-still-cancelling");
    EXPECT_EQ (log.calls, 0);
    EXPECT_NE (window, nullptr);
    EXPECT_TRUE (window->isVisible());
    EXPECT_TRUE (window->isCurrentlyModal());
    EXPECT_FALSE (jobReturned);

    release = true;
    ASSERT_TRUE (pumpUntil ([&] { return log.calls > 0; }));
    dialog_test::pumpFor (150);
    EXPECT_EQ (log.calls, 1);
    EXPECT_EQ (log.result, 42);
    EXPECT_TRUE (log.jobHadReturned);
}

TEST_F (ProgressTaskTest, EscapeLeavesTheJobRunning)
{
    CompletionLog<juce::String> log;
    auto* task = new ProgressTask<juce::String> ("Trimming", host,
                                                 [&] (const FractionReporter& report)
                                                 {
                                                     while (! release)
                                                         if (! report (0.1))
                                                             return cancelledMarker;
                                                     jobReturned = true;
                                                     return juce::String ("trimmed");
                                                 },
                                                 logInto (log), 10000);
    window = task->getWindow();
    dialog_test::pumpFor (30);

    EXPECT_FALSE (asComponent (window)->keyPressed (juce::KeyPress (juce::KeyPress::escapeKey)));
    if (auto* peer = window->getPeer())
        peer->handleKeyPress (juce::KeyPress (juce::KeyPress::escapeKey));
    dialog_test::pumpFor (250);

    EXPECT_FALSE (task->isCancelling());
    EXPECT_TRUE (window->isCurrentlyModal());

    release = true;
    ASSERT_TRUE (pumpUntil ([&] { return log.calls > 0; }));
    EXPECT_EQ (log.result, "trimmed");
}

TEST_F (ProgressTaskTest, TheWindowsCloseRequestCancels)
{
    CompletionLog<juce::String> log;
    auto* task = new ProgressTask<juce::String> ("Importing", host,
                                                 [&] (const FractionReporter& report) { return runItems (report, 100000); },
                                                 logInto (log), 10000);
    window = task->getWindow();
    dialog_test::pumpFor (30);

    asComponent (window)->userTriedToCloseWindow();
    EXPECT_TRUE (task->isCancelling());
    ASSERT_TRUE (pumpUntil ([&] { return log.calls > 0; }));
    EXPECT_TRUE (isCancelledMarker (log.result));
}

TEST_F (ProgressTaskTest, AJobThatReturnsAtOnceStillShowsTheWindowUntilTheFirstTick)
{
    CompletionLog<int> log;
    auto* task = new ProgressTask<int> ("Detecting Pitch", host,
                                        [&] (const FractionReporter&)
                                        {
                                            jobReturned = true;
                                            return 5;
                                        },
                                        logInto (log), 10000);
    window = task->getWindow();
    EXPECT_TRUE (window->isVisible());

    ASSERT_TRUE (pumpUntil ([&] { return log.calls > 0; }));
    EXPECT_EQ (log.result, 5);
    EXPECT_TRUE (log.windowHidden);
}

TEST_F (ProgressTaskTest, ACompletionMayStartTheNextTask)
{
    int secondResult = 0;

    new ProgressTask<int> ("Quick Set Loop", host, [] (const FractionReporter&) { return 1; },
                           [this, &secondResult] (const int& first)
                           {
                               new ProgressTask<int> ("Add Optimized Crossfade", host,
                                                      [first] (const FractionReporter&) { return first + 1; },
                                                      [&secondResult] (const int& second) { secondResult = second; },
                                                      10000);
                           },
                           10000);

    ASSERT_TRUE (pumpUntil ([&] { return secondResult != 0; }));
    EXPECT_EQ (secondResult, 2);
}

TEST_F (ProgressTaskTest, AnEmptyCompletionIsSkipped)
{
    new ProgressTask<int> ("Pitch Correction", host,
                           [this] (const FractionReporter&)
                           {
                               jobReturned = true;
                               return 1;
                           },
                           {}, 10000);

    ASSERT_TRUE (pumpUntil ([this] { return jobReturned.load(); }));
    dialog_test::pumpFor (250);
}
// Keys typed into the real progress window through its peer.
using ProgressTaskFocusTest = ProgressTaskTest;

TEST_F (ProgressTaskFocusTest, EscapeTypedIntoTheWindowDoesNothingAndReturnCancels)
{
    CompletionLog<juce::String> log;
    auto* task = new ProgressTask<juce::String> ("Creating Samples", host,
                                                 [&] (const FractionReporter& report) { return runItems (report, 100000); },
                                                 logInto (log), 10000);
    window = task->getWindow();

    // Without a window manager nobody hands the new window the input focus.
    ASSERT_TRUE (pumpUntil ([&]
    {
        if (! window->hasKeyboardFocus (true))
            window->grabKeyboardFocus();

        return window->hasKeyboardFocus (true);
    }, 3000)) << "the progress window never got the keyboard focus";

    auto* peer = window->getPeer();
    ASSERT_NE (peer, nullptr);

    peer->handleKeyPress (juce::KeyPress (juce::KeyPress::escapeKey));
    peer->handleKeyUpOrDown (false);
    dialog_test::pumpFor (250);
    EXPECT_FALSE (task->isCancelling());
    EXPECT_EQ (log.calls, 0);

    EXPECT_TRUE (peer->handleKeyPress (juce::KeyPress (juce::KeyPress::returnKey)));
    peer->handleKeyUpOrDown (false);
    ASSERT_TRUE (pumpUntil ([&] { return log.calls > 0; }));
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

    auto* task = new ProgressTask<juce::String> ("Importing", *centre,
                                                 [&] (const FractionReporter& report) { return runItems (report, 100000); },
                                                 logInto (log), 10000);
    window = task->getWindow();
    ASSERT_TRUE (pumpUntil ([&] { return itemsDone.load() > 20; }));

    centre.reset();
    window->setVisible (false);
    cancelButtonOf (*window)->triggerClick();

    ASSERT_TRUE (pumpUntil ([&] { return log.calls > 0; }));
    EXPECT_TRUE (isCancelledMarker (log.result));
}
} // namespace
