#include "transforms/PitchDetector.h"

#include "model/SampleMapFileOperations.h"

#include <algorithm>
#include <cmath>
#include <map>

namespace sample_map_automap_operations
{
namespace pitch_detection
{
int nearestNote (double frequencyHz)
{
    const double note = std::nearbyint (69.0 + 12.0 * std::log2 (frequencyHz / 440.0));
    if (! std::isfinite (note))
        return note > 0 ? 127 : 0;
    return (int) std::clamp (note, 0.0, 127.0);
}

FrameRange activeRange (const SampleMapRegion& region)
{
    const int64_t frames = region.sampleData != nullptr ? region.sampleData->getNumFrames() : 0;
    const auto& points = region.clipPointsOverride.has_value() ? region.clipPointsOverride : region.sourceClipPoints;
    const int64_t first = points.has_value() ? points->sampleStart : 0;
    const int64_t last = points.has_value() ? points->sampleEnd : std::max<int64_t> (frames - 1, 0);

    FrameRange range;
    range.start = std::clamp<int64_t> (first, 0, std::max<int64_t> (frames - 1, 0));
    // The end is inclusive in the clip points; a huge one must not overflow.
    const int64_t endExclusive = last < INT64_MAX ? last + 1 : last;
    range.end = std::min (std::max (endExclusive, range.start + 1), frames);
    return range;
}
} // namespace pitch_detection

namespace
{
// On x86-64 Linux with GCC the difference function is also built for AVX2 and the
// loader picks that build where the processor has it (four times as fast here). AVX2
// brings no fused multiply-add, so every sum rounds as in the plain build. Left out
// under the sanitizers, whose start-up comes after the loader's choice.
#if defined(__x86_64__) && defined(__linux__) && defined(__GNUC__) && ! defined(__clang__) \
    && ! defined(__SANITIZE_ADDRESS__) && ! defined(__SANITIZE_THREAD__)
#define CORVANE_PITCH_CLONES __attribute__ ((target_clones ("avx2", "default")))
#else
#define CORVANE_PITCH_CLONES
#endif

// d(tau) for every lag of [tauMin, tauMax], each a sum in order of k of squared
// differences in double precision. Eight lags are summed side by side so that the
// compiler can keep them in vector registers; each lag's own sum still runs over k
// in ascending order, so the figures are those of the plain double loop.
CORVANE_PITCH_CLONES void differenceFunction (const std::vector<double>& x, int tauMin, int tauMax, std::vector<double>& d)
{
    constexpr int block = 8;
    const int n = (int) x.size();
    const double* data = x.data();
    d.assign ((size_t) (tauMax - tauMin + 1), 0.0);

    int tau = tauMin;
    for (; tau + block - 1 <= tauMax; tau += block)
    {
        double acc[block] = {};
        // Every lag of the block has terms for k < n - (tau + block - 1).
        const int common = n - (tau + block - 1);
        for (int k = 0; k < common; ++k)
        {
            const double xk = data[k];
            const double* shifted = data + k + tau;
            for (int j = 0; j < block; ++j)
            {
                const double diff = xk - shifted[j];
                acc[j] += diff * diff;
            }
        }
        // The smaller lags of the block have a few more terms at the end.
        for (int j = 0; j < block - 1; ++j)
        {
            const int lag = tau + j;
            for (int k = std::max (common, 0); k < n - lag; ++k)
            {
                const double diff = data[k] - data[k + lag];
                acc[j] += diff * diff;
            }
        }
        for (int j = 0; j < block; ++j)
            d[(size_t) (tau + j - tauMin)] = acc[j];
    }

    for (; tau <= tauMax; ++tau)
    {
        double sum = 0.0;
        for (int k = 0; k < n - tau; ++k)
        {
            const double diff = data[k] - data[k + tau];
            sum += diff * diff;
        }
        d[(size_t) (tau - tauMin)] = sum;
    }
}
} // namespace

std::vector<float> makeAnalysisWindow (const SampleMapRegion& region, int64_t start, int length)
{
    if (length <= 0)
        return {};

    std::vector<float> window ((size_t) length, 0.0f);
    const auto* data = region.sampleData.get();
    if (data == nullptr || ! data->holdsFrames())
        return window;

    const int channels = data->getNumChannels();
    for (int j = 0; j < length; ++j)
    {
        const int64_t p = start + j;
        if (p < 0)
            continue;
        float sum = 0.0f;
        for (int c = 0; c < channels; ++c)
            if (p < data->getNumFrames (c))
                sum += data->sampleAt (c, p);
        window[(size_t) j] = sum / (float) channels;
    }

    double mean = 0.0;
    for (const float v : window)
        mean += v;
    mean /= (double) length;
    for (auto& v : window)
        v = (float) ((double) v - mean);

    const float twoPi = juce::MathConstants<float>::twoPi;
    const float denominator = (float) (length - 1);
    for (int j = 0; j < length; ++j)
        window[(size_t) j] *= 0.5f * (1.0f - std::cos (twoPi * (float) j / denominator));

    return window;
}

std::optional<PitchEstimate> detectPitchInWindow (const std::vector<float>& window, double sampleRate)
{
    using namespace pitch_detection;
    const int n = (int) window.size();
    if (! (sampleRate > 0.0) || ! std::isfinite (sampleRate) || n < shortestWindow)
        return std::nullopt;

    const int tauMin = std::max (2, (int) std::floor (sampleRate / highestFrequencyHz));
    const int tauMax = (int) std::min (std::ceil (sampleRate / lowestFrequencyHz), std::floor ((double) n / 2.0));
    if (tauMax <= tauMin)
        return std::nullopt;

    const std::vector<double> x (window.begin(), window.end());
    std::vector<double> d;
    differenceFunction (x, tauMin, tauMax, d);

    // Cumulative-mean normalisation, the running sum starting at tauMin.
    const int lags = tauMax - tauMin + 1;
    std::vector<double> normalised ((size_t) lags, 1.0);
    double running = 0.0;
    for (int i = 0; i < lags; ++i)
    {
        running += d[(size_t) i];
        if (running > 0.0)
            normalised[(size_t) i] = d[(size_t) i] * (double) (tauMin + i) / running;
    }

    int candidate = -1;
    for (int i = 0; i < lags; ++i)
    {
        if (normalised[(size_t) i] < threshold)
        {
            candidate = i;
            while (candidate + 1 < lags && normalised[(size_t) candidate + 1] <= normalised[(size_t) candidate])
                ++candidate;
            break;
        }
    }
    if (candidate < 0)
        candidate = (int) (std::min_element (normalised.begin(), normalised.end()) - normalised.begin());

    const double confidence = std::clamp (1.0 - normalised[(size_t) candidate], 0.0, 1.0);
    if (confidence <= 0.0)
        return std::nullopt;

    double lag = (double) (tauMin + candidate);
    if (candidate > 0 && candidate < lags - 1)
    {
        const double a = normalised[(size_t) candidate - 1];
        const double b = normalised[(size_t) candidate];
        const double c = normalised[(size_t) candidate + 1];
        const double den = a - 2.0 * b + c;
        if (std::abs (den) > 1e-9)
            lag += (a - c) / (2.0 * den);
    }
    if (! (lag > 0.0) || ! (sampleRate / lag > 0.0))
        return std::nullopt;

    PitchEstimate estimate;
    estimate.frequencyHz = sampleRate / lag;
    estimate.midiNote = nearestNote (estimate.frequencyHz);
    estimate.confidence = confidence;
    double energy = 0.0;
    for (const double v : x)
        energy += v * v;
    estimate.rms = std::sqrt (energy / (double) n);
    return estimate;
}

std::optional<PitchEstimate> detectPitchForRegion (SampleMapRegion& region)
{
    using namespace pitch_detection;
    if (! sample_map_file_operations::ensureRegionSampleDataLoaded (region))
        return std::nullopt;

    const auto range = activeRange (region);
    const int64_t available = range.end - range.start;
    if (available < shortestRegionRange)
        return std::nullopt;

    const int length = (int) std::min<int64_t> (regionWindowLength (region.sampleRate), available);
    const int64_t attack = std::min<int64_t> (available / 4, (int64_t) ((double) region.sampleRate * 0.03));
    const int64_t first = range.start + attack;
    const int64_t last = range.end - length;

    std::vector<int64_t> positions;
    if (last > first)
    {
        for (int k = 0; k < windowPositions; ++k)
        {
            const int64_t p = first + std::llround (((double) k / (double) (windowPositions - 1)) * (double) (last - first));
            if (std::find (positions.begin(), positions.end(), p) == positions.end())
                positions.push_back (p);
        }
    }
    else
    {
        positions.push_back (last);
    }

    // The second, lower gate sees the same estimates, so each window is analysed once.
    std::vector<std::optional<PitchEstimate>> estimates;
    estimates.reserve (positions.size());
    for (const auto p : positions)
        estimates.push_back (detectPitchInWindow (makeAnalysisWindow (region, p, length), (double) region.sampleRate));

    struct Tally
    {
        double confidenceSum = 0.0;
        PitchEstimate best;
    };

    for (const double gate : { firstGate, secondGate })
    {
        std::map<int, Tally> tallies;
        for (const auto& estimate : estimates)
        {
            if (! estimate.has_value() || estimate->confidence < gate)
                continue;
            auto [entry, added] = tallies.try_emplace (estimate->midiNote);
            entry->second.confidenceSum += estimate->confidence;
            if (added || estimate->confidence > entry->second.best.confidence)
                entry->second.best = *estimate;
        }
        if (tallies.empty())
            continue;

        const Tally* winner = nullptr;
        for (const auto& [note, tally] : tallies)
        {
            if (winner == nullptr || tally.confidenceSum > winner->confidenceSum
                || (tally.confidenceSum == winner->confidenceSum && tally.best.confidence > winner->best.confidence))
                winner = &tally;
        }
        return winner->best;
    }
    return std::nullopt;
}
} // namespace sample_map_automap_operations
