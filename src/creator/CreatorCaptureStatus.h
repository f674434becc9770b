#pragma once

#include "creator/CreatorAutosampleRun.h"
#include "creator/CreatorPageInterface.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

// How the Creator page follows an autosampling run: the cell being captured is
// selected, the Create button's tooltip tells which capture of how many is under way,
// every finished capture is marked on its cell, and with the online source the run
// pauses before every capture. Made on the message thread, where it takes a weak
// reference to the page; the run calls it on its own thread, and every call reaches
// the page through a message posted to the message thread, holding that weak
// reference and copies of its values. A message finds no page once the page is gone
// and then does nothing.
class CorvaneCreatorCaptureStatus final : public corvane::creator::AutosampleStatusSink
{
public:
    // The time the online pause reads and sleeps; tests pass their own.
    struct Clock
    {
        std::function<juce::uint32()> nowMs;
        std::function<void (int milliseconds)> sleep;
    };
    static Clock systemClock();

    static constexpr int onlineWaitMs = 2000;
    static constexpr int onlinePollMs = 20;

    // Message thread.
    explicit CorvaneCreatorCaptureStatus (CreatorPageInterface& page, Clock clock = systemClock());

    // The texts shown; numbers are 1-based. The round robin is named only when the run
    // has more than one.
    static juce::String waitingText (int captureNumber, int captureCount, int roundRobin, int roundRobinCount);
    static juce::String capturingText (int captureNumber, int captureCount, int roundRobin, int roundRobinCount);
    static juce::String capturedText (int captureNumber, int captureCount, const juce::File& file);

    // The offline source goes on at once. The online source selects the cell, shows
    // the waiting text and waits 2000 ms, asking `progress` (with the share of the
    // run done before this capture) every 20 ms: false sets "Capture cancelled.".
    bool waitBeforeOnlineCaptureIfNeeded (int sourceMode, int cellIndex, int captureIndex, int captureCount, int roundRobin,
                                          int roundRobinCount, const corvane::creator::AutosampleProgressFunction& progress,
                                          juce::String& error) override;

    void publishWaiting (int cellIndex, int captureIndex, int captureCount, int roundRobin, int roundRobinCount);
    void publishCapturing (int cellIndex, int captureIndex, int captureCount, int roundRobin, int roundRobinCount) override;
    // Marks the cell captured; after a cell's last round robin, when more captures
    // follow, selects the next cell (if the plan has it); shows the captured text.
    void publishFileCaptureComplete (int cellIndex, int roundRobin, int roundRobinCount, int captureNumber, int captureCount,
                                     const juce::File& file, const juce::String& name, int channelCount,
                                     int sampleRate) override;

private:
    void post (std::function<void (CreatorPageInterface&)> step) const;
    // Selects the cell on the page and shows the status text.
    void postSelectionAndStatus (int cellIndex, const juce::String& text) const;

    juce::Component::SafePointer<juce::Component> page;
    Clock clock;
};
