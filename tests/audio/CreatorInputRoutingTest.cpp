#include "audio/AudioEngineTestSupport.h"
#include "audio/CreatorInputRouting.h"
#include "audio/FakePluginInstance.h"
#include "support/AudioThreadAllocationCheck.h"

#include <gtest/gtest.h>

#include <vector>

using namespace audio_engine_test;
using creator_input::CaptureInputRoute;

TEST (AudioEngineCreatorInputRouting, ParsesAudioInputIds)
{
    struct Case
    {
        const char* id;
        std::vector<int> expected;
    };
    const Case cases[] {
        { "mono:3", { 3 } },
        { "stereo:0,1", { 0, 1 } },
        { "stereo:1,1", { 1 } }, // a repeated channel counts once
        { "mono:-2", {} },       // negative indices are dropped
        { "a:b:c", {} },         // two colons
        { "5", { 5 } },          // a bare number
        { "-1", {} },
        { "", {} },
        { "stereo:x,2", { 0, 2 } }, // text that is not a number reads as 0
    };
    for (const auto& c : cases)
    {
        const auto parsed = AudioEngine::parseAudioInputSelection (c.id);
        std::vector<int> got (parsed.begin(), parsed.end());
        EXPECT_EQ (got, c.expected) << "id \"" << c.id << "\"";
    }
}

TEST (AudioEngineCreatorInputRouting, RoutesCarryTheirPositionAmongTheEnabledChannels)
{
    // Enabled device inputs 1 and 3: channel 3 is the second enabled one, 2 is not enabled.
    const auto routes = creator_input::buildInputRoutesForSelection ({ 3, 2, 3 }, { 1, 3 });
    const std::vector<CaptureInputRoute> expected { { 3, 1 }, { 2, -1 } };
    EXPECT_EQ (routes, expected);
}

namespace
{
constexpr int blockFrames = 64;

// Device input j carries the constant (j + 1) / 10, so where a route read from is
// visible in its value.
struct ScriptedInputs
{
    explicit ScriptedInputs (int count) : data ((size_t) count, std::vector<float> ((size_t) blockFrames))
    {
        for (size_t j = 0; j < data.size(); ++j)
        {
            std::fill (data[j].begin(), data[j].end(), 0.1f * (float) (j + 1));
            pointers.push_back (data[j].data());
        }
    }
    std::vector<std::vector<float>> data;
    std::vector<const float*> pointers;
};
} // namespace

TEST (AudioEngineCreatorInputRouting, BlockFunctionChoosesTheSourceOfEachRoute)
{
    struct Case
    {
        const char* what;
        int enabledCount;
        int numInputs;
        std::vector<CaptureInputRoute> routes;
        int nullInput; // index of a null input pointer, -1 for none
        bool nullArray;
        std::vector<float> expected; // value of each route channel
    };
    const Case cases[] {
        // Enabled 1 and 3, and the callback delivers exactly those two: the enabled
        // position wins, so device channel 3 is input 1 (0.2) and device 1 is input 0.
        { "compact", 2, 2, { { 3, 1 }, { 1, 0 } }, -1, false, { 0.2f, 0.1f } },
        // The callback delivers all four device channels: the device index wins.
        { "non-compact", 2, 4, { { 3, 1 }, { 1, 0 } }, -1, false, { 0.4f, 0.2f } },
        // A route that is not enabled: silent when its device index is beyond the
        // delivered inputs, read through the device index otherwise.
        { "not enabled, compact", 2, 2, { { 2, -1 } }, -1, false, { 0.0f } },
        { "not enabled, non-compact", 2, 4, { { 2, -1 } }, -1, false, { 0.3f } },
        // The preferred source is a null pointer: the other candidate is taken.
        { "null device input", 2, 4, { { 3, 1 } }, 3, false, { 0.2f } },
        { "null input array", 2, 4, { { 3, 1 } }, -1, true, { 0.0f } },
        // Nothing enabled (no device): never compact, the device index is used.
        { "nothing enabled", 0, 0, { { 0, -1 } }, -1, false, { 0.0f } },
    };

    for (const auto& c : cases)
    {
        ScriptedInputs inputs (4);
        if (c.nullInput >= 0)
            inputs.pointers[(size_t) c.nullInput] = nullptr;
        creator_input::Routing routing { c.routes, c.enabledCount };
        juce::AudioBuffer<float> out (8, blockFrames);
        out.clear();
        out.setSample (5, 0, 9.0f); // a channel no route owns is left alone
        CorvaneCreatorInputPeakMeter meter;

        int delivered = -1;
        ASSERT_TRUE (creator_input::buildProcessedCreatorInputBuffer (&routing, true, 1.0f,
                                                                      c.nullArray ? nullptr : inputs.pointers.data(),
                                                                      c.numInputs, blockFrames, out, meter, nullptr, &delivered))
            << c.what;
        int sounding = 0;
        for (size_t i = 0; i < c.expected.size(); ++i)
        {
            EXPECT_EQ (out.getSample ((int) i, 0), c.expected[i]) << c.what << ", route " << i;
            EXPECT_EQ (out.getSample ((int) i, blockFrames - 1), c.expected[i]) << c.what << ", route " << i;
            sounding += c.expected[i] != 0.0f ? 1 : 0;
        }
        // Every input carries a value of its own, so a route that found its channel sounds.
        EXPECT_EQ (delivered, sounding) << c.what;
        EXPECT_EQ (out.getSample (5, 0), 9.0f) << c.what;
    }
}

TEST (AudioEngineCreatorInputRouting, BlockFunctionRefusesWhatItCannotFill)
{
    ScriptedInputs inputs (2);
    creator_input::Routing routing { { { 0, 0 }, { 1, 1 } }, 2 };
    creator_input::Routing empty {};
    CorvaneCreatorInputPeakMeter meter;
    juce::AudioBuffer<float> out (2, blockFrames);
    juce::AudioBuffer<float> oneChannel (1, blockFrames);
    juce::AudioBuffer<float> short_ (2, blockFrames - 1);

    EXPECT_FALSE (creator_input::buildProcessedCreatorInputBuffer (&routing, false, 1.0f, inputs.pointers.data(), 2, blockFrames, out, meter));
    EXPECT_FALSE (creator_input::buildProcessedCreatorInputBuffer (nullptr, true, 1.0f, inputs.pointers.data(), 2, blockFrames, out, meter));
    EXPECT_FALSE (creator_input::buildProcessedCreatorInputBuffer (&empty, true, 1.0f, inputs.pointers.data(), 2, blockFrames, out, meter));
    EXPECT_FALSE (creator_input::buildProcessedCreatorInputBuffer (&routing, true, 1.0f, inputs.pointers.data(), 2, 0, out, meter));
    EXPECT_FALSE (creator_input::buildProcessedCreatorInputBuffer (&routing, true, 1.0f, inputs.pointers.data(), 2, blockFrames, oneChannel, meter));
    EXPECT_FALSE (creator_input::buildProcessedCreatorInputBuffer (&routing, true, 1.0f, inputs.pointers.data(), 2, blockFrames, short_, meter));
}

TEST (AudioEngineCreatorInputRouting, GainAndMeterPeaks)
{
    // Input 0 is a ramp from -0.5 rising by 1/200 a frame: frame 255 is 0.775, the
    // largest magnitude. Input 1 falls from 0 by 1/256 a frame: frame 255 is -255/256.
    constexpr int frames = 256;
    std::vector<float> rampUp (frames), rampDown (frames);
    for (int i = 0; i < frames; ++i)
    {
        rampUp[(size_t) i] = ((float) i - 100.0f) / 200.0f;
        rampDown[(size_t) i] = -(float) i / 256.0f;
    }
    const float* inputs[] { rampUp.data(), rampDown.data() };
    creator_input::Routing stereo { { { 0, 0 }, { 1, 1 } }, 2 };
    creator_input::Routing mono { { { 1, 1 } }, 2 };

    struct Case
    {
        const char* what;
        const creator_input::Routing* routing;
        float gain;
        float expectedSample10; // channel 0, frame 10
        float expectedFirstPeak, expectedSecondPeak;
    };
    const Case cases[] {
        // Within 0.0001 of 1: not applied, so the ramp's frame 10 stays exactly -0.45.
        { "gain 1.00005", &stereo, 1.00005f, -0.45f, 0.775f, 255.0f / 256.0f },
        { "gain 2", &stereo, 2.0f, -0.9f, 1.55f, 2.0f * 255.0f / 256.0f },
        // Mono: channel 0 is device input 1 (frame 10 = -10/256); no second peak.
        { "mono", &mono, 1.0f, -10.0f / 256.0f, 255.0f / 256.0f, 0.0f },
    };
    for (const auto& c : cases)
    {
        juce::AudioBuffer<float> out (4, frames);
        out.clear();
        CorvaneCreatorInputPeakMeter meter;
        meter.secondPeak.store (7.0f);
        ASSERT_TRUE (creator_input::buildProcessedCreatorInputBuffer (c.routing, true, c.gain, inputs, 2, frames, out, meter));
        EXPECT_EQ (out.getSample (0, 10), c.expectedSample10) << c.what;
        EXPECT_FLOAT_EQ (meter.firstPeak.load(), c.expectedFirstPeak) << c.what;
        EXPECT_FLOAT_EQ (meter.secondPeak.load(), c.expectedSecondPeak) << c.what;
    }
}

// The rack on a buffer that already has the block's length runs on all of it, with the
// channels past the routes silent, and allocates nothing at any width, also when the
// rack has narrowed since the buffer was shaped for it. Two routes read device inputs
// 0 and 1 (0.1 and 0.2); the effect gives (x + 1) x 2 on each of its channels.
TEST (AudioEngineCreatorInputRouting, TheRackRunsOnABlockLongBufferWithoutAllocating)
{
    using namespace hosted_plugin_test;
    struct Case
    {
        const char* what;
        int outChannels;
        int effectChannels;
    };
    const Case cases[] {
        { "2 channels, a stereo effect", 2, 2 },
        { "8 channels, a stereo effect", 8, 2 },
        { "32 channels, a 32-channel effect", 32, 32 },
        { "64 channels, a 40-channel effect", 64, 40 },
        { "64 channels, a stereo effect", 64, 2 },
    };

    for (const auto& c : cases)
    {
        auto probe = std::make_shared<FakePluginProbe>();
        auto spec = fakeEffect ("E", 1.0f, 2.0f);
        const auto set = juce::AudioChannelSet::discreteChannels (c.effectChannels);
        spec.buses = effectBuses (set);
        spec.accepts = [set] (const juce::AudioProcessor::BusesLayout& layout)
        {
            return layout.getMainInputChannelSet() == set && layout.getMainOutputChannelSet() == set;
        };
        CorvaneCreatorProcessingRack rack;
        ASSERT_TRUE (rack.setSlotPlugin (0, makeFake (spec, probe), "e", 48000.0, blockFrames).isEmpty()) << c.what;
        ASSERT_EQ (rack.getRequiredChannels(), c.effectChannels) << c.what;

        ScriptedInputs inputs (2);
        creator_input::Routing routing { { { 0, 0 }, { 1, 1 } }, 2 };
        juce::AudioBuffer<float> out (c.outChannels, blockFrames);
        for (int channel = 0; channel < c.outChannels; ++channel)
            juce::FloatVectorOperations::fill (out.getWritePointer (channel), 9.0f, blockFrames);
        CorvaneCreatorInputPeakMeter meter;

        bool built = false;
        {
            audio_thread_allocation_check::ExpectNoAudioThreadAllocations check (c.what);
            audio_thread_allocation_check::AudioThreadMark mark;
            built = creator_input::buildProcessedCreatorInputBuffer (&routing, true, 1.0f, inputs.pointers.data(), 2, blockFrames,
                                                                     out, meter, &rack);
        }
        ASSERT_TRUE (built) << c.what;
        EXPECT_EQ (probe->processCalls.load(), 1) << c.what;
        EXPECT_FLOAT_EQ (out.getSample (0, blockFrames - 1), 2.2f) << c.what;
        EXPECT_FLOAT_EQ (out.getSample (1, 0), 2.4f) << c.what;
        // The effect's own channels past the routes carried silence: (0 + 1) x 2.
        EXPECT_EQ (out.getSample (c.effectChannels - 1, 3), c.effectChannels > 2 ? 2.0f : 2.4f) << c.what;
        EXPECT_FLOAT_EQ (meter.firstPeak.load(), 2.2f) << c.what;
    }
}

namespace
{
void runBlock (AudioEngine& engine, const float* const* inputs, int numInputs, std::vector<std::vector<float>>& outputs, int frames)
{
    std::vector<float*> pointers;
    for (auto& channel : outputs)
    {
        std::fill (channel.begin(), channel.end(), 0.0f);
        pointers.push_back (channel.data());
    }
    const juce::AudioIODeviceCallbackContext context {};
    engine.audioDeviceIOCallbackWithContext (inputs, numInputs, pointers.data(), (int) pointers.size(), frames, context);
}
} // namespace

// The callback monitors the processed input: a mono route sounds on the first output only.
TEST (AudioEngineCreatorInputRouting, MonitoringAddsTheInputToTheMatchingOutputs)
{
    StateFolder folder;
    AudioEngine engine ([&folder]
                        { return folder.file(); },
                        nullptr, [] (const juce::String&) {});
    engine.audioDeviceAboutToStart (nullptr);

    ScriptedInputs inputs (2);
    std::vector<std::vector<float>> outputs (2, std::vector<float> ((size_t) blockFrames));

    engine.setCreatorInputMonitoring ({ true, "mono:1", 2.0f });
    runBlock (engine, inputs.pointers.data(), 2, outputs, blockFrames);
    // No device: nothing is enabled, so device input 1 (0.2) is read, times gain 2.
    EXPECT_FLOAT_EQ (outputs[0][5], 0.4f);
    EXPECT_EQ (outputs[1][5], 0.0f);
    EXPECT_EQ (engine.getCreatorInputPeakMeter().channelCount.load(), 1);
    EXPECT_FLOAT_EQ (engine.getCreatorInputPeakMeter().firstPeak.load(), 0.4f);

    engine.setCreatorInputMonitoring ({ true, "stereo:1,0", 1.0f });
    runBlock (engine, inputs.pointers.data(), 2, outputs, blockFrames);
    EXPECT_FLOAT_EQ (outputs[0][5], 0.2f);
    EXPECT_FLOAT_EQ (outputs[1][5], 0.1f);
    EXPECT_EQ (engine.getCreatorInputPeakMeter().channelCount.load(), 2);

    // Switched off: no monitoring, meter levels zeroed.
    engine.setCreatorInputMonitoring ({ false, "stereo:1,0", 1.0f });
    EXPECT_EQ (engine.getCreatorInputPeakMeter().firstPeak.load(), 0.0f);
    runBlock (engine, inputs.pointers.data(), 2, outputs, blockFrames);
    EXPECT_EQ (outputs[0][5], 0.0f);
    EXPECT_EQ (engine.getCreatorInputPeakMeter().firstPeak.load(), 0.0f);
}

// Ensure, release, ensure: the input comes back on the same device with the same
// channel bits, and the published routes follow the enabled channels.
TEST (AudioEngineCreatorInputDevice, EnsureReleaseEnsureRestoresTheInput)
{
    StateFolder folder;
    EngineRig rig (folder.file());
    rig.script.inputChannels = 4;
    auto& manager = rig.engine.getDeviceManager();
    rig.engine.startAudio();
    ASSERT_NE (manager.getCurrentAudioDevice(), nullptr);
    EXPECT_FALSE (rig.engine.hasEnabledAudioInput());

    // First ensure: nothing remembered, the output device also has inputs, so its
    // inputs open, all of them.
    ASSERT_EQ (rig.engine.ensureAudioInputReady(), juce::String());
    EXPECT_EQ (manager.getAudioDeviceSetup().inputDeviceName, "Fake A");
    EXPECT_EQ (manager.getCurrentAudioDevice()->getActiveInputChannels().toInteger(), 0b1111);

    // The user picks inputs 1 and 2 of "Fake B".
    auto setup = manager.getAudioDeviceSetup();
    setup.inputDeviceName = "Fake B";
    setup.inputChannels = juce::BigInteger (0b0110);
    setup.useDefaultInputChannels = false;
    ASSERT_EQ (manager.setAudioDeviceSetup (setup, true), juce::String());
    rig.engine.changeListenerCallback (&manager); // as the device manager's change message would

    rig.engine.setCreatorInputMonitoring ({ true, "stereo:1,2", 1.0f });
    EXPECT_EQ (rig.engine.getPublishedCreatorInputRoutes(), (std::vector<CaptureInputRoute> { { 1, 0 }, { 2, 1 } }));

    ASSERT_EQ (rig.engine.releaseAudioInput(), juce::String());
    EXPECT_TRUE (manager.getAudioDeviceSetup().inputDeviceName.isEmpty());
    EXPECT_FALSE (rig.engine.hasEnabledAudioInput());
    EXPECT_EQ (rig.engine.getPublishedCreatorInputRoutes(), (std::vector<CaptureInputRoute> { { 1, -1 }, { 2, -1 } }));
    // Releasing again changes nothing and reports nothing.
    const int opens = rig.probe.opens.load();
    EXPECT_EQ (rig.engine.releaseAudioInput(), juce::String());
    EXPECT_EQ (rig.probe.opens.load(), opens);

    ASSERT_EQ (rig.engine.ensureAudioInputReady(), juce::String());
    const auto restored = manager.getAudioDeviceSetup();
    EXPECT_EQ (restored.inputDeviceName, "Fake B");
    EXPECT_EQ (restored.inputChannels.toInteger(), 0b0110);
    EXPECT_FALSE (restored.useDefaultInputChannels);
    EXPECT_EQ (manager.getCurrentAudioDevice()->getActiveInputChannels().toInteger(), 0b0110);
    EXPECT_EQ (rig.engine.getPublishedCreatorInputRoutes(), (std::vector<CaptureInputRoute> { { 1, 0 }, { 2, 1 } }));

    const auto enabled = rig.engine.getEnabledInputChannels();
    EXPECT_EQ (std::vector<int> (enabled.begin(), enabled.end()), (std::vector<int> { 1, 2 }));
    rig.engine.shutdown();
}
