#include "import/SampleMapProjectImport.h"
#include "model/SampleMapRegionList.h"

#include "model/ImportedSampleTestSupport.h"
#include "model/SampleMapLayerOperations.h"

#include <gtest/gtest.h>

#include <optional>
#include <vector>

// An imported instrument's samples become new layers of the map: grouping, the ids and
// names of the new layers, adding after the map or replacing it, and the selection.

namespace
{
namespace actions = sample_map_project_import_command_actions;

// A sample mapped on one key (so it needs no free key slot), with its group fields.
SampleMapImportedSampleInfo sample (int key, const juce::String& groupName, std::optional<int> groupIndex)
{
    SampleMapImportedSampleInfo info;
    info.file = juce::File ("/samples/s" + juce::String (key) + ".wav");
    info.fileName = "s" + juce::String (key);
    info.groupName = groupName;
    info.groupIndex = groupIndex;
    info.keyLow = info.keyHigh = info.rootNote = key;
    return info;
}

using import_test::layer;

SampleMapRegion regionIn (int layerId, int key)
{
    SampleMapRegion region;
    region.layerId = layerId;
    region.lowNote = region.highNote = region.rootNote = key;
    region.name = "old" + juce::String (key);
    return region;
}

struct Map
{
    juce::Array<SampleMapLayerState> layers;
    SampleMapRegionList regions;
    juce::Array<int> selectedLayerIds { 99 };
    int activeLayerId = 99;
    juce::Array<int> selectedRegionIndices { 99 };
    int primaryRegionIndex = 99;

    actions::MapState state()
    {
        return { layers, regions, selectedLayerIds, activeLayerId, selectedRegionIndices, primaryRegionIndex };
    }
};

std::vector<std::pair<int, std::string>> layerList (const juce::Array<SampleMapLayerState>& layers)
{
    std::vector<std::pair<int, std::string>> list;
    for (const auto& l : layers)
        list.emplace_back (l.id, l.name.toStdString());
    return list;
}

TEST (SampleMapProjectImport, NewLayersTakeTheirIdsAndNames)
{
    struct Case
    {
        const char* name;
        juce::Array<SampleMapLayerState> existing;
        juce::Array<SampleMapImportedSampleInfo> samples;
        bool replace;
        std::vector<std::pair<int, std::string>> expected; // every layer of the map afterwards
    };

    const Case cases[] = {
        // The largest id is 5, not the count 2.
        { "after ids 1 and 5", { layer (1, "Layer 1"), layer (5, "Keys") }, { sample (60, "Pads", 0) }, false, { { 1, "Layer 1" }, { 5, "Keys" }, { 6, "Pads" } } },
        // Two SF2 instruments of one name: different indices, so two layers.
        { "two groups named N", {}, { sample (60, "N", 0), sample (61, "N", 1) }, true, { { 1, "N" }, { 2, "N 2" } } },
        // "n" already there (another case): both new layers are numbered.
        { "an existing layer n", { layer (1, "n") }, { sample (60, "N", 0), sample (61, "N", 1) }, false, { { 1, "n" }, { 2, "N 2" }, { 3, "N 3" } } },
        // One group index, names "", "B", "C": one layer, named after the first non-empty name.
        { "one index, names '', B, C", {}, { sample (60, "", 3), sample (61, "B", 3), sample (62, "C", 3) }, true, { { 1, "B" } } },
        // Neither index nor name: "Layer " + its position (from 1) among the imported groups.
        { "no index and no name", {}, { sample (60, "Strings", 0), sample (61, "", std::nullopt), sample (62, " ", std::nullopt) }, true, { { 1, "Strings" }, { 2, "Layer 2" } } },
        // "Layer 1" exists and stays: the unnamed group's name is numbered.
        { "unnamed group beside Layer 1", { layer (1, "Layer 1") }, { sample (60, "", std::nullopt) }, false, { { 1, "Layer 1" }, { 2, "Layer 1 2" } } },
        // Replacing starts again at id 1.
        { "replace ids 1 and 5", { layer (1, "Layer 1"), layer (5, "Keys") }, { sample (60, "Keys", 0) }, true, { { 1, "Keys" } } },
        // Names in groups by name (no index) are matched ignoring case and trimmed.
        { "groups by name", {}, { sample (60, " Pads ", std::nullopt), sample (61, "pads", std::nullopt), sample (62, "Lead", std::nullopt) }, true, { { 1, "Pads" }, { 2, "Lead" } } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        Map map;
        map.layers = c.existing;
        const auto groups = actions::detail::groupImportedSamples (c.samples);
        const auto result = actions::applyImportedSamples (groups, c.replace, map.state());

        EXPECT_EQ (layerList (map.layers), c.expected);
        EXPECT_EQ (result.regionsAdded, c.samples.size());
        EXPECT_EQ (result.notPlaced, 0);
    }
}

// The import names its layers with the map's own rule.
TEST (SampleMapProjectImport, UniqueLayerNames)
{
    namespace layer_ops = sample_map_layer_operations;
    const juce::Array<SampleMapLayerState> layers { layer (1, "Pads"), layer (2, "pads 2"), layer (3, "Lead") };
    EXPECT_EQ (layer_ops::uniqueImportedLayerName (layers, "Keys"), "Keys");
    EXPECT_EQ (layer_ops::uniqueImportedLayerName (layers, "PADS"), "PADS 3"); // "PADS 2" is taken as "pads 2"
    EXPECT_EQ (layer_ops::uniqueImportedLayerName (layers, "lead"), "lead 2");
    EXPECT_EQ (layer_ops::uniqueImportedLayerName ({}, "Lead"), "Lead");
}

TEST (SampleMapProjectImport, AddingKeepsTheMapAndSelectsWhatWasImported)
{
    Map map;
    map.layers = { layer (1, "Old") };
    map.regions = { regionIn (1, 40), regionIn (1, 41) };

    // Group A: keys 62 then 60 (placed in key order); group B: key 70.
    const auto groups = actions::detail::groupImportedSamples ({ sample (62, "A", 0), sample (70, "B", 1), sample (60, "A", 0) });
    const auto result = actions::applyImportedSamples (groups, false, map.state());

    EXPECT_EQ (result.layersAdded, 2);
    ASSERT_EQ (map.regions.size(), 5);
    EXPECT_EQ (map.regions[0].name, "old40");
    EXPECT_EQ (map.regions[1].name, "old41");
    // Each group's regions ordered by their low key, group after group.
    EXPECT_EQ (map.regions[2].lowNote, 60);
    EXPECT_EQ (map.regions[2].layerId, 2);
    EXPECT_EQ (map.regions[3].lowNote, 62);
    EXPECT_EQ (map.regions[4].lowNote, 70);
    EXPECT_EQ (map.regions[4].layerId, 3);

    EXPECT_EQ (map.selectedRegionIndices, juce::Array<int> ({ 2, 3, 4 }));
    EXPECT_EQ (map.primaryRegionIndex, 4);
    EXPECT_EQ (map.selectedLayerIds, juce::Array<int> ({ 2, 3 }));
    EXPECT_EQ (map.activeLayerId, 3);

    // New layers carry the layer defaults.
    const auto& added = map.layers.getReference (1);
    EXPECT_FALSE (added.solo || added.mute || added.noteOffTrigger || added.levelingEnabled);
    EXPECT_EQ (added.tiltDb, 0);
    EXPECT_EQ (added.anchorNote, 60);
}

// Samples that play at note-off make layers that do; a source group holding both kinds
// gives one layer of each, since a layer plays either at note-on or at note-off.
TEST (SampleMapProjectImport, NoteOffSamplesMakeNoteOffLayers)
{
    const auto released = [] (SampleMapImportedSampleInfo info)
    {
        info.noteOffTrigger = true;
        return info;
    };

    Map map;
    const auto groups = actions::detail::groupImportedSamples ({ sample (60, "Piano", 1), released (sample (61, "Piano", 1)),
                                                                 released (sample (72, "Tails", 2)), sample (62, "Piano", 1),
                                                                 released (sample (73, "", std::nullopt)) });
    actions::applyImportedSamples (groups, true, map.state());

    EXPECT_EQ (layerList (map.layers), (std::vector<std::pair<int, std::string>> { { 1, "Piano" }, { 2, "Piano 2" }, { 3, "Tails" }, { 4, "Layer 4" } }));
    std::vector<bool> noteOff;
    for (const auto& l : map.layers)
        noteOff.push_back (l.noteOffTrigger);
    EXPECT_EQ (noteOff, (std::vector<bool> { false, true, true, true }));

    std::vector<std::pair<int, int>> keysAndLayers;
    for (const auto& r : map.regions)
        keysAndLayers.emplace_back (r.lowNote, r.layerId);
    EXPECT_EQ (keysAndLayers, (std::vector<std::pair<int, int>> { { 60, 1 }, { 62, 1 }, { 61, 2 }, { 72, 3 }, { 73, 4 } }));
}

TEST (SampleMapProjectImport, ReplacingEmptiesTheMapFirstAndNoGroupsLeaveNothingSelected)
{
    Map map;
    map.layers = { layer (4, "Old") };
    map.regions = { regionIn (4, 40) };
    actions::applyImportedSamples (actions::detail::groupImportedSamples ({ sample (50, "", std::nullopt) }), true, map.state());
    EXPECT_EQ (layerList (map.layers), (std::vector<std::pair<int, std::string>> { { 1, "Layer 1" } }));
    ASSERT_EQ (map.regions.size(), 1);
    EXPECT_EQ (map.regions[0].layerId, 1);

    Map empty;
    actions::applyImportedSamples ({}, true, empty.state());
    EXPECT_TRUE (empty.layers.isEmpty());
    EXPECT_TRUE (empty.selectedLayerIds.isEmpty());
    EXPECT_EQ (empty.activeLayerId, -1);
    EXPECT_TRUE (empty.selectedRegionIndices.isEmpty());
    EXPECT_EQ (empty.primaryRegionIndex, -1);
}
} // namespace
