#include "audio/CorvaneCreatorProcessingRack.h"
#include "audio/FakePluginInstance.h"
#include "support/AudioThreadRunner.h"
#include "support/ThreadWaits.h"

#include <gtest/gtest.h>

#include <string>
#include <thread>

using namespace hosted_plugin_test;
using Set = juce::AudioChannelSet;
using Layout = juce::AudioProcessor::BusesLayout;

namespace
{
// Runs the rack once over a stereo block whose samples are all 1 and returns the first
// sample of each channel.
std::pair<float, float> runOnOnes (const CorvaneCreatorProcessingRack& rack, int samples = 64)
{
    juce::AudioBuffer<float> buffer (2, samples);
    for (int channel = 0; channel < 2; ++channel)
        juce::FloatVectorOperations::fill (buffer.getWritePointer (channel), 1.0f, samples);
    rack.process (buffer, samples);
    return { buffer.getSample (0, samples - 1), buffer.getSample (1, samples - 1) };
}
} // namespace

TEST (AudioEngineProcessingRack, RunsThePluginsInSlotOrderAndSkipsBypassedAndEmptySlots)
{
    CorvaneCreatorProcessingRack rack;
    auto probeA = std::make_shared<FakePluginProbe>();
    auto probeB = std::make_shared<FakePluginProbe>();
    // A: (x + 1) x 2; B: (x + 0) x 3. In slot order A then B, 1 becomes (1 + 1) x 2 x 3 = 12;
    // the other way round it would be (1 x 3 + 1) x 2 = 8.
    EXPECT_TRUE (rack.setSlotPlugin (5, makeFake (fakeEffect ("A", 1.0f, 2.0f), probeA), "id-a", 48000.0, 64).isEmpty());
    EXPECT_TRUE (rack.setSlotPlugin (2, makeFake (fakeEffect ("B", 0.0f, 3.0f), probeB), "id-b", 48000.0, 64).isEmpty());
    EXPECT_EQ (runOnOnes (rack), std::make_pair (8.0f, 8.0f)); // B sits in slot 2, before A in slot 5

    rack.setSlotBypassed (2, true);
    EXPECT_EQ (runOnOnes (rack), std::make_pair (4.0f, 4.0f)); // (1 + 1) x 2
    rack.setSlotBypassed (2, false);
    rack.setSlotBypassed (5, true);
    EXPECT_EQ (runOnOnes (rack), std::make_pair (3.0f, 3.0f));
    rack.setSlotBypassed (5, false);

    // Clearing a slot removes its plug-in once the rack has let go of it.
    EXPECT_TRUE (rack.setSlotPlugin (2, nullptr, {}, 48000.0, 64).isEmpty());
    EXPECT_EQ (probeB->destroyed.load(), 1);
    EXPECT_EQ (runOnOnes (rack), std::make_pair (4.0f, 4.0f));

    // A block shorter than the buffer is processed over its own length only.
    juce::AudioBuffer<float> buffer (2, 64);
    buffer.clear();
    rack.process (buffer, 16);
    EXPECT_EQ (buffer.getSample (0, 15), 2.0f);
    EXPECT_EQ (buffer.getSample (0, 16), 0.0f);

    // Nothing happens with no samples or no channels.
    const int calls = probeA->processCalls.load();
    rack.process (buffer, 0);
    juce::AudioBuffer<float> none;
    rack.process (none, 64);
    EXPECT_EQ (probeA->processCalls.load(), calls);
    EXPECT_EQ (rack.getNumRetiredWaiting(), 0);
}

// A block shorter than the buffer, on buffers of 2 to 64 channels: the stereo effect
// ((x + 1) x 2) runs over the block's frames of its own two channels, the rest of the
// buffer stays as it was, and nothing is allocated or freed.
TEST (AudioEngineProcessingRack, AShortBlockOnAWideBufferAllocatesNothing)
{
    CorvaneCreatorProcessingRack rack;
    auto probe = std::make_shared<FakePluginProbe>();
    ASSERT_TRUE (rack.setSlotPlugin (0, makeFake (fakeEffect ("A", 1.0f, 2.0f), probe), "id-a", 48000.0, 64).isEmpty());

    for (const int channels : { 2, 8, 32, 64 })
    {
        const auto what = "a 16-frame block of a 64-frame buffer of " + std::to_string (channels) + " channels";
        juce::AudioBuffer<float> buffer (channels, 64);
        buffer.clear();
        {
            audio_thread_allocation_check::ExpectNoAudioThreadAllocations check ("the rack on a short block");
            audio_thread_allocation_check::AudioThreadMark mark;
            rack.process (buffer, 16);
        }
        EXPECT_EQ (buffer.getSample (0, 15), 2.0f) << what;
        EXPECT_EQ (buffer.getSample (1, 0), 2.0f) << what;
        EXPECT_EQ (buffer.getSample (1, 16), 0.0f) << what;
        EXPECT_EQ (buffer.getSample (channels - 1, 0), channels > 2 ? 0.0f : 2.0f) << what;
    }
}

TEST (AudioEngineProcessingRack, SlotStateLatencyAndInvalidIndices)
{
    CorvaneCreatorProcessingRack rack;
    auto probe = std::make_shared<FakePluginProbe>();
    rack.setSlotPlugin (0, makeFake (fakeEffect ("Delay", 0.0f, 1.0f, 50), probe), "id-0", 44100.0, 0);
    rack.setSlotPlugin (3, makeFake (fakeEffect ("Delay", 0.0f, 1.0f, 70), probe), "id-3", 44100.0, 512);
    rack.setSlotPlugin (7, makeFake (fakeEffect ("Odd", 0.0f, 1.0f, -20), probe), "id-7", 44100.0, 512);
    EXPECT_EQ (rack.getActiveLatencySamples(), 120); // a negative latency counts as 0
    rack.setSlotBypassed (3, true);
    EXPECT_EQ (rack.getActiveLatencySamples(), 50); // a bypassed slot adds none

    {
        const auto slot = rack.getSlot (0);
        EXPECT_EQ (slot.pluginId, "id-0");
        EXPECT_EQ (slot.pluginName, "Delay");
        EXPECT_FALSE (slot.bypassed);
    }
    EXPECT_TRUE (rack.getSlot (3).bypassed);
    EXPECT_EQ (probe->preparedBlock, 512); // block 0 became 512
    EXPECT_EQ (rack.collectInstancesForOfflineMode().size(), 3u);

    const int resets = probe->resets.load();
    rack.resetAllForOfflineRender();
    EXPECT_EQ (probe->resets.load(), resets + 3);

    EXPECT_EQ (rack.setSlotPlugin (8, makeFake (fakeEffect ("X", 0, 1), probe), "x", 44100.0, 512),
               "Invalid Creator processing slot index.");
    EXPECT_EQ (rack.setSlotPlugin (-1, nullptr, "x", 44100.0, 512), "Invalid Creator processing slot index.");
    EXPECT_EQ (probe->destroyed.load(), 1); // the refused instance
    rack.setSlotBypassed (9, true);         // ignored
    EXPECT_EQ (rack.getSlot (9).pluginId, juce::String());

    rack.clearAllSlots();
    EXPECT_EQ (probe->destroyed.load(), 4);
    EXPECT_TRUE (rack.collectInstancesForOfflineMode().empty());
    EXPECT_FALSE (rack.getSlot (3).bypassed);
    EXPECT_TRUE (rack.getSlot (0).pluginId.isEmpty());
}

TEST (AudioEngineProcessingRack, BusNegotiationTable)
{
    const auto stereoOnly = [] (const Layout& l)
    { return l.getMainInputChannelSet() == Set::stereo() && l.getMainOutputChannelSet() == Set::stereo(); };
    const auto monoOnly = [] (const Layout& l)
    { return l.getMainInputChannelSet() == Set::mono() && l.getMainOutputChannelSet() == Set::mono(); };
    const auto sideChainAny = [] (const Layout& l)
    { return l.getMainInputChannelSet() == Set::stereo() && l.getMainOutputChannelSet() == Set::stereo(); };
    const auto sideChainMono = [] (const Layout& l)
    {
        return l.getMainInputChannelSet() == Set::stereo() && l.getMainOutputChannelSet() == Set::stereo()
               && l.inputBuses.size() == 2 && l.inputBuses[1] == Set::mono();
    };
    const auto quad = [] (const Layout& l)
    { return l.getMainInputChannelSet().size() == 4 && l.getMainOutputChannelSet() == Set::stereo(); };
    const auto nothing = [] (const Layout&)
    { return false; };

    struct Case
    {
        const char* what;
        FakeBuses buses;
        std::function<bool (const Layout&)> accepts;
        bool accepted;
        int mainIn, mainOut, sideIn; // sideIn -1: no second input bus
    };
    const auto sideChainBuses = FakeBuses()
                                    .withInput ("Input", Set::stereo(), true)
                                    .withInput ("Side", Set::stereo(), false)
                                    .withOutput ("Output", Set::stereo(), true);
    const auto quadBuses = FakeBuses()
                               .withInput ("Input", Set::quadraphonic(), true)
                               .withOutput ("Output", Set::stereo(), true);
    const Case cases[] {
        { "stereo effect", effectBuses(), stereoOnly, true, 2, 2, -1 },
        { "mono-only effect", effectBuses (Set::mono()), monoOnly, true, 1, 1, -1 },
        { "side-chain, stereo key", sideChainBuses, sideChainAny, true, 2, 2, 2 },
        { "side-chain, mono key only", sideChainBuses, sideChainMono, true, 2, 2, 1 },
        { "four inputs to stereo", quadBuses, quad, true, 4, 2, -1 },
        { "accepts nothing: keeps its own", effectBuses (Set::create5point1()), nothing, false, 6, 6, -1 },
    };
    for (const auto& c : cases)
    {
        auto probe = std::make_shared<FakePluginProbe>();
        FakePluginSpec spec = fakeEffect ("E", 0, 1);
        spec.buses = c.buses;
        spec.accepts = c.accepts;
        auto plugin = makeFake (spec, probe);
        EXPECT_EQ (CorvaneCreatorProcessingSlot::negotiateBusLayout (*plugin), c.accepted) << c.what;
        const auto layout = plugin->getBusesLayout();
        EXPECT_EQ (layout.getMainInputChannels(), c.mainIn) << c.what;
        EXPECT_EQ (layout.getMainOutputChannels(), c.mainOut) << c.what;
        if (c.sideIn >= 0)
        {
            ASSERT_EQ (layout.inputBuses.size(), 2) << c.what;
            EXPECT_EQ (layout.inputBuses[1].size(), c.sideIn) << c.what;
        }
    }
}

// The processing thread runs the rack without a pause while the message thread fills,
// replaces, bypasses and clears slots: no plug-in is reset, released or destroyed while
// it is inside processBlock, none is processed by two threads at once, and every one is
// destroyed on the message thread.
TEST (AudioEngineProcessingRackThreaded, SlotsChangeWhileTheProcessingThreadRuns)
{
    CorvaneCreatorProcessingRack rack;
    auto probe = std::make_shared<FakePluginProbe>();
    juce::AudioBuffer<float> buffer (2, 128);
    audio_thread_allocation_check::AudioThreadRunner audio ([&]
                                                            { buffer.clear(); rack.process (buffer, 128); });

    int made = 0;
    for (int round = 0; round < 200; ++round)
    {
        const int slot = round % CorvaneCreatorProcessingRack::numSlots;
        rack.setSlotPlugin (slot, makeFake (fakeEffect ("E", 0.5f, 1.0f), probe), "id", 48000.0, 128);
        ++made;
        rack.setSlotBypassed ((slot + 3) % 8, (round & 1) != 0);
        if (round % 5 == 0)
            rack.setSlotPlugin ((slot + 1) % 8, nullptr, {}, 48000.0, 128);
        if (round % 20 == 0)
        {
            ASSERT_TRUE (audio.waitForBlocks (2));
        }
    }
    ASSERT_TRUE (audio.waitForBlocks (5));
    audio.stop();
    rack.clearAllSlots();

    EXPECT_EQ (probe->violations.load(), 0);
    EXPECT_EQ (probe->concurrentProcessCalls.load(), 0);
    EXPECT_EQ (probe->destroyed.load(), made);
    EXPECT_EQ (probe->destroyedOn, std::this_thread::get_id());
    EXPECT_GT (probe->processCalls.load(), 0);
    EXPECT_EQ (rack.getNumRetiredWaiting(), 0);
}

// A processing thread stuck inside a plug-in: removing that plug-in gives up waiting
// after the limit, keeps it alive in the retired list, and frees it on the message
// thread once the block has ended.
TEST (AudioEngineProcessingRackThreaded, APluginRemovedDuringAStuckBlockIsFreedLaterOnTheMessageThread)
{
    CorvaneCreatorProcessingRack rack;
    auto probe = std::make_shared<FakePluginProbe>();
    rack.setSlotPlugin (0, makeFake (fakeEffect ("Stuck", 0.0f, 1.0f), probe), "id", 48000.0, 64);

    probe->holdInProcess.store (true);
    juce::AudioBuffer<float> buffer (2, 64);
    std::thread processing ([&]
                            { rack.process (buffer, 64); });
    if (! thread_waits::spinUntil ([&]
                                   { return probe->heldInProcess.load(); }))
    {
        probe->holdInProcess.store (false);
        processing.join();
        FAIL() << "the block never reached the plug-in";
    }

    const auto started = juce::Time::getMillisecondCounterHiRes();
    rack.setSlotPlugin (0, nullptr, {}, 48000.0, 64);
    const auto waited = juce::Time::getMillisecondCounterHiRes() - started;
    EXPECT_GE (waited, CorvaneCreatorProcessingRack::releaseWaitMs);
    EXPECT_EQ (probe->destroyed.load(), 0);
    EXPECT_EQ (rack.getNumRetiredWaiting(), 1);
    EXPECT_EQ (rack.releaseRetiredPlugins(), 1); // still inside the block

    probe->holdInProcess.store (false);
    processing.join();
    EXPECT_EQ (rack.releaseRetiredPlugins(), 0);
    EXPECT_EQ (probe->destroyed.load(), 1);
    EXPECT_EQ (probe->destroyedOn, std::this_thread::get_id());
    EXPECT_EQ (probe->violations.load(), 0);
}
