// One canvas drag event with 1,000 selected regions of a 2,000-region map: the
// content maps the pointer, the controller applies the move to every selected region
// from its drag-start copy with the model's own drag rule (as the Sample Map page
// does) and the content asks for a repaint. A second case measures a whole short
// gesture: the press (hit test, drag-start copies of the 1,000 regions), the first
// drag event (which checks that the drag really changes something before the undo
// step) and the release.

#include "samplemap/SampleMapCanvasContent.h"
#include "support/CanvasTestMap.h"

#include <benchmark/benchmark.h>

namespace
{
// 16 velocity layers of 125 one-note zones over notes 0..124, named like captured
// samples; the upper 8 layers (1,000 regions) selected.
struct DragBenchMap : canvas_test::TestMap
{
    DragBenchMap()
    {
        addLayers (1);
        for (int layer = 0; layer < 16; ++layer)
        {
            for (int zone = 0; zone < 125; ++zone)
            {
                SampleMapRegion r;
                r.layerId = 1;
                r.lowNote = r.highNote = r.rootNote = zone;
                r.lowVelocity = layer * 8;
                r.highVelocity = layer * 8 + 7;
                r.name = "Piano " + juce::String (zone) + " v" + juce::String (layer + 1);
                r.filePath = "/samples/piano/" + r.name + ".wav";
                if (layer >= 8)
                    selection.add (regions.size());
                regions.add (r);
            }
        }
        primary = selection.getLast();
    }
};

juce::MouseEvent makeEvent (juce::Component& c, juce::Point<float> at, juce::Point<float> down, bool dragged)
{
    const auto now = juce::Time::getCurrentTime();
    return juce::MouseEvent (juce::Desktop::getInstance().getMainMouseSource(), at,
                             juce::ModifierKeys (juce::ModifierKeys::leftButtonModifier), juce::MouseInputSource::defaultPressure,
                             0.0f, 0.0f, 0.0f, 0.0f, &c, &c, now, down, now, 1, dragged);
}

// Content 1500 × 700: key width 11.72, map height 604. The press is on note 60 at a
// velocity near 100 (a selected region's body).
constexpr float keyWidth = 1500.0f / 128.0f;
const juce::Point<float> pressPoint (60.5f * keyWidth, 604.0f * (1.0f - 100.5f / 128.0f));

void dragEventWithThousandSelected (benchmark::State& state)
{
    DragBenchMap map;
    SampleMapCanvasContent content (map);
    content.setSize (1500, 700);
    content.mouseDown (makeEvent (content, pressPoint, pressPoint, false));

    // Alternate between +1 and +3 notes so every event moves all 1,000 regions.
    const juce::Point<float> targets[] { pressPoint + juce::Point<float> (keyWidth, 0.0f),
                                         pressPoint + juce::Point<float> (3.0f * keyWidth, 0.0f) };
    int i = 0;
    for (auto _ : state)
    {
        content.mouseDrag (makeEvent (content, targets[i], pressPoint, true));
        i ^= 1;
        benchmark::DoNotOptimize (map.regions.getReference (1500).lowNote);
    }
    content.mouseUp (makeEvent (content, targets[i ^ 1], pressPoint, true));
    if (map.undoSteps != 1 || map.regions.getReference (1000).lowNote == 0)
        state.SkipWithError ("the drag did not move the selection in one undo step");
    state.counters["selected"] = map.selection.size();
}

void pressFirstDragRelease (benchmark::State& state)
{
    DragBenchMap map;
    SampleMapCanvasContent content (map);
    content.setSize (1500, 700);
    const auto target = pressPoint + juce::Point<float> (2.0f * keyWidth, 0.0f);
    for (auto _ : state)
    {
        content.mouseDown (makeEvent (content, pressPoint, pressPoint, false));
        content.mouseDrag (makeEvent (content, target, pressPoint, true));
        content.mouseUp (makeEvent (content, target, pressPoint, true));
        state.PauseTiming();
        // Back to the start, outside the timing, so every gesture moves the same way.
        for (auto& r : map.regions)
            r.lowNote = r.highNote = r.rootNote = r.lowNote >= 2 && r.lowVelocity >= 64 ? r.lowNote - 2 : r.lowNote;
        state.ResumeTiming();
    }
    state.counters["selected"] = map.selection.size();
}
} // namespace

BENCHMARK (dragEventWithThousandSelected)->Unit (benchmark::kMicrosecond);
BENCHMARK (pressFirstDragRelease)->Unit (benchmark::kMicrosecond);
