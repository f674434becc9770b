/*
 * Interpolates a stereo sample at fractional positions with a windowed sinc, either computing the
 * weights per call or blending them from precomputed tables. A playback step is turned into a
 * cutoff, or into a table built for one; the reader then weights 32 taps around the position,
 * sends tap indices through TapRange for looping and clamping, and divides by the weight sum. The
 * tables sit in one shared bank built on first use, which allocates, and are only read afterwards.
 */
#include "audio/SampleWindowedSincReader.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace sample_windowed_sinc_reader
{
// The sign is dropped, so reverse playback filters like forward: step -2 gives 0.5, and step 200
// gives the floor of 0.01 instead of 0.005.
double cutoffForStep (double step) noexcept
{
    const double s = std::abs (step);
    if (s <= 1.0)
        return 1.0;
    return std::clamp (1.0 / s, 0.01, 1.0);
}

// With a loop of 100 to 150, tap 152 reads 100 + 52 % 50 = 102. A wrapped tap returns without the
// lo/hi clamp.
int TapRange::frameFor (int tap) const noexcept
{
    const int length = loopEnd - loopStart;
    if (wrapLoop && length > 0 && (tap >= loopEnd || (wrapBeforeLoopStart && tap < loopStart)))
    {
        // The remainder is negative for a tap before the loop: tap 98 gives -2, raised to 48, so
        // it reads frame 148.
        int offset = (tap - loopStart) % length;
        if (offset < 0)
            offset += length;
        return loopStart + offset;
    }

    // std::clamp needs ordered bounds; when hi is below lo, every tap reads lo.
    return std::clamp (tap, lo, std::max (lo, hi));
}

namespace
{
inline float sampleAt (const float* channel, int length, int index) noexcept
{
    return (channel != nullptr && index >= 0 && index < length) ? channel[index] : 0.0f;
}
} // namespace

sample_audio_source_frames::StereoFrame readFrameAtPosition (const StereoChannels& channels,
                                                             double x,
                                                             double cutoff,
                                                             const TapRange& taps) noexcept
{
    const double floored = std::floor (x);
    const int f = static_cast<int> (floored);

    // At full cutoff the sinc is zero at every whole distance but 0, so one frame is the entire
    // result. A lower cutoff still has to filter at whole positions.
    if (x == floored && cutoff >= 0.999)
    {
        const int index = taps.frameFor (f);
        return { sampleAt (channels.left, channels.leftLength, index),
                 sampleAt (channels.right, channels.rightLength, index) };
    }

    constexpr double pi = std::numbers::pi;
    const double scale = std::max (cutoff, 0.01);
    float left = 0.0f;
    float right = 0.0f;
    double weightSum = 0.0;

    // From one tap to the next the distance d drops by exactly 1, so the sinc's and the
    // window's phases drop by fixed angles: both run by angle-subtraction recurrences
    // from one sine and cosine each, instead of a sine and a cosine per tap. The values
    // match the direct formulas to double rounding.
    const int firstTap = f - (halfWidth - 1);
    // For x = 10.25 the taps run from -5 to 26, and the distance falls from 15.25 to -15.75.
    const double firstDistance = x - static_cast<double> (firstTap);
    double sincSin = std::sin (pi * firstDistance * cutoff);
    double sincCos = std::cos (pi * firstDistance * cutoff);
    const double sincStepSin = std::sin (pi * cutoff);
    const double sincStepCos = std::cos (pi * cutoff);
    double windowSin = std::sin (pi * firstDistance / halfWidth);
    double windowCos = std::cos (pi * firstDistance / halfWidth);
    const double windowStepSin = std::sin (pi / halfWidth);
    const double windowStepCos = std::cos (pi / halfWidth);

    for (int k = firstTap; k <= f + halfWidth; ++k)
    {
        const double d = x - static_cast<double> (k);

        // At a whole x the last tap lies at distance -16, on the window's edge, and is skipped.
        if (std::abs (d) / halfWidth < 1.0)
        {
            // Hann window of half-width 16: 0.5 + 0.5 cos (pi |d| / 16); cos is even.
            const double window = 0.5 + 0.5 * windowCos;
            // Takes the sinc's limit at distance 0, where the quotient would be 0 / 0.
            const double sinc = std::abs (d * cutoff) < 1.0e-12 ? 1.0 : sincSin / (pi * d * cutoff);
            const double weight = sinc * scale * window;

            if (weight != 0.0)
            {
                const int index = taps.frameFor (k);
                // Each product is taken in double and summed in float, as both players do.
                left += static_cast<float> (weight * sampleAt (channels.left, channels.leftLength, index));
                right += static_cast<float> (weight * sampleAt (channels.right, channels.rightLength, index));
                // Taps that read 0 outside the channel count here too, so a read across the
                // sample's end fades instead of being scaled up.
                weightSum += weight;
            }
        }

        // Runs for skipped taps as well, or the phases would lose step with k. The new sine waits
        // in a temporary because the cosine update needs the old one.
        const double nextSincSin = sincSin * sincStepCos - sincCos * sincStepSin;
        sincCos = sincCos * sincStepCos + sincSin * sincStepSin;
        sincSin = nextSincSin;
        const double nextWindowSin = windowSin * windowStepCos - windowCos * windowStepSin;
        windowCos = windowCos * windowStepCos + windowSin * windowStepSin;
        windowSin = nextWindowSin;
    }

    if (std::abs (weightSum) > 1.0e-12)
    {
        const auto normalise = static_cast<float> (1.0 / weightSum);
        left *= normalise;
        right *= normalise;
    }

    return { left, right };
}

// There are phases + 1 rows so that the last phase, 255, has an upper neighbour to interpolate
// towards; slopes need only 256 rows.
PolyphaseKernel::PolyphaseKernel (double cutoff)
    : kernelCutoff (std::clamp (cutoff, 0.01, 1.0)),
      table ((size_t) (phases + 1) * taps),
      slopeTable ((size_t) phases * taps),
      sums ((size_t) (phases + 1))
{
    constexpr double pi = std::numbers::pi;
    for (int p = 0; p <= phases; ++p)
    {
        // Position x = f + p / phases; tap t reads frame f - 15 + t at distance
        // d = p / phases + 15 - t, with the same window, sinc and scale as the exact reader.
        const double fraction = (double) p / phases;
        double sum = 0.0;
        for (int t = 0; t < taps; ++t)
        {
            const double d = fraction + (halfWidth - 1) - t;
            double weight = 0.0;
            if (std::abs (d) / halfWidth < 1.0)
            {
                const double window = 0.5 + 0.5 * std::cos (pi * d / halfWidth);
                const double sinc = std::abs (d * kernelCutoff) < 1.0e-12 ? 1.0 : std::sin (pi * d * kernelCutoff) / (pi * d * kernelCutoff);
                weight = sinc * kernelCutoff * window;
            }
            // Weights are stored unnormalised; the reader divides by the sum interpolated between
            // the same two phases.
            table[(size_t) p * taps + (size_t) t] = static_cast<float> (weight);
            sum += weight;
        }
        sums[(size_t) p] = static_cast<float> (sum);
    }
    // Entry i + taps is the same tap one phase later.
    for (size_t i = 0; i < slopeTable.size(); ++i)
        slopeTable[i] = table[i + taps] - table[i];
}

namespace
{
// Steps of 2^(k / 12) for k = 0..80 (cutoff 1 down to the floor of 0.01).
constexpr int semitoneTables = 81;

// Table k has cutoff 2^(-k / 12): k = 12 gives 0.5, and k = 80, a step of about 101.6, is the
// first to reach the 0.01 floor.
struct KernelBank
{
    std::vector<PolyphaseKernel> kernels;

    KernelBank()
    {
        kernels.reserve (semitoneTables);
        for (int k = 0; k < semitoneTables; ++k)
            kernels.emplace_back (cutoffForStep (std::pow (2.0, k / 12.0)));
    }
};

const KernelBank& kernelBank()
{
    // A local static is initialised once even if threads race to it; the kernels then stay put, so
    // references to them hold until program exit.
    static const KernelBank bank;
    return bank;
}
} // namespace

const PolyphaseKernel& polyphaseKernelForStep (double step) noexcept
{
    const auto& bank = kernelBank();
    const double s = std::abs (step);
    // Written as a negation so that a NaN step also gets the first table.
    if (! (s > 1.0))
        return bank.kernels.front();
    // Rounds up to the next semitone: step 1.5 is 7.02 semitones, so table 8 with cutoff 0.63,
    // below 1 / 1.5. The small subtraction keeps an exact step such as 2 at 12 when the logarithm
    // lands a hair above.
    const int k = static_cast<int> (std::ceil (12.0 * std::log2 (s) - 1.0e-9));
    return bank.kernels[(size_t) std::clamp (k, 0, semitoneTables - 1)];
}

sample_audio_source_frames::StereoFrame readFrameAtPosition (const StereoChannels& channels,
                                                             double x,
                                                             const PolyphaseKernel& kernel,
                                                             const TapRange& taps) noexcept
{
    // Floor, not truncation, keeps the fraction within 0 to 1 for negative positions: -0.25 gives
    // frame -1 and fraction 0.75.
    const double floored = std::floor (x);
    const int f = static_cast<int> (floored);

    if (x == floored && kernel.cutoff() >= 0.999)
    {
        const int index = taps.frameFor (f);
        return { sampleAt (channels.left, channels.leftLength, index),
                 sampleAt (channels.right, channels.rightLength, index) };
    }

    InterpolatedWeights w;
    // A fraction of 0.3 falls at 76.8 phases: row 76 plus 0.8 of its slope.
    interpolateWeights (kernel, x - floored, w);
    const float sum = w.sum;

    const int firstTap = f - (halfWidth - 1);
    float left = 0.0f;
    float right = 0.0f;

    // The direct path does no bounds check or wrap per tap, so the whole span must fit the shorter
    // channel and stay clear of the loop's edges.
    if (channels.left != nullptr && channels.right != nullptr
        && tapsInside (f, taps, std::min (channels.leftLength, channels.rightLength)))
    {
        left = weightedTaps (channels.left + firstTap, w.weights);
        right = weightedTaps (channels.right + firstTap, w.weights);
    }
    else
    {
        // Near a loop edge, a range limit or a channel end, each tap is mapped and checked by
        // itself.
        for (int t = 0; t < PolyphaseKernel::taps; ++t)
        {
            const int index = taps.frameFor (firstTap + t);
            left += w.weights[t] * sampleAt (channels.left, channels.leftLength, index);
            right += w.weights[t] * sampleAt (channels.right, channels.rightLength, index);
        }
    }

    // Dividing by the sum gives a constant signal unit gain at any phase and cutoff.
    if (std::abs (sum) > 1.0e-12f)
    {
        left /= sum;
        right /= sum;
    }
    return { left, right };
}
} // namespace sample_windowed_sinc_reader
