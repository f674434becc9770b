#pragma once

// Pumping the message loop from a test (the test main holds JUCE's GUI initialiser).

#include <juce_events/juce_events.h>

#include <functional>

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

inline void pumpFor (int milliseconds)
{
    juce::MessageManager::getInstance()->runDispatchLoopUntil (milliseconds);
}
} // namespace message_loop_test
