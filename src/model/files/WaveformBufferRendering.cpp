/*
 * Converts sample audio and its loop points to another rate and bakes loop crossfades and edge
 * fades into the samples. Rate conversion and loop scaling both take the output length from one
 * function, so a scaled loop fits the buffer made from the same frames and rates. The crossfade
 * and the fades change the caller's buffer in place and index it directly, so after a conversion
 * they need positions and lengths in output frames. Nothing is kept between calls.
 */
#include "model/files/WaveformBufferRendering.h"

#include "model/SampleMapFieldLimits.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <vector>

namespace waveform_file_io
{
int64_t resampledLength (int64_t numFrames, int fromRate, int toRate) noexcept
{
    if (numFrames < 1)
        return 0;

    if (fromRate == toRate || fromRate <= 0 || toRate <= 0)
        return numFrames;

    // The floor of 1 matters for tiny inputs: 1 frame from 96000 to 44100 gives 0.46, which would
    // round to no frames.
    return std::max ((int64_t) 1, (int64_t) std::llround ((double) numFrames * (double) toRate / (double) fromRate));
}

FrameLoop loopAtRate (int64_t loopStart, int64_t loopEnd, int64_t sourceFrames, int fromRate, int toRate) noexcept
{
    if (loopStart < 0)
        return {};

    // Empty data counts as one frame here, so both last-frame indices are at least 0 and the
    // clamps below have valid bounds.
    const int64_t sourceLast = std::max (sourceFrames, (int64_t) 1) - 1;
    const int64_t outputLast = std::max (resampledLength (sourceFrames, fromRate, toRate), (int64_t) 1) - 1;
    const bool scale = fromRate != toRate && fromRate >= 1 && toRate >= 1;
    // frames x toRate is exact in a double, so one rounding (the division) decides a half.
    const auto scaled = [&] (int64_t frames)
    { return scale ? (int64_t) std::llround ((double) frames * (double) toRate / (double) fromRate) : frames; };

    const int64_t start = std::min (loopStart, sourceLast);
    // Rounding can land one past the output: frame 3 of 4 at half rate scales to 1.5, rounds to 2
    // and is limited to 1.
    const int64_t outputStart = std::min (scaled (start), outputLast);

    if (loopEnd < 0)
        return { outputStart, -1 };

    const int64_t end = std::clamp (loopEnd, start, sourceLast);
    const int64_t length = std::clamp (scaled (end - start + 1), (int64_t) 1, outputLast + 1);
    // Moves the loop back when start plus length overruns. At half rate, loop 1..3 of 4 frames
    // gets start 1 and length 2, but the output has 2 frames, so the result is 0..1.
    const int64_t first = std::min (outputStart, outputLast + 1 - length);
    return { first, first + length - 1 };
}

juce::AudioBuffer<float> resampleBuffer (const juce::AudioBuffer<float>& input, int fromRate, int toRate)
{
    if (fromRate == toRate || fromRate <= 0 || toRate <= 0)
        return juce::AudioBuffer<float> (input);

    const int n = input.getNumSamples();
    const int numChannels = input.getNumChannels();

    if (n < 1 || numChannels < 1)
        return {};

    const int64_t m = resampledLength (n, fromRate, toRate);

    // Dividing the limit avoids multiplying frames by channels; the zero-channel case has already
    // returned. loopAtRate does not apply this limit, so a loop can come back even where the
    // buffer is empty.
    if (m > sample_map_limits::maxSampleFileSamples / numChannels || m > std::numeric_limits<int>::max())
        return {};

    juce::AudioBuffer<float> output (numChannels, (int) m);
    const double step = (double) fromRate / (double) toRate;

    // Positions and fractions are the same for every channel.
    std::vector<int> i0s ((size_t) m), i1s ((size_t) m);
    std::vector<float> fractions ((size_t) m);

    for (int64_t j = 0; j < m; ++j)
    {
        // Computed from j each time rather than accumulated, so rounding errors do not build up
        // over a long file.
        const double x = (double) j * step;
        const int i0 = (int) std::clamp (std::floor (x), 0.0, (double) (n - 1));
        i0s[(size_t) j] = i0;
        // At the last input frame both indices are equal, so b - a is 0 and the sample is held
        // whatever the fraction.
        i1s[(size_t) j] = std::min (i0 + 1, n - 1);
        fractions[(size_t) j] = (float) (x - (double) i0);
    }

    for (int ch = 0; ch < numChannels; ++ch)
    {
        const float* in = input.getReadPointer (ch);
        float* out = output.getWritePointer (ch);

        for (int64_t j = 0; j < m; ++j)
        {
            const float a = in[i0s[(size_t) j]];
            const float b = in[i1s[(size_t) j]];
            out[j] = a + (b - a) * fractions[(size_t) j];
        }
    }

    return output;
}

CrossfadeWeights crossfadeWeights (corvane::CrossfadeCurve curve, float p) noexcept
{
    switch (curve)
    {
        case corvane::CrossfadeCurve::equalPower:
        {
            // Sine and cosine keep the squares of the weights summing to 1: at p = 0.5 both are
            // about 0.707.
            const float angle = p * juce::MathConstants<float>::halfPi;
            return { std::sin (angle), std::cos (angle) };
        }

        case corvane::CrossfadeCurve::sCurve:
        {
            const float v = p * p * (3.0f - 2.0f * p);
            return { v, 1.0f - v };
        }

        case corvane::CrossfadeCurve::linear:
        default:
            return { p, 1.0f - p };
    }
}

void renderLoopCrossfadeIntoBuffer (juce::AudioBuffer<float>& buffer,
                                    int64_t crossfadeStart,
                                    int64_t loopStart,
                                    int64_t loopEnd,
                                    int64_t crossfadeLength,
                                    corvane::CrossfadeCurve curve,
                                    int hiCutStartHz,
                                    corvane::crossfade_hicut::CurveMode hiCutCurveMode,
                                    int hiCutCurve,
                                    int sampleRate)
{
    namespace hicut = corvane::crossfade_hicut;

    if (loopStart < 0 || loopEnd < loopStart || crossfadeLength < 1 || loopEnd >= buffer.getNumSamples())
        return;

    // With crossfadeStart 100, loop 400..599 and crossfadeLength 250, m goes from 300 to 200 (the
    // loop length) and stays 200.
    int64_t m = std::max ((int64_t) 0, loopStart - std::max ((int64_t) 0, crossfadeStart));
    m = std::min (m, loopEnd - loopStart + 1);

    if (m < 1)
        return;

    m = std::min (m, crossfadeLength);

    const bool filtered = sampleRate >= 1 && hiCutStartHz <= hicut::bypassHz - 1;

    for (int ch = 0; ch < buffer.getNumChannels(); ++ch)
    {
        float* data = buffer.getWritePointer (ch);
        // Declared inside the channel loop so that no filter history leaks between channels;
        // within a channel the frames must run in order.
        hicut::TwoPoleState state;

        for (int64_t k = 1; k <= m; ++k)
        {
            // Writes stay at or after loopStart and reads stay before it, because m exceeds
            // neither the loop length nor loopStart. The source is therefore never already
            // blended, and no copy is needed.
            const int64_t t = loopEnd - m + k;
            const int64_t u = loopStart - m + k - 1;
            // Runs from 1 / m to exactly 1, so the loop's last frame becomes wholly the frame
            // before loopStart.
            const float p = (float) ((double) k / (double) m);
            const auto weights = crossfadeWeights (curve, p);

            float source = data[u];

            if (filtered)
                source = hicut::processSample (state, source, p, hiCutStartHz, hiCutCurve, hiCutCurveMode, (double) sampleRate);

            data[t] = data[t] * weights.outgoing + source * weights.incoming;
        }
    }
}

void renderFadeInOutIntoBuffer (juce::AudioBuffer<float>& buffer, int64_t fadeInLength, int64_t fadeOutLength)
{
    const int64_t n = buffer.getNumSamples();

    if (n < 1 || buffer.getNumChannels() < 1)
        return;

    // A one-frame buffer gets two zero lengths, so neither loop runs and nothing is divided by
    // zero.
    const int64_t a = std::clamp (fadeInLength, (int64_t) 0, n - 1);
    const int64_t b = std::clamp (fadeOutLength, (int64_t) 0, n - 1);
    const int64_t s = n - b;

    for (int ch = 0; ch < buffer.getNumChannels(); ++ch)
    {
        float* data = buffer.getWritePointer (ch);

        for (int64_t j = 0; j < a; ++j)
            data[j] *= (float) ((double) j / (double) a);

        // The fade-out starts at full gain and ends at 1 / b, not silence: b = 4 gives 1, 0.75,
        // 0.5, 0.25. The fade-in does begin at 0.
        for (int64_t j = s; j < n; ++j)
            data[j] *= (float) (1.0 - (double) (j - s) / (double) b);
    }
}
} // namespace waveform_file_io
