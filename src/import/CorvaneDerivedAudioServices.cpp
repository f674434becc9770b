#include "import/CorvaneDerivedAudioServices.h"

#include "import/CorvanePerrowNativeImporter.h"
#include "import/CorvaneSf2Importer.h"
#include "project/CorvaneImportedAudioCache.h"
#include "project/CorvaneImportedAudioCacheClear.h"

namespace corvane::derived_audio_services
{
SampleMapDerivedAudioServices makeDefault()
{
    SampleMapDerivedAudioServices services;
    services.markCacheFileUsed = [] (const juce::File& file)
    { imported_audio_cache::markCacheFileUsed (file); };
    services.getMaterializedSliceFileForSource = [] (const juce::File& source, const juce::String& name, int64_t start, int64_t end)
    { return imported_audio_cache::getMaterializedSliceFileForSource (source, name, start, end); };
    services.getAdvancedSynthesisDirectoryForSource = [] (const juce::File& source)
    { return imported_audio_cache::getAdvancedSynthesisDirectoryForSource (source); };
    services.sanitiseStem = [] (const juce::String& text)
    { return imported_audio_cache::sanitiseStem (text); };
    services.mayWriteCacheFile = [] (const juce::File& file)
    { return imported_audio_cache::mayWriteCacheFile (file); };
    services.importSf2Samples = [] (const juce::File& container)
    { return sf2_import::importFile (container).samples; };
    services.importPerrowNativeSamples = [] (const juce::File& container)
    { return CorvanePerrowNativeImporter::importFiles ({ container }).samples; };
    return services;
}
} // namespace corvane::derived_audio_services
