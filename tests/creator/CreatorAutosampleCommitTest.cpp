// The Add of an autosampling run to the sample map: fresh layer ids above the highest
// one, names that clash with no layer (ignoring case), regions moved to their layers'
// new ids, and the new layers and regions selected.

#include "creator/CreatorAutosampleCommit.h"
#include "creator/CreatorCaptureFiles.h"

#include <gtest/gtest.h>

namespace
{
using corvane::creator::addRunToMap;

// Sets just the id and the name; the other fields keep their defaults.
SampleMapLayerProjectState layer (int id, const juce::String& name)
{
    SampleMapLayerProjectState l;
    l.id = id;
    l.name = name;
    return l;
}

// The path is built from the name, so region "a" points at "/captures/a.wav". No such file is
// written here, and these tests compare the path with nothing.
SampleMapRegionProjectState region (int layerId, const juce::String& name)
{
    SampleMapRegionProjectState r;
    r.layerId = layerId;
    r.name = name;
    r.filePath = "/captures/" + name + ".wav";
    return r;
}

// A run's map as a run makes it: its layers from the round robins, regions on them.
SampleMapProjectState runOf (int roundRobins, bool release, const juce::Array<SampleMapRegionProjectState>& regions)
{
    SampleMapProjectState run;
    run.selectedLayerId = 1;
    // Fills both the layers and their selected ids, numbered from 1. As the tests below show, two
    // round robins without release give "RR1" and "RR2", and one with release gives "Note On" and
    // "Release".
    corvane::creator::CorvaneCreatorRoundRobin::appendLayerStates (run.layers, run.selectedLayerIds, roundRobins, release);
    run.regions = regions;
    return run;
}

juce::StringArray namesOf (const SampleMapProjectState& map)
{
    juce::StringArray names;
    // Keeps the map's order, so comparing the lists also checks where new layers are placed.
    for (const auto& l : map.layers)
        names.add (l.name);
    return names;
}

TEST (CreatorAutosampleCommit, NewLayerIdsStartAboveTheHighestAndRegionsFollowThem)
{
    SampleMapProjectState map;
    // The ids have a gap: three layers, but a highest id of 5. Counting layers would give the next
    // one id 4, while the highest id plus one gives 6.
    map.layers = { layer (1, "Piano"), layer (2, "Pad"), layer (5, "Choir") };
    map.regions = { region (1, "a"), region (5, "b") };
    map.selectedLayerId = 2;
    map.selectedLayerIds = { 2 };
    // The map starts with a selection of its own, so the checks below can tell that the added one
    // replaces it.
    map.selectedRegionIndex = 0;
    map.selectedRegionIndices = { 0 };
    map.instrumentVolumeDb = -6;

    // Run ids 1 and 2 also exist in the map. Without the move to new ids, "c" and "e" would land
    // on Piano and "d" on Pad; with 1 to 6 and 2 to 7 the regions read 6, 7, 6, and the stray
    // follows.
    auto run = runOf (2, false, { region (1, "c"), region (2, "d"), region (1, "e"), region (9, "stray") });
    run.instrumentVolumeDb = 0;

    const auto added = addRunToMap (map, run);

    ASSERT_EQ (added.layers.size(), 5);
    EXPECT_EQ (added.layers[3].id, 6);
    EXPECT_EQ (added.layers[4].id, 7);
    EXPECT_EQ (namesOf (added), (juce::StringArray { "Piano", "Pad", "Choir", "RR1", "RR2" }));

    ASSERT_EQ (added.regions.size(), 6);
    // Regions already in the map come first and keep their layer ids; the run's are appended
    // behind them.
    EXPECT_EQ (added.regions[0].layerId, 1);
    EXPECT_EQ (added.regions[1].layerId, 5);
    EXPECT_EQ (added.regions[2].layerId, 6);
    EXPECT_EQ (added.regions[3].layerId, 7);
    EXPECT_EQ (added.regions[4].layerId, 6);
    // A region on a layer the run does not have goes to the first new layer.
    EXPECT_EQ (added.regions[5].layerId, 6);
    EXPECT_EQ (added.regions[5].name, "stray");

    // The new layers and regions are the selection, the last ones primary.
    EXPECT_EQ (added.selectedLayerIds, (juce::Array<int> { 6, 7 }));
    EXPECT_EQ (added.selectedLayerId, 7);
    // Two regions were there before, so the four added ones sit at indices 2 to 5.
    EXPECT_EQ (added.selectedRegionIndices, (juce::Array<int> { 2, 3, 4, 5 }));
    EXPECT_EQ (added.selectedRegionIndex, 5);
    // The map keeps its own instrument settings.
    EXPECT_EQ (added.instrumentVolumeDb, -6);
}

TEST (CreatorAutosampleCommit, AMapWithoutLayersGivesTheRunLayersFromOne)
{
    // With no layer to count from, the first new id is 1, which here equals the run's own
    // numbering.
    const auto added = addRunToMap ({}, runOf (1, true, { region (1, "on"), region (2, "off") }));
    ASSERT_EQ (added.layers.size(), 2);
    EXPECT_EQ (added.layers[0].id, 1);
    EXPECT_EQ (added.layers[1].id, 2);
    EXPECT_EQ (namesOf (added), (juce::StringArray { "Note On", "Release" }));
    EXPECT_TRUE (added.layers[1].noteOffTrigger);
    EXPECT_EQ (added.regions[0].layerId, 1);
    EXPECT_EQ (added.regions[1].layerId, 2);
}

TEST (CreatorAutosampleCommit, RepeatedAddsNumberTheClashingName)
{
    SampleMapProjectState map;
    map.layers = { layer (1, "Layer 1") };
    // Each row holds the names after one more Add.
    const juce::StringArray expected[] { { "Layer 1", "Layer 1 2" },
                                         { "Layer 1", "Layer 1 2", "Layer 1 3" },
                                         { "Layer 1", "Layer 1 2", "Layer 1 3", "Layer 1 4" } };
    for (const auto& names : expected)
    {
        // The result is fed back in, and the run brings "Layer 1" each time. On the third pass
        // "Layer 1 2" and "Layer 1 3" are taken, so the number goes up to 4.
        map = addRunToMap (map, runOf (1, false, { region (1, "x") }));
        EXPECT_EQ (namesOf (map), names);
    }
    EXPECT_EQ (map.layers.getLast().id, 4);
}

TEST (CreatorAutosampleCommit, NamesCompareWithoutCaseAndBlankNamesBecomeLayer)
{
    struct Case
    {
        const char* what;
        juce::StringArray existing;
        juce::StringArray runNames;
        juce::StringArray expectedNew;
    };
    // Numbering starts at 2, and layers placed earlier in the same Add count as taken. With
    // "Layer" and "layer 2" present, the first blank name becomes "Layer 3" and the second "Layer
    // 4". A clashing name keeps its own spelling: "keys" after "Keys" becomes "keys 2".
    const Case cases[] {
        { "case ignored", { "note on" }, { "Note On", "Release" }, { "Note On 2", "Release" } },
        { "blank", {}, { "   " }, { "Layer" } },
        { "blank with Layer taken", { "LAYER" }, { "" }, { "Layer 2" } },
        { "blank twice with Layer taken", { "Layer", "layer 2" }, { " ", "\t" }, { "Layer 3", "Layer 4" } },
        { "trimmed before comparing", { "Pad" }, { "  Pad  " }, { "Pad 2" } },
        { "two run layers of one free name", {}, { "Keys", "keys" }, { "Keys", "keys 2" } },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        SampleMapProjectState map;
        for (int i = 0; i < c.existing.size(); ++i)
            map.layers.add (layer (i + 1, c.existing[i]));
        SampleMapProjectState run;
        for (int i = 0; i < c.runNames.size(); ++i)
            run.layers.add (layer (i + 1, c.runNames[i]));
        run.regions.add (region (1, "r"));

        const auto added = addRunToMap (map, run);
        juce::StringArray newNames;
        // New layers follow the existing ones, so the run's names start at the index equal to the
        // old layer count.
        for (int i = c.existing.size(); i < added.layers.size(); ++i)
            newNames.add (added.layers[i].name);
        EXPECT_EQ (newNames, c.expectedNew);
    }
}

TEST (CreatorAutosampleCommit, ARunWithoutLayersKeepsTheSelectedLayer)
{
    SampleMapProjectState map;
    map.layers = { layer (3, "Keys") };
    map.selectedLayerId = 3;
    map.selectedLayerIds = { 3 };
    SampleMapProjectState run;
    // The region names layer 1, which neither the run nor the map has.
    run.regions = { region (1, "a") };

    const auto added = addRunToMap (map, run);
    EXPECT_EQ (added.layers.size(), 1);
    EXPECT_EQ (added.selectedLayerId, 3);
    EXPECT_EQ (added.selectedLayerIds, (juce::Array<int> { 3 }));
    ASSERT_EQ (added.regions.size(), 1);
    // No new layer was made for the region to move to, so its id passes through unchanged.
    EXPECT_EQ (added.regions[0].layerId, 1);
    // The region selection still moves to the added region, although the layer selection stays.
    EXPECT_EQ (added.selectedRegionIndex, 0);
}
} // namespace
