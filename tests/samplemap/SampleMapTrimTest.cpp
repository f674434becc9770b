#include "TestScratchFolder.h"
#include "model/SampleMapRegionList.h"
#include "samplemap/SampleMapTrim.h"

#include <juce_audio_formats/juce_audio_formats.h>

#include <gtest/gtest.h>

// Trim by threshold without a window: where the scan lands, what follows it, and how
// the job stops, fails and writes back.
namespace
{
namespace ops = sample_map_region_properties_operations;

constexpr int frames = 10000;
constexpr float floorLevel = 0.0007f; // about -63 dBFS: below -60 dB, above -66 dB
constexpr float burstLevel = 0.5f;    // about -6 dBFS

// Silence, burst, silence on two channels: the left channel sounds 3000..5999, the
// right 3500..6999, so the burst over both runs from frame 3000 to frame 6999. A
// -46 dB blip sits at frame 50 of the left channel. The quiet parts hold a -63 dB floor.
SampleMapSampleDataPtr burstFixture()
{
    auto data = std::make_shared<SampleMapSampleData>();
    data->channels.assign (2, std::vector<float> ((size_t) frames, floorLevel));
    for (int i = 3000; i < 6000; ++i)
        data->channels[0][(size_t) i] = (i % 2 == 0) ? burstLevel : -burstLevel;
    for (int i = 3500; i < 7000; ++i)
        data->channels[1][(size_t) i] = (i % 2 == 0) ? -burstLevel : burstLevel;
    data->channels[0][50] = 0.005f;
    return data;
}

SampleMapRegion burstRegion (const juce::String& path = "/Samples/burst.wav")
{
    SampleMapRegion r;
    r.filePath = path;
    r.name = "Burst";
    r.sampleData = burstFixture();
    r.sourceClipPoints = WaveformClipPoints { 100, 9000, -1, -1, 0, 0, 0 };
    return r;
}

ops::TrimJobInput input (int property, int thresholdDb, SampleMapRegionList regions,
                         juce::Array<int> selection = { 0 }, bool lowered = false)
{
    ops::TrimJobInput in;
    in.property = property;
    in.thresholdDb = thresholdDb;
    in.lowered = lowered;
    in.regions = std::move (regions);
    in.selection = std::move (selection);
    return in;
}

WaveformClipPoints trimmedPoints (const ops::ApplyTrimResult& result, int index = 0)
{
    return *result.regions[index].clipPointsOverride;
}
} // namespace

TEST (SampleMapTrim, ThresholdGainIsTheLevelOfTheDecibelsAndZeroFromMinus100Down)
{
    EXPECT_NEAR (ops::trimThresholdGain (-60), 0.001f, 1e-9f);
    EXPECT_NEAR (ops::trimThresholdGain (-20), 0.1f, 1e-8f);
    EXPECT_NEAR (ops::trimThresholdGain (0), 0.891251f, 1e-6f); // taken as -1 dB
    EXPECT_EQ (ops::trimThresholdGain (-100), 0.0f);
    EXPECT_EQ (ops::trimThresholdGain (-120), 0.0f);
}

TEST (SampleMapTrim, TrimInAndTrimOutLandOnTheEdgesOfTheBurst)
{
    struct Case
    {
        const char* name;
        int property;
        int thresholdDb;
        int64_t start, end; // expected
    };
    const Case cases[] = {
        // -60 dB: the floor (-63 dB) is quiet, the blip (-46 dB) lies before the imported
        // start 100 and is never searched; the burst runs 3000..6999 over both channels.
        { "in -60", ops::trimInProperty, -60, 3000, 9000 },
        { "out -60", ops::trimOutProperty, -60, 100, 6999 },
        { "in -10", ops::trimInProperty, -10, 3000, 9000 },
        { "out -10", ops::trimOutProperty, -10, 100, 6999 },
        // -70 dB: the floor counts as sound, so nothing moves from where the scan starts.
        { "in -70", ops::trimInProperty, -70, 100, 9000 },
        { "out -70", ops::trimOutProperty, -70, 100, 9000 },
        // -100 dB and below: every frame is sound: the first scanned frame wins.
        { "in -100", ops::trimInProperty, -100, 100, 9000 },
        { "out -120", ops::trimOutProperty, -120, 100, 9000 },
        // -1 dB: nothing reaches it; the points stay.
        { "in -1", ops::trimInProperty, -1, 100, 9000 },
        { "out -1", ops::trimOutProperty, -1, 100, 9000 },
    };
    for (const auto& c : cases)
    {
        const auto result = ops::runTrimJob (input (c.property, c.thresholdDb, { burstRegion() }), {});
        ASSERT_TRUE (result.success) << c.name;
        EXPECT_TRUE (result.error.isEmpty()) << c.name;
        EXPECT_EQ (trimmedPoints (result).sampleStart, c.start) << c.name;
        EXPECT_EQ (trimmedPoints (result).sampleEnd, c.end) << c.name;
        ASSERT_EQ (result.trimmed.size(), 1) << c.name;
        EXPECT_EQ (result.trimmed[0].clipPoints, trimmedPoints (result)) << c.name;
        // The imported points never change.
        EXPECT_EQ (result.regions[0].sourceClipPoints, (WaveformClipPoints { 100, 9000, -1, -1, 0, 0, 0 })) << c.name;
    }
}

TEST (SampleMapTrim, TrimOutSearchesFromTheImportedEndSoItCanLengthenTheRegionAgain)
{
    auto region = burstRegion();
    region.clipPointsOverride = WaveformClipPoints { 100, 4000, -1, -1, 0, 0, 0 };
    const auto result = ops::runTrimJob (input (ops::trimOutProperty, -60, { region }), {});
    ASSERT_TRUE (result.success);
    EXPECT_EQ (trimmedPoints (result).sampleEnd, 6999);
}

TEST (SampleMapTrim, ALoweredTrimInSearchesFromBeforeTheImportedStart)
{
    // At -40 dB the start moves to the burst; at -60 dB, lowered, the search restarts
    // up to 1000 frames before the imported start (here from frame 0) and finds the
    // -46 dB blip at frame 50, before the imported start.
    auto first = ops::runTrimJob (input (ops::trimInProperty, -40, { burstRegion() }), {});
    ASSERT_TRUE (first.success);
    EXPECT_EQ (trimmedPoints (first).sampleStart, 3000);

    const auto lowered = ops::runTrimJob (input (ops::trimInProperty, -60, first.regions, { 0 }, true), {});
    ASSERT_TRUE (lowered.success);
    EXPECT_EQ (trimmedPoints (lowered).sampleStart, 50);

    // Not lowered, the search starts at the current start and cannot move earlier.
    const auto raised = ops::runTrimJob (input (ops::trimInProperty, -60, first.regions, { 0 }, false), {});
    EXPECT_EQ (trimmedPoints (raised).sampleStart, 3000);
}

TEST (SampleMapTrim, TheLoopTheCrossfadeAndTheFadesFollowTheNewClip)
{
    struct Case
    {
        const char* name;
        int property;
        WaveformClipPoints before, expected;
    };
    const Case cases[] = {
        // New start 3000 past a loop 1000..2000: the loop becomes one frame at the start;
        // the crossfade fits it; the fades fit the clip 3000..9000.
        { "in past loop", ops::trimInProperty, { 100, 9000, 1000, 2000, 500, 8000, 50 }, { 3000, 9000, 3000, 3000, 1, 6000, 50 } },
        // A loop start before the new start moves to it; the loop end after it stays.
        { "in into loop", ops::trimInProperty, { 100, 9000, 1000, 5000, 500, 0, 0 }, { 3000, 9000, 3000, 5000, 500, 0, 0 } },
        { "in before loop", ops::trimInProperty, { 100, 9000, 4000, 5000, 500, 0, 0 }, { 3000, 9000, 4000, 5000, 500, 0, 0 } },
        // New end 6999 inside a loop 5000..8000: the loop end moves to it.
        { "out into loop", ops::trimOutProperty, { 100, 9000, 5000, 8000, 2500, 0, 0 }, { 100, 6999, 5000, 6999, 2000, 0, 0 } },
        // A loop 7500..8000 after the new end: both loop points move to the end.
        { "out past loop", ops::trimOutProperty, { 100, 9000, 7500, 8000, 300, 0, 9000 }, { 100, 6999, 6999, 6999, 1, 0, 6899 } },
        { "out, no loop", ops::trimOutProperty, { 100, 9000, -1, -1, 0, 0, 0 }, { 100, 6999, -1, -1, 0, 0, 0 } },
    };
    for (const auto& c : cases)
    {
        auto region = burstRegion();
        region.clipPointsOverride = c.before;
        const auto result = ops::runTrimJob (input (c.property, -60, { region }), {});
        ASSERT_TRUE (result.success) << c.name;
        const auto p = trimmedPoints (result);
        EXPECT_EQ (p, c.expected) << c.name << ": " << p.sampleStart << " " << p.sampleEnd << " " << p.loopStart << " "
                                  << p.loopEnd << " " << p.crossfadeLength << " " << p.fadeInLength << " " << p.fadeOutLength;
    }
}

TEST (SampleMapTrim, TheThresholdAppliesToTheNormalisedSound)
{
    // Normalised with +6 dB the -63 dB floor plays at about -57 dB, above -60 dB: the
    // scan stops at once. Without the normalisation it is quiet.
    auto region = burstRegion();
    region.normalizeModeId = 2;
    region.normalizeGainDb = 6.0f;
    auto result = ops::runTrimJob (input (ops::trimInProperty, -60, { region }), {});
    EXPECT_EQ (trimmedPoints (result).sampleStart, 100);

    region.normalizeModeId = 1; // off: the gain is not applied
    result = ops::runTrimJob (input (ops::trimInProperty, -60, { region }), {});
    EXPECT_EQ (trimmedPoints (result).sampleStart, 3000);

    // -6 dB of normalisation makes the burst (-6 dB) play at -12 dB, below -10 dB.
    region.normalizeModeId = 3;
    region.normalizeGainDb = -6.0f;
    result = ops::runTrimJob (input (ops::trimInProperty, -10, { region }), {});
    EXPECT_EQ (trimmedPoints (result).sampleStart, 100);
}

TEST (SampleMapTrim, ThePeakIsTakenOverTheChannelsLongEnoughToHoldTheFrame)
{
    SampleMapSampleData data;
    data.channels.push_back (std::vector<float> (100, 0.0f));
    data.channels.push_back (std::vector<float> (40, 0.0f));
    data.channels[1][30] = 0.9f;
    data.channels[0][70] = -0.9f;
    bool stopped = true;
    EXPECT_EQ (ops::scanForLevel (data, 0, 99, 0.5f, {}, stopped), 30);
    EXPECT_FALSE (stopped);
    EXPECT_EQ (ops::scanForLevel (data, 99, 0, 0.5f, {}, stopped), 70);
    EXPECT_EQ (ops::scanForLevel (data, 31, 69, 0.5f, {}, stopped), -1);
    EXPECT_EQ (ops::scanForLevel (data, 69, 31, 0.5f, {}, stopped), -1);
    // Beyond the short channel only the long one counts.
    data.channels[0][70] = 0.0f;
    EXPECT_EQ (ops::scanForLevel (data, 99, 41, 0.0001f, {}, stopped), -1);
}

TEST (SampleMapTrim, AScanAcrossBlocksFindsTheSameFrameAsTheFirstOneThatSounds)
{
    // Hits placed around the block boundaries of the scan, searched both ways.
    const int64_t block = ops::trimScanBlockFrames;
    const int64_t length = 3 * block + 17;
    for (const int64_t hit : { (int64_t) 0, block - 1, block, 2 * block + 1, length - 1 })
    {
        SampleMapSampleData data;
        data.channels.assign (2, std::vector<float> ((size_t) length, 0.0f));
        data.channels[1][(size_t) hit] = 0.25f;
        bool stopped = false;
        EXPECT_EQ (ops::scanForLevel (data, 0, length - 1, 0.25f, {}, stopped), hit);
        EXPECT_EQ (ops::scanForLevel (data, length - 1, 0, 0.25f, {}, stopped), hit);
    }
}

TEST (SampleMapTrim, CancelStopsInsideALongRegionAndLeavesNoResult)
{
    // One silent region of 20 blocks at -1 dB: the scan would read every frame. The
    // reporter cancels at its third call: the first is the start (0.0), the next ones
    // come every block from inside the region.
    const int64_t length = 20 * ops::trimScanBlockFrames;
    SampleMapRegion region;
    region.name = "Long";
    region.sampleData = std::make_shared<SampleMapSampleData>();
    region.sampleData->channels.assign (2, std::vector<float> ((size_t) length, 0.0f));

    juce::Array<double> reported;
    const auto result = ops::runTrimJob (input (ops::trimInProperty, -1, { region }),
                                         [&] (double fraction)
                                         {
                                             reported.add (fraction);
                                             return reported.size() < 3;
                                         });
    EXPECT_TRUE (result.cancelled);
    EXPECT_FALSE (result.success);
    EXPECT_TRUE (result.trimmed.isEmpty());
    EXPECT_FALSE (result.regions[0].clipPointsOverride.has_value());
    ASSERT_EQ (reported.size(), 3);
    EXPECT_EQ (reported[0], 0.0);
    // 1 and 2 blocks of 20 done.
    EXPECT_NEAR (reported[1], 0.05, 1e-9);
    EXPECT_NEAR (reported[2], 0.10, 1e-9);

    // Cancelled at the start, or after the first of two regions: nothing is trimmed.
    for (const int allowed : { 0, 2 })
    {
        int calls = 0;
        const auto twoRegions = ops::runTrimJob (input (ops::trimInProperty, -60, { burstRegion(), burstRegion() }, { 0, 1 }),
                                                 [&] (double)
                                                 { return ++calls <= allowed; });
        EXPECT_TRUE (twoRegions.cancelled) << allowed;
        EXPECT_TRUE (twoRegions.trimmed.isEmpty()) << allowed;
    }
}

TEST (SampleMapTrim, FailuresNameTheirCauseAndTrimNothing)
{
    auto missing = burstRegion ("/no/such/folder/missing.wav");
    missing.sampleData.reset();
    missing.name = {};

    struct Case
    {
        const char* name;
        ops::TrimJobInput in;
        juce::String error;
    };
    const Case cases[] = {
        { "property", input (5, -60, { burstRegion() }), "Unsupported trim operation." },
        { "selection", input (ops::trimInProperty, -60, { burstRegion() }, { 4, -1 }), "No valid regions are selected." },
        { "empty selection", input (ops::trimInProperty, -60, { burstRegion() }, {}), "No valid regions are selected." },
        // The first region is processed, then the second cannot be loaded: the whole job fails.
        { "unloadable", input (ops::trimInProperty, -60, { burstRegion(), missing }, { 0, 1 }),
          "Couldn't load sample data for missing.wav." },
    };
    for (const auto& c : cases)
    {
        const auto result = ops::runTrimJob (c.in, {});
        EXPECT_FALSE (result.success) << c.name;
        EXPECT_FALSE (result.cancelled) << c.name;
        EXPECT_EQ (result.error, c.error) << c.name;
        EXPECT_TRUE (result.trimmed.isEmpty()) << c.name;
    }

    missing.name = "Cello C3";
    const auto named = ops::runTrimJob (input (ops::trimOutProperty, -60, { missing }), {});
    EXPECT_EQ (named.error, "Couldn't load sample data for Cello C3.");
}

TEST (SampleMapTrim, WriteBackChangesOnlyTheTrimmedClipPointsOfTheSameRegions)
{
    const SampleMapRegionList before { burstRegion ("/a.wav"), burstRegion ("/b.wav"), burstRegion ("/c.wav") };
    const auto result = ops::runTrimJob (input (ops::trimInProperty, -60, before, { 2, 0 }), {});
    ASSERT_TRUE (result.success);
    ASSERT_EQ (result.trimmed.size(), 2);
    EXPECT_EQ (result.trimmed[0].index, 2);
    EXPECT_EQ (result.trimmed[1].index, 0);

    // Edits made while the job ran: a volume, a key range and a clip point elsewhere.
    auto page = before;
    page.getReference (0).volume = -7;
    page.getReference (1).clipPointsOverride = WaveformClipPoints { 200, 800, -1, -1, 0, 0, 0 };
    page.getReference (2).lowNote = 33;

    juce::String error;
    ASSERT_TRUE (ops::writeBackTrim (page, result, error));
    EXPECT_TRUE (error.isEmpty());
    EXPECT_EQ (page[0].volume, -7);
    EXPECT_EQ (page[2].lowNote, 33);
    EXPECT_EQ (page[0].clipPointsOverride->sampleStart, 3000);
    EXPECT_EQ (page[2].clipPointsOverride->sampleStart, 3000);
    EXPECT_EQ (page[1].clipPointsOverride, (WaveformClipPoints { 200, 800, -1, -1, 0, 0, 0 }));

    // The map changed shape: a region removed, another one in another layer, or a
    // different file at the index. Nothing is written and the change is reported.
    struct Shape
    {
        const char* name;
        std::function<void (SampleMapRegionList&)> change;
    };
    const Shape shapes[] = {
        { "removed", [] (SampleMapRegionList& r)
          { r.remove (1); } },
        { "other layer", [] (SampleMapRegionList& r)
          { r.getReference (0).layerId = 5; } },
        { "other file", [] (SampleMapRegionList& r)
          { r.getReference (2).filePath = "/d.wav"; } },
    };
    for (const auto& shape : shapes)
    {
        auto changed = before;
        shape.change (changed);
        const auto copy = changed;
        juce::String shapeError;
        EXPECT_FALSE (ops::writeBackTrim (changed, result, shapeError)) << shape.name;
        EXPECT_EQ (shapeError, "The sample map changed while trimming, so the trim was not applied.") << shape.name;
        for (int i = 0; i < changed.size(); ++i)
            EXPECT_FALSE (changed[i].clipPointsOverride.has_value()) << shape.name;
        EXPECT_EQ (changed.size(), copy.size());
    }
}

TEST (SampleMapTrim, AudioTheJobLoadsIsReadFromTheFileAndLetGoAfterTheScan)
{
    // A WAV file of the burst fixture, written by JUCE's own writer (16 bit: the -63 dB
    // floor and the -6 dB burst survive the rounding).
    const auto folder = test_scratch::freshFolder ("trim");
    const auto file = folder.getChildFile ("burst.wav");
    {
        const auto data = burstFixture();
        juce::WavAudioFormat wav;
        auto* stream = new juce::FileOutputStream (file);
        std::unique_ptr<juce::AudioFormatWriter> writer (wav.createWriterFor (stream, 48000.0, 2, 16, {}, 0));
        ASSERT_NE (writer, nullptr);
        const float* channels[] = { data->channels[0].data(), data->channels[1].data() };
        ASSERT_TRUE (writer->writeFromFloatArrays (channels, 2, frames));
    }

    SampleMapRegion onDisk;
    onDisk.filePath = file.getFullPathName();
    auto inMemory = burstRegion();
    const auto result = ops::runTrimJob (input (ops::trimOutProperty, -60, { onDisk, inMemory }, { 0, 1 }), {});
    ASSERT_TRUE (result.success) << result.error;
    EXPECT_EQ (trimmedPoints (result, 0).sampleEnd, 6999);
    EXPECT_EQ (trimmedPoints (result, 1).sampleEnd, 6999);
    // Only clip points go back: the file's audio is not kept; audio the region had stays.
    EXPECT_EQ (result.regions[0].sampleData, nullptr);
    EXPECT_EQ (result.regions[1].sampleData, inMemory.sampleData);
}
