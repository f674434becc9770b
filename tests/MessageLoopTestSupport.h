#pragma once

// Pumping the message loop from a test (the test main holds JUCE's GUI initialiser).

#include <juce_events/juce_events.h>

#include <atomic>
#include <functional>
#include <memory>

namespace message_loop_test
{
// How long a wait may take before it counts as a hang: far beyond what a loaded
// machine needs, so only a condition that never comes reaches it.
constexpr int hangTimeoutMs = 20000;

// Runs the message loop until the condition holds; false after timeoutMs.
inline bool pumpUntil (const std::function<bool()>& condition, int timeoutMs = hangTimeoutMs)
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
inline bool drainPostedMessages (int timeoutMs = hangTimeoutMs)
{
    auto done = std::make_shared<std::atomic<bool>> (false);
    juce::MessageManager::callAsync ([done]
                                     { done->store (true); });
    return pumpUntil ([done]
                      { return done->load(); },
                      timeoutMs);
}

// Runs the message loop until a timer of its own, started now at intervalMs, has fired
// `ticks` times. Timers fire in the order they fall due, so by then any running timer
// of the code under test with that interval or a shorter one has fired too: this is
// how a test learns that a timer it stopped does nothing, without guessing a time.
// False when the ticks did not come within timeoutMs.
inline bool pumpTimerTicks (int intervalMs, int ticks = 3, int timeoutMs = hangTimeoutMs)
{
    struct Ticker final : public juce::Timer
    {
        void timerCallback() override { ++count; }
        int count = 0;
    } ticker;

    ticker.startTimer (intervalMs);
    const bool ticked = pumpUntil ([&ticker, ticks]
                                   { return ticker.count >= ticks; },
                                   timeoutMs);
    ticker.stopTimer();
    return ticked;
}

// Runs the message loop for a fixed time. It waits for nothing: a test that needs
// something to have happened waits for that with pumpUntil, and one that checks that
// nothing happened drains with drainPostedMessages.
inline void pumpFor (int milliseconds)
{
    juce::MessageManager::getInstance()->runDispatchLoopUntil (milliseconds);
}
} // namespace message_loop_test
