#include "document/SampleMapDocument.h"
#include "document/SampleMapDocumentOperations.h"
#include "support/SampleMapDocumentTestAccess.h"

#include <gtest/gtest.h>

#include <vector>

// The size limit held in the document's one commit: a change that grows the map past it
// is put back before anyone hears of it, with the limit's sentence; whatever the
// command was, it cannot go around it.

namespace
{
SampleMapRegion region (int note, int layerId = 1)
{
    SampleMapRegion r;
    r.lowNote = r.highNote = r.rootNote = note;
    r.layerId = layerId;
    return r;
}

struct RecordingObserver : SampleMapDocument::Observer
{
    std::vector<SampleMapChange> changes;
    void sampleMapDocumentChanged (const SampleMapChange& change) override { changes.push_back (change); }
};

// At most `most` regions; a change that leaves fewer than it found is let through.
struct RegionLimit
{
    int most = 0;
    juce::StringArray shown;

    void install (SampleMapDocument& document)
    {
        SampleMapDocument::SizeLimit limit;
        limit.refusal = [this] (const SampleMapUndoState& before, const SampleMapUndoState& after, const SampleMapChange&)
        {
            return after.regions.size() > most && after.regions.size() > before.regions.size() ? juce::String ("Too many.")
                                                                                               : juce::String();
        };
        limit.refused = [this] (const juce::String& sentence)
        { shown.add (sentence); };
        document.setSizeLimit (std::move (limit));
    }
};
} // namespace

TEST (SampleMapDocumentSizeLimit, AChangePastTheLimitIsPutBackUnrecordedAndUntold)
{
    SampleMapDocument document;
    auto& live = sample_map_test::mutableState (document);
    live.regions = { region (40), region (41), region (42) };
    const int layer = live.selectedLayerId;
    for (auto& r : live.regions)
        r.layerId = layer;
    live.selectedRegionIndices = { 0, 1 };
    live.primaryRegionIndex = 1;

    RegionLimit limit { 4, {} };
    limit.install (document);
    RecordingObserver observer;
    document.addObserver (&observer);

    // Copy two, paste them: five regions, one past the limit.
    document.commit (sample_map_document_operations::copyRegions (document, { 0, 1 }));
    observer.changes.clear();
    const auto before = document.getState();
    const auto version = document.getMapVersion();
    const auto edits = document.getEditCount();

    EXPECT_FALSE (document.commit (sample_map_document_operations::pasteRegions (document)));
    EXPECT_EQ (limit.shown, juce::StringArray ("Too many."));
    EXPECT_TRUE (observer.changes.empty());
    EXPECT_FALSE (document.canUndo());
    EXPECT_EQ (document.getMapVersion(), version);
    EXPECT_EQ (document.getEditCount(), edits);
    EXPECT_TRUE (SampleMapDocument::undeclaredAspects (before, document.getState(), SampleMapChange::none) == SampleMapChange::none);
    EXPECT_EQ (document.getState().regions.size(), 3);
    EXPECT_EQ (document.getState().selectedRegionIndices, juce::Array<int> ({ 0, 1 }));

    // A copy of one more still fits: four regions, one step, told once.
    document.commit (sample_map_document_operations::copyRegions (document, { 2 }));
    observer.changes.clear();
    EXPECT_TRUE (document.commit (sample_map_document_operations::pasteRegions (document)));
    EXPECT_EQ (document.getState().regions.size(), 4);
    EXPECT_EQ (observer.changes.size(), 1u);
    EXPECT_TRUE (document.canUndo());
    EXPECT_EQ (limit.shown.size(), 1);
}

TEST (SampleMapDocumentSizeLimit, AChangeThatGrowsNothingPassesAMapAlreadyPastTheLimit)
{
    SampleMapDocument document;
    auto& live = sample_map_test::mutableState (document);
    const int layer = live.selectedLayerId;
    live.regions = { region (40, layer), region (41, layer), region (42, layer) };

    // The limit fell below the map (the project around it grew): a deletion and an
    // edit of values are made, another region is not.
    RegionLimit limit { 1, {} };
    limit.install (document);

    document.commit (sample_map_document_operations::select (document, { 0 }, false));
    EXPECT_TRUE (document.commit (sample_map_document_operations::deleteSelectedRegions (document)));
    EXPECT_EQ (document.getState().regions.size(), 2);

    auto edit = document.beginEdit();
    edit.state().regions.getReference (0).lowNote = 30;
    edit.changed (SampleMapChange::regionValues);
    EXPECT_TRUE (document.commit (edit.finish()));
    EXPECT_EQ (document.getState().regions[0].lowNote, 30);

    document.commit (sample_map_document_operations::copyRegions (document, { 0 }));
    EXPECT_FALSE (document.commit (sample_map_document_operations::pasteRegions (document)));
    EXPECT_EQ (document.getState().regions.size(), 2);
    EXPECT_EQ (limit.shown, juce::StringArray ("Too many."));
    EXPECT_EQ (document.getUndoStack().size(), 2);
}
