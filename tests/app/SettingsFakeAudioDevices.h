/*
 * Stands in for sound hardware so a device manager can list, open, start and close audio devices
 * in a test. The type offers fixed name lists and makes a device for a name found in either list,
 * giving each device the same spec. open() settles the request against that spec, and the getters
 * then report what was settled. No thread or timer drives a device, so a started callback hears of
 * the start and the stop but gets no audio block.
 */
#pragma once

// A scripted audio device type for the settings page's tests: named devices with
// their own sample rates, buffer sizes and channel names, opened and closed as the
// device manager asks, without running any callback. A device whose name starts with
// "Broken" refuses to open with an error text.

#include <juce_audio_devices/juce_audio_devices.h>

#include <utility>

namespace settings_test
{
// The first rate and the first size double as fallbacks in open(), so keep both lists filled:
// juce::Array gives 0 for an index out of range.
struct FakeDeviceSpec
{
    juce::Array<double> sampleRates { 44100.0, 48000.0 };
    juce::Array<int> bufferSizes { 128, 256, 512 };
    juce::StringArray inputChannelNames { "In 1", "In 2" };
    juce::StringArray outputChannelNames { "Out 1", "Out 2" };
};

class ScriptedAudioDevice final : public juce::AudioIODevice
{
public:
    ScriptedAudioDevice (const juce::String& deviceName, const juce::String& deviceTypeName, FakeDeviceSpec specToUse)
        : juce::AudioIODevice (deviceName, deviceTypeName), spec (std::move (specToUse))
    {
    }

    // A device deleted while playing still tells its callback that it stopped.
    ~ScriptedAudioDevice() override { close(); }

    juce::StringArray getOutputChannelNames() override { return spec.outputChannelNames; }
    juce::StringArray getInputChannelNames() override { return spec.inputChannelNames; }
    juce::Array<double> getAvailableSampleRates() override { return spec.sampleRates; }
    juce::Array<int> getAvailableBufferSizes() override { return spec.bufferSizes; }
    int getDefaultBufferSize() override { return spec.bufferSizes[0]; }

    juce::String open (const juce::BigInteger& inputs, const juce::BigInteger& outputs, double rate, int size) override
    {
        // Refuses before any member changes, so a new device stays closed with rate and size at 0.
        if (getName().startsWith ("Broken"))
            return "The device " + getName() + " could not be opened.";

        activeInputs = inputs;
        // setRange takes a start bit and a count: with two names, bits 2 to 257 are cleared, so a
        // request for channels 0 to 3 leaves 0 and 1 active.
        activeInputs.setRange (spec.inputChannelNames.size(), 256, false);
        activeOutputs = outputs;
        activeOutputs.setRange (spec.outputChannelNames.size(), 256, false);
        // An unlisted value is replaced, not refused: with the default spec, 96000 Hz becomes
        // 44100 and 1024 samples become 128. Callers must read back what they got.
        sampleRate = spec.sampleRates.contains (rate) ? rate : spec.sampleRates[0];
        bufferSize = spec.bufferSizes.contains (size) ? size : spec.bufferSizes[0];
        isOpenFlag = true;
        return {};
    }

    void close() override
    {
        stop();
        isOpenFlag = false;
    }

    bool isOpen() override { return isOpenFlag; }

    void start (juce::AudioIODeviceCallback* callbackToUse) override
    {
        if (callbackToUse != nullptr && callback == nullptr)
        {
            // Set before the call, so isPlaying() is already true inside
            // audioDeviceAboutToStart(). A second start() while playing is ignored and the first
            // callback stays.
            callback = callbackToUse;
            callback->audioDeviceAboutToStart (this);
        }
    }

    void stop() override
    {
        // The member is cleared before the callback is told, so stop() followed by close()
        // notifies it once.
        if (auto* old = std::exchange (callback, nullptr))
            old->audioDeviceStopped();
    }

    bool isPlaying() override { return callback != nullptr; }
    juce::String getLastError() override { return {}; }
    int getCurrentBufferSizeSamples() override { return bufferSize; }
    double getCurrentSampleRate() override { return sampleRate; }
    int getCurrentBitDepth() override { return 32; }
    juce::BigInteger getActiveOutputChannels() const override { return activeOutputs; }
    juce::BigInteger getActiveInputChannels() const override { return activeInputs; }
    int getOutputLatencyInSamples() override { return 0; }
    int getInputLatencyInSamples() override { return 0; }

private:
    FakeDeviceSpec spec;
    juce::BigInteger activeInputs, activeOutputs;
    double sampleRate = 0.0;
    int bufferSize = 0;
    bool isOpenFlag = false;
    juce::AudioIODeviceCallback* callback = nullptr;
};

class ScriptedAudioDeviceType final : public juce::AudioIODeviceType
{
public:
    ScriptedAudioDeviceType (const juce::String& deviceTypeName, juce::StringArray outputs, juce::StringArray inputs,
                             bool separateInputsAndOutputs, FakeDeviceSpec specToUse = {})
        : juce::AudioIODeviceType (deviceTypeName),
          outputNames (std::move (outputs)),
          inputNames (std::move (inputs)),
          separate (separateInputsAndOutputs),
          spec (std::move (specToUse))
    {
    }

    void scanForDevices() override {}
    juce::StringArray getDeviceNames (bool wantInputNames) const override
    {
        return wantInputNames ? inputNames : outputNames;
    }
    int getDefaultDeviceIndex (bool) const override { return 0; }
    int getIndexOfDevice (juce::AudioIODevice* device, bool asInput) const override
    {
        // Gives -1 when the name isn't in the list asked for, as for an output-only device looked
        // up as an input.
        return device != nullptr ? getDeviceNames (asInput).indexOf (device->getName()) : -1;
    }
    bool hasSeparateInputsAndOutputs() const override { return separate; }

    juce::AudioIODevice* createDevice (const juce::String& outputDeviceName, const juce::String& inputDeviceName) override
    {
        // The output name wins when both are given, so one device carries a single name even for a
        // pair.
        const auto name = outputDeviceName.isNotEmpty() ? outputDeviceName : inputDeviceName;
        if (! outputNames.contains (name) && ! inputNames.contains (name))
            return nullptr;
        return new ScriptedAudioDevice (name, getTypeName(), spec);
    }

private:
    juce::StringArray outputNames, inputNames;
    bool separate;
    FakeDeviceSpec spec;
};
} // namespace settings_test
