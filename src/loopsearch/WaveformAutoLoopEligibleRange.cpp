#include "loopsearch/WaveformAutoLoopEligibleRange.h"

#include "loopsearch/WaveformAutoLoopSignal.h"

#include <algorithm>
#include <cmath>

namespace waveform_autoloop
{
namespace
{
// Level differences below this count as no movement at all: a stretch whose windows
// all lie within it is a steady signal with no attack and no release to leave out.
constexpr double steadyLevelDb = 1.0;
// Windows each side of a window whose levels in dB are averaged into its smoothed
// level: five windows, about 0.2 s, wash out a choir's or a bow's flutter.
constexpr int64_t smoothingRadius = 2;
// The windows ahead over which the release's fall rate is measured.
constexpr int64_t releaseSpanWindows = 4;
// The release has begun once a window lies this far below the held level before it,
// and began at most this many windows earlier.
constexpr double releaseDropDb = 3.0;
constexpr int64_t releaseMarginWindows = 3;

// The window levels of one stretch, with the rules of the header over them. Window
// indices are those of the whole range; [first, last] is the sounding stretch.
struct Levels
{
    std::vector<double> db;          // per window
    std::vector<double> smoothed;    // per window, mean of db over the smoothing radius
    std::vector<double> loudestFrom; // per window, the highest smoothed level from it to the end
    int64_t first = 0;
    int64_t last = 0;

    double maxSmoothedIn (int64_t from, int64_t to) const // [from, to] limited to the stretch
    {
        double m = -1.0e300;
        for (auto j = std::max (from, first); j <= std::min (to, last); ++j)
            m = std::max (m, smoothed[(size_t) j]);
        return m;
    }

    // The first window of [from, last] from which the level stops rising by more than
    // settledRiseDb over the next span.
    int64_t topOfRise (int64_t from) const
    {
        auto w = from;
        while (w < last && smoothed[(size_t) w] < maxSmoothedIn (w + 1, w + settlingSpanWindows) - settledRiseDb)
            ++w;
        return w;
    }

    // The first window of [from, limit) from which the level falls by at most
    // settledFallDb over the next span; limit when there is none. Only a whole span
    // counts: over a shorter one an even decay would look settled.
    int64_t stopsFalling (int64_t from, int64_t limit) const
    {
        for (auto w = from; w < limit && w + settlingSpanWindows <= last; ++w)
        {
            const auto ahead = w + settlingSpanWindows;
            if (smoothed[(size_t) w] - smoothed[(size_t) ahead] <= settledFallDb)
                return w;
        }
        return limit;
    }

    // The exclusive window index where the held part ends, at a bend into a fast,
    // lasting fall; last + 1 when the level shows no such bend.
    int64_t heldEnd (int64_t from) const
    {
        for (auto w = from + 1; w <= last; ++w)
        {
            const auto ahead = std::min<int64_t> (w + releaseSpanWindows, (int64_t) smoothed.size() - 1);
            if (ahead <= w)
                break;
            const double after = (smoothed[(size_t) w] - smoothed[(size_t) ahead]) / (double) (ahead - w);
            const auto behind = std::max (w - settlingSpanWindows, from);
            const double before = (smoothed[(size_t) behind] - smoothed[(size_t) w]) / (double) std::max<int64_t> (w - behind, 1);
            if (after < releaseFallDbPerWindow || after < 3.0 * std::max (before, 0.0))
                continue;
            const auto laterFrom = w + releaseSpanWindows;
            const double later = laterFrom < (int64_t) loudestFrom.size() ? loudestFrom[(size_t) laterFrom] : -1.0e300;
            if (later > smoothed[(size_t) w] - releaseDropDb)
                continue;

            // The held level: the highest just before the bend.
            const auto heldFrom = std::max (w - releaseSpanWindows, from);
            const double held = *std::max_element (db.begin() + heldFrom, db.begin() + w + 1);
            auto drop = w;
            while (drop <= last && db[(size_t) drop] > held - releaseDropDb)
                ++drop;
            // The fall can start up to three windows before that one: a slow release
            // (a bowed string's, 1-2 dB per window) takes two windows to fall 3 dB,
            // and the window holding the note-off keeps nearly its held level.
            return std::max (drop - releaseMarginWindows, from + 1);
        }
        return last + 1;
    }
};
} // namespace

FrameRange findEligibleLoopRange (const std::vector<float>& samples, int64_t first, int64_t end)
{
    const auto length = end - first;
    if (length <= 0)
        return { first, end };

    const auto windows = std::max<int64_t> ((length + eligibilityWindowFrames / 2) / eligibilityWindowFrames, 1);
    const auto windowBegin = [&] (int64_t i)
    { return first + i * length / windows; };
    const auto meanSquareOf = [&] (int64_t b, int64_t e)
    {
        const auto rms = rmsOfRange (samples, b, e); // frames outside the data are silence
        const auto inside = std::min<int64_t> (e, (int64_t) samples.size()) - std::max<int64_t> (b, 0);
        return inside > 0 ? rms * rms * (double) inside / (double) (e - b) : 0.0;
    };

    // Mean squares, so the 30 dB comparison needs no logarithm: 30 dB below in RMS is a
    // factor of 10^-3 in mean square.
    std::vector<double> meanSquares ((size_t) windows);
    double loudest = 0.0;
    for (int64_t i = 0; i < windows; ++i)
    {
        meanSquares[(size_t) i] = meanSquareOf (windowBegin (i), windowBegin (i + 1));
        loudest = std::max (loudest, meanSquares[(size_t) i]);
    }

    if (loudest <= 0.0)
        return { first, end };

    const double threshold = loudest * std::pow (10.0, -eligibleLevelRangeDb / 10.0);
    int64_t firstSounding = 0;
    while (meanSquares[(size_t) firstSounding] < threshold)
        ++firstSounding;
    int64_t lastSounding = windows - 1;
    while (meanSquares[(size_t) lastSounding] < threshold)
        --lastSounding;
    const FrameRange sounding { windowBegin (firstSounding), windowBegin (lastSounding + 1) };
    if (lastSounding + 1 - firstSounding < minimumShapedWindows)
        return sounding;

    // Levels in dB, floored 60 dB below the loudest so that silent windows stay finite.
    Levels levels;
    levels.first = firstSounding;
    levels.last = lastSounding;
    levels.db.resize ((size_t) windows);
    const double floorMeanSquare = loudest * 1.0e-6;
    for (int64_t i = 0; i < windows; ++i)
        levels.db[(size_t) i] = 10.0 * std::log10 (std::max (meanSquares[(size_t) i], floorMeanSquare));
    levels.smoothed.resize ((size_t) windows);
    for (int64_t i = 0; i < windows; ++i)
    {
        const auto from = std::max<int64_t> (i - smoothingRadius, 0);
        const auto to = std::min<int64_t> (i + smoothingRadius, windows - 1);
        double sum = 0.0;
        for (auto j = from; j <= to; ++j)
            sum += levels.db[(size_t) j];
        levels.smoothed[(size_t) i] = sum / (double) (to - from + 1);
    }
    levels.loudestFrom = levels.smoothed;
    for (auto i = windows - 2; i >= 0; --i)
        levels.loudestFrom[(size_t) i] = std::max (levels.loudestFrom[(size_t) i], levels.loudestFrom[(size_t) i + 1]);

    const auto [quietest, loudestIn] = std::minmax_element (levels.db.begin() + firstSounding, levels.db.begin() + lastSounding + 1);
    if (*loudestIn - *quietest <= steadyLevelDb)
        return sounding;

    // Does the stretch begin with the note's onset? It does when quiet windows lead up
    // to it, or when nothing as loud comes before it in the data.
    bool startsWithOnset = firstSounding > 0;
    if (! startsWithOnset)
    {
        const auto before = meanSquareOf (first - eligibilityWindowFrames, first);
        startsWithOnset = before < meanSquares[(size_t) firstSounding] * std::pow (10.0, -insideNoteDb / 10.0);
    }

    const auto rise = levels.topOfRise (firstSounding);
    // Where the level settles, looked for no further than the held part could reach.
    const auto levelSettled = levels.stopsFalling (rise, lastSounding + 1);
    const auto heldEnd = levels.heldEnd (std::min (levelSettled, rise + (lastSounding + 1 - rise) / 2));

    const auto span = (double) (heldEnd - rise);
    const auto earliest = startsWithOnset ? rise + (int64_t) std::ceil (minimumSettledShare * span) : rise;
    const auto latest = std::max (rise + (int64_t) std::floor (maximumSettledShare * span), earliest);
    const auto unsettled = std::max (rise + (int64_t) std::ceil (unsettledShare * span), earliest);
    auto settled = levelSettled >= heldEnd ? std::min (unsettled, latest) : std::clamp (levelSettled, earliest, latest);
    settled = std::min (settled, heldEnd - 1);
    return { windowBegin (settled), windowBegin (heldEnd) };
}
} // namespace waveform_autoloop
