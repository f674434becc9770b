/*
 * Draws the waveform view from a PaintState and leaves behind the rectangles of the drawn handles
 * for hit-testing. paint fixes the layering, so what it draws later covers what came before.
 * Frames become x positions through columnOf, which clamps to the view, or positionOf, which does
 * not. The trace gets one amplitude scale first, then each lane draws either single frames or the
 * extremes under each column. For extremes, the frames are split by whether a fade changes them,
 * and peak summaries replace frame walks where they can; without a summary the frames are read one
 * by one.
 */
#include "sampleeditor/WaveformPainter.h"

#include "model/SampleMapFieldLimits.h"
#include "ui/vostrel/PanelFrameBorder.h"
#include "ui/vostrel/Theme.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <optional>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace waveform_renderer
{
namespace
{
// The first byte of each value is the opacity. loopFill, at 0x2e of 0xff, is about 18 percent
// opaque; it is painted over the trace, so an opaque value would hide the waveform.
const juce::Colour backgroundTop { 0xff282828u };
const juce::Colour backgroundMiddle { 0xff1e1e1eu };
const juce::Colour backgroundBottom { 0xff141414u };
const juce::Colour frameOutline { 0xff050505u };
const juce::Colour frameHighlight { 0xcc464646u };
const juce::Colour rulerBackground { 0xff191919u };
const juce::Colour laneLine { 0xff282828u }; // centre lines and the trace outside the sample range
const juce::Colour traceInside { 0xff5688c6u };
const juce::Colour splitMarker { 0xd15cd67au };
const juce::Colour transientMarker { 0xe6d63c3cu };
const juce::Colour loopFill { 0x2e785c94u };
const juce::Colour loopEdge { 0xd9785c94u };
const juce::Colour crossfadeCurveColour { 0xccc6b454u };
const juce::Colour hiCutCurveColour { 0xf2785c94u };
const juce::Colour fadeFill { 0x1f767676u };
const juce::Colour fadeRamp { 0xd9767676u };
const juce::Colour sampleBoundLine { 0xf2428256u };
const juce::Colour sampleFlagColour { 0xff428256u };
const juce::Colour loopFlagColour { 0xff785c94u };
const juce::Colour fadeFlagColour { 0xff767676u };
const juce::Colour crossfadeFlagFill { 0xf2c6b454u };
const juce::Colour crossfadeStem { 0xe6c6b454u };

// The uint8 parameter selects the withAlpha overload that counts from 0 to 255; the float overload
// expects 0 to 1.
juce::Colour white (juce::uint8 alpha)
{
    return juce::Colours::white.withAlpha (alpha);
}

constexpr float flagWidth = 54.0f;
constexpr float flagHeight = 16.0f;

double roundHalfAway (double v) noexcept
{
    // Halves move away from zero, so 2.5 gives 3 and -2.5 gives -3.
    return std::round (v);
}

// The x of a frame without clamping or rounding (pos in the painter's terms).
float positionOf (int64_t frame, int w, int64_t vs, int64_t ve) noexcept
{
    // Off-screen frames give positions off the view, so a curve that is partly visible keeps its
    // true slope. With w 101 and range 100..200, frame 50 gives -50, where columnOf would give 0.
    if (w < 1 || ve < vs)
        return 0.0f;

    if (ve == vs)
        return (float) (w - 1) * 0.5f;

    return (float) (((double) (frame - vs) / (double) (ve - vs)) * (double) (w - 1));
}

// The two ramps of fadeGain inside the sample range. Each is monotonic in the frame
// (a float conversion, a correctly rounded division and a clamp all keep order), which
// the bounds in walkFadedPruned rely on.
float fadeInGain (int64_t i, const WaveformClipPoints& cp) noexcept
{
    // With sampleStart 100 and length 4 the gain is 0 at frame 100, 0.25 at 101 and 1 from 104 on.
    // A length of 0 means no fade and avoids dividing by zero.
    return cp.fadeInLength > 0 ? juce::jlimit (0.0f, 1.0f, (float) (i - cp.sampleStart) / (float) cp.fadeInLength) : 1.0f;
}

float fadeOutGain (int64_t i, const WaveformClipPoints& cp) noexcept
{
    // Mirrors the fade-in: the gain is 0 at sampleEnd itself and reaches 1 at sampleEnd -
    // fadeOutLength.
    return cp.fadeOutLength > 0 ? juce::jlimit (0.0f, 1.0f, (float) (cp.sampleEnd - i) / (float) cp.fadeOutLength) : 1.0f;
}

bool isVisible (int64_t frame, const PaintState& s) noexcept
{
    return frame >= s.visibleStart && frame <= s.visibleEnd;
}

// The frames whose fade gain may differ from 1: the fade-in ramp and the fade-out
// ramp, each limited to the sample range. Everywhere else the gain is exactly 1
// (a ratio of at least 1 rounds to at least 1 in float), so a block extreme times the
// amplitude scale equals the extreme of the products there.
struct FadeZones
{
    int count = 0;
    int64_t first[2] {};
    int64_t last[2] {};
};

FadeZones fadeZonesOf (const WaveformClipPoints& cp) noexcept
{
    FadeZones z;
    const int64_t ss = cp.sampleStart;
    const int64_t se = cp.sampleEnd;

    // Cuts a ramp to the sample range and drops it when nothing is left. Beyond the range fadeGain
    // is 1, so a zone that reached out there would apply a ramp where none belongs.
    auto add = [&] (int64_t a, int64_t b)
    {
        a = std::max (a, ss);
        b = std::min (b, se);

        if (a <= b)
        {
            z.first[z.count] = a;
            z.last[z.count] = b;
            ++z.count;
        }
    };

    // The ramp reaches 1 at ss + fadeInLength, so the zone stops one frame earlier. With ss 100
    // and length 4 it is 100..103, because frame 104 already has the ratio 4/4.
    if (cp.fadeInLength > 0)
        add (ss, ss + cp.fadeInLength - 1);

    if (cp.fadeOutLength > 0)
        add (se - cp.fadeOutLength + 1, se);

    if (z.count == 2)
    {
        if (z.first[1] < z.first[0])
        {
            std::swap (z.first[0], z.first[1]);
            std::swap (z.last[0], z.last[1]);
        }

        // Overlapping or touching ramps become one zone, so no frame is handed out twice. In a
        // sample range of 0..99 with both fades 60 long, 0..59 and 40..99 merge into 0..99.
        if (z.first[1] <= z.last[0] + 1)
        {
            z.last[0] = std::max (z.last[0], z.last[1]);
            z.count = 1;
        }
    }

    return z;
}

// Splits lo..hi into runs inside the fade zones (walked) and runs outside (unit gain).
template <typename Walk, typename Unit>
void forEachRun (int64_t lo, int64_t hi, const FadeZones& zones, Walk&& walk, Unit&& unit)
{
    // cur is the first frame not yet handed out. For 0..100 with one zone 20..29 the calls are
    // unit (0, 19), walk (20, 29) and unit (30, 100). This needs zones in ascending order without
    // overlap, as fadeZonesOf leaves them.
    int64_t cur = lo;

    for (int z = 0; z < zones.count && cur <= hi; ++z)
    {
        // A zone that ends before the range begins has nothing to give.
        if (zones.last[z] < cur)
            continue;

        if (zones.first[z] > hi)
            break;

        if (zones.first[z] > cur)
            unit (cur, zones.first[z] - 1);

        const int64_t a = std::max (cur, zones.first[z]);
        const int64_t b = std::min (hi, zones.last[z]);
        walk (a, b);
        cur = b + 1;
    }

    // Skipped when the last zone reaches hi, since cur is then hi + 1.
    if (cur <= hi)
        unit (cur, hi);
}

// The extremes of the faded samples over a..b, all inside the sample range:
// with Peak the largest |x[i] * gain (i)|, otherwise the largest and smallest
// clamp (x[i] * scale * gain (i), -1, 1). Four frames at a time where the processor
// allows it, computing every product exactly as fadeGain and the scalar loop do
// (the same conversions, one correctly rounded division each, the same multiplication
// order), so the result is bit for bit the plain walk's. Fade frames are walked even
// with a summary: the gain changes every frame.
template <bool Peak>
void walkFaded (const std::vector<float>& samples, int64_t a, int64_t b, const WaveformClipPoints& cp, float scale,
                float& maximum, float& minimum)
{
    // Shared by both loops: the scalar one goes on where the vector one stops, with at most three
    // frames left, or does the whole run when the vector path is not taken. maximum and minimum
    // are folded into, not reset, so calls can be chained over several runs.
    int64_t i = a;

#if defined(__SSE2__)
    // Frame offsets are converted in 32-bit lanes. The margin of 8 leaves room for the lane
    // numbers 0 to 3 added to an offset.
    constexpr int64_t int32Limit = std::numeric_limits<int32_t>::max() - 8;

    // Checking the ends of the run is enough: the distance from sampleStart is largest at b and
    // the distance to sampleEnd is largest at a.
    if (b - a >= 3 && b - cp.sampleStart < int32Limit && cp.sampleEnd - a < int32Limit)
    {
        const __m128 zero = _mm_setzero_ps();
        const __m128 one = _mm_set1_ps (1.0f);
        const __m128 minusOne = _mm_set1_ps (-1.0f);
        const __m128 scaleV = _mm_set1_ps (scale);
        const __m128 fadeInV = _mm_set1_ps ((float) cp.fadeInLength);
        const __m128 fadeOutV = _mm_set1_ps ((float) cp.fadeOutLength);
        const __m128 absMask = _mm_castsi128_ps (_mm_set1_epi32 (0x7fffffff));
        const __m128i lanes = _mm_set_epi32 (3, 2, 1, 0);
        // A fade of length 0 must be left out of the vector gain, as the division would give
        // infinity or NaN instead of 1.
        const bool hasFadeIn = cp.fadeInLength > 0;
        const bool hasFadeOut = cp.fadeOutLength > 0;
        __m128 mx = _mm_set1_ps (maximum);
        __m128 mn = _mm_set1_ps (minimum);

        // All four frames must lie in the run, so the load never reads beyond b.
        for (; i + 3 <= b; i += 4)
        {
            __m128 gain = one;

            if (hasFadeIn)
            {
                // Lane 0 stands for frame i and lane 3 for i + 3. For i ten frames after
                // sampleStart the lanes hold 10, 11, 12 and 13.
                const __m128 fromStart = _mm_cvtepi32_ps (_mm_add_epi32 (_mm_set1_epi32 ((int) (i - cp.sampleStart)), lanes));
                gain = _mm_min_ps (_mm_max_ps (_mm_div_ps (fromStart, fadeInV), zero), one);
            }

            if (hasFadeOut)
            {
                const __m128 toEnd = _mm_cvtepi32_ps (_mm_sub_epi32 (_mm_set1_epi32 ((int) (cp.sampleEnd - i)), lanes));
                const __m128 out = _mm_min_ps (_mm_max_ps (_mm_div_ps (toEnd, fadeOutV), zero), one);
                gain = _mm_min_ps (gain, out);
            }

            // An unaligned load, because a run may begin at any frame.
            const __m128 x = _mm_loadu_ps (samples.data() + i);

            if constexpr (Peak)
            {
                // Clearing the sign bit gives the absolute value of each lane.
                mx = _mm_max_ps (mx, _mm_and_ps (_mm_mul_ps (x, gain), absMask));
            }
            else
            {
                // Scale first and gain second, as in the scalar loop; float products may differ in
                // the last bit when grouped otherwise.
                const __m128 v = _mm_min_ps (_mm_max_ps (_mm_mul_ps (_mm_mul_ps (x, scaleV), gain), minusOne), one);
                mx = _mm_max_ps (mx, v);
                mn = _mm_min_ps (mn, v);
            }
        }

        alignas (16) float lanesMax[4], lanesMin[4];
        _mm_store_ps (lanesMax, mx);
        _mm_store_ps (lanesMin, mn);

        // Each lane has tracked its own extremes. They are joined here, before the remaining
        // frames are added.
        for (int k = 0; k < 4; ++k)
        {
            maximum = std::max (maximum, lanesMax[k]);
            minimum = std::min (minimum, lanesMin[k]);
        }
    }
#endif

    for (; i <= b; ++i)
    {
        if constexpr (Peak)
        {
            maximum = std::max (maximum, std::abs (samples[(size_t) i] * fadeGain (i, cp)));
        }
        else
        {
            const float v = juce::jlimit (-1.0f, 1.0f, samples[(size_t) i] * scale * fadeGain (i, cp));
            maximum = std::max (maximum, v);
            minimum = std::min (minimum, v);
        }
    }
}

// walkFaded over a long run, skipping the chunks that cannot hold an extreme. Within a
// chunk p..q the gain lies between gLo = min (in (p), out (q)) and gHi = min (in (q),
// out (p)), and a faded value is monotonic in the sample and in the gain, so the
// chunk's block extremes bound its faded extremes from above and below. A chunk whose
// largest possible value is below a value that is surely reached (a lower bound of
// some chunk not skipped, or a value already found) cannot hold the maximum; likewise
// for the minimum. The chunks that may hold one are split again, so a long fade costs
// about as much as the few places where the extremes lie, and the result is exactly
// walkFaded's. knownMax and knownMin carry the surely reached values down.
template <bool Peak>
void walkFadedPruned (const std::vector<float>& samples, const WaveformPainterPeakSummary& summary, int64_t a, int64_t b,
                      const WaveformClipPoints& cp, float scale, float& maximum, float& minimum,
                      float knownMax = -std::numeric_limits<float>::infinity(),
                      float knownMin = std::numeric_limits<float>::infinity())
{
    // Up to 8192 frames are read directly, which also ends the recursion: the chunks made below
    // are at most an eighth of a longer run, so each nested call gets a smaller one.
    const int64_t length = b - a + 1;

    if (length <= 8192)
    {
        walkFaded<Peak> (samples, a, b, cp, scale, maximum, minimum);
        return;
    }

    // Chunks on multiples of their size, so the summary answers each from few blocks.
    int64_t chunkFrames = 1024;
    // For 200000 frames the size goes from 1024 to 2048 to 4096, which gives 48 whole chunks. With
    // at most 64 whole sizes in the length, an unaligned run touches at most 66 chunks, which fit
    // the array of 68.
    while (length / chunkFrames > 64)
        chunkFrames *= 2;

    struct Chunk
    {
        int64_t first, last;
        float upperMax, upperMin, lowerMin;
    };

    std::array<Chunk, 68> chunks;
    int count = 0;
    // Kept apart from maximum: the surely reached values serve only to rule chunks out, while
    // maximum takes values of frames that were really walked.
    float surelyMax = std::max (knownMax, maximum);
    float surelyMin = std::min (knownMin, minimum);

    auto faded = [scale] (float x, float gain)
    {
        if constexpr (Peak)
            return std::abs (x * gain);
        else
            return juce::jlimit (-1.0f, 1.0f, x * scale * gain);
    };

    for (int64_t p = a; p <= b;)
    {
        // The end of the aligned chunk that holds p. With size 1024, p 5000 gives 5119, so the
        // first chunk may be short and the later ones start on a boundary.
        const int64_t q = std::min (b, (p / chunkFrames + 1) * chunkFrames - 1);
        auto [mn, mx] = summary.minMax (samples, p, q);

        if constexpr (Peak)
        {
            // A peak may come from either sign, so the larger magnitude stands for both extremes.
            mx = std::max (std::abs (mn), std::abs (mx));
            mn = mx;
        }

        const float gLo = std::min (fadeInGain (p, cp), fadeOutGain (q, cp));
        const float gHi = std::min (fadeInGain (q, cp), fadeOutGain (p, cp));
        // Both gains are tried because the sign decides which end is larger. If the largest sample
        // is -0.5 and the gain runs from 0.2 to 0.8 at scale 1, the candidates are -0.1 and -0.4,
        // and the smaller gain gives the upper bound.
        const float maxAtLo = faded (mx, gLo), maxAtHi = faded (mx, gHi);
        const float minAtLo = faded (mn, gLo), minAtHi = faded (mn, gHi);

        jassert (count < (int) chunks.size());
        chunks[(size_t) count++] = { p, q, std::max (maxAtLo, maxAtHi), std::max (minAtLo, minAtHi), std::min (minAtLo, minAtHi) };
        // The frame that holds mx has a gain somewhere between gLo and gHi, so its faded value is
        // at least the smaller candidate. Some frame of the run is thus sure to reach it.
        surelyMax = std::max (surelyMax, std::min (maxAtLo, maxAtHi));
        surelyMin = std::min (surelyMin, std::max (minAtLo, minAtHi));
        p = q + 1;
    }

    for (int c = 0; c < count; ++c)
    {
        const auto& chunk = chunks[(size_t) c];
        // An earlier chunk may have raised maximum or lowered minimum, which lets more of the
        // later chunks be skipped.
        surelyMax = std::max (surelyMax, maximum);
        surelyMin = std::min (surelyMin, minimum);
        // Equality counts as possible. surelyMax may be only a bound that has not been stored in
        // maximum, so skipping a chunk that ties with it could lose the true peak.
        const bool mayHoldMax = chunk.upperMax >= surelyMax;
        const bool mayHoldMin = ! Peak && chunk.lowerMin <= surelyMin;

        if (mayHoldMax || mayHoldMin)
            walkFadedPruned<Peak> (samples, summary, chunk.first, chunk.last, cp, scale, maximum, minimum, surelyMax, surelyMin);
    }
}

// The pixel rows of one lane: a value v is drawn at y (v) = clamp (centre - clamp (v, -1, 1)
// x half, laneTop, lane bottom), and a column's ends sit at trunc (y). The row never
// rises as the value falls, so two values whose rows agree are the same to a column.
struct LaneRows
{
    float laneTop = 0.0f, laneBottom = 0.0f, centre = 0.0f, half = 1.0f;

    // With laneTop 25, laneBottom 125, centre 75 and half 48, the value 1 gives y 27, 0 gives 75
    // and -0.5 gives 99.
    float yOf (float v) const noexcept { return juce::jlimit (laneTop, laneBottom, centre - juce::jlimit (-1.0f, 1.0f, v) * half); }
    // Nearby values share a row: with the same lane 0.51 lies at 50.52 and 0.52 at 50.04, both in
    // row 50, so telling them apart would not change the picture.
    float rowOf (float v) const noexcept { return std::trunc (yOf (v)); }
};

// walkFaded over a..b to the pixel row: the maximum and minimum it leaves behind lie in
// the rows of the exact extremes of the faded samples, which is all a column shows. As
// in walkFadedPruned, every chunk's faded extremes are bounded from its block extremes
// and the gains at its ends, but a chunk is only looked into when its bound reaches a
// row beyond the one a surely reached value already gives; so a column inside a long
// fade costs a few block look-ups wherever the gain changes by less than a pixel over
// it, and walks frames only where a row is in doubt. What it leaves may be a bound
// rather than a frame's value: a lower bound of the maximum (an upper bound of the
// minimum) in the same row as the extreme, which the column draws alike.
void walkFadedToRows (const std::vector<float>& samples, const WaveformPainterPeakSummary& summary, int64_t a, int64_t b,
                      const WaveformClipPoints& cp, float scale, const LaneRows& rows, float& maximum, float& minimum)
{
    const int64_t length = b - a + 1;

    // Short runs are read frame by frame, which gives exact values and ends the recursion.
    if (length <= 256)
    {
        walkFaded<false> (samples, a, b, cp, scale, maximum, minimum);
        return;
    }

    struct Chunk
    {
        int64_t first, last;
        float upperMax, lowerMin; // bounds of the chunk's extremes from beyond
        float lowerMax, upperMin; // ... and from within: values its extremes surely reach
    };

    // Brackets the extremes of p..q without reading each frame of a long run. The outer pair tells
    // whether the chunk could still change a row, the inner pair is what its frames are sure to
    // reach.
    auto boundsOf = [&] (int64_t p, int64_t q)
    {
        auto faded = [scale] (float x, float gain)
        { return juce::jlimit (-1.0f, 1.0f, x * scale * gain); };
        const auto [mn, mx] = summary.minMax (samples, p, q);
        const float gLo = std::min (fadeInGain (p, cp), fadeOutGain (q, cp));
        const float gHi = std::min (fadeInGain (q, cp), fadeOutGain (p, cp));
        const float maxAtLo = faded (mx, gLo), maxAtHi = faded (mx, gHi);
        const float minAtLo = faded (mn, gLo), minAtHi = faded (mn, gHi);
        return Chunk { p, q, std::max (maxAtLo, maxAtHi), std::min (minAtLo, minAtHi), std::min (maxAtLo, maxAtHi),
                       std::max (minAtLo, minAtHi) };
    };

    // Rows count downwards, so a larger value has a smaller row. If the reached maximum is in row
    // 40, an upper bound in row 40 is settled, while one in row 39 means that the chunk must be
    // opened. The minimum is compared the other way round.
    auto rowsSettled = [&] (const Chunk& c, float reachedMax, float reachedMin)
    { return ! (rows.rowOf (c.upperMax) < rows.rowOf (reachedMax)) && ! (rows.rowOf (c.lowerMin) > rows.rowOf (reachedMin)); };

    // Where the gain changes little over the whole run, its bounds alone settle both rows.
    const auto whole = boundsOf (a, b);
    // The values passed in count as reached, so a run that cannot go beyond what earlier runs of
    // the same column found is settled at once.
    float surelyMax = std::max (maximum, whole.lowerMax);
    float surelyMin = std::min (minimum, whole.upperMin);

    if (rowsSettled (whole, surelyMax, surelyMin))
    {
        maximum = surelyMax;
        minimum = surelyMin;
        return;
    }

    int64_t chunkFrames = WaveformPainterPeakSummary::firstBlockFrames;
    // Doubling stops once the length holds at most 32 whole chunks. An unaligned run then touches
    // at most 34, within the array of 36.
    while (length / chunkFrames > 32)
        chunkFrames *= 2;

    std::array<Chunk, 36> chunks;
    int count = 0;

    for (int64_t p = a; p <= b;)
    {
        const int64_t q = std::min (b, (p / chunkFrames + 1) * chunkFrames - 1);
        jassert (count < (int) chunks.size());
        const auto& chunk = chunks[(size_t) count++] = boundsOf (p, q);
        // The reached values of all chunks are gathered before one is opened, so a loud chunk at
        // the end can settle quiet ones at the start.
        surelyMax = std::max (surelyMax, chunk.lowerMax);
        surelyMin = std::min (surelyMin, chunk.upperMin);
        p = q + 1;
    }

    for (int c = 0; c < count; ++c)
    {
        const auto& chunk = chunks[(size_t) c];
        // Takes in what the chunks opened so far have found, so fewer of the rest need opening.
        surelyMax = std::max (surelyMax, maximum);
        surelyMin = std::min (surelyMin, minimum);
        if (! rowsSettled (chunk, surelyMax, surelyMin))
        {
            // The nested call starts from the reached values, so it only looks for something that
            // goes a row beyond them.
            float chunkMax = surelyMax, chunkMin = surelyMin;
            walkFadedToRows (samples, summary, chunk.first, chunk.last, cp, scale, rows, chunkMax, chunkMin);
            maximum = std::max (maximum, chunkMax);
            minimum = std::min (minimum, chunkMin);
        }
    }

    // Needed when chunks were skipped: the reached value may come from a chunk that was never
    // opened, and maximum would otherwise stay too low.
    maximum = std::max (maximum, surelyMax);
    minimum = std::min (minimum, surelyMin);
}

// The start values are crossed on purpose. The first clamped value replaces both, and a column
// without frames keeps its maximum below its minimum, so its rows come out reversed and nothing is
// drawn.
struct ClampedExtremes
{
    float maximum = -1.0f;
    float minimum = 1.0f;
};

// The extremes of clamp (samples[i] * scale * gain (i), -1, 1) over lo..hi, to the
// pixel row of `rows`. With a summary the runs of unit gain come from block extremes:
// multiplying by the positive scale and clamping are monotonic, so they keep which
// value is the extreme; the faded runs are resolved to the row (walkFadedToRows).
// Without one every frame is walked, and the extremes are exact.
ClampedExtremes columnExtremes (const std::vector<float>& samples, const WaveformPainterPeakSummary* summary,
                                int64_t lo, int64_t hi, float scale, const WaveformClipPoints& cp, const FadeZones& zones,
                                const LaneRows& rows)
{
    ClampedExtremes e;

    // The plain walk reads the gain per frame, so it needs no split into zones.
    auto walk = [&] (int64_t a, int64_t b)
    {
        for (int64_t i = a; i <= b; ++i)
        {
            const float v = juce::jlimit (-1.0f, 1.0f, samples[(size_t) i] * scale * fadeGain (i, cp));
            e.maximum = std::max (e.maximum, v);
            e.minimum = std::min (e.minimum, v);
        }
    };

    if (summary == nullptr)
    {
        walk (lo, hi);
        return e;
    }

    auto faded = [&] (int64_t a, int64_t b)
    { walkFadedToRows (samples, *summary, a, b, cp, scale, rows, e.maximum, e.minimum); };

    auto unit = [&] (int64_t a, int64_t b)
    {
        // Frames beyond the sample range also come through here, as fadeGain is 1 for them. The
        // clamp follows the scaling: an extreme of 0.4 with scale 3 gives 1, not 1.2.
        const auto [mn, mx] = summary->minMax (samples, a, b);
        e.maximum = std::max (e.maximum, juce::jlimit (-1.0f, 1.0f, mx * scale));
        e.minimum = std::min (e.minimum, juce::jlimit (-1.0f, 1.0f, mn * scale));
    };

    forEachRun (lo, hi, zones, faded, unit);
    return e;
}

const WaveformPainterPeakSummary* summaryFor (const PaintState& s, const std::vector<float>& samples) noexcept
{
    // Null when the state has no summaries or find has none for this vector; the callers then read
    // the frames themselves.
    return s.peakSummaries != nullptr ? s.peakSummaries->find (samples) : nullptr;
}

juce::Font plainFont (float height)
{
    return juce::Font (height, juce::Font::plain);
}

juce::Font boldFont (float height)
{
    return juce::Font (height, juce::Font::bold);
}

void drawFlagImpl (juce::Graphics& g, int64_t frame, const juce::String& label, juce::Colour colour, float y, bool extendsRight,
                   int width, int64_t vs, int64_t ve, juce::Rectangle<float>& bounds)
{
    // A flag whose frame is out of view gets an empty rectangle, so it cannot be grabbed where it
    // was last drawn.
    if (frame < vs || frame > ve)
    {
        bounds = {};
        return;
    }

    const int c = columnOf (frame, width, vs, ve);
    float x = extendsRight ? (float) c : (float) c - flagWidth;
    // Moves the flag inward at the edges. In a view 600 wide, a right-going flag at column 590
    // starts at 546; in a view narrower than the flag it starts at 0.
    x = x < 0.0f ? 0.0f : std::min (x, std::max ((float) width - flagWidth, 0.0f));

    g.setColour (colour.withAlpha ((juce::uint8) 0xf2));
    g.fillRoundedRectangle (x, y, flagWidth, flagHeight, 3.0f);
    g.setColour (white (0x2e));
    g.drawRoundedRectangle (x, y, flagWidth, flagHeight, 3.0f, 1.0f);

    g.setColour (white (0xeb));
    g.setFont (boldFont (9.0f));
    g.drawFittedText (label, juce::Rectangle<int> (juce::roundToInt (x) + 3, juce::roundToInt (y), 48, 16),
                      juce::Justification::centred, 1);

    // The grab area is larger than the flag, by 6 pixels left and right and 8 above and below: 54
    // + 12 = 66 and 16 + 16 = 32. It may reach beyond the view's edge.
    bounds = { x - 6.0f, y - 8.0f, 66.0f, 32.0f };
}

void drawCrossfadeFlag (juce::Graphics& g, const PaintState& s, const Layout& layout, int width, FlagBounds& flags)
{
    const auto& cp = s.clipPoints;
    // Modes 2 and 3 put the flag at the loop start. Otherwise it marks where the crossfade before
    // the loop end begins: loopEnd 10000 and length 2000 give 8000, and a fade longer than the
    // loop stops at loopStart.
    const int64_t frame = (s.loopMode == 2 || s.loopMode == 3) ? cp.loopStart
                                                               : std::max (cp.loopEnd - cp.crossfadeLength, cp.loopStart);

    // Leaves the rectangle as it is, which is empty because paint cleared the flags first.
    if (! isVisible (frame, s))
        return;

    const int c = columnOf (frame, width, s.visibleStart, s.visibleEnd);
    // Centres the flag in the lane area: with laneTop 25 and height 100 its top is at 67.
    const float y = (float) layout.laneTop + (float) (layout.laneHeight - 16) * 0.5f;
    float x = (float) c - flagWidth;
    x = x < 0.0f ? 0.0f : std::min (x, std::max ((float) width - flagWidth, 0.0f));

    g.setColour (crossfadeFlagFill);
    g.fillRoundedRectangle (x, y, flagWidth, flagHeight, 3.0f);
    g.setColour (white (0x2e));
    g.drawRoundedRectangle (x, y, flagWidth, flagHeight, 3.0f, 1.0f);

    g.setColour (crossfadeStem);
    // The stem stays at the true column even where the flag had to move inward, so the exact
    // position can still be read.
    g.drawLine ((float) c, y + flagHeight, (float) c, (float) (layout.laneTop + layout.laneHeight), 1.0f);

    g.setColour (juce::Colours::black.withAlpha ((juce::uint8) 0xd1));
    g.setFont (boldFont (9.0f));
    g.drawFittedText ("XFADE", juce::Rectangle<int> (juce::roundToInt (x) + 4, juce::roundToInt (y), 46, 16),
                      juce::Justification::centred, 1);

    flags.crossfadeFlag = { x - 6.0f, y - 8.0f, 66.0f, 32.0f };
}

void drawRuler (juce::Graphics& g, const PaintState& s, const Layout& layout)
{
    const int w = layout.innerWidth;
    const int r = layout.rulerHeight;
    const auto marks = rulerMarks (s, w);

    for (const auto& mark : marks)
    {
        if (r > 0)
        {
            g.setColour (white (0x1f));
            g.fillRect (juce::Rectangle<float> ((float) mark.x, 1.0f, 1.0f, (float) r));
        }

        // rulerMarks leaves the text empty when the frame count or sample rate is not positive;
        // the tick lines are drawn even then.
        if (mark.text.isNotEmpty())
        {
            g.setColour (white (0xb8));
            g.setFont (plainFont (11.0f));
            g.drawText (mark.text, juce::Rectangle<float> ((float) mark.x + 4.0f, 1.0f, 120.0f, (float) r),
                        juce::Justification::centredLeft, false);
        }
    }
}

void drawTrace (juce::Graphics& g, const PaintState& s, const Layout& layout)
{
    const auto& mono = *s.monoSamples;
    // One scale serves both lanes, so the channels keep their relative loudness.
    const float scale = getVisibleAmplitudeScale (s, mono);
    const float top = (float) layout.laneTop;
    const float height = (float) layout.laneHeight;

    // The stated channel count alone is not enough; the channel data must be there too, or the
    // mono trace fills the whole lane.
    const bool twoLanes = s.channelCount >= 2 && s.channels != nullptr && s.channels->size() >= 2 && ! (*s.channels)[0].empty();

    if (! twoLanes)
    {
        drawWaveformLane (g, mono, layout, s, top, height, scale);
        return;
    }

    if ((*s.channels)[1].empty())
    {
        drawWaveformLane (g, mono, layout, s, top, height, scale);
        return;
    }

    // The first channel takes the upper half and the second the lower half, each with its own
    // centre.
    drawWaveformLane (g, (*s.channels)[0], layout, s, top, height / 2.0f, scale);
    drawWaveformLane (g, (*s.channels)[1], layout, s, top + height / 2.0f, height / 2.0f, scale);
}

void drawLoop (juce::Graphics& g, const PaintState& s, const Layout& layout, int width, int height, FlagBounds& flags)
{
    const auto& cp = s.clipPoints;
    const int64_t ls = cp.loopStart, le = cp.loopEnd, ss = cp.sampleStart, se = cp.sampleEnd, xf = cp.crossfadeLength;
    const int w = layout.innerWidth;
    const int64_t vs = s.visibleStart, ve = s.visibleEnd;
    const float laneTop = (float) layout.laneTop;
    const float laneBottom = (float) (layout.laneTop + layout.laneHeight);

    const int xs = columnOf (ls, w, vs, ve);
    const int xe = columnOf (le, w, vs, ve);
    // A loop of one frame, or one smaller than a pixel, still shows as one column.
    const int loopWidth = std::max (xe - xs, 1);
    // Only the top 20 pixels of the loop serve as its handle. The rectangle is set even when the
    // flags are hidden.
    flags.loopBody = { (float) (1 + xs), laneTop, (float) loopWidth, 20.0f };

    g.setColour (loopFill);
    g.fillRect (xs, layout.laneTop, loopWidth, layout.laneHeight);
    g.setColour (loopEdge);

    // The column is clamped, so without this test a loop start outside the view would be drawn as
    // an edge at the view's border.
    if (isVisible (ls, s))
        g.fillRect (xs, layout.laneTop, 1, layout.laneHeight);

    if (isVisible (le, s))
        g.fillRect (xe, layout.laneTop, 1, layout.laneHeight);

    if (xf > 0)
    {
        // Loop modes other than 1, 2 and 3 are drawn like mode 1.
        const int m = (s.loopMode == 1 || s.loopMode == 2 || s.loopMode == 3) ? s.loopMode : 1;
        const auto curve = (corvane::CrossfadeCurve) s.crossfadeCurve;
        const auto mode = (corvane::crossfade_hicut::CurveMode) s.hiCutCurveMode;
        auto pos = [&] (int64_t f)
        { return positionOf (f, w, vs, ve); };

        if (m == 1 || m == 3)
        {
            g.setColour (crossfadeCurveColour);
            // Each curve starts at the lane top on the loop point and falls to the bottom going
            // left. With ls 5000, le 20000 and xf 1000 they cover 5000 back to 4000 and 20000 back
            // to 19000, limited by the sample start and the loop start.
            drawCrossfadeCurve (g, pos (ls), pos (std::max (ls - xf, ss)), laneTop, laneBottom, curve);
            drawCrossfadeCurve (g, pos (le), pos (std::max (le - xf, ls)), laneTop, laneBottom, curve);

            if (s.hiCutStartHz < 20000)
            {
                g.setColour (hiCutCurveColour);
                // The left end goes first here, unlike the crossfade curves, because
                // drawHiCutFilterCurve draws nothing unless x0 is less than x1.
                drawHiCutFilterCurve (g, pos (std::max (le - xf, ls)), pos (le), laneTop + 3.0f, laneBottom - 3.0f,
                                      s.hiCutStartHz, mode, s.hiCutCurve);
            }
        }

        if (m == 2 || m == 3)
        {
            g.setColour (crossfadeCurveColour);
            // The mirrored case: the curves run right from both loop points, limited by the loop
            // end and the sample end. Mode 3 draws this set as well as the one above.
            drawCrossfadeCurve (g, pos (ls), pos (std::min (ls + xf, le)), laneTop, laneBottom, curve);
            drawCrossfadeCurve (g, pos (le), pos (std::min (le + xf, se)), laneTop, laneBottom, curve);

            if (s.hiCutStartHz < 20000)
            {
                g.setColour (hiCutCurveColour);
                drawHiCutFilterCurve (g, pos (ls), pos (std::min (ls + xf, le)), laneTop + 3.0f, laneBottom - 3.0f,
                                      s.hiCutStartHz, mode, s.hiCutCurve);
            }
        }
    }

    if (s.showHandleFlags)
    {
        drawFlag (g, ls, "L START", loopFlagColour, true, 0.0f, width, height, vs, ve, flags.loopStartFlag);
        // The offset puts the end flag on its own row above the start flag, so they do not cover
        // each other in a short loop. In a view 300 high the flags start at 260 and 278, two
        // pixels apart.
        drawFlag (g, le, "L END", loopFlagColour, false, -18.0f, width, height, vs, ve, flags.loopEndFlag);
        drawCrossfadeFlag (g, s, layout, width, flags);
    }
}

void drawFades (juce::Graphics& g, const PaintState& s, const Layout& layout, int width, FlagBounds& flags)
{
    const auto& cp = s.clipPoints;
    const int64_t ss = cp.sampleStart, se = cp.sampleEnd, fi = cp.fadeInLength, fo = cp.fadeOutLength;
    const int w = layout.innerWidth;
    const int64_t vs = s.visibleStart, ve = s.visibleEnd;
    const float laneTop = (float) layout.laneTop;
    const float laneBottom = (float) (layout.laneTop + layout.laneHeight);
    // Two pixels below the ruler, which is y 27 with the full ruler height of 24.
    const float yF = (float) (1 + layout.rulerHeight + 2);

    if (fi > 0)
    {
        const int c0 = columnOf (ss, w, vs, ve);
        const int c1 = columnOf (ss + fi, w, vs, ve);
        g.setColour (fadeFill);
        // At least one column wide, so a very short fade remains visible when zoomed out.
        g.fillRect (c0, layout.laneTop, std::max (c1 - c0, 1), layout.laneHeight);
        g.setColour (fadeRamp);
        g.drawLine ((float) c0, laneBottom, (float) c1, laneTop, 1.5f);
    }

    // Drawn even without a fade; the flag then sits on the sample start and remains available as a
    // handle.
    if (s.showHandleFlags)
        drawCentreFlag (g, ss + fi, "F IN", fadeFlagColour, yF, true, width, vs, ve, flags.fadeInFlag);

    if (fo > 0)
    {
        const int c0 = columnOf (se - fo, w, vs, ve);
        const int c1 = columnOf (se, w, vs, ve);
        g.setColour (fadeFill);
        g.fillRect (c0, layout.laneTop, std::max (c1 - c0, 1), layout.laneHeight);
        g.setColour (fadeRamp);
        g.drawLine ((float) c0, laneTop, (float) c1, laneBottom, 1.5f);
    }

    // The same for the fade-out, whose flag sits on the sample end when the length is 0.
    if (s.showHandleFlags)
        drawCentreFlag (g, se - fo, "F OUT", fadeFlagColour, yF, false, width, vs, ve, flags.fadeOutFlag);
}

void drawSampleBounds (juce::Graphics& g, const PaintState& s, const Layout& layout, int width, FlagBounds& flags)
{
    const auto& cp = s.clipPoints;
    const int64_t ss = cp.sampleStart, se = cp.sampleEnd;
    const int w = layout.innerWidth;
    const int64_t vs = s.visibleStart, ve = s.visibleEnd;
    const float laneTop = (float) layout.laneTop;
    const float laneBottom = (float) (layout.laneTop + layout.laneHeight);

    g.setColour (sampleBoundLine);

    // A sample start at frame 0 cuts nothing off and gets no line.
    if (ss > 0 && isVisible (ss, s))
    {
        // Half a pixel centres the line on its column.
        const float x = (float) columnOf (ss, w, vs, ve) + 0.5f;
        g.drawLine (x, laneTop, x, laneBottom, 1.6f);
    }

    // sampleEnd is inclusive, so the last possible value is totalFrames - 1, and only an earlier
    // end gets a line.
    if (se < s.totalFrames - 1 && isVisible (se, s))
    {
        const float x = (float) columnOf (se, w, vs, ve) + 0.5f;
        g.drawLine (x, laneTop, x, laneBottom, 1.6f);
    }

    if (s.showHandleFlags)
    {
        // Lies 22 pixels above the row of the crossfade flag. Flags are 16 high, so 6 pixels stay
        // free between them.
        const float y = laneTop + (float) (layout.laneHeight - 16) * 0.5f - 22.0f;
        drawFlagAtY (g, ss, "S START", sampleFlagColour, y, true, width, vs, ve, flags.sampleStartFlag);
        drawFlagAtY (g, se, "S END", sampleFlagColour, y, false, width, vs, ve, flags.sampleEndFlag);
    }
}

void drawMarkers (juce::Graphics& g, const PaintState& s, const Layout& layout, const juce::Array<juce::int64>* markers, juce::Colour colour)
{
    if (markers == nullptr || markers->isEmpty())
        return;

    g.setColour (colour);

    for (const auto m : *markers)
    {
        // columnOf would clamp hidden markers to the first or last column and pile them up there.
        if (! isVisible (m, s))
            continue;

        const float x = (float) columnOf (m, layout.innerWidth, s.visibleStart, s.visibleEnd) + 0.5f;
        g.drawLine (x, (float) layout.laneTop, x, (float) (layout.laneTop + layout.laneHeight), 1.0f);
    }
}
} // namespace

// Frames outside the range land on the first or last column, so callers that must not draw there
// test visibility first. With n 101 and range 0..1000, frame 505 gives 50.5, rounded to column 51,
// and frame 2000 gives column 100.
int columnOf (int64_t frame, int n, int64_t vs, int64_t ve) noexcept
{
    if (n < 1 || ve < vs)
        return 0;

    // A one-frame range has no width to divide by, so the frame goes to the middle: column 49 of
    // 100.
    if (ve == vs)
        return (n - 1) / 2;

    const double ratio = (double) (std::clamp (frame, vs, ve) - vs) / (double) (ve - vs);
    return (int) roundHalfAway (ratio * (double) (n - 1));
}

// Only the size of bounds counts; positions are relative to the view's own corner. A size of 600
// by 200 gives an inner area of 598 by 198, a ruler of 24, laneTop 25, laneHeight 174 and
// laneCentre 112.
Layout makeLayout (juce::Rectangle<int> bounds)
{
    Layout l;
    const int w = std::max (bounds.getWidth() - 2, 0);
    const int h = std::max (bounds.getHeight() - 2, 0);
    const int r = std::min (h, 24);
    l.innerX = 1;
    l.innerY = 1;
    l.innerWidth = w;
    l.innerHeight = h;
    l.rulerX = 1;
    l.rulerY = 1;
    l.rulerWidth = w;
    l.rulerHeight = r;
    l.waveX = 1;
    l.waveY = 1;
    l.waveWidth = w;
    l.waveHeight = h;
    l.laneTop = r + 1;
    // Stays at least 1, so a view too low for a lane still gives a usable height.
    l.laneHeight = std::max (h - r, 1);
    l.laneCentre = l.laneTop + l.laneHeight / 2;
    return l;
}

juce::String rulerLabelText (int64_t frame, int sampleRate, bool inSamples)
{
    if (inSamples)
        return juce::String (frame);

    // The sign is taken off before rounding and put back as a prefix, so both sides of the origin
    // round alike. The sample rate must not be 0; rulerMarks checks that first.
    const double seconds = std::abs ((double) frame / (double) sampleRate);
    const juce::String prefix = frame < 0 ? "-" : "";

    // At 44100 Hz frame 22050 reads 500 ms, 66150 reads 1.50 s and 529200 reads 12.0 s.
    if (seconds >= 1.0)
        return prefix + juce::String (seconds, seconds < 10.0 ? 2 : 1) + " s";

    return prefix + juce::String ((juce::int64) roundHalfAway (seconds * 1000.0)) + " ms";
}

std::array<RulerMark, 9> rulerMarks (const PaintState& s, int w)
{
    std::array<RulerMark, 9> marks;
    // At least 1, so a one-frame range still gives labels that advance.
    const int64_t span = s.visibleEnd - s.visibleStart >= 1 ? s.visibleEnd - s.visibleStart : 1;

    for (int i = 0; i < 9; ++i)
    {
        // Nine marks cut the width into eight equal parts, both ends included: a width of 800
        // gives 0, 100, 200 and so on up to 800.
        marks[(size_t) i].x = (int) roundHalfAway ((double) w * (double) i * 0.125);

        if (s.totalFrames > 0 && s.sampleRate > 0)
        {
            // Labels count from the ruler's origin, so frames before it come out negative.
            const int64_t v = s.visibleStart - s.rulerOriginFrame + (int64_t) roundHalfAway ((double) span * (double) i * 0.125);
            marks[(size_t) i].text = rulerLabelText (v, s.sampleRate, s.showRulerInSamples);
        }
    }

    return marks;
}

float fadeGain (int64_t i, const WaveformClipPoints& cp) noexcept
{
    // Outside the sample range the trace is shown at its full level, not silenced.
    if (i < cp.sampleStart || i > cp.sampleEnd)
        return 1.0f;

    // Where both ramps overlap the smaller gain wins; they are not multiplied, so 0.5 and 0.25
    // give 0.25.
    return std::min (fadeInGain (i, cp), fadeOutGain (i, cp));
}

float getVisibleAmplitudeScale (const PaintState& s, const std::vector<float>& monoSamples)
{
    if (! s.autoZoomAmplitude)
        return 1.0f;

    const auto zones = fadeZonesOf (s.clipPoints);
    float peak = 0.0f;

    auto examine = [&] (const std::vector<float>& v)
    {
        const auto n = (int64_t) v.size();

        if (n < 1)
            return;

        // A visible range wholly beyond the data shrinks to its first or last frame instead of
        // reading outside the vector.
        const int64_t lo = std::clamp (s.visibleStart, (int64_t) 0, n - 1);
        const int64_t hi = std::clamp (s.visibleEnd, (int64_t) 0, n - 1);

        if (hi < lo)
            return;

        auto walk = [&] (int64_t a, int64_t b)
        {
            for (int64_t i = a; i <= b; ++i)
                peak = std::max (peak, std::abs (v[(size_t) i] * fadeGain (i, s.clipPoints)));
        };

        const auto* summary = summaryFor (s, v);

        if (summary == nullptr)
        {
            walk (lo, hi);
            return;
        }

        float unused = 0.0f;
        // Uses the exact search rather than the one to the pixel row, because the peak sets the
        // scale of the whole trace. The minimum has no use for a peak, hence the dummy.
        auto faded = [&] (int64_t a, int64_t b)
        { walkFadedPruned<true> (v, *summary, a, b, s.clipPoints, 1.0f, peak, unused); };

        forEachRun (lo, hi, zones, faded, [&] (int64_t a, int64_t b)
                    {
            const auto [mn, mx] = summary->minMax (v, a, b);
            peak = std::max (peak, std::max (std::abs (mn), std::abs (mx))); });
    };

    // The channels are examined together and the loudest one decides; the mono samples count only
    // when there are no channels.
    if (s.channels != nullptr && ! s.channels->empty())
    {
        for (const auto& c : *s.channels)
            examine (c);
    }
    else
    {
        examine (monoSamples);
    }

    // A peak of 0.25 gives scale 4, so the loudest visible frame reaches full height. Near silence
    // keeps scale 1, which avoids dividing by zero and blowing up tiny noise.
    return peak > 0.00001f ? 1.0f / peak : 1.0f;
}

void drawWaveformLane (juce::Graphics& g, const std::vector<float>& samples, const Layout& layout, const PaintState& s,
                       float laneTop, float laneHeight, float scale)
{
    const int w = layout.waveWidth;

    if (samples.empty() || w < 1)
        return;

    const auto& cp = s.clipPoints;
    const float centre = laneTop + 0.5f * laneHeight;
    // Leaves two pixels free at the top and bottom of the lane, and never falls below 1, so the
    // drawing cannot turn upside down in a tiny lane.
    const float half = std::max (0.5f * laneHeight - 2.0f, 1.0f);
    const float laneBottom = laneTop + laneHeight;
    const LaneRows rows { laneTop, laneBottom, centre, half };
    auto yOf = [&] (float v)
    { return rows.yOf (v); };
    auto inside = [&] (int64_t i)
    { return i >= cp.sampleStart && i <= cp.sampleEnd; };

    const int64_t vs = s.visibleStart, ve = s.visibleEnd;
    const int64_t n = s.totalFrames;
    // May be less than totalFrames, so both modes check it before reading.
    const auto available = (int64_t) samples.size();

    if (ve - vs < (int64_t) w)
    {
        // Frame-accurate: fewer frames than columns, every frame its own stem and point.
        juce::Path insidePath, outsidePath;
        bool insideStarted = false, outsideStarted = false;
        // Points get dots only when they have about three columns each: with w 600, when fewer
        // than 200 frames are visible.
        const bool dots = std::max (ve - vs, (int64_t) 0) + 1 < (int64_t) (w / 3);

        for (int64_t j = vs; j <= ve; ++j)
        {
            // Visible frames before or after the sample are drawn as its first or last frame.
            const int64_t index = std::clamp (j, (int64_t) 0, std::max (n - 1, (int64_t) 0));

            if (index >= available)
                continue;

            // One pixel for the border and half a pixel to reach the middle of the column.
            const float x = 1.0f + (float) columnOf (index, w, vs, ve) + 0.5f;
            const float y = yOf (samples[(size_t) index] * scale * fadeGain (index, cp));
            const bool in = inside (index);
            const juce::Colour colour = in ? traceInside : laneLine;

            // The 1-pixel stem from (x, centre) to (x, y) is exactly this rectangle.
            g.setColour (colour);
            g.fillRect (juce::Rectangle<float> (x - 0.5f, std::min (centre, y), 1.0f, std::abs (y - centre)));

            // A path is stroked in one colour, so frames inside and outside the sample range are
            // collected apart.
            auto& path = in ? insidePath : outsidePath;
            auto& started = in ? insideStarted : outsideStarted;

            if (! started)
                path.startNewSubPath (x, y);
            else
                path.lineTo (x, y);

            started = true;

            if (dots)
                g.fillEllipse (x - 1.5f, y - 1.5f, 3.0f, 3.0f);
        }

        g.setColour (laneLine);
        g.strokePath (outsidePath, juce::PathStrokeType (1.0f));
        // The inner trace is stroked last and thicker, so it lies on top where the two meet.
        g.setColour (traceInside);
        g.strokePath (insidePath, juce::PathStrokeType (1.25f));
        return;
    }

    // Column mode: the extremes of the frames under each pixel column.
    const auto* summary = summaryFor (s, samples);
    const auto zones = fadeZonesOf (cp);

    // Starts empty, which compares unequal to both true and false, so the first drawn column sets
    // the colour. After that it changes only where the trace crosses a sample bound.
    std::optional<bool> inTraceColour; // the colour set last: the inside one or the outside one

    for (int k = 0; k < w; ++k)
    {
        int64_t t = 0, last = 0;

        // A single frame, a one-column view or a reversed range falls back to frame 0.
        if (n > 1 && w > 1 && ve >= vs)
        {
            if (ve == vs)
            {
                t = last = std::clamp (vs, (int64_t) 0, n - 1);
            }
            else
            {
                const double span = (double) (ve - vs);
                const int64_t a = vs + (int64_t) roundHalfAway ((double) std::min (k, w - 1) / (double) (w - 1) * span);
                // The last frame of a column is also the first of the next, so neighbouring
                // columns join without gaps. With w 101 and range 0..1000, column 10 covers
                // 100..110 and column 11 covers 110..120. The final column holds only frame 1000.
                const int64_t b = vs + (int64_t) roundHalfAway ((double) std::min (k + 1, w - 1) / (double) (w - 1) * span);
                t = std::clamp (a, (int64_t) 0, n - 1);
                last = std::clamp (std::max (b, a), t, n - 1);
            }
        }

        ClampedExtremes e;
        const int64_t hi = std::min (last, available - 1);

        if (t <= hi)
            e = columnExtremes (samples, summary, t, hi, scale, cp, zones, rows);

        // With silence both rows are the same and nothing is filled; the centre line that paint
        // drew before stays visible.
        const float yTop = rows.rowOf (e.maximum);
        const float yBottom = rows.rowOf (e.minimum);

        // A 1-pixel line at x + 0.5 covers exactly column x: the whole-pixel rectangle
        // (1 + k, yTop) .. (2 + k, yBottom), filled without any edge to smooth.
        if (yBottom > yTop)
        {
            // The first frame decides the colour of the whole column, even where a sample bound
            // lies inside it.
            const bool in = inside (t);

            if (in != inTraceColour)
            {
                g.setColour (in ? traceInside : laneLine);
                inTraceColour = in;
            }

            g.fillRect (1 + k, (int) yTop, 1, (int) yBottom - (int) yTop);
        }
    }
}

void drawFlag (juce::Graphics& g, int64_t frame, const juce::String& label, juce::Colour colour, bool extendsRight, float yOffset,
               int width, int height, int64_t visibleStart, int64_t visibleEnd, juce::Rectangle<float>& flagBounds)
{
    // Measured from the lower edge: in a view 300 high an offset of 0 puts the top of the flag at
    // 278, and a negative offset moves it up.
    drawFlagImpl (g, frame, label, colour, (float) height - 16.0f - 6.0f + yOffset, extendsRight, width, visibleStart, visibleEnd, flagBounds);
}

void drawFlagAtY (juce::Graphics& g, int64_t frame, const juce::String& label, juce::Colour colour, float y, bool extendsRight,
                  int width, int64_t visibleStart, int64_t visibleEnd, juce::Rectangle<float>& flagBounds)
{
    drawFlagImpl (g, frame, label, colour, y, extendsRight, width, visibleStart, visibleEnd, flagBounds);
}

void drawCentreFlag (juce::Graphics& g, int64_t frame, const juce::String& label, juce::Colour colour, float y, bool extendsRight,
                     int width, int64_t visibleStart, int64_t visibleEnd, juce::Rectangle<float>& flagBounds)
{
    drawFlagImpl (g, frame, label, colour, y, extendsRight, width, visibleStart, visibleEnd, flagBounds);
}

void drawCrossfadeCurve (juce::Graphics& g, float x0, float x1, float y0, float y1, corvane::CrossfadeCurve curve)
{
    // x0 may lie right of x1; the curve then runs to the left, as the fades before a loop point
    // need.
    juce::Path path;
    path.startNewSubPath (x0, y0);

    for (int i = 1; i <= 32; ++i)
    {
        const float t = (float) i / 32.0f;
        const float m = std::min (t, 1.0f);
        // Linear unless the curve says otherwise. Halfway along, linear and sCurve give 0.5 and
        // equalPower about 0.71; at a quarter sCurve gives about 0.16.
        float shape = m;

        if (curve == corvane::CrossfadeCurve::equalPower)
            shape = std::sin (m * juce::MathConstants<float>::halfPi);
        else if (curve == corvane::CrossfadeCurve::sCurve)
            shape = (3.0f - 2.0f * m) * m * m;

        path.lineTo (x0 + t * (x1 - x0), y0 + shape * (y1 - y0));
    }

    g.strokePath (path, juce::PathStrokeType (1.5f));
}

void drawHiCutFilterCurve (juce::Graphics& g, float x0, float x1, float yTop, float yBottom, int hiCutStartHz,
                           corvane::crossfade_hicut::CurveMode mode, int curve)
{
    // At 20000 or above no curve is drawn, and the same goes for a span without width.
    if (hiCutStartHz >= 20000 || x0 >= x1)
        return;

    const int a = sample_map_limits::hiCutCurve.clamp (curve);
    // The strength without its sign: a clamped value of -40 gives 0.4. The sign is used below to
    // choose the shape.
    const float k = (float) std::abs (a) / 100.0f;

    juce::Path path;
    path.startNewSubPath (x0, yBottom);

    for (int i = 1; i <= 48; ++i)
    {
        const float u = (float) i / 48.0f;
        const float m = std::min (u, 1.0f);
        float v = m;

        if (mode == corvane::crossfade_hicut::CurveMode::sCurve)
        {
            // The exponent is 2 at curve 0, grows to 8 at k 1 for a positive curve and falls to
            // 1.15 for a negative one, so the middle gets steeper or flatter.
            const float p = curve >= 0 ? 2.0f + 6.0f * k : 2.0f - 0.85f * k;
            // Two mirrored halves that meet at 0.5. With exponent 2, a quarter gives 0.125 and
            // three quarters gives 0.875.
            v = m <= 0.5f ? 0.5f * std::pow (2.0f * m, p) : 1.0f - 0.5f * std::pow (2.0f * (1.0f - m), p);
        }
        else if (curve != 0)
        {
            const float p = 1.0f + 7.0f * k;
            // Positive curves rise early, negative ones late. At k 0.5 the exponent is 4.5, so
            // halfway along the result is about 0.96 or 0.04; curve 0 stays a straight line.
            v = curve > 0 ? 1.0f - std::pow (1.0f - m, p) : std::pow (m, p);
        }

        path.lineTo (x0 + u * (x1 - x0), yBottom + v * (yTop - yBottom));
    }

    g.strokePath (path, juce::PathStrokeType (1.6f));
}

void paint (juce::Graphics& g, juce::Rectangle<int> bounds, const PaintState& s, FlagBounds& flags)
{
    // Cleared before drawing, so a handle that is not drawn this time, or an early return, leaves
    // no old rectangle to hit.
    flags = {};
    const int W = bounds.getWidth();
    const int H = bounds.getHeight();

    if (W > 0 && H > 0)
    {
        juce::ColourGradient gradient (backgroundTop, 0.0f, 0.0f, backgroundBottom, 0.0f, (float) H, false);
        gradient.addColour (0.5, backgroundMiddle);
        g.setGradientFill (gradient);
        g.fillRect (0, 0, W, H);
        vostrel::ui::drawPanelFrameBorder (g, juce::Rectangle<float> (0.0f, 0.0f, (float) W, (float) H), frameOutline,
                                           frameHighlight, vostrel::ui::panelFrameThickness);
    }

    const auto layout = makeLayout (bounds);
    const int w = layout.innerWidth;
    const int h = layout.innerHeight;

    // Without samples the background and the optional message are all there is, and no handle can
    // be hit.
    if (s.monoSamples == nullptr || s.monoSamples->empty())
    {
        if (s.emptyMessage.isNotEmpty())
        {
            g.setColour (white (0x57));
            g.setFont (plainFont (26.0f));
            g.drawText (s.emptyMessage, juce::Rectangle<float> (1.0f, 1.0f, (float) w, (float) h), juce::Justification::centred, false);
        }

        return;
    }

    g.setColour (rulerBackground);
    g.fillRect (1, 1, w, layout.rulerHeight);
    drawRuler (g, s, layout);

    if (w > 0)
    {
        g.setColour (laneLine);

        // One lane has its centre line near the middle, two lanes at a quarter and three quarters.
        // With laneTop 25 and laneHeight 174 these are 68.5 and 155.5, drawn at 69 and 156.
        if (s.channelCount <= 1)
        {
            g.fillRect (1, layout.laneCentre + 1, w, 1);
        }
        else
        {
            g.fillRect (1, (int) roundHalfAway ((double) ((float) layout.laneTop + 0.25f * (float) layout.laneHeight)), w, 1);
            g.fillRect (1, (int) roundHalfAway ((double) ((float) layout.laneTop + 0.75f * (float) layout.laneHeight)), w, 1);
        }
    }

    if (w < 1)
        return;

    drawTrace (g, s, layout);

    // Unset ends are -1 and equal ends select nothing. The ends may come in either order, so they
    // are sorted below.
    if (s.timeSelectionStart != s.timeSelectionEnd && s.timeSelectionStart >= 0 && s.timeSelectionEnd >= 0)
    {
        const int x0 = columnOf (std::min (s.timeSelectionStart, s.timeSelectionEnd), w, s.visibleStart, s.visibleEnd);
        const int x1 = columnOf (std::max (s.timeSelectionStart, s.timeSelectionEnd), w, s.visibleStart, s.visibleEnd);
        g.setColour (white (0x14));
        g.fillRect (x0, layout.laneTop, std::max (x1 - x0, 1), layout.laneHeight);

        if (layout.laneHeight > 0)
        {
            g.setColour (white (0x4c));
            g.fillRect (x0, layout.laneTop, 1, layout.laneHeight);
            g.fillRect (x1, layout.laneTop, 1, layout.laneHeight);
        }
    }

    drawMarkers (g, s, layout, s.splitMarkers, splitMarker);
    drawMarkers (g, s, layout, s.transientMarkers, transientMarker);

    const auto& cp = s.clipPoints;

    // Equal loop points count as a loop of one frame; a negative start means that there is none.
    if (cp.loopStart >= 0 && cp.loopEnd >= cp.loopStart && s.totalFrames > 0)
        drawLoop (g, s, layout, W, H, flags);

    drawFades (g, s, layout, W, flags);

    if (s.totalFrames > 0)
        drawSampleBounds (g, s, layout, W, flags);

    if (s.showPlayhead)
    {
        // The fraction runs over the frame indices: 0.5 of 1001 frames is position 500. It stays a
        // double, so the playhead can move between frames when zoomed in.
        const double p = (double) (std::max (s.totalFrames, (int64_t) 1) - 1) * s.playheadFraction;
        const auto vs = (double) s.visibleStart, ve = (double) s.visibleEnd;

        if (vs <= p && p <= ve)
        {
            // A one-frame range puts the playhead in the middle, which avoids dividing zero by
            // zero.
            const float x = s.visibleEnd == s.visibleStart ? (float) (w - 1) * 0.5f
                                                           : (float) ((double) (w - 1) * (std::clamp (p, vs, ve) - vs) / (ve - vs));
            g.setColour (vostrel::ui::Theme::accentOrange);
            g.drawLine (x, (float) layout.laneTop, x, (float) (1 + h), 1.5f);
        }
    }
}
} // namespace waveform_renderer
