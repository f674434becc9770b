/*
 * Maps a clamped crossfade position to the gain of one side, with the formula picked by the curve
 * number and no state kept.
 */
#include "audio/SampleAudioSourceFadeCurves.h"

#include "model/SampleMapModes.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace sample_audio_source_fade_curves
{
namespace
{
constexpr int equalPower = static_cast<int> (corvane::CrossfadeCurve::equalPower);
constexpr int sCurve = static_cast<int> (corvane::CrossfadeCurve::sCurve);
constexpr float halfPi = std::numbers::pi_v<float> * 0.5f;
} // namespace

float getFadeInGain (float progress, int curve) noexcept
{
    const float p = std::clamp (progress, 0.0f, 1.0f);
    // Sine and cosine squared sum to 1; at p 0.5 both sides are about 0.707.
    if (curve == equalPower)
        return std::sin (p * halfPi);
    if (curve == sCurve)
        return 3.0f * p * p - 2.0f * p * p * p;
    return p;
}

float getFadeOutGain (float progress, int curve) noexcept
{
    const float p = std::clamp (progress, 0.0f, 1.0f);
    if (curve == equalPower)
        return std::cos (p * halfPi);
    // Both sides sum to 1: p 0.25 gives 0.84375 here and 0.15625 fading in.
    if (curve == sCurve)
        return 1.0f - (3.0f * p * p - 2.0f * p * p * p);
    return 1.0f - p;
}
} // namespace sample_audio_source_fade_curves
