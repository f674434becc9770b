#include "export/CorvaneSourceSfzUpdater.h"
#include "model/SampleMapRegionList.h"
#include "model/SampleMapModes.h"
#include "model/SampleMapRegionConversion.h"

#include <benchmark/benchmark.h>

namespace
{
constexpr int layerCount = 5;
constexpr int regionsPerLayer = 400;
constexpr int regionCount = layerCount * regionsPerLayer; // 2,000

// An imported instrument of 2,000 regions in five groups, each region on a sample file
// of its own (the update checks that every one exists), rewritten in place again and
// again. The files hold no audio: the update reads none.
class Instrument
{
public:
    Instrument()
    {
        folder = juce::File::getSpecialLocation (juce::File::tempDirectory)
                     .getChildFile ("corvane-sfz-update-bench-" + juce::String::toHexString (juce::Random::getSystemRandom().nextInt64()));
        const auto samples = folder.getChildFile ("Samples");
        samples.createDirectory();
        sfz = folder.getChildFile ("Piano.sfz");

        juce::MemoryOutputStream text;
        text << "// Piano\r\n<control>\r\ndefault_path=Samples/\r\n\r\n<global> ampeg_release=0.4\r\n\r\n";

        for (int layer = 0; layer < layerCount; ++layer)
        {
            layers.add ({});
            layers.getReference (layer).id = layer + 1;
            layers.getReference (layer).name = "Layer " + juce::String (layer);
            text << "<group> group_label=\"Layer " << layer << "\" lovel=" << layer * 25 << " hivel=" << layer * 25 + 24 << "\r\n";

            for (int r = 0; r < regionsPerLayer; ++r)
            {
                const auto name = "Piano " + juce::String (layer) + " " + juce::String (r) + ".wav";
                samples.getChildFile (name).replaceWithText ("x");
                text << "<region> sample=" << name << " key=" << r % 128 << " tune=" << r % 7 - 3
                     << " // take " << r << "\r\nloop_mode=loop_continuous loop_start=1000 loop_end=9000\r\n";

                SampleMapRegionProjectState region;
                region.filePath = samples.getChildFile (name).getFullPathName();
                region.name = name;
                region.lowNote = region.highNote = region.rootNote = r % 128;
                region.lowVelocity = layer * 25;
                region.highVelocity = layer * 25 + 24;
                region.fineTune = r % 7 - 3;
                region.layerId = layer + 1;
                region.hasSourceClipPoints = r % 3 != 0;
                region.sourceClipPoints.loopStart = 1000;
                region.sourceClipPoints.loopEnd = 9000;
                region.source.kind = (int) SampleMapSourceKind::sfzSample;
                region.source.sourceFilePath = sfz.getFullPathName();
                region.source.sourceId = juce::String (layer * regionsPerLayer + r);
                regions.add (region);
            }
        }

        sfz.replaceWithData (text.getData(), text.getDataSize());
    }

    ~Instrument() { folder.deleteRecursively(); }

    juce::File folder, sfz;
    juce::Array<SampleMapRegionProjectState> regions;
    juce::Array<SampleMapLayerState> layers;
};

// The whole command without its prompt: checks, read, re-export, backup, replace.
void BM_SourceSfzUpdate_2000Regions (benchmark::State& state)
{
    Instrument instrument;

    for (auto _ : state)
    {
        const auto result = CorvaneSourceSfzUpdater::update (instrument.regions, instrument.layers);

        if (! result.success)
            state.SkipWithError (result.error.toRawUTF8());
    }

    state.SetItemsProcessed (state.iterations() * regionCount);
}
BENCHMARK (BM_SourceSfzUpdate_2000Regions)->Unit (benchmark::kMillisecond);

// The menu's enable check, asked on every menu check, over the same 2,000 regions: once
// through a capture of the map (every region converted to its saved form, as a save
// does), once over the page's own regions, where it stops at the first linked one.
SampleMapRegionList liveRegionsOf (const Instrument& instrument)
{
    SampleMapRegionList live;

    for (const auto& r : instrument.regions)
        live.add (sample_map_region_conversion::toRegion (r));

    return live;
}

void BM_SourceSfzCanUpdate_FromCapture (benchmark::State& state)
{
    Instrument instrument;
    const auto live = liveRegionsOf (instrument);

    for (auto _ : state)
    {
        juce::Array<SampleMapRegionProjectState> captured;
        captured.ensureStorageAllocated (live.size());

        for (const auto& r : live)
            captured.add (sample_map_region_conversion::toProjectState (r));

        benchmark::DoNotOptimize (CorvaneSourceSfzUpdater::canUpdate (captured));
    }
}
BENCHMARK (BM_SourceSfzCanUpdate_FromCapture)->Unit (benchmark::kMicrosecond);

void BM_SourceSfzCanUpdate_LiveRegions (benchmark::State& state)
{
    Instrument instrument;
    const auto live = liveRegionsOf (instrument);

    for (auto _ : state)
        benchmark::DoNotOptimize (CorvaneSourceSfzUpdater::canUpdate (live));
}
BENCHMARK (BM_SourceSfzCanUpdate_LiveRegions)->Unit (benchmark::kMicrosecond);
} // namespace
