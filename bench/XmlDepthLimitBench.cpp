#include "model/AtomicFileReplacement.h"
#include "model/XmlDepthLimit.h"

#include <benchmark/benchmark.h>

namespace
{
// A settings text as a well-used installation has it (a known-plug-in list of 400
// plug-ins and 50 recent projects, about 130 kB), as the framework writes it.
juce::String settingsText()
{
    juce::XmlElement root ("CorvaneSettings");
    root.setAttribute ("version", "1");
    auto* plugins = root.createNewChildElement ("KNOWNPLUGINS");
    for (int i = 0; i < 400; ++i)
    {
        auto* p = plugins->createNewChildElement ("PLUGIN");
        p->setAttribute ("name", "Instrument " + juce::String (i) + " & Co");
        p->setAttribute ("format", "VST3");
        p->setAttribute ("category", "Instrument|Synth");
        p->setAttribute ("manufacturer", "Maker " + juce::String (i % 37));
        p->setAttribute ("file", "/usr/lib/vst3/Instrument " + juce::String (i) + ".vst3");
        p->setAttribute ("uniqueId", juce::String::toHexString (0x1234567 + i));
    }
    auto* recent = root.createNewChildElement ("RecentProjects");
    for (int i = 0; i < 50; ++i)
        recent->createNewChildElement ("File")->setAttribute ("path", "/home/user/Projects/Piano " + juce::String (i) + ".SMP");
    return root.toString();
}

// The structure check alone, and the whole read (check, then JUCE's reader) against
// JUCE's reader alone: what the bound costs every settings load.
void XmlStructureCheck (benchmark::State& state)
{
    const auto text = settingsText();
    for (auto _ : state)
        benchmark::DoNotOptimize (corvane::xml_depth_limit::checkStructure (text).depth);
    state.SetBytesProcessed ((int64_t) state.iterations() * (int64_t) text.getNumBytesAsUTF8());
}
BENCHMARK (XmlStructureCheck)->Unit (benchmark::kMicrosecond);

void XmlReadWithDepthLimit (benchmark::State& state)
{
    const auto text = settingsText();
    for (auto _ : state)
        benchmark::DoNotOptimize (corvane::xml_depth_limit::parseText (text));
    state.SetBytesProcessed ((int64_t) state.iterations() * (int64_t) text.getNumBytesAsUTF8());
}
BENCHMARK (XmlReadWithDepthLimit)->Unit (benchmark::kMicrosecond);

void XmlReadByJuceAlone (benchmark::State& state)
{
    const auto text = settingsText();
    for (auto _ : state)
        benchmark::DoNotOptimize (juce::parseXML (text));
    state.SetBytesProcessed ((int64_t) state.iterations() * (int64_t) text.getNumBytesAsUTF8());
}
BENCHMARK (XmlReadByJuceAlone)->Unit (benchmark::kMicrosecond);

// A save into a samples folder that already holds an export of 10,000 files starts
// by looking for stale temporary files of its target: one listing of the folder.
void StaleTemporaryFileSweepOf10000Files (benchmark::State& state)
{
    const auto folder = juce::File::getSpecialLocation (juce::File::tempDirectory)
                            .getNonexistentChildFile ("corvane-sweep-bench", "", false);
    folder.createDirectory();
    for (int i = 0; i < 10000; ++i)
        folder.getChildFile ("Piano C" + juce::String (i) + ".wav").create();

    for (auto _ : state)
        benchmark::DoNotOptimize (AtomicFileReplacement::removeStaleTemporaryFiles (folder, "Piano C5000.wav"));

    folder.deleteRecursively();
}
BENCHMARK (StaleTemporaryFileSweepOf10000Files)->Unit (benchmark::kMicrosecond);
} // namespace
