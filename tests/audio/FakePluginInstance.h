#pragma once

// A small in-process stand-in for a hosted plug-in, for the hosted-instrument and rack
// tests: it records how it is called, reports on the probe any reset, release or
// destruction that happens while a thread is inside its processBlock, and can be held
// inside processBlock by the test. Its processBlock allocates nothing.
//
// As an instrument it writes `level` (times the velocity / 127 of the last note-on,
// 0 after the matching note-off) into every output channel. As an effect it computes
// out = (in + add) x multiply on every channel, so the order of two effects shows in
// the result. The saved state is the level as text.

#include "audio/FakePluginBase.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <array>
#include <atomic>
#include <functional>
#include <memory>
#include <thread>
#include <vector>

namespace hosted_plugin_test
{
struct FakePluginProbe
{
    std::atomic<int> inProcess { 0 }; // over every instance sharing the probe
    std::atomic<int> processCalls { 0 };
    std::atomic<int> concurrentProcessCalls { 0 };
    std::atomic<int> violations { 0 }; // an instance reset, released or destroyed during its own processBlock
    std::atomic<int> prepares { 0 };
    std::atomic<int> resets { 0 };
    std::atomic<int> releases { 0 };
    std::atomic<int> destroyed { 0 };
    std::atomic<bool> holdInProcess { false }; // processBlock waits while this is set
    std::atomic<bool> heldInProcess { false }; // a processBlock is waiting now
    std::thread::id destroyedOn;
    double preparedRate = 0.0;
    int preparedBlock = 0;
    bool nonRealtimeAtPrepare = true;

    // The MIDI bytes (status, data 1, data 2 packed) in the order processBlock saw them.
    static constexpr int maxMidi = 1 << 16;
    std::array<juce::uint32, maxMidi> midi {};
    std::atomic<int> midiCount { 0 };
};

// The plug-in's buses: (name, channel set, enabled by default) each.
struct FakeBuses
{
    struct Bus
    {
        juce::String name;
        juce::AudioChannelSet set;
        bool enabled = true;
    };
    std::vector<Bus> inputs;
    std::vector<Bus> outputs;

    FakeBuses& withInput (const juce::String& name, const juce::AudioChannelSet& set, bool enabled)
    {
        inputs.push_back ({ name, set, enabled });
        return *this;
    }
    FakeBuses& withOutput (const juce::String& name, const juce::AudioChannelSet& set, bool enabled)
    {
        outputs.push_back ({ name, set, enabled });
        return *this;
    }
};

struct FakePluginSpec
{
    juce::String name = "Fake";
    bool instrument = true;
    FakeBuses buses = FakeBuses().withOutput ("Output", juce::AudioChannelSet::stereo(), true);
    // Which layouts the plug-in accepts; every layout when empty.
    std::function<bool (const juce::AudioProcessor::BusesLayout&)> accepts;
    float level = 0.5f;    // instrument
    float add = 0.0f;      // effect
    float multiply = 1.0f; // effect
    int latency = 0;
};

inline FakeBuses effectBuses (const juce::AudioChannelSet& set = juce::AudioChannelSet::stereo())
{
    return FakeBuses().withInput ("Input", set, true).withOutput ("Output", set, true);
}

class FakePluginInstance final : public audio_test::FakePluginBase
{
public:
    FakePluginInstance (FakePluginSpec specToUse, std::shared_ptr<FakePluginProbe> probeToUse)
        : audio_test::FakePluginBase (toProperties (specToUse.buses), specToUse.name, specToUse.instrument),
          spec (std::move (specToUse)),
          probe (std::move (probeToUse))
    {
        level = spec.level;
        setLatencySamples (spec.latency);
    }

    ~FakePluginInstance() override
    {
        noteNotProcessing();
        probe->destroyedOn = std::this_thread::get_id();
        probe->destroyed.fetch_add (1);
    }

    void prepareToPlay (double rate, int block) override
    {
        probe->preparedRate = rate;
        probe->preparedBlock = block;
        probe->nonRealtimeAtPrepare = isNonRealtime();
        probe->prepares.fetch_add (1);
    }
    void releaseResources() override
    {
        noteNotProcessing();
        probe->releases.fetch_add (1);
    }
    void reset() override
    {
        noteNotProcessing();
        probe->resets.fetch_add (1);
        velocityGain = 0.0f;
    }

    void processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi) override
    {
        if (inProcessHere.fetch_add (1) != 0)
            probe->concurrentProcessCalls.fetch_add (1);
        probe->inProcess.fetch_add (1);
        probe->processCalls.fetch_add (1);
        while (probe->holdInProcess.load())
        {
            probe->heldInProcess.store (true);
            std::this_thread::yield();
        }
        probe->heldInProcess.store (false);

        for (const auto metadata : midi)
        {
            const auto* data = metadata.data;
            const int count = probe->midiCount.load();
            if (count < FakePluginProbe::maxMidi)
            {
                probe->midi[(size_t) count] = (juce::uint32) data[0] << 16
                                              | (juce::uint32) (metadata.numBytes > 1 ? data[1] : 0) << 8
                                              | (juce::uint32) (metadata.numBytes > 2 ? data[2] : 0);
                probe->midiCount.store (count + 1);
            }
            if (metadata.numBytes >= 3 && (data[0] & 0xf0) == 0x90 && data[2] > 0)
                velocityGain = (float) data[2] / 127.0f;
            else if (metadata.numBytes >= 3 && ((data[0] & 0xf0) == 0x80 || (data[0] & 0xf0) == 0x90))
                velocityGain = 0.0f;
        }

        const int outputs = getTotalNumOutputChannels();
        for (int channel = 0; channel < juce::jmin (outputs, buffer.getNumChannels()); ++channel)
        {
            auto* samples = buffer.getWritePointer (channel);
            for (int i = 0; i < buffer.getNumSamples(); ++i)
                samples[i] = isInstrument ? level * velocityGain : (samples[i] + spec.add) * spec.multiply;
        }
        probe->inProcess.fetch_sub (1);
        inProcessHere.fetch_sub (1);
    }

    void getStateInformation (juce::MemoryBlock& data) override
    {
        const auto text = juce::String (level);
        data.replaceAll (text.toRawUTF8(), text.getNumBytesAsUTF8());
    }
    void setStateInformation (const void* data, int size) override
    {
        level = juce::String::fromUTF8 (static_cast<const char*> (data), size).getFloatValue();
    }

    bool isBusesLayoutSupported (const BusesLayout& layout) const override
    {
        return spec.accepts == nullptr || spec.accepts (layout);
    }

    float getLevel() const noexcept { return level; }

private:
    static BusesProperties toProperties (const FakeBuses& buses)
    {
        BusesProperties properties;
        for (const auto& bus : buses.inputs)
            properties = properties.withInput (bus.name, bus.set, bus.enabled);
        for (const auto& bus : buses.outputs)
            properties = properties.withOutput (bus.name, bus.set, bus.enabled);
        return properties;
    }

    void noteNotProcessing()
    {
        if (inProcessHere.load() != 0)
            probe->violations.fetch_add (1);
    }

    FakePluginSpec spec;
    std::shared_ptr<FakePluginProbe> probe;
    float level = 0.5f;
    float velocityGain = 0.0f;
    std::atomic<int> inProcessHere { 0 };
};

inline std::unique_ptr<FakePluginInstance> makeFake (FakePluginSpec spec, std::shared_ptr<FakePluginProbe> probe)
{
    return std::make_unique<FakePluginInstance> (std::move (spec), std::move (probe));
}

inline FakePluginSpec fakeEffect (const juce::String& name, float add, float multiply, int latency = 0)
{
    FakePluginSpec spec;
    spec.name = name;
    spec.instrument = false;
    spec.buses = effectBuses();
    spec.add = add;
    spec.multiply = multiply;
    spec.latency = latency;
    return spec;
}
} // namespace hosted_plugin_test
