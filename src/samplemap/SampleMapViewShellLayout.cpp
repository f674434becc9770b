/*
 * Splits the height into a top area and a strip below, then fills both columns, clamping each size
 * to the space left so that a small page gives empty rectangles, not negative ones.
 */
#include "samplemap/SampleMapViewShellLayout.h"

#include "samplemap/SampleMapLoopLengthToast.h"

#include <algorithm>

namespace sample_map_view_layout
{
Placement compute (int width, int height) noexcept
{
    using std::max;
    using std::min;

    const int innerWidth = max (width - 2 * margin, 0);
    const int innerHeight = max (height - 2 * margin, 0);

    const int top = min (innerHeight, topAreaHeight);
    const int rightWidth = min (innerWidth, rightColumnWidth);
    const int rightX = margin + innerWidth - rightWidth;
    const int leftWidth = innerWidth < rightColumnWidth + 4 ? 0 : innerWidth - (rightColumnWidth + 4);

    // The waveform takes its height first: a top area of 100 leaves the canvas nothing.
    const int waveHeight = min (top, waveformHeight);
    const int canvasHeight = (top - waveHeight) - min (top - waveHeight, 4);

    Placement p;
    p.rightColumnWidth = rightWidth;
    p.canvas = { margin, margin, leftWidth, canvasHeight };
    p.waveform = { margin, margin + top - waveHeight, leftWidth, waveHeight };

    p.toast = sample_map_loop_length_toast::placement (p.canvas);

    p.processPanel = { margin, top + 12, leftWidth, innerHeight - top < 5 ? 0 : innerHeight - top - 4 };

    // From a canvas height of 222, extra height goes to the layer list until it reaches 314, then
    // to the viewport: 300 gives 176 and 120, 648 gives 314 and 330.
    const int layerHeight = min (98 + min (max (canvasHeight - 222, 0), 216), canvasHeight);
    p.layerPanel = { rightX, margin, rightWidth, layerHeight };
    const int gap = min (canvasHeight - layerHeight, 4);
    p.viewport = { rightX, margin + layerHeight + gap, rightWidth, canvasHeight - layerHeight - gap };

    const int instrumentY = min (canvasHeight + 12, innerHeight + 8);
    p.instrumentPanel = { rightX, instrumentY, rightWidth, max (height - 8, instrumentY) - instrumentY };
    return p;
}
} // namespace sample_map_view_layout
