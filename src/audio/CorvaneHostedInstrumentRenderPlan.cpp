#include "audio/CorvaneHostedInstrumentRenderPlan.h"

#include <cmath>
#include <limits>

namespace
{
constexpr double minimumNoteSeconds = 0.1;
constexpr double maximumNoteSeconds = 20.0;
constexpr double maximumTailSeconds = 10.0;
constexpr double preRollSeconds = 0.02;

// ceil (x) as a frame count; x is finite and not negative here, and bounded by the
// callers to far below the int64 range.
juce::int64 ceilFrames (double x)
{
    return (juce::int64) std::ceil (x);
}
} // namespace

juce::String CorvaneHostedInstrumentRenderPlan::checkRenderBufferSize (juce::int64 channels, juce::int64 totalFrames,
                                                                       double sampleRate)
{
    const bool fitsInt = totalFrames <= (juce::int64) std::numeric_limits<int>::max();

    if (channels >= 1 && totalFrames >= 0 && fitsInt && channels * totalFrames <= maxRenderBufferSamples)
        return {};

    const auto megabytes = (double) channels * (double) totalFrames * (double) sizeof (float) / (1024.0 * 1024.0);
    const auto allowed = (double) maxRenderBufferSamples * (double) sizeof (float) / (1024.0 * 1024.0);

    return "The offline render would need " + juce::String (megabytes, 0) + " MB for "
           + juce::String (channels) + " channels of " + juce::String ((double) totalFrames / juce::jmax (1.0, sampleRate), 1)
           + " s at " + juce::String (sampleRate, 0) + " Hz, more than the " + juce::String (allowed, 0)
           + " MB allowed; use a lower sample rate, a shorter note or fewer channels.";
}

bool CorvaneHostedInstrumentRenderPlan::build (const Input& input, CorvaneHostedInstrumentRenderPlan& plan, juce::String& error)
{
    const double rate = input.sampleRate;

    if (input.blockSize < 1 || ! (rate > 0.0) || ! std::isfinite (rate))
    {
        error = notReadyMessage;
        return false;
    }

    // A note length that is not a number counts as a short note.
    const double requestedNote = std::isfinite (input.noteLengthSeconds) ? input.noteLengthSeconds : 0.0;
    const double note = juce::jlimit (minimumNoteSeconds, maximumNoteSeconds, requestedNote);
    const bool shortNote = requestedNote < minimumNoteSeconds;

    const bool tail = shortNote || input.captureTail;
    const double tailSeconds = tail && std::isfinite (input.tailSeconds)
                                   ? juce::jlimit (0.0, maximumTailSeconds, input.tailSeconds)
                                   : 0.0;

    // A rate beyond any device would overflow the frame counts: refused before any
    // frame count is converted to an integer.
    const double bodySeconds = tailSeconds + note;
    const double bodyFramesExact = bodySeconds * rate;
    const juce::int64 channels = juce::jmax (1, input.channels);
    const juce::int64 heldChannels = input.keptChannels >= 1 ? juce::jmin (channels, (juce::int64) input.keptChannels) : channels;

    if (bodyFramesExact > (double) std::numeric_limits<int>::max())
    {
        error = checkRenderBufferSize (heldChannels, (juce::int64) std::numeric_limits<int>::max() + 1, rate);
        return false;
    }

    // The body is at least 0.1 s, so the pre-roll's 0.02 s of frames fits as well.
    const juce::int64 extraLatency = input.extraLatencySamples >= 1 ? (juce::int64) input.extraLatencySamples : 0;
    const juce::int64 preRoll = juce::jmax (ceilFrames (preRollSeconds * rate), (juce::int64) input.blockSize) + extraLatency;

    const juce::int64 body = ceilFrames (bodyFramesExact) + (tail ? 0 : 1);
    // The note and its tail sound extraLatency frames after their MIDI frames.
    const juce::int64 total = preRoll + juce::jmax ((juce::int64) 1, body) + extraLatency;

    if (auto sizeError = checkRenderBufferSize (heldChannels, total, rate); sizeError.isNotEmpty())
    {
        error = sizeError;
        return false;
    }

    const juce::int64 noteOn = juce::jmin (total - 1, preRoll);
    const juce::int64 noteFrames = ceilFrames (rate * note);
    const juce::int64 noteOff = noteFrames < 1 ? noteOn + 1 : juce::jmin (total - 1, noteOn + noteFrames);

    plan.sampleRate = rate;
    plan.blockSize = input.blockSize;
    plan.totalFrames = (int) total;
    plan.noteOnFrame = (int) noteOn;
    plan.noteOffFrame = (int) noteOff;
    plan.preRollFrames = (int) preRoll;
    plan.latencyFrames = (int) extraLatency;
    plan.channels = (int) channels;
    plan.tailCaptured = tail;
    error.clear();
    return true;
}
