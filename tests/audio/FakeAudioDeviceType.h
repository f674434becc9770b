#pragma once

// A scripted audio device type for the engine's tests: named devices with a fixed
// sample rate, block size and input-channel count, each running its callback on a
// thread of its own (marked as an audio thread for the allocation check) until it is
// stopped. Registered with a device manager before its initialise, it is the only
// device type the manager knows.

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
    // Output samples are set to this before each callback, so a test sees what the
    // callback left in them.
    float garbage = 1.0e30f;
};

// What the devices report back to the test. Any thread.
struct FakeDeviceProbe
{
    std::atomic<int> blocks { 0 };
    std::atomic<int> starts { 0 };
    std::atomic<int> stops { 0 };
    std::atomic<int> opens { 0 };
    std::atomic<float> lastOutputSample { 0.0f };
};

class FakeAudioIODevice final : public juce::AudioIODevice
{
public:
    FakeAudioIODevice (const juce::String& deviceName, const FakeDeviceScript& scriptToUse, FakeDeviceProbe& probeToUse)
        : juce::AudioIODevice (deviceName, "Fake"), script (scriptToUse), probe (probeToUse)
    {
    }

    ~FakeAudioIODevice() override { close(); }

    juce::StringArray getOutputChannelNames() override { return { "Out 1", "Out 2" }; }
    juce::StringArray getInputChannelNames() override
    {
        juce::StringArray names;
        for (int i = 0; i < script.inputChannels; ++i)
            names.add ("In " + juce::String (i + 1));
        return names;
    }
    juce::Array<double> getAvailableSampleRates() override { return { script.sampleRate }; }
    juce::Array<int> getAvailableBufferSizes() override { return { script.blockSize }; }
    int getDefaultBufferSize() override { return script.blockSize; }

    juce::String open (const juce::BigInteger& inputs, const juce::BigInteger& outputs, double, int) override
    {
        close();
        activeInputs = inputs;
        activeInputs.setRange (script.inputChannels, juce::jmax (0, activeInputs.getHighestBit() + 1 - script.inputChannels), false);
        activeOutputs = outputs;
        activeOutputs.setRange (2, juce::jmax (0, activeOutputs.getHighestBit() - 1), false);
        opened = true;
        probe.opens.fetch_add (1);
        return {};
    }

    void close() override
    {
        stop();
        opened = false;
    }

    bool isOpen() override { return opened; }

    void start (juce::AudioIODeviceCallback* callback) override
    {
        if (! opened || callback == nullptr)
            return;
        stop();

        callback->audioDeviceAboutToStart (this);
        current = callback;
        probe.starts.fetch_add (1);
        running.store (true);
        thread = std::thread ([this] { run(); });
    }

    void stop() override
    {
        if (current == nullptr)
            return;
        running.store (false);
        if (thread.joinable())
            thread.join();
        auto* callback = current;
        current = nullptr;
        callback->audioDeviceStopped();
        probe.stops.fetch_add (1);
    }

    bool isPlaying() override { return current != nullptr; }
    juce::String getLastError() override { return {}; }
    int getCurrentBufferSizeSamples() override { return script.blockSize; }
    double getCurrentSampleRate() override { return script.sampleRate; }
    int getCurrentBitDepth() override { return 32; }
    juce::BigInteger getActiveOutputChannels() const override { return activeOutputs; }
    juce::BigInteger getActiveInputChannels() const override { return activeInputs; }
    int getOutputLatencyInSamples() override { return 0; }
    int getInputLatencyInSamples() override { return 0; }

private:
    void run()
    {
        const int block = script.blockSize;
        const int numInputs = activeInputs.countNumberOfSetBits();
        std::vector<std::vector<float>> inputData ((size_t) juce::jmax (1, numInputs), std::vector<float> ((size_t) block, 0.25f));
        std::vector<std::vector<float>> outputData (2, std::vector<float> ((size_t) block));
        std::vector<const float*> inputs;
        for (int i = 0; i < numInputs; ++i)
            inputs.push_back (inputData[(size_t) i].data());
        std::vector<float*> outputs { outputData[0].data(), outputData[1].data() };
        const juce::AudioIODeviceCallbackContext context {};

        // Marked only once its own buffers are made: from here on it is the audio thread.
        audio_thread_allocation_check::AudioThreadMark mark;
        while (running.load())
        {
            for (auto& channel : outputData)
                std::fill (channel.begin(), channel.end(), script.garbage);
            current->audioDeviceIOCallbackWithContext (inputs.data(), numInputs, outputs.data(), 2, block, context);
            probe.lastOutputSample.store (outputData[0][(size_t) block - 1]);
            probe.blocks.fetch_add (1);
            std::this_thread::sleep_for (std::chrono::microseconds (200));
        }
    }

    const FakeDeviceScript& script;
    FakeDeviceProbe& probe;
    juce::BigInteger activeInputs, activeOutputs;
    bool opened = false;
    juce::AudioIODeviceCallback* current = nullptr;
    std::atomic<bool> running { false };
    std::thread thread;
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
