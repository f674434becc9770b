#pragma once

// A canvas controller for tests: an adapter filled through the same wiring a page
// uses, answering from plain test data, and recording what the canvas reports.

#include "samplemap/SampleMapCanvasAdapterWiring.h"
#include "samplemap/SampleMapCanvasOperations.h"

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

struct TestMap
{
    juce::Array<SampleMapRegion> regions;
    juce::Array<int> selection;
    int primary = -1;
    juce::Array<SampleMapLayerState> layers;
    juce::Array<int> selectedLayerIds;
    int selectedLayerId = -1;
    bool showNames = true;
    bool selectWithMidi = false;
    MiddleCStandard middleC = MiddleCStandard::c4;
    int playedNote = -1;
    int playedVelocity = 0;
    bool tiltPreview = false;
    SampleMapRegionBoundsAnimation animation;
    std::vector<std::string> reports; // keys handed on, and other reports

    SampleMapCanvasControllerAdapter adapter;

    TestMap()
    {
        namespace ops = sample_map_canvas_operations;
        auto activeLayer = [this] { return ops::findActiveLayer (layers, selectedLayerId, selectedLayerIds); };
        sample_map_canvas_adapter_wiring::initialise (
            adapter, regions, selection,
            [this] { return selectedLayerId > 0 && selectedLayerIds.contains (selectedLayerId); },
            [this] (int, const SampleMapRegion& r) { return selectedLayerIds.contains (r.layerId); },
            [this] { return selectWithMidi; },
            [this] { return showNames; },
            [this] { return middleC; },
            [this] { return playedVelocity > 0 ? playedNote : -1; },
            [this] { return playedVelocity; },
            [this] (int, const SampleMapRegion& r) { return ops::regionProcessGainWithTiltDb (layers, r); },
            [this] { return tiltPreview; },
            [activeLayer] { const auto* l = activeLayer(); return l != nullptr ? l->anchorNote : 60; },
            [activeLayer] { const auto* l = activeLayer(); return l != nullptr ? l->tiltDb : 0; },
            animation,
            [this] (int i, bool toggle, bool) { sample_map_selection_operations::setPrimarySelection (selection, primary, i, toggle, regions.size()); },
            [this] { selection.clear(); primary = -1; },
            [] {},
            [] (bool) {},
            [] (juce::Rectangle<float>, bool, bool, const juce::Array<int>*, bool) {},
            [] (SampleMapDragMode, int, int, const SampleMapDragStartRegions&) {},
            [this] (int note) { return ops::isSelectedRootKey (regions, selection, note); },
            [this] (int note) { return ops::isPrimarySelectedRootKey (regions, primary, note); },
            [this] (int d, const SampleMapDragStartRoots& roots) { ops::applyRootKeyDrag (regions, selection, d, roots); },
            [this] (int n, int v) { return ops::findPlayableRegionIndex (regions, layers, {}, 0, n, v); },
            [this] (int n) { return ops::findPlayableRegionIndex (regions, layers, {}, 0, n, std::nullopt); },
            [] (int, int) {},
            [] (int) {},
            [] (juce::Point<int>) {},
            [this] (const juce::KeyPress& key) { reports.push_back ("key " + key.getTextDescription().toStdString()); return true; });
        adapter.getCanvasRegionFillColourFn = [] (int, const SampleMapRegion&, bool s) { return ops::regionFillColour (s); };
        adapter.getCanvasRegionEdgeColourFn = [] (int, const SampleMapRegion&, bool s) { return ops::regionEdgeColour (s); };
    }

    void addLayers (int count)
    {
        for (int id = 1; id <= count; ++id)
        {
            SampleMapLayerState layer;
            layer.id = id;
            layer.name = "Layer " + juce::String (id);
            layers.add (layer);
            selectedLayerIds.add (id);
        }
        selectedLayerId = 1;
    }

    void select (const juce::Array<int>& indices)
    {
        selection = indices;
        primary = indices.isEmpty() ? -1 : indices.getLast();
    }
};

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
