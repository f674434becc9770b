#pragma once

#include "audio/CorvaneAudioBlockFence.h"
#include "audio/CorvaneCreatorProcessingChain.h"
#include "audio/CorvaneCreatorProcessingSlot.h"
#include "audio/CorvaneFencedRetiredList.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <array>
#include <atomic>
#include <memory>
#include <vector>

// The Creator's eight effect slots, run in slot order on the processed device input,
// on the live hosted instrument and on every block of an offline render.
//
// The message thread changes slots under `lock` and publishes an immutable snapshot of
// them; the processing thread reads that snapshot through a plain atomic pointer, once
// per call, and never touches a reference count, a lock or the heap. The rack owns
// every published snapshot. A snapshot that is replaced (and with it a plug-in taken
// out of a slot) is kept until the processing thread has passed a block boundary (the
// rack's block fence): the changing call waits for that up to releaseWaitMs and then
// frees it on its own thread; after a longer wait (a stuck block) it stays in a
// retired list that releaseRetiredPlugins() empties later, on the message thread. So a
// plug-in is never destroyed, reset or released while it may be inside processBlock,
// and never on the processing thread.
//
// Lock order: the engine's hosted-instrument lock before `lock`, never the reverse.
class CorvaneCreatorProcessingRack
{
public:
    static constexpr int numSlots = CorvaneCreatorProcessingChain::numSlots;
    static constexpr double releaseWaitMs = 250.0;
    using State = CorvaneCreatorProcessingChain::State;

    CorvaneCreatorProcessingRack();
    // Frees the slots and every snapshot. The processing thread must have stopped.
    ~CorvaneCreatorProcessingRack();

    // Message thread. Installs (or, with a null instance, clears) a slot: stores the
    // identifier, prepares the new plug-in at the given rate and block size, publishes,
    // then releases the plug-in it replaced once the processing thread has let go.
    // "Invalid Creator processing slot index." for an index outside 0..7 (the instance
    // is destroyed); otherwise the preparation's text (empty).
    juce::String setSlotPlugin (int index, std::unique_ptr<juce::AudioPluginInstance> instance,
                                const juce::String& identifier, double sampleRate, int blockSize);

    // Message thread. Takes effect from the next block; an index outside 0..7 is ignored.
    void setSlotBypassed (int index, bool bypassed);

    // Callers hold `lock`. Publishes a snapshot of the slots and retires the previous one.
    void publishChainState();

    // Processing thread (the audio thread, or an offline render while the audio
    // callback is held off): runs the chain on the buffer's first numSamples samples,
    // in place. A block as long as the buffer runs with all its channels and is
    // real-time safe as far as the plug-ins are, at every channel count. A shorter
    // block runs on a view as wide as the widest running plug-in (at most the buffer's
    // channels), which allocates a channel-pointer array when that is 32 or more; the
    // engine shapes its buffers to the block, so its callback never takes that path.
    void process (juce::AudioBuffer<float>& buffer, int numSamples) const noexcept;

    // Processing thread: the widest channel count any running plug-in of the published
    // snapshot needs (0 when none runs). A buffer handed to process should have at least
    // this many channels; a plug-in wider than the buffer is skipped.
    int getRequiredChannels() const noexcept { return requiredChannels.load(); }

    // Any thread (under `lock`): summed latency of the present, not-bypassed plug-ins.
    int getActiveLatencySamples() const;
    // Worker: reset() on every present plug-in in slot order.
    void resetAllForOfflineRender();
    // Any thread: the present plug-ins in slot order.
    std::vector<std::shared_ptr<juce::AudioPluginInstance>> collectInstancesForOfflineMode() const;

    // Device start (callers may hold the engine's hosted-instrument lock): prepares every
    // present plug-in at the rate and block size and publishes.
    void prepareAllForPlayback (double sampleRate, int blockSize);
    // Device stop: reset() and releaseResources() on every present plug-in, and publishes.
    void resetAndReleaseAll();
    // Shutdown, after the processing thread has stopped: resets, releases and removes
    // every plug-in, empties identifiers and names, clears the bypass flags, publishes,
    // and frees the plug-ins once the processing thread has let go.
    void clearAllSlots();

    // Message thread: frees the retired snapshots (and the plug-ins only they held) that
    // the processing thread has let go of. Returns how many are still waiting.
    int releaseRetiredPlugins();
    int getNumRetiredWaiting() const;

    // A copy of one slot, under `lock`; an empty slot for an index outside 0..7.
    CorvaneCreatorProcessingSlot getSlot (int index) const;

    const juce::CriticalSection& getLock() const noexcept { return lock; }
    CorvaneAudioBlockFence& getBlockFence() noexcept { return fence; }

private:
    juce::CriticalSection lock;
    std::array<CorvaneCreatorProcessingSlot, numSlots> slots;
    std::shared_ptr<const State> chainState; // the published snapshot's owner, under `lock`
    std::atomic<const State*> publishedChain { nullptr };
    std::atomic<int> requiredChannels { 0 };

    mutable CorvaneAudioBlockFence fence;
    // The plug-ins' MIDI buffer: used only by the processing thread, with room reserved.
    mutable juce::MidiBuffer midiScratch;

    // Replaced snapshots (and the plug-ins only they still hold).
    CorvaneFencedRetiredList<std::shared_ptr<const State>> retired { fence };

    JUCE_DECLARE_NON_COPYABLE (CorvaneCreatorProcessingRack)
};
