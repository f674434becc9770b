#include "document/SampleMapDocument.h"
#include "model/SampleMapRegionList.h"
#include "document/SampleMapDocumentOperations.h"
#include "support/SampleMapDocumentTestAccess.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <set>
#include <vector>

// The document without a window: one commit, one undo step; an empty change leaves no
// trace; gestures; undo and redo; observers told once per commit.

namespace
{
SampleMapRegion region (int lowNote, int highNote, int layerId = 1)
{
    SampleMapRegion r;
    r.lowNote = lowNote;
    r.highNote = highNote;
    r.rootNote = lowNote;
    r.layerId = layerId;
    return r;
}

struct RecordingObserver : SampleMapDocument::Observer
{
    std::vector<SampleMapChange> changes;
    void sampleMapDocumentChanged (const SampleMapChange& change) override { changes.push_back (change); }
};

// Sets the first region's low note as one undoable edit.
void setLowNote (SampleMapDocument& document, int note)
{
    auto edit = document.beginEdit();
    edit.state().regions.getReference (0).lowNote = note;
    edit.changed (SampleMapChange::regionValues);
    document.commit (edit.finish());
}

struct DocumentWithHistory
{
    SampleMapDocument document;
    DocumentWithHistory()
    {
        sample_map_test::mutableState (document).regions.add (region (40, 49));
        // Three steps, one of them undone: both histories hold something.
        setLowNote (document, 41);
        setLowNote (document, 42);
        setLowNote (document, 43);
        EXPECT_TRUE (document.undo());
    }
};
} // namespace

TEST (SampleMapDocument, StartsWithOneShownActiveLayer)
{
    SampleMapDocument document;
    const auto& state = document.getState();
    ASSERT_EQ (state.layers.size(), 1);
    EXPECT_EQ (state.selectedLayerId, state.layers.getFirst().id);
    EXPECT_EQ (state.selectedLayerIds, juce::Array<int> ({ state.layers.getFirst().id }));
    EXPECT_TRUE (state.regions.isEmpty());
    EXPECT_EQ (state.primaryRegionIndex, -1);
    EXPECT_FALSE (document.canUndo());
    EXPECT_FALSE (document.canRedo());
}

TEST (SampleMapDocument, AnEmptyChangeLeavesBothHistoriesAndTheObserversAlone)
{
    DocumentWithHistory fixture;
    auto& document = fixture.document;
    ASSERT_EQ (document.getUndoStack().size(), 2);
    ASSERT_EQ (document.getRedoStack().size(), 1);
    RecordingObserver observer;
    document.addObserver (&observer);
    const auto editsBefore = document.getEditCount();

    // An operation that looked at the state and changed nothing.
    auto edit = document.beginEdit();
    EXPECT_EQ (edit.state().regions[0].lowNote, 42);
    const auto change = edit.finish();
    EXPECT_TRUE (change.empty());
    EXPECT_FALSE (change.undoStep.has_value());
    document.commit (change);

    EXPECT_EQ (document.getUndoStack().size(), 2);
    ASSERT_EQ (document.getRedoStack().size(), 1);
    EXPECT_EQ (document.getRedoStack()[0].regions[0].lowNote, 43);
    EXPECT_EQ (document.getEditCount(), editsBefore);
    EXPECT_TRUE (observer.changes.empty());
    document.removeObserver (&observer);
}

TEST (SampleMapDocument, OneCommitIsOneUndoStepHoldingTheStateBefore)
{
    DocumentWithHistory fixture;
    auto& document = fixture.document;
    const auto editsBefore = document.getEditCount();

    setLowNote (document, 50);

    ASSERT_EQ (document.getUndoStack().size(), 3);
    EXPECT_EQ (document.getUndoStack().getLast().regions[0].lowNote, 42);
    EXPECT_TRUE (document.getRedoStack().isEmpty());
    EXPECT_EQ (document.getEditCount(), editsBefore + 1);
}

TEST (SampleMapDocument, AnEditThatIsNotUndoableRecordsNothingButIsTold)
{
    DocumentWithHistory fixture;
    auto& document = fixture.document;
    RecordingObserver observer;
    document.addObserver (&observer);

    auto edit = document.beginEdit (false);
    edit.state().selectedRegionIndices = { 0 };
    edit.state().primaryRegionIndex = 0;
    edit.changed (SampleMapChange::selection);
    document.commit (edit.finish());

    EXPECT_EQ (document.getUndoStack().size(), 2);
    EXPECT_EQ (document.getRedoStack().size(), 1);
    ASSERT_EQ (observer.changes.size(), 1u);
    EXPECT_EQ (observer.changes[0].aspects, (std::uint32_t) SampleMapChange::selection);
    EXPECT_FALSE (observer.changes[0].undoRecorded);
    document.removeObserver (&observer);
}

TEST (SampleMapDocument, TheHistoryKeepsTheNewestHundredSteps)
{
    SampleMapDocument document;
    sample_map_test::mutableState (document).regions.add (region (0, 10));
    for (int note = 1; note <= 105; ++note)
        setLowNote (document, note);

    ASSERT_EQ (document.getUndoStack().size(), 100);
    // Steps hold the states before notes 6..105: the oldest kept is note 5.
    EXPECT_EQ (document.getUndoStack().getFirst().regions[0].lowNote, 5);
    EXPECT_EQ (document.getUndoStack().getLast().regions[0].lowNote, 104);
}

TEST (SampleMapDocument, AGestureIsOneStepTakenAtItsFirstChange)
{
    for (const auto kind : { SampleMapGesture::canvasEdit, SampleMapGesture::regionProperty, SampleMapGesture::waveformClip })
    {
        SCOPED_TRACE ((int) kind);
        DocumentWithHistory fixture;
        auto& document = fixture.document;

        document.beginGesture (kind);
        // A gesture that has not changed anything yet keeps the redo history.
        auto idle = document.beginEdit();
        idle.inGesture (kind);
        document.commit (idle.finish());
        EXPECT_EQ (document.getRedoStack().size(), 1);

        for (const int note : { 60, 61, 62 })
        {
            auto edit = document.beginEdit();
            edit.inGesture (kind);
            edit.state().regions.getReference (0).lowNote = note;
            edit.changed (SampleMapChange::regionValues);
            document.commit (edit.finish());
        }
        document.endGesture (kind);

        ASSERT_EQ (document.getUndoStack().size(), 3);
        EXPECT_EQ (document.getUndoStack().getLast().regions[0].lowNote, 42);
        EXPECT_TRUE (document.getRedoStack().isEmpty());

        // After the gesture each commit is a step of its own again.
        auto after = document.beginEdit();
        after.inGesture (kind);
        after.state().regions.getReference (0).lowNote = 70;
        after.changed (SampleMapChange::regionValues);
        document.commit (after.finish());
        ASSERT_EQ (document.getUndoStack().size(), 4);
        EXPECT_EQ (document.getUndoStack().getLast().regions[0].lowNote, 62);
    }
}

TEST (SampleMapDocument, AGestureThatEndsWhereItStartedLeavesBothHistoriesAsTheyWere)
{
    // Each gesture kind that records at its first change, on a history with a redo step
    // and on a full history whose recording pushes the oldest step out.
    for (const auto kind : { SampleMapGesture::canvasEdit, SampleMapGesture::regionProperty, SampleMapGesture::waveformClip })
    {
        for (const bool fullHistory : { false, true })
        {
            SCOPED_TRACE (juce::String ((int) kind) + (fullHistory ? " full" : ""));
            DocumentWithHistory fixture;
            auto& document = fixture.document;
            if (fullHistory)
            {
                // 98 more steps (low notes 100..197) make 100; one undone gives a redo step.
                for (int note = 100; note < 198; ++note)
                    setLowNote (document, note);
                ASSERT_TRUE (document.undo());
            }
            const auto undoBefore = document.getUndoStack();
            const auto redoBefore = document.getRedoStack();
            ASSERT_FALSE (redoBefore.isEmpty());
            ASSERT_EQ (undoBefore.size(), fullHistory ? 99 : 2);
            const int start = document.getState().regions[0].lowNote;
            const auto editsBefore = document.getEditCount();
            RecordingObserver observer;
            document.addObserver (&observer);

            // Away and back again: the map ends as it began.
            document.beginGesture (kind);
            for (const int note : { start + 5, start + 9, start })
            {
                auto edit = document.beginGestureEdit (kind);
                edit.state().regions.getReference (0).lowNote = note;
                edit.changed (SampleMapChange::regionValues);
                document.commit (edit.finish());
            }
            if (fullHistory)
            {
                ASSERT_EQ (document.getUndoStack().size(), 100); // the oldest step was pushed out
            }
            ASSERT_TRUE (document.getRedoStack().isEmpty());
            document.endGesture (kind);

            ASSERT_EQ (document.getUndoStack().size(), undoBefore.size());
            for (int i = 0; i < undoBefore.size(); ++i)
                EXPECT_EQ (document.getUndoStack()[i].regions[0].lowNote, undoBefore[i].regions[0].lowNote) << i;
            ASSERT_EQ (document.getRedoStack().size(), redoBefore.size());
            EXPECT_EQ (document.getRedoStack()[0].regions[0].lowNote, redoBefore[0].regions[0].lowNote);
            EXPECT_EQ (document.getEditCount(), editsBefore);
            // The observers hear that the histories changed back (the menus' Undo and Redo).
            ASSERT_FALSE (observer.changes.empty());
            EXPECT_EQ (observer.changes.back().aspects, (std::uint32_t) SampleMapChange::history);
            document.removeObserver (&observer);

            // Redo still leads where it led before the gesture.
            ASSERT_TRUE (document.redo());
            EXPECT_EQ (document.getState().regions[0].lowNote, fullHistory ? 197 : 43);
        }
    }
}

TEST (SampleMapDocument, AGestureStepStaysWhenTheMapEndsElsewhereOrTheHistoryMovedOn)
{
    DocumentWithHistory fixture;
    auto& document = fixture.document;
    const auto move = [&document] (SampleMapGesture kind, int note)
    {
        auto edit = document.beginGestureEdit (kind);
        edit.state().regions.getReference (0).lowNote = note;
        edit.changed (SampleMapChange::regionValues);
        document.commit (edit.finish());
    };

    // Back to the start in its keys but with another layer name: a change.
    document.beginGesture (SampleMapGesture::regionProperty);
    move (SampleMapGesture::regionProperty, 50);
    move (SampleMapGesture::regionProperty, 42);
    sample_map_test::mutableState (document).layers.getReference (0).name = "Renamed";
    document.endGesture (SampleMapGesture::regionProperty);
    EXPECT_EQ (document.getUndoStack().size(), 3);
    EXPECT_TRUE (document.getRedoStack().isEmpty());
    sample_map_test::mutableState (document).layers.getReference (0).name = document.getUndoStack().getLast().layers[0].name;

    // Back to the start after an undo and a redo inside the gesture: the step that
    // ends it is not the gesture's any more, and stays.
    document.beginGesture (SampleMapGesture::waveformClip);
    move (SampleMapGesture::waveformClip, 55);
    ASSERT_TRUE (document.undo());
    ASSERT_TRUE (document.redo());
    move (SampleMapGesture::waveformClip, 42);
    document.endGesture (SampleMapGesture::waveformClip);
    EXPECT_EQ (document.getUndoStack().size(), 4);
}

TEST (SampleMapDocument, TheEditCountMovesOnForEditsOfTheMapAndNotForTheSelection)
{
    DocumentWithHistory fixture;
    auto& document = fixture.document;
    const auto count = [&document]
    { return document.getEditCount(); };
    auto last = count();
    const auto moved = [&]
    {
        const auto now = count();
        const bool changed = now != last;
        last = now;
        return changed;
    };

    // The selection, the shown layers and the clipboard: no edit of the map.
    auto select = document.beginEdit (false);
    select.state().selectedRegionIndices = { 0 };
    select.state().primaryRegionIndex = 0;
    select.changed (SampleMapChange::selection);
    document.commit (select.finish());
    EXPECT_FALSE (moved()) << "selection";

    auto show = document.beginEdit (false);
    show.changed (SampleMapChange::layers | SampleMapChange::selection);
    document.commit (show.finish());
    EXPECT_FALSE (moved()) << "shown layers";

    auto copy = document.beginEdit (false);
    copy.clipboard().add (document.getState().regions[0]);
    copy.changed (SampleMapChange::clipboard);
    document.commit (copy.finish());
    EXPECT_FALSE (moved()) << "clipboard";

    // Region values (also without an undo step of their own, as in a drag), an undoable
    // layer change, the instrument, undo and redo: edits.
    auto drag = document.beginEdit (false);
    drag.state().regions.getReference (0).highNote = 50;
    drag.changed (SampleMapChange::regionValues);
    document.commit (drag.finish());
    EXPECT_TRUE (moved()) << "region values";

    auto rename = document.beginEdit();
    rename.state().layers.getReference (0).name = "Strings";
    rename.changed (SampleMapChange::layers);
    document.commit (rename.finish());
    EXPECT_TRUE (moved()) << "layer name";

    auto instrument = document.beginEdit (false);
    instrument.state().instrumentVolumeDb = -6;
    instrument.changed (SampleMapChange::instrument);
    document.commit (instrument.finish());
    EXPECT_TRUE (moved()) << "instrument";

    ASSERT_TRUE (document.undo());
    EXPECT_TRUE (moved()) << "undo";
    ASSERT_TRUE (document.redo());
    EXPECT_TRUE (moved()) << "redo";
}

TEST (SampleMapDocument, AnInstrumentGestureRecordsItsStartOnlyWhenTheInstrumentEndsDifferent)
{
    DocumentWithHistory fixture;
    auto& document = fixture.document;
    RecordingObserver observer;
    document.addObserver (&observer);

    const auto setVolume = [&document] (int db)
    {
        auto edit = document.beginEdit();
        edit.inGesture (SampleMapGesture::instrumentPanel);
        edit.state().instrumentVolumeDb = db;
        edit.changed (SampleMapChange::instrument);
        document.commit (edit.finish());
    };

    // A drag that returns to where it started: no step, the redo history kept.
    document.beginGesture (SampleMapGesture::instrumentPanel);
    setVolume (-6);
    setVolume (0);
    document.endGesture (SampleMapGesture::instrumentPanel);
    EXPECT_EQ (document.getUndoStack().size(), 2);
    EXPECT_EQ (document.getRedoStack().size(), 1);
    EXPECT_EQ (observer.changes.size(), 2u);

    // A drag that ends elsewhere: one step, recorded at its end, holding its start.
    document.beginGesture (SampleMapGesture::instrumentPanel);
    setVolume (-3);
    setVolume (-12);
    EXPECT_EQ (document.getUndoStack().size(), 2);
    document.endGesture (SampleMapGesture::instrumentPanel);
    ASSERT_EQ (document.getUndoStack().size(), 3);
    EXPECT_EQ (document.getUndoStack().getLast().instrumentVolumeDb, 0);
    EXPECT_TRUE (document.getRedoStack().isEmpty());
    ASSERT_EQ (observer.changes.size(), 5u);
    EXPECT_TRUE (observer.changes.back().has (SampleMapChange::history));
    EXPECT_TRUE (observer.changes.back().undoRecorded);

    // Outside a gesture a change is a step of its own.
    setVolume (-20);
    ASSERT_EQ (document.getUndoStack().size(), 4);
    EXPECT_EQ (document.getUndoStack().getLast().instrumentVolumeDb, -12);
    document.removeObserver (&observer);
}

TEST (SampleMapDocument, UndoAndRedoRoundTripAndTellTheObservers)
{
    SampleMapDocument document;
    sample_map_test::mutableState (document).regions.add (region (40, 49));
    setLowNote (document, 41);
    RecordingObserver observer;
    document.addObserver (&observer);

    ASSERT_TRUE (document.undo());
    EXPECT_EQ (document.getState().regions[0].lowNote, 40);
    EXPECT_FALSE (document.canUndo());
    ASSERT_TRUE (document.canRedo());
    EXPECT_FALSE (document.undo());

    ASSERT_TRUE (document.redo());
    EXPECT_EQ (document.getState().regions[0].lowNote, 41);
    EXPECT_TRUE (document.canUndo());
    EXPECT_FALSE (document.redo());

    // Two changes told, each once, from the history, naming the region they gave back
    // with its keys before; no step recorded.
    ASSERT_EQ (observer.changes.size(), 2u);
    const int lowNoteBefore[] = { 41, 40 };
    for (size_t i = 0; i < 2; ++i)
    {
        const auto& change = observer.changes[i];
        EXPECT_TRUE (change.fromHistory);
        EXPECT_FALSE (change.undoRecorded);
        EXPECT_TRUE (change.regionsNamed());
        ASSERT_EQ (change.changedRegions.size(), 1u);
        EXPECT_EQ (change.changedRegions[0].index, 0);
        EXPECT_EQ (change.changedRegions[0].lowNote, lowNoteBefore[i]);
        EXPECT_FALSE (change.has (SampleMapChange::regionSet | SampleMapChange::selection | SampleMapChange::instrument));
    }
    document.removeObserver (&observer);
}

TEST (SampleMapDocument, ObserversAreToldOncePerCommitWithTheAspects)
{
    SampleMapDocument document;
    RecordingObserver first, second;
    document.addObserver (&first);
    document.addObserver (&second);
    document.addObserver (&first); // once only

    auto edit = document.beginEdit();
    edit.state().regions.add (region (10, 20));
    edit.state().selectedRegionIndices = { 0 };
    edit.state().primaryRegionIndex = 0;
    edit.changed (SampleMapChange::regionSet | SampleMapChange::selection);
    edit.reloadPrimaryAudio();
    document.commit (edit.finish());

    for (const auto* observer : { &first, &second })
    {
        ASSERT_EQ (observer->changes.size(), 1u);
        const auto& change = observer->changes[0];
        EXPECT_EQ (change.aspects, (std::uint32_t) (SampleMapChange::regionSet | SampleMapChange::selection));
        EXPECT_TRUE (change.reloadPrimaryAudio);
        EXPECT_TRUE (change.undoRecorded);
        EXPECT_FALSE (change.fromHistory);
    }

    document.removeObserver (&second);
    setLowNote (document, 11);
    EXPECT_EQ (first.changes.size(), 2u);
    EXPECT_EQ (second.changes.size(), 1u);
    document.removeObserver (&first);
}

TEST (SampleMapDocument, UndoToAStepClampsItsInstrumentValuesAndRecordsNothing)
{
    SampleMapDocument document;
    SampleMapUndoState snapshot = document.getState();
    snapshot.instrumentVolumeDb = 5;
    snapshot.velocitySensitivityDb = std::nanf ("");
    snapshot.envelope.sustainPercent = 140;
    snapshot.envelope.attackMs = -3;
    snapshot.historyStep = 1;
    SampleMapDocumentTestAccess::undoStack (document).add (snapshot);

    ASSERT_TRUE (document.undo());

    EXPECT_EQ (document.getState().instrumentVolumeDb, 0);
    EXPECT_EQ (document.getState().velocitySensitivityDb, -60.0f);
    EXPECT_EQ (document.getState().envelope.sustainPercent, 100);
    EXPECT_EQ (document.getState().envelope.attackMs, 0);
    EXPECT_FALSE (document.canUndo());
    EXPECT_EQ (document.getRedoStack().size(), 1);
}

//==============================================================================
// Steps an edit records without changing the map.
namespace
{
// Records the current state as one undo step.
void recordStep (SampleMapDocument& document)
{
    auto edit = document.beginEdit();
    edit.recordStep();
    document.commit (edit.finish());
}

// Records the state (primary index `number`) and moves the primary index on, so the
// step k holds primary index k.
void recordNumberedStep (SampleMapDocument& document, int number)
{
    sample_map_test::mutableState (document).primaryRegionIndex = number;
    recordStep (document);
}
} // namespace

TEST (SampleMapDocumentRecordedSteps, KeepTheNewestHundred)
{
    struct Case
    {
        int pushes;
        int expectedSize;
        int expectedOldest;
    };
    for (const auto& c : { Case { 1, 1, 0 }, Case { 100, 100, 0 }, Case { 101, 100, 1 }, Case { 250, 100, 150 } })
    {
        SampleMapDocument document;
        for (int i = 0; i < c.pushes; ++i)
            recordNumberedStep (document, i);

        ASSERT_EQ (document.getUndoStack().size(), c.expectedSize) << c.pushes << " pushes";
        EXPECT_EQ (document.getUndoStack().getFirst().primaryRegionIndex, c.expectedOldest) << c.pushes << " pushes";
        EXPECT_EQ (document.getUndoStack().getLast().primaryRegionIndex, c.pushes - 1) << c.pushes << " pushes";
    }
}

TEST (SampleMapDocumentRecordedSteps, EveryStepEmptiesRedoIsToldOnceAndIsNoEditOfTheMap)
{
    DocumentWithHistory fixture;
    auto& document = fixture.document;
    RecordingObserver observer;
    document.addObserver (&observer);
    const auto editsBefore = document.getEditCount();

    // The same state as the current top still records and clears the redo history
    // (the fixture holds two undo steps and one redo step).
    recordStep (document);

    EXPECT_EQ (document.getUndoStack().size(), 3);
    EXPECT_TRUE (document.getRedoStack().isEmpty());
    EXPECT_EQ (document.getEditCount(), editsBefore) << "a recorded step alone leaves the project saved";
    ASSERT_EQ (observer.changes.size(), 1u);
    EXPECT_EQ (observer.changes[0].aspects, (std::uint32_t) SampleMapChange::history);
    EXPECT_TRUE (observer.changes[0].undoRecorded) << "the page ends a running glide on it";
    document.removeObserver (&observer);
}

TEST (SampleMapDocumentRecordedSteps, TheRecordedStepIsACopy)
{
    SampleMapDocument document;
    sample_map_test::mutableState (document).selectedRegionIndices = { 4 };
    recordStep (document);
    sample_map_test::mutableState (document).selectedRegionIndices.set (0, 9);

    EXPECT_EQ (document.getUndoStack()[0].selectedRegionIndices, juce::Array<int> ({ 4 }));
}

TEST (SampleMapDocumentRecordedSteps, AGestureRecordsOnceAndItsEndTakesBackAStepThatChangedNothing)
{
    SampleMapDocument document;
    document.beginGesture (SampleMapGesture::regionProperty);
    for (int i = 0; i < 3; ++i)
    {
        auto edit = document.beginGestureEdit (SampleMapGesture::regionProperty);
        edit.recordStep();
        document.commit (edit.finish());
    }
    EXPECT_EQ (document.getUndoStack().size(), 1);

    // The map is still as the step holds it: the gesture changed nothing.
    document.endGesture (SampleMapGesture::regionProperty);
    EXPECT_EQ (document.getUndoStack().size(), 0);
}

TEST (SampleMapDocument, AnEditThePageSetsUpIsToldButRecordsNoStepAndLeavesTheMapUnedited)
{
    DocumentWithHistory fixture;
    auto& document = fixture.document;
    RecordingObserver observer;
    document.addObserver (&observer);
    const auto editsBefore = document.getEditCount();

    auto edit = document.beginEdit();
    edit.state().regions.getReference (0).sampleRate = 44100;
    edit.changed (SampleMapChange::regionValues);
    edit.noEditOfTheMap();
    document.commit (edit.finish());

    EXPECT_EQ (document.getState().regions[0].sampleRate, 44100);
    EXPECT_EQ (document.getUndoStack().size(), 2);
    EXPECT_EQ (document.getRedoStack().size(), 1);
    EXPECT_EQ (document.getEditCount(), editsBefore);
    ASSERT_EQ (observer.changes.size(), 1u);
    EXPECT_EQ (observer.changes[0].aspects, (std::uint32_t) SampleMapChange::regionValues);
    EXPECT_FALSE (observer.changes[0].undoRecorded);
    document.removeObserver (&observer);
}

// Regions outside the live map (both histories, an instrument gesture's pending step,
// the clipboard) are rewritten through an edit that names the history and the
// clipboard; the live map, the edit count and the number of steps stay.
TEST (SampleMapDocument, RegionsOutsideTheMapAreRewrittenThroughAnEditThatNamesWhatChanged)
{
    const auto rename = [] (SampleMapRegion& r)
    {
        if (r.filePath != "/old.wav")
            return false;
        r.filePath = "/kept.wav";
        return true;
    };
    struct Case
    {
        const char* name;
        bool clipboardReadsTheFile;
        std::uint32_t expectedAspects;
    };
    for (const auto& c : { Case { "history and clipboard", true, SampleMapChange::history | SampleMapChange::clipboard },
                           Case { "history alone", false, SampleMapChange::history } })
    {
        SCOPED_TRACE (c.name);
        DocumentWithHistory fixture; // two undo steps, one redo step
        auto& document = fixture.document;
        for (auto& r : sample_map_test::mutableState (document).regions)
            r.filePath = "/old.wav";
        // The steps recorded from here on hold the file too: the newest undo step and
        // the redo step.
        setLowNote (document, 44);
        setLowNote (document, 45);
        ASSERT_TRUE (document.undo());
        document.beginGesture (SampleMapGesture::instrumentPanel);
        if (c.clipboardReadsTheFile)
            document.commit (sample_map_document_operations::copyRegions (document, { 0 }));

        RecordingObserver observer;
        document.addObserver (&observer);
        const auto editsBefore = document.getEditCount();
        const int undoSteps = document.getUndoStack().size();
        const int redoSteps = document.getRedoStack().size();

        auto edit = document.beginEdit (false);
        edit.rewriteRegionsOutsideTheMap (rename);
        document.commit (edit.finish());

        ASSERT_EQ (observer.changes.size(), 1u);
        EXPECT_EQ (observer.changes[0].aspects, c.expectedAspects);
        EXPECT_EQ (document.getEditCount(), editsBefore);
        EXPECT_EQ (document.getUndoStack().size(), undoSteps);
        EXPECT_EQ (document.getRedoStack().size(), redoSteps);
        EXPECT_EQ (document.getState().regions[0].filePath, "/old.wav") << "the live map is not rewritten";
        EXPECT_EQ (document.getUndoStack().getLast().regions[0].filePath, "/kept.wav");
        EXPECT_EQ (document.getUndoStack().getFirst().regions[0].filePath, "") << "a step without the file stays";
        EXPECT_EQ (document.getRedoStack().getLast().regions[0].filePath, "/kept.wav");
        ASSERT_TRUE (document.getPendingInstrumentStep().has_value());
        EXPECT_EQ (document.getPendingInstrumentStep()->regions[0].filePath, "/kept.wav");
        if (c.clipboardReadsTheFile)
        {
            EXPECT_EQ (document.getClipboard()[0].filePath, "/kept.wav");
        }
        document.removeObserver (&observer);
    }
}

TEST (SampleMapDocument, AForgottenInstrumentStepIsNotRecordedWhenTheGestureEnds)
{
    SampleMapDocument document;
    document.beginGesture (SampleMapGesture::instrumentPanel);
    document.commit (sample_map_document_operations::setInstrumentVolume (document, -12));

    auto edit = document.beginEdit (false);
    edit.forgetPendingInstrumentStep();
    const auto change = edit.finish();
    EXPECT_EQ (change.aspects, (std::uint32_t) SampleMapChange::history);
    document.commit (change);

    document.endGesture (SampleMapGesture::instrumentPanel);
    EXPECT_FALSE (document.canUndo());
    EXPECT_EQ (document.getState().instrumentVolumeDb, -12);
}

//==============================================================================
// The check of what an edit declares.
TEST (SampleMapDocumentEditCheck, NamesEveryChangedAspectTheEditDidNotDeclare)
{
    using A = SampleMapChange::Aspect;
    SampleMapUndoState base;
    base.regions.add (region (40, 49, 1));
    base.regions.add (region (50, 59, 1));
    base.layers.add ({});
    base.selectedLayerId = 1;
    base.selectedLayerIds = { 1 };
    base.selectedRegionIndices = { 0 };
    base.primaryRegionIndex = 0;

    struct Case
    {
        const char* name;
        std::function<void (SampleMapUndoState&)> change;
        std::uint32_t declared;
        std::uint32_t expectedMissing;
    };
    const Case cases[] = {
        { "nothing changed, nothing declared", [] (SampleMapUndoState&) {}, A::none, A::none },
        { "a region value", [] (SampleMapUndoState& s)
          { s.regions.getReference (1).highNote = 60; },
          A::none, A::regionValues },
        { "a region value, declared", [] (SampleMapUndoState& s)
          { s.regions.getReference (1).highNote = 60; },
          A::regionValues, A::none },
        { "a region value under the set", [] (SampleMapUndoState& s)
          { s.regions.getReference (1).highNote = 60; },
          A::regionSet, A::none },
        { "a region added, values declared", [] (SampleMapUndoState& s)
          { s.regions.add (region (60, 61)); },
          A::regionValues, A::regionSet },
        { "a region moved to another layer", [] (SampleMapUndoState& s)
          { s.regions.getReference (0).layerId = 2; },
          A::regionValues, A::regionSet },
        { "a layer renamed", [] (SampleMapUndoState& s)
          { s.layers.getReference (0).name = "Pads"; },
          A::regionValues, A::layers },
        { "the shown layers", [] (SampleMapUndoState& s)
          { s.selectedLayerIds = {}; },
          A::selection, A::layers },
        { "the selection", [] (SampleMapUndoState& s)
          { s.selectedRegionIndices = { 1 }; },
          A::layers, A::selection },
        { "the primary region", [] (SampleMapUndoState& s)
          { s.primaryRegionIndex = 1; },
          A::none, A::selection },
        { "a stored layer selection, selection declared",
          [] (SampleMapUndoState& s)
          { s.layerSelections.add ({ 1, { 0 }, 0 }); },
          A::selection, A::none },
        { "a stored layer selection", [] (SampleMapUndoState& s)
          { s.layerSelections.add ({ 1, { 0 }, 0 }); },
          A::none, A::selection },
        { "the volume", [] (SampleMapUndoState& s)
          { s.instrumentVolumeDb = -6; },
          A::regionValues, A::instrument },
        { "the drums mode", [] (SampleMapUndoState& s)
          { s.drumsPercussionMode = true; },
          A::instrument, A::none },
        { "values and selection, values declared",
          [] (SampleMapUndoState& s)
          {
              s.regions.getReference (0).rootNote = 45;
              s.primaryRegionIndex = 1;
          },
          A::regionValues, A::selection },
    };

    for (const auto& c : cases)
    {
        auto after = base;
        c.change (after);
        EXPECT_EQ (SampleMapDocument::undeclaredAspects (base, after, c.declared), c.expectedMissing) << c.name;
    }

    // The clipboard, when both are given.
    const SampleMapRegionList empty, holding { region (40, 49) };
    EXPECT_EQ (SampleMapDocument::undeclaredAspects (base, base, A::none, &empty, &holding), (std::uint32_t) A::clipboard);
    EXPECT_EQ (SampleMapDocument::undeclaredAspects (base, base, A::clipboard, &empty, &holding), (std::uint32_t) A::none);
}

TEST (SampleMapDocumentEditCheck, FinishReportsAnEditThatChangedMoreThanItDeclared)
{
    std::vector<std::uint32_t> reported;
    SampleMapDocument::setEditChecks (true, [&] (std::uint32_t missing)
                                      { reported.push_back (missing); });

    SampleMapDocument document;
    sample_map_test::mutableState (document).regions.add (region (40, 49));
    {
        auto edit = document.beginEdit();
        edit.state().regions.getReference (0).lowNote = 41;
        edit.state().primaryRegionIndex = 0;
        edit.changed (SampleMapChange::regionValues);
        document.commit (edit.finish());
    }
    {
        auto edit = document.beginEdit (false);
        edit.clipboard().add (region (1, 2));
        edit.changed (SampleMapChange::clipboard);
        document.commit (edit.finish());
    }

    SampleMapDocument::setEditChecks (true, sample_map_test::failOnUndeclaredEdit);
    ASSERT_EQ (reported.size(), 1u);
    EXPECT_EQ (reported[0], (std::uint32_t) SampleMapChange::selection);
}

//==============================================================================
// Step numbers: what the owner keys to a step (a Replace that changed the project) and
// finds again when undo or redo move that step.

TEST (SampleMapDocumentStepNumbers, EachStepKeepsItsNumberWhileUndoAndRedoMoveIt)
{
    SampleMapDocument document;
    sample_map_test::mutableState (document).regions.add (region (40, 49));
    EXPECT_EQ (document.getNewestUndoStep(), 0u);
    EXPECT_FALSE (document.holdsStep (0));

    RecordingObserver observer;
    document.addObserver (&observer);
    setLowNote (document, 41);
    setLowNote (document, 42);
    setLowNote (document, 43);

    // Recorded steps are numbered 1, 2, 3 and each commit names the one it recorded.
    ASSERT_EQ (observer.changes.size(), 3u);
    for (std::uint64_t i = 0; i < 3; ++i)
    {
        EXPECT_TRUE (observer.changes[i].undoRecorded);
        EXPECT_EQ (observer.changes[i].historyStep, i + 1);
        EXPECT_EQ (observer.changes[i].historyMove, SampleMapChange::HistoryMove::none);
    }
    EXPECT_EQ (document.getNewestUndoStep(), 3u);

    // Undo, undo, redo: each move names its step and its way; the steps stay reachable.
    struct Move
    {
        bool undo;
        std::uint64_t step;
        int lowNote;
        std::uint64_t newestAfter;
    };
    for (const auto& m : { Move { true, 3, 42, 2 }, Move { true, 2, 41, 1 }, Move { false, 2, 42, 2 } })
    {
        observer.changes.clear();
        ASSERT_TRUE (m.undo ? document.undo() : document.redo());
        ASSERT_EQ (observer.changes.size(), 1u);
        EXPECT_EQ (observer.changes[0].historyMove, m.undo ? SampleMapChange::HistoryMove::undo : SampleMapChange::HistoryMove::redo);
        EXPECT_EQ (observer.changes[0].historyStep, m.step);
        EXPECT_EQ (document.getState().regions[0].lowNote, m.lowNote);
        EXPECT_EQ (document.getNewestUndoStep(), m.newestAfter);
        for (const std::uint64_t step : { 1u, 2u, 3u })
            EXPECT_TRUE (document.holdsStep (step)) << step;
    }

    // A new step empties the redo history: step 3 can't be reached any more, and its
    // number is never given again.
    observer.changes.clear();
    setLowNote (document, 50);
    ASSERT_EQ (observer.changes.size(), 1u);
    EXPECT_EQ (observer.changes[0].historyStep, 4u);
    EXPECT_FALSE (document.holdsStep (3));
    EXPECT_TRUE (document.holdsStep (2));
    EXPECT_EQ (document.getNewestUndoStep(), 4u);

    // An emptied history holds no step; numbering goes on.
    document.clearHistory();
    EXPECT_EQ (document.getNewestUndoStep(), 0u);
    for (const std::uint64_t step : { 1u, 2u, 4u })
        EXPECT_FALSE (document.holdsStep (step)) << step;
    setLowNote (document, 51);
    EXPECT_EQ (document.getNewestUndoStep(), 5u);
    document.removeObserver (&observer);
}

TEST (SampleMapDocumentStepNumbers, AFullHistoryForgetsTheOldestNumbers)
{
    SampleMapDocument document;
    sample_map_test::mutableState (document).regions.add (region (0, 10));
    for (int note = 1; note <= 105; ++note)
        setLowNote (document, note);

    // Steps 6..105 are kept; undoing all of them ends at step 6.
    for (const std::uint64_t step : { 1u, 5u })
        EXPECT_FALSE (document.holdsStep (step)) << step;
    for (const std::uint64_t step : { 6u, 105u })
        EXPECT_TRUE (document.holdsStep (step)) << step;

    RecordingObserver observer;
    document.addObserver (&observer);
    while (document.undo())
    {
    }
    ASSERT_EQ (observer.changes.size(), 100u);
    EXPECT_EQ (observer.changes.front().historyStep, 105u);
    EXPECT_EQ (observer.changes.back().historyStep, 6u);
    document.removeObserver (&observer);
}

namespace
{
// A canvas gesture that moves the first region away and back: it changed nothing.
void gestureAwayAndBack (SampleMapDocument& document)
{
    const int start = document.getState().regions[0].lowNote;
    document.beginGesture (SampleMapGesture::canvasEdit);
    for (const int note : { start + 5, start })
    {
        auto edit = document.beginGestureEdit (SampleMapGesture::canvasEdit);
        edit.state().regions.getReference (0).lowNote = note;
        edit.changed (SampleMapChange::regionValues);
        document.commit (edit.finish());
    }
}
} // namespace

TEST (SampleMapDocumentStepNumbers, AGestureTakenBackGivesTheDisplacedStepsTheirNumbers)
{
    // The redo step the gesture's step emptied comes back under its number.
    {
        DocumentWithHistory fixture; // steps 1, 2 done, step 3 undone
        auto& document = fixture.document;
        gestureAwayAndBack (document);
        EXPECT_FALSE (document.holdsStep (3)) << "emptied while the gesture's step is held";
        document.endGesture (SampleMapGesture::canvasEdit);

        EXPECT_EQ (document.getNewestUndoStep(), 2u);
        RecordingObserver observer;
        document.addObserver (&observer);
        ASSERT_TRUE (document.redo());
        ASSERT_EQ (observer.changes.size(), 1u);
        EXPECT_EQ (observer.changes[0].historyStep, 3u);
        document.removeObserver (&observer);
    }

    // On a full history the oldest step, pushed out by the gesture's, comes back too.
    {
        DocumentWithHistory fixture;
        auto& document = fixture.document;
        for (int note = 100; note < 198; ++note)
            setLowNote (document, note); // steps 4..101: 100 steps with 1 and 2
        ASSERT_EQ (document.getUndoStack().size(), 100);
        gestureAwayAndBack (document);
        EXPECT_FALSE (document.holdsStep (1)) << "pushed out while the gesture's step is held";
        document.endGesture (SampleMapGesture::canvasEdit);

        EXPECT_EQ (document.getNewestUndoStep(), 101u);
        EXPECT_TRUE (document.holdsStep (1));
        RecordingObserver observer;
        document.addObserver (&observer);
        while (document.undo())
        {
        }
        ASSERT_FALSE (observer.changes.empty());
        EXPECT_EQ (observer.changes.back().historyStep, 1u);
        document.removeObserver (&observer);
    }
}

//==============================================================================
// Emptying the history is an edit of the history the observers hear of; the map
// stays as it is.
TEST (SampleMapDocumentHistory, ClearingTheHistoryTellsTheObservers)
{
    DocumentWithHistory fixture;
    auto& document = fixture.document;
    ASSERT_TRUE (document.canUndo());
    ASSERT_TRUE (document.canRedo());
    const auto lowNote = document.getState().regions[0].lowNote;
    const auto editCount = document.getEditCount();
    const auto version = document.getMapVersion();
    RecordingObserver observer;
    document.addObserver (&observer);

    document.clearHistory();
    ASSERT_EQ (observer.changes.size(), 1u);
    const auto& change = observer.changes[0];
    EXPECT_EQ (change.aspects, (std::uint32_t) SampleMapChange::history);
    EXPECT_TRUE (change.historyCleared);
    EXPECT_EQ (change.historyMove, SampleMapChange::HistoryMove::none);
    EXPECT_FALSE (SampleMapDocument::isEditOfTheMap (change));
    EXPECT_FALSE (document.canUndo());
    EXPECT_FALSE (document.canRedo());
    EXPECT_EQ (document.getNewestUndoStep(), 0u);
    EXPECT_EQ (document.getState().regions[0].lowNote, lowNote);
    EXPECT_EQ (document.getEditCount(), editCount);
    EXPECT_EQ (document.getMapVersion(), version) << "the map is the same map";

    // An instrument gesture's pending step alone is history too; an empty history is
    // nothing to tell.
    document.beginGesture (SampleMapGesture::instrumentPanel);
    document.clearHistory();
    ASSERT_EQ (observer.changes.size(), 2u);
    EXPECT_TRUE (observer.changes[1].historyCleared);
    EXPECT_FALSE (document.getPendingInstrumentStep().has_value());
    document.clearHistory();
    EXPECT_EQ (observer.changes.size(), 2u);
    document.removeObserver (&observer);
}

// The map's version: every edit of the map gives one never given before; undo and
// redo give back the version of the map they lead to, and a gesture that leaves the
// map as it found it the version it started from. The selection has no part in it.
TEST (SampleMapDocumentMapVersion, EditsUndoRedoAndGesturesMoveTheVersionAsTheMapMoves)
{
    SampleMapDocument document;
    sample_map_test::mutableState (document).regions.add (region (40, 49));
    sample_map_test::mutableState (document).regions.add (region (50, 59));
    const auto v0 = document.getMapVersion();

    setLowNote (document, 41);
    const auto v1 = document.getMapVersion();
    setLowNote (document, 42);
    const auto v2 = document.getMapVersion();
    EXPECT_NE (v1, v0);
    EXPECT_NE (v2, v1);
    EXPECT_NE (v2, v0);

    // A selection is no edit of the map.
    document.commit (sample_map_document_operations::select (document, { 1 }, false));
    EXPECT_EQ (document.getMapVersion(), v2);

    ASSERT_TRUE (document.undo());
    EXPECT_EQ (document.getMapVersion(), v1);
    ASSERT_TRUE (document.undo());
    EXPECT_EQ (document.getMapVersion(), v0);
    ASSERT_TRUE (document.redo());
    EXPECT_EQ (document.getMapVersion(), v1);
    ASSERT_TRUE (document.redo());
    EXPECT_EQ (document.getMapVersion(), v2);

    // Edited back by hand: the same keys, another version (the map is not compared).
    setLowNote (document, 99);
    setLowNote (document, 42);
    const auto byHand = document.getMapVersion();
    EXPECT_NE (byHand, v2);
    for (const auto earlier : { v0, v1, v2 })
        EXPECT_NE (byHand, earlier);

    // A drag back to where it started leaves the version it started from.
    document.beginGesture (SampleMapGesture::canvasEdit);
    for (const int note : { 45, 47, 42 })
    {
        auto edit = document.beginGestureEdit (SampleMapGesture::canvasEdit);
        edit.state().regions.getReference (0).lowNote = note;
        edit.changed (SampleMapChange::regionValues);
        document.commit (edit.finish());
    }
    document.endGesture (SampleMapGesture::canvasEdit);
    EXPECT_EQ (document.getMapVersion(), byHand);

    // So does an instrument drag back to its start; one that ends elsewhere is a new
    // version that its undo takes back.
    const auto setVolume = [&document] (int db)
    {
        auto edit = document.beginEdit();
        edit.inGesture (SampleMapGesture::instrumentPanel);
        edit.state().instrumentVolumeDb = db;
        edit.changed (SampleMapChange::instrument);
        document.commit (edit.finish());
    };
    document.beginGesture (SampleMapGesture::instrumentPanel);
    setVolume (-6);
    setVolume (0);
    document.endGesture (SampleMapGesture::instrumentPanel);
    EXPECT_EQ (document.getMapVersion(), byHand);

    document.beginGesture (SampleMapGesture::instrumentPanel);
    setVolume (-9);
    document.endGesture (SampleMapGesture::instrumentPanel);
    EXPECT_NE (document.getMapVersion(), byHand);
    ASSERT_TRUE (document.undo());
    EXPECT_EQ (document.getMapVersion(), byHand);
    EXPECT_EQ (document.getState().instrumentVolumeDb, 0);
}

// A step whose regions are rewritten holds another map than the version it carried:
// it takes a version never given before, in either history and in an instrument
// gesture's pending step, so that undo and redo into it never give back a version a
// saved file stands for. A step the rewrite leaves alone keeps its version.
TEST (SampleMapDocumentMapVersion, AStepWhoseRegionsAreRewrittenTakesANewVersion)
{
    SampleMapDocument document;
    sample_map_test::mutableState (document).regions.add (region (40, 49));
    sample_map_test::mutableState (document).regions.getReference (0).filePath = "/other.wav";
    const auto v0 = document.getMapVersion();
    {
        auto edit = document.beginEdit();
        edit.state().regions.getReference (0).filePath = "/old.wav";
        edit.changed (SampleMapChange::regionValues);
        document.commit (edit.finish());
    }
    const auto v1 = document.getMapVersion();
    setLowNote (document, 41);
    const auto v2 = document.getMapVersion();
    setLowNote (document, 42);
    const auto v3 = document.getMapVersion();
    ASSERT_TRUE (document.undo());                             // live v2; the redo history holds v3
    document.beginGesture (SampleMapGesture::instrumentPanel); // pending: v2

    auto edit = document.beginEdit (false);
    edit.rewriteRegionsOutsideTheMap ([] (SampleMapRegion& r)
                                      {
                                          if (r.filePath != "/old.wav")
                                              return false;
                                          r.filePath = "/kept.wav";
                                          return true; });
    document.commit (edit.finish());

    const std::set<std::uint64_t> given { v0, v1, v2, v3 };
    std::set<std::uint64_t> rewritten;
    EXPECT_EQ (document.getMapVersion(), v2) << "the live map is not rewritten";
    ASSERT_EQ (document.getUndoStack().size(), 2);
    EXPECT_EQ (document.getUndoStack()[0].mapVersion, v0) << "a step without the file keeps its version";
    const auto undoVersion = document.getUndoStack()[1].mapVersion;
    ASSERT_EQ (document.getRedoStack().size(), 1);
    const auto redoVersion = document.getRedoStack()[0].mapVersion;
    ASSERT_TRUE (document.getPendingInstrumentStep().has_value());
    const auto pendingVersion = document.getPendingInstrumentStep()->mapVersion;
    for (const auto version : { undoVersion, redoVersion, pendingVersion })
    {
        EXPECT_EQ (given.count (version), 0u) << version;
        EXPECT_TRUE (rewritten.insert (version).second) << "each step a version of its own: " << version;
    }

    // Redo and undo give the rewritten versions back.
    ASSERT_TRUE (document.redo());
    EXPECT_EQ (document.getMapVersion(), redoVersion);
    ASSERT_TRUE (document.undo());
    EXPECT_EQ (document.getMapVersion(), v2);
    ASSERT_TRUE (document.undo());
    EXPECT_EQ (document.getMapVersion(), undoVersion);
    EXPECT_EQ (document.getState().regions[0].filePath, "/kept.wav");
    ASSERT_TRUE (document.undo());
    EXPECT_EQ (document.getMapVersion(), v0);
    ASSERT_TRUE (document.redo());
    ASSERT_TRUE (document.redo());
    EXPECT_EQ (document.getMapVersion(), v2);

    // A gesture's pending step, rewritten, is recorded under its new version.
    document.beginGesture (SampleMapGesture::instrumentPanel);
    auto again = document.beginEdit (false);
    again.rewriteRegionsOutsideTheMap ([] (SampleMapRegion& r)
                                       {
                                           if (r.filePath != "/old.wav")
                                               return false;
                                           r.filePath = "/kept.wav";
                                           return true; });
    document.commit (again.finish());
    const auto gestureStart = document.getPendingInstrumentStep()->mapVersion;
    EXPECT_NE (gestureStart, v2);
    document.commit (sample_map_document_operations::setInstrumentVolume (document, -12));
    document.endGesture (SampleMapGesture::instrumentPanel);
    ASSERT_TRUE (document.undo());
    EXPECT_EQ (document.getMapVersion(), gestureStart);
    EXPECT_EQ (document.getState().regions[0].filePath, "/kept.wav");
}

// Every stored step carries its number and the version of the map it holds, in both
// histories.
TEST (SampleMapDocumentMapVersion, TheStoredStepsCarryTheirNumbersAndVersions)
{
    SampleMapDocument document;
    sample_map_test::mutableState (document).regions.add (region (40, 49));
    const auto v0 = document.getMapVersion();
    setLowNote (document, 41);
    const auto v1 = document.getMapVersion();
    setLowNote (document, 42);

    ASSERT_EQ (document.getUndoStack().size(), 2);
    EXPECT_EQ (document.getUndoStack()[0].historyStep, 1u);
    EXPECT_EQ (document.getUndoStack()[0].mapVersion, v0);
    EXPECT_EQ (document.getUndoStack()[1].historyStep, 2u);
    EXPECT_EQ (document.getUndoStack()[1].mapVersion, v1);

    ASSERT_TRUE (document.undo());
    ASSERT_EQ (document.getRedoStack().size(), 1);
    EXPECT_EQ (document.getRedoStack()[0].historyStep, 2u);
    EXPECT_NE (document.getRedoStack()[0].mapVersion, v1);
    EXPECT_EQ (document.getState().historyStep, 0u) << "the live state is no stored step";
}
