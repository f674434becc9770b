/*
 * Tracks one run and lets a shutdown wait for its worker. The folder and the worker are released
 * separately, by runEnded and workerDone, and each ignores a call that belongs to an earlier run.
 */
#include "creator/CreatorRunInProgress.h"

#include <utility>

void CreatorRunInProgress::Worker::returned()
{
    {
        const std::lock_guard<std::mutex> lock (mutex);
        finished = true;
    }
    returnedSignal.notify_all();
}

std::shared_ptr<CreatorRunInProgress::Worker> CreatorRunInProgress::begin (const juce::File& runFolder,
                                                                           CreatorProjectState workspace)
{
    folder = runFolder;
    workspaceBefore = std::move (workspace);
    worker = std::make_shared<Worker>();
    return worker;
}

void CreatorRunInProgress::workerDone (const std::shared_ptr<Worker>& done)
{
    if (worker == done)
        worker.reset();
}

void CreatorRunInProgress::runEnded (const juce::File& runFolder)
{
    if (folder == runFolder)
        folder = juce::File();
}

bool CreatorRunInProgress::stopAndWait (std::chrono::milliseconds limit)
{
    // Taken out first, so a second call finds no worker and returns true at once.
    const auto inHand = std::exchange (worker, nullptr);
    if (inHand == nullptr)
        return true;

    inHand->stop.store (true);
    std::unique_lock<std::mutex> lock (inHand->mutex);
    // The predicate covers a worker that finished before the wait began, as well as spurious
    // wake-ups.
    return inHand->returnedSignal.wait_for (lock, limit, [&inHand]
                                            { return inHand->finished; });
}
