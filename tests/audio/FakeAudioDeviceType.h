#pragma once

// A scripted audio device type for the engine's tests: named devices with a fixed
// sample rate, block size and input- and output-channel counts, each running its callback on a
// thread of its own (marked as an audio thread for the allocation check) until it is
// stopped. Registered with a device manager before its initialise, it is the only
// device type the manager knows.

#include "audio/ThreadedTestAudioIODevice.h"
#include "support/AudioThreadAllocationCheck.h"

#include <juce_audio_devices/juce_audio_devices.h>

#include <atomic>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

namespace audio_engine_test
{
struct FakeDeviceScript
{
    juce::StringArray deviceNames { "Fake A", "Fake B" }; // the first is the default
    double sampleRate = 48000.0;
    int blockSize = 256;
    int inputChannels = 2;
    int outputChannels = 2; // the callback gets the active ones, as many as the setup enables
    // Output samples are set to this before each callback, so a test sees what the
    // callback left in them.
    float garbage = 1.0e30f;
};

// What the devices report back to the test. Any thread.
struct FakeDeviceProbe
{
    std::atomic<int> blocks { 0 };      // callbacks that have returned
    std::atomic<int> blocksBegun { 0 }; // callbacks entered, counted just before the call
    std::atomic<int> starts { 0 };
    std::atomic<int> stops { 0 };
    std::atomic<int> opens { 0 };
    std::atomic<float> lastOutputSample { 0.0f };
};

class FakeAudioIODevice final : public ThreadedTestAudioIODevice
{
public:
    FakeAudioIODevice (const juce::String& deviceName, const FakeDeviceScript& scriptToUse, FakeDeviceProbe& probeToUse)
        : ThreadedTestAudioIODevice (deviceName, "Fake"), script (scriptToUse), probe (probeToUse)
    {
    }

    Format getFormat() const override
    {
        return { script.sampleRate, script.blockSize, script.inputChannels, 0, true, script.outputChannels };
    }

    ~FakeAudioIODevice() override { close(); }

private:
    void deviceOpened() override { probe.opens.fetch_add (1); }
    void deviceStarted() override { probe.starts.fetch_add (1); }
    void deviceStopped() override { probe.stops.fetch_add (1); }

    void run() override
    {
        const int block = script.blockSize;
        const int numInputs = activeInputs.countNumberOfSetBits();
        std::vector<std::vector<float>> inputData ((size_t) juce::jmax (1, numInputs), std::vector<float> ((size_t) block, 0.25f));
        const int numOutputs = activeOutputs.countNumberOfSetBits();
        std::vector<std::vector<float>> outputData ((size_t) juce::jmax (1, numOutputs), std::vector<float> ((size_t) block));
        std::vector<const float*> inputs;
        for (int i = 0; i < numInputs; ++i)
            inputs.push_back (inputData[(size_t) i].data());
        std::vector<float*> outputs;
        for (int i = 0; i < numOutputs; ++i)
            outputs.push_back (outputData[(size_t) i].data());
        const juce::AudioIODeviceCallbackContext context {};

        // Marked only once its own buffers are made: from here on it is the audio thread.
        audio_thread_allocation_check::AudioThreadMark mark;
        while (running.load())
        {
            for (auto& channel : outputData)
                std::fill (channel.begin(), channel.end(), script.garbage);
            probe.blocksBegun.fetch_add (1);
            current->audioDeviceIOCallbackWithContext (inputs.data(), numInputs, outputs.data(), numOutputs, block, context);
            probe.lastOutputSample.store (outputData[0][(size_t) block - 1]);
            probe.blocks.fetch_add (1);
            std::this_thread::sleep_for (std::chrono::microseconds (200));
        }
    }

    const FakeDeviceScript& script;
    FakeDeviceProbe& probe;
};

class FakeAudioIODeviceType final : public juce::AudioIODeviceType
{
public:
    FakeAudioIODeviceType (const FakeDeviceScript& scriptToUse, FakeDeviceProbe& probeToUse)
        : juce::AudioIODeviceType ("Fake"), script (scriptToUse), probe (probeToUse)
    {
    }

    void scanForDevices() override {}

    juce::StringArray getDeviceNames (bool wantInputNames) const override
    {
        return wantInputNames && script.inputChannels < 1 ? juce::StringArray() : script.deviceNames;
    }

    int getDefaultDeviceIndex (bool) const override { return 0; }

    int getIndexOfDevice (juce::AudioIODevice* device, bool asInput) const override
    {
        return device != nullptr ? getDeviceNames (asInput).indexOf (device->getName()) : -1;
    }

    bool hasSeparateInputsAndOutputs() const override { return true; }

    juce::AudioIODevice* createDevice (const juce::String& outputDeviceName, const juce::String& inputDeviceName) override
    {
        const auto name = outputDeviceName.isNotEmpty() ? outputDeviceName : inputDeviceName;
        if (! script.deviceNames.contains (name))
            return nullptr;
        return new FakeAudioIODevice (name, script, probe);
    }

private:
    const FakeDeviceScript& script;
    FakeDeviceProbe& probe;
};
} // namespace audio_engine_test
