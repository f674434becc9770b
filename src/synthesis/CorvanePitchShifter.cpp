#include "synthesis/CorvanePitchShifter.h"

#include "synthesis/CorvanePitchShifterStream.h"
#include "synthesis/CorvaneShortSourceShift.h"

#include <rubberband/RubberBandStretcher.h>

#include <algorithm>
#include <cmath>
#include <memory>

namespace corvane::pitch_shift
{
// R3 in offline mode with its short window, and the first attack rebuilt in place.
// Offline, the library pads the start and drops its start delay itself, and R3's
// output lines up with the input: a shift by a semitone moves a struck tone's attack
// by less than a millisecond. What moves attacks further is the analysis window: it
// spreads an attack over its length, so after a larger shift a note starts up to
// 5 ms (standard window) or 11 ms (short window) early or late; crisp transients,
// the percussive detector and independent phases do not change that. keepFirstAttack
// puts the attack back on its frame. R2 is no alternative: offline it leaves the
// output early by about 23 ms times (1 - 1 / ratio), late for a downward shift, and
// in real-time mode its pitch drifts by tens of cents. With the attack rebuilt, the
// short window's smear no longer matters, and it runs about three times as fast as
// the standard one. bench/AdvancedSynthesisBench.cpp and
// bench/tools/PitchShiftTable.cpp measure the choices. The library's own threads are
// never used: a run shifts its targets side by side itself.
EngineChoice defaultEngineChoice() noexcept
{
    return {};
}

juce::String stallMessage (double pitchRatio, int64_t accepted, int64_t length)
{
    return "Advanced Synthesis stalled while draining Rubber Band output. Pitch multiplier: "
           + juce::String (pitchRatio, 6) + ", accepted frames: " + juce::String (accepted)
           + ", source length: " + juce::String (length) + ".";
}

double libraryRatio (double pitchRatio) noexcept
{
    if (! (pitchRatio > 0.0) || ! std::isfinite (pitchRatio))
        return pitchRatio;
    constexpr double toleranceCents = 0.03;
    for (int denominator = 1; denominator < 1000; ++denominator)
    {
        const double numerator = std::round (pitchRatio * denominator);
        if (numerator < 1.0 || numerator >= 1000.0)
            continue;
        const double fraction = numerator / denominator;
        if (std::abs (1200.0 * std::log2 (fraction / pitchRatio)) <= toleranceCents)
            return fraction;
    }
    return pitchRatio;
}

namespace
{
using RB = RubberBand::RubberBandStretcher;

RB::Options optionsFor (const EngineChoice& choice)
{
    RB::Options options = RB::OptionThreadingNever | RB::OptionChannelsTogether;
    options |= choice.finerEngine ? RB::OptionEngineFiner : RB::OptionEngineFaster;
    options |= choice.realTimeMode ? RB::OptionProcessRealTime : RB::OptionProcessOffline;
    options |= choice.preserveFormants ? RB::OptionFormantPreserved : RB::OptionFormantShifted;
    options |= choice.shortWindow ? RB::OptionWindowShort : RB::OptionWindowStandard;
    if (choice.percussive)
        options |= RB::OptionDetectorPercussive | RB::OptionPhaseIndependent;
    options |= choice.pitchPath == 0   ? RB::OptionPitchHighSpeed
               : choice.pitchPath == 1 ? RB::OptionPitchHighQuality
                                       : RB::OptionPitchHighConsistency;
    return options;
}

// Real-time mode: the start is padded with the library's preferred amount of silence
// and its start delay is reported for trimming.
class RealTimeStream final : public StretchStream
{
public:
    RealTimeStream (double rate, int numChannels, double ratio, const EngineChoice& choice, int chunk)
        : stretcher ((size_t) std::max (1, juce::roundToInt (rate)), (size_t) numChannels, optionsFor (choice), 1.0, ratio),
          silence ((size_t) numChannels, std::vector<float> ((size_t) chunk, 0.0f))
    {
        stretcher.setMaxProcessSize ((size_t) chunk);
        for (auto& channel : silence)
            silencePointers.push_back (channel.data());
        delay = (int64_t) stretcher.getStartDelay();
        auto pad = (int64_t) stretcher.getPreferredStartPad();
        while (pad > 0)
        {
            const auto n = (int) std::min<int64_t> (pad, chunk);
            stretcher.process (silencePointers.data(), (size_t) n, false);
            pad -= n;
        }
    }

    int64_t startDelay() const override { return delay; }

    void push (const float* const* channels, int frames) override
    {
        stretcher.process (channels != nullptr ? channels : silencePointers.data(), (size_t) frames, false);
    }

    int pull (float* const* channels, int maxFrames) override
    {
        const int ready = stretcher.available();
        if (ready <= 0)
            return 0;
        return (int) stretcher.retrieve (channels, (size_t) std::min (ready, maxFrames));
    }

private:
    RB stretcher;
    std::vector<std::vector<float>> silence;
    std::vector<const float*> silencePointers;
    int64_t delay = 0;
};

// Offline mode: the whole input is studied first; the library aligns the output.
class OfflineStream final : public StretchStream
{
public:
    OfflineStream (const std::vector<std::vector<float>>& input, double rate, double ratio, const EngineChoice& choice, int chunk)
        : stretcher ((size_t) std::max (1, juce::roundToInt (rate)), input.size(), optionsFor (choice), 1.0, ratio),
          total (input.empty() ? 0 : (int64_t) input.front().size())
    {
        stretcher.setExpectedInputDuration ((size_t) total);
        stretcher.setMaxProcessSize ((size_t) chunk);
        std::vector<const float*> pointers (input.size());
        for (int64_t pos = 0; pos < total; pos += chunk)
        {
            const auto n = std::min<int64_t> (chunk, total - pos);
            for (size_t c = 0; c < input.size(); ++c)
                pointers[c] = input[c].data() + pos;
            stretcher.study (pointers.data(), (size_t) n, pos + n >= total);
        }
    }

    // Zero: offline, the library aligns the output itself.
    int64_t startDelay() const override { return (int64_t) stretcher.getStartDelay(); }

    void push (const float* const* channels, int frames) override
    {
        if (channels == nullptr || fed >= total)
            return;
        fed += frames;
        stretcher.process (channels, (size_t) frames, fed >= total);
    }

    int pull (float* const* channels, int maxFrames) override
    {
        const int ready = stretcher.available();
        if (ready <= 0)
            return 0;
        return (int) stretcher.retrieve (channels, (size_t) std::min (ready, maxFrames));
    }

private:
    RB stretcher;
    int64_t total = 0;
    int64_t fed = 0;
};
} // namespace

Outcome runStream (StretchStream& stream,
                   const std::vector<std::vector<float>>& input,
                   double pitchRatio,
                   const std::function<bool (double)>& progress,
                   const std::atomic<bool>* stop,
                   int chunkFrames)
{
    Outcome outcome;
    const auto numChannels = input.size();
    const auto length = input.empty() ? (int64_t) 0 : (int64_t) input.front().size();
    outcome.channels.assign (numChannels, std::vector<float> ((size_t) length, 0.0f));
    if (length <= 0 || numChannels == 0)
        return outcome;

    const int chunk = (int) std::max<int64_t> (1, std::min<int64_t> (chunkFrames, length));
    std::vector<std::vector<float>> scratch (numChannels, std::vector<float> ((size_t) chunk, 0.0f));
    std::vector<float*> scratchPointers;
    for (auto& channel : scratch)
        scratchPointers.push_back (channel.data());
    std::vector<const float*> inputPointers (numChannels);

    const auto cancelled = [&] (double fraction)
    {
        if (stop != nullptr && stop->load (std::memory_order_relaxed))
            return true;
        return progress && ! progress (fraction);
    };

    int64_t toSkip = std::max<int64_t> (0, stream.startDelay());
    int64_t position = 0, accepted = 0;
    int stalls = 0;

    while (accepted < length)
    {
        const auto remaining = length - position;
        const bool hasInput = remaining > 0;
        const int n = hasInput ? (int) std::min<int64_t> (chunk, remaining) : chunk;
        if (hasInput)
            for (size_t c = 0; c < numChannels; ++c)
                inputPointers[c] = input[c].data() + position;
        stream.push (hasInput ? inputPointers.data() : nullptr, n);
        if (hasInput)
            position += n;

        int64_t produced = 0;
        for (;;)
        {
            const int got = stream.pull (scratchPointers.data(), chunk);
            if (got <= 0)
                break;
            produced += got;
            const auto skip = std::min<int64_t> (toSkip, got);
            toSkip -= skip;
            const auto keep = std::min<int64_t> (got - skip, length - accepted);
            for (size_t c = 0; c < numChannels && keep > 0; ++c)
                std::copy_n (scratch[c].begin() + skip, keep, outcome.channels[c].begin() + accepted);
            accepted += std::max<int64_t> (0, keep);
        }

        if (hasInput || produced > 0)
            stalls = 0;
        else if (stalls == 4)
        {
            outcome.error = stallMessage (pitchRatio, accepted, length);
            return outcome;
        }
        else
            ++stalls;

        if (cancelled ((double) accepted / (double) length))
        {
            outcome.cancelled = true;
            return outcome;
        }
    }
    return outcome;
}

void keepFirstAttack (const std::vector<std::vector<float>>& input,
                      std::vector<std::vector<float>>& output,
                      double sampleRate,
                      double pitchRatio)
{
    // The note starts where it rises out of silence, 40 dB under its peak: pinning that
    // frame puts a struck note's strike and a bowed or blown note's first sound on the
    // source's frame alike. A higher mark would pin a point inside a slow swell instead,
    // and the frame where the shifted note reaches it moves with its own peak level.
    constexpr float noteStartLevel = 0.01f;
    if (input.empty() || output.size() != input.size() || ! (sampleRate > 0.0) || ! (pitchRatio > 0.0))
        return;
    const auto length = (int64_t) input.front().size();
    for (size_t c = 0; c < input.size(); ++c)
        if ((int64_t) input[c].size() != length || (int64_t) output[c].size() != length)
            return;

    float peak = 0.0f;
    for (const auto& channel : input)
        for (const auto v : channel)
            peak = std::max (peak, std::abs (v));
    if (! (peak > 0.0f))
        return;
    int64_t attack = -1;
    for (int64_t i = 0; i < length && attack < 0; ++i)
        for (const auto& channel : input)
            if (std::abs (channel[(size_t) i]) >= noteStartLevel * peak)
            {
                attack = i;
                break;
            }

    const auto frames = [sampleRate] (double ms)
    { return std::max<int64_t> (1, juce::roundToInt (sampleRate * ms / 1000.0)); };
    const int64_t before = frames (40.0), after = frames (10.0), fadeIn = frames (5.0);
    int64_t fadeOut = fadeIn;
    // Read faster than it was written, the input ends before the output does: the
    // rebuilt stretch stops (faded out) on the last output frame whose read still lies
    // within the input, and the shifted output takes over from there.
    int64_t end = length;
    if (pitchRatio > 1.0)
    {
        auto reach = (int64_t) std::floor ((double) (length - 1 - attack) / pitchRatio);
        while (reach > 0 && (double) attack + (double) reach * pitchRatio > (double) (length - 1))
            --reach;
        end = std::min (length, attack + reach + 1);
    }
    int64_t hold = attack + after;
    if (end < length && hold + fadeOut > end)
    {
        fadeOut = std::min (fadeOut, (end - attack) / 2);
        hold = end - fadeOut;
    }
    const int64_t begin = std::max<int64_t> (0, attack - before);
    const int64_t first = std::max<int64_t> (0, begin - fadeIn), last = std::min (end, hold + fadeOut);

    for (size_t c = 0; c < input.size(); ++c)
    {
        const auto& in = input[c];
        const auto at = [&] (int64_t i)
        { return (double) in[(size_t) std::clamp<int64_t> (i, 0, length - 1)]; };
        for (int64_t i = first; i < last; ++i)
        {
            // The input read pitchRatio times as fast from the attack on (and before it),
            // between frames by a cubic through the four nearest.
            const double position = (double) attack + (double) (i - attack) * pitchRatio;
            double read = 0.0;
            if (position >= 0.0 && position <= (double) (length - 1))
            {
                const auto k = (int64_t) std::floor (position);
                const double f = position - (double) k;
                const double y0 = at (k - 1), y1 = at (k), y2 = at (k + 1), y3 = at (k + 2);
                read = y1 + 0.5 * f * (y2 - y0 + f * (2.0 * y0 - 5.0 * y1 + 4.0 * y2 - y3 + f * (3.0 * (y1 - y2) + y3 - y0)));
            }
            double weight = 1.0;
            if (i < begin)
                weight = 0.5 - 0.5 * std::cos (juce::MathConstants<double>::pi * (double) (i - first + 1) / (double) (begin - first + 1));
            else if (i >= hold)
                weight = 0.5 + 0.5 * std::cos (juce::MathConstants<double>::pi * (double) (i - hold) / (double) fadeOut);
            auto& out = output[c][(size_t) i];
            out = (float) (weight * read + (1.0 - weight) * (double) out);
        }
    }
}

Outcome shiftKeepingLength (const std::vector<std::vector<float>>& input,
                            double sampleRate,
                            double pitchRatio,
                            const EngineChoice& choice,
                            const std::function<bool (double)>& progress,
                            const std::atomic<bool>* stop,
                            int chunkFrames)
{
    const auto length = input.empty() ? (int64_t) 0 : (int64_t) input.front().size();
    if (input.empty() || length <= 0 || ! (sampleRate > 0.0) || ! (pitchRatio > 0.0) || ! std::isfinite (pitchRatio))
    {
        Outcome outcome;
        outcome.error = "The rendered source audio is empty.";
        return outcome;
    }

    // Too short for the stretcher: read faster or slower instead (see
    // CorvaneShortSourceShift.h). Its read is anchored where the sound starts already.
    if (length < shortestStretchFrames (sampleRate))
    {
        const auto cancelledAt = [&] (double fraction)
        { return (stop != nullptr && stop->load (std::memory_order_relaxed)) || (progress && ! progress (fraction)); };
        Outcome outcome;
        outcome.cancelled = cancelledAt (0.0);
        if (! outcome.cancelled)
            outcome.channels = resampleKeepingLength (input, pitchRatio);
        if (! outcome.cancelled && cancelledAt (1.0))
        {
            outcome.cancelled = true;
            outcome.channels.clear();
        }
        return outcome;
    }

    // The stall sentence names the ratio asked for; the library and the attack use the
    // fraction next to it.
    const double ratio = libraryRatio (pitchRatio);
    const int chunk = (int) std::min<int64_t> (std::max (1, chunkFrames), length);
    std::unique_ptr<StretchStream> stream;
    if (choice.realTimeMode)
        stream = std::make_unique<RealTimeStream> (sampleRate, (int) input.size(), ratio, choice, chunk);
    else
        stream = std::make_unique<OfflineStream> (input, sampleRate, ratio, choice, chunk);
    auto outcome = runStream (*stream, input, pitchRatio, progress, stop, chunk);
    stream.reset();
    if (outcome.ok() && choice.keepAttack)
        keepFirstAttack (input, outcome.channels, sampleRate, ratio);
    return outcome;
}
} // namespace corvane::pitch_shift
