#include "audio/CorvaneHostedInstrumentMidiQueue.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <memory>
#include <thread>
#include <vector>

namespace
{
constexpr int eventsPerBlock = 1000; // a fast controller sweep arriving within one block
constexpr int blockFrames = 512;

using Clock = std::chrono::steady_clock;

// The controller sweep: controller 74 rising and falling, as a knob turned quickly.
std::vector<juce::MidiMessage> controllerSweep()
{
    std::vector<juce::MidiMessage> messages;
    for (int i = 0; i < eventsPerBlock; ++i)
        messages.push_back (juce::MidiMessage::controllerEvent (1, 74, (i / 4) % 128));
    return messages;
}

// The producer's part: a MIDI thread enqueues the 1,000 controller events; the time is
// measured on that thread. The audio thread's take happens outside the timing.
void BM_HostedMidiQueue_Enqueue1000ControllersFromAMidiThread (benchmark::State& state)
{
    CorvaneHostedInstrumentMidiQueue queue;
    const auto messages = controllerSweep();
    juce::MidiBuffer block;
    block.ensureSize ((size_t) CorvaneHostedInstrumentMidiQueue::bytesNeededForAFullQueue());

    for (auto _ : state)
    {
        double seconds = 0.0;
        std::thread midiThread ([&]
                                {
            const auto start = Clock::now();
            for (const auto& message : messages)
                queue.enqueue (message, 0);
            seconds = std::chrono::duration<double> (Clock::now() - start).count(); });
        midiThread.join();
        state.SetIterationTime (seconds);

        block.clear();
        queue.takeInto (block, blockFrames);
    }
    state.counters["dropped"] = (double) queue.getDroppedCount();
}
BENCHMARK (BM_HostedMidiQueue_Enqueue1000ControllersFromAMidiThread)->UseManualTime()->Unit (benchmark::kMicrosecond);

// The audio thread's part: one block takes the 1,000 pending events into the
// instrument's MIDI buffer (room reserved, as the engine does at device start). The
// events are enqueued outside the timing.
void BM_HostedMidiQueue_Take1000ControllersIntoABlock (benchmark::State& state)
{
    CorvaneHostedInstrumentMidiQueue queue;
    const auto messages = controllerSweep();
    juce::MidiBuffer block;
    block.ensureSize ((size_t) CorvaneHostedInstrumentMidiQueue::bytesNeededForAFullQueue());

    for (auto _ : state)
    {
        for (const auto& message : messages)
            queue.enqueue (message, 0);
        block.clear();

        const auto start = Clock::now();
        const int taken = queue.takeInto (block, blockFrames);
        state.SetIterationTime (std::chrono::duration<double> (Clock::now() - start).count());
        benchmark::DoNotOptimize (taken);
    }
}
BENCHMARK (BM_HostedMidiQueue_Take1000ControllersIntoABlock)->UseManualTime()->Unit (benchmark::kMicrosecond);

//==============================================================================
// For comparison: a copy-on-write batch, where every enqueue copies the whole pending
// batch into a new vector and publishes it by compare-and-swap, and the audio thread
// exchanges the batch with null, copies it and sorts it by sequence number. Its
// producer cost grows with the square of the events pending in one block.
struct CopyOnWriteBatch
{
    struct Event
    {
        juce::MidiMessage message;
        juce::uint64 sequence = 0;
    };

    void enqueue (const juce::MidiMessage& message)
    {
        const Event event { message, nextSequence.fetch_add (1) };
        auto current = std::atomic_load (&batch);
        for (;;)
        {
            auto next = std::make_shared<std::vector<Event>>();
            if (current != nullptr)
                *next = *current;
            next->push_back (event);
            if (std::atomic_compare_exchange_strong (&batch, &current, std::shared_ptr<std::vector<Event>> (next)))
                return;
        }
    }

    int takeInto (juce::MidiBuffer& buffer)
    {
        auto taken = std::atomic_exchange (&batch, std::shared_ptr<std::vector<Event>>());
        if (taken == nullptr)
            return 0;
        std::vector<Event> events (*taken);
        std::sort (events.begin(), events.end(), [] (const Event& a, const Event& b)
                   { return a.sequence < b.sequence; });
        for (const auto& event : events)
            buffer.addEvent (event.message, 0);
        return (int) events.size();
    }

    std::shared_ptr<std::vector<Event>> batch;
    std::atomic<juce::uint64> nextSequence { 1 };
};

void BM_CopyOnWriteBatchForComparison_Enqueue1000Controllers (benchmark::State& state)
{
    CopyOnWriteBatch queue;
    const auto messages = controllerSweep();
    juce::MidiBuffer block;

    for (auto _ : state)
    {
        double seconds = 0.0;
        std::thread midiThread ([&]
                                {
            const auto start = Clock::now();
            for (const auto& message : messages)
                queue.enqueue (message);
            seconds = std::chrono::duration<double> (Clock::now() - start).count(); });
        midiThread.join();
        state.SetIterationTime (seconds);

        block.clear();
        queue.takeInto (block);
    }
}
BENCHMARK (BM_CopyOnWriteBatchForComparison_Enqueue1000Controllers)->UseManualTime()->Unit (benchmark::kMicrosecond);

void BM_CopyOnWriteBatchForComparison_Take1000Controllers (benchmark::State& state)
{
    CopyOnWriteBatch queue;
    const auto messages = controllerSweep();
    juce::MidiBuffer block;
    block.ensureSize (64 * 1024);

    for (auto _ : state)
    {
        for (const auto& message : messages)
            queue.enqueue (message);
        block.clear();

        const auto start = Clock::now();
        const int taken = queue.takeInto (block);
        state.SetIterationTime (std::chrono::duration<double> (Clock::now() - start).count());
        benchmark::DoNotOptimize (taken);
    }
}
BENCHMARK (BM_CopyOnWriteBatchForComparison_Take1000Controllers)->UseManualTime()->Unit (benchmark::kMicrosecond);
} // namespace
