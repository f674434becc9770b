#include "document/SampleMapDocument.h"
#include "model/SampleMapRegionList.h"
#include "project/CorvaneProjectDocument.h"
#include "support/SampleMapDocumentTestAccess.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <unordered_set>

// What the undo history of a map at the region limit holds of its own: the regions an
// edit changed (with the run they lie in), not another copy of the whole map a step.

namespace
{
// The bytes the region records of every state the document keeps (the live map, both
// histories, an instrument gesture's pending step) take, each run counted once however
// many states share it; and those of the live map alone.
struct HeldRegionBytes
{
    std::uint64_t all = 0;
    std::uint64_t live = 0;
};

HeldRegionBytes heldRegionBytes (const SampleMapDocument& document)
{
    std::unordered_set<const void*> counted;
    HeldRegionBytes bytes;
    const auto count = [&counted] (const SampleMapRegionList& regions)
    {
        std::uint64_t added = 0;
        // Each state also holds its own table of runs.
        added += static_cast<std::uint64_t> (regions.getNumChunks()) * 32u;
        for (int k = 0; k < regions.getNumChunks(); ++k)
            if (counted.insert (regions.getChunkIdentity (k)).second)
                added += static_cast<std::uint64_t> (regions.getChunkSize (k)) * sizeof (SampleMapRegion);
        return added;
    };
    bytes.live = count (document.getState().regions);
    bytes.all = bytes.live;
    for (const auto* stack : { &document.getUndoStack(), &document.getRedoStack() })
        for (const auto& step : *stack)
            bytes.all += count (step.regions);
    if (document.getPendingInstrumentStep().has_value())
        bytes.all += count (document.getPendingInstrumentStep()->regions);
    return bytes;
}
} // namespace

TEST (SampleMapDocumentHistoryMemory, AHundredOneRegionEditsOfTheLargestMapHoldWhatTheyChanged)
{
    constexpr int numRegions = CorvaneProjectDocument::Limits::maximumRegions;
    constexpr int edits = 100;

    SampleMapDocument document;
    auto& live = sample_map_test::mutableState (document);
    for (int i = 0; i < numRegions; ++i)
    {
        SampleMapRegion r;
        r.lowNote = r.highNote = r.rootNote = 21 + i % 88;
        r.lowVelocity = (i % 4) * 32;
        r.highVelocity = r.lowVelocity + 31;
        r.layerId = live.selectedLayerId;
        live.regions.add (r);
    }
    const auto mapBytes = heldRegionBytes (document).live;

    // Each edit another region, spread over the map.
    for (int i = 0; i < edits; ++i)
    {
        const int index = static_cast<int> ((static_cast<long long> (i) * 7919) % numRegions);
        auto edit = document.beginEdit();
        edit.state().regions.getReference (index).volume = -1 - i;
        edit.changed (SampleMapChange::regionValues);
        ASSERT_TRUE (document.commit (edit.finish()));
    }
    ASSERT_EQ (document.getUndoStack().size(), sample_map_limits::maxUndoHistory);

    const auto held = heldRegionBytes (document);
    const auto historyBytes = held.all - held.live;
    // One run and a table of runs a step: about 140 KB, where a copy of the map would
    // be about 140 MB.
    EXPECT_LT (historyBytes, static_cast<std::uint64_t> (edits) * 1024u * 1024u)
        << "the history holds " << historyBytes / (1024 * 1024) << " MB beside a map of " << mapBytes / (1024 * 1024) << " MB";
    EXPECT_LT (held.all, 2u * mapBytes);

    // An instrument gesture (the volume slider dragged) holds the instrument and shares
    // every region with the map.
    const auto copiesBefore = SampleMapRegionList::getChunkCopyCount();
    document.beginGesture (SampleMapGesture::instrumentPanel);
    for (int db : { -3, -4, -5 })
    {
        auto instrument = document.beginGestureEdit (SampleMapGesture::instrumentPanel);
        instrument.state().instrumentVolumeDb = db;
        instrument.changed (SampleMapChange::instrument);
        ASSERT_TRUE (document.commit (instrument.finish()));
    }
    document.endGesture (SampleMapGesture::instrumentPanel);
    EXPECT_EQ (document.getUndoStack().getLast().instrumentVolumeDb, SampleMapUndoState().instrumentVolumeDb);
    EXPECT_EQ (SampleMapRegionList::getChunkCopyCount(), copiesBefore);
    EXPECT_LT (heldRegionBytes (document).all - held.live, static_cast<std::uint64_t> (edits) * 1024u * 1024u);
    ASSERT_TRUE (document.undo());

    // Undoing every step gives back the map as the oldest step holds it (the gesture's
    // step pushed out the first edit's), and redo the edits.
    while (document.undo())
        ;
    const auto& regions = document.getState().regions;
    for (int i = 0; i < edits; ++i)
    {
        const int index = static_cast<int> ((static_cast<long long> (i) * 7919) % numRegions);
        ASSERT_EQ (regions.getReference (index).volume, i == 0 ? -1 : SampleMapRegion().volume) << "edit " << i;
    }
    while (document.redo())
        ;
    EXPECT_EQ (document.getState().regions.getReference ((99LL * 7919) % numRegions).volume, -100);
}
