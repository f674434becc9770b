#pragma once

#include "project/CreatorProjectState.h"

#include <juce_core/juce_core.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>

// The Creator's autosampling run in progress as the program around it sees it: the
// folder it writes into (which no clean-up of the sampled-audio cache may remove while
// it runs), the Creator's workspace as it was before the run began (its record of the
// cells is what undoing the run's step gives back), and the hand-shake with the run's
// worker that lets a shutdown stop the run and wait for the worker to return.
// Message thread, apart from the Worker's own functions.
class CreatorRunInProgress
{
public:
    // What the run's worker shares with this object; it outlives both ends.
    class Worker
    {
    public:
        // Worker thread: a shutdown asked the run to stop (checked like Cancel).
        bool isStopRequested() const noexcept { return stop.load(); }
        // Worker thread, as its last step: it has returned from the run.
        void returned();

    private:
        friend class CreatorRunInProgress;
        std::atomic<bool> stop { false };
        std::mutex mutex;
        std::condition_variable returnedSignal;
        bool finished = false;
    };

    // A run begins writing into runFolder, with the Creator's workspace as it was before
    // it. Returns what its worker shares.
    std::shared_ptr<Worker> begin (const juce::File& runFolder, CreatorProjectState workspaceBefore);
    // The run's completion has come: its worker no longer counts (a run begun since keeps
    // its own).
    void workerDone (const std::shared_ptr<Worker>& worker);
    // The run that wrote into runFolder has ended: that folder is no longer in use.
    void runEnded (const juce::File& runFolder);

    // The folder of the run in progress; the empty file when none runs.
    const juce::File& getFolder() const noexcept { return folder; }
    const CreatorProjectState& getWorkspaceBefore() const noexcept { return workspaceBefore; }

    // Shutdown: asks the worker in hand to stop and waits up to `limit` for it to
    // return. True when it returned (or none was in hand); false when it was still in
    // the run at the limit. Either way the worker no longer counts.
    bool stopAndWait (std::chrono::milliseconds limit);

private:
    juce::File folder;
    CreatorProjectState workspaceBefore;
    std::shared_ptr<Worker> worker;
};
