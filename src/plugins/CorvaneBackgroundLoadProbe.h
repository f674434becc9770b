#pragma once

#include "plugins/CorvanePluginLoadProbe.h"

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <thread>
#include <vector>

// Runs load probes away from the message thread, one that counts at a time: a new
// probe supersedes the one before it, which is cancelled (its child killed and reaped
// on its own thread) and whose outcome is dropped. The outcome of the probe that still
// counts reaches the message thread once, through `done`.
//
// Each probe runs on a thread of its own that lives until its child has been reaped
// (the child's guard ends with the thread that started it). Threads of superseded
// probes are joined at the next start and at the end; the destructor cancels the probe
// in hand and waits for every thread. Message thread only.
class CorvaneBackgroundLoadProbe
{
public:
    // The probe's work, run on its thread; it ends soon after `cancel` is set.
    using Check = std::function<CorvanePluginLoadProbe::Outcome (const std::atomic<bool>& cancel)>;
    using Done = std::function<void (const CorvanePluginLoadProbe::Outcome&)>;

    // Starts the thread that runs one probe's body; it may throw std::system_error
    // when no thread can be made, as std::thread's constructor does.
    using ThreadStarter = std::function<std::thread (std::function<void()> body)>;

    // By default each probe runs on a new std::thread.
    explicit CorvaneBackgroundLoadProbe (ThreadStarter threadStarter = {});
    ~CorvaneBackgroundLoadProbe();

    // Cancels the probe in hand and starts `check`; `done` runs on the message thread
    // with its outcome unless another start, cancel() or the end of this object comes
    // first. When no thread can be made for it, the outcome is a failure with
    // CorvanePluginLoadProbe::noThreadReason, delivered the same way.
    void start (Check check, Done done);

    // The probe in hand is cancelled and its outcome dropped.
    void cancel();

private:
    struct Job
    {
        std::atomic<bool> cancel { false };
        std::atomic<bool> finished { false };
        std::thread thread;
    };

    // Shared with the posted outcomes: which probe still counts, and whether this
    // object is still there to take it.
    struct Current
    {
        std::uint64_t id = 0;
        bool alive = true;
    };

    void joinFinished (bool all);
    // Hands `outcome` to `done` on the message thread if probe `id` still counts then.
    static void deliver (std::shared_ptr<Current> shared, std::uint64_t id, CorvanePluginLoadProbe::Outcome outcome, Done done);

    ThreadStarter threadStarter;

    std::vector<std::unique_ptr<Job>> jobs;
    std::shared_ptr<Current> current;

    JUCE_DECLARE_NON_COPYABLE (CorvaneBackgroundLoadProbe)
};
