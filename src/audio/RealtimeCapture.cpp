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
        state.complete.store (true, std::memory_order_release);
        return;
    }

    const int n = juce::jmin (remaining, juce::jmax (0, juce::jmin (numSamples, input.getNumSamples())));
    const int inputChannels = juce::jmin (input.getNumChannels(), inputChannelsToRead);
    const bool released = state.noteReleased.load (std::memory_order_acquire) && state.endTestEnabled;

    for (int i = 0; i < n; ++i)
    {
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
        state.complete.store (true, std::memory_order_release);
}

namespace
{
class SystemClock final : public Clock
{
public:
    double nowMs() override { return juce::Time::getMillisecondCounterHiRes(); }
    void sleepMs (int milliseconds) override { std::this_thread::sleep_for (std::chrono::milliseconds (milliseconds)); }
};

void sendNoteOff (ExecutionContext& context)
{
    context.midiOutput->send (juce::MidiMessage (0x80 + (context.channel - 1), context.note & 0x7f, 0));
    context.noteOffSent = true;
    context.state->noteReleased.store (true, std::memory_order_release);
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
    if (context.midiOutput == nullptr || context.state == nullptr)
    {
        error = "Realtime capture execution could not be started.";
        return;
    }

    auto& clock = context.clock != nullptr ? *context.clock : systemClock();
    const double t0 = clock.nowMs();
    context.midiOutput->send (juce::MidiMessage (0x90 + (context.channel - 1), context.note & 0x7f, juce::jlimit (0, 127, velocity)));
    context.noteOffTimeMs = t0 + (double) noteOffFrame / (double) juce::jmax (1, context.state->sampleRate) * 1000.0;

    for (;;)
    {
        const bool complete = context.state->complete.load (std::memory_order_acquire);
        const double now = clock.nowMs();
        if (! context.noteOffSent && now >= context.noteOffTimeMs)
            sendNoteOff (context);
        if (complete)
            break;
        if (context.cancelRequested.load())
        {
            error = "Capture cancelled.";
            break;
        }
        if (now >= context.deadlineMs)
        {
            error = "Timed out waiting for realtime audio capture.";
            break;
        }
        clock.sleepMs (pollIntervalMs);
    }

    // A time-out or a cancel before the note-off was due: the note must not hang.
    if (! context.noteOffSent)
        sendNoteOff (context);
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
    out.setSize (buffer.getNumChannels(), count);
    out.clear();
    if (buffer.hasBeenCleared() || count == 0)
        return;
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

    juce::AudioBuffer<float> result (target, frames);
    result.clear();
    if (target == 1)
    {
        int active[2] {};
        int activeCount = 0;
        for (int c = 0; c < juce::jmin (2, buffer.getNumChannels()); ++c)
            if (buffer.getMagnitude (c, 0, frames) > 0.00001f)
                active[activeCount++] = c;

        if (activeCount == 0)
            result.copyFrom (0, 0, buffer, 0, 0, frames);
        else
            for (int a = 0; a < activeCount; ++a)
                result.addFrom (0, 0, buffer, active[a], 0, frames, 1.0f / (float) activeCount);
    }
    else
    {
        result.copyFrom (0, 0, buffer, 0, 0, frames);
        result.copyFrom (1, 0, buffer, buffer.getNumChannels() >= 2 ? 1 : 0, 0, frames);
    }
    buffer = std::move (result);
}
} // namespace realtime_capture
