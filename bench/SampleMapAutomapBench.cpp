#include "transforms/SampleMapAutomapOperations.h"
#include "model/SampleMapRegionList.h"
#include "transforms/SampleMapFilenameMetadataParser.h"

#include <benchmark/benchmark.h>

#include <random>

// "Automap by File Name" parses every selected file name and lays the regions out on
// the message thread, inside the menu's "Apply": 10,000 names should take well under
// 100 ms. The names follow the schemes libraries ship (instrument, articulation, note
// name or MIDI number, velocity number or prefix, round robin), drawn with a fixed
// seed; the regions are copied afresh before every run, outside the timing.
namespace
{
juce::String noteName (int note)
{
    static const char* const names[] = { "C", "C#", "D", "Eb", "E", "F", "F#", "G", "G#", "A", "Bb", "B" };
    return juce::String (names[note % 12]) + juce::String (note / 12 - 1);
}

SampleMapRegionList namedRegions (int count)
{
    std::mt19937 random (20261214u);
    std::uniform_int_distribution<int> note (21, 108), velocity (1, 127), scheme (0, 3), roundRobin (1, 4);
    const char* const instruments[] = { "Steinway", "Cello_sus", "Vln-spicc", "Horn mf" };
    SampleMapRegionList regions;
    regions.ensureStorageAllocated (count);
    for (int i = 0; i < count; ++i)
    {
        const int s = scheme (random), n = note (random), v = velocity (random);
        juce::String name;
        switch (s)
        {
            case 0:
                name = juce::String (instruments[0]) + "_" + noteName (n) + "_v" + juce::String (v);
                break;
            case 1:
                name = juce::String (instruments[1]) + "_" + noteName (n) + "_" + juce::String (v) + "_rr" + juce::String (roundRobin (random));
                break;
            case 2:
                name = juce::String (instruments[2]) + "-note" + juce::String (n) + "-vel" + juce::String (v);
                break;
            default:
                name = juce::String (instruments[3]) + " " + noteName (n) + " " + juce::String (v);
                break;
        }
        SampleMapRegion region;
        region.filePath = "/library/Samples/" + name + ".wav";
        regions.add (region);
    }
    return regions;
}

void parseAndMapNames (benchmark::State& state)
{
    const auto original = namedRegions ((int) state.range (0));
    juce::Array<int> selection;
    for (int i = 0; i < original.size(); ++i)
        selection.add (i);
    // What the prompt detects from the first name ("_", note token 1, velocity token 2);
    // the other schemes fall back to the whole-name search.
    const auto values = sample_map_automap_prompt_settings::initialValues (
        sample_map_automap_operations::fileStem (original.getFirst().filePath), nullptr);

    int mapped = 0;
    for (auto _ : state)
    {
        state.PauseTiming();
        auto regions = original;
        state.ResumeTiming();
        const auto descriptors = sample_map_automap_operations::buildFileNameDescriptors (selection, regions, values,
                                                                                          MiddleCStandard::c4);
        sample_map_automap_operations::applyDescriptors (regions, descriptors);
        mapped = descriptors.size();
        benchmark::DoNotOptimize (&std::as_const (regions).getReference (0));
    }
    state.counters["mapped"] = mapped;
}

// The parser alone on the same names.
void selectCandidatesOnNames (benchmark::State& state)
{
    const auto regions = namedRegions ((int) state.range (0));
    juce::StringArray names;
    for (const auto& region : regions)
        names.add (sample_map_automap_operations::fileStem (region.filePath));

    for (auto _ : state)
        for (const auto& name : names)
            benchmark::DoNotOptimize (sample_map_filename_parser::selectCandidates (name, "_- ", MiddleCStandard::c4));
}

// One hostile name: 100,000 characters of note names and digits, which a parse that
// compared every candidate with every other would take minutes over.
void selectCandidatesOnALongName (benchmark::State& state)
{
    const auto name = juce::String::repeatedString ("C4v1_", (int) state.range (0) / 5);
    for (auto _ : state)
        benchmark::DoNotOptimize (sample_map_filename_parser::selectCandidates (name, "_- ", MiddleCStandard::c4));
}
} // namespace

BENCHMARK (parseAndMapNames)->Arg (10000)->Unit (benchmark::kMillisecond);
BENCHMARK (selectCandidatesOnNames)->Arg (10000)->Unit (benchmark::kMillisecond);
BENCHMARK (selectCandidatesOnALongName)->Arg (100000)->Unit (benchmark::kMillisecond);
