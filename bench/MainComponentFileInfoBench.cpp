/*
 * Times the text made for a multiple selection when a bit depth probe is passed in along with it.
 * SetUp writes one WAV per region into a new temporary folder and fills the region list and the
 * selection in step, the timed loop only reads them, and TearDown deletes the folder. The
 * benchmark argument is the number of regions, all of them selected.
 */
#include "app/MainComponentFileInfo.h"
#include "model/SampleMapRegionList.h"
#include "samplemap/SampleMapFileInfoLabels.h"

#include <juce_audio_formats/juce_audio_formats.h>

#include <benchmark/benchmark.h>

namespace
{
// The header's file information for a multiple selection: every selected region's
// file is opened to read its bit depth, on the message thread, at every selection
// change. The files are short 24-bit stereo WAVs, as sampled instruments hold them.
class FileInfoFixture : public benchmark::Fixture
{
public:
    void SetUp (const benchmark::State& state) override
    {
        folder = juce::File::getSpecialLocation (juce::File::tempDirectory)
                     .getNonexistentChildFile ("corvane-fileinfo-bench", "", false);
        folder.createDirectory();

        juce::AudioBuffer<float> buffer (2, 4410);
        buffer.clear();
        juce::WavAudioFormat wav;

        // The library calls SetUp again for each run on the same fixture object, so entries left
        // from a previous run have to go first.
        regions.clear();
        selected.clear();
        for (int i = 0; i < (int) state.range (0); ++i)
        {
            const auto file = folder.getChildFile ("Piano " + juce::String (i) + ".wav");
            // The writer owns the stream; its destruction at the end of each pass completes the
            // WAV header and closes the file before anything reads it.
            std::unique_ptr<juce::AudioFormatWriter> writer (
                wav.createWriterFor (new juce::FileOutputStream (file), 44100.0, 2, 24, {}, 0));
            if (writer != nullptr)
                writer->writeFromAudioSampleBuffer (buffer, 0, buffer.getNumSamples());

            SampleMapRegion region;
            region.filePath = file.getFullPathName();
            region.sampleRate = 44100;
            regions.add (region);
            // Region i was just added at position i, so the index selects that region.
            selected.add (i);
        }
    }

    void TearDown (const benchmark::State&) override
    {
        folder.deleteRecursively();
    }

    juce::File folder;
    SampleMapRegionList regions;
    juce::Array<int> selected;
};

BENCHMARK_DEFINE_F (FileInfoFixture, MultipleSelection)
(benchmark::State& state)
{
    for (auto _ : state)
    {
        auto texts = main_component_file_info::describeSampleMapSelection (
            regions, selected, {}, [] (const juce::File& f)
            { return sample_map_file_info_labels::probeBitDepth (f); });
        benchmark::DoNotOptimize (texts);
    }
    // Items are regions: 10 iterations at argument 16 count as 160, which makes the rates of the
    // three sizes comparable.
    state.SetItemsProcessed (state.iterations() * state.range (0));
}
BENCHMARK_REGISTER_F (FileInfoFixture, MultipleSelection)->Arg (1)->Arg (16)->Arg (128)->Unit (benchmark::kMicrosecond);
} // namespace
