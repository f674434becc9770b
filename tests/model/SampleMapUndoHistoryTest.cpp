/*
 * Checks what captureUndoState makes of a live undo state. The instrument volume, velocity
 * sensitivity and envelope must come back limited to their ranges, while regions, layers and
 * selections must come back as given, even where a selection points at nothing. The first test
 * feeds a table of values through the local capture helper. The second builds a full state by hand
 * and follows one shared audio object through it, using pointer identity and the reference count
 * to tell sharing from copying.
 */
#include "model/SampleMapUndoOperations.h"
#include "model/SampleMapRegionList.h"

#include <gtest/gtest.h>

namespace
{
// Only the three instrument values vary between calls; the region, layer and selection lists stay
// as default construction leaves them, and -1 stands for nothing selected.
SampleMapUndoState capture (const SampleMapInstrumentEnvelopeSettings& envelope,
                            int instrumentVolumeDb,
                            float velocitySensitivityDb)
{
    SampleMapUndoState live;
    live.envelope = envelope;
    live.instrumentVolumeDb = instrumentVolumeDb;
    live.velocitySensitivityDb = velocitySensitivityDb;
    live.selectedLayerId = -1;
    live.primaryRegionIndex = -1;
    return sample_map_undo_operations::captureUndoState (live);
}

TEST (SampleMapUndoCapture, InstrumentValuesAreClampedIntoTheirRanges)
{
    // The table rows below are aggregate-initialised, so the member order here must match the
    // column order there: inputs first, then the expected results.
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
    // The fourth envelope field is a percentage, limited to 0..100, while the other four run
    // 0..10000. So { -1, 10001, -5, 101, 99999 } becomes { 0, 10000, 0, 100, 10000 }.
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

    SampleMapRegionList regions;
    for (int i = 0; i < 3; ++i)
    {
        SampleMapRegion r;
        r.name = "Region " + juce::String (i);
        // Each region covers a single key: 60, 61 and 62.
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
    SampleMapUndoState input;
    input.regions = std::move (regions);
    input.layers = layers;
    input.layerSelections = layerSelections;
    input.instrumentVolumeDb = -3;
    input.velocitySensitivityDb = -40.0f;
    input.drumsPercussionMode = true;
    input.selectedLayerId = 9;
    input.selectedLayerIds = { 1, 2 };
    // The last valid region index is 2, so a capture that clamped or cleared a dangling primary
    // would fail the check below.
    input.primaryRegionIndex = 57;
    // Deliberately out of ascending order: array equality compares element by element, so a
    // capture that sorted the selection would fail.
    input.selectedRegionIndices = { 2, 0 };
    const auto state = sample_map_undo_operations::captureUndoState (input);

    ASSERT_EQ (state.regions.size(), 3);
    EXPECT_EQ (state.regions[2].name, "Region 2");
    EXPECT_EQ (state.regions[0].sampleData.get(), audio.get()) << "a snapshot never copies audio";
    // One reference is held by the local pointer and one by each of the three region records.
    // Duplicating the records for the snapshot would add three more and give 7.
    EXPECT_EQ (audio.use_count(), 4) << "the snapshot shares the region records themselves";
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

    // The opposite edge: -1 must survive as well, not be raised to a valid id or index.
    SampleMapUndoState nothing;
    nothing.instrumentVolumeDb = 0;
    nothing.velocitySensitivityDb = -30.0f;
    nothing.selectedLayerId = -1;
    nothing.primaryRegionIndex = -1;
    const auto none = sample_map_undo_operations::captureUndoState (nothing);
    EXPECT_EQ (none.selectedLayerId, -1);
    EXPECT_EQ (none.primaryRegionIndex, -1);

    // Restoring the snapshot later hands the same audio back: nothing is read again.
    SampleMapRegionList live = state.regions;
    EXPECT_EQ (live[1].sampleData.get(), audio.get());
}

} // namespace
