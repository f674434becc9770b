#include "app/HalvekAsyncTask.h"

#include <algorithm>
#include <mutex>
#include <vector>

namespace halvek::async_tasks
{
namespace
{
struct Registry
{
    std::mutex lock;
    std::vector<RegisteredTask*> tasks;
};

Registry& registry()
{
    static Registry r;
    return r;
}
} // namespace

RegisteredTask::RegisteredTask()
{
    auto& r = registry();
    std::lock_guard<std::mutex> guard (r.lock);
    r.tasks.push_back (this);
}

RegisteredTask::~RegisteredTask()
{
    auto& r = registry();
    std::lock_guard<std::mutex> guard (r.lock);
    r.tasks.erase (std::remove (r.tasks.begin(), r.tasks.end(), this), r.tasks.end());
}

int getNumLiveTasks()
{
    auto& r = registry();
    std::lock_guard<std::mutex> guard (r.lock);
    return (int) r.tasks.size();
}

bool abortAllAndWait (int timeoutMs)
{
    JUCE_ASSERT_MESSAGE_THREAD

    std::vector<RegisteredTask*> tasks;
    {
        auto& r = registry();
        std::lock_guard<std::mutex> guard (r.lock);
        tasks = r.tasks;
    }

    for (auto* task : tasks)
        task->getTaskThread().signalThreadShouldExit();

    // Tasks are deleted only on the message thread (by their completion message or
    // here), so none of these pointers can go away while this runs.
    const auto deadline = juce::Time::getMillisecondCounter() + (juce::uint32) juce::jmax (0, timeoutMs);
    bool allEnded = true;

    for (auto* task : tasks)
    {
        const auto now = juce::Time::getMillisecondCounter();
        const auto remaining = deadline > now ? (int) (deadline - now) : 0;

        if (task->getTaskThread().waitForThreadToExit (remaining))
            delete task; // its pending completion message is cancelled with it
        else
            allEnded = false;
    }

    return allEnded;
}
} // namespace halvek::async_tasks
