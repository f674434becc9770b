// The engine's hosted instrument and effect rack: install and removal, the render state
// the audio thread reads, the live render step of the callback, notes played from the
// user interface, and the plug-ins' part in device start, device stop and shutdown.

#include "audio/AudioEngine.h"
#include "audio/CorvaneHostedInstrumentPluginSupport.h"
#include "model/SampleMapFieldLimits.h"

#include <cmath>

namespace
{
// A rate of zero or below, as before a device has reported one, becomes 44100, so plug-ins are not
// prepared at an unusable rate.
double playbackRate (double rate) { return rate > 0.0 ? rate : 44100.0; }
int playbackBlock (int block) { return block >= 1 ? block : 512; }
} // namespace

//==============================================================================
void AudioEngine::publishHostedInstrumentRenderState()
{
    const juce::ScopedLock scope (hostedInstrumentLock); // callers hold it already; recursive

    // Built afresh on each call: the audio thread may be reading the published object without this
    // lock, so that one is never edited in place.
    auto next = std::make_shared<HostedInstrumentRenderState>();
    next->instance = hostedInstrument;
    // The larger of the two counts, since processBlock reads its input from and writes its output
    // to the same buffer. A plug-in with 0 inputs and 1 output still gets 2 channels.
    if (hostedInstrument != nullptr)
        next->channels = juce::jlimit (2, maxHostedInstrumentChannels,
                                       juce::jmax (hostedInstrument->getTotalNumInputChannels(),
                                                   hostedInstrument->getTotalNumOutputChannels()));
    next->live = liveHostedInstrument.load();

    // Only a raw pointer goes to the audio thread. Ownership moves to hostedRenderState below, and
    // the replaced state stays alive in the retired list.
    publishedHostedRenderState.store (next.get());
    hostedInstrumentPublished.store (hostedInstrument != nullptr);
    // Taken after the store: a block that starts later reads the new state.
    const auto mark = callbackFence.mark();

    std::shared_ptr<const HostedInstrumentRenderState> previous = std::move (next);
    // After the swap hostedRenderState owns the new state and previous the old one, which is null
    // on the first publication, so nothing is retired then.
    std::swap (previous, hostedRenderState);
    if (previous != nullptr)
        retiredHosted.add (mark, { std::move (previous), nullptr });
}

// The caller must hold hostedInstrumentLock, because hostedInstrument is tested and moved here
// before the publication takes the lock itself.
void AudioEngine::takeOutHostedInstrument()
{
    if (hostedInstrument == nullptr)
        return;

    auto removed = std::move (hostedInstrument);
    hostedInstrument.reset();
    publishHostedInstrumentRenderState();
    // Taken after the publication: once it has passed, no block can still be inside
    // the removed instrument.
    retiredHosted.add (callbackFence.mark(), { nullptr, std::move (removed) });
}

void AudioEngine::installHostedInstrument (std::unique_ptr<juce::AudioPluginInstance> instance,
                                           const juce::String& savedStateBase64, const juce::String& pluginName)
{
    if (instance == nullptr)
    {
        clearHostedInstrument();
        return;
    }

    // Restored before the lock is taken, so a slow state load does not hold up other users of the
    // lock or silence the current instrument.
    CorvaneHostedInstrumentPluginSupport::applyPluginStateFromBase64 (
        *instance, savedStateBase64, CorvaneHostedInstrumentPluginSupport::hostedInstrumentLabel (pluginName), diagnostics);

    const double rate = playbackRate (currentSampleRate.load());
    const int block = playbackBlock (currentBlockSize.load());
    {
        const juce::ScopedLock scope (hostedInstrumentLock);
        hostedMidiQueue.clear();
        takeOutHostedInstrument();

        hostedInstrument = std::shared_ptr<juce::AudioPluginInstance> (std::move (instance));
        CorvaneHostedInstrumentPluginSupport::prepareForPlayback (*hostedInstrument, rate, block);
        // Cleared a second time because the note functions queue without taking this lock, so a
        // note may have arrived while the plug-in was being prepared.
        hostedMidiQueue.clear();
        // Published only after preparation, so the audio thread cannot reach an instrument that is
        // not ready to process.
        publishHostedInstrumentRenderState();
    }
    // Called once the lock is released, so that others can take it while this thread waits for the
    // audio thread.
    waitAndReleaseRetiredHosted();
}

void AudioEngine::clearHostedInstrument()
{
    {
        const juce::ScopedLock scope (hostedInstrumentLock);
        hostedMidiQueue.clear();
        takeOutHostedInstrument();
    }
    waitAndReleaseRetiredHosted();
}

// The returned pointer keeps the object alive after a removal, but its resources are released all
// the same when the retired entry is freed.
std::shared_ptr<juce::AudioPluginInstance> AudioEngine::getHostedInstrument() const
{
    const juce::ScopedLock scope (hostedInstrumentLock);
    return hostedInstrument;
}

std::shared_ptr<const AudioEngine::HostedInstrumentRenderState> AudioEngine::getHostedRenderState() const
{
    const juce::ScopedLock scope (hostedInstrumentLock);
    return hostedRenderState;
}

// Outside the list's lock, on this thread: the audio thread has left every block that
// could have been inside these instruments.
void AudioEngine::freeRetiredHostedObjects (RetiredHostedObjects& entry)
{
    // An entry holds either a replaced state or a removed instrument, the other being null. A
    // state also shares ownership of its instrument.
    entry.state.reset();
    if (entry.removedInstrument != nullptr)
    {
        // The arrow calls reset the plug-in itself; the dot call at the end drops this owner's
        // pointer.
        entry.removedInstrument->reset();
        entry.removedInstrument->releaseResources();
        entry.removedInstrument.reset();
    }
}

void AudioEngine::waitAndReleaseRetiredHosted()
{
    retiredHosted.waitAndRelease (hostedReleaseWaitMs, freeRetiredHostedObjects);
}

int AudioEngine::releaseRetiredHostedInstruments()
{
    return retiredHosted.releasePassed (freeRetiredHostedObjects);
}

int AudioEngine::getNumRetiredHostedWaiting() const
{
    return retiredHosted.size();
}

//==============================================================================
void AudioEngine::triggerHostedInstrumentNote (int note, int velocity)
{
    note = sample_map_limits::note.clamp (note);
    // Clamped before the cast to uint8 below, which alone would turn 300 into 44.
    velocity = sample_map_limits::noteOnVelocity.clamp (velocity);
    if (! hasHostedInstrument())
        return;

    if (callbacks.noteOn != nullptr)
    {
        // The posted call runs later, when the engine may be gone or its callbacks cleared, so
        // both are tested again there.
        juce::WeakReference<AudioEngine> self (this);
        juce::MessageManager::callAsync ([self, note, velocity]
                                         {
                                             if (self != nullptr && self->callbacks.noteOn != nullptr)
                                                 self->callbacks.noteOn (note, velocity); });
    }
    // Queued directly, so the note sounds whether or not the owner set a callback.
    hostedMidiQueue.enqueue (juce::MidiMessage::noteOn (1, note, (juce::uint8) velocity), 0);
}

void AudioEngine::releaseHostedInstrumentNote (int note)
{
    // The same clamp as for the note-on, so an out-of-range key releases the note it started.
    note = sample_map_limits::note.clamp (note);
    if (! hasHostedInstrument())
        return;

    if (callbacks.noteOff != nullptr)
    {
        juce::WeakReference<AudioEngine> self (this);
        juce::MessageManager::callAsync ([self, note]
                                         {
                                             if (self != nullptr && self->callbacks.noteOff != nullptr)
                                                 self->callbacks.noteOff (note); });
    }
    hostedMidiQueue.enqueue (juce::MidiMessage::noteOff (1, note, (juce::uint8) 0), 0);
}

//==============================================================================
void AudioEngine::shapeCreatorInputBuffer (const creator_input::Routing* routing, int numSamples) noexcept
{
    if (routing == nullptr || routing->routes.empty() || numSamples < 1 || numSamples > creatorInputCapacitySamples)
        return;
    const int routeCount = (int) routing->routes.size();
    // Checked first because jlimit below needs its lower bound, the route count, to be no greater
    // than its upper.
    if (routeCount > creatorInputCapacityChannels)
        return;

    // Within the allocation made at device start: nothing is allocated here.
    const int width = juce::jlimit (routeCount, creatorInputCapacityChannels, processingRack.getRequiredChannels());
    creatorInputBuffer.setSize (width, numSamples, false, false, true);
}

void AudioEngine::renderLiveHostedInstrument (float* const* outputs, int numOutputs, int numSamples) noexcept
{
    // Loaded once, so instance, channel count and live flag agree for the whole block.
    const auto* state = publishedHostedRenderState.load();
    if (state == nullptr || state->instance == nullptr || ! state->live)
        return;
    // A block longer than the scratch capacity is skipped whole, since growing the buffer would
    // allocate on the audio thread.
    if (numSamples < 1 || numSamples > hostedScratchCapacitySamples)
        return;

    hostedMidiBuffer.clear();
    hostedMidiQueue.takeInto (hostedMidiBuffer, numSamples);

    // As wide as the instrument, or as the rack's widest effect; within the allocation
    // made at device start, so nothing is allocated here.
    const int width = juce::jlimit (state->channels, maxHostedInstrumentChannels, processingRack.getRequiredChannels());
    hostedScratchBuffer.setSize (width, numSamples, false, false, true);
    // Reshaping leaves old samples behind, which the plug-in would take as its input.
    hostedScratchBuffer.clear();

    state->instance->processBlock (hostedScratchBuffer, hostedMidiBuffer);
    processingRack.process (hostedScratchBuffer, numSamples);

    const float gain = creatorInputGain.load();
    // A gain within 0.0001 of 1 skips the multiplication. Channels added only for the rack stay
    // unscaled, as they are neither metered nor sent out.
    if (std::abs (gain - 1.0f) > 0.0001f)
        for (int channel = 0; channel < state->channels; ++channel)
            hostedScratchBuffer.applyGain (channel, 0, numSamples, gain);

    inputPeakMeter.channelCount.store (juce::jlimit (0, 2, state->channels));
    inputPeakMeter.updateFromBuffer (hostedScratchBuffer, numSamples, state->channels);

    // Added to what the outputs already hold. With 4 instrument channels and 2 outputs, the last
    // two are dropped, not mixed down.
    for (int channel = 0; channel < juce::jmin (state->channels, numOutputs); ++channel)
        if (outputs[channel] != nullptr)
            juce::FloatVectorOperations::add (outputs[channel], hostedScratchBuffer.getReadPointer (channel), numSamples);
}

//==============================================================================
void AudioEngine::sizeHostedBuffersForDeviceStart (int blockSize)
{
    // Memory only grows; the audio thread reshapes these within what is allocated here.
    hostedScratchBuffer.setSize (maxHostedInstrumentChannels, blockSize, false, false, true);
    hostedScratchBuffer.clear();
    // The limit the render step checks. It follows the current block size even where an earlier,
    // larger allocation remains.
    hostedScratchCapacitySamples = blockSize;
    creatorInputCapacityChannels = maxCreatorInputChannels;
    creatorInputCapacitySamples = blockSize;
    // Reserved for a full queue, so moving its events into this buffer during a block needs no
    // allocation.
    hostedMidiBuffer.ensureSize ((size_t) CorvaneHostedInstrumentMidiQueue::bytesNeededForAFullQueue());
    hostedMidiBuffer.clear();
    hostedMidiQueue.clear();
}

void AudioEngine::prepareHostedPluginsForDeviceStart (double sampleRate, int blockSize)
{
    const double rate = playbackRate (sampleRate);
    const int block = playbackBlock (blockSize);
    {
        const juce::ScopedLock scope (hostedInstrumentLock);
        if (hostedInstrument != nullptr)
        {
            CorvaneHostedInstrumentPluginSupport::prepareForPlayback (*hostedInstrument, rate, block);
            hostedMidiQueue.clear();
        }
        // Runs without an instrument too, so that the audio thread has a state with the current
        // live flag.
        publishHostedInstrumentRenderState();
        processingRack.prepareAllForPlayback (rate, block);
    }
    releaseRetiredHostedInstruments();
}

// The instrument stays installed and published; only its resources go, so it must be prepared
// again before it next renders.
void AudioEngine::releaseHostedPluginsForDeviceStop()
{
    {
        const juce::ScopedLock scope (hostedInstrumentLock);
        hostedMidiQueue.clear();
        if (hostedInstrument != nullptr)
        {
            hostedInstrument->reset();
            hostedInstrument->releaseResources();
        }
        publishHostedInstrumentRenderState();
        processingRack.resetAndReleaseAll();
    }
    releaseRetiredHostedInstruments();
}

void AudioEngine::shutdownHostedPlugins()
{
    forwardMidiToHostedInstrument.store (false);
    // Lowered before the removal, so the state published when an instrument is taken out already
    // carries live as false.
    liveHostedInstrument.store (false);
    clearHostedInstrument();
    {
        const juce::ScopedLock scope (hostedInstrumentLock);
        processingRack.clearAllSlots();
    }
    releaseRetiredHostedInstruments();
}
