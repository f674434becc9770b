#pragma once

#include "project/CorvaneProjectDocument.h"

#include <juce_core/juce_core.h>

#include <functional>
#include <vector>

// The saves of the open project, one at a time: a small project is written at once on
// the calling thread; a large one is written by a job on a worker (the owner's runner,
// a progress window in the program), its project copied before the job starts, so the
// job reads nothing that the message thread changes. While that save is under way,
// what would change the project (another save, the unsaved question, an open) waits
// for it through whenFinished and goes on afterwards, in the order it came.
//
// Message thread, apart from the job.
class ProjectSaveQueue
{
public:
    // Projects of at least this many regions are written in the background.
    static constexpr int backgroundRegions = 5000;

    struct Outcome
    {
        bool written = false;
        juce::String error; // one sentence when not written
    };
    using Job = std::function<Outcome()>;
    using Completion = std::function<void (const Outcome&)>;
    // Runs the job on a worker and hands its outcome to the completion on the message
    // thread, once.
    using Runner = std::function<void (Job job, Completion completion)>;

    // How background saves run; empty: they are written at once too.
    Runner runInBackground;

    // A background save has started and its completion has not been called yet.
    bool isRunning() const noexcept { return running; }

    // Runs `action` now, or once the save under way has finished (after its `finished`).
    void whenFinished (std::function<void()> action);

    // Writes the project onto the target (CorvaneProjectDocument::save), whole or not at
    // all, replacing a read-only file only with replaceReadOnly. It is written at once
    // when it has fewer than backgroundRegions regions, when `atOnce` is set or when no
    // runner is set, else in the background. `finished` gets the outcome: before this
    // returns, or from the runner's completion, also when this queue is gone by then
    // (whatever waited for the save is then dropped). Call it only while no save runs
    // (isRunning; whenFinished first).
    void write (const juce::File& target, CorvaneProjectDocument::Data data, bool replaceReadOnly, bool atOnce,
                Completion finished);

private:
    void runWaiting();

    bool running = false;
    std::vector<std::function<void()>> waiting;

    JUCE_DECLARE_WEAK_REFERENCEABLE (ProjectSaveQueue)
};
