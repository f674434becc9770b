#pragma once

// The part the engine tests' scripted devices share: a device with one sample rate, one
// block size and a fixed number of inputs and outputs that, once started, runs its callback on a
// thread of its own until it is stopped. Each device writes only its run() loop (what
// its inputs carry and how fast blocks come) and may count opens, starts and stops.
// A derived device must call close() in its own destructor, so its thread stops while
// what run() uses still exists.

#include <juce_audio_devices/juce_audio_devices.h>

#include <atomic>
#include <thread>

namespace audio_engine_test
{
class ThreadedTestAudioIODevice : public juce::AudioIODevice
{
public:
    struct Format
    {
        double sampleRate = 48000.0;
        int blockSize = 256;
        int inputChannels = 2;
        int inputLatencyFrames = 0;
        bool limitOutputsToNamed = true; // active outputs beyond the named ones are dropped
        int outputChannels = 2;          // how many outputs are named
    };

    ThreadedTestAudioIODevice (const juce::String& deviceName, const juce::String& deviceTypeName)
        : juce::AudioIODevice (deviceName, deviceTypeName)
    {
    }

    // Read at every query, so a test may change its script while the device is open.
    virtual Format getFormat() const = 0;

    juce::StringArray getOutputChannelNames() override
    {
        juce::StringArray names;
        for (int i = 0, n = getFormat().outputChannels; i < n; ++i)
            names.add ("Out " + juce::String (i + 1));
        return names;
    }
    juce::StringArray getInputChannelNames() override
    {
        juce::StringArray names;
        for (int i = 0, n = getFormat().inputChannels; i < n; ++i)
            names.add ("In " + juce::String (i + 1));
        return names;
    }
    juce::Array<double> getAvailableSampleRates() override { return { getFormat().sampleRate }; }
    juce::Array<int> getAvailableBufferSizes() override { return { getFormat().blockSize }; }
    int getDefaultBufferSize() override { return getFormat().blockSize; }

    juce::String open (const juce::BigInteger& inputs, const juce::BigInteger& outputs, double, int) override
    {
        close();
        const auto format = getFormat();
        activeInputs = inputs;
        activeInputs.setRange (format.inputChannels, juce::jmax (0, activeInputs.getHighestBit() + 1 - format.inputChannels), false);
        activeOutputs = outputs;
        if (format.limitOutputsToNamed)
            activeOutputs.setRange (format.outputChannels, juce::jmax (0, activeOutputs.getHighestBit() + 1 - format.outputChannels), false);
        opened = true;
        deviceOpened();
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
        deviceStarted();
        running.store (true);
        thread = std::thread ([this]
                              { run(); });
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
        deviceStopped();
    }

    bool isPlaying() override { return current != nullptr; }
    juce::String getLastError() override { return {}; }
    int getCurrentBufferSizeSamples() override { return getFormat().blockSize; }
    double getCurrentSampleRate() override { return getFormat().sampleRate; }
    int getCurrentBitDepth() override { return 32; }
    juce::BigInteger getActiveOutputChannels() const override { return activeOutputs; }
    juce::BigInteger getActiveInputChannels() const override { return activeInputs; }
    int getOutputLatencyInSamples() override { return 0; }
    int getInputLatencyInSamples() override { return getFormat().inputLatencyFrames; }

protected:
    // The device thread: calls current's audio callback until running turns false.
    virtual void run() = 0;

    virtual void deviceOpened() {}
    virtual void deviceStarted() {}
    virtual void deviceStopped() {}

    juce::BigInteger activeInputs, activeOutputs;
    juce::AudioIODeviceCallback* current = nullptr;
    std::atomic<bool> running { false };

private:
    bool opened = false;
    std::thread thread;
};
} // namespace audio_engine_test
