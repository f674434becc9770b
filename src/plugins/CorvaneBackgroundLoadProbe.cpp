#include "plugins/CorvaneBackgroundLoadProbe.h"

#include <juce_events/juce_events.h>

#include <system_error>

CorvaneBackgroundLoadProbe::CorvaneBackgroundLoadProbe (ThreadStarter starter)
    : threadStarter (std::move (starter)), current (std::make_shared<Current>())
{
}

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

void CorvaneBackgroundLoadProbe::deliver (std::shared_ptr<Current> shared, std::uint64_t id,
                                          CorvanePluginLoadProbe::Outcome outcome, Done done)
{
    // The message thread reads `shared` only; it is compared there, never on a probe's
    // thread.
    juce::MessageManager::callAsync ([shared = std::move (shared), id, outcome = std::move (outcome), done = std::move (done)]
                                     {
        if (! shared->alive || shared->id != id)
            return;
        done (outcome); });
}

void CorvaneBackgroundLoadProbe::start (Check check, Done done)
{
    cancel();
    joinFinished (false);

    const auto id = current->id;
    auto job = std::make_unique<Job>();
    auto* raw = job.get();
    std::function<void()> body = [raw, id, shared = current, check, done]
    {
        deliver (shared, id, check (raw->cancel), done);
        raw->finished = true;
    };

    try
    {
        job->thread = threadStarter != nullptr ? threadStarter (std::move (body)) : std::thread (std::move (body));
    }
    catch (const std::system_error&)
    {
        // No thread (the process is at its limit): the check fails and says so, as any
        // other failed check does, and nothing of it is left to join.
        deliver (current, id, { false, CorvanePluginLoadProbe::noThreadReason }, std::move (done));
        return;
    }
    jobs.push_back (std::move (job));
}
