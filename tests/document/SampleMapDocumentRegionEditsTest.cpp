/*
 * Checks edits of region values and layer settings made by passing a function that alters the
 * value in place. Most tests start from a document that has both undo and redo steps, commit the
 * change an edit returns, and compare history depth and observer record with what they were. A
 * real edit adds a step and clears the redo history, while one without effect must leave no mark.
 * The comparison that tells such values apart is checked on its own first.
 */
#include "document/SampleMapDocumentRegionEdits.h"

#include <gtest/gtest.h>

#include <functional>
#include <vector>

// Edits of region values and of one layer through the document: one commit is one
// undo step, an edit that leaves every value as it was is no step at all (both
// histories kept), and a gesture of several edits is one step.

namespace
{
namespace edits = sample_map_region_edits;

// Leaves everything but name, keys and root at the defaults, so two calls with the same keys give
// equal regions.
SampleMapRegion region (int lowNote, int highNote)
{
    SampleMapRegion r;
    r.name = "r" + juce::String (lowNote);
    r.lowNote = lowNote;
    r.highNote = highNote;
    r.rootNote = lowNote;
    return r;
}

// Records what the document tells, so an empty vector means that nobody was told.
struct RecordingObserver : SampleMapDocument::Observer
{
    std::vector<SampleMapChange> changes;
    void sampleMapDocumentChanged (const SampleMapChange& change) override { changes.push_back (change); }
};

// Three regions, two steps in the undo history and one in the redo history, so that
// a check that the histories are kept can fail.
struct DocumentWithHistory
{
    SampleMapDocument document;
    RecordingObserver observer;

    DocumentWithHistory()
    {
        // Written to the state directly, so the regions are in place without an undo step of their
        // own.
        document.getMutableState().regions.addArray ({ region (36, 47), region (48, 59), region (60, 71) });
        // The three volumes differ from one another and from the default, so each commit is a real
        // step. The undo after the loop moves one of them to the redo side, leaving two and one,
        // with a live volume of -2.
        for (const int volume : { -1, -2, -3 })
            document.commit (edits::editRegions (document, { 0 }, [volume] (SampleMapRegion& r)
                                                 { r.volume = volume; }));
        EXPECT_TRUE (document.undo());
        // Attached once the history is built, so the steps above are not in its record.
        document.addObserver (&observer);
    }

    int undoDepth() const { return document.getUndoStack().size(); }
    int redoDepth() const { return document.getRedoStack().size(); }
    // Reads the live state at the time of the call, so the same expression shows the restored
    // value after an undo.
    const SampleMapRegion& at (int i) const { return document.getState().regions.getReference (i); }
};
} // namespace

TEST (SampleMapDocumentRegionEdits, SameRegionValuesSeesEveryKindOfField)
{
    // Pairs an edit of one kind of field with the name printed when the comparison overlooks it.
    struct Case
    {
        const char* name;
        std::function<void (SampleMapRegion&)> edit;
    };
    const Case cases[] = {
        { "name", [] (SampleMapRegion& r)
          { r.name = "other"; } },
        { "key", [] (SampleMapRegion& r)
          { r.highNote = 50; } },
        { "pitch correction", [] (SampleMapRegion& r)
          { r.pitchCorrectionEnabled = true; } },
        { "normalise gain", [] (SampleMapRegion& r)
          { r.normalizeGainDb = 0.5f; } },
        { "channel", [] (SampleMapRegion& r)
          { r.channelModeId = 3; } },
        { "edited points", [] (SampleMapRegion& r)
          { r.clipPointsOverride = WaveformClipPoints { 0, 99, 10, 20, 0, 0, 0 }; } },
        { "split markers", [] (SampleMapRegion& r)
          { r.pendingSplitMarkers.add (12); } },
        { "audio", [] (SampleMapRegion& r)
          { r.sampleData = std::make_shared<SampleMapSampleData>(); } },
        { "source", [] (SampleMapRegion& r)
          { r.source.sourceId = "x"; } },
    };

    const auto base = region (40, 49);
    // Two regions built separately are equal, so the comparison goes by value and not by identity.
    EXPECT_TRUE (edits::sameRegionValues (base, region (40, 49)));
    for (const auto& c : cases)
    {
        // A fresh copy for each case keeps the edits from adding up, so a difference can come from
        // that one field alone.
        auto other = base;
        c.edit (other);
        EXPECT_FALSE (edits::sameRegionValues (base, other)) << c.name;
    }

    // The same audio object is the same audio.
    auto a = base, b = base;
    // Both regions point to one object here, whereas the audio case above sets an object against
    // none.
    a.sampleData = b.sampleData = std::make_shared<SampleMapSampleData>();
    EXPECT_TRUE (edits::sameRegionValues (a, b));
}

TEST (SampleMapDocumentRegionEdits, AnEditIsOneStepThatUndoTakesBack)
{
    DocumentWithHistory d;
    const int depth = d.undoDepth();

    // Index 1 is listed twice and 9 is out of range. The repeat makes no second step and the bad
    // index does not stop the valid ones.
    d.document.commit (edits::editRegions (d.document, { 1, 2, 1, 9 }, [] (SampleMapRegion& r)
                                           { r.pan = 25; }));

    EXPECT_EQ (d.at (1).pan, 25);
    EXPECT_EQ (d.at (2).pan, 25);
    EXPECT_EQ (d.at (0).pan, 0); // not listed
    EXPECT_EQ (d.undoDepth(), depth + 1);
    // The fixture left one redo step; a real edit drops it, since it no longer follows from the
    // current state.
    EXPECT_EQ (d.redoDepth(), 0);
    ASSERT_EQ (d.observer.changes.size(), 1u);
    EXPECT_EQ (d.observer.changes[0].aspects, (std::uint32_t) SampleMapChange::regionValues);
    EXPECT_TRUE (d.observer.changes[0].undoRecorded);

    ASSERT_TRUE (d.document.undo());
    EXPECT_EQ (d.at (1).pan, 0);
    EXPECT_EQ (d.at (2).pan, 0);
}

TEST (SampleMapDocumentRegionEdits, EditsThatChangeNothingLeaveBothHistoriesAndTellNobody)
{
    // The function returns the change without committing it, so the loop can check it first and
    // commit it afterwards.
    struct Case
    {
        const char* name;
        std::function<SampleMapChange (SampleMapDocument&)> run;
    };
    // The regions have indices 0 to 2, so -1 and 3 lie just outside. Region 1 already starts at
    // key 48, the first layer's tilt is already 0, and a list of one region cannot replace the
    // values of three.
    const Case cases[] = {
        { "value already held", [] (SampleMapDocument& d)
          { return edits::editRegions (d, { 1 }, [] (SampleMapRegion& r)
                                       { r.lowNote = 48; }); } },
        { "no valid index", [] (SampleMapDocument& d)
          { return edits::editRegions (d, { -1, 3 }, [] (SampleMapRegion& r)
                                       { r.pan = 9; }); } },
        { "empty list", [] (SampleMapDocument& d)
          { return edits::editRegions (d, {}, [] (SampleMapRegion& r)
                                       { r.pan = 9; }); } },
        { "same regions", [] (SampleMapDocument& d)
          { return edits::replaceRegionValues (d, d.getState().regions); } },
        { "other count", [] (SampleMapDocument& d)
          { return edits::replaceRegionValues (d, { region (1, 2) }); } },
        { "layer value already held", [] (SampleMapDocument& d)
          { return edits::editLayer (d, 0, [] (SampleMapLayerState& l)
                                     { l.tiltDb = 0; }); } },
        { "no such layer", [] (SampleMapDocument& d)
          { return edits::editLayer (d, 4, [] (SampleMapLayerState& l)
                                     { l.tiltDb = 6; }); } },
    };

    for (const auto& c : cases)
    {
        // Built anew for each case, so one that did leave a mark could not affect the next.
        DocumentWithHistory d;
        const auto undoBefore = d.undoDepth();
        const auto editsBefore = d.document.getEditCount();
        auto change = c.run (d.document);
        EXPECT_TRUE (change.empty()) << c.name;
        // Committed even though it is empty, because commit must ignore such a change as well: a
        // step or a notification made here would show in the checks below.
        d.document.commit (std::move (change));
        EXPECT_EQ (d.undoDepth(), undoBefore) << c.name;
        EXPECT_EQ (d.redoDepth(), 1) << c.name;
        EXPECT_EQ (d.document.getEditCount(), editsBefore) << c.name;
        EXPECT_TRUE (d.observer.changes.empty()) << c.name;
    }
}

TEST (SampleMapDocumentRegionEdits, ReplacingValuesWritesOnlyTheRegionsThatDiffer)
{
    DocumentWithHistory d;
    // A copy of the region list, so writing to it leaves the live map as it is until the
    // replacement is committed.
    auto edited = d.document.getState().regions;
    edited.getReference (2).clipPointsOverride = WaveformClipPoints { 0, 999, 100, 199, 0, 0, 0 };
    // A region changed meanwhile in the live map keeps its live values when the edit
    // leaves it as it was read.
    d.document.getMutableState().regions.getReference (1).name = "renamed meanwhile";
    // Gives the copy the same name as the live region, so region 1 counts as equal and region 2 is
    // the one left to write.
    edited.getReference (1).name = "renamed meanwhile";

    d.document.commit (edits::replaceRegionValues (d.document, edited));
    EXPECT_EQ (d.at (2).clipPointsOverride->loopEnd, 199);
    EXPECT_EQ (d.at (1).name, "renamed meanwhile");
    ASSERT_EQ (d.observer.changes.size(), 1u);
    EXPECT_TRUE (d.observer.changes[0].has (SampleMapChange::regionValues));
    // The replacement is a real edit, so the fixture's redo step is gone.
    EXPECT_EQ (d.redoDepth(), 0);
}

TEST (SampleMapDocumentRegionEdits, AGestureOfSeveralEditsIsOneStepAndTheNextGestureAnother)
{
    // Both kinds of gesture must follow the same rules, so the whole sequence runs for each on a
    // new document.
    for (const auto gesture : { SampleMapGesture::regionProperty, SampleMapGesture::waveformClip })
    {
        DocumentWithHistory d;
        const int depth = d.undoDepth();

        d.document.beginGesture (gesture);
        // The first edit changes nothing: the step waits for the first real change.
        d.document.commit (edits::editRegions (
            d.document, { 0 }, [] (SampleMapRegion& r)
            { r.lowNote = 36; },
            gesture));
        // Region 0 already starts at key 36, so the open gesture has cost neither history anything
        // yet.
        EXPECT_EQ (d.undoDepth(), depth);
        EXPECT_EQ (d.redoDepth(), 1);
        for (const int note : { 37, 38, 39 })
            d.document.commit (edits::editRegions (
                d.document, { 0 }, [note] (SampleMapRegion& r)
                { r.lowNote = note; },
                gesture));
        d.document.endGesture (gesture);

        EXPECT_EQ (d.undoDepth(), depth + 1);
        // Keys 37, 38 and 39 were told one by one although they share a step; the edit without
        // effect was not told.
        EXPECT_EQ (d.observer.changes.size(), 3u);
        // The step holds key 36, the value before the first real change of the gesture.
        EXPECT_EQ (d.document.getUndoStack().getLast().regions[0].lowNote, 36);

        // The same kind of gesture begun again opens a step of its own and does not join the one
        // that ended.
        d.document.beginGesture (gesture);
        d.document.commit (edits::editLayer (
            d.document, 0, [] (SampleMapLayerState& l)
            { l.tiltDb = 6; },
            gesture));
        d.document.endGesture (gesture);
        EXPECT_EQ (d.undoDepth(), depth + 2);
        EXPECT_TRUE (d.observer.changes.back().has (SampleMapChange::layers));

        ASSERT_TRUE (d.document.undo());
        EXPECT_EQ (d.document.getState().layers[0].tiltDb, 0);
        // The first undo took back the layer's tilt; this one takes back all three key edits at
        // once, from 39 to 36.
        ASSERT_TRUE (d.document.undo());
        EXPECT_EQ (d.at (0).lowNote, 36);
    }
}
