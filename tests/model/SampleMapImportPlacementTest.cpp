/*
 * Runs sample imports against a small in-memory model of the editor and checks where each file
 * lands, what the user is told and which callbacks run in which order. The tests of whole imports
 * fill an EditorModel, call its import() and compare the layers, regions, selection, log and
 * messages left in it. Callbacks and messages write into that same model, so one object shows both
 * the data and the order of events. The last two tests call the layer helpers and the sample
 * grouping directly.
 */
#include "ImportedSampleTestSupport.h"
#include "model/SampleMapRegionList.h"

#include "model/SampleMapImportPlacement.h"
#include "model/SampleMapImportedLayerGroup.h"
#include "model/SampleMapLayerOperations.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace
{
using namespace sample_map_import_placement;
using namespace import_test;

// The editor's side of an import: its arrays, its selection and a log of the callbacks
// and messages in the order they came.
struct EditorModel
{
    juce::Array<SampleMapLayerState> layers;
    SampleMapRegionList regions;
    int selectedLayerId = -1;
    // Starting selection that an import without a commit must leave as it is. No test has a layer
    // with id 7, so a rewritten list shows up in a comparison.
    juce::Array<int> selectedLayerIds { 7 };
    int selectedRegionIndex = 5;
    juce::Array<int> selectedRegionIndices { 5 };

    std::vector<std::string> log;
    std::vector<std::pair<juce::String, juce::String>> messages;
    // Map sizes at the moment pushUndo ran, with -1 if it has not run. They show whether the undo
    // step came before new layers and regions were added.
    int regionsWhenUndoPushed = -1;
    int layersWhenUndoPushed = -1;

    // The lambdas hold this, so the model must stay alive and in place while they are used.
    // import() builds a new set for each call instead of keeping one in the model.
    ImportCallbacks callbacks()
    {
        ImportCallbacks c;
        c.invalidateStackFilter = [this]
        { log.push_back ("invalidateStackFilter"); };
        c.pushUndo = [this]
        {
            log.push_back ("pushUndo");
            regionsWhenUndoPushed = regions.size();
            layersWhenUndoPushed = layers.size();
        };
        c.primarySelectionChanged = [this] (bool reload)
        { log.push_back (reload ? "primary(true)" : "primary(false)"); };
        c.storeLayerSelection = [this]
        { log.push_back ("storeLayerSelection"); };
        c.rebuildStoredSelections = [this]
        { log.push_back ("rebuildStoredSelections"); };
        c.refreshCanvas = [this]
        { log.push_back ("refreshCanvas"); };
        c.syncLayerPanel = [this]
        { log.push_back ("syncLayerPanel"); };
        c.requestMenuUpdate = [this]
        { log.push_back ("requestMenuUpdate"); };
        return c;
    }

    // The call changes the model's arrays and selection in place, so tests read the result from
    // the fields; the returned outcome only says how the import ended.
    ImportOutcome import (const juce::Array<SampleMapImportedSampleInfo>& infos, const juce::String& title = "Load Samples")
    {
        return importSampleInfos (infos, title, layers, selectedLayerId, selectedLayerIds, regions, selectedRegionIndex,
                                  selectedRegionIndices, callbacks(),
                                  [this] (const juce::String& t, const juce::String& m)
                                  { messages.emplace_back (t, m); });
    }
};

// The sequence when at least one file was placed. invalidateStackFilter is also logged by imports
// that change nothing, so pushUndo is the entry that marks a commit.
const std::vector<std::string> successfulImportLog { "invalidateStackFilter", "pushUndo", "primary(false)",
                                                     "storeLayerSelection", "rebuildStoredSelections",
                                                     "refreshCanvas", "syncLayerPanel", "requestMenuUpdate" };

// Joins id and name, as in 4:Strings, so one comparison covers ids, names and layer order.
juce::StringArray layerNames (const juce::Array<SampleMapLayerState>& layers)
{
    juce::StringArray names;

    for (const auto& layer : layers)
        names.add (juce::String (layer.id) + ":" + layer.name);

    return names;
}

TEST (SampleMapImportPlacement, EverySlotCheckMessage)
{
    struct Case
    {
        const char* name;
        juce::Array<SampleMapLayerState> layers;
        SampleMapRegionList existing; // all in layer 1
        int unmappedFiles;
        juce::String expected;
    };

    // Free slots are keys that no region covers, not 128 minus the number of regions: the single
    // region over 0..127 in Soft Strings leaves 0, just as 128 one-key regions do.
    const Case cases[] = {
        { "three files, two free slots", { layer (1, "Layer 1") }, oneKeyRegions (1, 0, 125), 3, "3 imported files don't contain note metadata, but only 2 automatic key slots are free in Layer 1. "
                                                                                                 "Add note metadata or import fewer unmapped files." },
        { "two files, one free slot", { layer (1, "Layer 1") }, oneKeyRegions (1, 0, 126), 2, "2 imported files don't contain note metadata, but only 1 automatic key slot is free in Layer 1. "
                                                                                              "Add note metadata or import fewer unmapped files." },
        { "one file, no free slot", { layer (1, "Layer 1") }, oneKeyRegions (1, 0, 127), 1, "1 imported file doesn't contain note metadata, but only 0 automatic key slots are free in Layer 1. "
                                                                                            "Add note metadata or import fewer unmapped files." },
        { "a layer's own name", { layer (1, "Soft Strings") }, { regionOn (1, 0, 127) }, 4, "4 imported files don't contain note metadata, but only 0 automatic key slots are free in Soft Strings. "
                                                                                            "Add note metadata or import fewer unmapped files." },
        { "129 files into an empty layer", { layer (1, "Layer 1") }, {}, 129, "129 imported files don't contain note metadata, but only 128 automatic key slots are free in Layer 1. "
                                                                              "Add note metadata or import fewer unmapped files." },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        EditorModel model;
        model.layers = c.layers;
        model.regions = c.existing;
        model.selectedLayerId = 1;

        juce::Array<SampleMapImportedSampleInfo> infos;
        for (int i = 0; i < c.unmappedFiles; ++i)
            infos.add (sample ("take " + juce::String (i) + ".wav"));

        EXPECT_EQ (model.import (infos, "Load Samples"), ImportOutcome::refused);
        ASSERT_EQ (model.messages.size(), 1u);
        EXPECT_EQ (model.messages[0].first, "Load Samples");
        EXPECT_EQ (model.messages[0].second, c.expected);
        // With three files and two free slots, not even the two that would fit are added.
        EXPECT_EQ (model.regions.size(), c.existing.size());
    }

    // Files with note metadata need no slot; a file with only a low key is not counted.
    EditorModel full;
    full.layers = { layer (1, "Layer 1") };
    full.regions = oneKeyRegions (1, 0, 127);
    auto lowKeyOnly = sample ("low only.wav");
    // One bound alone is not a key range, so this file still needs a free key, yet the slot check
    // passes it by.
    lowKeyOnly.keyLow = 3;
    EXPECT_EQ (full.import ({ rootOnly ("r.wav", 3), ranged ("k.wav", 1, 2), lowKeyOnly }), ImportOutcome::imported);
    // The 128 old regions plus r.wav and k.wav, which bring their own keys and may overlap used
    // ones, make 130. The file with only a low key finds no free key and adds nothing.
    EXPECT_EQ (full.regions.size(), 130);
}

// An import into several layers is all or nothing: one full layer also keeps out the files meant
// for the others.
TEST (SampleMapImportPlacement, ARefusedImportLeavesLayersSelectionAndUndoHistoryAlone)
{
    EditorModel model;
    model.layers = { layer (1, "Strings") };
    model.regions = oneKeyRegions (1, 0, 127);
    model.selectedLayerId = 1;
    const auto layersBefore = layerNames (model.layers);

    // "Brass" would be a new layer; the full "Strings" layer refuses its sample.
    const auto outcome = model.import ({ inGroup (sample ("brass.wav"), "Brass"), inGroup (sample ("violin.wav"), "strings") },
                                       "Import SFZ");

    EXPECT_EQ (outcome, ImportOutcome::refused);
    EXPECT_EQ (layerNames (model.layers), layersBefore);
    EXPECT_EQ (model.regions.size(), 128);
    // The refusal comes before pushUndo, so the user gets no undo step that would undo nothing.
    EXPECT_EQ (model.log, std::vector<std::string> { "invalidateStackFilter" });
    EXPECT_EQ (model.selectedLayerId, 1);
    EXPECT_EQ (model.selectedLayerIds, juce::Array<int> { 7 });
    EXPECT_EQ (model.selectedRegionIndex, 5);
    EXPECT_EQ (model.selectedRegionIndices, juce::Array<int> { 5 });
    ASSERT_EQ (model.messages.size(), 1u);
    EXPECT_EQ (model.messages[0].first, "Import SFZ");
    // The message takes the layer's stored name, Strings, and not the spelling of the file's
    // group, strings.
    EXPECT_TRUE (model.messages[0].second.endsWith ("free in Strings. Add note metadata or import fewer unmapped files."));
}

// Each layer is filled by itself, its files sorted by name and given the lowest free keys. Key 0
// is used in layers 1 and 4, so a.wav and b.wav get 1 and 2 although b.wav came first, v.wav gets
// 1, and h.wav gets 0 in its new layer.
TEST (SampleMapImportPlacement, ASuccessfulImportCommitsAfterTheUndoStepAndSelectsTheNewRegions)
{
    EditorModel model;
    model.layers = { layer (1, "Layer 1"), layer (4, "Strings") };
    model.regions = { regionOn (1, 0, 0), regionOn (4, 0, 0) };
    model.selectedLayerId = 1;

    const auto outcome = model.import ({ sample ("b.wav"), inGroup (sample ("v.wav"), "Strings"), sample ("a.wav"),
                                         inGroup (sample ("h.wav"), "Horns") });

    EXPECT_EQ (outcome, ImportOutcome::imported);
    EXPECT_EQ (model.log, successfulImportLog);
    // The undo callback still saw two regions and two layers, so a snapshot taken there lacks the
    // new Horns layer as well as the new regions.
    EXPECT_EQ (model.regionsWhenUndoPushed, 2);
    EXPECT_EQ (model.layersWhenUndoPushed, 2);
    EXPECT_TRUE (model.messages.empty());

    // Horns gets id 5, one above the highest id present; the layer count plus one would be 3.
    EXPECT_EQ (layerNames (model.layers), juce::StringArray ({ "1:Layer 1", "4:Strings", "5:Horns" }));
    // Groups in the order their layers were first chosen: layer 1, Strings, Horns.
    EXPECT_EQ (namesOf (model.regions), juce::StringArray ({ "old.wav", "old.wav", "a.wav", "b.wav", "v.wav", "h.wav" }));
    EXPECT_EQ (lowNotesOf (model.regions), (std::vector<int> { 0, 0, 1, 2, 1, 0 }));
    EXPECT_EQ (model.regions[4].layerId, 4);
    EXPECT_EQ (model.regions[5].layerId, 5);

    // New regions go behind the two old ones, so old indices stay valid. The last new region and
    // its layer become the primary selection.
    EXPECT_EQ (model.selectedRegionIndices, juce::Array<int> ({ 2, 3, 4, 5 }));
    EXPECT_EQ (model.selectedRegionIndex, 5);
    EXPECT_EQ (model.selectedLayerIds, juce::Array<int> ({ 1, 4, 5 }));
    EXPECT_EQ (model.selectedLayerId, 5);
}

// A group index seen before keeps its layer. Otherwise the name is matched, trimmed and ignoring
// case, and an unknown name makes a new layer. A file without a name goes to the selected layer,
// or to the first one if the selected id names none.
TEST (SampleMapImportPlacement, SamplesGoToTheLayerTheirGroupNamesAndIndicesChoose)
{
    struct Case
    {
        const char* name;
        juce::Array<SampleMapLayerState> layers;
        int selectedLayerId;
        juce::Array<SampleMapImportedSampleInfo> infos;
        juce::StringArray expectedLayers;
        std::vector<int> expectedRegionLayers; // in region order
    };

    // In the case with group index 2, a.wav makes layer 2, Pads, and ties the index to it. b.wav
    // has the same index and joins layer 2 despite its name, Other. That name is not tied to layer
    // 2, so c.wav, which has the name but no index, makes layer 3.
    const Case cases[] = {
        { "a map without layers gets layer 1", {}, 3, { sample ("a.wav") }, { "1:Layer 1" }, { 1 } },
        { "a selected id that names no layer: the first layer", { layer (6, "Six"), layer (2, "Two") }, 9, { sample ("a.wav") }, { "6:Six", "2:Two" }, { 6 } },
        { "the selected layer", { layer (6, "Six"), layer (2, "Two") }, 2, { sample ("a.wav") }, { "6:Six", "2:Two" }, { 2 } },
        { "Strings and strings share one new layer", { layer (3, "Piano") }, 3, { inGroup (sample ("a.wav"), "Strings"), inGroup (sample ("b.wav"), " strings ") }, { "3:Piano", "4:Strings" }, { 4, 4 } },
        { "an existing layer matched ignoring case", { layer (3, "PIANO") }, 3, { inGroup (sample ("a.wav"), "piano") }, { "3:PIANO" }, { 3 } },
        { "one group index keeps its layer under a later name", { layer (1, "Layer 1") }, 1, { inGroup (sample ("a.wav"), "Pads", 2), inGroup (sample ("b.wav"), "Other", 2), inGroup (sample ("c.wav"), "Other") }, { "1:Layer 1", "2:Pads", "3:Other" }, { 2, 2, 3 } },
        { "a group index without a name goes to the selected layer", { layer (1, "Layer 1") }, 1, { inGroup (sample ("a.wav"), "", 4) }, { "1:Layer 1" }, { 1 } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        EditorModel model;
        model.layers = c.layers;
        model.selectedLayerId = c.selectedLayerId;

        EXPECT_EQ (model.import (c.infos), ImportOutcome::imported);
        EXPECT_EQ (layerNames (model.layers), c.expectedLayers);

        std::vector<int> regionLayers;
        for (const auto& region : model.regions)
            regionLayers.push_back (region.layerId);

        EXPECT_EQ (regionLayers, c.expectedRegionLayers);
    }
}

TEST (SampleMapImportPlacement, NothingToImportChangesNothingAndRecordsNoUndoStep)
{
    EditorModel model;
    model.layers = { layer (1, "Layer 1") };
    EXPECT_EQ (model.import ({}), ImportOutcome::nothingToImport);
    EXPECT_EQ (model.log, std::vector<std::string> { "invalidateStackFilter" });
    EXPECT_EQ (model.selectedRegionIndex, 5);
}

// The slot check runs before placement and can't foresee every key taken, so files may be left
// over. The others are still imported and a message counts the rest.
TEST (SampleMapImportPlacement, FilesThatFindNoFreeKeyAreReportedWithTheirCount)
{
    // The slot check passes (two unmapped files, two free keys), but the import's own
    // root-only file takes one of those keys.
    EditorModel partly;
    partly.layers = { layer (1, "Layer 1") };
    // Keys 126 and 127 are free. r.wav takes 126 by its root key, one unmapped file takes 127 and
    // the other is left out: 126 + 2 = 128 regions.
    partly.regions = oneKeyRegions (1, 0, 125);
    partly.selectedLayerId = 1;
    EXPECT_EQ (partly.import ({ rootOnly ("r.wav", 126), sample ("u1.wav"), sample ("u2.wav") }), ImportOutcome::imported);
    EXPECT_EQ (partly.regions.size(), 128);
    EXPECT_EQ (partly.log, successfulImportLog);
    ASSERT_EQ (partly.messages.size(), 1u);
    EXPECT_EQ (partly.messages[0].second, "1 imported file wasn't placed because no free key was left in Layer 1.");

    // Nothing could be placed at all: no commit and no undo step, only the notice.
    EditorModel none;
    none.layers = { layer (1, "Layer 1") };
    none.regions = oneKeyRegions (1, 0, 127);
    none.selectedLayerId = 1;
    auto highOnly = sample ("h.wav");
    // A high key alone is not counted by the slot check either. Two plain unmapped files would be
    // refused here; these pass the check and fail only at placement.
    highOnly.keyHigh = 9;
    EXPECT_EQ (none.import ({ highOnly, highOnly }), ImportOutcome::nothingPlaced);
    EXPECT_EQ (none.regions.size(), 128);
    EXPECT_EQ (none.log, std::vector<std::string> { "invalidateStackFilter" });
    ASSERT_EQ (none.messages.size(), 1u);
    EXPECT_EQ (none.messages[0].second, "2 imported files weren't placed because no free key was left in Layer 1.");

    EXPECT_EQ (notPlacedMessage (3, { "Layer 1", "Strings", "Horns" }),
               "3 imported files weren't placed because no free key was left in Layer 1, Strings and Horns.");
    EXPECT_EQ (notPlacedMessage (2, { "Layer 1", "Strings" }),
               "2 imported files weren't placed because no free key was left in Layer 1 and Strings.");
}

// ensureDefaultLayer adds a layer only to an empty array, so the second call leaves the renamed
// layer alone.
TEST (SampleMapImportPlacement, LayerNamesAndTheDefaultLayer)
{
    juce::Array<SampleMapLayerState> layers;
    sample_map_layer_operations::ensureDefaultLayer (layers);
    ASSERT_EQ (layers.size(), 1);
    EXPECT_EQ (layers[0].id, 1);
    EXPECT_EQ (layers[0].name, "Layer 1");
    EXPECT_EQ (layers[0].anchorNote, 60);

    layers.getReference (0).name = "Kept";
    sample_map_layer_operations::ensureDefaultLayer (layers);
    EXPECT_EQ (layerNames (layers), juce::StringArray ({ "1:Kept" }));

    EXPECT_EQ (layerDisplayName (layers, 1), "Kept");
    // An id that no layer has still gives a readable name, built from the id.
    EXPECT_EQ (layerDisplayName (layers, 12), "Layer 12");
}

// The key decides which samples share a layer. A group index wins over the name; the name counts
// trimmed and in lower case; with neither, the key is default.
TEST (SampleMapImportPlacement, InstrumentImportGroupKeys)
{
    using namespace sample_map_project_import_command_actions::detail;

    EXPECT_EQ (importedLayerGroupKey (inGroup (sample ("a.wav"), "Pads", 3)), "key:3");
    EXPECT_EQ (importedLayerGroupKey (inGroup (sample ("a.wav"), "  Soft PADS ")), "name:soft pads");
    EXPECT_EQ (importedLayerGroupKey (inGroup (sample ("a.wav"), "   ")), "default");

    // A sample that plays at note-off never shares a layer with one that doesn't.
    auto released = inGroup (sample ("r.wav"), "Pads", 3);
    released.noteOffTrigger = true;
    EXPECT_EQ (importedLayerGroupKey (released), "key:3|note-off");
    released.groupIndex.reset();
    EXPECT_EQ (importedLayerGroupKey (released), "name:pads|note-off");
    released.groupName = {};
    EXPECT_EQ (importedLayerGroupKey (released), "default|note-off");

    // a.wav and c.wav share index 1 and form one group although b.wav lies between them. a.wav has
    // no name, so the layer takes the trimmed name of c.wav. The second group keeps the first
    // spelling, Pads, for its layer, while the lower-case key lets d.wav join.
    const auto groups = groupImportedSamples ({ inGroup (sample ("a.wav"), "", 1), inGroup (sample ("b.wav"), "Pads"),
                                                inGroup (sample ("c.wav"), " Bells ", 1), inGroup (sample ("d.wav"), "pads") });
    ASSERT_EQ (groups.size(), 2);
    EXPECT_EQ (groups[0].groupKey, "key:1");
    EXPECT_EQ (groups[0].layerName, "Bells");
    EXPECT_EQ (groups[0].samples.size(), 2);
    EXPECT_EQ (groups[1].groupKey, "name:pads");
    EXPECT_EQ (groups[1].layerName, "Pads");
    ASSERT_EQ (groups[1].samples.size(), 2);
    EXPECT_EQ (groups[1].samples[0].fileName, "b.wav");
    EXPECT_EQ (groups[1].samples[1].fileName, "d.wav");
}
} // namespace
