#include "document/SampleMapDocument.h"
#include "model/SampleMapRegionList.h"
#include "model/SampleMapUndoOperations.h"
#include "samplemap/SampleMapView.h"
#include "../tests/support/ProcessMemory.h"
#include "../tests/support/ProcessWork.h"
#include "../tests/support/SampleMapDocumentTestAccess.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <memory>

namespace
{
// A map as a sampling session leaves it: eight layers of regions, each with its own
// file path and name, a slice descriptor whose parent is the recorded file, source
// clip points from the file's loop metadata and, for half of them, edited clip
// points. Every 16 regions share one decoded file, as regions cut from one take do.
struct SessionMap
{
    SampleMapUndoState live;
    SampleMapRegionList& regions = live.regions;
    juce::Array<SampleMapLayerState>& layers = live.layers;
    juce::Array<SampleMapLayerSelectionState>& layerSelections = live.layerSelections;
    juce::Array<int>& selectedLayerIds = live.selectedLayerIds;
    juce::Array<int>& selectedRegionIndices = live.selectedRegionIndices;

    explicit SessionMap (int numRegions)
    {
        constexpr int numLayers = 8;
        for (int id = 1; id <= numLayers; ++id)
        {
            SampleMapLayerState layer;
            layer.id = id;
            layer.name = "Layer " + juce::String (id);
            layers.add (layer);
            layerSelections.add ({ id, { id, id + 8, id + 16 }, id });
            selectedLayerIds.add (id);
        }

        SampleMapSampleDataPtr sharedAudio;
        std::shared_ptr<SampleMapSourceDescriptor> take;
        regions.ensureStorageAllocated (numRegions);

        for (int i = 0; i < numRegions; ++i)
        {
            if (i % 16 == 0)
            {
                sharedAudio = std::make_shared<SampleMapSampleData>();
                sharedAudio->channels.assign (2, std::vector<float> (4096, 0.0f));
                take = std::make_shared<SampleMapSourceDescriptor>();
                take->kind = 1;
                take->sourceFilePath = "/home/musician/Sessions/Grand Piano/Takes/Take "
                                       + juce::String (i / 16) + ".wav";
                take->displayName = "Take " + juce::String (i / 16);
            }

            const int note = 21 + (i % 88);
            const juce::String name = "Grand Piano " + juce::String (note) + " v" + juce::String (i % 127) + ".wav";

            SampleMapRegion r;
            r.filePath = "/home/musician/.config/Vostrel Audio/Corvane/Imported Audio/Mapped Splits/" + name;
            r.name = name;
            r.source.kind = 2;
            r.source.sourceFilePath = take->sourceFilePath;
            r.source.cacheFilePath = r.filePath;
            r.source.displayName = name.upToLastOccurrenceOf (".", false, false);
            r.source.parent = take;
            r.source.hasRenderClipPoints = true;
            r.source.renderClipPoints = { i * 1000LL, i * 1000LL + 96000, -1, -1, 0, 0, 0 };
            r.layerId = 1 + i % numLayers;
            r.lowNote = r.highNote = r.rootNote = note;
            r.lowVelocity = (i % 4) * 32;
            r.highVelocity = r.lowVelocity + 31;
            r.sampleRate = 48000;
            r.sourceNumChannels = 2;
            r.channelModeId = 1;
            r.normalizeGainDb = -0.7f;
            r.sampleData = sharedAudio;
            r.sourceClipPoints = WaveformClipPoints { 0, 95999, 40000, 90000, 2048, 0, 480 };
            if (i % 2 == 0)
                r.clipPointsOverride = WaveformClipPoints { 120, 95000, 41000, 89000, 4096, 64, 960 };
            regions.add (r);

            if (i % 50 == 0)
                selectedRegionIndices.add (i);
        }

        live.instrumentVolumeDb = -6;
        live.velocitySensitivityDb = -30.0f;
        live.selectedLayerId = 1;
        live.primaryRegionIndex = selectedRegionIndices.isEmpty() ? -1 : selectedRegionIndices.getLast();
    }
    SessionMap (const SessionMap&) = delete;

    SampleMapUndoState capture() const { return sample_map_undo_operations::captureUndoState (live); }
};

// Records the document's state as one undo step.
void recordStep (SampleMapDocument& document)
{
    auto edit = document.beginEdit();
    edit.recordStep();
    document.commit (edit.finish());
}

// What a drag start costs: one capture and one recorded step in a document whose
// history is already full, so the step also drops (and frees) the oldest step and the
// redo history.
void BM_UndoCaptureAndPushIntoFullHistory (benchmark::State& state)
{
    const SessionMap map (static_cast<int> (state.range (0)));

    SampleMapDocument document;
    sample_map_test::mutableState (document) = map.live;
    for (int i = 0; i < sample_map_limits::maxUndoHistory; ++i)
        recordStep (document);
    const auto filler = map.capture();

    for (auto _ : state)
    {
        SampleMapDocumentTestAccess::redoStack (document).add (filler); // an undo step before each gesture, so the reset has work to do
        recordStep (document);
        benchmark::DoNotOptimize (document.getUndoStack().getLast().regions.size());
    }

    state.counters["regions"] = static_cast<double> (state.range (0));
    state.SetItemsProcessed (state.iterations() * state.range (0));
}
BENCHMARK (BM_UndoCaptureAndPushIntoFullHistory)->Arg (1000)->Arg (5000)->Unit (benchmark::kMillisecond);

// The capture alone, for comparison with the full step above.
void BM_UndoCapture (benchmark::State& state)
{
    const SessionMap map (static_cast<int> (state.range (0)));

    for (auto _ : state)
    {
        auto snapshot = map.capture();
        benchmark::DoNotOptimize (snapshot.regions.size());
    }

    state.SetItemsProcessed (state.iterations() * state.range (0));
}
BENCHMARK (BM_UndoCapture)->Arg (1000)->Arg (5000)->Unit (benchmark::kMillisecond);

// Undo and redo on the page: each step captures the live state, restores the other
// snapshot into the page (regions, layers, selections, panels, stack layout) and
// publishes the sampler's map again. The map is the session map above; the page holds
// it with one layer edit recorded, and every iteration undoes and redoes that edit.
void BM_PageUndoThenRedo (benchmark::State& state)
{
    const SessionMap map (static_cast<int> (state.range (0)));

    SampleMapView page;
    page.setSize (1500, 1006);
    sample_map_test::mutableLayers (page) = map.layers;
    sample_map_test::mutableRegions (page) = map.regions;
    page.getStackFilter().noteRegionsReplaced();
    page.setSelectedLayers (map.selectedLayerIds, 1);
    page.getLayerCommands().setLayerMute (2, true);

    for (auto _ : state)
    {
        page.undo();
        page.redo();
        benchmark::DoNotOptimize (page.getRegions().size());
    }

    state.counters["regions"] = static_cast<double> (state.range (0));
    state.counters["steps"] = benchmark::Counter (2.0 * (double) state.iterations(), benchmark::Counter::kIsRate);
}
BENCHMARK (BM_PageUndoThenRedo)->Arg (5000)->Unit (benchmark::kMillisecond);

// Undo alone and redo alone on the same page (the other step runs untimed).
void BM_PageUndoStep (benchmark::State& state, bool timeUndo)
{
    const SessionMap map (static_cast<int> (state.range (0)));

    SampleMapView page;
    page.setSize (1500, 1006);
    sample_map_test::mutableLayers (page) = map.layers;
    sample_map_test::mutableRegions (page) = map.regions;
    page.getStackFilter().noteRegionsReplaced();
    page.setSelectedLayers (map.selectedLayerIds, 1);
    page.getLayerCommands().setLayerMute (2, true);

    for (auto _ : state)
    {
        if (! timeUndo)
        {
            state.PauseTiming();
            page.undo();
            state.ResumeTiming();
            page.redo();
        }
        else
        {
            page.undo();
            state.PauseTiming();
            page.redo();
            state.ResumeTiming();
        }
        benchmark::DoNotOptimize (page.getRegions().size());
    }

    state.counters["regions"] = static_cast<double> (state.range (0));
}
BENCHMARK_CAPTURE (BM_PageUndoStep, undo, true)->Arg (5000)->Unit (benchmark::kMillisecond);
BENCHMARK_CAPTURE (BM_PageUndoStep, redo, false)->Arg (5000)->Unit (benchmark::kMillisecond);

// CORVANE_BENCH_HISTORY_REGIONS caps the map for a quick run (the tests run every
// benchmark briefly); the figures reported use the arguments whole.
int historyRegionCount (std::int64_t wanted)
{
    if (const char* text = std::getenv ("CORVANE_BENCH_HISTORY_REGIONS"))
        return static_cast<int> (std::clamp<std::int64_t> (std::atoi (text), 1, wanted));
    return static_cast<int> (wanted);
}

// What the undo history costs for one-region edits made through the page's own edit
// path (a region's volume set as its properties panel sets it): 50 edits, each of
// another region of the session map. Reports the growth of the process's resident
// memory per recorded step, and the processor time of an edit (the commit with its
// step, the observers and the map published again), the mean and the largest.
void BM_PageOneRegionEditsGrowTheHistory (benchmark::State& state)
{
    constexpr int edits = 50;
    const int numRegions = historyRegionCount (state.range (0));
    double growthPerStepMb = 0.0, meanEditCpuMs = 0.0, largestEditCpuMs = 0.0, runCopiesPerEdit = 0.0;

    for (auto _ : state)
    {
        state.PauseTiming();
        auto page = std::make_unique<SampleMapView>();
        page->setSize (1500, 1006);
        {
            const SessionMap map (numRegions);
            sample_map_test::mutableLayers (*page) = map.layers;
            sample_map_test::mutableRegions (*page) = map.regions;
            page->getStackFilter().noteRegionsReplaced();
            page->setSelectedLayers (map.selectedLayerIds, 1);
        }
        state.ResumeTiming();

        const long residentBeforeKb = process_memory::currentKb();
        const auto runCopiesBefore = SampleMapRegionList::getChunkCopyCount();
        double totalCpuMs = 0.0;
        largestEditCpuMs = 0.0;
        for (int i = 0; i < edits; ++i)
        {
            // Spread over the map, one region an edit, each to a new volume.
            page->setSelection ({ static_cast<int> ((static_cast<long long> (i) * 7919) % numRegions) }, false);
            const double start = process_work::cpuMs();
            page->getRegionPropertyCommits().commitRegionPropertySelection (SampleMapRegionProperty::volume, -1 - i, false, 0);
            const double used = process_work::cpuMs() - start;
            totalCpuMs += used;
            largestEditCpuMs = std::max (largestEditCpuMs, used);
        }
        const long residentAfterKb = process_memory::currentKb();
        runCopiesPerEdit = static_cast<double> (SampleMapRegionList::getChunkCopyCount() - runCopiesBefore) / edits;
        growthPerStepMb = static_cast<double> (residentAfterKb - residentBeforeKb) / 1024.0 / edits;
        meanEditCpuMs = totalCpuMs / edits;
        benchmark::DoNotOptimize (page->getUndoStack().size());

        state.PauseTiming();
        page.reset();
        state.ResumeTiming();
    }

    state.counters["regions"] = static_cast<double> (numRegions);
    state.counters["growth_MB_per_step"] = growthPerStepMb;
    state.counters["edit_cpu_ms_mean"] = meanEditCpuMs;
    state.counters["edit_cpu_ms_max"] = largestEditCpuMs;
    // Runs of regions an edit copied (each about chunkCapacity regions): what the
    // history holds of its own for a step.
    state.counters["runs_copied_per_edit"] = runCopiesPerEdit;
}
BENCHMARK (BM_PageOneRegionEditsGrowTheHistory)
    ->Arg (10000)
    ->Arg (100000)
    ->Arg (300000)
    ->Iterations (1)
    ->Unit (benchmark::kMillisecond);

// The page as the session map above sets it up, every layer shown.
std::unique_ptr<SampleMapView> makeSessionPage (int numRegions)
{
    auto page = std::make_unique<SampleMapView>();
    page->setSize (1500, 1006);
    const SessionMap map (numRegions);
    sample_map_test::mutableLayers (*page) = map.layers;
    sample_map_test::mutableRegions (*page) = map.regions;
    page->getStackFilter().noteRegionsReplaced();
    page->setSelectedLayers (map.selectedLayerIds, 1);
    return page;
}

// Undo and redo of a one-region edit on the page (a region's volume set as its
// properties panel sets it): processor time of one undo and of one redo, the mean of
// 20 each, every step on the whole page (its observers, the sampler's picture of the
// map, the canvas).
void BM_PageUndoRedoOfOneRegionEdit (benchmark::State& state)
{
    constexpr int rounds = 20;
    const int numRegions = historyRegionCount (state.range (0));
    double undoCpuMs = 0.0, redoCpuMs = 0.0;

    for (auto _ : state)
    {
        state.PauseTiming();
        auto page = makeSessionPage (numRegions);
        page->setSelection ({ numRegions / 2 }, false);
        page->getRegionPropertyCommits().commitRegionPropertySelection (SampleMapRegionProperty::volume, -7, false, 0);
        state.ResumeTiming();

        double undoTotal = 0.0, redoTotal = 0.0;
        for (int i = 0; i < rounds; ++i)
        {
            double start = process_work::cpuMs();
            page->undo();
            undoTotal += process_work::cpuMs() - start;
            start = process_work::cpuMs();
            page->redo();
            redoTotal += process_work::cpuMs() - start;
        }
        undoCpuMs = undoTotal / rounds;
        redoCpuMs = redoTotal / rounds;
        benchmark::DoNotOptimize (page->getRegions().size());

        state.PauseTiming();
        page.reset();
        state.ResumeTiming();
    }

    state.counters["regions"] = static_cast<double> (numRegions);
    state.counters["undo_cpu_ms"] = undoCpuMs;
    state.counters["redo_cpu_ms"] = redoCpuMs;
}
BENCHMARK (BM_PageUndoRedoOfOneRegionEdit)
    ->Arg (10000)
    ->Arg (100000)
    ->Arg (300000)
    ->Iterations (1)
    ->Unit (benchmark::kMillisecond);

// What one commit of a drag on the page costs the message thread once the drag's undo
// step is taken (the map is copied into the history only at its first commit): the
// edit, the stack layout, the sampler's picture of the map and the canvas repaint,
// as processor time of the commit, the mean and the largest of 50, each of another
// region. "volume": a drag on a region's volume row (values only); "velocity": a
// region's top velocity edge dragged on the canvas (the stacks are laid out again).
void BM_PageOneRegionCommitInGesture (benchmark::State& state, bool velocityEdge)
{
    constexpr int commits = 50;
    const int numRegions = historyRegionCount (state.range (0));
    double meanCpuMs = 0.0, largestCpuMs = 0.0;
    juce::uint64 layoutsComputed = 0;

    for (auto _ : state)
    {
        state.PauseTiming();
        auto page = makeSessionPage (numRegions);
        auto& canvas = page->getCanvasController();
        auto& properties = page->getRegionPropertyCommits();
        page->setSelection ({ 0 }, false);
        // The gesture's step, untimed: the commits that follow copy no map.
        if (velocityEdge)
            canvas.beginCanvasEditGesture (false);
        else
        {
            properties.beginRegionPropertyEditGesture();
            properties.commitRegionPropertySelection (SampleMapRegionProperty::volume, -1, false, 0);
        }
        const auto layoutsBefore = page->getStackFilter().getLayoutsComputed();
        state.ResumeTiming();

        double totalCpuMs = 0.0;
        largestCpuMs = 0.0;
        for (int i = 0; i < commits; ++i)
        {
            state.PauseTiming();
            const int index = static_cast<int> ((static_cast<long long> (i) * 7919) % numRegions);
            page->setSelection ({ index }, false);
            SampleMapDragStartRegions dragStart { { index, page->getRegions().getReference (index) } };
            state.ResumeTiming();

            const double start = process_work::cpuMs();
            if (velocityEdge)
                canvas.applyCanvasSelectionDrag (SampleMapDragMode::highVelocityEdge, 0, -1, dragStart);
            else
                properties.commitRegionPropertySelection (SampleMapRegionProperty::volume, -2 - i, false, 0);
            const double used = process_work::cpuMs() - start;
            totalCpuMs += used;
            largestCpuMs = std::max (largestCpuMs, used);
        }
        meanCpuMs = totalCpuMs / commits;
        layoutsComputed = page->getStackFilter().getLayoutsComputed() - layoutsBefore;

        state.PauseTiming();
        page.reset();
        state.ResumeTiming();
    }

    state.counters["regions"] = static_cast<double> (numRegions);
    state.counters["commit_cpu_ms_mean"] = meanCpuMs;
    state.counters["commit_cpu_ms_max"] = largestCpuMs;
    state.counters["layouts_computed"] = static_cast<double> (layoutsComputed);
}
BENCHMARK_CAPTURE (BM_PageOneRegionCommitInGesture, volume, false)
    ->Arg (10000)
    ->Arg (100000)
    ->Arg (300000)
    ->Iterations (1)
    ->Unit (benchmark::kMillisecond);
BENCHMARK_CAPTURE (BM_PageOneRegionCommitInGesture, velocity, true)
    ->Arg (10000)
    ->Arg (100000)
    ->Arg (300000)
    ->Iterations (1)
    ->Unit (benchmark::kMillisecond);
} // namespace
