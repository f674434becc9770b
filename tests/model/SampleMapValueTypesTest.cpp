#include "model/CorvaneCrossfadeHiCut.h"
#include "model/CorvanePerrowNativeLayerTemplateState.h"
#include "model/SampleMapFieldLimits.h"
#include "model/SampleMapImportedSampleInfo.h"
#include "model/SampleMapInstrumentEnvelopeSettings.h"
#include "model/SampleMapLayerState.h"
#include "model/SampleMapModes.h"
#include "model/SampleMapPlaybackRegion.h"
#include "model/SampleMapRegion.h"
#include "model/SampleMapReleasePool.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <tuple>

namespace
{
bool sameBits (float a, float b)
{
    return std::memcmp (&a, &b, sizeof (float)) == 0;
}

// What a value made without arguments must do, rather than which numbers it holds: a
// default region is a whole, unfiltered, unlooped zone of the default layer, and every
// default lies within the range its field is held to.
TEST (SampleMapValueTypes, DefaultsBehaveAsTheMapNeeds)
{
    namespace limits = sample_map_limits;
    namespace hicut = corvane::crossfade_hicut;

    const SampleMapRegion r;
    const SampleMapSourceDescriptor d;
    const SampleMapLayerState l;
    const SampleMapInstrumentEnvelopeSettings e;
    const WaveformClipPoints c;
    const SampleMapImportedSampleInfo info;

    // The hi-cut of a default region, and of a default render recipe, is off: the
    // filter hands back its input bit for bit and leaves its state alone.
    for (const auto& [startHz, curve, mode] : { std::tuple { r.crossfadeHiCutStartHz, r.crossfadeHiCutCurve, r.crossfadeHiCutCurveMode },
                                                std::tuple { d.renderCrossfadeHiCutStartHz, d.renderCrossfadeHiCutCurve,
                                                             d.renderCrossfadeHiCutCurveMode } })
    {
        hicut::TwoPoleState state;
        for (float in : { 0.7f, -0.25f, 1.0e-20f })
            EXPECT_TRUE (sameBits (hicut::processSample (state, in, 0.5f, startHz, curve, static_cast<hicut::CurveMode> (mode), 44100.0), in));
        EXPECT_FALSE (state.initialised);
    }

    // A default recipe renders a default region unchanged: the same curve and hi-cut.
    EXPECT_EQ (d.renderCrossfadeCurveId, r.crossfadeCurveId);
    EXPECT_EQ (d.renderCrossfadeHiCutStartHz, r.crossfadeHiCutStartHz);
    EXPECT_EQ (d.renderCrossfadeHiCutCurveMode, r.crossfadeHiCutCurveMode);
    EXPECT_EQ (d.renderCrossfadeHiCutCurve, r.crossfadeHiCutCurve);
    EXPECT_EQ (d.renderChannelModeId, r.channelModeId);

    // Every default within its field's range (clamping changes nothing).
    const struct
    {
        const char* field;
        int value;
        limits::Range<int> range;
    } ranged[] = {
        { "region.lowNote", r.lowNote, limits::note },
        { "region.highNote", r.highNote, limits::note },
        { "region.rootNote", r.rootNote, limits::note },
        { "region.tune", r.tune, limits::tune },
        { "region.volume", r.volume, limits::volume },
        { "region.pan", r.pan, limits::pan },
        { "region.crossfadeCurveId", r.crossfadeCurveId, limits::crossfadeCurveId },
        { "region.crossfadeHiCutStartHz", r.crossfadeHiCutStartHz, limits::hiCutStartHz },
        { "region.crossfadeHiCutCurveMode", r.crossfadeHiCutCurveMode, limits::hiCutCurveMode },
        { "region.crossfadeHiCutCurve", r.crossfadeHiCutCurve, limits::hiCutCurve },
        { "region.loopModeId", r.loopModeId, limits::loopModeId },
        { "region.channelModeId", r.channelModeId, limits::channelModeId },
        { "region.normalizeModeId", r.normalizeModeId, limits::normalizeModeId },
        { "region.normalizeTargetTenthDbfs", r.normalizeTargetTenthDbfs, limits::normalizeTargetTenthDbfs },
        { "descriptor.recipeRootNote", d.recipeRootNote, limits::note },
        { "layer.tiltDb", l.tiltDb, limits::tiltDb },
        { "layer.anchorNote", l.anchorNote, limits::anchorNote },
    };
    for (const auto& f : ranged)
        EXPECT_EQ (f.range.clamp (f.value), f.value) << f.field;

    // MIDI velocities are 7-bit: a default zone answers every one of them, as does a
    // default recipe.
    EXPECT_EQ (r.lowVelocity, 0);
    EXPECT_EQ (r.highVelocity, 127);
    EXPECT_EQ (d.recipeLowVelocity, 0);
    EXPECT_EQ (d.recipeHighVelocity, 127);

    // A default region belongs to the default layer, which neither tilts nor hides it.
    EXPECT_EQ (r.layerId, l.id);
    EXPECT_EQ (l.tiltDb, 0);
    EXPECT_FALSE (l.mute);
    EXPECT_FALSE (l.solo);
    EXPECT_EQ (l.name, "Layer 1");

    // An imported sample that says nothing of its format becomes a default region's.
    EXPECT_EQ (info.sampleRate, r.sampleRate);
    EXPECT_EQ (info.numChannels, r.sourceNumChannels);
    EXPECT_FALSE (info.keyLow.has_value());

    // No loop ("-1 for both"), nothing clipped, no fades.
    EXPECT_FALSE (c.hasLoop());
    EXPECT_EQ (c.loopStart, -1);
    EXPECT_EQ (c.loopEnd, -1);
    EXPECT_EQ (c.sampleStart, 0);
    EXPECT_FALSE (r.sourceClipPoints.has_value());
    EXPECT_FALSE (r.clipPointsOverride.has_value());

    // The envelope is already within its limits, and a held note keeps its full level.
    EXPECT_EQ (e.clamped(), e);
    EXPECT_EQ (e.sustainPercent, limits::sustainPercent.maximum);

    // Nothing is shared until it is given.
    EXPECT_EQ (r.sampleData, nullptr);
    EXPECT_EQ (d.parent, nullptr);
    EXPECT_EQ (CorvanePerrowNativeLayerTemplateState().layerId, -1) << "no layer template chosen";
}

TEST (SampleMapValueTypes, StoredModeNumbersNeverChange)
{
    EXPECT_EQ (static_cast<int> (corvane::LoopMode::none), 0);
    EXPECT_EQ (static_cast<int> (corvane::LoopMode::alternating), 3);
    EXPECT_EQ (static_cast<int> (corvane::CrossfadeCurve::linear), 1);
    EXPECT_EQ (static_cast<int> (corvane::CrossfadeCurve::equalPower), 3);
    EXPECT_EQ (static_cast<int> (MiddleCStandard::c3), 1);
    EXPECT_EQ (static_cast<int> (SampleMapSourceKind::sfzSample), 6);
    EXPECT_EQ (static_cast<int> (SampleMapDragMode::lowVelocityEdge), 5);
    EXPECT_EQ (defaultChannelModeIdForChannelCount (0), 4);
    EXPECT_EQ (defaultChannelModeIdForChannelCount (1), 4);
    EXPECT_EQ (defaultChannelModeIdForChannelCount (2), 1);
    EXPECT_EQ (defaultChannelModeIdForChannelCount (6), 1);
}

TEST (SampleMapValueTypes, ClampsKeepValuesInTheirRanges)
{
    struct Case
    {
        const char* name;
        sample_map_limits::Range<int> range;
        int input;
        int expected;
    };
    const Case cases[] = {
        { "tune low", sample_map_limits::tune, -60, -48 },
        { "tune high", sample_map_limits::tune, 49, 48 },
        { "volume low", sample_map_limits::volume, -61, -60 },
        { "volume high", sample_map_limits::volume, 20, 12 },
        { "pan", sample_map_limits::pan, 101, 100 },
        { "hi-cut start low", sample_map_limits::hiCutStartHz, 5, 20 },
        { "hi-cut start high", sample_map_limits::hiCutStartHz, 30000, 20000 },
        { "hi-cut curve", sample_map_limits::hiCutCurve, -101, -100 },
        { "normalise target", sample_map_limits::normalizeTargetTenthDbfs, 3, 0 },
        { "tilt", sample_map_limits::tiltDb, -13, -12 },
        { "anchor", sample_map_limits::anchorNote, 128, 127 },
        { "instrument volume", sample_map_limits::instrumentVolumeDb, 6, 0 },
        { "in range", sample_map_limits::volume, -3, -3 },
    };
    for (const auto& c : cases)
        EXPECT_EQ (c.range.clamp (c.input), c.expected) << c.name;

    EXPECT_EQ (sample_map_limits::sanitiseHiCutCurveMode (2), 2);
    EXPECT_EQ (sample_map_limits::sanitiseHiCutCurveMode (0), 1);
    EXPECT_EQ (sample_map_limits::sanitiseHiCutCurveMode (7), 1);
    EXPECT_FLOAT_EQ (sample_map_limits::velocitySensitivityDb.clamp (-75.0f), -60.0f);
}

TEST (SampleMapValueTypes, EnvelopeClampCoversEveryField)
{
    SampleMapInstrumentEnvelopeSettings e { -5, 20000, 20000, 150, -1 };
    const auto c = e.clamped();
    EXPECT_EQ (c, (SampleMapInstrumentEnvelopeSettings { 0, 10000, 10000, 100, 0 }));
    EXPECT_EQ (SampleMapInstrumentEnvelopeSettings().clamped(), SampleMapInstrumentEnvelopeSettings());
}

TEST (SampleMapValueTypes, CopiesShareAudioAndParentButNotTextOrMarkers)
{
    SampleMapRegion original;
    original.name = "Piano C4.wav";
    original.sampleData = std::make_shared<SampleMapSampleData>();
    original.source.parent = std::make_shared<SampleMapSourceDescriptor>();
    original.pendingSplitMarkers.add (100);

    SampleMapRegion copy = original;
    copy.name = "Changed";
    copy.pendingSplitMarkers.add (200);
    copy.pendingSplitMarkers.set (0, 5);

    EXPECT_EQ (original.name, "Piano C4.wav");
    ASSERT_EQ (original.pendingSplitMarkers.size(), 1);
    EXPECT_EQ (original.pendingSplitMarkers[0], 100);
    EXPECT_EQ (copy.sampleData.get(), original.sampleData.get());
    EXPECT_EQ (copy.source.parent.get(), original.source.parent.get());

    SampleMapRegion moved = std::move (copy);
    EXPECT_EQ (copy.sampleData, nullptr);
    EXPECT_EQ (moved.sampleData.get(), original.sampleData.get());
}

TEST (SampleMapReleasePool, AudioDroppedElsewhereIsFreedOnlyWhenThePoolReleasesIt)
{
    SampleMapReleasePool pool;
    std::weak_ptr<SampleMapSampleData> watcher;
    {
        auto data = std::make_shared<SampleMapSampleData>();
        data->channels.assign (2, std::vector<float> (64, 0.5f));
        watcher = data;

        SampleMapPlaybackRegion playing;
        playing.sampleData = data;
        pool.retain (data);
        pool.retain (data); // the same object is held once
        EXPECT_EQ (pool.size(), 1);

        data.reset();
        EXPECT_EQ (pool.releaseUnused(), 0) << "the playback record still holds the audio";
        // The playback record goes out of scope here, as the audio thread would drop it:
        // the pool still holds the last reference, so nothing is freed on that thread.
    }
    EXPECT_FALSE (watcher.expired());
    EXPECT_EQ (pool.releaseUnused(), 1);
    EXPECT_TRUE (watcher.expired());
    EXPECT_EQ (pool.size(), 0);

    pool.retain (std::shared_ptr<SampleMapSampleData>());
    EXPECT_EQ (pool.size(), 0);
}
} // namespace
