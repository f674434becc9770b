// The engine's offline render of the hosted instrument: one capture under the device
// manager's audio-callback lock and the instrument lock, with the effect rack on every
// block and the plug-ins reset and flushed around it.

#include "audio/AudioEngine.h"
#include "audio/CorvaneHostedInstrumentOfflineRenderMode.h"
#include "audio/CorvaneHostedInstrumentPluginSupport.h"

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
    input.keptChannels = offlineCaptureKeptChannels;
    return input;
}

CorvaneHostedInstrumentOfflineRenderer::PerBlock AudioEngine::makeOfflineRenderPerBlock()
{
    // Read once for the capture. Only the kept channels reach anyone, so only they are scaled.
    const auto gain = creatorInputGain.load();
    const bool scaled = ! isUnityGain (gain);

    return [this, gain, scaled] (juce::AudioBuffer<float>& block, int numSamples)
    {
        processingRack.process (block, numSamples);
        if (scaled)
            for (int channel = 0; channel < juce::jmin (block.getNumChannels(), offlineCaptureKeptChannels); ++channel)
                block.applyGain (channel, 0, numSamples, gain);
    };
}

bool AudioEngine::renderHostedInstrumentOfflineIntoBuffer (juce::AudioPluginInstance& instrument,
                                                           const CorvaneHostedInstrumentRenderPlan& plan, int note, int velocity,
                                                           juce::AudioBuffer<float>& out, juce::String& error,
                                                           const CorvaneHostedInstrumentOfflineRenderer::ShouldCancel& shouldCancel)
{
    const int keptChannels = juce::jmin (juce::jmax (1, plan.channels), offlineCaptureKeptChannels);

    // Checked before anything is allocated: a plan made elsewhere may be larger than
    // the plan builder allows.
    if (auto sizeError = CorvaneHostedInstrumentRenderPlan::checkRenderBufferSize (keptChannels, plan.totalFrames, plan.sampleRate);
        sizeError.isNotEmpty())
    {
        error = sizeError;
        return false;
    }

    // The plug-ins render every block in the plan's width (they need all their
    // channels), but only the first two channels are kept for the whole capture: the
    // Creator makes its mono or stereo result from those, and an instrument with many
    // outputs would otherwise hold all of them for the whole note and tail. A buffer
    // the caller reuses keeps its memory, so consecutive captures of a run do not
    // fault in and zero fresh pages for every note.
    try
    {
        out.setSize (keptChannels, plan.totalFrames, false, false, true);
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

    if (! CorvaneHostedInstrumentOfflineRenderer::renderIntoBuffer (instrument, plan, note, velocity, out, makeOfflineRenderPerBlock(),
                                                                    shouldCancel))
    {
        error = CorvaneHostedInstrumentOfflineRenderer::cancelledMessage;
        return false;
    }

    error.clear();
    return true;
}

bool AudioEngine::renderHostedInstrumentOfflineIntoKeeper (juce::AudioPluginInstance& instrument,
                                                           const CorvaneHostedInstrumentRenderPlan& plan, int note, int velocity,
                                                           CorvaneHostedInstrumentOfflineRenderer::Keeper& keeper, juce::String& error,
                                                           const CorvaneHostedInstrumentOfflineRenderer::ShouldCancel& shouldCancel)
{
    instrument.reset();
    processingRack.resetAllForOfflineRender();

    if (! CorvaneHostedInstrumentOfflineRenderer::render (instrument, plan, note, velocity, keeper, makeOfflineRenderPerBlock(),
                                                          shouldCancel))
    {
        error = CorvaneHostedInstrumentOfflineRenderer::cancelledMessage;
        return false;
    }

    error.clear();
    return true;
}

void AudioEngine::flushHostedInstrumentResidualStateForOfflineRender (juce::AudioPluginInstance& instrument,
                                                                      const CorvaneHostedInstrumentRenderPlan& plan)
{
    CorvaneHostedInstrumentOfflineRenderer::flushResidualState (
        instrument, plan, [this] (juce::AudioBuffer<float>& block, int numSamples)
        { processingRack.process (block, numSamples); });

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

    out.setSize (0, 0, false, false, true);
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

    // The capture is written at the plan's rate. An instrument prepared at another rate
    // (loaded before the device opened, at the fallback rate) would play every note off
    // its pitch by the ratio of the two, so it is prepared again at the plan's rate and
    // block size first, whichever way it was loaded.
    if (instrument->getSampleRate() != plan.sampleRate || instrument->getBlockSize() < plan.blockSize)
    {
        if (diagnostics != nullptr)
            diagnostics ("[Audio] hosted instrument prepared again for the offline render | from rate="
                         + juce::String (instrument->getSampleRate()) + " | rate=" + juce::String (plan.sampleRate)
                         + " | block=" + juce::String (plan.blockSize));
        CorvaneHostedInstrumentPluginSupport::prepareForPlayback (*instrument, plan.sampleRate, plan.blockSize);
        hostedMidiQueue.clear();
    }

    const CorvaneHostedInstrumentOfflineRenderMode offlineMode (*instrument, processingRack.collectInstancesForOfflineMode());

    const bool rendered =
        (capture.onPlanned == nullptr || capture.onPlanned (plan, error))
        && (capture.keeper != nullptr
                ? renderHostedInstrumentOfflineIntoKeeper (*instrument, plan, capture.note, capture.velocity, *capture.keeper, error,
                                                           capture.shouldCancel)
                : renderHostedInstrumentOfflineIntoBuffer (*instrument, plan, capture.note, capture.velocity, out, error,
                                                           capture.shouldCancel));
    if (! rendered)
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
