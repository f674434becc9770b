// The engine's offline render of the hosted instrument: one capture under the device
// manager's audio-callback lock and the instrument lock, with the effect rack on every
// block and the plug-ins reset and flushed around it.

#include "audio/AudioEngine.h"
#include "audio/CorvaneHostedInstrumentOfflineRenderMode.h"

#include <cmath>
#include <new>

namespace
{
bool isUnityGain (float gain)
{
    return std::abs (gain - 1.0f) <= 0.0001f;
}
} // namespace

CorvaneHostedInstrumentRenderPlan::Input AudioEngine::makeOfflineRenderPlanInput (const juce::AudioPluginInstance& instrument,
                                                                                  double noteLengthSeconds,
                                                                                  bool captureRelease) const
{
    CorvaneHostedInstrumentRenderPlan::Input input;
    const auto rate = currentSampleRate.load();
    const auto block = currentBlockSize.load();
    input.sampleRate = rate > 0.0 ? rate : 44100.0;
    input.blockSize = block >= 1 ? block : 512;
    input.noteLengthSeconds = noteLengthSeconds;
    input.tailSeconds = offlineRenderTailSeconds;
    input.captureTail = captureRelease;
    input.extraLatencySamples = juce::jmax (0, instrument.getLatencySamples()) + processingRack.getActiveLatencySamples();
    input.channels = juce::jlimit (2, maxHostedInstrumentChannels,
                                   juce::jmax (instrument.getTotalNumInputChannels(), instrument.getTotalNumOutputChannels()));
    return input;
}

bool AudioEngine::renderHostedInstrumentOfflineIntoBuffer (juce::AudioPluginInstance& instrument,
                                                           const CorvaneHostedInstrumentRenderPlan& plan, int note, int velocity,
                                                           juce::AudioBuffer<float>& out, juce::String& error,
                                                           const CorvaneHostedInstrumentOfflineRenderer::ShouldCancel& shouldCancel)
{
    // Checked before anything is allocated: a plan made elsewhere may be larger than
    // the plan builder allows.
    if (auto sizeError = CorvaneHostedInstrumentRenderPlan::checkRenderBufferSize (plan.channels, plan.totalFrames, plan.sampleRate);
        sizeError.isNotEmpty())
    {
        error = sizeError;
        return false;
    }

    // The plug-ins render every block in the plan's width (they need all their
    // channels), but only the first two channels are kept for the whole capture: the
    // Creator makes its mono or stereo result from those, and an instrument with many
    // outputs would otherwise hold all of them for the whole note and tail.
    try
    {
        out.setSize (juce::jmin (juce::jmax (1, plan.channels), offlineCaptureKeptChannels), plan.totalFrames, false, false, false);
    }
    catch (const std::bad_alloc&)
    {
        out.setSize (0, 0);
        error = offlineRenderOutOfMemoryMessage;
        return false;
    }

    // Not cleared first: the render writes every frame of every kept channel (a
    // cancelled render's buffer is discarded), and a full pass over a large buffer costs
    // as much as several of the plug-in's blocks.
    instrument.reset();
    processingRack.resetAllForOfflineRender();

    const auto throughRack = [this] (juce::AudioBuffer<float>& block, int numSamples) { processingRack.process (block, numSamples); };

    if (! CorvaneHostedInstrumentOfflineRenderer::renderIntoBuffer (instrument, plan, note, velocity, out, throughRack, shouldCancel))
    {
        error = CorvaneHostedInstrumentOfflineRenderer::cancelledMessage;
        return false;
    }

    if (const auto gain = creatorInputGain.load(); ! isUnityGain (gain))
        out.applyGain (gain);

    error.clear();
    return true;
}

void AudioEngine::flushHostedInstrumentResidualStateForOfflineRender (juce::AudioPluginInstance& instrument,
                                                                     const CorvaneHostedInstrumentRenderPlan& plan)
{
    CorvaneHostedInstrumentOfflineRenderer::flushResidualState (
        instrument, plan, [this] (juce::AudioBuffer<float>& block, int numSamples) { processingRack.process (block, numSamples); });

    instrument.reset();
    processingRack.resetAllForOfflineRender();
    hostedMidiQueue.clear();
}

bool AudioEngine::renderHostedInstrumentOfflineCapture (const HostedInstrumentOfflineCapture& capture, juce::AudioBuffer<float>& out,
                                                        CorvaneHostedInstrumentRenderPlan& plan, juce::String& error)
{
    // Released in reverse: hostedInstrumentLock first, then the audio-callback lock.
    const juce::ScopedLock audioCallbackScope (deviceManager.getAudioCallbackLock());
    const juce::ScopedLock instrumentScope (hostedInstrumentLock);

    out.setSize (0, 0);
    const auto instrument = hostedInstrument; // kept alive for the capture

    if (instrument == nullptr)
    {
        error = noHostedInstrumentMessage;
        return false;
    }

    if (! CorvaneHostedInstrumentRenderPlan::build (makeOfflineRenderPlanInput (*instrument, capture.noteLengthSeconds,
                                                                                capture.captureRelease),
                                                    plan, error))
        return false;

    const CorvaneHostedInstrumentOfflineRenderMode offlineMode (*instrument, processingRack.collectInstancesForOfflineMode());

    if (! renderHostedInstrumentOfflineIntoBuffer (*instrument, plan, capture.note, capture.velocity, out, error,
                                                   capture.shouldCancel))
    {
        // Nothing of a cancelled or refused note may reach the next capture.
        out.setSize (0, 0);
        instrument->reset();
        processingRack.resetAllForOfflineRender();
        hostedMidiQueue.clear();
        return false;
    }

    if (capture.onRendered != nullptr)
        capture.onRendered (out, plan);

    flushHostedInstrumentResidualStateForOfflineRender (*instrument, plan);
    return true;
}
