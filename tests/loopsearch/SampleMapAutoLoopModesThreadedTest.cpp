#include "loopsearch/DecayAutoLoop.h"
#include "model/SampleMapRegionList.h"
#include "loopsearch/SampleMapAutoLoopModes.h"
#include "loopsearch/SampleMapLoopPromptValues.h"
#include "loopsearch/WaveformCycleLoop.h"

#include "LoopSpliceError.h"
#include "LoopTestSignals.h"
#include "ModulatedTestSignals.h"
#include "TestScratchFolder.h"

#include <juce_audio_formats/juce_audio_formats.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <memory>

using sample_map_auto_loop_operations::BatchResult;
using sample_map_auto_loop_operations::RegionJob;

// The loop modes as the batch runs them: each mode's job over regions made of
// synthetic tones, through the batch engine and its write-back.

namespace
{
SampleMapRegion regionOf (std::vector<float> samples, int rate, int rootNote, const juce::String& name)
{
    SampleMapRegion region;
    region.name = name;
    region.filePath = "/no/such/folder/" + name + ".wav";
    region.sampleRate = rate;
    region.rootNote = rootNote;
    region.sampleData = std::make_shared<SampleMapSampleData>();
    region.sampleData->channels.push_back (std::move (samples));
    return region;
}

using Snapshot = sample_map_auto_loop_modes::RegionsSnapshot;

Snapshot snapshotOf (const SampleMapRegion& region)
{
    auto regions = std::make_shared<SampleMapRegionList>();
    regions->add (region);
    return regions;
}

// Runs one region through the batch with the job and returns it as written back.
SampleMapRegion runOne (const Snapshot& snapshot, RegionJob job, BatchResult* resultOut = nullptr)
{
    auto result = sample_map_auto_loop_operations::processSelectedFiles (
        { 0 }, *snapshot, [] (double)
        { return true; },
        std::move (job));
    auto regions = *snapshot;
    sample_map_auto_loop_operations::applyBatchResult (regions, result);
    if (resultOut != nullptr)
        *resultOut = result;
    return regions.getReference (0);
}

SampleMapAutoLoopPromptValues searchValues (int mode, double start = 0.0, double end = 100.0, double minLength = 0.0)
{
    return { mode, start, end, minLength };
}

// Whether frame i starts a rising zero crossing (x[i - 1] <= 0 < x[i]).
bool risesAt (const std::vector<float>& x, int64_t i)
{
    return i > 0 && i < (int64_t) x.size() && x[(size_t) (i - 1)] <= 0.0f && x[(size_t) i] > 0.0f;
}

modulated_test_signals::ModulatedTone vibratoTone()
{
    modulated_test_signals::ModulatedTone t;
    t.vibratoHz = 5.5;
    t.vibratoCents = 30.0;
    t.swingHz = 5.5;
    t.swingDb = 1.5;
    t.noiseRms = 0.004;
    t.seed = 71;
    return t;
}

modulated_test_signals::ModulatedTone tremoloTone()
{
    modulated_test_signals::ModulatedTone t;
    t.f0 = 261.63;
    t.partials = 5;
    t.swingHz = 4.0;
    t.swingDb = 6.0;
    t.noiseRms = 0.004;
    t.seed = 72;
    return t;
}
} // namespace

TEST (SampleMapAutoLoopModesThreaded, EveryModeLoopsItsSyntheticTone)
{
    constexpr uint32_t seed = 20261212u;
    std::printf ("[ modes ] noise seed %u\n", seed);
    // A held 220 Hz note (root A3 = 57) with 2 s of sustain after a 50 ms attack.
    const auto held = loop_test_signals::heldNote (-3.0, seed);
    const auto heldRegion = regionOf (held.samples, 48000, 57, "Held A3");
    const auto heldSnapshot = snapshotOf (heldRegion);
    const auto lastFrame = (int64_t) held.samples.size() - 1;

    struct Case
    {
        const char* name;
        int mode;
    };
    const Case searchCases[] = { { "Auto", 1 }, { "Waveform", 2 }, { "Sustain", 3 } };
    for (const auto& c : searchCases)
    {
        SCOPED_TRACE (c.name);
        BatchResult result;
        // The prompt's first values: 25 % .. 90 % of the clip.
        const auto region = runOne (heldSnapshot, sample_map_auto_loop_modes::makeSearchJob (heldSnapshot, searchValues (c.mode, 25.0, 90.0)), &result);
        ASSERT_TRUE (result.success) << result.message;
        ASSERT_TRUE (region.clipPointsOverride.has_value());
        const auto p = *region.clipPointsOverride;
        EXPECT_EQ (p.sampleStart, 0);
        EXPECT_EQ (p.sampleEnd, lastFrame);
        ASSERT_TRUE (p.hasLoop());
        // Every loop lies in the sustain and splices cleanly.
        EXPECT_GE (p.loopStart, held.loopZoneStart);
        EXPECT_LE (p.loopEnd, held.loopZoneEnd);
        const double splice = loop_splice_error::relativeSpliceError (held.samples, p.loopStart, p.loopEnd + 1);
        std::printf ("[ modes ] %s: loop %lld..%lld, crossfade %lld, curve %d, splice %.4f\n", c.name, (long long) p.loopStart,
                     (long long) p.loopEnd, (long long) p.crossfadeLength, region.crossfadeCurveId, splice);
        EXPECT_LT (splice, loop_splice_error::spliceBound);

        if (c.mode == 2)
        {
            // 30 periods of 48000 / 220 = 218.18 frames (the vibrato moves it by 0.3 %).
            EXPECT_NEAR ((double) (p.loopEnd + 1 - p.loopStart), 30.0 * held.periodFrames, 0.01 * 30.0 * held.periodFrames);
        }
        if (c.mode == 3)
        {
            // The long-sustain loop covers at least 70 % of the held part of the range:
            // from 54600 to the release, less the three windows of 2048 frames the search
            // leaves before a release it sees (a slow release takes that long to show),
            // with an equal-power crossfade as long as the room allows, at most 8192 frames.
            const int64_t length = p.loopEnd + 1 - p.loopStart;
            EXPECT_GE ((double) length, 0.7 * (double) (held.loopZoneEnd - 3 * 2048 - 54600));
            EXPECT_EQ (p.crossfadeLength, std::min<int64_t> ({ length, p.loopStart - p.sampleStart, 8192 }));
            EXPECT_EQ (region.crossfadeCurveId, 3);
        }
    }

    // Decay on a struck note: the loop ends at the end of the range and starts a third
    // of the way in, with the darkening hi-cut.
    {
        SCOPED_TRACE ("Decay");
        const auto struck = loop_test_signals::decayingNote (-3.0, seed);
        const auto snapshot = snapshotOf (regionOf (struck.samples, 48000, 60, "Struck C4"));
        const auto region = runOne (snapshot, sample_map_auto_loop_modes::makeSearchJob (snapshot, searchValues (4, 25.0, 90.0)));
        ASSERT_TRUE (region.clipPointsOverride.has_value());
        const auto p = *region.clipPointsOverride;
        // 288000 frames, clip 0..287999: end = llround (0.9 × 287999) = 259199,
        // start 72000 (0.25 × 287999 rounded), candidate 72000 + 187199 / 3 = 134399;
        // crossfade min (134399, 124801, 134399 - 57600) = 76799.
        EXPECT_EQ (p.loopStart, 134399);
        EXPECT_EQ (p.loopEnd, 259199);
        EXPECT_EQ (p.crossfadeLength, 76799);
        EXPECT_EQ (region.crossfadeCurveId, 3);
        EXPECT_EQ (region.crossfadeHiCutStartHz, 1500);
        EXPECT_EQ (region.crossfadeHiCutCurveMode, 1);
        EXPECT_EQ (region.crossfadeHiCutCurve, 70);
    }

    // Vibrato and tremolo: loops over whole modulation cycles that splice cleanly.
    const std::pair<const char*, modulated_test_signals::ModulatedTone> modulated[] = { { "Vibrato", vibratoTone() },
                                                                                        { "Tremolo", tremoloTone() } };
    for (int i = 0; i < 2; ++i)
    {
        SCOPED_TRACE (modulated[i].first);
        const auto& tone = modulated[i].second;
        const auto x = modulated_test_signals::render (tone);
        const auto snapshot = snapshotOf (regionOf (x, (int) tone.rate, 57, modulated[i].first));
        const auto region = runOne (snapshot, sample_map_auto_loop_modes::makeSearchJob (snapshot, searchValues (5 + i)));
        ASSERT_TRUE (region.clipPointsOverride.has_value());
        const auto p = *region.clipPointsOverride;
        ASSERT_TRUE (p.hasLoop());
        const double cycles = (double) (p.loopEnd + 1 - p.loopStart) / tone.modulationPeriodFrames();
        std::printf ("[ modes ] %s: loop %lld..%lld, %.3f modulation cycles\n", modulated[i].first, (long long) p.loopStart,
                     (long long) p.loopEnd, cycles);
        // Within 20 ms of whole modulation cycles (the tolerance of the searches' own tests).
        EXPECT_NEAR (cycles, std::round (cycles), 0.02 * tone.rate / tone.modulationPeriodFrames());
        EXPECT_GE (std::round (cycles), 1.0);
        EXPECT_LT (loop_splice_error::relativeSpliceError (x, p.loopStart, p.loopEnd + 1), loop_splice_error::spliceBound);
        EXPECT_EQ (region.crossfadeCurveId, 2);
    }

    // One cycle: Auto at 220 Hz takes max (ceil (0.025 × 220), 10) = 10 periods from one
    // rising crossing to another.
    {
        SCOPED_TRACE ("One cycle");
        const auto region = runOne (heldSnapshot, waveform_cycle_loop::makeRegionJob (heldSnapshot, { 0, 25.0, 0.0 }));
        ASSERT_TRUE (region.clipPointsOverride.has_value());
        const auto p = *region.clipPointsOverride;
        EXPECT_TRUE (risesAt (held.samples, p.loopStart));
        EXPECT_TRUE (risesAt (held.samples, p.loopEnd + 1));
        EXPECT_NEAR ((double) (p.loopEnd + 1 - p.loopStart), 10.0 * held.periodFrames, 0.01 * 10.0 * held.periodFrames);
        // Centred a quarter into the clip (in the sustain), within the search radius of
        // 96 periods.
        EXPECT_NEAR ((double) (p.loopStart + p.loopEnd) / 2.0, (double) lastFrame / 4.0, 96.0 * held.periodFrames);
        EXPECT_LT (loop_splice_error::relativeSpliceError (held.samples, p.loopStart, p.loopEnd + 1), loop_splice_error::spliceBound);
    }

    // Quick set: the loop at 10 % .. 60 % of the clip with a quarter of the longest
    // crossfade.
    {
        SCOPED_TRACE ("Quick set");
        const auto region = runOne (heldSnapshot, sample_map_auto_loop_modes::makeQuickSetJob (heldSnapshot, { 1, 10.0, 60.0, 0.25 }));
        ASSERT_TRUE (region.clipPointsOverride.has_value());
        const auto p = *region.clipPointsOverride;
        EXPECT_EQ (p.loopStart, std::llround (0.1 * (double) lastFrame));
        EXPECT_EQ (p.loopEnd, std::llround (0.6 * (double) lastFrame));
        EXPECT_EQ (p.crossfadeLength, std::llround (0.25 * (double) p.loopStart)); // the room before the loop is the limit
    }
}

TEST (SampleMapAutoLoopModesThreaded, ModesOutsideOneToSixSearchAsAuto)
{
    const auto held = loop_test_signals::heldNote (-6.0, 5u);
    const auto snapshot = snapshotOf (regionOf (held.samples, 48000, 57, "Held"));
    const auto autoLoop = runOne (snapshot, sample_map_auto_loop_modes::makeSearchJob (snapshot, searchValues (1, 10.0, 60.0)));
    ASSERT_TRUE (autoLoop.clipPointsOverride.has_value());
    for (const int mode : { 0, 7, -3 })
        EXPECT_EQ (runOne (snapshot, sample_map_auto_loop_modes::makeSearchJob (snapshot, searchValues (mode, 10.0, 60.0))).clipPointsOverride,
                   autoLoop.clipPointsOverride)
            << mode;
}

TEST (SampleMapAutoLoopModesThreaded, DecayPlacesTheLoopByProportion)
{
    struct Case
    {
        WaveformClipPoints clip;
        double start, end;
        bool success;
        int64_t loopStart, loopEnd, crossfade;
    };
    const Case cases[] = {
        // end 900, start 250, earliest 200, candidate 250 + 650 / 3 = 466;
        // crossfade min (466, 900 - 466 + 1, 466 - 200) = 266.
        { { 0, 1000, -1, -1, 0, 0, 0 }, 25.0, 90.0, true, 466, 900, 266 },
        // The same 100 frames later: every position moves by 100.
        { { 100, 1100, -1, -1, 0, 0, 0 }, 25.0, 90.0, true, 566, 1000, 266 },
        // Start 0 %: start = 1, candidate 1 + 899 / 3 = 300 beyond the first fifth (200);
        // crossfade min (300, 601, 100) = 100.
        { { 0, 1000, -1, -1, 0, 0, 0 }, 0.0, 90.0, true, 300, 900, 100 },
        // Start 99 %, end 5 %: end = start + 1 % = 1000, start 990, candidate 993.
        { { 0, 1000, -1, -1, 0, 0, 0 }, 99.0, 5.0, true, 993, 1000, 8 },
        // Five frames: span 5, end 5 (llround 4.5), start 1, earliest 1, candidate 2;
        // crossfade min (2, 4, 1) = 1.
        { { 0, 5, -1, -1, 0, 0, 0 }, 25.0, 90.0, true, 2, 5, 1 },
        // Four frames or fewer fail.
        { { 0, 4, -1, -1, 0, 0, 0 }, 25.0, 90.0, false, -1, -1, 0 },
        { { 10, 10, -1, -1, 0, 0, 0 }, 25.0, 90.0, false, -1, -1, 0 },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.clip.sampleStart) + ".." + juce::String (c.clip.sampleEnd) + " " + juce::String (c.start) + "/"
                      + juce::String (c.end));
        const auto r = DecayAutoLoop::compute (c.clip, c.start, c.end, {});
        EXPECT_EQ (r.success, c.success);
        EXPECT_EQ (r.loopStart, c.loopStart);
        EXPECT_EQ (r.loopEnd, c.loopEnd);
        EXPECT_EQ (r.crossfadeLength, c.crossfade);
        if (c.success)
        {
            EXPECT_EQ (r.curve, corvane::CrossfadeCurve::equalPower);
            EXPECT_TRUE (r.hasHiCut);
            EXPECT_EQ (r.hiCutStartHz, 1500);
            EXPECT_EQ (r.hiCutCurve, 70);
        }
    }

    int calls = 0;
    const auto cancelled = DecayAutoLoop::compute ({ 0, 1000, -1, -1, 0, 0, 0 }, 25.0, 90.0, [&calls] (double)
                                                   { return ++calls > 1; });
    EXPECT_TRUE (cancelled.cancelled);
    EXPECT_FALSE (cancelled.success);
    EXPECT_EQ (calls, 1);
}

TEST (SampleMapAutoLoopModesThreaded, QuickSetPutsTheLoopAtThePercentagesWithItsShareOfTheCrossfade)
{
    // 1001 frames: clip 0..1000.
    const auto snapshot = snapshotOf (regionOf (loop_test_signals::sine (100.0, 1001), 48000, 60, "Sine"));
    struct Case
    {
        double start, end, crossfade;
        int64_t loopStart, loopEnd, crossfadeLength;
    };
    const Case cases[] = {
        // Loop 100..600; room min (501, 100) = 100; half of it is 50.
        { 10.0, 60.0, 0.5, 100, 600, 50 },
        // Loop 300..700; room 300; all of it.
        { 30.0, 70.0, 1.0, 300, 700, 300 },
        // An end below start + 1 % counts as start + 1 %: loop 500..510, room 11, 0.3 of
        // it rounds to 3.
        { 50.0, 20.0, 0.3, 500, 510, 3 },
        // A share above 1 counts as 1.
        { 10.0, 60.0, 4.0, 100, 600, 100 },
    };
    for (const auto& c : cases)
    {
        const auto region = runOne (snapshot, sample_map_auto_loop_modes::makeQuickSetJob (snapshot, { 1, c.start, c.end, c.crossfade }));
        ASSERT_TRUE (region.clipPointsOverride.has_value());
        EXPECT_EQ (*region.clipPointsOverride, (WaveformClipPoints { 0, 1000, c.loopStart, c.loopEnd, c.crossfadeLength, 0, 0 }))
            << c.start << " " << c.end << " " << c.crossfade;
    }

    // Crossfade 0: the optimised crossfade of that loop.
    const auto optimised = runOne (snapshot, sample_map_auto_loop_modes::makeQuickSetJob (snapshot, { 1, 10.0, 60.0, 0.0 }));
    ASSERT_TRUE (optimised.clipPointsOverride.has_value());
    EXPECT_EQ (optimised.clipPointsOverride->loopStart, 100);
    EXPECT_EQ (optimised.clipPointsOverride->loopEnd, 600);
    EXPECT_LE (optimised.clipPointsOverride->crossfadeLength, 100);
}

TEST (SampleMapAutoLoopModesThreaded, QuickSetGivesTheSameLoopWhateverLoopTheRegionHad)
{
    // 3001 frames. The loop lies at start..end % of the clip (sampleStart + round (percent
    // x (sampleEnd - sampleStart))), whatever loop and crossfade the region held.
    // Clip 0..1000, 25..90 %: loop 250..900, room min (651, 250) = 250, half of it 125.
    // Clip 1000..2000: loop 1250..1900, the same room. Clip 0..1000, 10..60 %: loop
    // 100..600, room min (501, 100) = 100, all of it.
    const auto samples = loop_test_signals::sine (100.0, 3001);
    struct Case
    {
        const char* name;
        WaveformClipPoints old; // the region's points before; loop -1..-1: none
        double start, end, crossfade;
        int64_t loopStart, loopEnd, crossfadeLength;
    };
    const Case cases[] = {
        { "no loop before", { 0, 1000, -1, -1, 0, 0, 0 }, 25.0, 90.0, 0.5, 250, 900, 125 },
        { "old loop before the new start", { 0, 1000, 100, 199, 50, 0, 0 }, 25.0, 90.0, 0.5, 250, 900, 125 },
        { "old loop inside the new one", { 0, 1000, 400, 500, 100, 0, 0 }, 25.0, 90.0, 0.5, 250, 900, 125 },
        { "old loop after the new end", { 0, 1000, 950, 990, 40, 0, 0 }, 25.0, 90.0, 0.5, 250, 900, 125 },
        { "old loop around the new one", { 0, 1000, 50, 980, 50, 0, 0 }, 25.0, 90.0, 0.5, 250, 900, 125 },
        { "old one-frame loop at the clip start", { 0, 1000, 0, 0, 0, 0, 0 }, 25.0, 90.0, 0.5, 250, 900, 125 },
        { "trimmed, no loop before", { 1000, 2000, -1, -1, 0, 0, 0 }, 25.0, 90.0, 0.5, 1250, 1900, 125 },
        { "trimmed, old loop before", { 1000, 2000, 1100, 1199, 80, 0, 0 }, 25.0, 90.0, 0.5, 1250, 1900, 125 },
        { "trimmed, old loop after", { 1000, 2000, 1950, 1990, 40, 0, 0 }, 25.0, 90.0, 0.5, 1250, 1900, 125 },
        { "old loop before, 10..60 %", { 0, 1000, 20, 80, 20, 0, 0 }, 10.0, 60.0, 1.0, 100, 600, 100 },
        { "old loop after, 10..60 %", { 0, 1000, 700, 800, 100, 0, 0 }, 10.0, 60.0, 1.0, 100, 600, 100 },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        auto region = regionOf (samples, 48000, 60, "Sine");
        region.clipPointsOverride = c.old;
        const auto snapshot = snapshotOf (region);
        BatchResult result;
        const auto done = runOne (snapshot, sample_map_auto_loop_modes::makeQuickSetJob (snapshot, { 1, c.start, c.end, c.crossfade }), &result);
        ASSERT_TRUE (result.success) << result.message;
        ASSERT_TRUE (done.clipPointsOverride.has_value());
        EXPECT_EQ (*done.clipPointsOverride,
                   (WaveformClipPoints { c.old.sampleStart, c.old.sampleEnd, c.loopStart, c.loopEnd, c.crossfadeLength, 0, 0 }));

        // With an optimised crossfade the loop is the same too.
        const auto optimised = runOne (snapshot, sample_map_auto_loop_modes::makeQuickSetJob (snapshot, { 1, c.start, c.end, 0.0 }));
        ASSERT_TRUE (optimised.clipPointsOverride.has_value());
        EXPECT_EQ (optimised.clipPointsOverride->loopStart, c.loopStart);
        EXPECT_EQ (optimised.clipPointsOverride->loopEnd, c.loopEnd);
    }
}

TEST (SampleMapAutoLoopModesThreaded, TheRegionsPointsReachTheWorkerWhateverPointsItHeld)
{
    // A worker of 3001 frames holding one clip and loop receives the region's clip
    // 500..2500 with loop 1000..2000, crossfade 300 (room min (1001, 500) = 500) and
    // fades 10 and 20: it ends holding exactly those.
    const WaveformClipPoints region { 500, 2500, 1000, 2000, 300, 10, 20 };
    const struct
    {
        const char* name;
        WaveformClipPoints held;
    } cases[] = {
        { "whole sample, loop before the new start", { 0, 3000, 100, 199, 50, 0, 0 } },
        { "clip ending before the new clip starts", { 0, 300, 100, 199, 50, 0, 0 } },
        { "clip starting after the new clip ends", { 2600, 3000, 2700, 2800, 50, 0, 0 } },
        { "loop after the new end", { 0, 3000, 2200, 2900, 50, 0, 0 } },
        { "no loop", { 0, 3000, -1, -1, 0, 0, 0 } },
        { "the same points", region },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        WaveformProcessingWorker worker;
        ASSERT_TRUE (worker.loadFromChannelSamples ({ loop_test_signals::sine (100.0, 3001) }, 48000));
        worker.clipPoints = c.held;
        sample_map_auto_loop_modes::applyRegionClipPoints (worker, region);
        EXPECT_EQ (worker.clipPoints, region);
    }
}

TEST (SampleMapAutoLoopModesThreaded, TheWaveformModeLoopsInsideATrimmedRegionOrFails)
{
    // A 240 Hz sine at 48 kHz (200 frames a period, no pitch: measured) of 2 s. The
    // region's edited clip is 60000..80000: 25 % of it is frame 65000, a rising zero
    // crossing, and 30 periods are 6000 frames.
    const auto x = loop_test_signals::sine (200.0, 96000);
    auto region = regionOf (x, 48000, -1, "Trimmed");
    region.clipPointsOverride = WaveformClipPoints { 60000, 80000, -1, -1, 0, 0, 0 };
    const auto snapshot = snapshotOf (region);
    BatchResult result;
    const auto done = runOne (snapshot, sample_map_auto_loop_modes::makeSearchJob (snapshot, searchValues (2, 25.0, 90.0)), &result);
    ASSERT_TRUE (result.success) << result.message;
    ASSERT_TRUE (done.clipPointsOverride.has_value());
    const auto p = *done.clipPointsOverride;
    EXPECT_EQ (p.sampleStart, 60000);
    EXPECT_EQ (p.sampleEnd, 80000);
    EXPECT_GE (p.loopStart, 65000);
    EXPECT_LE (p.loopStart, 65000 + 200);
    EXPECT_NEAR ((double) (p.loopEnd + 1 - p.loopStart), 6000.0, 1.0);

    // A clip of 150 frames has no room for even one period after its start: the region
    // fails in the batch's own words and keeps its points.
    auto tiny = region;
    tiny.name = "Tiny";
    tiny.clipPointsOverride = WaveformClipPoints { 60000, 60150, -1, -1, 0, 0, 0 };
    const auto tinySnapshot = snapshotOf (tiny);
    BatchResult failed;
    const auto kept = runOne (tinySnapshot, sample_map_auto_loop_modes::makeSearchJob (tinySnapshot, searchValues (2, 25.0, 90.0)), &failed);
    EXPECT_FALSE (failed.success);
    EXPECT_EQ (failed.message, "Couldn't find a valid loop for Tiny.");
    EXPECT_EQ (kept.clipPointsOverride, tiny.clipPointsOverride);
}

TEST (SampleMapAutoLoopModesThreaded, TheRegionsEditedPointsBoundEverySearch)
{
    // The region's edited clip 20000..150000 of a held note: loops stay inside it.
    const auto held = loop_test_signals::heldNote (-3.0, 9u);
    auto region = regionOf (held.samples, 48000, 57, "Held");
    region.clipPointsOverride = WaveformClipPoints { 20000, 150000, -1, -1, 0, 100, 200 };
    region.loopModeId = 2;
    const auto snapshot = snapshotOf (region);
    for (const int mode : { 1, 2, 3, 4, 5, 6 })
    {
        const auto done = runOne (snapshot, sample_map_auto_loop_modes::makeSearchJob (snapshot, searchValues (mode)));
        ASSERT_TRUE (done.clipPointsOverride.has_value()) << mode;
        const auto p = *done.clipPointsOverride;
        EXPECT_EQ (p.sampleStart, 20000) << mode;
        EXPECT_EQ (p.sampleEnd, 150000) << mode;
        EXPECT_EQ (p.fadeInLength, 100) << mode;
        EXPECT_EQ (p.fadeOutLength, 200) << mode;
        EXPECT_GE (p.loopStart, 20000) << mode;
        EXPECT_LE (p.loopEnd, 150000) << mode;
        EXPECT_EQ (done.loopModeId, 2) << "a backward region stays backward";
    }
}

TEST (SampleMapAutoLoopModesThreaded, CancellingARealSearchBatchWritesNothing)
{
    const auto held = loop_test_signals::heldNote (-3.0, 11u);
    auto regions = std::make_shared<SampleMapRegionList>();
    for (int i = 0; i < 6; ++i)
        regions->add (regionOf (held.samples, 48000, 57, "Held " + juce::String (i)));
    int reports = 0;
    const auto result = sample_map_auto_loop_operations::processSelectedFiles (
        { 0, 1, 2, 3, 4, 5 }, *regions, [&reports] (double)
        { return ++reports < 4; },
        sample_map_auto_loop_modes::makeSearchJob (regions, searchValues (1)));
    EXPECT_TRUE (result.cancelled);
    EXPECT_TRUE (result.writes.empty());
}

TEST (SampleMapLoopPromptValues, TheRememberedRecordStartsAtItsDefaultsAndIsSharedByBothVariants)
{
    const auto& fresh = corvane::autoloop_prompt_state::values();
    EXPECT_EQ (fresh.mode, 1);
    EXPECT_EQ (fresh.startPercent, 25.0);
    EXPECT_EQ (fresh.endPercent, 90.0);
    EXPECT_EQ (fresh.minLengthOrCrossfade, 0.0);
    EXPECT_EQ (fresh.cyclePositionPercent, 50.0);
    EXPECT_EQ (fresh.cycleCount, 0);
    EXPECT_EQ (fresh.cycleCrossfadePercent, 0.0);

    // A minimum length confirmed in the search variant is where the set variant starts,
    // and the set variant keeps the search variant's mode.
    corvane::autoloop_prompt_state::Values v;
    corvane::autoloop_prompt_state::rememberAutoLoop (v, { 5, 10.0, 80.0, 0.35 }, true);
    auto setStart = corvane::autoloop_prompt_state::autoLoopValues (v);
    EXPECT_EQ (setStart.minLengthOrCrossfade, 0.35);
    corvane::autoloop_prompt_state::rememberAutoLoop (v, { 1, 20.0, 70.0, 0.6 }, false);
    EXPECT_EQ (v.mode, 5);
    EXPECT_EQ (corvane::autoloop_prompt_state::autoLoopValues (v).minLengthOrCrossfade, 0.6);

    corvane::autoloop_prompt_state::rememberCycleLoop (v, { 12, 30.0, 40.0 });
    const auto cycle = corvane::autoloop_prompt_state::cycleLoopValues (v);
    EXPECT_EQ (cycle.cycles, 12);
    EXPECT_EQ (cycle.positionPercent, 30.0);
    EXPECT_EQ (cycle.crossfadePercent, 40.0);
}

TEST (SampleMapAutoLoopModesThreaded, RegionsWhoseAudioIsOnlyInTheirFileAreLoopedOverTheWholeFile)
{
    // A region after a project load, before its audio is in memory: no stored points, no
    // data, a file of 1 s. The jobs work on the whole file, not on a clip of 0..0.
    const auto folder = test_scratch::freshFolder ("file-only");
    const auto file = folder.getChildFile ("Held.wav");
    const auto held = loop_test_signals::heldNote (-3.0, 13u);
    {
        juce::WavAudioFormat wav;
        auto stream = std::make_unique<juce::FileOutputStream> (file);
        ASSERT_TRUE (stream->openedOk());
        std::unique_ptr<juce::AudioFormatWriter> writer (wav.createWriterFor (stream.get(), 48000.0, 1, 24, {}, 0));
        ASSERT_NE (writer, nullptr);
        stream.release();
        const float* channels[] = { held.samples.data() };
        ASSERT_TRUE (writer->writeFromFloatArrays (channels, 1, (int) held.samples.size()));
    }
    SampleMapRegion region;
    region.name = "Held";
    region.filePath = file.getFullPathName();
    region.rootNote = 57;
    region.sampleRate = 48000;
    const auto snapshot = snapshotOf (region);
    const auto last = (int64_t) held.samples.size() - 1;

    EXPECT_FALSE (sample_map_auto_loop_modes::effectiveClipPoints (region).has_value());
    for (const int mode : { 1, 2, 3, 4, 5, 6 })
    {
        const auto done = runOne (snapshot, sample_map_auto_loop_modes::makeSearchJob (snapshot, searchValues (mode, 25.0, 90.0)));
        ASSERT_TRUE (done.clipPointsOverride.has_value()) << mode;
        EXPECT_EQ (done.clipPointsOverride->sampleEnd, last) << mode;
        EXPECT_TRUE (done.clipPointsOverride->hasLoop()) << mode;
    }
    const auto quick = runOne (snapshot, sample_map_auto_loop_modes::makeQuickSetJob (snapshot, { 1, 10.0, 60.0, 0.5 }));
    ASSERT_TRUE (quick.clipPointsOverride.has_value());
    EXPECT_EQ (quick.clipPointsOverride->loopStart, std::llround (0.1 * (double) last));
    const auto cycle = runOne (snapshot, waveform_cycle_loop::makeRegionJob (snapshot, { 0, 25.0, 0.0 }));
    EXPECT_TRUE (cycle.clipPointsOverride.has_value());
}

TEST (SampleMapAutoLoopModesThreaded, TheWaveformModeReadsThePitchCorrectionWhenItIsOnLimitedTo100Cents)
{
    // A 440 Hz sine (100.23 frames a period at 44.1 kHz) on root A4. The Waveform mode
    // ends its loop at the rising crossing nearest 30 periods of the region's pitch:
    // c cents above the sound make that 30 × 2^(-c / 1200) real periods.
    const auto x = loop_test_signals::sine (44100.0 / 440.0, 88200);
    struct Case
    {
        int fine, correction;
        bool enabled;
        int periods;
    };
    const Case cases[] = {
        { 0, 0, false, 30 },
        { 100, 100, true, 28 },   // 200 cents limited to 100: 28.3 periods
        { 100, 100, false, 28 },  // the fine tune alone: 100 cents
        { 80, 0, false, 29 },     // 28.7
        { -50, -50, true, 32 },   // -100 cents: 31.8
        { -100, -100, true, 32 }, // -200 limited to -100
    };
    for (const auto& c : cases)
    {
        auto region = regionOf (x, 44100, 69, "Sine");
        region.fineTune = c.fine;
        region.pitchCorrectionCents = c.correction;
        region.pitchCorrectionEnabled = c.enabled;
        const auto snapshot = snapshotOf (region);
        const auto done = runOne (snapshot, sample_map_auto_loop_modes::makeSearchJob (snapshot, searchValues (2, 25.0, 90.0)));
        ASSERT_TRUE (done.clipPointsOverride.has_value()) << c.fine << " " << c.correction;
        const auto length = done.clipPointsOverride->loopEnd + 1 - done.clipPointsOverride->loopStart;
        EXPECT_NEAR ((double) length, c.periods * 44100.0 / 440.0, 1.0) << c.fine << " " << c.correction << " " << c.enabled;
    }
}
