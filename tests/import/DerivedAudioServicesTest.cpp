/*
 * Runs the services returned by makeDefault() against a cache root supplied by CacheTestSettings.
 * One test imports an SF2 bank, deletes the extracted audio, saves a region that points at it and
 * passes the saved state with the services to apply, which has to bring the file back. The other
 * asks the services for the folders and names used for slices and synthesis. Each test creates its
 * CacheTestSettings before it touches a service, and every cache path is checked against that
 * object's root.
 */
#include "import/CorvaneDerivedAudioServices.h"
#include "import/CorvaneSf2Importer.h"
#include "model/SampleMapProjectStateIO.h"
#include "model/SampleMapRegionConversion.h"

#include "project/CacheTestSupport.h"

#include <gtest/gtest.h>

namespace
{
using corvane::test::CacheTestSettings;

juce::File fixtureBank (const char* name)
{
    return juce::File (CORVANE_TEST_FIXTURES_DIR).getChildFile ("sf2").getChildFile (name);
}

// A saved map whose SF2 sample lost its cache file gets it back from the real importer
// and cache, and the region plays the new file.
TEST (DerivedAudioServices, ASavedSf2RegionWhoseCacheFileIsGoneIsExtractedAgain)
{
    CacheTestSettings settings;
    const auto bank = fixtureBank ("mono.sf2");
    ASSERT_TRUE (bank.existsAsFile());

    const auto imported = corvane::sf2_import::importFile (bank);
    ASSERT_FALSE (imported.samples.isEmpty()) << imported.error;
    const auto original = imported.samples.getFirst();
    const juce::File cacheFile (original.source.cacheFilePath);
    ASSERT_TRUE (cacheFile.existsAsFile());
    ASSERT_TRUE (cacheFile.isAChildOf (settings.cacheRoot()));
    // From here the region's path leads nowhere, so the stored source is what is left to find the
    // sample by.
    ASSERT_TRUE (cacheFile.deleteFile());

    SampleMapRegion region;
    region.filePath = original.file.getFullPathName();
    region.source = original.source;
    region.name = original.fileName;
    region.lowNote = 40;
    region.highNote = 50;
    region.rootNote = 45;

    SampleMapProjectState state;
    state.regions.add (sample_map_region_conversion::toProjectState (region));
    state.layers.add (SampleMapLayerProjectState {});
    state.selectedRegionIndices = { 0 };
    state.selectedRegionIndex = 0;

    SampleMapUndoState live;
    sample_map_project_state_io::apply (state, corvane::derived_audio_services::makeDefault(), live);
    const auto& regions = live.regions;
    const auto& selection = live.selectedRegionIndices;
    const int& primary = live.primaryRegionIndex;

    ASSERT_EQ (regions.size(), 1);
    const juce::File restored (regions[0].filePath);
    EXPECT_TRUE (restored.existsAsFile());
    EXPECT_TRUE (restored.isAChildOf (settings.cacheRoot()));
    EXPECT_EQ (regions[0].source.kind, static_cast<int> (SampleMapSourceKind::sf2Sample));
    // The same id as before the loss shows that the region got its own sample back, not merely
    // some file from the bank.
    EXPECT_EQ (regions[0].source.sourceId, original.source.sourceId);
    EXPECT_EQ (regions[0].lowNote, 40);
    EXPECT_EQ (selection, juce::Array<int> { 0 });
    EXPECT_EQ (primary, 0);
}

TEST (DerivedAudioServices, SlicesAndSynthesisFoldersLiveInTheCacheOfTheirSource)
{
    CacheTestSettings settings;
    const auto services = corvane::derived_audio_services::makeDefault();
    const auto source = settings.folder().settingsFolder().getChildFile ("Piano C4.wav");

    const auto slice = services.getMaterializedSliceFileForSource (source, "Piano C4 slice", 0, 1000);
    EXPECT_TRUE (slice.isAChildOf (settings.cacheRoot()));
    EXPECT_TRUE (services.getAdvancedSynthesisDirectoryForSource (source).isAChildOf (settings.cacheRoot()));
    EXPECT_FALSE (services.sanitiseStem ("a/b:c").isEmpty());
    // An empty std::function converts to false, so a caller has to test synthesise before calling
    // it.
    EXPECT_FALSE (static_cast<bool> (services.synthesise)) << "advanced synthesis is not part of this build yet";
}
} // namespace
