/*
 * Maps a mouse position to the handle or the frame beneath it. The functions change nothing and
 * depend on the caller's InteractionState: hit-testing needs the rectangles left by the last
 * paint, frame lookup the current visible range. A stale state therefore gives an answer for the
 * old picture.
 */
#include "sampleeditor/WaveformInteraction.h"

#include <algorithm>
#include <cmath>

namespace waveform_interaction
{
namespace
{
// Half-open on the far edges: a point on the right or bottom edge lies outside.
bool contains (const juce::Rectangle<float>& r, juce::Point<float> p) noexcept
{
    return p.x >= r.getX() && p.y >= r.getY() && p.x < r.getX() + r.getWidth() && p.y < r.getY() + r.getHeight();
}

int64_t roundHalfAway (double v) noexcept
{
    return (int64_t) std::llround (v);
}
} // namespace

int hitTestHandle (const InteractionState& state, juce::Point<float> point) noexcept
{
    const auto& f = state.flagBounds;
    const std::pair<int, const juce::Rectangle<float>*> order[] {
        { WaveformHandle::sampleStart, &f.sampleStartFlag },
        { WaveformHandle::sampleEnd, &f.sampleEndFlag },
        { WaveformHandle::loopStart, &f.loopStartFlag },
        { WaveformHandle::loopEnd, &f.loopEndFlag },
        { WaveformHandle::crossfade, &f.crossfadeFlag },
        { WaveformHandle::fadeIn, &f.fadeInFlag },
        { WaveformHandle::fadeOut, &f.fadeOutFlag },
        { WaveformHandle::loopBody, &f.loopBody },
    };

    for (const auto& [id, rect] : order)
        if (contains (*rect, point))
            return id;

    return WaveformHandle::none;
}

int64_t frameAt (const InteractionState& state, float x, int width) noexcept
{
    const int64_t vs = state.visibleStart, ve = state.visibleEnd, total = state.totalFrames;

    if (width < 2 || total < 2 || ve < vs)
        return 0;

    // A one-frame range needs no column; here, unlike below, the frame is also limited to the
    // sample.
    if (ve == vs)
        return vs < 0 ? 0 : std::min (vs, total - 1);

    const auto px = std::clamp (roundHalfAway ((double) x), (int64_t) 0, (int64_t) width - 1);
    // The first column gives visibleStart and the last visibleEnd. With range 0..1000, width 101
    // and x 50.4, column 50 gives frame 500.
    return vs + roundHalfAway ((double) (ve - vs) * (double) px / (double) (width - 1));
}

bool isInRulerStrip (juce::Point<float> point, int width, int height) noexcept
{
    const float stripWidth = (float) std::max (width - 2, 0);
    // The strip lies inside a one-pixel border: a 200 by 100 view accepts x from 1 to below 199
    // and y from 1 to below 25.
    const float stripHeight = (float) std::min (std::max (height - 2, 0), rulerStripHeight);
    return point.x >= 1.0f && point.x < 1.0f + stripWidth && point.y >= 1.0f && point.y < 1.0f + stripHeight;
}
} // namespace waveform_interaction
