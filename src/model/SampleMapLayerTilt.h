#pragma once

// The gain in dB a layer's tilt gives a region whose root is `rootNote`: 0 when the
// tilt is 0 or the root is the anchor; rising linearly to +tilt at note 127 above the
// anchor and falling to -tilt at note 0 below it. Tilt is clamped to -12..12, notes to
// 0..127. Playback, saving and export all use this one rule.
float sampleMapLayerTiltGainDb (int tiltDb, int anchorNote, int rootNote) noexcept;
