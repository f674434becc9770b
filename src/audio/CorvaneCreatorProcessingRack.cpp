#include "audio/CorvaneCreatorProcessingRack.h"

namespace
{
// Room for the MIDI a plug-in writes back into its buffer during one block.
constexpr int reservedMidiBytes = 8192;
} // namespace

CorvaneCreatorProcessingRack::CorvaneCreatorProcessingRack()
{
    midiScratch.ensureSize (reservedMidiBytes);
    const juce::ScopedLock scope (lock);
    publishChainState();
}

CorvaneCreatorProcessingRack::~CorvaneCreatorProcessingRack()
{
    publishedChain.store (nullptr);
    retired.clear();
}

juce::String CorvaneCreatorProcessingRack::setSlotPlugin (int index, std::unique_ptr<juce::AudioPluginInstance> instance,
                                                          const juce::String& identifier, double sampleRate, int blockSize)
{
    if (! juce::isPositiveAndBelow (index, numSlots))
        return "Invalid Creator processing slot index.";

    juce::String result;
    {
        const juce::ScopedLock scope (lock);
        auto& slot = slots[(size_t) index];
        slot.pluginId = identifier;
        slot.pluginName = {};
        // The plug-in this replaces stays in the published snapshot until it is retired.
        slot.plugin = std::shared_ptr<juce::AudioPluginInstance> (std::move (instance));
        if (slot.plugin != nullptr)
        {
            slot.pluginName = slot.plugin->getName();
            result = slot.prepareForPlayback (sampleRate, blockSize);
        }
        publishChainState();
    }

    retired.waitAndRelease (releaseWaitMs);
    return result;
}

void CorvaneCreatorProcessingRack::setSlotBypassed (int index, bool bypassed)
{
    if (! juce::isPositiveAndBelow (index, numSlots))
        return;

    {
        const juce::ScopedLock scope (lock);
        slots[(size_t) index].bypassed = bypassed;
        publishChainState();
    }
    releaseRetiredPlugins();
}

void CorvaneCreatorProcessingRack::publishChainState()
{
    const juce::ScopedLock scope (lock); // callers hold it already; recursive
    auto next = std::make_shared<const State> (State::fromSlots (slots));
    requiredChannels.store (next->requiredChannels);
    publishedChain.store (next.get());
    // Taken after the store: a block that starts later reads the new snapshot.
    const auto mark = fence.mark();
    std::swap (next, chainState);
    if (next != nullptr)
        retired.add (mark, std::move (next));
}

void CorvaneCreatorProcessingRack::process (juce::AudioBuffer<float>& buffer, int numSamples) const noexcept
{
    const CorvaneAudioBlockFence::BlockScope block (fence);
    const auto* state = publishedChain.load();
    const int samples = juce::jmin (numSamples, buffer.getNumSamples());
    if (state == nullptr || samples < 1 || buffer.getNumChannels() < 1)
        return;

    if (samples == buffer.getNumSamples())
    {
        CorvaneCreatorProcessingChain::process (*state, buffer, midiScratch);
        return;
    }

    // A shorter block runs on a view only as wide as the widest running plug-in, so each
    // still gets at least its own channels (the larger of its inputs and outputs), and a
    // view below 32 channels keeps its channel list in its own storage.
    if (state->requiredChannels < 1)
        return;
    const int channels = juce::jmin (buffer.getNumChannels(), state->requiredChannels);
    juce::AudioBuffer<float> view (buffer.getArrayOfWritePointers(), channels, samples);
    CorvaneCreatorProcessingChain::process (*state, view, midiScratch);
}

int CorvaneCreatorProcessingRack::getActiveLatencySamples() const
{
    const juce::ScopedLock scope (lock);
    int sum = 0;
    for (const auto& slot : slots)
        if (slot.plugin != nullptr && ! slot.bypassed)
            sum += juce::jmax (0, slot.plugin->getLatencySamples());
    return sum;
}

void CorvaneCreatorProcessingRack::resetAllForOfflineRender()
{
    const juce::ScopedLock scope (lock);
    for (auto& slot : slots)
        if (slot.plugin != nullptr)
            slot.plugin->reset();
}

std::vector<std::shared_ptr<juce::AudioPluginInstance>> CorvaneCreatorProcessingRack::collectInstancesForOfflineMode() const
{
    const juce::ScopedLock scope (lock);
    std::vector<std::shared_ptr<juce::AudioPluginInstance>> instances;
    for (const auto& slot : slots)
        if (slot.plugin != nullptr)
            instances.push_back (slot.plugin);
    return instances;
}

void CorvaneCreatorProcessingRack::prepareAllForPlayback (double sampleRate, int blockSize)
{
    {
        const juce::ScopedLock scope (lock);
        for (auto& slot : slots)
            if (slot.plugin != nullptr)
                slot.prepareForPlayback (sampleRate, blockSize);
        publishChainState();
    }
    releaseRetiredPlugins();
}

void CorvaneCreatorProcessingRack::resetAndReleaseAll()
{
    {
        const juce::ScopedLock scope (lock);
        for (auto& slot : slots)
        {
            if (slot.plugin != nullptr)
            {
                slot.plugin->reset();
                slot.plugin->releaseResources();
            }
        }
        publishChainState();
    }
    releaseRetiredPlugins();
}

void CorvaneCreatorProcessingRack::clearAllSlots()
{
    {
        const juce::ScopedLock scope (lock);
        for (auto& slot : slots)
        {
            if (slot.plugin != nullptr)
            {
                slot.plugin->reset();
                slot.plugin->releaseResources();
            }
            // The retired snapshot holds the plug-in until it is freed.
            slot = {};
        }
        publishChainState();
    }
    retired.waitAndRelease (releaseWaitMs);
}

int CorvaneCreatorProcessingRack::releaseRetiredPlugins()
{
    // The snapshots (and any plug-in only they still held) are freed outside the list's
    // lock, on this thread.
    return retired.releasePassed();
}

int CorvaneCreatorProcessingRack::getNumRetiredWaiting() const
{
    return retired.size();
}

CorvaneCreatorProcessingSlot CorvaneCreatorProcessingRack::getSlot (int index) const
{
    if (! juce::isPositiveAndBelow (index, numSlots))
        return {};
    const juce::ScopedLock scope (lock);
    return slots[(size_t) index];
}
