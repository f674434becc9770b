#include "export/CorvaneSfzWriter.h"

#include <benchmark/benchmark.h>

namespace
{
constexpr int layerCount = 5;
constexpr int regionsPerLayer = 400;
constexpr int regionCount = layerCount * regionsPerLayer; // 2,000

// One temporary folder for a run: the rendered-sample names (never read by the writer),
// a source SFZ that every region was imported from (for the structured export), and
// the SFZ written again and again.
class Export
{
public:
    Export()
    {
        folder = juce::File::getSpecialLocation (juce::File::tempDirectory)
                     .getChildFile ("corvane-sfz-writer-bench-" + juce::String::toHexString (juce::Random::getSystemRandom().nextInt64()));
        folder.getChildFile ("Piano Samples").createDirectory();
        source = folder.getChildFile ("Source.sfz");

        // A hand-written source: comments, shared opcodes, a key opcode per region.
        juce::MemoryOutputStream sfz;
        sfz << "// Source instrument\r\n<control>\r\ndefault_path=Samples/\r\n\r\n<global> ampeg_release=0.4\r\n\r\n";

        for (int layer = 0; layer < layerCount; ++layer)
        {
            sfz << "<group> group_label=\"Layer " << layer << "\" lovel=" << layer * 25 << " hivel=" << layer * 25 + 24
                << " amp_veltrack=80\r\n";

            for (int r = 0; r < regionsPerLayer; ++r)
                sfz << "<region> sample=Piano " << layer << " " << r << ".wav key=" << r % 128 << " tune=" << r % 7 - 3
                    << " // take " << r << "\r\nloop_mode=loop_continuous loop_start=1000 loop_end=9000\r\n";
        }

        source.replaceWithData (sfz.getData(), sfz.getDataSize());

        for (int layer = 0; layer < layerCount; ++layer)
            for (int r = 0; r < regionsPerLayer; ++r)
            {
                CorvaneSfzWriter::RenderedRegion region;
                region.renderedFile = folder.getChildFile ("Piano Samples").getChildFile ("C" + juce::String (r) + "-" + juce::String (layer) + "-7QK2.wav");
                region.layerId = layer + 1;
                region.layerName = "Layer " + juce::String (layer);
                region.lowKey = r % 128;
                region.highKey = r % 128;
                region.rootKey = r % 128;
                region.lowVelocity = layer * 25;
                region.highVelocity = layer * 25 + 24;
                region.tune = r % 7 - 3;
                region.volume = -(r % 4);
                region.loopStart = r % 3 == 0 ? -1 : 1000;
                region.loopEnd = r % 3 == 0 ? -1 : 43999;
                plain.add (region);

                region.sourceSfzFile = source.getFullPathName();
                region.sourceRegionIndex = layer * regionsPerLayer + r;
                imported.add (region);
            }

        project.sampleMap.instrumentVolumeDb = -6;
    }

    ~Export() { folder.deleteRecursively(); }

    void write (const juce::Array<CorvaneSfzWriter::RenderedRegion>& regions, bool compact, benchmark::State& state)
    {
        juce::String error;

        if (! CorvaneSfzWriter::write (folder.getChildFile ("Piano.sfz"), project, folder.getChildFile ("Piano Samples"), regions, compact, error))
            state.SkipWithError (error.toRawUTF8());
    }

    juce::File folder, source;
    CorvaneProjectDocument::Data project;
    juce::Array<CorvaneSfzWriter::RenderedRegion> plain, imported;
};

Export& sharedExport()
{
    static Export instance;
    return instance;
}

// 2,000 regions in five layers, written in the normal layout.
void BM_SfzWriter_Normal2000Regions (benchmark::State& state)
{
    auto& e = sharedExport();

    for (auto _ : state)
        e.write (e.plain, false, state);

    state.SetItemsProcessed (state.iterations() * regionCount);
}
BENCHMARK (BM_SfzWriter_Normal2000Regions)->Unit (benchmark::kMillisecond);

void BM_SfzWriter_Compact2000Regions (benchmark::State& state)
{
    auto& e = sharedExport();

    for (auto _ : state)
        e.write (e.plain, true, state);

    state.SetItemsProcessed (state.iterations() * regionCount);
}
BENCHMARK (BM_SfzWriter_Compact2000Regions)->Unit (benchmark::kMillisecond);

// The same 2,000 regions imported from one hand-written SFZ: the source is read and
// parsed once, and every region's own text patched.
void BM_SfzWriter_Structured2000Regions (benchmark::State& state)
{
    auto& e = sharedExport();

    for (auto _ : state)
        e.write (e.imported, false, state);

    state.SetItemsProcessed (state.iterations() * regionCount);
}
BENCHMARK (BM_SfzWriter_Structured2000Regions)->Unit (benchmark::kMillisecond);
} // namespace
