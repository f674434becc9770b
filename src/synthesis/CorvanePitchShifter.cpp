#include "synthesis/CorvanePitchShifter.h"

#include "synthesis/CorvanePitchShifterStream.h"

#include <rubberband/RubberBandStretcher.h>

#include <algorithm>
#include <memory>

namespace corvane::pitch_shift
{
// R3 in offline mode. R3 holds the pitch of a held note more steadily than R2 (within a
// few tenths of a cent on real notes) and keeps attacks in place, where R2's
// transient handling moves them by up to 20 ms; offline, R3 runs about half as fast
// again as in real-time mode (it needs a study pass, but the whole source is in
// memory anyway) and aligns the output with the input itself. In real-time mode the
// start is padded and the start delay trimmed here, which keeps the output aligned
// only on the high-consistency pitch path. bench/AdvancedSynthesisBench.cpp and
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

namespace
{
using RB = RubberBand::RubberBandStretcher;

RB::Options optionsFor (const EngineChoice& choice)
{
    RB::Options options = RB::OptionThreadingNever | RB::OptionChannelsTogether;
    options |= choice.finerEngine ? RB::OptionEngineFiner : RB::OptionEngineFaster;
    options |= choice.realTimeMode ? RB::OptionProcessRealTime : RB::OptionProcessOffline;
    options |= choice.preserveFormants ? RB::OptionFormantPreserved : RB::OptionFormantShifted;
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

Outcome shiftKeepingLength (const std::vector<std::vector<float>>& input,
                            double sampleRate,
                            double pitchRatio,
                            const EngineChoice& choice,
                            const std::function<bool (double)>& progress,
                            const std::atomic<bool>* stop,
                            int chunkFrames)
{
    const auto length = input.empty() ? (int64_t) 0 : (int64_t) input.front().size();
    const int chunk = (int) std::max<int64_t> (1, std::min<int64_t> (std::max (1, chunkFrames), std::max<int64_t> (1, length)));
    if (input.empty() || length <= 0 || ! (sampleRate > 0.0) || ! (pitchRatio > 0.0) || ! std::isfinite (pitchRatio))
    {
        Outcome outcome;
        outcome.error = "The rendered source audio is empty.";
        return outcome;
    }

    std::unique_ptr<StretchStream> stream;
    if (choice.realTimeMode)
        stream = std::make_unique<RealTimeStream> (sampleRate, (int) input.size(), pitchRatio, choice, chunk);
    else
        stream = std::make_unique<OfflineStream> (input, sampleRate, pitchRatio, choice, chunk);
    return runStream (*stream, input, pitchRatio, progress, stop, chunk);
}
} // namespace corvane::pitch_shift
