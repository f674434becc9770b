#include "project/ProjectSaveQueue.h"

#include <memory>
#include <utility>

void ProjectSaveQueue::whenFinished (std::function<void()> action)
{
    if (running)
        waiting.push_back (std::move (action));
    else if (action)
        action();
}

void ProjectSaveQueue::write (const juce::File& target, CorvaneProjectDocument::Data data, bool replaceReadOnly, bool atOnce,
                              Completion finished)
{
    jassert (! running);

    if (atOnce || ! runInBackground || data.sampleMap.regions.size() < backgroundRegions)
    {
        Outcome outcome;
        outcome.written = CorvaneProjectDocument::save (target, data, outcome.error, replaceReadOnly);
        if (finished)
            finished (outcome);
        return;
    }

    running = true;
    auto captured = std::make_shared<const CorvaneProjectDocument::Data> (std::move (data));

    // Worker thread: the job reads only its own copy of the project.
    Job job = [captured, target, replaceReadOnly]
    {
        Outcome outcome;
        outcome.written = CorvaneProjectDocument::save (target, *captured, outcome.error, replaceReadOnly);
        return outcome;
    };

    runInBackground (std::move (job), [self = juce::WeakReference<ProjectSaveQueue> (this),
                                       finished = std::move (finished)] (const Outcome& outcome)
                     {
                         if (self != nullptr)
                             self->running = false;
                         if (finished)
                             finished (outcome);
                         if (self != nullptr)
                             self->runWaiting(); });
}

void ProjectSaveQueue::runWaiting()
{
    // One of them may start another save; the rest then wait for that one.
    auto actions = std::exchange (waiting, {});
    const juce::WeakReference<ProjectSaveQueue> self (this);
    for (auto& action : actions)
        if (self != nullptr)
            self->whenFinished (std::move (action));
}
