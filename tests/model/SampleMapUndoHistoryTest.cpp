#include "model/SampleMapStateActions.h"
#include "model/SampleMapUndoOperations.h"

#include <gtest/gtest.h>

namespace
{
SampleMapUndoState capture (const SampleMapInstrumentEnvelopeSettings& envelope,
                            int instrumentVolumeDb,
                            float velocitySensitivityDb)
{
    return sample_map_undo_operations::captureUndoState ({}, {}, {}, envelope, instrumentVolumeDb,
                                                         velocitySensitivityDb, false, -1, {}, -1, {});
}

TEST (SampleMapUndoCapture, InstrumentValuesAreClampedIntoTheirRanges)
{
    struct Case
    {
        const char* name;
        SampleMapInstrumentEnvelopeSettings envelope;
        int volume;
        float sensitivity;
        SampleMapInstrumentEnvelopeSettings expectedEnvelope;
        int expectedVolume;
        float expectedSensitivity;
    };
    const Case cases[] = {
        { "in range", { 10, 20, 30, 40, 50 }, -12, -20.0f, { 10, 20, 30, 40, 50 }, -12, -20.0f },
        { "sensitivity below", {}, 0, -75.0f, {}, 0, -60.0f },
        { "sensitivity above", {}, 0, 3.0f, {}, 0, 0.0f },
        { "volume above", {}, 6, -30.0f, {}, 0, -30.0f },
        { "volume below", {}, -100, -30.0f, {}, -60, -30.0f },
        { "decay above", { 0, 0, 20000, 100, 35 }, 0, -30.0f, { 0, 0, 10000, 100, 35 }, 0, -30.0f },
        { "every envelope field out", { -1, 10001, -5, 101, 99999 }, 0, -30.0f, { 0, 10000, 0, 100, 10000 }, 0, -30.0f },
        { "sustain below", { 0, 0, 5000, -3, 35 }, 0, -30.0f, { 0, 0, 5000, 0, 35 }, 0, -30.0f },
        { "edges kept", { 10000, 0, 10000, 0, 0 }, -60, -60.0f, { 10000, 0, 10000, 0, 0 }, -60, -60.0f },
    };

    for (const auto& c : cases)
    {
        const auto state = capture (c.envelope, c.volume, c.sensitivity);
        EXPECT_EQ (state.envelope, c.expectedEnvelope) << c.name;
        EXPECT_EQ (state.instrumentVolumeDb, c.expectedVolume) << c.name;
        EXPECT_FLOAT_EQ (state.velocitySensitivityDb, c.expectedSensitivity) << c.name;
    }
}

TEST (SampleMapUndoCapture, EverythingElseIsCopiedUnchangedAndTheAudioIsShared)
{
    auto audio = std::make_shared<SampleMapSampleData>();
    audio->channels.assign (2, std::vector<float> (48000, 0.25f));

    juce::Array<SampleMapRegion> regions;
    for (int i = 0; i < 3; ++i)
    {
        SampleMapRegion r;
        r.name = "Region " + juce::String (i);
        r.lowNote = r.highNote = 60 + i;
        r.sampleData = audio;
        regions.add (r);
    }

    juce::Array<SampleMapLayerState> layers;
    layers.add ({});
    SampleMapLayerState second;
    second.id = 2;
    second.name = "Release";
    layers.add (second);

    juce::Array<SampleMapLayerSelectionState> layerSelections;
    layerSelections.add ({ 2, { 1, 0 }, 0 });

    // The active layer and the primary are kept even when they point nowhere.
    const auto state = sample_map_undo_operations::captureUndoState (
        regions, layers, layerSelections, {}, -3, -40.0f, true, 9, { 1, 2 }, 57, { 2, 0 });

    ASSERT_EQ (state.regions.size(), 3);
    EXPECT_EQ (state.regions[2].name, "Region 2");
    EXPECT_EQ (state.regions[0].sampleData.get(), audio.get()) << "a snapshot never copies audio";
    EXPECT_EQ (audio.use_count(), 7);
    ASSERT_EQ (state.layers.size(), 2);
    EXPECT_EQ (state.layers[1].name, "Release");
    ASSERT_EQ (state.layerSelections.size(), 1);
    EXPECT_EQ (state.layerSelections[0].selectedRegionIndices, juce::Array<int> ({ 1, 0 }));
    EXPECT_TRUE (state.perrowNativeLayerTemplates.isEmpty()) << "the caller copies its templates in";
    EXPECT_TRUE (state.drumsPercussionMode);
    EXPECT_EQ (state.selectedLayerId, 9);
    EXPECT_EQ (state.selectedLayerIds, juce::Array<int> ({ 1, 2 }));
    EXPECT_EQ (state.primaryRegionIndex, 57);
    EXPECT_EQ (state.selectedRegionIndices, juce::Array<int> ({ 2, 0 }));

    const auto none = sample_map_undo_operations::captureUndoState ({}, {}, {}, {}, 0, -30.0f, false, -1, {}, -1, {});
    EXPECT_EQ (none.selectedLayerId, -1);
    EXPECT_EQ (none.primaryRegionIndex, -1);

    // Restoring the snapshot later hands the same audio back: nothing is read again.
    juce::Array<SampleMapRegion> live = state.regions;
    EXPECT_EQ (live[1].sampleData.get(), audio.get());
}

SampleMapUndoState numberedSnapshot (int number)
{
    SampleMapUndoState state;
    state.primaryRegionIndex = number;
    return state;
}

TEST (SampleMapUndoHistory, KeepsTheNewestHundredSnapshots)
{
    struct Case
    {
        int pushes;
        int expectedSize;
        int expectedOldest;
    };
    for (const auto& c : { Case { 1, 1, 0 }, Case { 100, 100, 0 }, Case { 101, 100, 1 }, Case { 250, 100, 150 } })
    {
        juce::Array<SampleMapUndoState> undoStack, redoStack;
        for (int i = 0; i < c.pushes; ++i)
            sample_map_state_actions::pushUndoSnapshot (undoStack, redoStack, numberedSnapshot (i), [] {});

        ASSERT_EQ (undoStack.size(), c.expectedSize) << c.pushes << " pushes";
        EXPECT_EQ (undoStack.getFirst().primaryRegionIndex, c.expectedOldest) << c.pushes << " pushes";
        EXPECT_EQ (undoStack.getLast().primaryRegionIndex, c.pushes - 1) << c.pushes << " pushes";
    }
}

TEST (SampleMapUndoHistory, EveryPushEmptiesRedoAndRunsBeforePushFirst)
{
    juce::Array<SampleMapUndoState> undoStack, redoStack;
    sample_map_state_actions::pushUndoSnapshot (undoStack, redoStack, numberedSnapshot (0), [] {});

    // Undo: the editor moves the top to the redo stack.
    redoStack.add (undoStack.removeAndReturn (undoStack.size() - 1));
    sample_map_state_actions::pushUndoSnapshot (undoStack, redoStack, numberedSnapshot (0), [] {});
    redoStack.add (numberedSnapshot (1));

    int sizeSeenByCallback = -1;
    int calls = 0;
    // The same snapshot as the current top still clears the redo history.
    sample_map_state_actions::pushUndoSnapshot (undoStack, redoStack, undoStack.getLast(), [&]
                                                {
        ++calls;
        sizeSeenByCallback = undoStack.size(); });

    EXPECT_EQ (calls, 1);
    EXPECT_EQ (sizeSeenByCallback, 1) << "beforePush runs before the snapshot is appended";
    EXPECT_EQ (undoStack.size(), 2);
    EXPECT_TRUE (redoStack.isEmpty());
}

TEST (SampleMapUndoHistory, ThePushedSnapshotIsACopy)
{
    juce::Array<SampleMapUndoState> undoStack, redoStack;
    auto snapshot = numberedSnapshot (4);
    snapshot.selectedRegionIndices.add (4);

    sample_map_state_actions::pushUndoSnapshot (undoStack, redoStack, snapshot, [] {});
    snapshot.selectedRegionIndices.set (0, 9);

    EXPECT_EQ (undoStack[0].selectedRegionIndices, juce::Array<int> ({ 4 }));
}
} // namespace
