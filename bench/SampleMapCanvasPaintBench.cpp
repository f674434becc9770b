// Painting the sample-map canvas as its viewport shows it: a 1500 x 700 view of the
// canvas content (map, grid, names, gain labels and the keyboard strip) into a
// software image, with 500 and 2,000 named regions, at 128 visible notes (content
// 1500 wide) and at 12 (content 16000 wide, view in the middle). The goal is under
// 8 ms a frame. Regions outside the view are skipped by the paint. One more case
// paints 2,000 regions all selected (after a select-all).

#include "samplemap/SampleMapCanvasContent.h"
#include "support/CanvasTestMap.h"

#include <benchmark/benchmark.h>

namespace
{
// A multi-sampled instrument: `layerCount` velocity layers (over the four map layers,
// all shown), each splitting the keys 0..127 into regionCount / layerCount zones,
// named like captured samples, a few with a processing gain; four regions selected
// and note 64 shown as played.
struct BenchMap : canvas_test::TestMap
{
    BenchMap (int regionCount, int layerCount)
    {
        addLayers (4);
        static const char* const noteNames[] { "C", "C#", "D", "D#", "E", "F", "F#", "G", "G#", "A", "A#", "B" };
        const int perLayer = regionCount / layerCount;
        for (int layer = 0; layer < layerCount; ++layer)
        {
            for (int zone = 0; zone < perLayer; ++zone)
            {
                SampleMapRegion r;
                r.layerId = layer % 4 + 1;
                r.lowNote = zone * 128 / perLayer;
                r.highNote = juce::jmax (r.lowNote, (zone + 1) * 128 / perLayer - 1);
                r.lowVelocity = layer * 128 / layerCount;
                r.highVelocity = (layer + 1) * 128 / layerCount - 1;
                r.rootNote = (r.lowNote + r.highNote) / 2;
                r.name = juce::String ("Steinway ") + noteNames[r.rootNote % 12] + juce::String (r.rootNote / 12 - 1)
                         + " v" + juce::String (layer + 1) + " rr1";
                if (zone % 5 == 2)
                    r.processGainDb = -1.5f;
                regions.add (r);
            }
        }
        select ({ regionCount / 2, regionCount / 2 + 1, regionCount / 3, 7 });
        playedNote = 64;
        playedVelocity = 90;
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
        juce::Array<int> all;
        for (int i = 0; i < regionCount; ++i)
            all.add (i);
        map.select (all);
    }
    SampleMapCanvasContent content (map);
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
