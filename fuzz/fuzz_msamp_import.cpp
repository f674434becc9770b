// libFuzzer target for the arranger-native importer as a whole: the input is cut into
// a ".msamp" and its ".mspl" (the first four bytes, little-endian, give the map's
// length), both are written into a scratch folder and imported, so the payload search,
// the region records, the slot mapping, the written-form reader, the signature scan and
// the cache writing and reading back all see damaged data. The cache lives in the
// scratch folder. Every result must be either samples or an error.
//
//   scripts/run-fuzz-smoke.sh build-fuzz build
//   build-fuzz/fuzz_msamp_import -max_total_time=300 build-fuzz/corpus-msamp-import

#include "import/CorvanePerrowNativeImporter.h"
#include "project/CorvaneProjectSettingsAccess.h"

#include <cstddef>
#include <cstdint>
#include <cstring>

namespace
{
juce::File scratchFolder()
{
    static const juce::File folder = []
    {
        auto f = juce::File::getSpecialLocation (juce::File::tempDirectory)
                     .getChildFile ("corvane_fuzz_msamp_import_" + juce::String (juce::Time::currentTimeMillis()));
        f.createDirectory();
        return f;
    }();
    return folder;
}

juce::File settingsFolder() { return scratchFolder().getChildFile ("settings"); }
juce::File settingsFile (const juce::String& name) { return settingsFolder().getChildFile (name); }
std::unique_ptr<juce::XmlElement> noSection (const juce::String&) { return nullptr; }
bool noMigration (const juce::XmlElement&, const juce::File&) { return false; }
} // namespace

extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size)
{
    static const bool installed = []
    {
        corvane::project_settings_access::Functions functions;
        functions.getSettingsDirectory = settingsFolder;
        functions.getSettingsFile = settingsFile;
        functions.loadSection = noSection;
        functions.saveMigratedSection = noMigration;
        corvane::project_settings_access::install (functions);
        settingsFolder().createDirectory();
        return true;
    }();
    (void) installed;

    if (size < 4)
        return 0;

    uint32_t mapLength = 0;
    std::memcpy (&mapLength, data, 4);
    const auto rest = size - 4;
    const auto mapSize = std::min<size_t> (mapLength, rest);

    const auto maps = scratchFolder().getChildFile ("SampleMaps");
    maps.createDirectory();
    const auto msamp = maps.getChildFile ("Fuzz.msamp");
    const auto mspl = maps.getChildFile ("Fuzz.mspl");
    msamp.replaceWithData (data + 4, mapSize);
    mspl.replaceWithData (data + 4 + mapSize, rest - mapSize);

    const auto result = CorvanePerrowNativeImporter::importFiles ({ msamp });

    if (result.samples.isEmpty() == result.error.isEmpty() || result.cancelled)
        __builtin_trap();

    if (result.layerTemplates.size() > 1)
        __builtin_trap();

    return 0;
}
