#include "plugins/CorvaneBackgroundLoadProbe.h"

#include <juce_events/juce_events.h>

CorvaneBackgroundLoadProbe::CorvaneBackgroundLoadProbe() : current (std::make_shared<Current>()) {}

CorvaneBackgroundLoadProbe::~CorvaneBackgroundLoadProbe()
{
    current->alive = false;
    cancel();
    joinFinished (true);
}

void CorvaneBackgroundLoadProbe::cancel()
{
    ++current->id;
    for (auto& job : jobs)
        job->cancel = true;
}

void CorvaneBackgroundLoadProbe::joinFinished (bool all)
{
    for (auto it = jobs.begin(); it != jobs.end();)
    {
        auto& job = **it;
        if (all || job.finished)
        {
            if (job.thread.joinable())
                job.thread.join();
            it = jobs.erase (it);
        }
        else
            ++it;
    }
}

void CorvaneBackgroundLoadProbe::start (Check check, Done done)
{
    cancel();
    joinFinished (false);

    const auto id = current->id;
    auto job = std::make_unique<Job>();
    auto* raw = job.get();
    job->thread = std::thread ([raw, id, shared = current, check = std::move (check), done = std::move (done)]() mutable
                               {
        const auto outcome = check (raw->cancel);
        // The message thread reads `shared` only; it is compared there, never here.
        juce::MessageManager::callAsync ([shared, id, outcome, done = std::move (done)]
                                         {
            if (! shared->alive || shared->id != id)
                return;
            done (outcome);
        });
        raw->finished = true; });
    jobs.push_back (std::move (job));
}
