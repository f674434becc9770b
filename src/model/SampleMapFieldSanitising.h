#pragma once

#include "model/SampleMapPlaybackRegion.h"
#include "model/SampleMapRegion.h"
#include "model/SampleMapRegionProjectState.h"
#include "model/SampleMapSourceDescriptor.h"
#include "model/WaveformClipPoints.h"

// Brings values read from outside (a project, an instrument file, a sample file's
// metadata) into the ranges of sample_map_limits as they enter the map, so nothing
// downstream (the sampler, the editor, the exporters) ever sees a value the map
// could not hold: numbers are clamped to their field's range, a mode id that names no
// mode becomes the id the map plays it as, and a gain that is not a finite number
// becomes the field's default. Key and velocity ranges whose ends are swapped are put
// in order.
//
// Plain functions over values; any thread.
namespace sample_map_field_sanitising
{
// A finite value, or `fallback` for NaN and the infinities.
float finiteOr (float value, float fallback) noexcept;
double finiteOr (double value, double fallback) noexcept;

// Positions limited to -1 (no loop) .. the largest sample file the reader takes,
// lengths to 0 .. that. Whether the points make sense for a sample is decided where
// the sample is known (clip editing, the sampler, the writer).
void sanitise (WaveformClipPoints& points) noexcept;

// The descriptor's own render and recipe fields and its render clip points. The
// parent chain is not walked: each level is sanitised where it is read.
void sanitise (SampleMapSourceDescriptor& descriptor) noexcept;

// Every mapping, tuning, level, mode, rate and clip field of a region.
void sanitise (SampleMapRegionProjectState& region) noexcept;
void sanitise (SampleMapRegion& region) noexcept;

// What the sampler is handed: the same ranges, and a sample gain (normalise plus
// process gain, which carries the layer's tilt) of at most
// sample_map_limits::regionSaveGainDb.maximum, the gain a saved sample holds. A gain
// at or below -100 dB stays there: it silences the voice. A sample rate below 1 plays
// at the default rate.
void sanitise (SampleMapPlaybackRegion& region) noexcept;
} // namespace sample_map_field_sanitising
