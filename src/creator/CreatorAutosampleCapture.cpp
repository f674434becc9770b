// The capture of one cell of the Creator's plan on its source: the hosted instrument
// rendered offline, or a MIDI output played and the Creator input recorded.

#include "audio/AudioEngine.h"
#include "creator/CreatorCaptureFiles.h"

#include <cmath>
#include <new>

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

// The plug-ins delay their sound by the plan's latency, so the cut follows the sound:
// it starts at the note-on's sound, the release at the note-off's sound, and the end
// scan runs from there.
int soundOnFrame (const CorvaneHostedInstrumentRenderPlan& plan)
{
    return plan.noteOnFrame + juce::jmax (0, plan.latencyFrames);
}

int soundOffFrame (const CorvaneHostedInstrumentRenderPlan& plan)
{
    return plan.noteOffFrame + juce::jmax (0, plan.latencyFrames);
}

int cutStart (const CorvaneHostedInstrumentRenderPlan& plan)
{
    return juce::jlimit (0, juce::jmax (0, plan.totalFrames - 1), soundOnFrame (plan));
}

// The cut of a render of the plan. With a tail, scannedEnd is where the quiet run found
// from the note-off's sound puts the end (the render's end when none was found).
OfflineCut findOfflineCut (const CorvaneHostedInstrumentRenderPlan& plan, bool captureRelease, int scannedEnd)
{
    const int frames = plan.totalFrames;
    const int soundOff = soundOffFrame (plan);

    OfflineCut cut;
    cut.start = cutStart (plan);

    int end = 0;
    if (plan.tailCaptured)
    {
        end = scannedEnd;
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

// Takes the render of one offline capture straight into the result: the frames from
// the note-on's sound to the note-off's sound into the sustain, and the rest into the
// release (all of it into the sustain without release capture), in the first two
// channels of the render. On the way it looks for the end of the tail: the first run
// of 50 ms of quiet frames from the note-off's sound, the peak of a frame taken over
// the kept channels. Frames after that end are rendered but not kept. What is kept
// lands on its own frame of its part, so no range of the render is copied twice.
class OfflineSoundKeeper final : public CorvaneHostedInstrumentOfflineRenderer::Keeper
{
public:
    OfflineSoundKeeper (CreatorReleaseCapture& resultToFill, bool captureReleasePart, float quietThresholdLinear)
        : result (resultToFill), captureRelease (captureReleasePart), threshold (quietThresholdLinear)
    {
    }

    // Under the engine's locks, before the render: sizes the parts for the plan. False
    // with one sentence when the memory is not there.
    bool prepare (const CorvaneHostedInstrumentRenderPlan& plan, juce::String& error)
    {
        frames = plan.totalFrames;
        keptChannels = juce::jlimit (1, AudioEngine::offlineCaptureKeptChannels, plan.channels);
        tail = plan.tailCaptured;
        soundOff = soundOffFrame (plan);
        scanFrom = juce::jlimit (0, juce::jmax (0, frames - 1), soundOff);
        runLength = juce::jmax (1, (int) std::ceil (0.05 * plan.sampleRate));
        quiet = 0;
        scannedEnd = frames;
        ended = false;
        sustainPeaks[0] = sustainPeaks[1] = 0.0f;

        // The sustain part ends at the note-off's sound (where the cut splits with release
        // capture, or ends without a tail), or at the render's end when the tail is kept
        // in the sustain (its end scan decides how much).
        sustainStart = cutStart (plan);
        const bool tailInSustain = tail && ! captureRelease;
        sustainEnd = tailInSustain ? frames : sustainStart + juce::jlimit (1, frames - sustainStart, soundOff - sustainStart);
        releaseStart = sustainEnd;
        releaseEnd = captureRelease ? frames : releaseStart;

        try
        {
            // Every kept frame is written by the render: the parts are not cleared.
            result.sustain.setNotClear();
            result.sustain.setSize (keptChannels, sustainEnd - sustainStart, false, false, true);
            if (captureRelease)
            {
                result.release.setNotClear();
                result.release.setSize (keptChannels, releaseEnd - releaseStart, false, false, true);
            }
        }
        catch (const std::bad_alloc&)
        {
            clearResult (result);
            error = AudioEngine::offlineRenderOutOfMemoryMessage;
            return false;
        }
        return true;
    }

    int storageFor (int position, int blockFrames, float** channels, int numChannels) override
    {
        if (ended)
            return 0;

        auto* part = partHolding (position, blockFrames);
        if (part == nullptr)
            return 0;

        const int offset = position - (part == &result.sustain ? sustainStart : releaseStart);
        const int placed = juce::jmin (numChannels, part->getNumChannels());
        for (int channel = 0; channel < placed; ++channel)
            channels[channel] = part->getWritePointer (channel, offset);
        return placed;
    }

    void take (const juce::AudioBuffer<float>& block, int position, bool inPlace) override
    {
        if (! inPlace && ! ended)
        {
            copyInto (result.sustain, sustainStart, sustainEnd, block, position);
            copyInto (result.release, releaseStart, releaseEnd, block, position);
        }
        // The sustain part's peaks, while its frames are at hand.
        const int from = juce::jmax (sustainStart, position);
        const int to = juce::jmin (sustainEnd, position + block.getNumSamples());
        for (int channel = 0; channel < keptChannels && from < to; ++channel)
            sustainPeaks[channel] = juce::jmax (sustainPeaks[channel], block.getMagnitude (channel, from - position, to - from));
        if (tail && ! ended)
            scan (block, position);
    }

    // Under the engine's locks, after the render: the parts cut to the kept range.
    // Returns whether the sustain is its whole part in two channels as rendered, so
    // that sustainPeak holds its peaks.
    bool finish (const CorvaneHostedInstrumentRenderPlan& plan)
    {
        const auto cut = findOfflineCut (plan, captureRelease, scannedEnd);
        if (captureRelease)
        {
            jassert (cut.start + cut.split == releaseStart);
            shrink (result.sustain, cut.split);
            shrink (result.release, cut.end - cut.start - cut.split);
        }
        else
        {
            shrink (result.sustain, juce::jmin (cut.end, frames) - cut.start);
        }
        return keptChannels == 2 && result.sustain.getNumSamples() == sustainEnd - sustainStart;
    }

    // The largest absolute sample of a kept channel (0 or 1) over the sustain part.
    float sustainPeak (int channel) const { return sustainPeaks[channel]; }

private:
    // The part that holds all of [position, position + blockFrames), or null.
    juce::AudioBuffer<float>* partHolding (int position, int blockFrames)
    {
        if (sustainStart <= position && position + blockFrames <= sustainEnd)
            return &result.sustain;
        if (captureRelease && releaseStart <= position && position + blockFrames <= releaseEnd)
            return &result.release;
        return nullptr;
    }

    void copyInto (juce::AudioBuffer<float>& part, int partStart, int partEnd, const juce::AudioBuffer<float>& block, int position)
    {
        const int from = juce::jmax (partStart, position);
        const int to = juce::jmin (partEnd, position + block.getNumSamples());
        for (int channel = 0; channel < part.getNumChannels() && from < to; ++channel)
            part.copyFrom (channel, from - partStart, block, channel, from - position, to - from);
    }

    void scan (const juce::AudioBuffer<float>& block, int position)
    {
        for (int frame = juce::jmax (position, scanFrom); frame < position + block.getNumSamples(); ++frame)
        {
            float peak = 0.0f;
            for (int channel = 0; channel < keptChannels; ++channel)
                peak = juce::jmax (peak, std::abs (block.getSample (channel, frame - position)));

            quiet = peak <= threshold ? quiet + 1 : 0;
            if (quiet >= runLength)
            {
                scannedEnd = juce::jmax (frame - runLength + 1, soundOff + 1);
                ended = true;
                return;
            }
        }
    }

    void shrink (juce::AudioBuffer<float>& part, int keptFrames)
    {
        part.setSize (keptChannels, juce::jlimit (0, part.getNumSamples(), keptFrames), true, false, true);
    }

    CreatorReleaseCapture& result;
    const bool captureRelease;
    const float threshold;

    int frames = 0;
    int keptChannels = 1;
    bool tail = false;
    int soundOff = 0;
    int sustainStart = 0, sustainEnd = 0, releaseStart = 0, releaseEnd = 0;

    // The end scan.
    int scanFrom = 0;
    int runLength = 1;
    int quiet = 0;
    int scannedEnd = 0;
    bool ended = false;

    static_assert (AudioEngine::offlineCaptureKeptChannels == 2, "a peak for each kept channel");
    float sustainPeaks[2] {};
};

bool renderOffline (CreatorCaptureEngine& engine, int renderChannelCount, const PlanSettings& settings, bool captureRelease,
                    double noteLengthSeconds, const CaptureCell& cell, CreatorReleaseCapture& result, juce::String& error,
                    const CorvaneCreatorAutosampleController::ShouldCancel& shouldCancel)
{
    OfflineSoundKeeper keeper (result, captureRelease, quietThreshold (settings.releaseThresholdDb));

    AudioEngine::HostedInstrumentOfflineCapture capture;
    capture.note = cell.rootKey;
    capture.velocity = juce::jlimit (1, 127, cell.highVelocity);
    capture.noteLengthSeconds = noteLengthSeconds;
    capture.captureRelease = captureRelease;
    capture.shouldCancel = shouldCancel;
    capture.keeper = &keeper;
    capture.onPlanned = [&keeper] (const CorvaneHostedInstrumentRenderPlan& plan, juce::String& planError)
    { return keeper.prepare (plan, planError); };
    // The steps after the render, under the engine's locks: cut, channel layout, meter.
    capture.onRendered = [&] (const juce::AudioBuffer<float>&, const CorvaneHostedInstrumentRenderPlan& plan)
    {
        const bool sustainWholeInStereo = keeper.finish (plan);
        AudioEngine::normaliseRenderedBufferChannelLayout (result.sustain, renderChannelCount);
        if (captureRelease)
            AudioEngine::normaliseRenderedBufferChannelLayout (result.release, renderChannelCount);
        result.sampleRate = plan.sampleRate;

        auto& meter = engine.getCreatorInputPeakMeter();
        meter.channelCount.store (juce::jlimit (0, 2, result.sustain.getNumChannels()));
        // A stereo layout leaves the two rendered channels as they are: the peaks taken
        // during the render are the sustain's, without another pass over it.
        if (sustainWholeInStereo && result.sustain.getNumChannels() == 2)
        {
            meter.firstPeak.store (keeper.sustainPeak (0));
            meter.secondPeak.store (keeper.sustainPeak (1));
        }
        else
        {
            meter.updateFromBuffer (result.sustain, result.sustain.getNumSamples());
        }
    };

    juce::AudioBuffer<float> unused; // the keeper takes the render
    CorvaneHostedInstrumentRenderPlan plan;
    if (! engine.renderHostedInstrumentOfflineCapture (capture, unused, plan, error))
    {
        clearResult (result);
        return false;
    }

    error.clear();
    return true;
}

const char* const cancelledText = "Capture cancelled.";
const char* const soundPresentText = "Sound was already coming in before the note was played (a held note or a long tail).";

// How long the input is listened to before a note: the quiet run of the plan (50 ms).
int presenceListenFrames (const AudioEngine::RealtimeCaptureRenderPlan& plan)
{
    return juce::jmax (1, plan.silenceRunFrames);
}

// The longest settle after all-notes-off before a capture is tried again: 1 s of frames,
// ended early by the plan's quiet run.
int settleFrames (const AudioEngine::RealtimeCaptureRenderPlan& plan)
{
    return juce::jmax (1, (int) std::ceil (plan.sampleRate > 0.0 ? plan.sampleRate : 44100.0));
}

// Sound above this, heard before the note, spoils a capture: the end threshold, but never
// below -60 dB, so that an interface's noise floor under a low threshold does not count.
float presenceThreshold (const AudioEngine::RealtimeCaptureRenderPlan& plan)
{
    return juce::jmax (plan.thresholdLinear, 0.001f);
}

enum class OnlineAttempt
{
    captured,
    failed,    // worth one more try: a time-out, silence, sound before the note
    inputGone, // the input was not there, or went during the try: worth one more try once it is back
    stopped    // the run can't go on this way: a cancel, an output that won't open
};

using realtime_capture::inputUnavailableMessage;

// One try at the cell: listen for sound already coming in, then play the note and record.
// A try during which the input went (while listening, during the held note or in its
// tail) keeps nothing: the recording would lack the time the input was away.
OnlineAttempt captureOnlineOnce (CreatorCaptureEngine& engine, const juce::String& midiOutputId, int midiChannel,
                                 const AudioEngine::RealtimeCaptureRenderPlan& plan, bool captureRelease, const CaptureCell& cell,
                                 CreatorReleaseCapture& result, juce::String& error,
                                 const CorvaneCreatorAutosampleController::ShouldCancel& shouldCancel)
{
    const auto before = engine.listenToCreatorInput (plan, presenceListenFrames (plan), false, shouldCancel);
    if (before.cancelled)
    {
        error = cancelledText;
        return OnlineAttempt::stopped;
    }
    if (before.inputLost)
    {
        error = inputUnavailableMessage;
        return OnlineAttempt::inputGone;
    }
    if (! before.complete)
    {
        error = "Timed out waiting for realtime audio capture.";
        return OnlineAttempt::failed;
    }
    if (before.peak > presenceThreshold (plan))
    {
        error = soundPresentText;
        return OnlineAttempt::failed;
    }

    // Closes the MIDI output and lets go of the state on every path out.
    AudioEngine::RealtimeCaptureExecutionContext context;
    context.clock = &engine.getCaptureClock();
    if (! engine.beginRealtimeCaptureExecution (midiOutputId, plan, cell.rootKey, midiChannel, context, error))
        return OnlineAttempt::stopped;
    context.shouldCancel = shouldCancel;

    error.clear();
    engine.performRealtimeCaptureExecution (context, plan.noteOffFrame, juce::jlimit (1, 127, cell.highVelocity), error);
    // A cancel has already taken the state off the audio thread.
    if (context.cancelRequested.load())
        return OnlineAttempt::stopped;

    // The callback plays the note-off on a recorded frame: the release starts there.
    // Without it (a time-out, which fails below) the planned frame stands.
    const int recordedNoteOff = context.state != nullptr ? context.state->noteOffFrame.load() : -1;
    const int split = recordedNoteOff >= 1 ? juce::jmin (recordedNoteOff, plan.totalFrames) : plan.noteOffFrame;

    juce::AudioBuffer<float> recording;
    double rate = 0.0;
    const bool finalised = engine.finaliseRealtimeCaptureResult (context.state, plan.totalFrames, plan.sampleRate, recording, rate,
                                                                 error, captureRelease ? split + 1 : 0);
    // Taken off the audio thread now, so the mark is final: a state is marked only
    // before it completes.
    if (context.state != nullptr && context.state->inputLost.load (std::memory_order_acquire))
    {
        error = inputUnavailableMessage;
        return OnlineAttempt::inputGone;
    }
    if (! finalised)
        return OnlineAttempt::failed;

    if (captureRelease)
        AudioEngine::splitCreatorReleaseCapture (recording, split, result.sustain, result.release);
    else
        result.sustain = std::move (recording);
    result.sampleRate = rate;
    error.clear();
    return OnlineAttempt::captured;
}

// How long an input that is not there (a device restarting, ports that come and go) is
// waited for before the second try: polled on the capture clock, ended once it is back.
constexpr double inputReturnWaitMs = 3000.0;
constexpr int inputReturnPollMs = 20;

// Builds the plan for the selected input; false with the refusal in error. A refusal
// other than a missing choice means the input is not there at this moment.
bool planCapture (CreatorCaptureEngine& engine, const juce::String& audioInputId, const PlanSettings& settings, bool captureRelease,
                  double noteLengthSeconds, AudioEngine::RealtimeCaptureRenderPlan& plan, juce::String& error)
{
    return engine.buildRealtimeCaptureRenderPlan (audioInputId, noteLengthSeconds, settings.releaseThresholdDb, captureRelease, plan,
                                                  error);
}

// Whether the selected input is there now: its channels are coming in, and the device
// offers it (its plan can be made). False with the reason in why. A device may go on
// listing ports that no longer carry anything, so the plan alone does not tell.
bool inputPresent (CreatorCaptureEngine& engine, const juce::String& audioInputId, const PlanSettings& settings, bool captureRelease,
                   double noteLengthSeconds, juce::String& why)
{
    if (! engine.isCreatorInputArriving())
    {
        why = inputUnavailableMessage;
        return false;
    }
    AudioEngine::RealtimeCaptureRenderPlan plan;
    return planCapture (engine, audioInputId, settings, captureRelease, noteLengthSeconds, plan, why);
}

// Waits on the capture clock until the input is there again or the wait is over; false
// only when the run was cancelled meanwhile.
bool waitForInputToReturn (CreatorCaptureEngine& engine, const juce::String& audioInputId, const PlanSettings& settings,
                           bool captureRelease, double noteLengthSeconds,
                           const CorvaneCreatorAutosampleController::ShouldCancel& shouldCancel)
{
    auto& clock = engine.getCaptureClock();
    const double giveUp = clock.nowMs() + inputReturnWaitMs;
    for (;;)
    {
        if (shouldCancel != nullptr && shouldCancel())
            return false;
        juce::String ignored;
        if (inputPresent (engine, audioInputId, settings, captureRelease, noteLengthSeconds, ignored) || clock.nowMs() >= giveUp)
            return true;
        clock.sleepMs (inputReturnPollMs);
    }
}

// One try at the cell from its plan: an input that cannot be planned is a gone input.
OnlineAttempt planAndCaptureOnce (CreatorCaptureEngine& engine, const juce::String& midiOutputId, const juce::String& audioInputId,
                                  int midiChannel, const PlanSettings& settings, bool captureRelease, double noteLengthSeconds,
                                  const CaptureCell& cell, CreatorReleaseCapture& result, juce::String& error,
                                  const CorvaneCreatorAutosampleController::ShouldCancel& shouldCancel,
                                  AudioEngine::RealtimeCaptureRenderPlan& plan)
{
    if (! planCapture (engine, audioInputId, settings, captureRelease, noteLengthSeconds, plan, error))
        return OnlineAttempt::inputGone;
    return captureOnlineOnce (engine, midiOutputId, midiChannel, plan, captureRelease, cell, result, error, shouldCancel);
}

// A capture that fails is tried once more, after all-notes-off and a settle: one that
// waits (by recorded frames) for the input to go quiet, or, when the input was not there
// or went during the try, first for it to come back. A second failure names the cell.
bool captureOnline (CreatorCaptureEngine& engine, const juce::String& midiOutputId, const juce::String& audioInputId, int midiChannel,
                    const PlanSettings& settings, bool captureRelease, double noteLengthSeconds, const CaptureCell& cell,
                    CreatorReleaseCapture& result, juce::String& error,
                    const CorvaneCreatorAutosampleController::ShouldCancel& shouldCancel)
{
    if (midiOutputId.isEmpty())
    {
        error = "No MIDI output is selected.";
        return false;
    }
    // No input chosen is a choice to make, not a failed capture.
    if (AudioEngine::parseAudioInputSelection (audioInputId).isEmpty())
    {
        AudioEngine::RealtimeCaptureRenderPlan unused;
        return planCapture (engine, audioInputId, settings, captureRelease, noteLengthSeconds, unused, error);
    }

    AudioEngine::RealtimeCaptureRenderPlan plan;
    auto attempt = planAndCaptureOnce (engine, midiOutputId, audioInputId, midiChannel, settings, captureRelease, noteLengthSeconds,
                                       cell, result, error, shouldCancel, plan);
    if (attempt == OnlineAttempt::captured || attempt == OnlineAttempt::stopped)
        return attempt == OnlineAttempt::captured;

    clearResult (result);
    engine.sendCaptureAllNotesOff (midiOutputId, midiChannel);

    // A try that ran out of time or heard silence while the input was away failed for
    // the input: the input is then waited for like one that went during the try.
    bool inputGone = attempt == OnlineAttempt::inputGone;
    if (! inputGone)
    {
        juce::String why;
        if (! inputPresent (engine, audioInputId, settings, captureRelease, noteLengthSeconds, why))
        {
            inputGone = true;
            error = why;
        }
    }

    // Whichever way the try failed, the retry starts from quiet: an input that has just
    // come back still carries the tail of the note that was playing when it went.
    bool settled = true;
    if (inputGone)
    {
        settled = waitForInputToReturn (engine, audioInputId, settings, captureRelease, noteLengthSeconds, shouldCancel);
        AudioEngine::RealtimeCaptureRenderPlan returned;
        juce::String ignored;
        if (settled && planCapture (engine, audioInputId, settings, captureRelease, noteLengthSeconds, returned, ignored))
            settled = ! engine.listenToCreatorInput (returned, settleFrames (returned), true, shouldCancel).cancelled;
    }
    else
    {
        settled = ! engine.listenToCreatorInput (plan, settleFrames (plan), true, shouldCancel).cancelled;
    }
    if (! settled)
    {
        error = cancelledText;
        return false;
    }

    attempt = planAndCaptureOnce (engine, midiOutputId, audioInputId, midiChannel, settings, captureRelease, noteLengthSeconds, cell,
                                  result, error, shouldCancel, plan);
    if (attempt == OnlineAttempt::failed || attempt == OnlineAttempt::inputGone)
    {
        // Whatever still sounds is stopped before the run ends.
        engine.sendCaptureAllNotesOff (midiOutputId, midiChannel);
        juce::String why;
        inputGone = attempt == OnlineAttempt::inputGone
                    || ! inputPresent (engine, audioInputId, settings, captureRelease, noteLengthSeconds, why);
        error = "The capture of " + makeAutoSampleRegionName (cell) + " failed twice. "
                + (inputGone ? juce::String (inputUnavailableMessage) : error);
    }
    return attempt == OnlineAttempt::captured;
}
} // namespace

bool CorvaneCreatorAutosampleController::renderCapture (CreatorCaptureEngine& engine, int sourceMode, const juce::String& midiOutputId,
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
