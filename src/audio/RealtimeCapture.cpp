#include "audio/RealtimeCapture.h"

#include <algorithm>
#include <cmath>
#include <thread>

namespace realtime_capture
{
RenderPlan makeRenderPlan (std::vector<CaptureInputRoute> routes, double sampleRate,
                           double noteLengthSeconds, double releaseThresholdDb, bool captureRelease)
{
    RenderPlan plan;
    plan.routes = std::move (routes);
    const double rate = sampleRate > 0.0 ? sampleRate : 44100.0;
    plan.sampleRate = rate;

    const bool shortNote = noteLengthSeconds < 0.1;
    const double note = juce::jlimit (0.1, 20.0, noteLengthSeconds);
    const bool tail = captureRelease || shortNote;

    plan.totalFrames = juce::jmax (1, (int) std::ceil ((note + (tail ? 10.0 : 0.0)) * rate));
    plan.noteOffFrame = juce::jmax (1, juce::jmin (plan.totalFrames, (int) std::ceil (note * rate)));

    const double threshold = juce::jlimit (-120.0, 0.0, releaseThresholdDb);
    plan.thresholdLinear = threshold > -100.0 ? (float) std::pow (10.0, threshold * 0.05) : 0.0f;

    plan.silenceRunFrames = juce::jmax (1, (int) std::ceil (0.05 * rate));
    plan.tailEnabled = tail;
    plan.minimumReleaseFrames = captureRelease && ! shortNote ? juce::jmax (1, (int) std::ceil (0.2 * rate)) : 0;
    return plan;
}

RenderPlan makeListenPlan (const RenderPlan& plan, int frames, bool endAtQuiet)
{
    RenderPlan listen = plan;
    listen.totalFrames = juce::jmax (1, frames);
    listen.noteOffFrame = listen.totalFrames;
    listen.tailEnabled = endAtQuiet;
    listen.minimumReleaseFrames = 0;
    return listen;
}

float recordedPeak (const State& state, int frames) noexcept
{
    float peak = 0.0f;
    for (const auto& channel : state.channels)
    {
        const int n = juce::jlimit (0, (int) channel.size(), frames);
        if (n < 1)
            continue;
        const auto range = juce::FloatVectorOperations::findMinAndMax (channel.data(), n);
        peak = juce::jmax (peak, std::abs (range.getStart()), std::abs (range.getEnd()));
    }
    return peak;
}

State::State (const RenderPlan& plan)
    : routes (plan.routes),
      channels (plan.routes.size(), std::vector<float> ((size_t) juce::jmax (0, plan.totalFrames), 0.0f)),
      sampleRate ((int) std::round (plan.sampleRate > 0.0 ? plan.sampleRate : 44100.0)),
      thresholdLinear (plan.thresholdLinear),
      silenceRunFrames (juce::jmax (1, plan.silenceRunFrames)),
      endTestEnabled (plan.tailEnabled),
      releaseCountdown (plan.minimumReleaseFrames),
      soundAfterRelease (plan.minimumReleaseFrames < 1)
{
}

namespace
{
// Moves the note from `from` to `sending`: only one thread may be inside the output.
bool claimNote (State& state, NoteStage from) noexcept
{
    auto expected = from;
    return state.noteStage.compare_exchange_strong (expected, NoteStage::sending, std::memory_order_acq_rel,
                                                    std::memory_order_acquire);
}

// Audio thread: the note-off on the recorded frame `frame`, at `offset` of this block;
// nothing when the capture thread took the note back meanwhile.
void sendNoteOffFromCallback (State& state, int frame, int offset) noexcept
{
    if (! claimNote (state, NoteStage::sounding))
        return;
    state.noteOutput->sendFromAudioThread (state.noteOffMessage, offset);
    state.noteOffFrame.store (frame, std::memory_order_relaxed);
    state.noteReleased.store (true, std::memory_order_release);
    state.noteStage.store (NoteStage::released, std::memory_order_release);
}
} // namespace

void recordBlock (State& state, const juce::AudioBuffer<float>& input, int numSamples, int inputChannelsToRead) noexcept
{
    if (state.complete.load (std::memory_order_relaxed) || state.routes.empty() || state.channels.empty())
        return;

    // Only this thread writes writeIndex, so its own relaxed read is exact.
    const int start = state.writeIndex.load (std::memory_order_relaxed);
    const int capacity = (int) state.channels.front().size();
    const int remaining = capacity - start;
    if (remaining <= 0)
    {
        sendNoteOffFromCallback (state, start, 0);
        state.complete.store (true, std::memory_order_release);
        return;
    }

    const int n = juce::jmin (remaining, juce::jmax (0, juce::jmin (numSamples, input.getNumSamples())));
    const int inputChannels = juce::jmin (input.getNumChannels(), inputChannelsToRead);

    // An armed note starts on this block's first frame; its note-off is due a note's
    // length of recorded frames later, whatever the wall clock says meanwhile.
    if (state.noteStage.load (std::memory_order_acquire) == NoteStage::armed && claimNote (state, NoteStage::armed))
    {
        state.noteOutput->sendFromAudioThread (state.noteOnMessage, 0);
        state.noteOnFrame.store (start, std::memory_order_relaxed);
        state.noteOffDueFrame.store (start + juce::jmax (1, state.noteLengthFrames), std::memory_order_relaxed);
        state.noteStage.store (NoteStage::sounding, std::memory_order_release);
    }
    int noteOffIndex = -1; // the frame of this block that the note-off falls on
    if (state.noteStage.load (std::memory_order_acquire) == NoteStage::sounding)
    {
        const int due = state.noteOffDueFrame.load (std::memory_order_relaxed) - start;
        if (due < n)
            noteOffIndex = juce::jmax (0, due);
    }

    bool released = state.noteReleased.load (std::memory_order_acquire) && state.endTestEnabled;

    for (int i = 0; i < n; ++i)
    {
        if (i == noteOffIndex)
        {
            sendNoteOffFromCallback (state, start + i, i);
            // The end test runs from the note-off's own frame on.
            released = state.noteReleased.load (std::memory_order_acquire) && state.endTestEnabled;
        }

        float framePeak = 0.0f;
        for (size_t c = 0; c < state.channels.size(); ++c)
        {
            auto& channel = state.channels[c];
            const float value = (int) c < inputChannels ? input.getSample ((int) c, i) : 0.0f;
            if ((size_t) (start + i) < channel.size())
                channel[(size_t) (start + i)] = value;
            framePeak = juce::jmax (framePeak, std::abs (value));
        }

        if (! released)
            continue;

        if (state.releaseCountdown > 0 && ! state.soundAfterRelease)
        {
            if (framePeak > state.thresholdLinear)
            {
                state.soundAfterRelease = true;
                state.releaseCountdown = 0;
                state.quietRun = 0;
            }
            else if (state.releaseCountdown == 1)
            {
                // The grace period ran out without sound: keep this frame and end.
                state.releaseCountdown = 0;
                state.writeIndex.store (start + i + 1, std::memory_order_release);
                state.complete.store (true, std::memory_order_release);
                return;
            }
            else
            {
                --state.releaseCountdown;
            }
            continue;
        }

        state.quietRun = framePeak <= state.thresholdLinear ? state.quietRun + 1 : 0;
        if (state.quietRun >= state.silenceRunFrames)
        {
            // The capture ends at the first frame of the quiet run, which may have begun
            // in an earlier block.
            state.writeIndex.store (juce::jmax (0, start + i - state.quietRun + 1), std::memory_order_release);
            state.complete.store (true, std::memory_order_release);
            return;
        }
    }

    state.writeIndex.store (start + n, std::memory_order_release);
    if (start + n >= capacity)
    {
        // The recording is full before the note-off was due (a note without a tail, armed
        // late): the note ends with the recording, on the frame after its last.
        sendNoteOffFromCallback (state, start + n, n);
        state.complete.store (true, std::memory_order_release);
    }
}

namespace
{
class SystemClock final : public Clock
{
public:
    double nowMs() override { return juce::Time::getMillisecondCounterHiRes(); }
    void sleepMs (int milliseconds) override { std::this_thread::sleep_for (std::chrono::milliseconds (milliseconds)); }
};

// Capture thread, after the wait: takes an armed or sounding note back from the
// callback. A note whose note-on went out gets its note-off here; one the callback is
// sending right now is waited out (a non-blocking send of three bytes).
void takeNoteBack (ExecutionContext& context)
{
    auto& state = *context.state;
    for (;;)
    {
        const auto stage = state.noteStage.load (std::memory_order_acquire);
        if (stage == NoteStage::sending)
        {
            std::this_thread::yield();
            continue;
        }
        if (stage != NoteStage::armed && stage != NoteStage::sounding)
            break;

        auto expected = stage;
        if (! state.noteStage.compare_exchange_strong (expected, NoteStage::withdrawn, std::memory_order_acq_rel,
                                                       std::memory_order_acquire))
            continue;
        if (stage == NoteStage::sounding)
        {
            context.midiOutput->send (state.noteOffMessage);
            context.noteOffSent = true;
            state.noteReleased.store (true, std::memory_order_release);
        }
        break;
    }
    if (state.noteStage.load (std::memory_order_acquire) == NoteStage::released)
        context.noteOffSent = true;
}
} // namespace

Clock& systemClock()
{
    static SystemClock clock;
    return clock;
}

ExecutionContext::~ExecutionContext()
{
    if (midiOutput != nullptr)
        midiOutput->close();
}

void perform (ExecutionContext& context, int noteOffFrame, int velocity, juce::String& error)
{
    if (context.midiOutput == nullptr || context.state == nullptr
        || context.state->noteStage.load (std::memory_order_acquire) != NoteStage::idle)
    {
        error = "Realtime capture execution could not be started.";
        return;
    }

    // Written before the stage is armed; the callback reads them only after it sees it.
    auto& state = *context.state;
    state.noteOnMessage = juce::MidiMessage (0x90 + (context.channel - 1), context.note & 0x7f, juce::jlimit (0, 127, velocity));
    state.noteOffMessage = juce::MidiMessage (0x80 + (context.channel - 1), context.note & 0x7f, 0);
    state.noteOutput = context.midiOutput.get();
    state.noteLengthFrames = juce::jmax (1, noteOffFrame);
    state.noteStage.store (NoteStage::armed, std::memory_order_release);

    auto& clock = context.clock != nullptr ? *context.clock : systemClock();
    for (;;)
    {
        // The engine marks a lost input before the block that would complete the state.
        if (state.inputLost.load (std::memory_order_acquire))
        {
            error = inputUnavailableMessage;
            break;
        }
        if (state.complete.load (std::memory_order_acquire))
            break;
        if (context.cancelRequested.load() || (context.shouldCancel != nullptr && context.shouldCancel()))
        {
            context.cancelRequested.store (true);
            error = "Capture cancelled.";
            break;
        }
        if (clock.nowMs() >= context.deadlineMs)
        {
            error = "Timed out waiting for realtime audio capture.";
            break;
        }
        clock.sleepMs (pollIntervalMs);
    }

    // From here on the callback never touches the output, so the worker may close it.
    takeNoteBack (context);
}

bool takeRecording (const std::vector<std::vector<float>>& channels, int recordedFrames, int totalFrames,
                    int minimumFrames, int callbackInputChannels, int callbackInputsWithData,
                    juce::AudioBuffer<float>& out, juce::String& error)
{
    float peak = 0.0f;
    for (const auto& channel : channels)
    {
        const int n = juce::jmin ((int) channel.size(), juce::jmax (0, recordedFrames));
        for (int i = 0; i < n; ++i)
            peak = juce::jmax (peak, std::abs (channel[(size_t) i]));
    }

    int length = juce::jlimit (0, juce::jmax (0, totalFrames), recordedFrames);
    if (minimumFrames >= 1)
        length = juce::jmax (length, juce::jmin (totalFrames, minimumFrames));

    if (peak <= 0.000001f)
    {
        error = "Captured audio was silent. Callback saw " + juce::String (callbackInputChannels) + " input channel(s), "
                + juce::String (callbackInputsWithData)
                + " with data. Check that the selected input device/channel is the one carrying the signal.";
        return false;
    }

    out.setSize ((int) channels.size(), length);
    out.clear();
    for (size_t c = 0; c < channels.size(); ++c)
    {
        const int n = juce::jmin ((int) channels[c].size(), length);
        if (n > 0)
            out.copyFrom ((int) c, 0, channels[c].data(), n);
    }
    error = {};
    return true;
}

void copyBufferRange (const juce::AudioBuffer<float>& buffer, int start, int count, juce::AudioBuffer<float>& out)
{
    const int frames = buffer.getNumSamples();
    start = juce::jmax (0, juce::jmin (start, juce::jmax (0, frames - 1)));
    count = juce::jmax (0, juce::jmin (frames - start, count));
    // Every frame is written below, so the new storage is not cleared first.
    out.setSize (buffer.getNumChannels(), count, false, false, true);
    if (buffer.hasBeenCleared() || count == 0)
    {
        out.clear();
        return;
    }
    for (int c = 0; c < buffer.getNumChannels(); ++c)
        out.copyFrom (c, 0, buffer, c, start, count);
}

void splitCreatorReleaseCapture (const juce::AudioBuffer<float>& buffer, int splitFrame,
                                 juce::AudioBuffer<float>& sustain, juce::AudioBuffer<float>& release)
{
    const int frames = buffer.getNumSamples();
    const int channelCount = buffer.getNumChannels();
    if (frames <= 0 || channelCount <= 0)
    {
        sustain.setSize (channelCount, 0);
        release.setSize (channelCount, 0);
        return;
    }

    const int split = juce::jlimit (1, frames, splitFrame);
    copyBufferRange (buffer, 0, split, sustain);
    copyBufferRange (buffer, split, juce::jmax (0, frames - split), release);
}

void normaliseRenderedBufferChannelLayout (juce::AudioBuffer<float>& buffer, int channelCount)
{
    const int target = channelCount < 2 ? 1 : 2;
    const int frames = buffer.getNumSamples();
    if (buffer.getNumChannels() == 0 || frames == 0)
    {
        if (! (frames == 0 && buffer.getNumChannels() == target))
            buffer.setSize (target, 0);
        return;
    }

    // In place: the first channels are rewritten and the buffer narrowed (a narrowed
    // buffer keeps its storage), so a capture's audio is not copied once more.
    const int channels = buffer.getNumChannels();
    if (target == 2)
    {
        if (channels == 1)
        {
            buffer.setSize (2, frames, true, false, false);
            buffer.copyFrom (1, 0, buffer, 0, 0, frames);
        }
        else if (channels > 2)
        {
            buffer.setSize (2, frames, true, false, true);
        }
        return;
    }

    int active[2] {};
    int activeCount = 0;
    for (int c = 0; c < juce::jmin (2, channels); ++c)
        if (buffer.getMagnitude (c, 0, frames) > 0.00001f)
            active[activeCount++] = c;

    if (activeCount == 2)
    {
        // The same sum as 0 + first / 2 + second / 2.
        auto* first = buffer.getWritePointer (0);
        juce::FloatVectorOperations::multiply (first, 0.5f, frames);
        juce::FloatVectorOperations::addWithMultiply (first, buffer.getReadPointer (1), 0.5f, frames);
    }
    else if (activeCount == 1 && active[0] != 0)
    {
        buffer.copyFrom (0, 0, buffer, active[0], 0, frames);
    }
    if (channels > 1)
        buffer.setSize (1, frames, true, false, true);
}
} // namespace realtime_capture
