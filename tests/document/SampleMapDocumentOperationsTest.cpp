/*
 * Drives the sample map operations against a bare document and checks what a commit of their
 * result leaves behind. An operation hands back a change; commit takes it, tells the observer and,
 * for an edit of the map, adds an undo step holding the state from before. The fixture seeds three
 * regions and attaches the observer last, so a test starts with no undo history and nothing
 * recorded. Tests then read the state, clipboard and stacks directly. Where an operation has
 * nothing to do, its change is expected to be empty.
 */
#include "document/SampleMapDocumentOperations.h"
#include "model/SampleMapRegionList.h"
#include "support/SampleMapTestData.h"
#include "support/SampleMapDocumentTestAccess.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

// The page's edits driven through the document alone: each is one commit whose
// effects (state, undo step, aspects told) are checked here.

namespace ops = sample_map_document_operations;
using sample_map_test_data::importedSample;

namespace
{
// Builds a region named after its low key, with the root there too: keys 40 to 49 give "r40" with
// root 40. The default velocities span the whole range, so two such regions overlap as soon as
// their keys do, which the merge test relies on.
SampleMapRegion region (int layerId, int lowNote, int highNote, int lowVelocity = 0, int highVelocity = 127)
{
    SampleMapRegion r;
    r.name = "r" + juce::String (lowNote);
    r.layerId = layerId;
    r.lowNote = lowNote;
    r.highNote = highNote;
    r.rootNote = lowNote;
    r.lowVelocity = lowVelocity;
    r.highVelocity = highVelocity;
    return r;
}

// Keeps a copy of what it is told in order, so the vector's size counts notifications and its back
// is the latest one.
struct RecordingObserver : SampleMapDocument::Observer
{
    std::vector<SampleMapChange> changes;
    void sampleMapDocumentChanged (const SampleMapChange& change) override { changes.push_back (change); }
};

// A filter that hides nothing. The filters in these tests decide by region index, the first
// argument.
const ops::RegionFilter everyRegion = [] (int, const SampleMapRegion&)
{ return true; };

// A document with three regions in layer 1 (keys 40, 60 and 80) and an observer.
struct SampleMapDocumentOperations : ::testing::Test
{
    // googletest builds a new fixture object for a test, so neither the map nor the recorded
    // changes carry over from one test to the next.
    SampleMapDocument document;
    RecordingObserver observer;

    void SetUp() override
    {
        // Seeding writes to the state directly instead of committing, so it leaves no undo step.
        // Tests that expect an exact stack size depend on that. The regions get indices 0, 1 and 2
        // in this order, which the index lists below refer to.
        auto& s = sample_map_test::mutableState (document);
        s.regions.add (region (1, 40, 49));
        s.regions.add (region (1, 60, 69));
        s.regions.add (region (1, 80, 89));
        // Attached after the seeding, so the record starts empty.
        document.addObserver (&observer);
    }
    // Unregisters the observer while both members still exist; the observer is declared last and
    // so is destroyed before the document.
    void TearDown() override { document.removeObserver (&observer); }

    const SampleMapUndoState& state() const { return document.getState(); }
    // The low keys in map order, a compact way to check which regions are present and where they
    // stand.
    juce::Array<int> lowNotes() const
    {
        juce::Array<int> notes;
        for (const auto& r : state().regions)
            notes.add (r.lowNote);
        return notes;
    }
    // Commits and checks that the commit was told once with exactly these aspects.
    void commitExpecting (SampleMapChange change, std::uint32_t aspects, bool undoStep)
    {
        // The operation has already run here, since its result is the argument. Counting now
        // therefore ties the notification and the undo step to the commit: had the operation
        // itself told the observer, the count after it would come out one short.
        const auto toldBefore = observer.changes.size();
        const auto stepsBefore = document.getUndoStack().size();
        document.commit (std::move (change));
        // Stops the helper before back() could read an empty record. A failed ASSERT leaves this
        // function, not the test that called it, so the test's later checks still run.
        ASSERT_EQ (observer.changes.size(), toldBefore + 1);
        // Compared for equality, not for containment: an aspect told in excess fails just as a
        // missing one does.
        EXPECT_EQ (observer.changes.back().aspects, aspects);
        EXPECT_EQ (observer.changes.back().undoRecorded, undoStep);
        // Growth by one holds while the history is below its limit; in a full history a new step
        // pushes out the oldest and the size stands still. These tests make a handful of steps.
        EXPECT_EQ (document.getUndoStack().size(), stepsBefore + (undoStep ? 1 : 0));
    }
};
} // namespace

//==============================================================================
// Selection

TEST_F (SampleMapDocumentOperations, SelectKeepsValidIndicesOnceAndTheLastIsPrimary)
{
    // With three regions, 7 and -1 are out of range and the second 2 is a repeat, which leaves 2
    // and 0. The order asked for is kept rather than sorted, so the last one left, 0, becomes
    // primary. The final argument asks for the primary region's audio to be reloaded and comes
    // back in the change.
    commitExpecting (ops::select (document, { 2, 7, 0, 2, -1 }, true), SampleMapChange::selection, false);
    EXPECT_EQ (state().selectedRegionIndices, juce::Array<int> ({ 2, 0 }));
    EXPECT_EQ (state().primaryRegionIndex, 0);
    EXPECT_TRUE (observer.changes.back().reloadPrimaryAudio);
    // The active layer remembers it.
    ASSERT_EQ (state().layerSelections.size(), 1);
    EXPECT_EQ (state().layerSelections[0].selectedRegionIndices, juce::Array<int> ({ 2, 0 }));

    // Clearing is a change too (the owner hears of it).
    commitExpecting (ops::select (document, {}, false), SampleMapChange::selection, false);
    // An index of -1 stands for no primary region.
    EXPECT_EQ (state().primaryRegionIndex, -1);
}

TEST_F (SampleMapDocumentOperations, ArrowSelectWalksToTheNearestShownRegion)
{
    document.commit (ops::select (document, { 0 }, false));

    // From keys 40 to 49 the nearest region to the right is the one at 60, index 1, and not the
    // one at 80.
    commitExpecting (ops::selectAdjacent (document, 1, 0, everyRegion), SampleMapChange::selection, false);
    EXPECT_EQ (state().selectedRegionIndices, juce::Array<int> ({ 1 }));

    // The region at 80 hidden (another stack): the step right finds nothing.
    const ops::RegionFilter notTheLast = [] (int index, const SampleMapRegion&)
    { return index != 2; };
    // The empty change below is not committed, so an unchanged count shows that the search itself
    // tells nobody.
    const auto told = observer.changes.size();
    EXPECT_TRUE (ops::selectAdjacent (document, 1, 0, notTheLast).empty());
    EXPECT_EQ (observer.changes.size(), told);
    EXPECT_EQ (state().primaryRegionIndex, 1);
}

TEST_F (SampleMapDocumentOperations, SelectAllTakesTheShownRegionsAndKeepsThePrimary)
{
    document.commit (ops::select (document, { 1 }, false));
    // Hides index 2, so selecting all must stop at indices 0 and 1. The primary chosen before, 1,
    // is among those shown and stays.
    const ops::RegionFilter firstTwo = [] (int index, const SampleMapRegion&)
    { return index < 2; };
    commitExpecting (ops::selectAllShown (document, firstTwo), SampleMapChange::selection, false);
    EXPECT_EQ (state().selectedRegionIndices, juce::Array<int> ({ 0, 1 }));
    EXPECT_EQ (state().primaryRegionIndex, 1);
}

//==============================================================================
// Clipboard

TEST_F (SampleMapDocumentOperations, CopyAndPasteAppendCopiesToTheActiveLayerAsOneStep)
{
    // Copying follows the order of the list, not of the map: index 2 (key 80) comes first, then
    // index 0 (key 40). It is told to the observer but is no undo step.
    commitExpecting (ops::copyRegions (document, { 2, 0 }), SampleMapChange::clipboard, false);
    ASSERT_EQ (document.getClipboard().size(), 2);
    EXPECT_EQ (document.getClipboard()[0].lowNote, 80);

    // The copies go to the end in clipboard order, 80 then 40, as indices 3 and 4. They become the
    // selection, and the last of them is primary.
    commitExpecting (ops::pasteRegions (document), SampleMapChange::regionSet | SampleMapChange::selection, true);
    EXPECT_EQ (lowNotes(), juce::Array<int> ({ 40, 60, 80, 80, 40 }));
    EXPECT_EQ (state().selectedRegionIndices, juce::Array<int> ({ 3, 4 }));
    EXPECT_EQ (state().primaryRegionIndex, 4);
    // A step holds the state before the edit, hence three regions and not five.
    EXPECT_EQ (document.getUndoStack().getLast().regions.size(), 3);

    // Undo takes the copies away; the clipboard stays.
    ASSERT_TRUE (document.undo());
    EXPECT_EQ (state().regions.size(), 3);
    EXPECT_EQ (document.getClipboard().size(), 2);
}

TEST_F (SampleMapDocumentOperations, PasteWithoutAClipboardOrAnActiveLayerChangesNothing)
{
    // Two separate reasons to refuse: here the clipboard is empty, and below it is filled but no
    // layer is active to receive the copies.
    EXPECT_TRUE (ops::pasteRegions (document).empty());
    document.commit (ops::copyRegions (document, { 0 }));
    // Set directly, as -1 means no active layer. The copy committed just before records no step,
    // so canUndo can still be false at the end.
    sample_map_test::mutableState (document).selectedLayerId = -1;
    EXPECT_TRUE (ops::pasteRegions (document).empty());
    EXPECT_FALSE (document.canUndo());
}

TEST_F (SampleMapDocumentOperations, DeleteRemovesTheSelectionAndLeavesNothingSelected)
{
    document.commit (ops::select (document, { 0 }, false));
    commitExpecting (ops::deleteSelectedRegions (document), SampleMapChange::regionSet | SampleMapChange::selection, true);
    EXPECT_EQ (lowNotes(), juce::Array<int> ({ 60, 80 }));
    // No neighbour takes over: a second delete has nothing to remove.
    EXPECT_TRUE (state().selectedRegionIndices.isEmpty());
    EXPECT_EQ (state().primaryRegionIndex, -1);
    EXPECT_TRUE (ops::deleteSelectedRegions (document).empty());
    EXPECT_EQ (lowNotes(), juce::Array<int> ({ 60, 80 }));

    // The active layer remembers the empty selection.
    ASSERT_FALSE (state().layerSelections.isEmpty());
    // Stored selections are found by layer id, not by position, so the loop looks for the active
    // layer's entry.
    for (const auto& stored : state().layerSelections)
    {
        if (stored.layerId == state().selectedLayerId)
        {
            EXPECT_TRUE (stored.selectedRegionIndices.isEmpty());
        }
    }
}

TEST_F (SampleMapDocumentOperations, CutCopiesAndDeletesAsOneStep)
{
    // Selected first so that the undo below has a selection to bring back.
    document.commit (ops::select (document, { 1, 2 }, false));
    // The clipboard aspect joins the two of a plain deletion in a single notification, and the
    // whole cut takes one undo step.
    commitExpecting (ops::cutRegions (document, { 1, 2 }),
                     SampleMapChange::clipboard | SampleMapChange::regionSet | SampleMapChange::selection, true);
    EXPECT_EQ (lowNotes(), juce::Array<int> ({ 40 }));
    ASSERT_EQ (document.getClipboard().size(), 2);
    EXPECT_EQ (document.getClipboard()[0].lowNote, 60);
    EXPECT_EQ (document.getClipboard()[1].lowNote, 80);
    EXPECT_TRUE (state().selectedRegionIndices.isEmpty());

    ASSERT_TRUE (document.undo());
    EXPECT_EQ (lowNotes(), juce::Array<int> ({ 40, 60, 80 }));
    // The selection is part of the step, so undo returns it together with the regions.
    EXPECT_EQ (state().selectedRegionIndices, juce::Array<int> ({ 1, 2 }));
}

TEST_F (SampleMapDocumentOperations, NarrowingToTheShownSelectionIsAChangeOnlyWhenItNarrows)
{
    document.commit (ops::select (document, { 0, 2 }, false));
    // The list equals the current selection, so there is nothing to narrow.
    EXPECT_TRUE (ops::narrowSelection (document, { 0, 2 }).empty());
    commitExpecting (ops::narrowSelection (document, { 0 }), SampleMapChange::selection, false);
    EXPECT_EQ (state().selectedRegionIndices, juce::Array<int> ({ 0 }));
    // Region 2 was primary as the last one selected. It is gone from the narrowed selection, so
    // the remaining region 0 takes its place.
    EXPECT_EQ (state().primaryRegionIndex, 0);
}

//==============================================================================
// Layers

TEST_F (SampleMapDocumentOperations, AddLayerIsOneStepAndShowsTheNewLayerAlone)
{
    // Gives layer 1 a selection to remember; without it, the return to that layer further down
    // would have nothing to restore.
    document.commit (ops::select (document, { 1 }, false));
    commitExpecting (ops::addLayer (document),
                     SampleMapChange::layers | SampleMapChange::regionSet | SampleMapChange::selection, true);
    ASSERT_EQ (state().layers.size(), 2);
    // Layer 1 is the sole layer so far, so the new one gets id 2 and a name built with the same
    // number.
    EXPECT_EQ (state().layers[1].id, 2);
    EXPECT_EQ (state().layers[1].name, "Layer 2");
    EXPECT_EQ (state().selectedLayerIds, juce::Array<int> ({ 2 }));
    EXPECT_EQ (state().selectedLayerId, 2);
    EXPECT_TRUE (state().selectedRegionIndices.isEmpty());

    // Back on layer 1 its remembered selection returns (no undo step).
    commitExpecting (ops::showLayers (document, { 1 }, 1), SampleMapChange::layers | SampleMapChange::selection, false);
    EXPECT_EQ (state().selectedRegionIndices, juce::Array<int> ({ 1 }));
    // Showing what is shown already is no change.
    EXPECT_TRUE (ops::showLayers (document, { 1, 99 }, 1).empty());
}

TEST_F (SampleMapDocumentOperations, RenameSoloMuteAndReleaseAreStepsOnlyWhenTheyChangeSomething)
{
    // Surrounding blanks are trimmed before the name is stored.
    commitExpecting (ops::renameLayer (document, 1, "  Piano "), SampleMapChange::layers, true);
    EXPECT_EQ (state().layers[0].name, "Piano");
    // The name already held, blanks alone and an empty name are all refused, so a layer cannot end
    // up without a visible name.
    for (const auto& name : { juce::String ("Piano"), juce::String ("   "), juce::String() })
        EXPECT_TRUE (ops::renameLayer (document, 1, name).empty());
    EXPECT_TRUE (ops::renameLayer (document, 42, "Other").empty());

    commitExpecting (ops::setLayerSolo (document, 1, true), SampleMapChange::layers, true);
    EXPECT_TRUE (state().layers[0].solo);
    EXPECT_TRUE (ops::setLayerSolo (document, 1, true).empty());
    commitExpecting (ops::setLayerMute (document, 1, true), SampleMapChange::layers, true);
    EXPECT_TRUE (state().layers[0].mute);
    // There is no layer 7, and an unknown id yields an empty change just as a value already held
    // does.
    EXPECT_TRUE (ops::setLayerMute (document, 7, true).empty());
    commitExpecting (ops::setLayerReleaseTrigger (document, 1, true), SampleMapChange::layers, true);
    EXPECT_TRUE (state().layers[0].noteOffTrigger);
    // One step for each of rename, solo, mute and release trigger; the refused calls in between
    // add none.
    EXPECT_EQ (document.getUndoStack().size(), 4);
}

TEST_F (SampleMapDocumentOperations, DuplicateCopiesTheLayerWithItsRegionsSelected)
{
    // A tilt other than the default of 0 shows that the copy takes over the layer's settings and
    // is not a fresh layer.
    sample_map_test::mutableState (document).layers.getReference (0).tiltDb = 3;
    commitExpecting (ops::duplicateLayer (document, 1),
                     SampleMapChange::layers | SampleMapChange::regionSet | SampleMapChange::selection
                         | SampleMapChange::regionAudio,
                     true);
    ASSERT_EQ (state().layers.size(), 2);
    EXPECT_EQ (state().layers[1].name, "Layer 1 Copy");
    EXPECT_EQ (state().layers[1].tiltDb, 3);
    // The copied regions follow the originals in the same order, so index 4 is the copy of index 1
    // and belongs to the new layer 2.
    EXPECT_EQ (lowNotes(), juce::Array<int> ({ 40, 60, 80, 40, 60, 80 }));
    EXPECT_EQ (state().regions[4].layerId, 2);
    EXPECT_EQ (state().selectedRegionIndices, juce::Array<int> ({ 3, 4, 5 }));
    EXPECT_EQ (state().primaryRegionIndex, 5);
    EXPECT_TRUE (ops::duplicateLayer (document, 9).empty());
}

TEST_F (SampleMapDocumentOperations, DeleteLayersTakesTheirRegionsAndKeepsTheOthersSelections)
{
    // Layer 2 holds a region at key 20 placed first; layer 1 remembers region 80.
    auto& s = sample_map_test::mutableState (document);
    s.layers.add ({});
    s.layers.getReference (1).id = 2;
    s.layers.getReference (1).name = "Layer 2";
    // Inserting at the front moves layer 1's regions to indices 1 to 3, so the region at key 80 is
    // now index 3. Deleting this region later shifts them back, which a remembered index has to
    // follow.
    s.regions.insert (0, region (2, 20, 29));
    // Layer 1 is still active here, so this selection is stored for it before the next line makes
    // layer 2 active.
    document.commit (ops::select (document, { 3 }, false));
    document.commit (ops::showLayers (document, { 1, 2 }, 2));

    // Layer 2 is the active layer, so its deletion also has to find a new one: layer 1, the one
    // left. The unknown id 77 is skipped without spoiling the rest.
    commitExpecting (ops::deleteLayers (document, { 2, 77 }),
                     SampleMapChange::layers | SampleMapChange::regionSet | SampleMapChange::selection, true);
    EXPECT_EQ (state().layers.size(), 1);
    EXPECT_EQ (lowNotes(), juce::Array<int> ({ 40, 60, 80 }));
    EXPECT_EQ (state().selectedLayerIds, juce::Array<int> ({ 1 }));
    EXPECT_EQ (state().selectedLayerId, 1);
    // Layer 1's remembered region 80 moved from index 3 to 2.
    EXPECT_EQ (state().selectedRegionIndices, juce::Array<int> ({ 2 }));
    EXPECT_TRUE (ops::deleteLayers (document, { 77 }).empty());
}

TEST_F (SampleMapDocumentOperations, MergeMovesRegionsIntoTheActiveLayerOrRefusesOverlaps)
{
    auto& s = sample_map_test::mutableState (document);
    SampleMapLayerState second;
    second.id = 2;
    second.name = "Layer 2";
    s.layers.add (second);
    // Key 50 overlaps none of layer 1's regions (40-49, 60-69, 80-89).
    s.regions.add (region (2, 50, 55));

    // Starts as true so that the false expected below proves the operation writes it on success
    // too.
    bool refused = true;
    commitExpecting (ops::mergeLayers (document, { 1, 2 }, refused),
                     SampleMapChange::layers | SampleMapChange::regionSet | SampleMapChange::selection, true);
    EXPECT_FALSE (refused);
    ASSERT_EQ (state().layers.size(), 1);
    // The active layer, 1, is the one that survives the merge and receives the other's regions.
    EXPECT_EQ (state().layers[0].id, 1);
    for (const auto& r : state().regions)
        EXPECT_EQ (r.layerId, 1);

    // A layer whose region overlaps key 45 in layer 1: refused, nothing changed.
    ASSERT_TRUE (document.undo());
    // After the undo, layer 2 is back with its region at 50 to 55, which still fits. The added
    // keys 45 to 46 fall inside layer 1's 40 to 49 at overlapping velocities, and that one clash
    // refuses the whole merge.
    sample_map_test::mutableState (document).regions.add (region (2, 45, 46));
    const auto steps = document.getUndoStack().size();
    EXPECT_TRUE (ops::mergeLayers (document, { 1, 2 }, refused).empty());
    EXPECT_TRUE (refused);
    EXPECT_EQ (state().layers.size(), 2);
    EXPECT_EQ (document.getUndoStack().size(), steps);
    // One layer is nothing to merge.
    EXPECT_TRUE (ops::mergeLayers (document, { 2 }, refused).empty());
    // An empty change alone doesn't say why nothing was merged. The flag tells an overlap from too
    // few layers, and it is reset here from the true left by the call before.
    EXPECT_FALSE (refused);
}

//==============================================================================
// Instrument

TEST_F (SampleMapDocumentOperations, InstrumentSettingsAreClampedAndEqualValuesChangeNothing)
{
    // +9 dB clamps to the 0 dB stored already: no change.
    EXPECT_TRUE (ops::setInstrumentVolume (document, 9).empty());
    // The lower bound is -60 dB, so -80 is stored as -60. That differs from the 0 held before,
    // which makes it a step.
    commitExpecting (ops::setInstrumentVolume (document, -80), SampleMapChange::instrument, true);
    EXPECT_EQ (state().instrumentVolumeDb, -60);

    // A sensitivity edit ends the SoundFont velocity response; NaN is the floor.
    sample_map_test::mutableState (document).soundFontVelocityResponse = true;
    // NaN compares false with everything, so a clamp built on plain comparisons could let it
    // through; the stored value has to be a real number.
    commitExpecting (ops::setVelocitySensitivity (document, std::nanf ("")), SampleMapChange::instrument, true);
    EXPECT_EQ (state().velocitySensitivityDb, -60.0f);
    EXPECT_FALSE (state().soundFontVelocityResponse);
    // Above the range, 4 is cut to the upper bound of 0.
    commitExpecting (ops::setVelocitySensitivity (document, 4.0f), SampleMapChange::instrument, true);
    EXPECT_EQ (state().velocitySensitivityDb, 0.0f);

    commitExpecting (ops::setDrumsPercussionMode (document, true), SampleMapChange::instrument, true);
    EXPECT_TRUE (ops::setDrumsPercussionMode (document, true).empty());

    SampleMapInstrumentEnvelopeSettings envelope;
    // Above the limit of 10000, while the sustain of 50 is in range and must pass unaltered.
    envelope.attackMs = 20000;
    envelope.sustainPercent = 50;
    commitExpecting (ops::setEnvelope (document, envelope), SampleMapChange::instrument, true);
    EXPECT_EQ (state().envelope.attackMs, 10000);
    EXPECT_EQ (state().envelope.sustainPercent, 50);
    // The same unclamped settings again: 20000 is clamped before it is compared with the stored
    // 10000, so nothing differs.
    EXPECT_TRUE (ops::setEnvelope (document, envelope).empty());
    // One step for the volume, two for the sensitivity, one for the drums mode and one for the
    // envelope.
    EXPECT_EQ (document.getUndoStack().size(), 5);
}

TEST_F (SampleMapDocumentOperations, InstrumentEditsInAPanelGestureAreOneStepAtItsEnd)
{
    // While the gesture is open, commits change the live value but leave the undo stack alone; the
    // step appears when the gesture ends.
    document.beginGesture (SampleMapGesture::instrumentPanel);
    for (const int db : { -1, -2, -3 })
        document.commit (ops::setInstrumentVolume (document, db));
    EXPECT_FALSE (document.canUndo());
    document.endGesture (SampleMapGesture::instrumentPanel);
    ASSERT_EQ (document.getUndoStack().size(), 1);
    // The step holds the volume from before the gesture, 0, and none of the values passed through
    // on the way to -3.
    EXPECT_EQ (document.getUndoStack()[0].instrumentVolumeDb, 0);
    EXPECT_EQ (state().instrumentVolumeDb, -3);
}

//==============================================================================
// Mapping commands

TEST_F (SampleMapDocumentOperations, AMappingCommandIsOneStepAndOneThatChangesNothingLeavesNoTrace)
{
    document.commit (ops::select (document, { 0 }, false));
    // A mapping command edits the live region list in place and returns whether it changed
    // anything. That result decides whether a step is recorded.
    const auto shiftUp = [] (SampleMapRegionList& live)
    {
        live.getReference (0).lowNote += 1;
        return true;
    };
    commitExpecting (ops::runMapping (document, { 0 }, shiftUp), SampleMapChange::regionValues | SampleMapChange::selection,
                     true);
    EXPECT_EQ (state().regions[0].lowNote, 41);
    // The step must have been taken before the command ran, as it still shows key 40 where the
    // live map has 41.
    EXPECT_EQ (document.getUndoStack().getLast().regions[0].lowNote, 40);

    // A redo step to keep, then a command that changes nothing.
    ASSERT_TRUE (document.undo());
    const auto told = observer.changes.size();
    const auto none = [] (SampleMapRegionList&)
    { return false; };
    // The change is committed although nothing happened. An ordinary edit would clear the redo
    // history at this point, so the redo step still being there shows that the commit did nothing.
    document.commit (ops::runMapping (document, { 0 }, none));
    EXPECT_FALSE (document.canUndo());
    EXPECT_EQ (document.getRedoStack().size(), 1);
    EXPECT_EQ (observer.changes.size(), told);
    // Nothing captured: nothing run.
    EXPECT_TRUE (ops::runMapping (document, {}, shiftUp).empty());
    // Key 40 is the value the undo restored; 41 would mean the command had run in spite of the
    // empty index list.
    EXPECT_EQ (state().regions[0].lowNote, 40);
}

//==============================================================================
// Audio files into the map

TEST_F (SampleMapDocumentOperations, ImportedSamplesArePlacedAsOneStepWithTheirLayersSelected)
{
    juce::StringArray messages;
    // Collects the messages that placing would show to the user, so the check below can require
    // that there were none.
    const auto show = [&messages] (const juce::String& title, const juce::String& message)
    { messages.add (title + ": " + message); };

    // The first sample names no layer and goes to the active layer 1. The second names "Pads",
    // which does not exist yet and is created within the same step.
    commitExpecting (ops::placeImportedSamples (document, { importedSample ("a.wav", 30), importedSample ("b.wav", 100, {}, "Pads") },
                                                "Load Samples", show),
                     SampleMapChange::layers | SampleMapChange::regionSet | SampleMapChange::selection
                         | SampleMapChange::regionAudio,
                     true);
    EXPECT_TRUE (messages.isEmpty());
    ASSERT_EQ (state().regions.size(), 5);
    EXPECT_EQ (state().regions[3].lowNote, 30);
    EXPECT_EQ (state().regions[3].layerId, 1);
    ASSERT_EQ (state().layers.size(), 2);
    EXPECT_EQ (state().layers[1].name, "Pads");
    EXPECT_EQ (state().regions[4].layerId, state().layers[1].id);
    EXPECT_EQ (state().selectedRegionIndices, juce::Array<int> ({ 3, 4 }));
    EXPECT_EQ (state().primaryRegionIndex, 4);
    // The step predates both new regions, so one undo would take the whole import back.
    EXPECT_EQ (document.getUndoStack().getLast().regions.size(), 3);

    // Nothing to import: no change, no step.
    EXPECT_TRUE (ops::placeImportedSamples (document, {}, "Load Samples", show).empty());
    EXPECT_EQ (document.getUndoStack().size(), 1);
}
