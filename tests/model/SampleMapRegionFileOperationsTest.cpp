/*
 * Checks loading a region's audio from disk and saving a region to a sound file, together with the
 * mapping values stored beside the audio. The tests write source files into a scratch folder,
 * build a region that points at them and pass it to sample_map_file_operations. Saved files are
 * then examined in two ways: readWithSndfile gives the raw frames and header, while readBack goes
 * through the program's own reader. Positions in WaveformClipPoints are inclusive at both ends,
 * and a saved clip counts from its own first frame, so expected values are the region's positions
 * minus its sampleStart.
 */
#include "RegionAudioTestSupport.h"

#include "model/SampleFileTestWav.h"
#include "model/SampleMapFileOperations.h"
#include "model/files/WaveformBufferRendering.h"
#include "model/WaveformGainProcessing.h"

#include <gtest/gtest.h>
#include <sndfile.h>

#include <cmath>

namespace
{
using namespace region_audio_test;
using sample_file_test::scratchFolder;
namespace ops = sample_map_file_operations;

// One step of a 24-bit sample on the -1 to 1 scale, 1 / 2^23. Saved files are 24-bit, so a float
// result may differ from the written one by this much through rounding alone.
constexpr float lsb24 = 1.0f / 8388608.0f;

using sample_file_test_wav::readWithSndfile;

// Saves and checks that the return value and the error text agree: success must leave the text
// empty, failure must fill it. The result is still returned so that callers can stop with
// ASSERT_TRUE before reading a file that was not written.
bool save (const SampleMapRegion& region, const juce::File& target)
{
    juce::String error;
    const bool ok = ops::saveRegionToFile (region, target, error);
    EXPECT_TRUE (ok) << error;
    EXPECT_EQ (ok, error.isEmpty());
    return ok;
}

// A failed read is recorded as a test failure and then replaced by a default info, so the caller's
// comparisons run on a real object instead of an empty optional.
SampleMapImportedSampleInfo readBack (const juce::File& file)
{
    auto info = ops::readImportedSampleInfo (file, true, ops::readFileMetadata);
    EXPECT_TRUE (info.has_value()) << file.getFullPathName();
    return info.value_or (SampleMapImportedSampleInfo {});
}

//==============================================================================
TEST (RegionSampleDataLoad, RegionWithAudioIsNotReadAgain)
{
    // deleted.wav is never created, so any attempt to read it would fail. The load can return true
    // here just because the region already holds a channel, and comparing the pointers shows that
    // the same data object stays in place.
    const auto folder = scratchFolder ("region-load-present");
    auto region = regionForFile (folder.getChildFile ("deleted.wav"));
    auto data = std::make_shared<SampleMapSampleData>();
    data->channels = { { 0.5f } };
    region.sampleData = data;

    EXPECT_TRUE (ops::ensureRegionSampleDataLoaded (region));
    EXPECT_EQ (region.sampleData, data);
    EXPECT_FALSE (region.sourceClipPoints.has_value());
}

TEST (RegionSampleDataLoad, RegionWhoseFileGivesNoAudioStaysUnchanged)
{
    const auto folder = scratchFolder ("region-load-missing");
    const auto garbage = folder.getChildFile ("garbage.wav");
    garbage.replaceWithText ("not a sample file");
    const auto empty = sample_file_test::writeBytes (folder.getChildFile ("empty.wav"), sample_file_test::simpleWav (1, 44100, 0));

    // Five ways to get no audio: no such file, content that is no sound file, a valid header
    // without frames, a folder, and an empty path.
    for (const auto& file : { folder.getChildFile ("missing.wav"), garbage, empty, folder, juce::File() })
    {
        auto region = regionForFile (file);
        // With the rate at 0 the region has none of its own, so a rate copied from a file before
        // the load failed would show up in the check below.
        region.sampleRate = 0;
        region.sampleData = std::make_shared<SampleMapSampleData>(); // no channel: counts as no audio

        EXPECT_FALSE (ops::ensureRegionSampleDataLoaded (region)) << file.getFullPathName();
        // Reads through the pointer on purpose: the placeholder object must survive the failed
        // load, not be reset to null.
        EXPECT_EQ (region.sampleData->getNumChannels(), 0);
        EXPECT_FALSE (region.sourceClipPoints.has_value());
        EXPECT_EQ (region.sampleRate, 0);
    }
}

TEST (RegionSampleDataLoad, LoadTakesClipPointsAndRateOnlyWhereTheRegionHasNone)
{
    const auto folder = scratchFolder ("region-load");
    const auto channels = quietSignal (2, 1000, 7);
    WavOptions options;
    options.rate = 48000;
    options.loopStart = 100;
    options.loopEnd = 199;
    const auto file = writeSample (folder.getChildFile ("looped.wav"), channels, options);
    // The file's loop 100..199 comes back as loopStart and loopEnd unchanged, and its 1000 frames
    // as the clip 0..999.
    const WaveformClipPoints fileClip { 0, 999, 100, 199, 0, 0, 0 };
    // Has no loop (-1, -1) although the file has one. Getting it back unchanged shows that the
    // region's clip points are kept whole, not filled up with the file's loop.
    const WaveformClipPoints ownClip { 10, 900, -1, -1, 0, 5, 6 };

    struct Case
    {
        const char* what;
        std::optional<WaveformClipPoints> clip;
        int rate;
        std::optional<WaveformClipPoints> expectedClip;
        int expectedRate;
    };

    // Clip points and rate are what the region holds before the load. A rate of zero or below
    // counts as missing and is taken from the file, 48000; 22050 is kept even though the file
    // disagrees.
    const Case cases[] = {
        { "nothing of its own", std::nullopt, 0, fileClip, 48000 },
        { "own clip points and rate", ownClip, 22050, ownClip, 22050 },
        { "negative rate", std::nullopt, -5, fileClip, 48000 },
    };

    for (const auto& c : cases)
    {
        auto region = regionForFile (file);
        region.sourceClipPoints = c.clip;
        region.sampleRate = c.rate;
        // Deliberately unlike the file, which has two channels: loading must fill in the audio
        // without touching this field or the root note.
        region.sourceNumChannels = 1;
        region.rootNote = 33;

        ASSERT_TRUE (ops::ensureRegionSampleDataLoaded (region)) << c.what;
        ASSERT_NE (region.sampleData, nullptr);
        ASSERT_EQ (region.sampleData->getNumChannels(), 2);
        EXPECT_EQ (region.sampleData->channels, channels) << c.what;
        EXPECT_EQ (region.sourceClipPoints, c.expectedClip) << c.what;
        EXPECT_EQ (region.sampleRate, c.expectedRate) << c.what;
        EXPECT_EQ (region.sourceNumChannels, 1) << c.what;
        EXPECT_EQ (region.rootNote, 33) << c.what;
    }
}

//==============================================================================
// Each case writes a region through saveRegionToFile and checks which file the audio
// came from: every candidate file holds a different constant.
TEST (RegionSampleSave, AudioComesFromTheFileTheRegionPlays)
{
    const auto folder = scratchFolder ("region-save-source");
    const auto cache = writeSample (folder.getChildFile ("cache.wav"), constantSignal (1, 100, 0.125f));
    const auto own = writeSample (folder.getChildFile ("own.wav"), constantSignal (1, 100, 0.25f));
    const auto source = writeSample (folder.getChildFile ("source.wav"), constantSignal (1, 100, -0.25f));
    const auto missing = folder.getChildFile ("missing.wav");

    struct Case
    {
        const char* what;
        int kind;
        juce::File cacheFile;
        juce::File filePath;
        juce::File sourceFile;
        float expected;
    };

    // The kind decides which path is tried first. For the same three existing files, kind 2 takes
    // the cache file and kind 1 takes filePath. The last two rows remove files to reach the
    // fallbacks: sourceFilePath when filePath is gone, and filePath when the cache of a kind 3
    // region is gone.
    const Case cases[] = {
        { "slice whose cache file exists: the cache file", 2, cache, own, source, 0.125f },
        { "audio file region: its own file", 1, cache, own, source, 0.25f },
        { "audio file whose file was deleted: its source file", 1, missing, missing, source, -0.25f },
        { "SF2 sample whose cache is gone: its own file", 3, missing, own, source, 0.25f },
    };

    for (const auto& c : cases)
    {
        SampleMapRegion region;
        region.name = "Take";
        region.source.kind = c.kind;
        region.source.cacheFilePath = c.cacheFile.getFullPathName();
        region.source.sourceFilePath = c.sourceFile.getFullPathName();
        region.filePath = c.filePath.getFullPathName();

        // The target is reused, so a later save has to replace the earlier file. Neighbouring rows
        // expect different constants, which means a file left over from the row before would be
        // noticed.
        const auto target = folder.getChildFile ("out.wav");
        ASSERT_TRUE (save (region, target)) << c.what;
        const auto written = readWithSndfile (target);
        ASSERT_TRUE (written.opened);
        EXPECT_EQ (written.info.frames, 100);
        EXPECT_FLOAT_EQ (written.interleaved[50], c.expected) << c.what;
    }
}

TEST (RegionSampleSave, FailuresGiveOneSentence)
{
    const auto folder = scratchFolder ("region-save-errors");
    const auto good = writeSample (folder.getChildFile ("good.wav"), constantSignal (1, 100, 0.25f));
    const auto garbage = folder.getChildFile ("garbage.wav");
    garbage.replaceWithText ("not a sample file");
    const auto empty = sample_file_test::writeBytes (folder.getChildFile ("empty.wav"), sample_file_test::simpleWav (1, 44100, 0));

    SampleMapRegion plainMissing;
    plainMissing.name = "Lost Piano";
    plainMissing.filePath = folder.getChildFile ("missing.wav").getFullPathName();

    SampleMapRegion sliceOfWholeFile; // its only file is the whole parent: nothing to save from
    sliceOfWholeFile.name = "Slice 1";
    sliceOfWholeFile.source.kind = 2;
    sliceOfWholeFile.source.cacheFilePath = folder.getChildFile ("gone-slice.wav").getFullPathName();
    // Both filePath and the parent's sourceFilePath name good.wav, which exists and can be read.
    // The save must still refuse, because writing that file would pass the whole parent off as the
    // slice.
    sliceOfWholeFile.source.parent = std::make_shared<SampleMapSourceDescriptor>();
    sliceOfWholeFile.source.parent->kind = 1;
    sliceOfWholeFile.source.parent->sourceFilePath = good.getFullPathName();
    sliceOfWholeFile.filePath = good.getFullPathName();

    struct Case
    {
        const char* what;
        SampleMapRegion region;
        juce::File target;
        juce::String error;
    };

    // The message names the region when no file is found and the file when one is found but gives
    // no audio. The last row has a good source, so its failure comes from the target's extension
    // alone.
    const Case cases[] = {
        { "plain region whose file is missing", plainMissing, folder.getChildFile ("a.wav"), "Couldn't find source file for Lost Piano." },
        { "slice whose cache is gone", sliceOfWholeFile, folder.getChildFile ("b.wav"), "Couldn't find source file for Slice 1." },
        { "unreadable file", regionForFile (garbage), folder.getChildFile ("c.wav"), "Couldn't load garbage.wav." },
        { "file without frames", regionForFile (empty), folder.getChildFile ("d.wav"), "Couldn't load empty.wav." },
        { "unsupported target", regionForFile (good), folder.getChildFile ("e.mp3"), "Unsupported file type. Use WAV, AIFF, or FLAC." },
    };

    for (const auto& c : cases)
    {
        // Starts filled so that a failure has to replace the old text, not leave it or append to
        // it.
        juce::String error = "stale";
        EXPECT_FALSE (ops::saveRegionToFile (c.region, c.target, error)) << c.what;
        EXPECT_EQ (error, c.error) << c.what;
        // A failed save leaves no file behind. The rows use separate targets, so one row cannot
        // hide another's leftover.
        EXPECT_FALSE (c.target.exists()) << c.what;
    }
}

//==============================================================================
// A region is written as it sounds: its clip (the override winning over its own clip
// points), loop, crossfade with its hi-cut, fades, channel choice and summed gain, and
// its mapping as metadata. The expected audio is built from the source frames; frames
// that no crossfade or fade touches must be the source times the gain exactly.
TEST (RegionSampleSave, RegionIsWrittenAsItSoundsAndReadsBackAsItSounded)
{
    struct Case
    {
        const char* what;
        WaveformClipPoints clip;        // the override
        WaveformClipPoints writtenClip; // what the written file says, relative to its first frame
        int64_t crossfadeStart;         // relative, as the writer receives it
        int64_t crossfadeLength;
        int channelModeId;
        int expectedChannels;
        const char* extension;
    };

    // First row traced: clip 1000..5000 becomes 0..4000, which is 4001 frames, and loop 3000..4999
    // becomes 2000..3999. The crossfade asks for 2500 frames but only 2000 lie before the loop, so
    // it starts at 2000 - 2000 = 0. In the last row it fits: loop start 2800 minus 1000 gives
    // 1800. The crossfade length in writtenClip is 0 because the crossfade is already in the
    // audio.
    const Case cases[] = {
        // The crossfade is limited by the room before the loop (2000), the fade-in by the clip (4000).
        { "crossfade and fade limited", { 1000, 5000, 3000, 4999, 2500, 9000, 300 }, { 0, 4000, 2000, 3999, 0, 4000, 300 }, 0, 2000, 3, 1, ".wav" },
        { "ordinary loop, stereo", { 1000, 6999, 4000, 5999, 500, 100, 200 }, { 0, 5999, 3000, 4999, 0, 100, 200 }, 2500, 500, 1, 2, ".wav" },
        { "left channel, AIFF", { 200, 7999, 3000, 7999, 1000, 0, 0 }, { 0, 7799, 2800, 7799, 0, 0, 0 }, 1800, 1000, 2, 1, ".aif" },
    };

    const auto folder = scratchFolder ("region-save-sound");
    const auto source = quietSignal (2, 10000, 11);
    const auto sourceFile = writeSample (folder.getChildFile ("source.wav"), source);

    for (const auto& c : cases)
    {
        auto region = regionForFile (sourceFile, "Cello A2");
        region.sourceClipPoints = WaveformClipPoints { 0, 9999, -1, -1, 0, 0, 0 }; // the override wins
        region.clipPointsOverride = c.clip;
        region.channelModeId = c.channelModeId;
        // The two gains add up in decibels, 2.5 + 3.5 = 6, which is the single factor the expected
        // audio uses below.
        region.normalizeGainDb = 2.5f;
        region.processGainDb = 3.5f;
        // These crossfade settings are repeated as arguments of renderLoopCrossfadeIntoBuffer
        // below, where id 3 appears as equalPower. Change them in both places or the expected
        // audio no longer matches.
        region.crossfadeCurveId = 3;
        region.crossfadeHiCutStartHz = 6000;
        region.crossfadeHiCutCurveMode = 2;
        region.crossfadeHiCutCurve = 40;
        region.lowNote = 40;
        region.highNote = 47;
        region.lowVelocity = 20;
        region.highVelocity = 90;
        region.rootNote = 45;
        region.tune = -1;
        region.fineTune = 12;
        region.volume = -4;
        region.pan = 25;

        const auto target = folder.getChildFile (juce::String ("out") + c.extension);
        ASSERT_TRUE (save (region, target)) << c.what;

        // The expected sound.
        const int64_t start = c.clip.sampleStart;
        // sampleEnd is inclusive, so the frame count is one more: 4000 gives 4001.
        const int64_t frames = c.writtenClip.sampleEnd + 1;
        const float gain = waveform_gain_processing::gainFactor (6.0f);
        juce::AudioBuffer<float> expected (c.expectedChannels, (int) frames);

        for (int ch = 0; ch < c.expectedChannels; ++ch)
        {
            // Mode 3 takes the second source channel and mode 2 the first, both giving a mono
            // file; mode 1 keeps the channels as they are.
            const auto& from = c.channelModeId == 3 ? source[1] : c.channelModeId == 2 ? source[0]
                                                                                       : source[(size_t) ch];

            for (int64_t j = 0; j < frames; ++j)
                expected.setSample (ch, (int) j, from[(size_t) (start + j)] * gain);
        }

        // A deep copy with gain but no crossfade or fades, taken before the next two calls change
        // the expected buffer in place.
        const auto untouched = expected;
        waveform_file_io::renderLoopCrossfadeIntoBuffer (expected, c.crossfadeStart, c.writtenClip.loopStart, c.writtenClip.loopEnd, c.crossfadeLength,
                                                         corvane::CrossfadeCurve::equalPower, 6000, corvane::crossfade_hicut::CurveMode (2), 40, 44100);
        // Has to follow the crossfade. In the first row the fade-in covers frames the crossfade
        // mixes from, so fading first would blend already faded frames and give other values.
        waveform_file_io::renderFadeInOutIntoBuffer (expected, c.writtenClip.fadeInLength, c.writtenClip.fadeOutLength);

        const auto written = readWithSndfile (target);
        ASSERT_TRUE (written.opened) << c.what;
        ASSERT_EQ (written.info.frames, frames) << c.what;
        ASSERT_EQ (written.info.channels, c.expectedChannels) << c.what;
        EXPECT_EQ (written.info.samplerate, 44100);
        EXPECT_EQ (written.info.format & SF_FORMAT_SUBMASK, SF_FORMAT_PCM_24);

        // The crossfade alters the last frames of the loop, up to and including loopEnd. In the
        // stereo row that is 4999 - 500 + 1 = 4500, so frames 4500..4999.
        const int64_t crossfadeFirst = c.writtenClip.loopEnd - c.crossfadeLength + 1;
        int checkedUntouched = 0;

        for (int64_t j = 0; j < frames; ++j)
            for (int ch = 0; ch < c.expectedChannels; ++ch)
            {
                const float got = written.interleaved[(size_t) (j * c.expectedChannels + ch)];
                // An ASSERT, so a wrong file stops at its first bad frame instead of reporting
                // thousands.
                ASSERT_NEAR (got, expected.getSample (ch, (int) j), lsb24) << c.what << ", frame " << j;

                const bool inFade = j < c.writtenClip.fadeInLength || j >= frames - c.writtenClip.fadeOutLength;
                const bool inCrossfade = j >= crossfadeFirst && j <= c.writtenClip.loopEnd;

                if (! inFade && ! inCrossfade)
                {
                    // Compares with the plain source times gain, which does not depend on the
                    // render functions used for the expected buffer. A mistake in those functions
                    // cannot hide a change to frames that should be left alone.
                    ASSERT_NEAR (got, untouched.getSample (ch, (int) j), lsb24) << c.what << ", frame " << j;
                    ++checkedUntouched;
                }
            }

        // Read back: the clip relative to the written range, and the mapping values the
        // format keeps. The fades are in the audio now, and the format library keeps
        // neither their lengths nor tune, volume, pan and the crossfade settings.
        auto readClip = c.writtenClip;
        readClip.fadeInLength = 0;
        readClip.fadeOutLength = 0;
        const auto info = readBack (target);
        EXPECT_EQ (info.clipPoints, readClip) << c.what;
        EXPECT_EQ (info.numChannels, c.expectedChannels);
        EXPECT_EQ (info.rootNote, 45);

        // The AIFF row is compared on clip points, channel count and root note alone; key and
        // velocity ranges are checked for WAV.
        if (juce::String (c.extension) == ".wav")
        {
            EXPECT_EQ (info.keyLow, 40);
            EXPECT_EQ (info.keyHigh, 47);
            EXPECT_EQ (info.lowVelocity, 20);
            EXPECT_EQ (info.highVelocity, 90);
        }

        if (juce::String (c.extension) == ".wav")
        {
            ASSERT_TRUE (written.hasInstrument);
            EXPECT_EQ (written.instrument.loop_count, 1);
            EXPECT_EQ ((int64_t) written.instrument.loops[0].start, c.writtenClip.loopStart);
            EXPECT_EQ ((int64_t) written.instrument.loops[0].end, c.writtenClip.loopEnd + 1); // libsndfile counts one past
        }

        // Makes sure the exact comparison above really ran. The first row is left out because its
        // fade-in covers frames 0..3999 and its fade-out the last one, so nothing is untouched.
        // The stereo row counts 100..4499 and 5000..5799 in both channels, 10400 samples.
        if (c.writtenClip.fadeInLength < 1000)
        {
            EXPECT_GT (checkedUntouched, 1000) << c.what;
        }
    }
}

TEST (RegionSampleSave, WithoutALoopOfItsOwnTheFileLoopStays)
{
    const auto folder = scratchFolder ("region-save-file-loop");
    WavOptions options;
    options.loopStart = 3000;
    options.loopEnd = 3999;
    const auto file = writeSample (folder.getChildFile ("looped.wav"), quietSignal (1, 8000, 3), options);

    auto region = regionForFile (file);
    // A loop of -1, -1 means the region sets none, so the file's loop 3000..3999 is used, moved by
    // the clip's start to 2000..2999.
    region.clipPointsOverride = WaveformClipPoints { 1000, 5000, -1, -1, 0, 0, 0 };
    const auto target = folder.getChildFile ("out.wav");
    ASSERT_TRUE (save (region, target));

    EXPECT_EQ (readBack (target).clipPoints, (WaveformClipPoints { 0, 4000, 2000, 2999, 0, 0, 0 }));

    // Without any clip points the file's own clip is written whole.
    region.clipPointsOverride.reset();
    ASSERT_TRUE (save (region, target));
    EXPECT_EQ (readBack (target).clipPoints, (WaveformClipPoints { 0, 7999, 3000, 3999, 0, 0, 0 }));
}

TEST (RegionSampleSave, TheRegionsLoopReplacesTheFilesWhereverEachLies)
{
    // The file of 8000 frames loops 3000..3999. The region's own loop is written, counted
    // from its clip's start, wherever the file's loop lay.
    const auto folder = scratchFolder ("region-save-own-loop");
    WavOptions options;
    options.loopStart = 3000;
    options.loopEnd = 3999;
    const auto file = writeSample (folder.getChildFile ("looped.wav"), quietSignal (1, 8000, 5), options);
    // In the first row, 4500 - 1000 = 3500 and 6000 - 1000 = 5000. In the last two rows the file's
    // loop 3000..3999 lies wholly outside the clip, so it has no place in the written range and
    // must not disturb the region's loop.
    const struct
    {
        const char* what;
        WaveformClipPoints region, written;
    } cases[] = {
        { "loop after the file's", { 1000, 7000, 4500, 6000, 0, 0, 0 }, { 0, 6000, 3500, 5000, 0, 0, 0 } },
        { "loop before the file's", { 0, 7999, 500, 1500, 0, 0, 0 }, { 0, 7999, 500, 1500, 0, 0, 0 } },
        { "clip before the file's loop", { 100, 2500, 1000, 2000, 0, 0, 0 }, { 0, 2400, 900, 1900, 0, 0, 0 } },
        { "clip after the file's loop", { 5000, 7999, 6000, 7000, 0, 0, 0 }, { 0, 2999, 1000, 2000, 0, 0, 0 } },
    };
    for (const auto& c : cases)
    {
        auto region = regionForFile (file);
        region.clipPointsOverride = c.region;
        const auto target = folder.getChildFile ("out.wav");
        ASSERT_TRUE (save (region, target)) << c.what;
        EXPECT_EQ (readBack (target).clipPoints, c.written) << c.what;
    }
}

TEST (RegionSampleSave, ChannelModeAndGainAreLimited)
{
    const auto folder = scratchFolder ("region-save-gain");
    const auto mono = quietSignal (1, 1000, 5);
    const auto monoFile = writeSample (folder.getChildFile ("mono.wav"), mono);

    // A mono file goes through the mean of the channels whatever the region asks.
    for (const int mode : { 1, 2, 3, 4 })
    {
        auto region = regionForFile (monoFile);
        region.channelModeId = mode;
        const auto target = folder.getChildFile ("mono-out.wav");
        ASSERT_TRUE (save (region, target));
        const auto written = readWithSndfile (target);
        ASSERT_EQ (written.info.channels, 1) << mode;
        ASSERT_EQ (written.info.frames, 1000);

        // Compared without a tolerance: the mean of one channel is that channel, so the save may
        // not change a single value.
        for (size_t j = 0; j < 1000; ++j)
            ASSERT_EQ (written.interleaved[j], mono[0][j]) << "mode " << mode << ", frame " << j;
    }

    struct GainCase
    {
        float level;
        float normalizeGainDb;
        float processGainDb;
        float expectedDb;
    };

    // The sum of both gains is limited to 96 dB either way: 70 + 40 = 110 becomes 96, -110 becomes
    // -96, and 10 - 4 = 6 passes. The first level is tiny so that the result stays below full
    // scale, about 0.06 at 96 dB and 0.3 had 110 dB been applied, which keeps clipping from
    // blurring the difference.
    const GainCase gainCases[] = {
        { 1.0f / 1048576.0f, 70.0f, 40.0f, 96.0f },
        { 0.25f, -70.0f, -40.0f, -96.0f },
        { 0.25f, 10.0f, -4.0f, 6.0f },
    };

    for (const auto& c : gainCases)
    {
        const auto file = writeSample (folder.getChildFile ("level.wav"), constantSignal (1, 100, c.level));
        auto region = regionForFile (file);
        region.normalizeGainDb = c.normalizeGainDb;
        region.processGainDb = c.processGainDb;
        const auto target = folder.getChildFile ("gain-out.wav");
        ASSERT_TRUE (save (region, target));
        const auto written = readWithSndfile (target);
        // Even the quietest result can be told apart: 0.25 at -96 dB is about 33 steps of lsb24,
        // while at -110 dB it would be about 7.
        EXPECT_NEAR (written.interleaved[50], c.level * waveform_gain_processing::gainFactor (c.expectedDb), lsb24) << c.expectedDb;
    }
}

TEST (RegionSampleSave, MappingValuesAreTheRegionsWithTheEffectiveFineTune)
{
    struct Case
    {
        int fineTune;
        int correction;
        bool enabled;
        int expected;
    };

    // The correction is added only when enabled, and the result is then limited to -100..100: 80 +
    // 30 = 110 gives 100, -90 - 30 = -120 gives -100. The last row shows that the limit also holds
    // without a correction, 300 giving 100.
    for (const auto& c : { Case { 80, 30, true, 100 }, Case { 80, 30, false, 80 }, Case { -90, -30, true, -100 }, Case { 20, -50, true, -30 },
                           Case { 300, 0, false, 100 } })
    {
        SampleMapRegion region;
        region.fineTune = c.fineTune;
        region.pitchCorrectionCents = c.correction;
        region.pitchCorrectionEnabled = c.enabled;
        EXPECT_EQ (ops::makeRegionMappingMetadata (region).fineTune, c.expected) << c.fineTune << " + " << c.correction;
    }

    // Everything else as the region holds it, out-of-range values included.
    SampleMapRegion region;
    region.lowNote = 40;
    region.highNote = 47;
    region.lowVelocity = 20;
    region.highVelocity = 90;
    region.rootNote = 45;
    region.tune = -60;
    region.volume = 30;
    region.pan = -250;
    region.crossfadeCurveId = 7;
    region.crossfadeHiCutStartHz = 5;
    region.crossfadeHiCutCurveMode = 9;
    region.crossfadeHiCutCurve = 400;
    // Fine tune is the one value here that gets limited; the rest are copied, some under another
    // name, such as lowNote to keyLow and crossfadeCurveId to crossfadeCurve. Code that uses this
    // metadata therefore cannot count on values being in range.
    const auto m = ops::makeRegionMappingMetadata (region);
    EXPECT_EQ (m.keyLow, 40);
    EXPECT_EQ (m.keyHigh, 47);
    EXPECT_EQ (m.lowVelocity, 20);
    EXPECT_EQ (m.highVelocity, 90);
    EXPECT_EQ (m.rootNote, 45);
    EXPECT_EQ (m.tune, -60);
    EXPECT_EQ (m.volume, 30);
    EXPECT_EQ (m.pan, -250);
    EXPECT_EQ (m.crossfadeCurve, 7);
    EXPECT_EQ (m.crossfadeHiCutStartHz, 5);
    EXPECT_EQ (m.crossfadeHiCutCurveMode, 9);
    EXPECT_EQ (m.crossfadeHiCutCurve, 400);
}
} // namespace
