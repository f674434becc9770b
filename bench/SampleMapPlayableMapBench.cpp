#include "samplemap/SampleMapPlayableMapBuilding.h"
#include "model/SampleMapRegionList.h"

#include <benchmark/benchmark.h>

// Publishing the sampler's map after an edit: the page rebuilds it from all regions
// on every drag step, so it has to stay far below a frame (16 ms) at map sizes of an
// automatically sampled instrument: 128 keys x 4 velocity layers x 4 round robins.
namespace
{
struct MapFixture
{
    explicit MapFixture (int numRegions)
    {
        for (int id = 1; id <= 4; ++id)
        {
            SampleMapLayerState layer;
            layer.id = id;
            layer.tiltDb = id - 2;
            layers.add (layer);
        }

        // Each region holds a buffer of its own; the build only shares it, so its
        // length does not change the figure.
        for (int i = 0; i < numRegions; ++i)
        {
            SampleMapRegion region;
            region.filePath = "/Samples/capture" + juce::String (i) + ".wav";
            region.layerId = 1 + i % 4;
            region.lowNote = region.highNote = region.rootNote = (i / 4) % 128;
            region.lowVelocity = (i % 4) * 32;
            region.highVelocity = region.lowVelocity + 31;
            region.sampleRate = 44100;
            auto data = std::make_shared<SampleMapSampleData>();
            data->channels.assign (2, std::vector<float> (4410, 0.25f));
            region.sampleData = data;
            region.sourceClipPoints = WaveformClipPoints { 0, 4409, 1000, 4000, 200, 0, 0 };
            regions.add (region);
            stackIndices.add (0);
        }
    }

    SampleMapRegionList regions;
    juce::Array<SampleMapLayerState> layers;
    juce::Array<int> stackIndices;
};

void buildPlayableMap (benchmark::State& state)
{
    const MapFixture fixture ((int) state.range (0));
    for (auto _ : state)
    {
        auto map = sample_map_playable_map_building::build (fixture.regions, fixture.layers, fixture.stackIndices, 0,
                                                            SampleMapInstrumentEnvelopeSettings {});
        benchmark::DoNotOptimize (map);
    }
    state.SetItemsProcessed (state.iterations() * state.range (0));
}
} // namespace

BENCHMARK (buildPlayableMap)->Arg (120)->Arg (512)->Arg (2048)->Unit (benchmark::kMicrosecond);
