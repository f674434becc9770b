#pragma once

// A device type whose input plays back what a MIDI output triggered: a square wave of
// amplitude 0.5 on every input channel from the note-on to the note-off, heard
// `inputLatencyFrames` after they were sent. The device runs its callback in real time
// (one block each block period of wall time), its frames counted on one clock from its
// first start, across reopens. A message sent from the audio callback
// through the output's real-time path is stamped with the device frame it belongs to
// (the first frame of the block being rendered plus its offset), as an interface that
// clocks its MIDI with its audio would play it, however late the block is rendered; a
// message sent from any other thread is stamped with the device frame of the moment it
// arrived.

#include "audio/ThreadedTestAudioIODevice.h"
#include "audio/MidiOutputSender.h"
#include "support/AudioThreadAllocationCheck.h"

#include <juce_audio_devices/juce_audio_devices.h>

#include <atomic>
#include <chrono>
#include <optional>
#include <thread>
#include <vector>

namespace audio_engine_test
{
struct LoopbackBus
{
    double sampleRate = 48000.0;
    int blockSize = 256;
    int inputChannels = 2;
    int inputLatencyFrames = 4800;

    std::atomic<double> startMs { 0.0 };
    std::atomic<juce::int64> renderingBlockFirstFrame { 0 }; // written by the device before each callback
    std::atomic<juce::int64> gateOnFrame { -1 };             // -1: no note
    std::atomic<juce::int64> gateOffFrame { -1 };            // -1: still sounding
    // While set the device calls back no more (a stalled device); time goes on, and the
    // blocks it owes follow at once when it is cleared.
    std::atomic<bool> holdBlocks { false };
    // The inputs are unplugged (the device lists none) until this many all-notes-off
    // messages have reached the output: a port that drops out and comes back when the
    // player has stopped every note. 0: plugged in throughout.
    std::atomic<int> inputsUnpluggedUntilAllNotesOff { 0 };
    std::atomic<int> allNotesOffCount { 0 };
    // How long a note rings on after its note-off (or all-notes-off) is heard, in frames:
    // an instrument's release tail. 0: it stops at once.
    std::atomic<juce::int64> tailFrames { 0 };
    std::atomic<int> noteOns { 0 };

    // The inputs drop out once, for dropFrames frames (whole blocks), from the first block
    // that starts dropAfterFrames or more after the moment a note is heard: its note-on
    // (dropAfterNoteOn) or its note-off. Set dropAfterFrames to arm it (-1: never). With
    // dropRestartsDevice the device stops (its callback told so) and calls back no more
    // until it starts again, as a device reopened when its ports come and go; without it
    // the device goes on calling back with no input channels.
    std::atomic<juce::int64> dropAfterFrames { -1 };
    std::atomic<bool> dropAfterNoteOn { false };
    std::atomic<juce::int64> dropFrames { 0 };
    std::atomic<bool> dropRestartsDevice { false };
    std::atomic<int> drops { 0 }; // drops that began

    bool inputsUnplugged() const { return allNotesOffCount.load() < inputsUnpluggedUntilAllNotesOff.load(); }

    // Any thread: the device frame of this moment.
    juce::int64 frameNow() const
    {
        return (juce::int64) std::floor ((juce::Time::getMillisecondCounterHiRes() - startMs.load()) * sampleRate / 1000.0);
    }

    float inputAt (juce::int64 frame) const
    {
        const auto on = gateOnFrame.load();
        const auto off = gateOffFrame.load();
        if (on < 0 || frame < on || (off >= 0 && frame >= off + tailFrames.load()))
            return 0.0f;
        return (frame / 40) % 2 == 0 ? 0.5f : -0.5f;
    }
};

class LoopbackMidiOutput final : public MidiOutputSender
{
public:
    explicit LoopbackMidiOutput (LoopbackBus& busToUse) : bus (busToUse) {}
    bool open (const juce::String&) override { return true; }
    void send (const juce::MidiMessage& message) override { play (message, bus.frameNow()); }
    void close() override {}
    void sendFromAudioThread (const juce::MidiMessage& message, int sampleOffset) noexcept override
    {
        play (message, bus.renderingBlockFirstFrame.load() + sampleOffset);
    }

private:
    void play (const juce::MidiMessage& message, juce::int64 sentAtFrame) noexcept
    {
        const auto heardAt = sentAtFrame + bus.inputLatencyFrames;
        if (message.isAllNotesOff())
            bus.allNotesOffCount.fetch_add (1);
        if (message.isNoteOn())
        {
            bus.noteOns.fetch_add (1);
            bus.gateOffFrame.store (-1);
            bus.gateOnFrame.store (heardAt);
        }
        else if (message.isNoteOff())
        {
            bus.gateOffFrame.store (heardAt);
        }
    }

    LoopbackBus& bus;
};

class LoopbackAudioIODevice final : public ThreadedTestAudioIODevice
{
public:
    LoopbackAudioIODevice (const juce::String& deviceName, LoopbackBus& busToUse)
        : ThreadedTestAudioIODevice (deviceName, "Loopback"), bus (busToUse)
    {
    }

    Format getFormat() const override { return { bus.sampleRate, bus.blockSize, bus.inputChannels, bus.inputLatencyFrames, false }; }
    juce::StringArray getInputChannelNames() override
    {
        return bus.inputsUnplugged() ? juce::StringArray() : ThreadedTestAudioIODevice::getInputChannelNames();
    }
    ~LoopbackAudioIODevice() override { close(); }

private:
    void run() override
    {
        const int block = bus.blockSize;
        // The callback gets the enabled channels only, in order (the compact layout).
        const int numInputs = activeInputs.countNumberOfSetBits();
        std::vector<std::vector<float>> inputData ((size_t) juce::jmax (1, numInputs), std::vector<float> ((size_t) block));
        std::vector<std::vector<float>> outputData (2, std::vector<float> ((size_t) block));
        std::vector<const float*> inputs;
        for (int i = 0; i < numInputs; ++i)
            inputs.push_back (inputData[(size_t) i].data());
        std::vector<float*> outputs { outputData[0].data(), outputData[1].data() };
        const juce::AudioIODeviceCallbackContext context {};

        // One clock for the bus however often the device is opened again (an input
        // enabled or let go reopens it): the first start sets it, and a later one goes on
        // from the block of the moment, so a note sent before the reopen still sounds at
        // the frames it was heard at, as an instrument rings on while an interface
        // restarts.
        double unset = 0.0;
        bus.startMs.compare_exchange_strong (unset, juce::Time::getMillisecondCounterHiRes());
        const double start = bus.startMs.load();
        std::optional<audio_thread_allocation_check::AudioThreadMark> mark;
        mark.emplace();
        bool dropping = false;
        juce::int64 dropEnd = 0; // while dropping: the first frame after the drop
        for (juce::int64 blockIndex = juce::jmax<juce::int64> (0, bus.frameNow() / block); running.load(); ++blockIndex)
        {
            // Block k covers frames [kB, (k + 1)B) and is delivered once they have passed.
            const double due = start + (double) ((blockIndex + 1) * block) * 1000.0 / bus.sampleRate;
            while (running.load() && (juce::Time::getMillisecondCounterHiRes() < due || bus.holdBlocks.load()))
                std::this_thread::sleep_for (std::chrono::microseconds (200));
            if (! running.load())
                break;

            const juce::int64 first = blockIndex * block;
            const bool restarts = bus.dropRestartsDevice.load();
            // Stopping and starting are not the audio callback's work: the device thread
            // is not an audio thread while it tells them.
            if (! dropping && dropBegins (first))
            {
                dropping = true;
                dropEnd = first + bus.dropFrames.load();
                bus.drops.fetch_add (1);
                if (restarts)
                    tellCallback (mark, [this]
                                  { current->audioDeviceStopped(); });
            }
            if (dropping && first >= dropEnd)
            {
                dropping = false;
                if (restarts)
                    tellCallback (mark, [this]
                                  { current->audioDeviceAboutToStart (this); });
            }
            if (dropping && restarts)
                continue;

            const int delivered = dropping ? 0 : numInputs;
            for (int i = 0; i < block; ++i)
            {
                const float value = bus.inputAt (first + i);
                for (int c = 0; c < delivered; ++c)
                    inputData[(size_t) c][(size_t) i] = value;
            }
            bus.renderingBlockFirstFrame.store (first);
            current->audioDeviceIOCallbackWithContext (inputs.data(), delivered, outputs.data(), 2, block, context);
        }
    }

    // Whether the armed drop begins with the block starting at `first`.
    bool dropBegins (juce::int64 first) const
    {
        const auto after = bus.dropAfterFrames.load();
        if (after < 0 || bus.drops.load() > 0)
            return false;
        const auto heard = bus.dropAfterNoteOn.load() ? bus.gateOnFrame.load() : bus.gateOffFrame.load();
        return heard >= 0 && first >= heard + after;
    }

    template <typename Call>
    static void tellCallback (std::optional<audio_thread_allocation_check::AudioThreadMark>& mark, Call&& call)
    {
        mark.reset();
        call();
        mark.emplace();
    }

    LoopbackBus& bus;
};

class LoopbackAudioIODeviceType final : public juce::AudioIODeviceType
{
public:
    explicit LoopbackAudioIODeviceType (LoopbackBus& busToUse) : juce::AudioIODeviceType ("Loopback"), bus (busToUse) {}

    void scanForDevices() override {}
    juce::StringArray getDeviceNames (bool) const override { return { "Loopback" }; }
    int getDefaultDeviceIndex (bool) const override { return 0; }
    int getIndexOfDevice (juce::AudioIODevice* device, bool) const override { return device != nullptr ? 0 : -1; }
    bool hasSeparateInputsAndOutputs() const override { return true; }
    juce::AudioIODevice* createDevice (const juce::String&, const juce::String&) override
    {
        return new LoopbackAudioIODevice ("Loopback", bus);
    }

private:
    LoopbackBus& bus;
};
} // namespace audio_engine_test
