#pragma once

// Gain shapes of a loop crossfade, shared by the single-region preview source and the
// preview sampler. P is the position through the crossfade, 0..1 (clamped); curve is
// a corvane::CrossfadeCurve value as a plain int: 3 equal power (sine and cosine of
// P x pi/2), 2 S curve (3P^2 - 2P^3 and its complement), any other value linear.
// Plain functions; audio thread safe.
namespace sample_audio_source_fade_curves
{
// Gain of the side that fades in (the incoming side of a crossfade).
float getFadeInGain (float progress, int curve) noexcept;

// Gain of the side that fades out (the outgoing side of a crossfade).
float getFadeOutGain (float progress, int curve) noexcept;
} // namespace sample_audio_source_fade_curves
