#include "samplemap/SampleMapRegionPropertiesEdits.h"
#include "model/SampleMapRegionList.h"

#include <gtest/gtest.h>

// What the properties rows read from regions and what their commits do to them,
// without a window.
namespace
{
namespace ops = sample_map_region_properties_operations;
using P = SampleMapRegionProperty;

SampleMapSampleDataPtr silence (int frames, int channels = 1)
{
    auto data = std::make_shared<SampleMapSampleData>();
    data->channels.assign ((size_t) channels, std::vector<float> ((size_t) frames, 0.0f));
    return data;
}

SampleMapRegion keyRegion (int low, int high, int root = 60)
{
    SampleMapRegion r;
    r.lowNote = low;
    r.highNote = high;
    r.rootNote = root;
    return r;
}

// A region of 10000 frames (last frame 9999) imported with the whole sample as its clip.
SampleMapRegion clipRegion (WaveformClipPoints current)
{
    SampleMapRegion r;
    r.sampleData = silence (10000);
    r.sourceClipPoints = WaveformClipPoints { 0, 9999, -1, -1, 0, 0, 0 };
    r.clipPointsOverride = current;
    return r;
}

// The invariants every clip edit keeps, for a sample whose last frame is `last`.
testing::AssertionResult keepsInvariants (const WaveformClipPoints& p, int64_t last)
{
    if (! (0 <= p.sampleStart && p.sampleStart <= p.sampleEnd && p.sampleEnd <= last))
        return testing::AssertionFailure() << "clip " << p.sampleStart << ".." << p.sampleEnd;
    const bool noLoop = p.loopStart == -1 && p.loopEnd == -1;
    if (! noLoop && ! (p.sampleStart <= p.loopStart && p.loopStart <= p.loopEnd && p.loopEnd <= p.sampleEnd))
        return testing::AssertionFailure() << "loop " << p.loopStart << ".." << p.loopEnd;
    const int64_t loopLength = noLoop ? 0 : p.loopEnd - p.loopStart + 1;
    if (p.crossfadeLength < 0 || p.crossfadeLength > loopLength)
        return testing::AssertionFailure() << "crossfade " << p.crossfadeLength;
    const int64_t clip = p.sampleEnd - p.sampleStart;
    if (p.fadeInLength < 0 || p.fadeInLength > clip || p.fadeOutLength < 0 || p.fadeOutLength > clip)
        return testing::AssertionFailure() << "fades " << p.fadeInLength << ", " << p.fadeOutLength;
    return testing::AssertionSuccess();
}
} // namespace

TEST (SampleMapRegionPropertiesEdits, CurrentClipPointsFallBackFromOverrideToImportedToTheWholeSample)
{
    SampleMapRegion r;
    r.sampleData = silence (500);
    EXPECT_EQ (ops::currentClipPoints (r), (WaveformClipPoints { 0, 499, -1, -1, 0, 0, 0 }));
    EXPECT_EQ (ops::importedStart (r), 0);
    EXPECT_EQ (ops::importedEnd (r), 499);
    EXPECT_EQ (ops::lastFrame (r), 499);

    r.sourceClipPoints = WaveformClipPoints { 10, 400, 100, 200, 5, 0, 0 };
    EXPECT_EQ (ops::currentClipPoints (r), *r.sourceClipPoints);
    r.clipPointsOverride = WaveformClipPoints { 20, 300, -1, -1, 0, 0, 0 };
    EXPECT_EQ (ops::currentClipPoints (r), *r.clipPointsOverride);
    EXPECT_EQ (ops::importedStart (r), 10);
    EXPECT_EQ (ops::importedEnd (r), 400);

    // Without data the last frame is the imported end.
    r.sampleData.reset();
    EXPECT_EQ (ops::lastFrame (r), 400);
    SampleMapRegion empty;
    EXPECT_EQ (ops::currentClipPoints (empty), (WaveformClipPoints { 0, 0, -1, -1, 0, 0, 0 }));
}

TEST (SampleMapRegionPropertiesEdits, RowValuesShowStartAndEndFromTheImportedStartAndAMissingLoopAsTheClip)
{
    SampleMapRegion r;
    r.sampleData = silence (10000);
    r.sourceClipPoints = WaveformClipPoints { 1000, 9000, -1, -1, 0, 0, 0 };
    r.clipPointsOverride = WaveformClipPoints { 1500, 8000, 3000, 4000, 250, 10, 20 };
    r.fineTune = 30;
    r.pitchCorrectionCents = 90;
    r.pitchCorrectionEnabled = true;
    r.crossfadeHiCutStartHz = 5;
    r.crossfadeHiCutCurve = 300;

    EXPECT_EQ (ops::rowValue (P::sampleStart, r), 500); // 1500 - 1000
    EXPECT_EQ (ops::rowValue (P::sampleEnd, r), 7000);  // 8000 - 1000
    EXPECT_EQ (ops::rowValue (P::loopStart, r), 3000);  // loop points are absolute
    EXPECT_EQ (ops::rowValue (P::loopEnd, r), 4000);
    EXPECT_EQ (ops::rowValue (P::xfade, r), 250);
    EXPECT_EQ (ops::rowValue (P::fadeIn, r), 10);
    EXPECT_EQ (ops::rowValue (P::fadeOut, r), 20);
    EXPECT_EQ (ops::rowValue (P::fineTune, r), 100); // 30 + 90 limited to 100
    EXPECT_EQ (ops::rowValue (P::filter, r), 20);
    EXPECT_EQ (ops::rowValue (P::curve, r), 100);

    r.clipPointsOverride = WaveformClipPoints { 1500, 8000, -1, -1, 0, 0, 0 };
    EXPECT_EQ (ops::rowValue (P::loopStart, r), 0);
    EXPECT_EQ (ops::rowValue (P::loopEnd, r), 8000);
}

TEST (SampleMapRegionPropertiesEdits, ARelativeDragOnSeveralRegionsSharesOneDeltaThatNoRegionOverruns)
{
    // Low Note on 10..12 and 40..41: down by at most 10 (the first reaches 0), up by at
    // most 1 (the second reaches its high note).
    {
        const SampleMapRegionList regions { keyRegion (10, 12), keyRegion (40, 41) };
        EXPECT_EQ (ops::clampSharedDelta (P::lowNote, -15, regions, { 0, 1 }), -10);
        EXPECT_EQ (ops::clampSharedDelta (P::lowNote, 5, regions, { 0, 1 }), 1);
        EXPECT_EQ (ops::clampSharedDelta (P::lowNote, -3, regions, { 0, 1 }), -3);
    }

    // Three roots 5, 60 and 125: +10 becomes +2, -10 becomes -5; all three move alike.
    SampleMapRegionList regions { keyRegion (0, 127, 5), keyRegion (0, 127, 60), keyRegion (0, 127, 125) };
    const juce::Array<int> all { 0, 1, 2 };
    for (const auto& [asked, expected, roots] : { std::tuple { 10, 2, std::array { 7, 62, 127 } },
                                                  std::tuple { -10, -5, std::array { 0, 55, 120 } } })
    {
        auto edited = regions;
        const auto delta = ops::clampSharedDelta (P::rootKey, asked, edited, all);
        EXPECT_EQ (delta, expected);
        for (int i = 0; i < 3; ++i)
        {
            ops::applyRowEdit (edited.getReference (i), P::rootKey, 0, true, delta);
            EXPECT_EQ (edited[i].rootNote, roots[(size_t) i]) << "asked " << asked;
        }
    }

    // Sample Start of three clips: the one with the least room before its start and the
    // one with the least room before its end decide.
    SampleMapRegionList clips { clipRegion ({ 300, 9000, -1, -1, 0, 0, 0 }),
                                clipRegion ({ 1000, 1400, -1, -1, 0, 0, 0 }),
                                clipRegion ({ 5000, 9999, -1, -1, 0, 0, 0 }) };
    EXPECT_EQ (ops::clampSharedDelta (P::sampleStart, -1000, clips, all), -300);
    EXPECT_EQ (ops::clampSharedDelta (P::sampleStart, 1000, clips, all), 400);
    // Sample End: no further than the last frame of the sample (9999 - 9999 = 0).
    EXPECT_EQ (ops::clampSharedDelta (P::sampleEnd, 100, clips, all), 0);
    EXPECT_EQ (ops::clampSharedDelta (P::sampleEnd, -1000, clips, all), -400);

    // Invalid indices are skipped; rows without relative edits give 0.
    EXPECT_EQ (ops::clampSharedDelta (P::rootKey, 50, regions, { 7, 1 }), 50);
    EXPECT_EQ (ops::clampSharedDelta (P::tune, 5, regions, all), 0);
}

TEST (SampleMapRegionPropertiesEdits, TypedValuesAreAbsoluteAndClampedToEachField)
{
    struct Case
    {
        P property;
        int typed;
        std::function<int (const SampleMapRegion&)> read;
        int expected;
    };
    const auto lowNote = [] (const SampleMapRegion& r)
    { return r.lowNote; };
    const auto highNote = [] (const SampleMapRegion& r)
    { return r.highNote; };
    const auto lowVel = [] (const SampleMapRegion& r)
    { return r.lowVelocity; };
    const auto highVel = [] (const SampleMapRegion& r)
    { return r.highVelocity; };
    const Case cases[] = {
        { P::rootKey, 200, [] (const SampleMapRegion& r)
          { return r.rootNote; },
          127 },
        { P::rootKey, -4, [] (const SampleMapRegion& r)
          { return r.rootNote; },
          0 },
        { P::highNote, 30, highNote, 40 }, // below the low note 40: the low note
        { P::highNote, 300, highNote, 127 },
        { P::lowNote, 60, lowNote, 50 }, // above the high note 50: the high note
        { P::lowNote, -3, lowNote, 0 },
        { P::highVel, 10, highVel, 20 }, // low velocity 20
        { P::lowVel, 120, lowVel, 100 }, // high velocity 100
        { P::tune, 60, [] (const SampleMapRegion& r)
          { return r.tune; },
          48 },
        { P::tune, -60, [] (const SampleMapRegion& r)
          { return r.tune; },
          -48 },
        { P::volume, -100, [] (const SampleMapRegion& r)
          { return r.volume; },
          -60 },
        { P::volume, 20, [] (const SampleMapRegion& r)
          { return r.volume; },
          12 },
        { P::pan, 150, [] (const SampleMapRegion& r)
          { return r.pan; },
          100 },
        { P::filter, 5, [] (const SampleMapRegion& r)
          { return r.crossfadeHiCutStartHz; },
          20 },
        { P::curve, -300, [] (const SampleMapRegion& r)
          { return r.crossfadeHiCutCurve; },
          -100 },
    };
    for (const auto& c : cases)
    {
        auto r = keyRegion (40, 50);
        r.lowVelocity = 20;
        r.highVelocity = 100;
        EXPECT_TRUE (ops::applyRowEdit (r, c.property, c.typed, false, 0));
        EXPECT_EQ (c.read (r), c.expected) << ops::rowValue (c.property, r) << " for row " << (int) c.property;
        // Changing the key range never moves the root.
        EXPECT_TRUE (r.rootNote == 60 || c.property == P::rootKey);
    }

    // Fine tune: 150 stores 100 as a switched-on correction; 0 switches it off.
    auto r = keyRegion (0, 127);
    r.fineTune = 12;
    ops::applyRowEdit (r, P::fineTune, 150, false, 0);
    EXPECT_EQ (r.fineTune, 0);
    EXPECT_EQ (r.pitchCorrectionCents, 100);
    EXPECT_TRUE (r.pitchCorrectionEnabled);
    ops::applyRowEdit (r, P::fineTune, 0, false, 0);
    EXPECT_EQ (r.pitchCorrectionCents, 0);
    EXPECT_FALSE (r.pitchCorrectionEnabled);

    // Rows that are not region fields change nothing.
    for (const auto p : { P::trimIn, P::trimOut, P::tilt, P::anchor, P::level })
        EXPECT_FALSE (ops::applyRowEdit (r, p, 5, false, 0));
}

TEST (SampleMapRegionPropertiesEdits, ClipEditsKeepStartLoopEndAndTheCrossfadeAndFadesInOrder)
{
    // Every case starts from a sample of 10000 frames imported whole, with this clip.
    struct Case
    {
        const char* name;
        WaveformClipPoints before;
        P property;
        int value;
        bool relative;
        int delta;
        WaveformClipPoints expected;
    };
    const WaveformClipPoints looped { 1000, 8000, 2000, 3000, 400, 100, 200 };
    const WaveformClipPoints plain { 1000, 8000, -1, -1, 0, 100, 200 };
    const Case cases[] = {
        // Start typed past the loop start: the loop start follows, the loop end stays.
        { "start into loop", looped, P::sampleStart, 2500, false, 0, { 2500, 8000, 2500, 3000, 400, 100, 200 } },
        // Start past the loop end: a one-frame loop at the new start; the crossfade fits it.
        { "start past loop", looped, P::sampleStart, 3500, false, 0, { 3500, 8000, 3500, 3500, 1, 100, 200 } },
        // Start typed past the end stops at the end; the fades shrink to the empty clip.
        { "start past end", looped, P::sampleStart, 9000, false, 0, { 8000, 8000, 8000, 8000, 1, 0, 0 } },
        { "start below 0", plain, P::sampleStart, -50, false, 0, { 0, 8000, -1, -1, 0, 100, 200 } },
        { "start drag", looped, P::sampleStart, 0, true, 1500, { 2500, 8000, 2500, 3000, 400, 100, 200 } },
        // End typed into the loop: the loop end follows.
        { "end into loop", looped, P::sampleEnd, 2500, false, 0, { 1000, 2500, 2000, 2500, 400, 100, 200 } },
        // End before the loop start: both loop points move to the end.
        { "end before loop", looped, P::sampleEnd, 1500, false, 0, { 1000, 1500, 1500, 1500, 1, 100, 200 } },
        // Typing 0 puts the end on the imported start, or on the start when that is later.
        { "end at 0", looped, P::sampleEnd, 0, false, 0, { 1000, 1000, 1000, 1000, 1, 0, 0 } },
        { "end past sample", plain, P::sampleEnd, 20000, false, 0, { 1000, 9999, -1, -1, 0, 100, 200 } },
        // Loop start typed beyond the loop end drags the loop end along.
        { "loop start typed", looped, P::loopStart, 3500, false, 0, { 1000, 8000, 3500, 3500, 1, 100, 200 } },
        { "loop start before clip", looped, P::loopStart, 10, false, 0, { 1000, 8000, 1000, 3000, 400, 100, 200 } },
        // Without a loop, a typed loop start ends the loop at the sample end.
        { "loop start, no loop", plain, P::loopStart, 4000, false, 0, { 1000, 8000, 4000, 8000, 0, 100, 200 } },
        // A drag without a loop starts from the sample start and ends at the sample end.
        { "loop start drag, no loop", plain, P::loopStart, 0, true, 300, { 1000, 8000, 1300, 8000, 0, 100, 200 } },
        // A typed loop end without a loop starts the loop at the sample start.
        { "loop end, no loop", plain, P::loopEnd, 5000, false, 0, { 1000, 8000, 1000, 5000, 0, 100, 200 } },
        { "loop end below start", looped, P::loopEnd, 1200, false, 0, { 1000, 8000, 2000, 2000, 1, 100, 200 } },
        { "loop end past end", looped, P::loopEnd, 9500, false, 0, { 1000, 8000, 2000, 8000, 400, 100, 200 } },
        { "loop end drag", looped, P::loopEnd, 0, true, -500, { 1000, 8000, 2000, 2500, 400, 100, 200 } },
        // The crossfade fits the loop (1001 frames); without a loop there is none.
        { "xfade long", looped, P::xfade, 5000, false, 0, { 1000, 8000, 2000, 3000, 1001, 100, 200 } },
        { "xfade negative", looped, P::xfade, -5, false, 0, { 1000, 8000, 2000, 3000, 0, 100, 200 } },
        { "xfade, no loop", plain, P::xfade, 500, false, 0, { 1000, 8000, -1, -1, 0, 100, 200 } },
        // Fades fit the clip (7000 frames).
        { "fade in long", looped, P::fadeIn, 9000, false, 0, { 1000, 8000, 2000, 3000, 400, 7000, 200 } },
        { "fade out", looped, P::fadeOut, 12000, false, 0, { 1000, 8000, 2000, 3000, 400, 100, 7000 } },
        { "fade out negative", looped, P::fadeOut, -1, false, 0, { 1000, 8000, 2000, 3000, 400, 100, 0 } },
    };
    for (const auto& c : cases)
    {
        auto r = clipRegion (c.before);
        const auto source = r.sourceClipPoints;
        ops::applyRowEdit (r, c.property, c.value, c.relative, c.delta);
        ASSERT_TRUE (r.clipPointsOverride.has_value()) << c.name;
        EXPECT_EQ (*r.clipPointsOverride, c.expected)
            << c.name << ": " << r.clipPointsOverride->sampleStart << " " << r.clipPointsOverride->sampleEnd << " "
            << r.clipPointsOverride->loopStart << " " << r.clipPointsOverride->loopEnd << " "
            << r.clipPointsOverride->crossfadeLength << " " << r.clipPointsOverride->fadeInLength << " "
            << r.clipPointsOverride->fadeOutLength;
        EXPECT_TRUE (keepsInvariants (*r.clipPointsOverride, 9999)) << c.name;
        EXPECT_EQ (r.sourceClipPoints, source) << c.name;
    }
}

TEST (SampleMapRegionPropertiesEdits, SampleStartAndEndAreTypedRelativeToTheImportedStart)
{
    SampleMapRegion r;
    r.sampleData = silence (10000);
    r.sourceClipPoints = WaveformClipPoints { 1000, 9000, -1, -1, 0, 0, 0 };
    ops::applyRowEdit (r, P::sampleStart, 500, false, 0);
    EXPECT_EQ (r.clipPointsOverride->sampleStart, 1500);
    ops::applyRowEdit (r, P::sampleEnd, 7000, false, 0);
    EXPECT_EQ (r.clipPointsOverride->sampleEnd, 8000);
    // Typing 0 into "Sample End": the imported start, unless the start is later.
    ops::applyRowEdit (r, P::sampleEnd, 0, false, 0);
    EXPECT_EQ (r.clipPointsOverride->sampleEnd, 1500);
}

TEST (SampleMapRegionPropertiesEdits, PitchCorrectionTogglesTheCorrectionAndRemoveClearsIt)
{
    struct Case
    {
        const char* name;
        int fineTune, cents;
        bool enabled;
        bool changes;
        int fineAfter, centsAfter;
        bool enabledAfter;
    };
    const Case cases[] = {
        // A plain fine tune becomes a correction that is off: the region plays 12 cents lower.
        { "fine tune only", 12, 0, false, true, 0, 12, false },
        // A correction that takes effect is switched off ...
        { "active correction", 0, -20, true, true, 0, -20, false },
        // ... and one that does not is switched on.
        { "inactive correction", 0, -20, false, true, 0, -20, true },
        // A correction that cancels the fine tune counts as no effect: it is switched on.
        { "cancelling", 20, -20, true, true, 20, -20, true },
        { "nothing", 0, 0, false, false, 0, 0, false },
    };
    for (const auto& c : cases)
    {
        SampleMapRegion r;
        r.fineTune = c.fineTune;
        r.pitchCorrectionCents = c.cents;
        r.pitchCorrectionEnabled = c.enabled;
        EXPECT_EQ (ops::togglePitchCorrection (r), c.changes) << c.name;
        EXPECT_EQ (r.fineTune, c.fineAfter) << c.name;
        EXPECT_EQ (r.pitchCorrectionCents, c.centsAfter) << c.name;
        EXPECT_EQ (r.pitchCorrectionEnabled, c.enabledAfter) << c.name;
    }

    SampleMapRegion r;
    r.fineTune = 5;
    r.pitchCorrectionCents = 7;
    r.pitchCorrectionEnabled = true;
    EXPECT_TRUE (ops::removePitchCorrection (r));
    EXPECT_EQ (r.fineTune, 0);
    EXPECT_EQ (r.pitchCorrectionCents, 0);
    EXPECT_FALSE (r.pitchCorrectionEnabled);
    EXPECT_FALSE (ops::removePitchCorrection (r));
}

TEST (SampleMapRegionPropertiesEdits, AllNormalisedNeedsOneNormalisedAndNoPlainRegion)
{
    SampleMapRegion plain, normalised;
    normalised.normalizeModeId = 2;
    const SampleMapRegionList regions { plain, normalised, normalised };
    EXPECT_TRUE (ops::isAllNormalised (regions, { 1, 2 }));
    EXPECT_TRUE (ops::isAllNormalised (regions, { 1, 9 }));
    EXPECT_FALSE (ops::isAllNormalised (regions, { 0, 1 }));
    EXPECT_FALSE (ops::isAllNormalised (regions, { 9 }));
    EXPECT_FALSE (ops::isAllNormalised (regions, {}));
}

TEST (SampleMapRegionPropertiesEdits, TheSelectedLayerIsTheActiveOneElseTheLastShown)
{
    juce::Array<SampleMapLayerState> layers;
    for (int id : { 1, 2, 3 })
    {
        SampleMapLayerState layer;
        layer.id = id;
        layers.add (layer);
    }
    EXPECT_EQ (ops::selectedLayerIndex (layers, 2, { 1, 3 }), 1);
    EXPECT_EQ (ops::selectedLayerIndex (layers, -1, { 1, 3 }), 2);
    EXPECT_EQ (ops::selectedLayerIndex (layers, -1, {}), -1);
    EXPECT_EQ (ops::selectedLayerIndex (layers, 7, { 1 }), -1);

    layers.getReference (2).tiltDb = 4;
    layers.getReference (2).anchorNote = 48;
    layers.getReference (2).levelingEnabled = true;
    SampleMapRegion primary;
    primary.fineTune = 0;
    primary.pitchCorrectionCents = 15;
    primary.pitchCorrectionEnabled = false;
    const auto state = sample_map_state_actions::buildProcessControlState (layers, -1, { 3 }, { primary }, 0);
    EXPECT_TRUE (state.hasLayer);
    EXPECT_TRUE (state.levelingEnabled);
    EXPECT_EQ (state.tiltDb, 4);
    EXPECT_EQ (state.anchorNote, 48);
    EXPECT_TRUE (state.hasPrimary);
    EXPECT_TRUE (state.primaryHasPitchData);
    EXPECT_FALSE (state.primaryHasPitchOffset); // the correction is off and there is no fine tune

    const auto none = sample_map_state_actions::buildProcessControlState (layers, 9, {}, { primary }, 3);
    EXPECT_FALSE (none.hasLayer);
    EXPECT_EQ (none.anchorNote, 60);
    EXPECT_FALSE (none.hasPrimary);
}
