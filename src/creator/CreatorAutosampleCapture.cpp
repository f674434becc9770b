// The capture of one cell of the Creator's plan on its source: the hosted instrument
// rendered offline, or a MIDI output played and the Creator input recorded.

#include "audio/AudioEngine.h"
#include "creator/CreatorCaptureFiles.h"

#include <cmath>

namespace corvane::creator
{
namespace
{
using CreatorReleaseCapture = realtime_capture::CreatorReleaseCapture;

void clearResult (CreatorReleaseCapture& result)
{
    result.sustain.setSize (0, 0);
    result.release.setSize (0, 0);
    result.sampleRate = 0.0;
}

// The threshold under which a frame counts as quiet: the dB value clamped to -120..0;
// at -100 dB and below only exact silence is quiet.
float quietThreshold (double releaseThresholdDb)
{
    const auto db = (float) juce::jlimit (-120.0, 0.0, std::isfinite (releaseThresholdDb) ? releaseThresholdDb : -120.0);
    return db > -100.0f ? std::pow (10.0f, db * 0.05f) : 0.0f;
}

// Where the kept part of an offline render starts and ends, in frames of the render.
struct OfflineCut
{
    int start = 0;
    int end = 1;
    int split = 1; // from start: where the release begins (release capture only)
};

// The largest absolute sample of the frame over every channel of the render.
float framePeak (const juce::AudioBuffer<float>& rendered, int frame)
{
    float peak = 0.0f;
    for (int channel = 0; channel < rendered.getNumChannels(); ++channel)
        peak = juce::jmax (peak, std::abs (rendered.getSample (channel, frame)));
    return peak;
}

// The plug-ins delay their sound by the plan's latency, so the cut follows the sound:
// it starts at the note-on's sound, the release at the note-off's sound, and the end
// scan runs from there.
OfflineCut findOfflineCut (const juce::AudioBuffer<float>& rendered, const CorvaneHostedInstrumentRenderPlan& plan,
                           bool captureRelease, float threshold)
{
    const int frames = rendered.getNumSamples();
    const int latency = juce::jmax (0, plan.latencyFrames);
    const int soundOn = plan.noteOnFrame + latency;
    const int soundOff = plan.noteOffFrame + latency;

    OfflineCut cut;
    cut.start = juce::jlimit (0, juce::jmax (0, frames - 1), soundOn);

    int end = 0;
    if (plan.tailCaptured)
    {
        const int runLength = juce::jmax (1, (int) std::ceil (0.05 * plan.sampleRate));
        const int scanFrom = juce::jlimit (0, juce::jmax (0, frames - 1), soundOff);
        end = frames;
        int quiet = 0;
        for (int frame = scanFrom; frame < frames; ++frame)
        {
            quiet = framePeak (rendered, frame) <= threshold ? quiet + 1 : 0;
            if (quiet >= runLength)
            {
                end = juce::jmax (frame - runLength + 1, soundOff + 1);
                break;
            }
        }
        if (captureRelease)
            end = juce::jlimit (cut.start + 1, juce::jmax (cut.start + 1, frames), end);
    }
    else
    {
        end = juce::jmin (soundOff, frames);
        if (end <= cut.start)
            end = cut.start + 1;
    }

    cut.end = juce::jmax (cut.start + 1, end);
    cut.split = juce::jlimit (1, cut.end - cut.start, soundOff - cut.start);
    return cut;
}

// Steps after the render, under the engine's locks: cut, split, channel layout, meter.
void takeOfflineResult (AudioEngine& engine, const juce::AudioBuffer<float>& rendered, const CorvaneHostedInstrumentRenderPlan& plan,
                        bool captureRelease, float threshold, int renderChannelCount, CreatorReleaseCapture& result)
{
    const auto cut = findOfflineCut (rendered, plan, captureRelease, threshold);

    {
        juce::AudioBuffer<float> copy;
        AudioEngine::copyBufferRange (rendered, cut.start, cut.end - cut.start, copy);

        if (captureRelease)
            AudioEngine::splitCreatorReleaseCapture (copy, cut.split, result.sustain, result.release);
        else
            result.sustain = std::move (copy);
    }

    AudioEngine::normaliseRenderedBufferChannelLayout (result.sustain, renderChannelCount);
    if (captureRelease)
        AudioEngine::normaliseRenderedBufferChannelLayout (result.release, renderChannelCount);
    result.sampleRate = plan.sampleRate;

    auto& meter = engine.getCreatorInputPeakMeter();
    meter.channelCount.store (juce::jlimit (0, 2, result.sustain.getNumChannels()));
    meter.updateFromBuffer (result.sustain, result.sustain.getNumSamples());
}

bool renderOffline (AudioEngine& engine, int renderChannelCount, const PlanSettings& settings, bool captureRelease,
                    double noteLengthSeconds, const CaptureCell& cell, CreatorReleaseCapture& result, juce::String& error,
                    const CorvaneCreatorAutosampleController::ShouldCancel& shouldCancel)
{
    const float threshold = quietThreshold (settings.releaseThresholdDb);

    AudioEngine::HostedInstrumentOfflineCapture capture;
    capture.note = cell.rootKey;
    capture.velocity = juce::jlimit (1, 127, cell.highVelocity);
    capture.noteLengthSeconds = noteLengthSeconds;
    capture.captureRelease = captureRelease;
    capture.shouldCancel = shouldCancel;
    capture.onRendered = [&] (const juce::AudioBuffer<float>& rendered, const CorvaneHostedInstrumentRenderPlan& plan)
    { takeOfflineResult (engine, rendered, plan, captureRelease, threshold, renderChannelCount, result); };

    juce::AudioBuffer<float> rendered;
    CorvaneHostedInstrumentRenderPlan plan;
    if (! engine.renderHostedInstrumentOfflineCapture (capture, rendered, plan, error))
    {
        clearResult (result);
        return false;
    }

    error.clear();
    return true;
}

bool captureOnline (AudioEngine& engine, const juce::String& midiOutputId, const juce::String& audioInputId, int midiChannel,
                    const PlanSettings& settings, bool captureRelease, double noteLengthSeconds, const CaptureCell& cell,
                    CreatorReleaseCapture& result, juce::String& error,
                    const CorvaneCreatorAutosampleController::ShouldCancel& shouldCancel)
{
    if (midiOutputId.isEmpty())
    {
        error = "No MIDI output is selected.";
        return false;
    }

    AudioEngine::RealtimeCaptureRenderPlan plan;
    if (! engine.buildRealtimeCaptureRenderPlan (audioInputId, noteLengthSeconds, settings.releaseThresholdDb, captureRelease,
                                                 plan, error))
        return false;

    // Closes the MIDI output and lets go of the state on every path out.
    AudioEngine::RealtimeCaptureExecutionContext context;
    context.clock = &engine.getCaptureClock();
    if (! engine.beginRealtimeCaptureExecution (midiOutputId, plan, cell.rootKey, midiChannel, context, error))
        return false;
    context.shouldCancel = shouldCancel;

    engine.performRealtimeCaptureExecution (context, plan.noteOffFrame, juce::jlimit (1, 127, cell.highVelocity), error);

    // The callback plays the note-off on a recorded frame: the release starts there.
    // Without it (a cancel or a time-out, which fail below) the planned frame stands.
    const int recordedNoteOff = context.state != nullptr ? context.state->noteOffFrame.load() : -1;
    const int split = recordedNoteOff >= 1 ? juce::jmin (recordedNoteOff, plan.totalFrames) : plan.noteOffFrame;

    juce::AudioBuffer<float> recording;
    double rate = 0.0;
    if (! engine.finaliseRealtimeCaptureResult (context.state, plan.totalFrames, plan.sampleRate, recording, rate, error,
                                                captureRelease ? split + 1 : 0))
        return false;

    if (captureRelease)
        AudioEngine::splitCreatorReleaseCapture (recording, split, result.sustain, result.release);
    else
        result.sustain = std::move (recording);
    result.sampleRate = rate;
    error.clear();
    return true;
}
} // namespace

bool CorvaneCreatorAutosampleController::renderCapture (AudioEngine& engine, int sourceMode, const juce::String& midiOutputId,
                                                        const juce::String& audioInputId, int midiChannel, int renderChannelCount,
                                                        const PlanSettings& settings, bool captureRelease, double noteLengthSeconds,
                                                        const CaptureCell& cell, realtime_capture::CreatorReleaseCapture& result,
                                                        juce::String& error, const ShouldCancel& shouldCancel)
{
    bool captured = false;
    if (juce::jlimit (offlineSource, onlineSource, sourceMode) == onlineSource)
        captured = captureOnline (engine, midiOutputId, audioInputId, midiChannel, settings, captureRelease, noteLengthSeconds, cell,
                                  result, error, shouldCancel);
    else
        captured = renderOffline (engine, renderChannelCount, settings, captureRelease, noteLengthSeconds, cell, result, error,
                                  shouldCancel);

    if (! captured)
    {
        clearResult (result);
        if (error.isEmpty())
            error = "The capture failed.";
    }
    return captured;
}
} // namespace corvane::creator
