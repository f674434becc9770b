#include "synthesis/CorvaneShortSourceShift.h"

#include "synthesis/CorvaneFft.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <numbers>

namespace corvane::pitch_shift
{
namespace
{
// The interpolator: a sinc low-pass under a Kaiser window (beta 8.6, about 86 dB of
// stopband), reaching 24 zero crossings either side. Its cutoff sits 3 % under the
// Nyquist frequency, for an upward shift under the Nyquist frequency divided by the
// ratio, so that the faster read folds nothing back into the sound. The kernel is read
// from a table of 512 points per zero crossing, between points on a straight line
// (under 2e-6 off, over 110 dB under the kernel's peak).
constexpr int zeroCrossings = 24;
constexpr double kaiserBeta = 8.6;
constexpr double cutoffMargin = 0.97;
constexpr int pointsPerCrossing = 512;
constexpr int kernelTableSize = zeroCrossings * pointsPerCrossing;

// A lag repeats the source closely when the energy of the difference between the
// source and itself that lag later is under a tenth of the energy of both.
constexpr double closeRepeat = 0.1;
// Lags are weighed only once the source has stopped resembling itself at that lag
// (the difference reached half of both energies): at a lag of a frame or two any
// sound dominated by low frequencies resembles itself closely.
constexpr double unlike = 0.5;
// A source has died away at its end when the energy per frame of its last tenth is
// under a hundredth (20 dB under) of its energy per frame as a whole.
constexpr double diedAway = 0.01;

double energyPerFrame (const std::vector<std::vector<float>>& input, int64_t from, int64_t to)
{
    double energy = 0.0;
    for (const auto& channel : input)
        for (int64_t n = from; n < to; ++n)
            energy += (double) channel[(size_t) n] * (double) channel[(size_t) n];
    return energy / (double) std::max<int64_t> (1, to - from);
}

// The windowed sinc from its centre (0) to its last zero crossing (kernelTableSize),
// with one point more past the end for the straight line to the edge.
const std::array<double, kernelTableSize + 2>& kernelTable()
{
    static const auto table = []
    {
        std::array<double, kernelTableSize + 2> t {};
        const double norm = std::cyl_bessel_i (0.0, kaiserBeta);
        for (int k = 0; k <= kernelTableSize; ++k)
        {
            const double u = (double) k / pointsPerCrossing;
            const double edge = u / zeroCrossings;
            const double window = std::cyl_bessel_i (0.0, kaiserBeta * std::sqrt (std::max (0.0, 1.0 - edge * edge))) / norm;
            const double arg = std::numbers::pi * u;
            t[(size_t) k] = (k == 0 ? 1.0 : std::sin (arg) / arg) * window;
        }
        return t;
    }();
    return table;
}

// The kernel at `u` zero crossings from its centre; 0 from the last one on.
double kernel (double u)
{
    const double at = std::abs (u) * pointsPerCrossing;
    if (! (at < (double) kernelTableSize))
        return 0.0;
    const auto& table = kernelTable();
    const auto k = (int) at;
    const double f = at - k;
    return table[(size_t) k] + f * (table[(size_t) k + 1] - table[(size_t) k]);
}

// Sum over the channels of x[n] x[n - lag] for every lag from 0 to the length - 1,
// through the power spectrum of the source padded with silence to twice its length
// (so that no product wraps around).
std::vector<double> autocorrelation (const std::vector<std::vector<float>>& input)
{
    const auto length = input.front().size();
    size_t size = 1;
    while (size < 2 * length)
        size <<= 1;
    std::vector<std::complex<double>> power (size, 0.0), spectrum (size);
    for (const auto& channel : input)
    {
        std::fill (spectrum.begin(), spectrum.end(), 0.0);
        std::copy (channel.begin(), channel.end(), spectrum.begin());
        fft::transform (spectrum, false);
        for (size_t k = 0; k < size; ++k)
            power[k] += std::norm (spectrum[k]);
    }
    fft::transform (power, true);
    std::vector<double> products (length);
    for (size_t lag = 0; lag < length; ++lag)
        products[lag] = power[lag].real() / (double) size;
    return products;
}

// The longest lag weighed as a period: the source and itself that lag later overlap
// for at least 8 frames and a sixteenth of the lag, so that a lag is judged on enough
// of the sound.
int64_t longestLag (int64_t length)
{
    return std::min (length - 8, 16 * length / 17);
}

// The first frame whose level reaches a hundredth of the peak; -1 for silence.
int64_t soundStart (const std::vector<std::vector<float>>& input)
{
    float peak = 0.0f;
    for (const auto& channel : input)
        for (const auto v : channel)
            peak = std::max (peak, std::abs (v));
    if (! (peak > 0.0f))
        return -1;
    const auto length = (int64_t) input.front().size();
    for (int64_t i = 0; i < length; ++i)
        for (const auto& channel : input)
            if (std::abs (channel[(size_t) i]) >= 0.01f * peak)
                return i;
    return -1;
}
} // namespace

int64_t shortestStretchFrames (double sampleRate) noexcept
{
    constexpr double seconds = 0.128;
    constexpr int64_t frames = 4096;
    return std::max (frames, (int64_t) std::ceil (std::max (0.0, sampleRate) * seconds));
}

int64_t loopPeriod (const std::vector<std::vector<float>>& input)
{
    const auto length = (int64_t) input.front().size();
    // Running sums of the energy, so that the energy of the source and of itself a lag
    // later comes without a pass of its own: the difference is that energy less twice
    // the product of the two, which the autocorrelation gives for every lag at once.
    std::vector<double> energyBefore ((size_t) length + 1, 0.0);
    for (int64_t n = 0; n < length; ++n)
    {
        double e = 0.0;
        for (const auto& channel : input)
            e += (double) channel[(size_t) n] * (double) channel[(size_t) n];
        energyBefore[(size_t) n + 1] = energyBefore[(size_t) n] + e;
    }
    const auto products = autocorrelation (input);

    // The difference at every lag weighed; -1 where there is no energy to compare.
    const auto longest = std::max (length / 2, longestLag (length));
    std::vector<double> difference ((size_t) longest + 1, -1.0);
    for (int64_t lag = 1; lag <= longest; ++lag)
    {
        const double energy = (energyBefore[(size_t) length] - energyBefore[(size_t) lag]) + energyBefore[(size_t) (length - lag)];
        if (energy > 0.0)
            difference[(size_t) lag] = std::max (0.0, energy - 2.0 * products[(size_t) lag]) / energy;
    }

    // Lags are weighed from the one after the source has first stopped resembling
    // itself.
    int64_t firstWeighed = longest + 1;
    for (int64_t lag = 1; lag <= longest; ++lag)
        if (difference[(size_t) lag] > unlike)
        {
            firstWeighed = lag + 1;
            break;
        }

    // Two periods or more: the lag (up to half the source) that repeats it best.
    double best = closeRepeat;
    int64_t period = length;
    for (int64_t lag = firstWeighed; lag <= length / 2; ++lag)
        if (const double d = difference[(size_t) lag]; d >= 0.0 && d < best)
        {
            best = d;
            period = lag;
        }

    // One period or more, but less than two: the source overlaps itself one period
    // later for less than a period (longestLag says how little is enough). There a lag
    // must also be a dip of the difference: a single cycle of a smooth waveform
    // resembles itself more and more as the lag nears its length, so its best lag lies
    // on the edge of the lags weighed, not in a dip before it.
    if (period == length)
        for (int64_t lag = std::max (firstWeighed, length / 2 + 1); lag < longestLag (length); ++lag)
        {
            const double d = difference[(size_t) lag];
            if (d >= 0.0 && d < best && d <= difference[(size_t) lag - 1] && d < difference[(size_t) lag + 1])
            {
                best = d;
                period = lag;
            }
        }

    if (period == length)
    {
        const auto tail = std::max<int64_t> (1, length / 10);
        if (energyPerFrame (input, length - tail, length) < diedAway * energyPerFrame (input, 0, length))
            return 0;
    }
    return period;
}

std::vector<std::vector<float>> resampleKeepingLength (const std::vector<std::vector<float>>& input, double pitchRatio)
{
    const auto length = (int64_t) input.front().size();
    std::vector<std::vector<float>> output (input.size(), std::vector<float> ((size_t) length, 0.0f));
    const auto start = soundStart (input);
    if (start < 0 || ! (pitchRatio > 0.0))
        return output;

    const auto period = loopPeriod (input);
    // Frame n of the source as the read sees it: silence before the first frame, the
    // loop after the last (-1: silence there too).
    const auto frameAt = [length, period] (int64_t n) -> int64_t
    {
        if (n < length)
            return n;
        return period > 0 ? length - period + (n - length) % period : -1;
    };

    const double cutoff = cutoffMargin * std::min (1.0, 1.0 / pitchRatio); // of the Nyquist frequency
    const double reach = zeroCrossings / cutoff;                           // in source frames
    std::vector<double> taps;
    for (int64_t i = 0; i < length; ++i)
    {
        const double position = (double) start + (double) (i - start) * pitchRatio;
        const auto first = std::max<int64_t> (0, (int64_t) std::ceil (position - reach));
        const auto last = (int64_t) std::floor (position + reach);
        if (last < first)
            continue;
        taps.assign ((size_t) (last - first + 1), 0.0);
        for (int64_t n = first; n <= last; ++n)
            taps[(size_t) (n - first)] = cutoff * kernel (cutoff * (position - (double) n));
        for (size_t c = 0; c < input.size(); ++c)
        {
            double sum = 0.0;
            for (int64_t n = first; n <= last; ++n)
                if (const auto at = frameAt (n); at >= 0)
                    sum += taps[(size_t) (n - first)] * (double) input[c][(size_t) at];
            output[c][(size_t) i] = (float) sum;
        }
    }
    return output;
}
} // namespace corvane::pitch_shift
