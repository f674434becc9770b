/*
 * Checks how regions with missing audio are recognised, named and reported to the user. The first
 * and last tests start from missingRegion(), which builds such a region with its record, and then
 * change it or put it in a list. The other two pass plain project states and name lists straight
 * to the functions that pick a region's name and write the message.
 */
#include "model/SampleMapMissingAudio.h"
#include "model/SampleMapRegionList.h"
#include "model/SampleMapRegionConversion.h"

#include <gtest/gtest.h>

// The record a region keeps when its project's audio for it was missing: when the
// region still counts as missing, the name it is reported by, and the one message.
namespace
{
// The record copies the region's state only after the paths and the source kind are set, because
// isMissing depends on the region still having them. A path changed after the copy would count as
// another file, and the region as no longer missing.
SampleMapRegion missingRegion()
{
    SampleMapRegion region;
    region.filePath = "/gone/Pad C3.wav";
    region.source.kind = 1;
    region.source.sourceFilePath = region.filePath;
    auto record = std::make_shared<SampleMapMissingAudio>();
    record->stored = sample_map_region_conversion::toOwnProjectState (region);
    record->placed = record->stored;
    region.missingAudio = record;
    return region;
}
} // namespace

// Each case changes a new missing region. Moving or renaming it gives it no audio, so it stays
// missing; audio or another file, source or cache file ends that, even with the record still
// attached.
TEST (SampleMapMissingAudio, ARegionCountsAsMissingOnlyWhileItStandsForTheAudioThatWasMissing)
{
    struct Case
    {
        const char* what;
        std::function<void (SampleMapRegion&)> change;
        bool missing;
    };
    // An empty SampleMapSampleData is enough to count as given audio: the pointer being set
    // matters, not the channels behind it.
    const Case cases[] = {
        { "as placed", [] (SampleMapRegion&) {}, true },
        { "moved on the map", [] (SampleMapRegion& r)
          { r.lowNote = 70; },
          true },
        { "renamed", [] (SampleMapRegion& r)
          { r.name = "Other"; },
          true },
        { "given audio", [] (SampleMapRegion& r)
          { r.sampleData = std::make_shared<SampleMapSampleData>(); },
          false },
        { "given another file", [] (SampleMapRegion& r)
          { r.filePath = "/here/Pad C3.wav"; },
          false },
        { "given another source file", [] (SampleMapRegion& r)
          { r.source.sourceFilePath = "/here/Pad C3.wav"; },
          false },
        { "given another source kind", [] (SampleMapRegion& r)
          { r.source.kind = 2; },
          false },
        { "given a cache file", [] (SampleMapRegion& r)
          { r.source.cacheFilePath = "/cache/a.wav"; },
          false },
        { "without the record", [] (SampleMapRegion& r)
          { r.missingAudio.reset(); },
          false },
    };

    for (const auto& c : cases)
    {
        auto region = missingRegion();
        c.change (region);
        EXPECT_EQ (sample_map_missing_audio::isMissing (region), c.missing) << c.what;
    }
}

TEST (SampleMapMissingAudio, ARegionIsNamedByItsNameElseItsFileElseItsSource)
{
    struct Case
    {
        const char* name;
        const char* filePath;
        const char* displayName;
        const char* sourcePath;
        const char* shown;
    };
    // A name of blanks counts as empty. The path /a/folder/ ends in a separator and so has no file
    // name, which sends the search on to the source's display name and then to its file.
    const Case cases[] = {
        { "Soft Pad", "/a/Pad.wav", "Shown", "/b/Source.sf2", "Soft Pad" },
        { "", "/a/Pad.wav", "Shown", "/b/Source.sf2", "Pad.wav" },
        { "  ", "C:\\Samples\\Pad.wav", "", "", "Pad.wav" }, // a path saved on another system
        { "", "", "Shown", "/b/Source.sf2", "Shown" },
        { "", "/a/folder/", "", "/b/Source.sf2", "Source.sf2" },
        { "", "", "", "", "Unnamed region" },
    };

    for (const auto& c : cases)
    {
        SampleMapRegionProjectState region;
        region.name = c.name;
        region.filePath = c.filePath;
        region.source.displayName = c.displayName;
        region.source.sourceFilePath = c.sourcePath;
        EXPECT_EQ (sample_map_missing_audio::displayName (region), c.shown) << c.name << "|" << c.filePath;
    }
}

TEST (SampleMapMissingAudio, OneMessageNamesAtMostFiveRegionsAndCountsTheRest)
{
    struct Case
    {
        juce::StringArray names;
        const char* message;
    };
    // Five names are the limit: five get no ending, six end in +1 more and eight in +3 more. No
    // names give an empty text, so there is nothing to show.
    const Case cases[] = {
        { {}, "" },
        { { "Kick" }, "This region plays silence because its sample file is missing or is not an audio file: Kick." },
        { { "A", "B", "C" },
          "These regions play silence because their sample files are missing or are not audio files: A, B, C." },
        { { "A", "B", "C", "D", "E" },
          "These regions play silence because their sample files are missing or are not audio files: A, B, C, D, E." },
        { { "A", "B", "C", "D", "E", "F" },
          "These regions play silence because their sample files are missing or are not audio files: A, B, C, D, E +1 more." },
        { { "A", "B", "C", "D", "E", "F", "G", "H" },
          "These regions play silence because their sample files are missing or are not audio files: A, B, C, D, E +3 more." },
    };

    for (const auto& c : cases)
        EXPECT_EQ (sample_map_missing_audio::describeMissingRegions (c.names), c.message) << c.names.joinIntoString (",");
}

TEST (SampleMapMissingAudio, OnlyTheMissingRegionsFromTheFirstIndexOnAreNamed)
{
    SampleMapRegionList regions;
    regions.add (missingRegion()); // 0: "Pad C3.wav" by its path
    regions.add (SampleMapRegion {});
    auto named = missingRegion();
    // Renamed after its record was made, this region is still missing and is listed under the new
    // name.
    named.name = "Soft";
    regions.add (named);

    EXPECT_EQ (sample_map_missing_audio::missingRegionNames (regions), (juce::StringArray { "Pad C3.wav", "Soft" }));
    // The index counts all regions in the map, not just the missing ones, so 1 starts at the plain
    // region and leaves only Soft to name.
    EXPECT_EQ (sample_map_missing_audio::missingRegionNames (regions, 1), (juce::StringArray { "Soft" }));
    // Index 3 equals the size of the list and gives no names.
    EXPECT_TRUE (sample_map_missing_audio::missingRegionNames (regions, 3).isEmpty());
}
