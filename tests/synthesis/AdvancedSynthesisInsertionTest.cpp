// Generated samples landing in the map through the document, as the page does it: one
// undo step that restores the map exactly, one-key regions beside a narrowed source,
// the selection on the new regions, and refusals that leave the map untouched.

#include "document/SampleMapDocument.h"
#include "model/SampleMapRegionList.h"
#include "model/SampleMapSourceHelpers.h"
#include "synthesis/CorvaneAdvancedSynthesisInsertion.h"
#include "support/SampleMapDocumentTestAccess.h"

#include <gtest/gtest.h>

namespace
{
namespace synthesis = corvane::advanced_synthesis;

// Every value of the map a user could see, as text: two maps with equal text are equal.
juce::String describe (const SampleMapUndoState& s)
{
    // Regions are written in list order, so a changed order makes the text differ even when the
    // regions are the same. A field takes part in the before and after comparisons only if it is
    // written here.
    juce::String text;
    for (const auto& r : s.regions)
        text << r.filePath << "|" << r.name << "|" << r.layerId << "|" << r.lowNote << "-" << r.highNote << "|" << r.lowVelocity
             << "-" << r.highVelocity << "|" << r.rootNote << "|" << r.volume << "|" << r.pan << "|" << r.crossfadeCurveId << "|"
             << r.crossfadeHiCutStartHz << "|" << r.loopModeId << "|" << r.channelModeId << "|" << r.sampleRate << "|"
             << sample_map_source_helpers::makeDescriptorKey (r.source) << "\n";
    for (const auto& l : s.layers)
        text << "layer " << l.id << " " << l.name << "\n";
    text << "selected layer " << s.selectedLayerId << " layers";
    for (auto id : s.selectedLayerIds)
        text << " " << id;
    // Selected regions are positions in the list, so they only mean the same thing as long as the
    // order above is the same too.
    text << " regions";
    for (auto i : s.selectedRegionIndices)
        text << " " << i;
    text << " primary " << s.primaryRegionIndex;
    return text;
}

// The velocities, volume, pan and crossfade values are set to telling numbers that the first test
// expects again on each new region. Change one here and the checks there must follow. The path is
// only text; no file is made.
SampleMapRegion region (const juce::String& name, int layer, int low, int high, int root)
{
    SampleMapRegion r;
    r.filePath = "/samples/" + name + ".wav";
    r.name = name;
    r.layerId = layer;
    r.lowNote = low;
    r.highNote = high;
    r.rootNote = root;
    r.lowVelocity = 20;
    r.highVelocity = 100;
    r.volume = -3;
    r.pan = 12;
    r.crossfadeCurveId = 3;
    r.crossfadeHiCutStartHz = 9000;
    return r;
}

// Stands for one finished target of a job without rendering anything. The target key is the root
// plus the offset, so root 60 and offset 2 give 62.
synthesis::GeneratedSample generated (const juce::String& stem, int root, int offset, int channels = 2)
{
    synthesis::GeneratedSample g;
    g.semitoneOffset = offset;
    g.targetNote = root + offset;
    g.info.file = juce::File ("/cache/Advanced Synthesis/" + stem + "_" + juce::String (offset) + ".wav");
    // Only upward offsets need a written plus; a negative number brings its own minus, which gives
    // "Pad +1" and "Pad -1".
    g.info.fileName = stem + (offset > 0 ? " +" : " ") + juce::String (offset);
    g.info.numChannels = channels;
    g.info.sampleRate = 48000;
    g.info.source.kind = 5;
    g.info.source.semitoneOffset = offset;
    // The clip points carry a loop and a crossfade so that the first test can see insertion drop
    // them, while the closing 7 has to arrive as the fade-out length.
    g.info.clipPoints = WaveformClipPoints { 0, 999, 100, 800, 50, 5, 7 };
    return g;
}

SampleMapLayerState layer (int id)
{
    SampleMapLayerState l;
    l.id = id;
    l.name = "Layer " + juce::String (id);
    return l;
}

// The document's live state after one completion, committed as the page commits it.
bool land (SampleMapDocument& document, const std::function<synthesis::InsertionOutcome (SampleMapUndoState&)>& insert,
           juce::String& message)
{
    // The insertion works on the edit's state, not on the document's, so returning before commit
    // leaves the document and its undo steps alone.
    auto edit = document.beginEdit();
    const auto outcome = insert (edit.state());
    // Taken before the check below, since a refusal is just the case in which the caller wants the
    // sentence.
    message = outcome.message;
    if (! outcome.changed)
        return false;
    // The kinds of change are declared before finish() closes the edit, and the commit is what
    // makes the undo step.
    edit.changed (SampleMapChange::regionSet | SampleMapChange::regionValues | SampleMapChange::selection | SampleMapChange::layers);
    document.commit (edit.finish());
    return true;
}
} // namespace

TEST (AdvancedSynthesisInsertion, NeighboursLandAsOneUndoStepThatRestoresTheMapExactly)
{
    SampleMapDocument document;
    // The map is filled directly instead of through an edit, so the single undo further down has
    // to lead back to this filled map.
    auto& state = sample_map_test::mutableState (document);
    state.layers = { layer (1), layer (2) };
    state.regions.add (region ("Other", 2, 40, 45, 42));
    // Its range is wider than its root key, 58 to 63 around 60, so that narrowing to one key
    // shows.
    state.regions.add (region ("Pad", 1, 58, 63, 60));
    state.selectedLayerId = 1;
    state.selectedLayerIds = { 1 };
    state.selectedRegionIndices = { 1 };
    state.primaryRegionIndex = 1;
    const auto before = describe (state);
    // A copy, because the insertion narrows this region and sorts the list, after which position 1
    // holds another region.
    const auto source = state.regions[1];

    synthesis::Result result;
    // The last one has a single channel, to tell the channel mode of a mono result from that of a
    // stereo one.
    result.generated.add (generated ("Pad", 60, -1), generated ("Pad", 60, 1), generated ("Pad", 60, 2, 1));
    juce::String message;
    // The arguments after the result are the source's position in the list, the source as it was
    // when the job began, and the id of the layer to land in.
    ASSERT_TRUE (land (
        document, [&] (SampleMapUndoState& s)
        { return synthesis::insertResult (s, result, 1, source, 1); },
        message));

    const auto& after = document.getState();
    // The checks below index the list up to 4, so a wrong count has to end the test here.
    ASSERT_EQ (after.regions.size(), 5);
    // Sorted by low key: Other (40), Pad -1 (59), Pad (60), Pad +1 (61), Pad +2 (62).
    const juce::StringArray order { "Other", "Pad -1", "Pad", "Pad +1", "Pad +2" };
    for (int i = 0; i < 5; ++i)
        EXPECT_EQ (after.regions[i].name, order[i]);
    const auto& narrowed = after.regions.getReference (2);
    EXPECT_EQ (narrowed.lowNote, 60);
    EXPECT_EQ (narrowed.highNote, 60);
    EXPECT_EQ (narrowed.lowVelocity, 20) << "only the keys narrow";
    // The new regions; position 0 is the bystander in layer 2 and position 2 the source. They take
    // velocity, volume, pan and crossfade from the source, but their single key from the target
    // note.
    for (const int i : { 1, 3, 4 })
    {
        const auto& r = after.regions.getReference (i);
        EXPECT_EQ (r.lowNote, r.highNote);
        EXPECT_EQ (r.rootNote, r.lowNote);
        EXPECT_EQ (r.layerId, 1);
        EXPECT_EQ (r.lowVelocity, 20);
        EXPECT_EQ (r.highVelocity, 100);
        EXPECT_EQ (r.volume, -3);
        EXPECT_EQ (r.pan, 12);
        EXPECT_EQ (r.crossfadeCurveId, 3);
        EXPECT_EQ (r.crossfadeHiCutStartHz, 9000);
        EXPECT_EQ (r.loopModeId, 1);
        EXPECT_EQ (r.source.kind, 5);
        EXPECT_TRUE (r.cameFromMetadata);
        // Stops the test when there are no clip points, as the next lines read through the
        // optional.
        ASSERT_TRUE (r.sourceClipPoints.has_value());
        // The loop from the generated sample is not taken over: its start becomes -1 and its
        // crossfade 0, although the sample came with both.
        EXPECT_EQ (r.sourceClipPoints->loopStart, -1);
        EXPECT_EQ (r.sourceClipPoints->crossfadeLength, 0);
        EXPECT_EQ (r.sourceClipPoints->fadeOutLength, 7);
    }
    EXPECT_EQ (after.regions[4].channelModeId, 4) << "a mono result plays its one channel";
    EXPECT_EQ (after.regions[3].channelModeId, 1);
    // Positions after sorting. Selecting before the sort would point at the wrong regions, since
    // Pad -1 lands ahead of its source.
    EXPECT_EQ (after.selectedRegionIndices, juce::Array<int> ({ 1, 3, 4 }));
    EXPECT_EQ (after.primaryRegionIndex, 4) << "the new region at key 62";
    EXPECT_EQ (after.selectedLayerId, 1);

    ASSERT_TRUE (document.undo());
    EXPECT_EQ (describe (document.getState()), before) << "one undo step restores the map";
    // Redo has to bring back the source and all three neighbours in one step as well.
    ASSERT_TRUE (document.redo());
    EXPECT_EQ (document.getState().regions.size(), 5);
}

TEST (AdvancedSynthesisInsertion, RefusalsAndEmptyResultsLeaveTheMapAsItWas)
{
    SampleMapDocument document;
    auto& state = sample_map_test::mutableState (document);
    // Layer 3 is the only one, so the request for layer 9 further down names a layer that doesn't
    // exist.
    state.layers = { layer (3) };
    state.regions.add (region ("Pad", 3, 60, 60, 60));
    const auto before = describe (state);
    const auto source = state.regions[0];
    // Counted before the first attempt and compared at the very end, after the one successful
    // insertion has been undone.
    const auto undoSteps = document.getUndoStack().size();

    struct Case
    {
        const char* what;
        synthesis::Result result;
        juce::String message;
    };
    synthesis::Result failed;
    failed.error = "Couldn't open the rendered source audio.";
    // Holds a finished sample, yet nothing may land: a cancel outweighs what was made, and it
    // gives no message because the user asked for it.
    synthesis::Result cancelled;
    cancelled.cancelled = true;
    cancelled.generated.add (generated ("Pad", 60, 1));
    for (const auto& c : std::vector<Case> { { "an error and nothing made", failed, failed.error },
                                             { "nothing made, no error", {}, "Advanced Synthesis didn't create any new samples." },
                                             { "cancelled with a file written", cancelled, {} } })
    {
        juce::String message;
        EXPECT_FALSE (land (
            document, [&] (SampleMapUndoState& s)
            { return synthesis::insertResult (s, c.result, 0, source, 3); },
            message))
            << c.what;
        EXPECT_EQ (message, c.message) << c.what;
        EXPECT_EQ (describe (document.getState()), before) << c.what;
    }

    // The source's layer is gone: the first layer takes the samples; no layer at all refuses.
    synthesis::Result made;
    made.generated.add (generated ("Pad", 60, 1));
    // Samples decide over the error: with at least one made, they land and the message stays
    // empty.
    made.error = "An error that comes with samples is not shown.";
    juce::String message;
    ASSERT_TRUE (land (
        document, [&] (SampleMapUndoState& s)
        { return synthesis::insertResult (s, made, 0, source, 9); },
        message));
    EXPECT_TRUE (message.isEmpty());
    // The new region at key 61 sorts behind the source at 60, so it is at position 1, and it went
    // to layer 3 instead of the absent 9.
    EXPECT_EQ (document.getState().regions[1].layerId, 3);
    // Takes the landed sample out again, so that the undo count and the map are back at their
    // start for the last refusal.
    document.undo();

    // Cleared directly, not through an edit, so it adds no undo step to the count checked below.
    sample_map_test::mutableState (document).layers.clear();
    const auto noLayers = describe (document.getState());
    // The same samples that landed a moment ago, with layer 3 asked for again: only the empty
    // layer list makes the difference.
    EXPECT_FALSE (land (
        document, [&] (SampleMapUndoState& s)
        { return synthesis::insertResult (s, made, 0, source, 3); },
        message));
    EXPECT_EQ (message, "Couldn't find a valid destination layer for the generated samples.");
    EXPECT_EQ (describe (document.getState()), noLayers);
    EXPECT_EQ (document.getUndoStack().size(), undoSteps) << "no refusal left an undo step";
}

TEST (AdvancedSynthesisInsertion, ABatchNarrowsEverySourceAndAddsOnlyWhatWasMade)
{
    SampleMapDocument document;
    auto& state = sample_map_test::mutableState (document);
    state.layers = { layer (1), layer (2) };
    state.regions.add (region ("Kick 10", 1, 30, 40, 36));
    // Has no group in the result below but is named among the sources, so it must be narrowed and
    // gain no neighbour.
    state.regions.add (region ("Kick 2", 1, 50, 55, 52));
    state.regions.add (region ("Snare", 2, 60, 70, 64));

    synthesis::BatchResult result;
    // The snare's group comes first although its region is last in the map, so that the order of
    // the selected layers shows whether it follows the groups or the list.
    result.groups.add ({ state.regions[2], { generated ("Snare", 64, -1), generated ("Snare", 64, 1) } });
    result.groups.add ({ state.regions[0], { generated ("Kick 10", 36, 1) } });
    juce::String message;
    // The list holds the positions of all the batch's sources, with or without a group, and it
    // decides which regions are narrowed.
    ASSERT_TRUE (land (
        document, [&] (SampleMapUndoState& s)
        { return synthesis::insertBatchResult (s, result, { 0, 1, 2 }); },
        message));

    const auto& after = document.getState();
    // Three sources plus two snare neighbours and one for Kick 10.
    ASSERT_EQ (after.regions.size(), 6);
    for (const auto& r : after.regions)
        EXPECT_EQ (r.lowNote, r.highNote) << r.name << ": every source narrowed, even one whose job made nothing";
    EXPECT_EQ (after.selectedLayerIds, juce::Array<int> ({ 2, 1 })) << "layers in the order of the groups";
    EXPECT_EQ (after.selectedLayerId, 2);
    // Only the three new regions are selected, not the sources.
    EXPECT_EQ (after.selectedRegionIndices.size(), 3);

    // Equal ranges sort by name in natural order: Kick 2 before Kick 10.
    SampleMapRegionList twins { region ("Kick 10", 1, 36, 36, 36), region ("Kick 2", 1, 36, 36, 36) };
    synthesis::sortRegions (twins);
    EXPECT_EQ (twins[0].name, "Kick 2");

    // Naming a source isn't enough: without any group the batch is refused with the same sentence
    // as a single job that made nothing.
    synthesis::BatchResult nothing;
    EXPECT_FALSE (land (
        document, [&] (SampleMapUndoState& s)
        { return synthesis::insertBatchResult (s, nothing, { 0 }); },
        message));
    EXPECT_EQ (message, "Advanced Synthesis didn't create any new samples.");
}
