// Painting the sample-map canvas as its viewport shows it: a 1500 x 700 view of the
// canvas content (map, grid, names, gain labels and the keyboard strip) into a
// software image, with 500 and 2,000 named regions, at 128 visible notes (content
// 1500 wide) and at 12 (content 16000 wide, view in the middle). The goal is under
// 8 ms a frame. Regions outside the view are skipped by the paint. One more case
// paints 2,000 regions all selected (after a select-all).
//
// Two more measure what a large or a moving map costs:
//   - 100,000 regions stacked on the 12 keys 60..71 (each one key wide over the whole
//     velocity range, region i on key 60 + i % 12, named after its take, 125 regions a
//     take), at 128 visible notes and zoomed to 12 notes over those keys: the first
//     paint of a new content (no label kept yet) and a repaint of the same content; and
//     the same with each region over a velocity range of its own (boxes of many heights
//     overlapping);
//   - a zoom gesture at 2,000 regions: every frame the visible notes change by one
//     (24 down to 12 and back) and the content is laid out to the new width before it
//     is painted; beside it the same map painted again and again at 18 visible notes.

#include "samplemap/SampleMapCanvasContent.h"
#include "support/CanvasTestMap.h"

#include <benchmark/benchmark.h>

#include <memory>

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

// One frame: the content laid out at the width (when it changed) and the view of it
// painted as the viewport paints it. Kept out of line, so that an instruction count
// (valgrind's callgrind, with --toggle-collect=*paintFrame*) can take one frame at a
// time.
[[gnu::noinline]] void paintFrame (SampleMapCanvasContent& content, juce::Image& image, int contentWidth, juce::Rectangle<int> view)
{
    if (content.getWidth() != contentWidth || content.getHeight() != view.getHeight())
        content.setSize (contentWidth, view.getHeight());
    juce::Graphics g (image);
    g.fillAll (juce::Colour (0xff181818u));
    g.setOrigin (-view.getX(), 0);
    g.reduceClipRegion (view);
    content.paintEntireComponent (g, true);
    benchmark::DoNotOptimize (image.getPixelAt (700, 300));
}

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
        paintFrame (content, image, contentWidth, view);
    state.counters["regions"] = regionCount;
    state.counters["visibleNotes"] = visibleNotes;
}
// 100,000 regions on the keys 60..71, made once: each over the whole velocity range,
// or (`overlapping`) each over a velocity range of its own, so that boxes of many
// different heights overlap on each key.
canvas_test::TestMap& stackedMap (bool overlapping)
{
    static auto makeMap = [] (bool differentVelocities)
    {
        canvas_test::TestMap m;
        m.addLayers (1);
        constexpr int regionCount = 100000;
        m.regions.ensureStorageAllocated (regionCount);
        for (int i = 0; i < regionCount; ++i)
        {
            SampleMapRegion r;
            r.layerId = 1;
            r.lowNote = r.highNote = r.rootNote = 60 + i % 12;
            r.lowVelocity = differentVelocities ? (i * 7) % 61 : 0;
            r.highVelocity = differentVelocities ? 127 - (i * 13) % 59 : 127;
            r.name = "Take " + juce::String (i / 125);
            m.regions.add (r);
        }
        m.select ({ 5, 50000 });
        return m;
    };
    if (overlapping)
    {
        static auto map = makeMap (true);
        return map;
    }
    static auto map = makeMap (false);
    return map;
}

void paintStackedOnTwelveKeys (benchmark::State& state)
{
    const int visibleNotes = (int) state.range (0);
    const bool firstPaint = state.range (1) != 0;
    const bool overlapping = state.range (2) != 0;
    constexpr int viewWidth = 1500;
    constexpr int viewHeight = 700;

    auto& map = stackedMap (overlapping);
    const int contentWidth = juce::jmax (viewWidth, viewWidth * 128 / visibleNotes);
    // The view starts at key 60 when zoomed in.
    const int viewX = juce::jmin (contentWidth - viewWidth, contentWidth * 60 / 128);
    const juce::Rectangle<int> view (viewX, 0, viewWidth, viewHeight);
    juce::Image image (juce::Image::ARGB, viewWidth, viewHeight, true, juce::SoftwareImageType());

    auto content = std::make_unique<SampleMapCanvasContent> (map);
    content->setSize (contentWidth, viewHeight);
    if (! firstPaint)
        paintFrame (*content, image, contentWidth, view);
    for (auto _ : state)
    {
        if (firstPaint)
        {
            state.PauseTiming();
            content = std::make_unique<SampleMapCanvasContent> (map);
            content->setSize (contentWidth, viewHeight);
            state.ResumeTiming();
        }
        paintFrame (*content, image, contentWidth, view);
    }
    state.counters["regions"] = map.regions.size();
    state.counters["visibleNotes"] = visibleNotes;
}

// One frame a step: with `zooming` the visible notes go 24, 23, ..., 12, 13, ..., 24, ...
// and the content takes the width they give (the view centred, as the panel keeps a
// zoom's centre); without, the content stays at 18 visible notes.
void paintCanvasZoomGesture (benchmark::State& state)
{
    const bool zooming = state.range (0) != 0;
    constexpr int regionCount = 2000;
    constexpr int viewWidth = 1500;
    constexpr int viewHeight = 700;

    BenchMap map (regionCount, 16);
    SampleMapCanvasContent content (map);
    juce::Image image (juce::Image::ARGB, viewWidth, viewHeight, true, juce::SoftwareImageType());

    int step = 0;
    for (auto _ : state)
    {
        // 24 frames a cycle: 24 .. 13 on the way in, 12 .. 23 on the way out.
        const int phase = step++ % 24;
        const int visibleNotes = zooming ? (phase < 12 ? 24 - phase : phase) : 18;
        const int contentWidth = viewWidth * 128 / visibleNotes;
        paintFrame (content, image, contentWidth, { (contentWidth - viewWidth) / 2, 0, viewWidth, viewHeight });
    }
    state.counters["regions"] = regionCount;
}
} // namespace

BENCHMARK (paintStackedOnTwelveKeys)
    ->ArgsProduct ({ { 128, 12 }, { 1, 0 }, { 0, 1 } })
    ->ArgNames ({ "notes", "firstPaint", "overlapping" })
    ->Unit (benchmark::kMillisecond);

BENCHMARK (paintCanvasZoomGesture)->Arg (0)->Arg (1)->ArgName ("zooming")->Unit (benchmark::kMillisecond);

BENCHMARK (paintCanvasView)
    ->ArgsProduct ({ { 500, 2000 }, { 128, 12 }, { 0 } })
    ->Args ({ 2000, 128, 1 }) // everything selected
    ->ArgNames ({ "regions", "notes", "allSelected" })
    ->Unit (benchmark::kMillisecond);
