#pragma once

#include "audio/MidiOutputSender.h"
#include "audio/RealtimeCapture.h"

#include <functional>
#include <memory>
#include <vector>

namespace audio_engine_test
{
// A clock that moves only when the capture thread sleeps; onSleep runs after each
// sleep, so a test can script what the audio thread does meanwhile.
class FakeCaptureClock final : public realtime_capture::Clock
{
public:
    double nowMs() override { return now; }
    void sleepMs (int milliseconds) override
    {
        now += milliseconds;
        if (onSleep != nullptr)
            onSleep();
    }

    double now = 5000.0;
    std::function<void()> onSleep;
};

struct SentMidi
{
    std::vector<int> bytes;
    double timeMs = 0.0;
};

// Records each message's bytes with the clock's time when it was sent.
class TimedMidiOutput final : public MidiOutputSender
{
public:
    TimedMidiOutput (std::shared_ptr<std::vector<SentMidi>> log, realtime_capture::Clock& clockToUse, bool opens = true)
        : sent (std::move (log)), clock (clockToUse), willOpen (opens)
    {
    }

    bool open (const juce::String&) override { return willOpen; }
    void send (const juce::MidiMessage& message) override
    {
        SentMidi entry;
        for (int i = 0; i < message.getRawDataSize(); ++i)
            entry.bytes.push_back (message.getRawData()[i]);
        entry.timeMs = clock.nowMs();
        sent->push_back (entry);
    }
    void close() override {}

private:
    std::shared_ptr<std::vector<SentMidi>> sent;
    realtime_capture::Clock& clock;
    bool willOpen;
};
} // namespace audio_engine_test
