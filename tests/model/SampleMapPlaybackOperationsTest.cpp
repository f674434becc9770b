/*
 * Checks how createPlaybackRegion turns an editable region into the record that the sampler plays.
 * Two tables edit a region from regionWithAudio() or vary the arguments, build a record and check
 * the field concerned; another test expects values in range to come through unchanged. The last
 * test works with files, to show that audio is loaded into the region and shared with the record,
 * and that a missing file gives no record.
 */
#include "RegionAudioTestSupport.h"

#include "model/SampleMapPlaybackOperations.h"

#include <gtest/gtest.h>

#include <limits>

namespace
{
using namespace region_audio_test;
using sample_map_playback_operations::createPlaybackRegion;

// Each call builds its own audio data, so the cases share nothing. One short channel is enough to
// get a record.
SampleMapRegion regionWithAudio()
{
    SampleMapRegion region;
    region.filePath = "/nowhere/never.wav"; // audio present: the file is not read
    auto data = std::make_shared<SampleMapSampleData>();
    data->channels = { std::vector<float> (64, 0.5f) };
    region.sampleData = data;
    return region;
}

// One table for every value the record limits. Each case changes the region or the
// arguments and names the one field it expects.
TEST (SampleMapPlaybackOperations, RecordValuesAreBroughtIntoTheirRanges)
{
    // Passed as the gain argument, NaN means that the region's own processGainDb is used. Zero
    // can't have that meaning, because 0 dB is a gain a caller may ask for, and it does replace
    // the region's -4.5 dB in one of the cases.
    constexpr float nan = std::numeric_limits<float>::quiet_NaN();

    struct Case
    {
        const char* what;
        std::function<void (SampleMapRegion&)> edit;
        float processGainDb;
        // Without a value, the region's fineTune plus its enabled correction is used and limited
        // to -100..100. A value replaces that sum and is passed on as it is, so 150 stays 150.
        std::optional<int> fineTuneOverride;
        SampleMapInstrumentEnvelopeSettings envelope;
        std::function<bool (const SampleMapPlaybackRegion&)> check;
    };

    const SampleMapInstrumentEnvelopeSettings plainEnvelope;
    // The returned lambda copies the three numbers, since the parameters are gone when a case runs
    // it. With correction on, 95 + 20 = 115 is limited to 100, and -95 - 20 = -115 to -100. With
    // correction off the 20 is ignored and 95 stays.
    const auto tune = [] (int fine, int correction, bool enabled)
    {
        return [=] (SampleMapRegion& r)
        {
            r.fineTune = fine;
            r.pitchCorrectionCents = correction;
            r.pitchCorrectionEnabled = enabled;
        };
    };
    // Takes a pointer to a member, so cases that set a single field need no lambda of their own.
    const auto field = [] (auto member, int value)
    { return [=] (SampleMapRegion& r)
      { r.*member = value; }; };
    // Sustain has its own range of 0..100, while the other four go from 0 to 10000. That is why
    // sustain runs against the rest in the two envelope cases: 150 becomes 100 where the others
    // rise to 0, and -10 becomes 0 where they drop to 10000.
    const auto envelopeOf = [] (int attack, int hold, int decay, int sustain, int release)
    {
        return SampleMapInstrumentEnvelopeSettings { attack, hold, decay, sustain, release };
    };

    // Amounts and ids are limited in different ways. An amount moves to the nearest limit: a
    // hi-cut start of 5 Hz becomes 20, and a curve of 300 becomes 100. An id outside its set falls
    // back to 1, so curve mode 7 and loop modes 0 and 4 all give 1. Moving to the nearest id
    // instead would turn loop mode 4 into 3, which is a valid but different mode.
    const Case cases[] = {
        { "fine tune with enabled correction", tune (95, 20, true), nan, std::nullopt, plainEnvelope, [] (auto& p)
          { return p.fineTune == 100; } },
        { "fine tune with disabled correction", tune (95, 20, false), nan, std::nullopt, plainEnvelope, [] (auto& p)
          { return p.fineTune == 95; } },
        { "fine tune below the range", tune (-95, -20, true), nan, std::nullopt, plainEnvelope, [] (auto& p)
          { return p.fineTune == -100; } },
        { "stored fine tune beyond the range", tune (400, 0, false), nan, std::nullopt, plainEnvelope, [] (auto& p)
          { return p.fineTune == 100; } },
        { "fine tune override is not limited", tune (95, 20, true), nan, 150, plainEnvelope, [] (auto& p)
          { return p.fineTune == 150; } },
        { "hi-cut start 5 Hz", field (&SampleMapRegion::crossfadeHiCutStartHz, 5), nan, std::nullopt, plainEnvelope, [] (auto& p)
          { return p.crossfadeHiCutStartHz == 20; } },
        { "hi-cut start 30000 Hz", field (&SampleMapRegion::crossfadeHiCutStartHz, 30000), nan, std::nullopt, plainEnvelope, [] (auto& p)
          { return p.crossfadeHiCutStartHz == 20000; } },
        { "hi-cut start 8000 Hz", field (&SampleMapRegion::crossfadeHiCutStartHz, 8000), nan, std::nullopt, plainEnvelope, [] (auto& p)
          { return p.crossfadeHiCutStartHz == 8000; } },
        { "hi-cut curve mode 7", field (&SampleMapRegion::crossfadeHiCutCurveMode, 7), nan, std::nullopt, plainEnvelope, [] (auto& p)
          { return p.crossfadeHiCutCurveMode == 1; } },
        { "hi-cut curve mode 2", field (&SampleMapRegion::crossfadeHiCutCurveMode, 2), nan, std::nullopt, plainEnvelope, [] (auto& p)
          { return p.crossfadeHiCutCurveMode == 2; } },
        { "hi-cut curve -300", field (&SampleMapRegion::crossfadeHiCutCurve, -300), nan, std::nullopt, plainEnvelope, [] (auto& p)
          { return p.crossfadeHiCutCurve == -100; } },
        { "hi-cut curve 300", field (&SampleMapRegion::crossfadeHiCutCurve, 300), nan, std::nullopt, plainEnvelope, [] (auto& p)
          { return p.crossfadeHiCutCurve == 100; } },
        { "loop mode 0", field (&SampleMapRegion::loopModeId, 0), nan, std::nullopt, plainEnvelope, [] (auto& p)
          { return p.loopModeId == 1; } },
        { "loop mode 4", field (&SampleMapRegion::loopModeId, 4), nan, std::nullopt, plainEnvelope, [] (auto& p)
          { return p.loopModeId == 1; } },
        { "loop mode 3", field (&SampleMapRegion::loopModeId, 3), nan, std::nullopt, plainEnvelope, [] (auto& p)
          { return p.loopModeId == 3; } },
        { "NaN gain: the region's own", [] (SampleMapRegion& r)
          { r.processGainDb = -4.5f; },
          nan, std::nullopt, plainEnvelope, [] (auto& p)
          { return p.processGainDb == -4.5f; } },
        { "gain 0 replaces the region's", [] (SampleMapRegion& r)
          { r.processGainDb = -4.5f; },
          0.0f, std::nullopt, plainEnvelope, [] (auto& p)
          { return p.processGainDb == 0.0f; } },
        { "gain 7.25 replaces the region's", [] (SampleMapRegion& r)
          { r.processGainDb = -4.5f; },
          7.25f, std::nullopt, plainEnvelope, [] (auto& p)
          { return p.processGainDb == 7.25f; } },
        { "envelope below the ranges", [] (SampleMapRegion&) {}, nan, std::nullopt, envelopeOf (-5, -1, -2, 150, -3),
          [] (auto& p)
          { return p.envelope == SampleMapInstrumentEnvelopeSettings { 0, 0, 0, 100, 0 }; } },
        { "envelope above the ranges", [] (SampleMapRegion&) {}, nan, std::nullopt, envelopeOf (20000, 10001, 12000, -10, 99999),
          [] (auto& p)
          { return p.envelope == SampleMapInstrumentEnvelopeSettings { 10000, 10000, 10000, 0, 10000 }; } },
    };

    for (const auto& c : cases)
    {
        auto region = regionWithAudio();
        c.edit (region);
        // 63 is the last index of the 64-sample channel that regionWithAudio() makes.
        const auto playback = createPlaybackRegion (region, WaveformClipPoints { 0, 63, -1, -1, 0, 0, 0 }, c.envelope, c.processGainDb, c.fineTuneOverride, false);
        // The optional must hold a record before the next line dereferences it, and the case name
        // in the output tells which row failed.
        ASSERT_TRUE (playback.has_value()) << c.what;
        EXPECT_TRUE (c.check (*playback)) << c.what;
    }
}

// The numbers all differ from one another, so a field copied from the wrong source shows up as
// well as one that is not copied.
TEST (SampleMapPlaybackOperations, OtherValuesInTheirRangesAreCopiedUnchanged)
{
    auto region = regionWithAudio();
    region.sampleRate = 96000;
    region.rootNote = 72;
    region.tune = -7;
    region.volume = 11;
    region.pan = -30;
    region.crossfadeCurveId = 3;
    region.normalizeGainDb = 3.25f;
    const WaveformClipPoints clip { 5, 60, 20, 50, 10, 2, 3 };
    const SampleMapInstrumentEnvelopeSettings envelope { 10, 20, 30, 40, 50 };

    // The gain argument replaces the region's process gain. Together with the normalise gain it
    // makes 3.25 + 1.5 = 4.75 dB, far below the limit for the sum, so neither is reduced.
    const auto playback = createPlaybackRegion (region, clip, envelope, 1.5f, std::nullopt, true);
    ASSERT_TRUE (playback.has_value());
    EXPECT_EQ (playback->sampleData, region.sampleData);
    EXPECT_EQ (playback->sampleRate, 96000);
    EXPECT_EQ (playback->rootNote, 72);
    EXPECT_EQ (playback->tune, -7);
    EXPECT_EQ (playback->volume, 11);
    EXPECT_EQ (playback->pan, -30);
    EXPECT_EQ (playback->crossfadeCurveId, 3);
    // A float holds 3.25 and 1.5 exactly, so plain equality works here.
    EXPECT_EQ (playback->normalizeGainDb, 3.25f);
    EXPECT_EQ (playback->processGainDb, 1.5f);
    EXPECT_EQ (playback->clipPoints, clip);
    EXPECT_EQ (playback->envelope, envelope);
    EXPECT_TRUE (playback->releaseTrigger);
}

// What reaches the audio thread is in range whatever the region holds: root key
// 0..127, tune -48..48, volume -60..12 dB, pan -100..100, rate 1..768000 (a rate
// below 1 plays at 44100), a crossfade curve outside 1..3 as the linear one it plays
// as, gains that are finite, and a sample gain (normalise plus process) of at most
// +96 dB, the most a saved sample holds. A gain of -100 dB or below stays: it silences.
TEST (SampleMapPlaybackOperations, ValuesOutsideTheirRangesReachTheSamplerInRange)
{
    constexpr float nan = std::numeric_limits<float>::quiet_NaN();
    // Infinity is not treated as a very large gain: it ends at 0 dB, as NaN does when the region
    // itself holds it, while the finite 1e30 is limited to 96.
    constexpr float inf = std::numeric_limits<float>::infinity();

    struct Case
    {
        const char* what;
        std::function<void (SampleMapRegion&)> edit;
        float processGainDb;
        std::function<bool (const SampleMapPlaybackRegion&)> check;
    };

    // When the two gains exceed the limit together, the process gain gives way and the normalise
    // gain is kept: 70 + 40 = 110 is 14 too much, so 40 becomes 26. A rate of 0 becomes 44100 and
    // not the nearest limit, 1, whereas a rate that is too high stops at 768000. Curve 9 falls
    // back to 1, as ids do in the table above, and is not moved to 3.
    const Case cases[] = {
        { "root key 200", [] (SampleMapRegion& r)
          { r.rootNote = 200; },
          nan, [] (auto& p)
          { return p.rootNote == 127; } },
        { "root key -5", [] (SampleMapRegion& r)
          { r.rootNote = -5; },
          nan, [] (auto& p)
          { return p.rootNote == 0; } },
        { "tune of the largest int", [] (SampleMapRegion& r)
          { r.tune = std::numeric_limits<int>::max(); },
          nan, [] (auto& p)
          { return p.tune == 48; } },
        { "volume 120", [] (SampleMapRegion& r)
          { r.volume = 120; },
          nan, [] (auto& p)
          { return p.volume == 12; } },
        { "pan -300", [] (SampleMapRegion& r)
          { r.pan = -300; },
          nan, [] (auto& p)
          { return p.pan == -100; } },
        { "rate 0", [] (SampleMapRegion& r)
          { r.sampleRate = 0; },
          nan, [] (auto& p)
          { return p.sampleRate == 44100; } },
        { "rate of the largest int", [] (SampleMapRegion& r)
          { r.sampleRate = std::numeric_limits<int>::max(); },
          nan,
          [] (auto& p)
          { return p.sampleRate == 768000; } },
        { "crossfade curve 9", [] (SampleMapRegion& r)
          { r.crossfadeCurveId = 9; },
          nan, [] (auto& p)
          { return p.crossfadeCurveId == 1; } },
        { "process gain 1e30", [] (SampleMapRegion&) {}, 1.0e30f, [] (auto& p)
          { return p.processGainDb == 96.0f; } },
        { "process gain infinite", [] (SampleMapRegion&) {}, inf, [] (auto& p)
          { return p.processGainDb == 0.0f; } },
        { "region's own process gain NaN", [] (SampleMapRegion& r)
          { r.processGainDb = nan; },
          nan, [] (auto& p)
          { return p.processGainDb == 0.0f; } },
        { "normalise gain NaN", [] (SampleMapRegion& r)
          { r.normalizeGainDb = nan; },
          nan, [] (auto& p)
          { return p.normalizeGainDb == 0.0f; } },
        { "normalise gain 200", [] (SampleMapRegion& r)
          { r.normalizeGainDb = 200.0f; },
          nan, [] (auto& p)
          { return p.normalizeGainDb == 96.0f; } },
        { "gains 70 and 40 dB together 96", [] (SampleMapRegion& r)
          { r.normalizeGainDb = 70.0f; },
          40.0f,
          [] (auto& p)
          { return p.normalizeGainDb == 70.0f && p.processGainDb == 26.0f; } },
        { "process gain -120 dB still silences", [] (SampleMapRegion&) {}, -120.0f, [] (auto& p)
          { return p.processGainDb <= -100.0f; } },
    };

    for (const auto& c : cases)
    {
        auto region = regionWithAudio();
        c.edit (region);
        // No fine tune override and plain clip points, so the outcome depends only on the edit and
        // the gain argument.
        const auto playback = createPlaybackRegion (region, WaveformClipPoints { 0, 63, -1, -1, 0, 0, 0 }, {}, c.processGainDb, std::nullopt, false);
        ASSERT_TRUE (playback.has_value()) << c.what;
        EXPECT_TRUE (c.check (*playback)) << c.what;
    }
}

TEST (SampleMapPlaybackOperations, AudioIsLoadedOnTheWayAndAMissingFileGivesNoRecord)
{
    const auto folder = sample_file_test::scratchFolder ("playback-load");
    const auto channels = quietSignal (2, 500, 9);
    const auto file = writeSample (folder.getChildFile ("a.wav"), channels);

    auto region = regionForFile (file);
    // Cleared so that the 44100 expected below can't be a rate the region had before the call.
    region.sampleRate = 0;
    const auto playback = createPlaybackRegion (region, {}, {}, std::numeric_limits<float>::quiet_NaN(), std::nullopt, false);
    ASSERT_TRUE (playback.has_value());
    // The loaded audio is stored in the region too, not only in the record, so a later call finds
    // it there and need not read the file again.
    ASSERT_NE (region.sampleData, nullptr);
    EXPECT_EQ (playback->sampleData, region.sampleData); // one object, shared
    // Compares every sample exactly, so the audio must survive writing and loading without
    // rounding or a change of length.
    EXPECT_EQ (region.sampleData->channels, channels);
    EXPECT_EQ (playback->sampleRate, 44100);

    auto lost = regionForFile (folder.getChildFile ("gone.wav"));
    // A failed load gives an empty optional and leaves the region without audio, so callers must
    // test the result before they use it.
    EXPECT_FALSE (createPlaybackRegion (lost, {}, {}, 0.0f, std::nullopt, false).has_value());
    EXPECT_EQ (lost.sampleData, nullptr);
}
} // namespace
