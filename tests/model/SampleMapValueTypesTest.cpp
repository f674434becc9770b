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

#include <functional>

namespace
{
struct DefaultCase
{
    const char* field;
    std::function<long long()> actual;
    long long expected;
};

TEST (SampleMapValueTypes, DefaultsAreThoseTheMapReliesOn)
{
    const SampleMapRegion r;
    const SampleMapSourceDescriptor d;
    const SampleMapLayerState l;
    const SampleMapInstrumentEnvelopeSettings e;
    const WaveformClipPoints c;
    const SampleMapImportedSampleInfo info;

    const DefaultCase cases[] = {
        { "region.layerId", [&] { return r.layerId; }, 1 },
        { "region.lowNote", [&] { return r.lowNote; }, 0 },
        { "region.highNote", [&] { return r.highNote; }, 0 },
        { "region.lowVelocity", [&] { return r.lowVelocity; }, 0 },
        { "region.highVelocity", [&] { return r.highVelocity; }, 127 },
        { "region.rootNote", [&] { return r.rootNote; }, 0 },
        { "region.crossfadeCurveId", [&] { return r.crossfadeCurveId; }, 2 },
        { "region.crossfadeHiCutStartHz", [&] { return r.crossfadeHiCutStartHz; }, 20000 },
        { "region.crossfadeHiCutCurveMode", [&] { return r.crossfadeHiCutCurveMode; }, 1 },
        { "region.crossfadeHiCutCurve", [&] { return r.crossfadeHiCutCurve; }, -70 },
        { "region.loopModeId", [&] { return r.loopModeId; }, 1 },
        { "region.channelModeId", [&] { return r.channelModeId; }, 1 },
        { "region.normalizeModeId", [&] { return r.normalizeModeId; }, 1 },
        { "region.normalizeTargetTenthDbfs", [&] { return r.normalizeTargetTenthDbfs; }, -1 },
        { "region.sampleRate", [&] { return r.sampleRate; }, 44100 },
        { "region.sourceNumChannels", [&] { return r.sourceNumChannels; }, 1 },
        { "descriptor.kind", [&] { return d.kind; }, 0 },
        { "descriptor.renderChannelModeId", [&] { return d.renderChannelModeId; }, 1 },
        { "descriptor.renderCrossfadeCurveId", [&] { return d.renderCrossfadeCurveId; }, 2 },
        { "descriptor.renderCrossfadeHiCutStartHz", [&] { return d.renderCrossfadeHiCutStartHz; }, 20000 },
        { "descriptor.renderCrossfadeHiCutCurveMode", [&] { return d.renderCrossfadeHiCutCurveMode; }, 1 },
        { "descriptor.renderCrossfadeHiCutCurve", [&] { return d.renderCrossfadeHiCutCurve; }, -70 },
        { "descriptor.recipeRootNote", [&] { return d.recipeRootNote; }, 60 },
        { "descriptor.recipeLowVelocity", [&] { return d.recipeLowVelocity; }, 0 },
        { "descriptor.recipeHighVelocity", [&] { return d.recipeHighVelocity; }, 127 },
        { "descriptor.semitoneOffset", [&] { return d.semitoneOffset; }, 0 },
        { "layer.id", [&] { return l.id; }, 1 },
        { "layer.tiltDb", [&] { return l.tiltDb; }, 0 },
        { "layer.anchorNote", [&] { return l.anchorNote; }, 60 },
        { "layer.levelingScanEndPercent", [&] { return (long long) l.levelingScanEndPercent; }, 100 },
        { "envelope.attackMs", [&] { return e.attackMs; }, 0 },
        { "envelope.holdMs", [&] { return e.holdMs; }, 0 },
        { "envelope.decayMs", [&] { return e.decayMs; }, 5000 },
        { "envelope.sustainPercent", [&] { return e.sustainPercent; }, 100 },
        { "envelope.releaseMs", [&] { return e.releaseMs; }, 35 },
        { "clip.sampleStart", [&] { return c.sampleStart; }, 0 },
        { "clip.sampleEnd", [&] { return c.sampleEnd; }, 0 },
        { "clip.loopStart", [&] { return c.loopStart; }, -1 },
        { "clip.loopEnd", [&] { return c.loopEnd; }, -1 },
        { "info.sampleRate", [&] { return info.sampleRate; }, 44100 },
        { "info.numChannels", [&] { return info.numChannels; }, 1 },
    };

    for (const auto& testCase : cases)
        EXPECT_EQ (testCase.actual(), testCase.expected) << testCase.field;

    EXPECT_EQ (l.name, "Layer 1");
    EXPECT_FALSE (r.sourceClipPoints.has_value());
    EXPECT_FALSE (r.clipPointsOverride.has_value());
    EXPECT_EQ (r.sampleData, nullptr);
    EXPECT_EQ (d.parent, nullptr);
    EXPECT_FALSE (c.hasLoop());
    EXPECT_FALSE (info.keyLow.has_value());
    EXPECT_EQ (CorvanePerrowNativeLayerTemplateState().layerId, -1);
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
