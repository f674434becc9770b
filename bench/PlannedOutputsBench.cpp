// The planned outputs of an export of a realistic map: 352 regions over 88 keys and 4
// velocity layers, in 4 layers of the map, split by layer, with every format and the
// rendered samples kept. This is what the export command works out on the message
// thread before it asks whether to replace existing files, so it must stay quick.
// Every region's source file exists (a short WAV) as the source resolver checks it.
// Two cases: source names (many regions share a source: the clash suffixes are
// worked out) and generated names.
//
// The sources live in a temporary folder of this process
// ("corvane-bench-plan-<process id>"), removed at exit.

#include "export/CorvaneExporter.h"

#include <benchmark/benchmark.h>

#include <cstdlib>

#include <unistd.h>

namespace
{
struct PlanMap
{
    juce::File folder = juce::File::getSpecialLocation (juce::File::tempDirectory).getChildFile ("corvane-bench-plan-" + juce::String ((int) ::getpid()));
    CorvaneProjectDocument::Data data;

    PlanMap()
    {
        folder.deleteRecursively();
        folder.createDirectory();
        data.projectName = "Grand Piano";

        const char* const layerNames[] = { "Soft", "Medium", "Hard", "hard" };

        for (int l = 0; l < 4; ++l)
        {
            SampleMapLayerProjectState layer;
            layer.id = l + 1;
            layer.name = layerNames[l];
            data.sampleMap.layers.add (layer);
        }

        // 88 distinct sources, each played by the four velocity layers.
        for (int key = 0; key < 88; ++key)
        {
            const auto file = folder.getChildFile ("Piano " + juce::String (21 + key) + ".wav");
            juce::MemoryBlock wav;
            {
                juce::MemoryOutputStream stream (wav, false);
                stream.write ("RIFF", 4);
            }

            if (! file.replaceWithData (wav.getData(), wav.getSize()))
                std::abort();

            for (int v = 0; v < 4; ++v)
            {
                SampleMapRegionProjectState region;
                region.filePath = file.getFullPathName();
                region.name = file.getFileNameWithoutExtension();
                region.lowNote = region.highNote = region.rootNote = 21 + key;
                region.lowVelocity = v * 32;
                region.highVelocity = v * 32 + 31;
                region.layerId = v + 1;
                data.sampleMap.regions.add (region);
            }
        }
    }

    ~PlanMap() { folder.deleteRecursively(); }
};

PlanMap& planMap()
{
    static PlanMap map;
    return map;
}

void BM_PlannedOutputs (benchmark::State& state)
{
    auto& map = planMap();
    corvane::export_settings::Settings settings;
    settings.exportSfz = settings.exportSf2 = settings.exportSamples = settings.exportLayersAsSeparateSfzSf2 = true;
    settings.namingScheme = (int) state.range (0);
    const auto target = map.folder.getChildFile ("target");
    int entries = 0;

    for (auto _ : state)
    {
        const auto planned = CorvaneExporter::getPlannedOutputs (target, "Grand Piano", map.data, settings, {});
        entries = planned.size();
        benchmark::DoNotOptimize (entries);
    }

    state.counters["entries"] = entries;
    state.counters["regions"] = map.data.sampleMap.regions.size();
}
} // namespace

BENCHMARK (BM_PlannedOutputs)->Arg (0)->Arg (1)->ArgName ("generatedNames")->Unit (benchmark::kMillisecond);

namespace
{
// Whether the export would write over one of its own sources, asked before the replace
// step: the map's sources lie outside every planned entry, so every source is checked
// against the whole plan.
void BM_FindSourceInPlannedOutputs (benchmark::State& state)
{
    auto& map = planMap();
    corvane::export_settings::Settings settings;
    settings.exportSfz = settings.exportSf2 = settings.exportSamples = settings.exportLayersAsSeparateSfzSf2 = true;
    const auto planned = CorvaneExporter::getPlannedOutputs (map.folder.getChildFile ("target"), "Grand Piano", map.data, settings, {});

    for (auto _ : state)
    {
        const auto found = CorvaneExporter::findSourceInPlannedOutputs (planned, map.data);

        if (found != juce::File())
            state.SkipWithError ("a source lies inside the plan");
    }

    state.counters["entries"] = planned.size();
}
} // namespace

BENCHMARK (BM_FindSourceInPlannedOutputs)->Unit (benchmark::kMillisecond);
