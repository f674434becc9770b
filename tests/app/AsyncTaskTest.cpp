/*
 * Checks that background work runs on a thread of its own and hands its result back through the
 * message loop. Completions arrive on the message thread, which is the one the tests run on, so a
 * test has to pump the loop before it can see a result. The tasks share one global count of live
 * tasks, and the tests wait for it to reach zero because the lambdas hold references to their
 * local variables. The last two tests cover shutdown, once with work that heeds the stop request
 * and once with work that does not.
 */
#include "MessageLoopTestSupport.h"
#include "app/HalvekAsyncTask.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <string>
#include <vector>

namespace tasks = halvek::async_tasks;

namespace
{
// Filled on the work thread and read in the completion. The defaults are values the test rejects,
// so a report that was not filled in fails the checks.
struct WorkReport
{
    int value = 0;
    std::string threadName;
    bool onMessageThread = true;
};

using message_loop_test::pumpUntil;

WorkReport reportFromWorkThread (int value)
{
    WorkReport report;
    report.value = value;
    // getCurrentThread() is null on a thread that JUCE did not start; the name then stays empty
    // and the comparison with "Async Task" fails.
    if (auto* thread = juce::Thread::getCurrentThread())
        report.threadName = thread->getThreadName().toStdString();
    report.onMessageThread = juce::MessageManager::getInstance()->isThisTheMessageThread();
    return report;
}

TEST (AsyncTask, WorkRunsOnItsOwnThreadAndTheCompletionOnTheMessageThread)
{
    // The count is global, so a task left over from an earlier test would spoil the counts checked
    // below.
    ASSERT_EQ (tasks::getNumLiveTasks(), 0);

    std::vector<WorkReport> completed;
    bool completionOnMessageThread = false;

    halvek::AsyncTask<WorkReport>::start ([]
                                          { return reportFromWorkThread (42); },
                                          [&] (const WorkReport& report)
                                          {
                                              completionOnMessageThread = juce::MessageManager::getInstance()->isThisTheMessageThread();
                                              completed.push_back (report);
                                          });
    EXPECT_EQ (tasks::getNumLiveTasks(), 1);

    // Waits for both conditions, because seeing the completion does not by itself show that the
    // task has been deleted.
    ASSERT_TRUE (pumpUntil ([&]
                            { return ! completed.empty() && tasks::getNumLiveTasks() == 0; }));
    ASSERT_EQ (completed.size(), 1u);
    EXPECT_EQ (completed[0].value, 42);
    EXPECT_EQ (completed[0].threadName, "Async Task");
    EXPECT_FALSE (completed[0].onMessageThread);
    EXPECT_TRUE (completionOnMessageThread);

    // Exactly one completion: nothing more arrives (the task is gone, so whatever it
    // posted is in the queue already).
    ASSERT_TRUE (message_loop_test::drainPostedMessages());
    EXPECT_EQ (completed.size(), 1u);
}

TEST (AsyncTask, ATaskWithoutCompletionStillDeletesItself)
{
    // Atomic because the work thread writes it while the message thread reads it. Flags set in
    // completions can be plain, since those run on the thread that reads them.
    std::atomic<bool> ran { false };
    halvek::AsyncTask<int>::start ([&]
                                   { ran = true; return 1; },
                                   {});
    EXPECT_TRUE (pumpUntil ([&]
                            { return ran.load() && tasks::getNumLiveTasks() == 0; }));
}

TEST (AsyncTask, TwoTasksRunIndependentlyAndBothComplete)
{
    std::atomic<bool> release { false };
    std::vector<int> order;

    // The first waits until the second has finished, so they overlap in time.
    halvek::AsyncTask<int>::start ([&]
                                   {
                                       // If the tasks ran one after the other on one thread, the
                                       // second could not start, nothing would set the flag and
                                       // the wait below would fail.
                                       while (! release)
                                           juce::Thread::sleep (1);
                                       return 1; },
                                   [&] (const int& v)
                                   { order.push_back (v); });
    halvek::AsyncTask<int>::start ([]
                                   { return 2; },
                                   [&] (const int& v)
                                   {
                                       order.push_back (v);
                                       release = true;
                                   });

    ASSERT_TRUE (pumpUntil ([&]
                            { return order.size() == 2 && tasks::getNumLiveTasks() == 0; }));
    // The task started first finishes last: the completion for 2 sets the flag, and only then can
    // the first return 1.
    EXPECT_EQ (order, (std::vector<int> { 2, 1 }));
}

TEST (AsyncTask, ShutdownAbortsRunningWorkAndWaitsWithoutRunningCompletions)
{
    std::atomic<bool> started { false };
    bool completed = false;

    // Work that would run for a minute unless asked to stop.
    halvek::AsyncTask<int>::start ([&]
                                   {
                                       started = true;
                                       // Up to 60000 sleeps of 1 ms, with the stop request checked
                                       // before each, so an abort is noticed within about one
                                       // sleep.
                                       for (int i = 0; i < 60000 && ! juce::Thread::currentThreadShouldExit(); ++i)
                                           juce::Thread::sleep (1);
                                       return 0; },
                                   [&] (const int&)
                                   { completed = true; });
    // Aborting before the work has begun would not test the interruption of running work.
    ASSERT_TRUE (pumpUntil ([&]
                            { return started.load(); }));

    const auto before = std::chrono::steady_clock::now();
    EXPECT_TRUE (tasks::abortAllAndWait (2000));
    EXPECT_LT (std::chrono::steady_clock::now() - before, std::chrono::seconds (2));
    EXPECT_EQ (tasks::getNumLiveTasks(), 0);

    // The task's thread has ended: a completion it posted would be in the queue.
    ASSERT_TRUE (message_loop_test::drainPostedMessages());
    EXPECT_FALSE (completed);
}

TEST (AsyncTask, ShutdownGivesUpAtItsBoundAndTheTaskCompletesLater)
{
    std::atomic<bool> started { false };
    std::atomic<bool> finish { false };
    bool completed = false;

    // Work that does not look at the stop request.
    halvek::AsyncTask<int>::start ([&]
                                   {
                                       started = true;
                                       while (! finish)
                                           juce::Thread::sleep (1);
                                       return 7; },
                                   [&] (const int& v)
                                   { completed = v == 7; });
    ASSERT_TRUE (pumpUntil ([&]
                            { return started.load(); }));

    // The 50 ms run out while the work still loops, so the call reports failure and the task stays
    // counted.
    EXPECT_FALSE (tasks::abortAllAndWait (50));
    EXPECT_EQ (tasks::getNumLiveTasks(), 1);

    finish = true;
    // The earlier abort request does not suppress the completion: it still arrives, with 7, once
    // the work returns.
    EXPECT_TRUE (pumpUntil ([&]
                            { return completed && tasks::getNumLiveTasks() == 0; }));
}
} // namespace
