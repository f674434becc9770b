/*
 * Pins the starting values of a saved sample map and checks that converting a region to its saved
 * form and back keeps the data. One helper builds a region with distinctive values and another
 * compares two regions field by field, so the round-trip test only has to convert there and back
 * between them. The last test covers clip points, which are optional in a live region but a flag
 * plus a value in the saved form. Loaded audio is the part that is expected to be lost on the way.
 */
#include "model/SampleMapProjectState.h"
#include "model/SampleMapRegionConversion.h"

#include <gtest/gtest.h>

namespace
{
TEST (SampleMapProjectState, DefaultsAreThoseOfAnEmptyMap)
{
    const SampleMapProjectState state;

    EXPECT_EQ (state.middleCStandard, MiddleCStandard::c4);
    EXPECT_FALSE (state.selectRegionWithMidi);
    EXPECT_FALSE (state.showRegionNames);
    EXPECT_EQ (state.envelope, SampleMapInstrumentEnvelopeSettings {});
    EXPECT_EQ (state.instrumentVolumeDb, 0);
    EXPECT_FLOAT_EQ (state.velocitySensitivityDb, -30.0f);
    EXPECT_FALSE (state.drumsPercussionMode);
    // An index or id of -1 stands for no selection and goes together with the empty set of ids or
    // indices next to it.
    EXPECT_EQ (state.selectedLayerId, -1);
    EXPECT_TRUE (state.selectedLayerIds.isEmpty());
    EXPECT_EQ (state.selectedRegionIndex, -1);
    EXPECT_TRUE (state.selectedRegionIndices.isEmpty());
    EXPECT_TRUE (state.regions.isEmpty());
    EXPECT_TRUE (state.layers.isEmpty());
    EXPECT_TRUE (state.perrowNativeLayerTemplates.isEmpty());
    // The default view spans the whole map: 128 notes starting at position 0, and velocities 0 to
    // 127.
    EXPECT_DOUBLE_EQ (state.visibleNotes, 128.0);
    EXPECT_EQ (state.viewPositionX, 0);
    EXPECT_EQ (state.visibleLowVelocity, 0);
    EXPECT_EQ (state.visibleHighVelocity, 127);
}

// A region with every saved field away from its default, so a field the conversion
// forgets shows up as a mismatch.
SampleMapRegion makeEditedRegion()
{
    SampleMapRegion r;
    r.filePath = "/samples/Piano C4.wav";
    r.source.kind = 2;
    r.source.displayName = "Piano C4 slice";
    // The parent makes a two-level source chain, so the test can tell whether the conversion
    // carries the chain along and not just the top descriptor.
    r.source.parent = std::make_shared<SampleMapSourceDescriptor>();
    r.source.parent->kind = 1;
    r.source.parent->sourceFilePath = "/samples/Piano.wav";
    r.name = "Piano C4.wav";
    r.layerId = 3;
    r.lowNote = 58;
    r.highNote = 62;
    r.lowVelocity = 10;
    r.highVelocity = 90;
    r.rootNote = 60;
    r.tune = -2;
    r.fineTune = 15;
    r.pitchCorrectionCents = -7;
    r.pitchCorrectionEnabled = true;
    r.volume = -6;
    r.pan = 40;
    r.crossfadeCurveId = 3;
    r.crossfadeHiCutStartHz = 8000;
    r.crossfadeHiCutCurveMode = 2;
    r.crossfadeHiCutCurve = 25;
    r.loopModeId = 3;
    r.channelModeId = 4;
    r.normalizeModeId = 2;
    r.normalizeTargetTenthDbfs = -30;
    r.normalizeGainDb = 1.25f;
    r.processGainDb = -0.5f;
    r.sampleRate = 48000;
    r.sourceNumChannels = 2;
    r.cameFromMetadata = true;
    // The two sets of clip points differ in every number, so a conversion that swaps source and
    // override, or writes one into both, fails the comparison.
    r.sourceClipPoints = WaveformClipPoints { 10, 1000, 200, 900, 50, 5, 6 };
    r.clipPointsOverride = WaveformClipPoints { 20, 800, 300, 700, 40, 7, 8 };
    r.pendingSplitMarkers.addArray ({ 100, 400 });
    // The audio pointer must be non-null here; otherwise the later check that it comes back null
    // would pass without proving anything.
    r.sampleData = std::make_shared<SampleMapSampleData>();
    return r;
}

// Compares with EXPECT rather than ASSERT, so one run reports every field that differs. The audio
// pointer is left out because it is not saved. A newly saved field needs a line here and a
// non-default value in makeEditedRegion, or losing it goes unnoticed.
void expectSameSavedFields (const SampleMapRegion& a, const SampleMapRegion& b)
{
    EXPECT_EQ (a.filePath, b.filePath);
    // Compares the pointers, not what they point to: an equal but separately allocated parent
    // fails, while two null parents pass.
    EXPECT_EQ (a.source.parent.get(), b.source.parent.get());
    EXPECT_EQ (a.source.kind, b.source.kind);
    EXPECT_EQ (a.source.displayName, b.source.displayName);
    EXPECT_EQ (a.name, b.name);
    EXPECT_EQ (a.layerId, b.layerId);
    EXPECT_EQ (a.lowNote, b.lowNote);
    EXPECT_EQ (a.highNote, b.highNote);
    EXPECT_EQ (a.lowVelocity, b.lowVelocity);
    EXPECT_EQ (a.highVelocity, b.highVelocity);
    EXPECT_EQ (a.rootNote, b.rootNote);
    EXPECT_EQ (a.tune, b.tune);
    EXPECT_EQ (a.fineTune, b.fineTune);
    EXPECT_EQ (a.pitchCorrectionCents, b.pitchCorrectionCents);
    EXPECT_EQ (a.pitchCorrectionEnabled, b.pitchCorrectionEnabled);
    EXPECT_EQ (a.volume, b.volume);
    EXPECT_EQ (a.pan, b.pan);
    EXPECT_EQ (a.crossfadeCurveId, b.crossfadeCurveId);
    EXPECT_EQ (a.crossfadeHiCutStartHz, b.crossfadeHiCutStartHz);
    EXPECT_EQ (a.crossfadeHiCutCurveMode, b.crossfadeHiCutCurveMode);
    EXPECT_EQ (a.crossfadeHiCutCurve, b.crossfadeHiCutCurve);
    EXPECT_EQ (a.loopModeId, b.loopModeId);
    EXPECT_EQ (a.channelModeId, b.channelModeId);
    EXPECT_EQ (a.normalizeModeId, b.normalizeModeId);
    EXPECT_EQ (a.normalizeTargetTenthDbfs, b.normalizeTargetTenthDbfs);
    // Exact float comparison works because the gains are meant to be copied, not recalculated.
    EXPECT_EQ (a.normalizeGainDb, b.normalizeGainDb);
    EXPECT_EQ (a.processGainDb, b.processGainDb);
    EXPECT_EQ (a.sampleRate, b.sampleRate);
    EXPECT_EQ (a.sourceNumChannels, b.sourceNumChannels);
    EXPECT_EQ (a.cameFromMetadata, b.cameFromMetadata);
    // Comparing the optionals covers presence as well as value: two empty ones are equal, an empty
    // and a filled one are not.
    EXPECT_EQ (a.sourceClipPoints, b.sourceClipPoints);
    EXPECT_EQ (a.clipPointsOverride, b.clipPointsOverride);
    EXPECT_EQ (a.pendingSplitMarkers, b.pendingSplitMarkers);
}

TEST (SampleMapRegionConversion, EverySavedFieldSurvivesTheRoundTripButTheAudioDoesNot)
{
    const auto region = makeEditedRegion();

    const auto saved = sample_map_region_conversion::toProjectState (region);
    EXPECT_TRUE (saved.hasSourceClipPoints);
    EXPECT_EQ (saved.sourceClipPoints, *region.sourceClipPoints);
    EXPECT_TRUE (saved.hasClipPointsOverride);
    EXPECT_EQ (saved.clipPointsOverride, *region.clipPointsOverride);
    EXPECT_EQ (saved.layerId, 3);
    EXPECT_EQ (saved.source.parent.get(), region.source.parent.get()) << "the chain is shared, not cloned";

    const auto restored = sample_map_region_conversion::toRegion (saved);
    expectSameSavedFields (restored, region);
    EXPECT_EQ (restored.sampleData, nullptr);
}

TEST (SampleMapRegionConversion, AbsentClipPointsBecomeFalseFlagsAndFalseFlagsBecomeAbsent)
{
    SampleMapRegion region;
    // Only the override is set, so one conversion shows both outcomes: a false flag for the absent
    // source points and a true flag for the override.
    region.clipPointsOverride = WaveformClipPoints { 0, 99, -1, -1, 0, 0, 0 };

    const auto saved = sample_map_region_conversion::toProjectState (region);
    EXPECT_FALSE (saved.hasSourceClipPoints);
    EXPECT_TRUE (saved.hasClipPointsOverride);

    // A false flag makes its value meaningless: the value must not come back.
    SampleMapRegionProjectState stale = saved;
    stale.hasClipPointsOverride = false;
    // Both flags are now false with real numbers behind them: the source flag was false already,
    // and the override still holds its 0 to 99 range. Restoring has to go by the flags alone.
    stale.sourceClipPoints = WaveformClipPoints { 1, 2, 3, 4, 5, 6, 7 };
    const auto restored = sample_map_region_conversion::toRegion (stale);
    EXPECT_FALSE (restored.sourceClipPoints.has_value());
    EXPECT_FALSE (restored.clipPointsOverride.has_value());

    // A default region and a default saved region correspond field for field.
    expectSameSavedFields (sample_map_region_conversion::toRegion (SampleMapRegionProjectState {}), SampleMapRegion {});
}
} // namespace
