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
    bool fromAudioThread = false; // through the real-time path
    int frame = -1;               // real-time path: the block's first frame plus the offset
};

// Records each message's bytes with the clock's time when it was sent and, for the
// real-time path, the frame it belongs to: *blockStart (set by the test before each
// block it renders) plus the offset. Test-only: the log allocates, so tests that use
// it run no allocation check.
class TimedMidiOutput final : public MidiOutputSender
{
public:
    TimedMidiOutput (std::shared_ptr<std::vector<SentMidi>> log, realtime_capture::Clock& clockToUse, bool opens = true,
                     const int* blockStartToUse = nullptr)
        : sent (std::move (log)), clock (clockToUse), willOpen (opens), blockStart (blockStartToUse)
    {
    }

    bool open (const juce::String&) override { return willOpen; }
    void send (const juce::MidiMessage& message) override { record (message, false, -1); }
    void close() override {}
    void sendFromAudioThread (const juce::MidiMessage& message, int sampleOffset) noexcept override
    {
        record (message, true, (blockStart != nullptr ? *blockStart : 0) + sampleOffset);
    }

private:
    void record (const juce::MidiMessage& message, bool fromAudioThread, int frame)
    {
        SentMidi entry;
        for (int i = 0; i < message.getRawDataSize(); ++i)
            entry.bytes.push_back (message.getRawData()[i]);
        entry.timeMs = clock.nowMs();
        entry.fromAudioThread = fromAudioThread;
        entry.frame = frame;
        sent->push_back (entry);
    }

    std::shared_ptr<std::vector<SentMidi>> sent;
    realtime_capture::Clock& clock;
    bool willOpen;
    const int* blockStart;
};
} // namespace audio_engine_test
