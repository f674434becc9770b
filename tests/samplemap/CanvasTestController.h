#pragma once

// The canvas tests' map (a controller answering from plain test data, recording what
// the canvas reports), colour comparison, and maps to fill it with.

#include "support/CanvasTestMap.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace canvas_test
{
// Colours equal within a tolerance per channel (the renderer's blending may round
// one step away from the exact arithmetic).
inline ::testing::AssertionResult near (juce::Colour actual, juce::Colour expected, int tolerance = 2)
{
    const int d = std::max ({ std::abs (actual.getRed() - expected.getRed()), std::abs (actual.getGreen() - expected.getGreen()),
                              std::abs (actual.getBlue() - expected.getBlue()) });
    if (d <= tolerance)
        return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << actual.toDisplayString (true) << " is not within " << tolerance << " of "
                                         << expected.toDisplayString (true);
}

inline SampleMapRegion makeRegion (int lowNote, int highNote, int lowVelocity, int highVelocity, int layerId = 1, int rootNote = -1)
{
    SampleMapRegion r;
    r.lowNote = lowNote;
    r.highNote = highNote;
    r.lowVelocity = lowVelocity;
    r.highVelocity = highVelocity;
    r.layerId = layerId;
    r.rootNote = rootNote >= 0 ? rootNote : (lowNote + highNote) / 2;
    return r;
}

// A map like a sampled instrument: 4 velocity layers (one map layer each) of 30
// three-note zones over notes 21..110, named after their root and layer, some with
// a processing gain; 120 regions.
inline void fillInstrumentMap (TestMap& map)
{
    static const char* const noteNames[] { "C", "C#", "D", "D#", "E", "F", "F#", "G", "G#", "A", "A#", "B" };
    map.addLayers (4);
    for (int layer = 0; layer < 4; ++layer)
    {
        for (int zone = 0; zone < 30; ++zone)
        {
            const int low = 21 + zone * 3;
            auto r = makeRegion (low, low + 2, layer * 32, layer * 32 + 31, layer + 1, low + 1);
            r.name = juce::String ("Grand ") + noteNames[r.rootNote % 12] + juce::String (r.rootNote / 12 - 1)
                     + " v" + juce::String (layer + 1);
            if (zone % 7 == 3)
                r.processGainDb = (float) (zone - 14) * 0.5f;
            map.regions.add (r);
        }
    }
}
} // namespace canvas_test
