// Painting the sample-map canvas as its viewport shows it: a 1500 x 700 view of the
// canvas content (map, grid, names, gain labels and the keyboard strip) into a
// software image, with 500 and 2,000 named regions, at 128 visible notes (content
// 1500 wide) and at 12 (content 16000 wide, view in the middle). The goal is under
// 8 ms a frame. Regions outside the view are skipped by the paint. One more case
// paints 2,000 regions all selected (after a select-all).

#include "samplemap/SampleMapCanvasAdapterWiring.h"
#include "samplemap/SampleMapCanvasContent.h"
#include "samplemap/SampleMapCanvasOperations.h"

#include <benchmark/benchmark.h>

namespace
{
// A multi-sampled instrument: `layers` velocity layers, each splitting the keys
// 0..127 into regionCount / layers zones, named like captured samples, a few with a
// processing gain; four regions selected.
struct BenchMap
{
    juce::Array<SampleMapRegion> regions;
    juce::Array<int> selection;
    SampleMapRegionBoundsAnimation animation;
    SampleMapCanvasControllerAdapter adapter;

    BenchMap (int regionCount, int layers)
    {
        static const char* const noteNames[] { "C", "C#", "D", "D#", "E", "F", "F#", "G", "G#", "A", "A#", "B" };
        const int perLayer = regionCount / layers;
        for (int layer = 0; layer < layers; ++layer)
        {
            for (int zone = 0; zone < perLayer; ++zone)
            {
                SampleMapRegion r;
                r.layerId = layer % 4 + 1;
                r.lowNote = zone * 128 / perLayer;
                r.highNote = juce::jmax (r.lowNote, (zone + 1) * 128 / perLayer - 1);
                r.lowVelocity = layer * 128 / layers;
                r.highVelocity = (layer + 1) * 128 / layers - 1;
                r.rootNote = (r.lowNote + r.highNote) / 2;
                r.name = juce::String ("Steinway ") + noteNames[r.rootNote % 12] + juce::String (r.rootNote / 12 - 1)
                         + " v" + juce::String (layer + 1) + " rr1";
                if (zone % 5 == 2)
                    r.processGainDb = -1.5f;
                regions.add (r);
            }
        }
        selection = { regionCount / 2, regionCount / 2 + 1, regionCount / 3, 7 };

        namespace ops = sample_map_canvas_operations;
        const juce::Array<SampleMapLayerState> noLayers;
        sample_map_canvas_adapter_wiring::initialise (
            adapter, regions, selection,
            [] { return true; },
            [] (int, const SampleMapRegion&) { return true; },
            [] { return false; },
            [] { return true; },
            [] { return MiddleCStandard::c4; },
            [] { return 64; },
            [] { return 90; },
            [] (int, const SampleMapRegion& r) { return r.processGainDb; },
            [] { return false; },
            [] { return 60; },
            [] { return 0; },
            animation,
            [] (int, bool, bool) {},
            [] {},
            [] {},
            [] (bool) {},
            [] (juce::Rectangle<float>, bool, bool, const juce::Array<int>*, bool) {},
            [] (SampleMapDragMode, int, int, const SampleMapDragStartRegions&) {},
            [this] (int note) { return ops::isSelectedRootKey (regions, selection, note); },
            [this] (int note) { return ops::isPrimarySelectedRootKey (regions, selection.getLast(), note); },
            [] (int, const SampleMapDragStartRoots&) {},
            [] (int, int) { return -1; },
            [] (int) { return -1; },
            [] (int, int) {},
            [] (int) {},
            [] (juce::Point<int>) {},
            [] (const juce::KeyPress&) { return false; });
        adapter.getCanvasRegionFillColourFn = [] (int, const SampleMapRegion&, bool s) { return ops::regionFillColour (s); };
        adapter.getCanvasRegionEdgeColourFn = [] (int, const SampleMapRegion&, bool s) { return ops::regionEdgeColour (s); };
    }
};

void paintCanvasView (benchmark::State& state)
{
    const int regionCount = (int) state.range (0);
    const int visibleNotes = (int) state.range (1);
    const bool selectAll = state.range (2) != 0;
    constexpr int viewWidth = 1500;
    constexpr int viewHeight = 700;

    BenchMap map (regionCount, regionCount >= 2000 ? 16 : 4);
    if (selectAll)
    {
        map.selection.clearQuick();
        for (int i = 0; i < regionCount; ++i)
            map.selection.add (i);
    }
    SampleMapCanvasContent content (map.adapter);
    const int contentWidth = juce::jmax (viewWidth, viewWidth * 128 / visibleNotes);
    content.setSize (contentWidth, viewHeight);
    const juce::Rectangle<int> view ((contentWidth - viewWidth) / 2, 0, viewWidth, viewHeight);

    juce::Image image (juce::Image::ARGB, viewWidth, viewHeight, true, juce::SoftwareImageType());
    for (auto _ : state)
    {
        juce::Graphics g (image);
        g.fillAll (juce::Colour (0xff181818u));
        g.setOrigin (-view.getX(), 0);
        g.reduceClipRegion (view);
        content.paintEntireComponent (g, true);
        benchmark::DoNotOptimize (image.getPixelAt (700, 300));
    }
    state.counters["regions"] = regionCount;
    state.counters["visibleNotes"] = visibleNotes;
}
} // namespace

BENCHMARK (paintCanvasView)
    ->ArgsProduct ({ { 500, 2000 }, { 128, 12 }, { 0 } })
    ->Args ({ 2000, 128, 1 }) // everything selected
    ->ArgNames ({ "regions", "notes", "allSelected" })
    ->Unit (benchmark::kMillisecond);
