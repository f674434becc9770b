#include "samplemap/SampleMapView.h"
#include "model/SampleMapRegionList.h"

#include "model/ImportedSampleTestSupport.h"
#include "model/SampleMapLayerOperations.h"
#include "support/SampleMapDocumentTestAccess.h"

#include <gtest/gtest.h>

#include <limits>
#include <vector>

// The page's layer commands, their undo and redo, the no-op rule (a command that
// changes nothing records nothing and keeps the redo history), the clearing of the
// history and the layer flags in the sampler's map. A fresh page holds layer 1,
// "Layer 1", selected and active.
namespace
{
SampleMapSampleDataPtr audio (int frames = 64)
{
    auto data = std::make_shared<SampleMapSampleData>();
    data->channels.assign (1, std::vector<float> ((size_t) frames, 0.25f));
    return data;
}

SampleMapRegion region (int layerId, int lowNote, int highNote, int lowVelocity = 0, int highVelocity = 127)
{
    SampleMapRegion r;
    r.filePath = "/Samples/l" + juce::String (layerId) + "n" + juce::String (lowNote) + "v" + juce::String (lowVelocity) + ".wav";
    r.name = r.filePath.fromLastOccurrenceOf ("/", false, false);
    r.layerId = layerId;
    r.lowNote = lowNote;
    r.highNote = highNote;
    r.rootNote = lowNote;
    r.lowVelocity = lowVelocity;
    r.highVelocity = highVelocity;
    r.sampleRate = 44100;
    r.sampleData = audio();
    return r;
}

using import_test::layer;

// A page with layers 1 "Piano", 2 "Strings", 3 "Pads" and one region on each
// (keys 60, 62, 64), layer 1 selected and active.
struct ThreeLayerPage
{
    SampleMapView page;
    juce::StringArray messages;

    ThreeLayerPage()
    {
        page.showMessage = [this] (const juce::String& title, const juce::String& message)
        {
            messages.add (title + ": " + message);
        };
        sample_map_test::mutableLayers (page) = { layer (1, "Piano"), layer (2, "Strings"), layer (3, "Pads") };
        sample_map_test::mutableRegions (page) = { region (1, 60, 60), region (2, 62, 62), region (3, 64, 64) };
        page.getStackFilter().noteRegionsReplaced();
        page.getLayerCommands().syncLayerPanel();
    }
};

juce::StringArray layerNames (const SampleMapView& page)
{
    juce::StringArray names;
    for (const auto& l : page.getLayers())
        names.add (juce::String (l.id) + ":" + l.name);
    return names;
}

juce::Array<int> regionLayers (const SampleMapView& page)
{
    juce::Array<int> ids;
    for (const auto& r : page.getRegions())
        ids.add (r.layerId);
    return ids;
}

struct Counter : SampleMapPlayableMap::RegionSink
{
    int found = 0;
    void addRegion (const SampleMapPlaybackRegion&) override { ++found; }
};

int soundingOnNoteOn (const SampleMapView& page, int note)
{
    Counter counter;
    page.getPreview().getPlayableMapPublisher().current()->regionsForNote (note, 100, false, counter);
    return counter.found;
}

int soundingOnNoteOff (const SampleMapView& page, int note)
{
    Counter counter;
    page.getPreview().getPlayableMapPublisher().current()->regionsForNote (note, 100, true, counter);
    return counter.found;
}
} // namespace

TEST (SampleMapViewLayers, EveryLayerCommandIsOneUndoStepAndRedoesToTheSameState)
{
    struct Case
    {
        const char* name;
        std::function<void (SampleMapView&)> command;
        juce::StringArray expectedLayers; // after the command
        juce::Array<int> expectedRegionLayers;
    };

    const Case cases[] = {
        // Add: id = highest (3) + 1, name from the count before (3) + 1.
        { "add", [] (SampleMapView& p)
          { p.getLayerCommands().addLayer(); },
          { "1:Piano", "2:Strings", "3:Pads", "4:Layer 4" },
          { 1, 2, 3 } },
        // Duplicate of layer 2: a copy of its region follows all regions.
        { "duplicate", [] (SampleMapView& p)
          { p.getLayerCommands().duplicateLayer (2); },
          { "1:Piano", "2:Strings", "3:Pads", "4:Strings Copy" },
          { 1, 2, 3, 4 } },
        // Paste of a panel item naming layer 1.
        { "paste", [] (SampleMapView& p)
          { p.getLayerCommands().pasteLayer (layer (1, "Piano")); },
          { "1:Piano", "2:Strings", "3:Pads", "4:Piano Copy" },
          { 1, 2, 3, 4 } },
        { "delete", [] (SampleMapView& p)
          { p.getLayerCommands().deleteLayersInternal ({ 2, 3 }); },
          { "1:Piano" },
          { 1 } },
        // Merge with layer 1 active: its id and name stay.
        { "merge", [] (SampleMapView& p)
          { p.getLayerCommands().mergeLayers ({ 3, 1 }); },
          { "1:Piano", "2:Strings" },
          { 1, 2, 1 } },
        { "rename", [] (SampleMapView& p)
          { p.getLayerCommands().renameLayer (3, "  Warm Pads "); },
          { "1:Piano", "2:Strings", "3:Warm Pads" },
          { 1, 2, 3 } },
        { "solo", [] (SampleMapView& p)
          { p.getLayerCommands().setLayerSolo (2, true); },
          { "1:Piano", "2:Strings", "3:Pads" },
          { 1, 2, 3 } },
        { "mute", [] (SampleMapView& p)
          { p.getLayerCommands().setLayerMute (2, true); },
          { "1:Piano", "2:Strings", "3:Pads" },
          { 1, 2, 3 } },
        { "note-off", [] (SampleMapView& p)
          { p.getLayerCommands().setLayerReleaseTrigger (2, true); },
          { "1:Piano", "2:Strings", "3:Pads" },
          { 1, 2, 3 } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        ThreeLayerPage fixture;
        auto& page = fixture.page;
        page.setSelectedLayers ({ 1 }, 1);
        const auto beforeLayers = layerNames (page);
        const auto beforeRegions = regionLayers (page);
        const auto beforeFlags = page.getLayers();

        c.command (page);
        EXPECT_EQ (layerNames (page), c.expectedLayers);
        EXPECT_EQ (regionLayers (page), c.expectedRegionLayers);
        EXPECT_EQ (page.getUndoStack().size(), 1);
        const auto afterFlags = page.getLayers();
        const auto afterSelected = page.getSelectedLayerIds();
        const int afterActive = page.getSelectedLayerId();

        ASSERT_TRUE (page.undo());
        EXPECT_EQ (layerNames (page), beforeLayers);
        EXPECT_EQ (regionLayers (page), beforeRegions);
        for (int i = 0; i < beforeFlags.size(); ++i)
        {
            EXPECT_EQ (page.getLayers()[i].solo, beforeFlags[i].solo);
            EXPECT_EQ (page.getLayers()[i].mute, beforeFlags[i].mute);
            EXPECT_EQ (page.getLayers()[i].noteOffTrigger, beforeFlags[i].noteOffTrigger);
        }
        EXPECT_EQ (page.getSelectedLayerIds(), juce::Array<int> ({ 1 }));
        EXPECT_EQ (page.getSelectedLayerId(), 1);
        EXPECT_TRUE (page.getUndoStack().isEmpty());
        EXPECT_EQ (page.getRedoStack().size(), 1);
        // The panel follows the restored layers.
        EXPECT_EQ (page.getLayerPanel().getNumRows(), beforeLayers.size());

        ASSERT_TRUE (page.redo());
        EXPECT_EQ (layerNames (page), c.expectedLayers);
        EXPECT_EQ (regionLayers (page), c.expectedRegionLayers);
        for (int i = 0; i < afterFlags.size(); ++i)
        {
            EXPECT_EQ (page.getLayers()[i].solo, afterFlags[i].solo);
            EXPECT_EQ (page.getLayers()[i].mute, afterFlags[i].mute);
            EXPECT_EQ (page.getLayers()[i].noteOffTrigger, afterFlags[i].noteOffTrigger);
        }
        EXPECT_EQ (page.getSelectedLayerIds(), afterSelected);
        EXPECT_EQ (page.getSelectedLayerId(), afterActive);
        EXPECT_FALSE (page.redo());
    }
}

TEST (SampleMapViewLayers, AddPasteAndDeleteFollowTheSelectionRules)
{
    ThreeLayerPage fixture;
    auto& page = fixture.page;

    // Layer 2 active with its region selected; then a paste of layer 2's item.
    page.setSelectedLayers ({ 2 }, 2);
    page.setSelection ({ 1 }, false);
    auto source = layer (2, "Strings");
    source.tiltDb = 6;
    source.anchorNote = 48;
    source.noteOffTrigger = true;
    source.solo = true;
    page.getLayerCommands().pasteLayer (source);
    const auto& pasted = page.getLayers().getLast();
    EXPECT_EQ (pasted.id, 4);
    EXPECT_EQ (pasted.name, "Strings Copy");
    EXPECT_TRUE (pasted.noteOffTrigger);
    EXPECT_FALSE (pasted.solo); // solo and mute never carry over
    EXPECT_EQ (pasted.tiltDb, 6);
    EXPECT_EQ (page.getSelectedLayerIds(), juce::Array<int> ({ 4 }));
    EXPECT_EQ (page.getSelectedRegionIndices(), juce::Array<int> ({ 3 })); // the copy, appended
    EXPECT_EQ (page.getPrimaryRegionIndex(), 3);

    // Duplicating the copy names it "Strings Copy Copy".
    page.getLayerCommands().duplicateLayer (4);
    EXPECT_EQ (page.getLayers().getLast().name, "Strings Copy Copy");

    // An empty source name: "Layer " and the count before plus 1.
    page.getLayerCommands().pasteLayer (layer (99, ""));
    EXPECT_EQ (page.getLayers().getLast().name, "Layer 6");
    EXPECT_TRUE (page.getSelectedRegionIndices().isEmpty());
    EXPECT_EQ (page.getPrimaryRegionIndex(), -1);

    // Deleting two of three selected layers keeps the third selected and active with
    // its remembered region selection (layer 2 remembers region 1).
    page.setSelectedLayers ({ 1, 2, 3 }, 3);
    page.getLayerCommands().deleteLayersInternal ({ 1, 3 });
    EXPECT_EQ (page.getSelectedLayerIds(), juce::Array<int> ({ 2 }));
    EXPECT_EQ (page.getSelectedLayerId(), 2);
    ASSERT_EQ (page.getSelectedRegionIndices().size(), 1);
    EXPECT_EQ (page.getRegions()[page.getSelectedRegionIndices()[0]].layerId, 2);

    // Deleting the only selected layer while others remain leaves none selected.
    page.getLayerCommands().deleteLayersInternal ({ 2 });
    EXPECT_TRUE (page.getSelectedLayerIds().isEmpty());
    EXPECT_EQ (page.getSelectedLayerId(), -1);
    EXPECT_FALSE (page.getLayers().isEmpty());
}

TEST (SampleMapViewLayers, MergeIsRefusedWhenRegionsOfDifferentLayersOverlap)
{
    struct Case
    {
        const char* name;
        SampleMapRegionList regions;
        bool refused;
    };

    const Case cases[] = {
        // Key 62 shared at the edge, velocity 64 shared: bounds are inclusive.
        { "touching", { region (1, 60, 62, 0, 64), region (2, 62, 64, 64, 127) }, true },
        { "apart in velocity", { region (1, 60, 62, 0, 63), region (2, 62, 64, 64, 127) }, false },
        // Only regions of the same layer overlap.
        { "same layer overlaps", { region (1, 60, 62), region (1, 60, 62), region (2, 70, 72) }, false },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        ThreeLayerPage fixture;
        auto& page = fixture.page;
        sample_map_test::mutableRegions (page) = c.regions;
        page.getStackFilter().noteRegionsReplaced();
        page.setSelectedLayers ({ 1, 2 }, 2);

        // A redo step that a refused merge must keep.
        page.getLayerCommands().renameLayer (3, "Keep");
        ASSERT_TRUE (page.undo());
        ASSERT_EQ (page.getRedoStack().size(), 1);

        page.getLayerCommands().mergeLayers ({ 1, 2 });
        if (c.refused)
        {
            ASSERT_EQ (fixture.messages.size(), 1);
            EXPECT_EQ (fixture.messages[0],
                       "Merge Layers: Couldn't merge the selected layers because some regions overlap.");
            EXPECT_EQ (page.getLayers().size(), 3);
            EXPECT_TRUE (page.getUndoStack().isEmpty());
            EXPECT_EQ (page.getRedoStack().size(), 1);
        }
        else
        {
            EXPECT_TRUE (fixture.messages.isEmpty());
            // The active layer (2) is the target.
            EXPECT_EQ (layerNames (page), juce::StringArray ({ "2:Strings", "3:Pads" }));
            for (const auto& r : page.getRegions())
                EXPECT_EQ (r.layerId, 2);
            EXPECT_EQ (page.getSelectedLayerIds(), juce::Array<int> ({ 2 }));
            EXPECT_EQ (page.getUndoStack().size(), 1);
        }
    }
}

TEST (SampleMapViewLayers, ACommandThatChangesNothingKeepsTheRedoHistory)
{
    const std::pair<const char*, std::function<void (SampleMapView&)>> noOps[] = {
        { "merge of one layer", [] (SampleMapView& p)
          { p.getLayerCommands().mergeLayers ({ 1 }); } },
        { "merge of unknown ids", [] (SampleMapView& p)
          { p.getLayerCommands().mergeLayers ({ 7, 8 }); } },
        { "rename of an unknown id", [] (SampleMapView& p)
          { p.getLayerCommands().renameLayer (9, "Name"); } },
        { "blank rename", [] (SampleMapView& p)
          { p.getLayerCommands().renameLayer (1, "   "); } },
        { "rename to the same name", [] (SampleMapView& p)
          { p.getLayerCommands().renameLayer (1, " Piano "); } },
        { "solo to its value", [] (SampleMapView& p)
          { p.getLayerCommands().setLayerSolo (1, false); } },
        { "mute to its value", [] (SampleMapView& p)
          { p.getLayerCommands().setLayerMute (1, false); } },
        { "note-off to its value", [] (SampleMapView& p)
          { p.getLayerCommands().setLayerReleaseTrigger (1, false); } },
        { "flag of an unknown id", [] (SampleMapView& p)
          { p.getLayerCommands().setLayerSolo (9, true); } },
        { "delete of unknown ids", [] (SampleMapView& p)
          { p.getLayerCommands().deleteLayersInternal ({ 9 }); } },
        { "duplicate of an unknown id", [] (SampleMapView& p)
          { p.getLayerCommands().duplicateLayer (9); } },
        { "volume to its value", [] (SampleMapView& p)
          { p.getInstrumentSettings().setInstrumentVolumeDb (0); } },
        { "drums to its value", [] (SampleMapView& p)
          { p.getInstrumentSettings().setDrumsPercussionMode (false); } },
    };

    for (const auto& [name, command] : noOps)
    {
        SCOPED_TRACE (name);
        ThreeLayerPage fixture;
        auto& page = fixture.page;
        page.getLayerCommands().setLayerMute (3, true);
        ASSERT_TRUE (page.undo());
        ASSERT_EQ (page.getRedoStack().size(), 1);

        command (page);
        EXPECT_TRUE (page.getUndoStack().isEmpty());
        EXPECT_EQ (page.getRedoStack().size(), 1);
        EXPECT_EQ (layerNames (page), juce::StringArray ({ "1:Piano", "2:Strings", "3:Pads" }));
        EXPECT_TRUE (fixture.messages.isEmpty());
    }
}

TEST (SampleMapViewLayers, SoloMuteAndNoteOffReachThePlayableMap)
{
    ThreeLayerPage fixture;
    auto& page = fixture.page;
    // Two regions on key 60: layer 1 and layer 2; all layers shown.
    sample_map_test::mutableRegions (page) = { region (1, 60, 60), region (2, 60, 60) };
    page.getStackFilter().noteRegionsReplaced();
    page.setSelectedLayers ({ 1, 2, 3 }, 1);
    page.getPreview().publishPlayableMap();
    EXPECT_EQ (soundingOnNoteOn (page, 60), 2);

    // Solo on layer 2: only layer 2 sounds.
    page.getLayerCommands().setLayerSolo (2, true);
    EXPECT_EQ (soundingOnNoteOn (page, 60), 1);
    page.getLayerCommands().setLayerSolo (2, false);
    EXPECT_EQ (soundingOnNoteOn (page, 60), 2);

    // Mute layer 1: one left.
    page.getLayerCommands().setLayerMute (1, true);
    EXPECT_EQ (soundingOnNoteOn (page, 60), 1);

    // Note-off trigger on layer 2: it plays at note-off, not at note-on.
    page.getLayerCommands().setLayerReleaseTrigger (2, true);
    EXPECT_EQ (soundingOnNoteOn (page, 60), 0);
    EXPECT_EQ (soundingOnNoteOff (page, 60), 1);

    // Undo republishes too.
    ASSERT_TRUE (page.undo());
    EXPECT_EQ (soundingOnNoteOn (page, 60), 1);
    EXPECT_EQ (soundingOnNoteOff (page, 60), 0);
}

TEST (SampleMapViewLayers, TheClearCallEmptiesBothHistories)
{
    ThreeLayerPage fixture;
    auto& page = fixture.page;
    page.getLayerCommands().renameLayer (1, "A");
    page.getLayerCommands().renameLayer (1, "B");
    ASSERT_TRUE (page.undo());
    ASSERT_EQ (page.getUndoStack().size(), 1);
    ASSERT_EQ (page.getRedoStack().size(), 1);

    // A new project replaces the map: undo must never bring the old regions back.
    page.clearUndoHistory();
    sample_map_test::mutableRegions (page).clear();
    page.getStackFilter().noteRegionsReplaced();
    EXPECT_FALSE (page.canUndo());
    EXPECT_FALSE (page.canRedo());
    EXPECT_FALSE (page.undo());
    EXPECT_FALSE (page.redo());
    EXPECT_TRUE (page.getRegions().isEmpty());
}

TEST (SampleMapViewLayers, UndoRestoresSelectionAndClampsTheInstrumentValues)
{
    ThreeLayerPage fixture;
    auto& page = fixture.page;
    page.setSelectedLayers ({ 2 }, 2);
    page.setSelection ({ 1 }, false);
    page.getLayerCommands().addLayer();
    EXPECT_EQ (page.getSelectedLayerId(), 4);
    EXPECT_TRUE (page.getSelectedRegionIndices().isEmpty());

    ASSERT_TRUE (page.undo());
    EXPECT_EQ (page.getSelectedLayerId(), 2);
    EXPECT_EQ (page.getSelectedRegionIndices(), juce::Array<int> ({ 1 }));
    EXPECT_EQ (page.getPrimaryRegionIndex(), 1);

    // A stored step with values out of range comes back clamped.
    SampleMapUndoState state;
    state.regions = page.getRegions();
    state.layers = page.getLayers();
    state.envelope = { 20000, 5, 6, 150, -3 };
    state.instrumentVolumeDb = 12;
    state.velocitySensitivityDb = -75.0f;
    state.drumsPercussionMode = true;
    state.selectedLayerId = 1;
    state.selectedLayerIds = { 1 };
    state.historyStep = 99;
    SampleMapDocumentTestAccess::undoStack (page.getDocument()).add (state);
    ASSERT_TRUE (page.undo());
    EXPECT_TRUE (page.getInstrumentEnvelope() == (SampleMapInstrumentEnvelopeSettings { 10000, 5, 6, 100, 0 }));
    EXPECT_EQ (page.getInstrumentVolumeDb(), 0);
    EXPECT_EQ (page.getVelocitySensitivityDb(), -60.0f);
    EXPECT_TRUE (page.getInstrumentPanel().drumsToggle.getToggleState());
    EXPECT_TRUE (page.getInstrumentPanel().envelope == page.getInstrumentEnvelope());
    EXPECT_EQ (page.getPreview().getSamplerEngine().instrumentVolumeDb.load(), 0);
    // Undo records nothing: the step went to the redo history.
    EXPECT_TRUE (page.getUndoStack().isEmpty());
}

TEST (SampleMapViewLayers, UndoKeepsTheChosenStack)
{
    ThreeLayerPage fixture;
    auto& page = fixture.page;
    // Three identical regions on layer 1: three stacks; stack 2 shown.
    sample_map_test::mutableRegions (page) = { region (1, 60, 60), region (1, 60, 60), region (1, 60, 60) };
    page.getStackFilter().noteRegionsReplaced();
    page.getStackFilter().refreshStackFilterState();
    page.setActiveStack (2);

    page.getLayerCommands().setLayerSolo (1, true);
    ASSERT_TRUE (page.undo());
    EXPECT_EQ (page.getStackFilter().getActiveStack(), 2);
    EXPECT_EQ (page.getStackFilter().getStackCount(), 3);
    EXPECT_FALSE (page.getLayers()[0].solo);
}

TEST (SampleMapViewLayers, TheHistoryHoldsAHundredSteps)
{
    ThreeLayerPage fixture;
    auto& page = fixture.page;
    for (int i = 0; i < 101; ++i)
        page.getLayerCommands().renameLayer (1, "Name " + juce::String (i));

    int undone = 0;
    while (page.undo())
        ++undone;
    EXPECT_EQ (undone, 100);
    // The oldest step was dropped: the first rename stays.
    EXPECT_EQ (page.getLayers()[0].name, "Name 0");
}

TEST (SampleMapLayerNaming, ImportedLayersGetNamesNoExistingLayerHas)
{
    // Piano exists; importing Piano, piano and a blank name gives Piano 2, piano 3
    // (Piano 2 is taken by then, ignoring case) and Layer.
    const juce::Array<SampleMapLayerState> existing { layer (1, "Piano") };
    juce::Array<SampleMapLayerState> imported { layer (1, "Piano"), layer (2, "piano"), layer (3, "   ") };
    sample_map_layer_operations::nameImportedLayers (existing, imported);
    EXPECT_EQ (imported[0].name, "Piano 2");
    EXPECT_EQ (imported[1].name, "piano 3");
    EXPECT_EQ (imported[2].name, "Layer");

    // Trimmed; "Layer" itself taken gives "Layer 2"; a free name stays.
    const juce::Array<SampleMapLayerState> withLayer { layer (1, "LAYER"), layer (2, "Layer 2") };
    EXPECT_EQ (sample_map_layer_operations::uniqueImportedLayerName (withLayer, ""), "Layer 3");
    EXPECT_EQ (sample_map_layer_operations::uniqueImportedLayerName (withLayer, "  Strings "), "Strings");
}

TEST (SampleMapLayerIds, ANewIdIsPositiveAndNeverInUse)
{
    constexpr int maxId = std::numeric_limits<int>::max();
    struct Case
    {
        const char* name;
        std::vector<int> ids;
        int expected;
    };
    // Worked by hand: the highest id counting from 0, plus 1; gaps below it stay free.
    // A file can bring in ids of 0 or below: the next id is still 1, never the -1 that
    // means "no layer". INT_MAX has nothing above it: the lowest free positive id.
    const Case cases[] = {
        { "none", {}, 1 },
        { "consecutive", { 1, 2, 3 }, 4 },
        { "gap", { 5, 2 }, 6 },
        { "zero", { 0 }, 1 },
        { "minus two", { -2 }, 1 },
        { "all negative", { -7, -3 }, 1 },
        { "highest is INT_MAX", { maxId, 1, 2, 4 }, 3 },
        { "only INT_MAX", { maxId }, 1 },
    };

    for (const auto& c : cases)
    {
        juce::Array<SampleMapLayerState> layers;
        for (const int id : c.ids)
            layers.add (layer (id, "L" + juce::String (id)));
        EXPECT_EQ (sample_map_layer_operations::nextLayerId (layers), c.expected) << c.name;
    }
}

TEST (SampleMapLayerIds, TheIndexFindsTheFirstLayerOfAnIdWhateverTheOrder)
{
    struct Case
    {
        const char* name;
        std::vector<int> ids;
        int sought;
        int expectedPlace; // in `ids`; -1: none
    };
    // Worked by hand from the lists: the first layer that holds the id, as a walk along
    // the array finds it.
    const Case cases[] = {
        { "empty", {}, 1, -1 },
        { "only one", { 4 }, 4, 0 },
        { "missing between", { 1, 3 }, 2, -1 },
        { "above all", { 1, 3 }, 9, -1 },
        { "below all", { 1, 3 }, -5, -1 },
        { "unsorted", { 9, 2, 7, 5 }, 7, 2 },
        { "repeated, first kept", { 3, 8, 3, 3 }, 3, 0 },
        { "repeated later", { 8, 1, 5, 1 }, 1, 1 },
        { "zero and negative ids", { 0, -2, 4, -2 }, -2, 1 },
        { "INT_MAX", { std::numeric_limits<int>::max(), 1 }, std::numeric_limits<int>::max(), 0 },
    };

    for (const auto& c : cases)
    {
        juce::Array<SampleMapLayerState> layers;
        for (const int id : c.ids)
            layers.add (layer (id, "L" + juce::String (id)));
        const sample_map_layer_operations::LayerIndex index (layers);
        const auto* expected = c.expectedPlace >= 0 ? &layers.getReference (c.expectedPlace) : nullptr;
        EXPECT_EQ (index.find (c.sought), expected) << c.name;
        EXPECT_EQ (index.contains (c.sought), expected != nullptr) << c.name;
    }
}
