#pragma once

#include <juce_events/juce_events.h>

#include <functional>
#include <memory>
#include <utility>

// A fire-and-forget background job: runs one function on a thread of its own
// (named "Async Task") and hands its result to a completion function on the message
// thread, then deletes itself.
//
// Every live task is registered, so that the application's shutdown can ask the
// running ones to stop (the work sees juce::Thread::currentThreadShouldExit(), and
// the HTTP request aborts on it) and wait for them with a bound:
// async_tasks::abortAllAndWait. Tasks ended that way never run their completion.
namespace halvek
{
namespace async_tasks
{
// The part of a task the registry needs. Registered from construction to deletion.
class RegisteredTask
{
public:
    virtual ~RegisteredTask();

    // The task's thread. Only called once the task is fully constructed.
    virtual juce::Thread& getTaskThread() = 0;

protected:
    RegisteredTask();
};

// The number of tasks created and not yet deleted. Any thread.
int getNumLiveTasks();

// Message thread. Asks every live task's thread to stop, waits up to timeoutMs in all
// for the threads to end, and deletes the tasks whose threads ended without running
// their completions. Returns true when no task is left running; a task still running
// at the bound stays registered and completes normally should the message loop run
// again.
bool abortAllAndWait (int timeoutMs);
} // namespace async_tasks

template <typename T>
class AsyncTask;

// The thread of one AsyncTask. Owned by its task; never owns the task.
template <typename T>
class AsyncTaskThread final : public juce::Thread,
                              public juce::ChangeBroadcaster
{
public:
    AsyncTaskThread (std::function<T()> workToRun, AsyncTask<T>* ownerTask, T* resultSlot)
        : juce::Thread ("Async Task"),
          owner (ownerTask),
          work (std::move (workToRun)),
          result (resultSlot)
    {
        addChangeListener (owner);
    }

    ~AsyncTaskThread() override
    {
        // Deleted only once run() has posted its message or the thread was seen to
        // end, so this wait is short. A thread is never killed.
        signalThreadShouldExit();
        waitForThreadToExit (-1);
        removeChangeListener (owner);
    }

    void run() override
    {
        // The result is written before the message is posted and read on the message
        // thread only once that message arrived, so no lock guards it.
        *result = work();
        sendChangeMessage();
    }

private:
    AsyncTask<T>* owner;
    std::function<T()> work;
    T* result;
};

// Create with new on the message thread and let go of the pointer: the task deletes
// itself after its completion ran (or when the shutdown abandons it).
template <typename T>
class AsyncTask final : public juce::ChangeListener,
                        private async_tasks::RegisteredTask
{
public:
    using Work = std::function<T()>;
    using Completion = std::function<void (const T&)>;

    // Starts the thread at once. `work` runs on the task's thread and must not touch
    // user-interface objects; `completion` (which may be empty) runs on the message
    // thread and may read the result only during the call.
    AsyncTask (Work work, Completion completionToCall, juce::Thread::Priority priority)
        : completion (std::move (completionToCall)),
          result(),
          thread (std::make_unique<AsyncTaskThread<T>> (std::move (work), this, &result))
    {
        thread->startThread (priority);
    }

    // Convenience for `new AsyncTask (...)`.
    static void start (Work work, Completion completion,
                       juce::Thread::Priority priority = juce::Thread::Priority::low)
    {
        new AsyncTask (std::move (work), std::move (completion), priority);
    }

    ~AsyncTask() override
    {
        thread.reset();
    }

    void changeListenerCallback (juce::ChangeBroadcaster* source) override
    {
        if (completion)
            completion (result);

        if (source == thread.get())
            delete this;
    }

private:
    juce::Thread& getTaskThread() override { return *thread; }

    Completion completion;
    T result;
    std::unique_ptr<AsyncTaskThread<T>> thread;
};
} // namespace halvek
