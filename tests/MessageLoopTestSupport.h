#pragma once

// Pumping the message loop from a test (the test main holds JUCE's GUI initialiser).

#include <juce_events/juce_events.h>

#include <atomic>
#include <functional>
#include <memory>

namespace message_loop_test
{
// Runs the message loop until the condition holds; false after timeoutMs.
inline bool pumpUntil (const std::function<bool()>& condition, int timeoutMs = 5000)
{
    const auto deadline = juce::Time::getMillisecondCounter() + (juce::uint32) timeoutMs;

    while (! condition())
    {
        if (juce::Time::getMillisecondCounter() > deadline)
            return false;

        juce::MessageManager::getInstance()->runDispatchLoopUntil (5);
    }

    return true;
}

// Runs the message loop until every message posted before this call has been handled:
// the queue is first in, first out, so a marker posted now runs after them. This is
// how a test learns that something posted did nothing, without guessing a time.
// False when the marker did not run within timeoutMs.
inline bool drainPostedMessages (int timeoutMs = 5000)
{
    auto done = std::make_shared<std::atomic<bool>> (false);
    juce::MessageManager::callAsync ([done] { done->store (true); });
    return pumpUntil ([done] { return done->load(); }, timeoutMs);
}

inline void pumpFor (int milliseconds)
{
    juce::MessageManager::getInstance()->runDispatchLoopUntil (milliseconds);
}
} // namespace message_loop_test
