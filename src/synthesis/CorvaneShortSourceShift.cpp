#include "synthesis/CorvaneShortSourceShift.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <numbers>

namespace corvane::pitch_shift
{
namespace
{
// The interpolator: a sinc low-pass under a Kaiser window (beta 8.6, about 85 dB of
// stopband), reaching 24 zero crossings either side. Its cutoff sits 3 % under the
// Nyquist frequency of the slower of the two rates, so that an upward shift folds
// nothing above the new Nyquist frequency back into the sound.
constexpr int zeroCrossings = 24;
constexpr double kaiserBeta = 8.6;
constexpr double cutoffMargin = 0.97;
constexpr int windowTableSize = 4096;

// A lag repeats the source closely when the energy of the difference between the
// source and itself that lag later is under a tenth of the energy of both.
constexpr double closeRepeat = 0.1;
// Lags are weighed only once the source has stopped resembling itself at that lag
// (the difference reached half of both energies): at a lag of a frame or two any
// sound dominated by low frequencies resembles itself closely.
constexpr double unlike = 0.5;

// The Kaiser window from its centre (0) to its edge (windowTableSize).
const std::array<double, windowTableSize + 1>& kaiserTable()
{
    static const auto table = []
    {
        std::array<double, windowTableSize + 1> t {};
        const double norm = std::cyl_bessel_i (0.0, kaiserBeta);
        for (int k = 0; k <= windowTableSize; ++k)
        {
            const double x = (double) k / windowTableSize;
            t[(size_t) k] = std::cyl_bessel_i (0.0, kaiserBeta * std::sqrt (std::max (0.0, 1.0 - x * x))) / norm;
        }
        return t;
    }();
    return table;
}

double kaiser (double x) // |x| <= 1
{
    const auto& table = kaiserTable();
    const double at = std::min (1.0, std::abs (x)) * windowTableSize;
    const auto k = std::min (windowTableSize - 1, (int) at);
    const double f = at - k;
    return table[(size_t) k] + f * (table[(size_t) k + 1] - table[(size_t) k]);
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

int64_t loopPeriod (const std::vector<std::vector<float>>& input)
{
    const auto length = (int64_t) input.front().size();
    bool wentUnlike = false;
    double best = closeRepeat;
    int64_t period = length;
    for (int64_t lag = 1; lag <= length / 2; ++lag)
    {
        double difference = 0.0, energy = 0.0;
        for (const auto& channel : input)
            for (int64_t n = lag; n < length; ++n)
            {
                const double a = channel[(size_t) n], b = channel[(size_t) (n - lag)];
                difference += (a - b) * (a - b);
                energy += a * a + b * b;
            }
        if (! (energy > 0.0))
            continue;
        const double d = difference / energy;
        if (! wentUnlike)
        {
            wentUnlike = d > unlike;
            continue;
        }
        if (d < best)
        {
            best = d;
            period = lag;
        }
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
    // loop after the last.
    const auto frameAt = [length, period] (int64_t n) -> int64_t
    {
        if (n < length)
            return n;
        return length - period + (n - length) % period;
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
        {
            const double x = position - (double) n;
            const double arg = std::numbers::pi * cutoff * x;
            const double sinc = std::abs (arg) < 1.0e-12 ? 1.0 : std::sin (arg) / arg;
            taps[(size_t) (n - first)] = cutoff * sinc * kaiser (x / reach);
        }
        for (size_t c = 0; c < input.size(); ++c)
        {
            double sum = 0.0;
            for (int64_t n = first; n <= last; ++n)
                sum += taps[(size_t) (n - first)] * (double) input[c][(size_t) frameAt (n)];
            output[c][(size_t) i] = (float) sum;
        }
    }
    return output;
}
} // namespace corvane::pitch_shift
