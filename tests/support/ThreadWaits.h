#pragma once

// Waiting between threads in a test: a gate that threads wait at until another thread
// opens it, a count that threads wait on until it reaches a number, and a wait on a
// condition that nothing signals. Every wait has a deadline that only a hang reaches and
// says whether it ended by the event (true) or by the deadline (false).

#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <thread>

namespace thread_waits
{
// Long enough that only a thread that will never get there reaches it, even on a
// loaded machine.
inline constexpr std::chrono::milliseconds hangDeadline { 30000 };

// Closed at first; once opened it stays open, and every wait returns at once.
class Gate
{
public:
    void open()
    {
        {
            const std::lock_guard<std::mutex> guard (lock);
            opened = true;
        }
        changed.notify_all();
    }

    bool isOpen() const
    {
        const std::lock_guard<std::mutex> guard (lock);
        return opened;
    }

    bool wait (std::chrono::milliseconds deadline = hangDeadline) const
    {
        std::unique_lock<std::mutex> guard (lock);
        return changed.wait_for (guard, deadline, [this]
                                 { return opened; });
    }

private:
    mutable std::mutex lock;
    mutable std::condition_variable changed;
    bool opened = false;
};

// A number that only grows (until reset) and that threads can wait on.
class Count
{
public:
    // Returns the count after the addition.
    int add (int amount = 1)
    {
        int now = 0;
        {
            const std::lock_guard<std::mutex> guard (lock);
            value += amount;
            now = value;
        }
        changed.notify_all();
        return now;
    }

    int get() const
    {
        const std::lock_guard<std::mutex> guard (lock);
        return value;
    }

    void reset()
    {
        const std::lock_guard<std::mutex> guard (lock);
        value = 0;
    }

    bool waitForAtLeast (int target, std::chrono::milliseconds deadline = hangDeadline) const
    {
        std::unique_lock<std::mutex> guard (lock);
        return changed.wait_for (guard, deadline, [this, target]
                                 { return value >= target; });
    }

private:
    mutable std::mutex lock;
    mutable std::condition_variable changed;
    int value = 0;
};

// Yields until the condition holds (an atomic another thread sets, say, where nothing
// signals the change); false once the deadline has passed.
inline bool spinUntil (const std::function<bool()>& condition, std::chrono::milliseconds deadline = hangDeadline)
{
    const auto giveUp = std::chrono::steady_clock::now() + deadline;

    while (! condition())
    {
        if (std::chrono::steady_clock::now() > giveUp)
            return false;

        std::this_thread::yield();
    }

    return true;
}
} // namespace thread_waits
