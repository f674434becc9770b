#include "app/CorvaneAppSettingsStore.h"
#include "app/CorvaneSettingsPaths.h"

#include <benchmark/benchmark.h>

#include <memory>

namespace
{
// A settings file as a well-used installation has it: a known-plug-in list of a few
// hundred plug-ins, recent projects and the small feature sections. Every save
// reads and rewrites the whole file, so this is what a save of a small section costs.
class SettingsStoreFixture : public benchmark::Fixture
{
public:
    void SetUp (const benchmark::State&) override
    {
        base = juce::File::getSpecialLocation (juce::File::tempDirectory)
                   .getNonexistentChildFile ("corvane-settings-bench", "", false);
        base.createDirectory();
        redirect = std::make_unique<corvane::settings_paths::ScopedBaseDirectoryOverride> (base);

        juce::XmlElement plugins ("KNOWNPLUGINS");
        for (int i = 0; i < 400; ++i)
        {
            auto* p = plugins.createNewChildElement ("PLUGIN");
            p->setAttribute ("name", "Instrument " + juce::String (i));
            p->setAttribute ("format", "VST3");
            p->setAttribute ("category", "Instrument|Synth");
            p->setAttribute ("manufacturer", "Maker " + juce::String (i % 37));
            p->setAttribute ("version", "1.2." + juce::String (i));
            p->setAttribute ("file", "/usr/lib/vst3/Instrument " + juce::String (i) + ".vst3");
            p->setAttribute ("uniqueId", juce::String::toHexString (0x1234567 + i));
            p->setAttribute ("isInstrument", 1);
            p->setAttribute ("numInputs", 0);
            p->setAttribute ("numOutputs", 2);
        }
        corvane::app_settings_store::saveSection (plugins);

        juce::XmlElement recent ("RecentProjects");
        for (int i = 0; i < 50; ++i)
            recent.createNewChildElement ("File")->setAttribute ("path", "/home/user/Projects/Piano " + juce::String (i) + ".SMP");
        corvane::app_settings_store::saveSection (recent);
    }

    void TearDown (const benchmark::State&) override
    {
        redirect.reset();
        base.deleteRecursively();
    }

    juce::File base;
    std::unique_ptr<corvane::settings_paths::ScopedBaseDirectoryOverride> redirect;
};

BENCHMARK_DEFINE_F (SettingsStoreFixture, SaveSmallSection)
(benchmark::State& state)
{
    juce::XmlElement window ("WindowSettings");
    int width = 700;
    for (auto _ : state)
    {
        window.setAttribute ("lastWindowWidth", width++);
        benchmark::DoNotOptimize (corvane::app_settings_store::saveSection (window));
    }
    state.SetBytesProcessed ((int64_t) state.iterations() * corvane::app_settings_store::getSettingsFile().getSize());
}
BENCHMARK_REGISTER_F (SettingsStoreFixture, SaveSmallSection)->Unit (benchmark::kMicrosecond);

BENCHMARK_DEFINE_F (SettingsStoreFixture, LoadSmallSection)
(benchmark::State& state)
{
    for (auto _ : state)
        benchmark::DoNotOptimize (corvane::app_settings_store::loadSection ("RecentProjects"));
    state.SetBytesProcessed ((int64_t) state.iterations() * corvane::app_settings_store::getSettingsFile().getSize());
}
BENCHMARK_REGISTER_F (SettingsStoreFixture, LoadSmallSection)->Unit (benchmark::kMicrosecond);
} // namespace
