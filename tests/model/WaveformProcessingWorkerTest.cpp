/*
 * Tests the worker that holds one sample together with its clip points and settings, from loading
 * through editing to saving. A load fills the source vectors and resets part of the settings;
 * changes to mode or gain take effect once updateProcessedChannels has run; the snap function
 * looks at the source mix; and saveRangeToFile writes a range of the audio with its loop. The
 * other tests take single steps of that road, with failed loads, a reset and failed saves among
 * them. Files are written and read back with libsndfile, so the worker's own reader and writer are
 * not checked merely against each other.
 */
#include "SampleFileTestSupport.h"
#include "SampleFileTestWav.h"

#include "model/files/WaveformBufferRendering.h"
#include "model/files/WaveformFileIO.h"
#include "model/WaveformProcessingWorker.h"

#include <gtest/gtest.h>
#include <sndfile.h>

#include <cmath>
#include <numbers>

namespace
{
using sample_file_test::scratchFolder;

// A tone of `period` frames whose sign changes exactly at every multiple of period / 2
// (the samples sit half a frame off the true crossings, so none is near zero).
std::vector<float> halfFrameSine (int64_t frames, int64_t period, float level)
{
    std::vector<float> x ((size_t) frames);

    // With a period of 100, frame 49 is still positive and frame 50 is the first negative one, so
    // the crossing is at 50. The smallest sample is level * sin (0.01 pi), about 0.016 at level
    // 0.5, too large for the rounding to 16 bits to change its sign.
    for (int64_t k = 0; k < frames; ++k)
        x[(size_t) k] = level * (float) std::sin (2.0 * std::numbers::pi * ((double) k + 0.5) / (double) period);

    return x;
}

// Rounded to the 16-bit grid, so a 16-bit file holds exactly these values.
std::vector<float> on16BitGrid (std::vector<float> x)
{
    for (auto& v : x)
        v = std::round (v * 32768.0f) / 32768.0f;

    return x;
}

// Writes a 16-bit WAV with libsndfile (an independent writer), with one forward loop
// given as libsndfile counts it (end one past the last frame).
void writeWavWithSndfile (const juce::File& file, const std::vector<std::vector<float>>& channels, int rate, int loopStart, int loopEndExclusive)
{
    SF_INFO info {};
    info.samplerate = rate;
    info.channels = (int) channels.size();
    info.format = SF_FORMAT_WAV | SF_FORMAT_PCM_16;
    SNDFILE* sf = sf_open (file.getFullPathName().toRawUTF8(), SFM_WRITE, &info);
    // An ASSERT in a helper returns from the helper alone. The calling test goes on and fails
    // later, when it tries to load the file.
    ASSERT_NE (sf, nullptr) << sf_strerror (nullptr);

    SF_INSTRUMENT instrument {};
    instrument.basenote = 60;
    instrument.velocity_hi = 127;
    instrument.key_hi = 127;
    instrument.loop_count = 1;
    instrument.loops[0].mode = SF_LOOP_FORWARD;
    instrument.loops[0].start = (unsigned) loopStart;
    instrument.loops[0].end = (unsigned) loopEndExclusive;
    EXPECT_EQ (sf_command (sf, SFC_SET_INSTRUMENT, &instrument, sizeof (instrument)), SF_TRUE);

    // Frame j of channel c goes to j * channels + c, the order libsndfile expects.
    const size_t frames = channels.front().size();
    std::vector<float> interleaved (frames * channels.size());

    for (size_t j = 0; j < frames; ++j)
        for (size_t c = 0; c < channels.size(); ++c)
            interleaved[j * channels.size() + c] = channels[c][j];

    // The writef form counts frames, not single samples, both in its argument and in its result.
    EXPECT_EQ (sf_writef_float (sf, interleaved.data(), (sf_count_t) frames), (sf_count_t) frames);
    // Closing completes the file on disk, so it has to happen before the worker opens it.
    sf_close (sf);
}

using sample_file_test_wav::readWithSndfile;

//==============================================================================
// The whole road of a job: load a file, snap the clip to zero crossings, apply a loop
// result, save the clip; the file reads back with the clip's frames, the crossfade
// baked in and the loop where the worker put it.
TEST (WaveformProcessingWorker, LoadSnapApplyLoopAndSaveARange)
{
    const auto folder = scratchFolder ("worker-road");
    const auto source = folder.getChildFile ("tone.wav");
    // The two levels make the channels different, so swapped channels would be noticed, while
    // their crossings fall on the same frames and therefore also on those of the mix.
    const std::vector<std::vector<float>> channels { on16BitGrid (halfFrameSine (4000, 100, 0.5f)),
                                                     on16BitGrid (halfFrameSine (4000, 100, 0.25f)) };
    // The end of 3001 is exclusive and is expected back as the inclusive 3000 in the clip points.
    writeWavWithSndfile (source, channels, 44100, 1000, 3001);

    WaveformProcessingWorker worker;
    // Both are set to something other than what a load leaves behind, so the checks below prove
    // that loading puts them back to forward and off.
    worker.loopMode = corvane::LoopMode::alternating;
    worker.snapToZeroCrossings = true;
    ASSERT_TRUE (worker.loadFromFile (source));
    EXPECT_EQ (worker.filePath, source.getFullPathName());
    EXPECT_EQ (worker.totalFrames, 4000);
    EXPECT_EQ (worker.numChannels, 2);
    EXPECT_EQ (worker.bitDepth, 16);
    EXPECT_EQ (worker.sampleRate, 44100);
    // An exact comparison, possible because the samples were rounded to the 16-bit grid before
    // writing.
    EXPECT_EQ (worker.sourceChannels, channels);
    EXPECT_EQ (worker.channelMode, WaveformChannelMode::stereo);
    EXPECT_EQ (worker.loopMode, corvane::LoopMode::forward);
    EXPECT_FALSE (worker.snapToZeroCrossings);
    // Stereo without gain needs no second copy of the audio, so the vectors stay empty.
    EXPECT_TRUE (worker.processedChannels.empty());
    EXPECT_EQ (worker.clipPoints, (WaveformClipPoints { 0, 3999, 1000, 3000, 0, 0, 0 }));

    // Crossings lie at every multiple of 50: 130 goes to 150, 3870 to 3850; the loop
    // already sits on crossings and stays.
    worker.snapToZeroCrossings = true;
    const auto snap = worker.makeSnapFn();
    // From 130 the crossing at 150 is 20 frames away and the one at 100 is 30 away; 3870 lies
    // between 3850 and 3900 in the same way.
    waveform_clip_editing::setSampleStart (worker.clipPoints, 130, worker.totalFrames, snap, worker.loopMode);
    waveform_clip_editing::setSampleEnd (worker.clipPoints, 3870, worker.totalFrames, snap, worker.loopMode);
    EXPECT_EQ (worker.clipPoints, (WaveformClipPoints { 150, 3850, 1000, 3000, 0, 0, 0 }));

    // A found loop of 1210..2790 (inclusive) lands on the crossings 1200 and 2800; its
    // crossfade fits the room before the loop; the hi-cut values are limited.
    WaveformAutoLoopOperationResult found;
    found.success = true;
    found.loopStart = 1210;
    found.loopEnd = 2790;
    found.crossfadeLength = 300;
    found.curve = corvane::CrossfadeCurve::equalPower;
    found.hasHiCut = true;
    found.hiCutStartHz = 50000;
    found.hiCutCurveMode = 7;
    found.hiCutCurve = -150;
    worker.applyAutoLoopResult (found);
    // The crossfade of 300 stays whole: the room before the loop is 1200 - 150 = 1050 frames and
    // the loop itself has 1601.
    EXPECT_EQ (worker.clipPoints, (WaveformClipPoints { 150, 3850, 1200, 2800, 300, 0, 0 }));
    // The worker keeps the curve as a number, and equal power is 3.
    EXPECT_EQ (worker.crossfadeCurve, 3);
    // The start frequency and the curve are clamped to the nearest bound, 20000 and -100, whereas
    // the unknown curve mode 7 falls back to 1.
    EXPECT_EQ (worker.crossfadeHiCutStartHz, 20000);
    EXPECT_EQ (worker.crossfadeHiCutCurveMode, 1);
    EXPECT_EQ (worker.crossfadeHiCutCurve, -100);

    // Save the clip with its loop and crossfade, positions relative to the clip start.
    const auto& clip = worker.clipPoints;
    // The saved file begins at the clip start, so 1200 and 2800 become 1050 and 2650. The
    // crossfade then starts at 1050 - 300 = 750.
    const int64_t loopStart = clip.loopStart - clip.sampleStart;
    const int64_t loopEnd = clip.loopEnd - clip.sampleStart;
    const auto target = folder.getChildFile ("clip.wav");
    waveform_file_io::SaveRequest::MappingMetadata mapping;
    mapping.rootNote = 57;
    juce::String error;
    // The range ends are positions in the source, both inclusive, while the loop and the crossfade
    // start are relative to the clip. Mixing the two would shift the loop by 150 frames.
    ASSERT_TRUE (worker.saveRangeToFile (target, clip.sampleStart, clip.sampleEnd, loopStart, loopEnd, loopStart - clip.crossfadeLength,
                                         clip.crossfadeLength, 0, 0, mapping, 0, 24, 5, error))
        << error;

    // Both ends belong to the clip: 3850 - 150 + 1 = 3701 frames.
    const int64_t frames = clip.sampleEnd - clip.sampleStart + 1;
    juce::AudioBuffer<float> expected (2, (int) frames);

    for (int c = 0; c < 2; ++c)
        std::copy_n (channels[(size_t) c].begin() + clip.sampleStart, frames, expected.getWritePointer (c));

    // The renderer is called here with the limited settings, not the ones in the found result. The
    // comparison thus shows that the save used the right positions and values; it does not check
    // the crossfade formula itself.
    waveform_file_io::renderLoopCrossfadeIntoBuffer (expected, loopStart - clip.crossfadeLength, loopStart, loopEnd, clip.crossfadeLength,
                                                     corvane::CrossfadeCurve::equalPower, 20000, corvane::crossfade_hicut::CurveMode::powerCurve,
                                                     -100, 44100);

    // libsndfile: the frames and the loop (its end one past the last frame).
    const auto read = readWithSndfile (target);
    ASSERT_EQ (read.info.frames, frames);
    ASSERT_EQ (read.info.channels, 2);
    EXPECT_EQ (read.info.samplerate, 44100);
    EXPECT_EQ (read.info.format & SF_FORMAT_SUBMASK, SF_FORMAT_PCM_24);

    // The tolerance is one step of the 24-bit grid, 1 / 2^23, because the mixed frames of the
    // crossfade do not fall on the grid exactly.
    for (int64_t j = 0; j < frames; ++j)
        for (int c = 0; c < 2; ++c)
            ASSERT_NEAR (read.interleaved[(size_t) (j * 2 + c)], expected.getSample (c, (int) j), 1.0f / 8388608.0f) << "frame " << j;

    // Outside the crossfade the frames are the source's own.
    EXPECT_EQ (read.interleaved[0], channels[0][150]);
    EXPECT_EQ (read.interleaved[(size_t) (frames - 1) * 2 + 1], channels[1][3850]);

    ASSERT_TRUE (read.hasInstrument);
    EXPECT_EQ (read.instrument.basenote, 57);
    ASSERT_EQ (read.instrument.loop_count, 1);
    EXPECT_EQ (read.instrument.loops[0].start, 1050u);
    // The inclusive loop end of 2650 plus 1.
    EXPECT_EQ (read.instrument.loops[0].end, 2651u);

    // And a fresh worker finds the same clip in the saved file.
    WaveformProcessingWorker reread;
    ASSERT_TRUE (reread.loadFromFile (target));
    EXPECT_EQ (reread.totalFrames, frames);
    // The crossfade length comes back as 0: the crossfade is now part of the audio, and applying
    // it a second time would alter the loop again.
    EXPECT_EQ (reread.clipPoints, (WaveformClipPoints { 0, frames - 1, 1050, 2650, 0, 0, 0 }));
}

// A failed load leaves an empty worker with default clip points and reports nothing
// else: the loop mode and channel mode stay as they were.
TEST (WaveformProcessingWorker, FailedLoadsLeaveTheResetState)
{
    const auto folder = scratchFolder ("worker-failed");
    const auto notAudio = folder.getChildFile ("notes.wav");
    ASSERT_TRUE (notAudio.replaceWithText ("not a sample"));

    // Each way to fail is a callable, so loads from files and from channel vectors can go through
    // the same checks.
    struct Case
    {
        const char* name;
        std::function<bool (WaveformProcessingWorker&)> load;
    };

    const Case cases[] {
        { "empty path", [] (WaveformProcessingWorker& w)
          { return w.loadFromFile (juce::File()); } },
        { "missing file", [&] (WaveformProcessingWorker& w)
          { return w.loadFromFile (folder.getChildFile ("missing.wav")); } },
        { "folder", [&] (WaveformProcessingWorker& w)
          { return w.loadFromFile (folder); } },
        { "unreadable file", [&] (WaveformProcessingWorker& w)
          { return w.loadFromFile (notAudio); } },
        { "no channel", [] (WaveformProcessingWorker& w)
          { return w.loadFromChannelSamples ({}, 44100); } },
        { "empty first channel", [] (WaveformProcessingWorker& w)
          { return w.loadFromChannelSamples ({ {}, { 0.5f } }, 44100); } },
        { "unequal channels", [] (WaveformProcessingWorker& w)
          { return w.loadFromChannelSamples ({ { 0.1f, 0.2f }, { 0.3f } }, 44100); } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        WaveformProcessingWorker worker;
        // A good load comes first so that there is state to wipe. It also has to precede the
        // settings below, because loading sets the channel mode and the snapping itself.
        ASSERT_TRUE (worker.loadFromChannelSamples ({ { 0.1f, 0.2f, 0.3f }, { 0.1f, 0.2f, 0.3f } }, 48000));
        worker.clipPoints = { 0, 2, 1, 2, 1, 0, 0 };
        worker.loopMode = corvane::LoopMode::backward;
        worker.channelMode = WaveformChannelMode::right;
        worker.gainDb = 6.0f;
        // Fills the processed vectors, which is what makes the later check that they are empty
        // mean something.
        worker.updateProcessedChannels();
        worker.crossfadeCurve = 3;
        worker.snapToZeroCrossings = true;

        EXPECT_FALSE (c.load (worker));
        EXPECT_EQ (worker.totalFrames, 0);
        EXPECT_TRUE (worker.sourceAnalysisSamples.empty());
        EXPECT_TRUE (worker.sourceChannels.empty());
        EXPECT_TRUE (worker.processedAnalysisSamples.empty());
        EXPECT_TRUE (worker.processedChannels.empty());
        // A failed load replaces the clip points, unlike resetLoadedState on its own, which leaves
        // them. Old points would refer to frames that are gone.
        EXPECT_EQ (worker.clipPoints, (WaveformClipPoints { 0, 0, -1, -1, 0, 0, 0 }));
        EXPECT_EQ (worker.sampleRate, 44100);
        EXPECT_EQ (worker.bitDepth, 24);
        EXPECT_EQ (worker.numChannels, 1);
        EXPECT_EQ (worker.processedNumChannels, 1);
        EXPECT_EQ (worker.gainDb, 0.0f);
        EXPECT_TRUE (worker.filePath.isEmpty());
        EXPECT_FALSE (worker.snapToZeroCrossings);
        // From here on the checks are for settings that outlive the failure, so they have to equal
        // what was set above, not the defaults.
        EXPECT_EQ (worker.loopMode, corvane::LoopMode::backward);
        EXPECT_EQ (worker.channelMode, WaveformChannelMode::right);
        EXPECT_EQ (worker.crossfadeCurve, 3);
    }
}

TEST (WaveformProcessingWorker, LoadFromChannelSamples)
{
    WaveformProcessingWorker worker;
    worker.loopMode = corvane::LoopMode::alternating;
    // A single channel is loaded as a mono mix and serves as its own analysis signal. Without a
    // loop in the input, both loop points are -1 and the loop mode goes back to forward.
    ASSERT_TRUE (worker.loadFromChannelSamples ({ { 0.25f, -0.5f, 1.0f } }, 0));
    EXPECT_EQ (worker.sampleRate, 1); // a rate below 2 is stored as 1
    EXPECT_EQ (worker.bitDepth, 24);
    EXPECT_EQ (worker.numChannels, 1);
    EXPECT_EQ (worker.totalFrames, 3);
    EXPECT_EQ (worker.clipPoints, (WaveformClipPoints { 0, 2, -1, -1, 0, 0, 0 }));
    EXPECT_EQ (worker.channelMode, WaveformChannelMode::monoMix);
    EXPECT_EQ (worker.loopMode, corvane::LoopMode::forward);
    EXPECT_EQ (worker.sourceAnalysisSamples, (std::vector<float> { 0.25f, -0.5f, 1.0f }));
    EXPECT_TRUE (worker.filePath.isEmpty());

    // Loads over the first sample without a reset in between. The mode changes to stereo, and the
    // analysis signal is the average: (0.5 + 0.25) / 2 = 0.375.
    ASSERT_TRUE (worker.loadFromChannelSamples ({ { 0.5f, 1.0f }, { 0.25f, 0.0f } }, 96000));
    EXPECT_EQ (worker.sampleRate, 96000);
    EXPECT_EQ (worker.channelMode, WaveformChannelMode::stereo);
    EXPECT_EQ (worker.sourceAnalysisSamples, (std::vector<float> { 0.375f, 0.5f }));
}

// The processed vectors exist only when the layout changes or the gain is not zero,
// and readers (analysis, writer) take them when they do.
TEST (WaveformProcessingWorker, ProcessedChannelsFollowModeAndGain)
{
    const std::vector<float> left { 0.5f, -0.25f, 0.125f, 1.0f };
    const std::vector<float> right { -0.5f, 0.75f, 0.0f, 0.5f };

    WaveformProcessingWorker worker;
    ASSERT_TRUE (worker.loadFromChannelSamples ({ left }, 44100));
    EXPECT_EQ (worker.channelMode, WaveformChannelMode::monoMix);
    EXPECT_TRUE (worker.processedChannels.empty());
    EXPECT_TRUE (worker.processedAnalysisSamples.empty());

    ASSERT_TRUE (worker.loadFromChannelSamples ({ left, right }, 44100));
    EXPECT_EQ (worker.channelMode, WaveformChannelMode::stereo);
    EXPECT_TRUE (worker.processedChannels.empty());
    // Addresses are compared to show that the readers get the source vectors themselves, not a
    // copy. Which vectors they get can change with the next update, so a caller should ask again
    // afterwards.
    EXPECT_EQ (&worker.outputChannels(), &worker.sourceChannels);
    EXPECT_EQ (&worker.analysisSamples(), &worker.sourceAnalysisSamples);

    worker.channelMode = WaveformChannelMode::left;
    // The mode and the gain are plain fields, and assigning them changes no audio. The processed
    // vectors and their channel count follow only with this call.
    worker.updateProcessedChannels();
    EXPECT_EQ (worker.processedNumChannels, 1);
    EXPECT_EQ (worker.processedChannels, (std::vector<std::vector<float>> { left }));
    EXPECT_EQ (worker.processedAnalysisSamples, left);
    EXPECT_EQ (&worker.outputChannels(), &worker.processedChannels);

    worker.channelMode = WaveformChannelMode::stereo;
    // Small enough to count as no gain. The vectors left over from the mode before have to be
    // emptied, or the readers would go on using the left channel.
    worker.gainDb = 0.0005f;
    worker.updateProcessedChannels();
    EXPECT_TRUE (worker.processedChannels.empty());
    EXPECT_TRUE (worker.processedAnalysisSamples.empty());
    // The count still describes the output, 2 channels, although the audio is now taken from the
    // source vectors.
    EXPECT_EQ (worker.processedNumChannels, 2);

    worker.gainDb = 3.0f;
    worker.updateProcessedChannels();
    // 3 dB as an amplitude factor, about 1.41. It is applied to the analysis mix as well, so that
    // signal matches what would be saved.
    const float factor = std::pow (10.0f, 3.0f / 20.0f);
    ASSERT_EQ (worker.processedChannels.size(), 2u);
    EXPECT_EQ (worker.processedNumChannels, 2);

    for (size_t i = 0; i < left.size(); ++i)
    {
        EXPECT_FLOAT_EQ (worker.processedChannels[0][i], left[i] * factor);
        EXPECT_FLOAT_EQ (worker.processedChannels[1][i], right[i] * factor);
        EXPECT_FLOAT_EQ (worker.processedAnalysisSamples[i], worker.sourceAnalysisSamples[i] * factor);
    }

    // The snap function reads the source mix, not the processed audio.
    worker.channelMode = WaveformChannelMode::left;
    worker.updateProcessedChannels();
    // The mix starts at exactly 0, and the step up to 0.25 counts as a crossing at frame 1
    // although no sign changes there.
    worker.snapToZeroCrossings = true;
    // Source mix 0, 0.25, 0.0625, 0.75: the nearest crossing to 3 is frame 1 (the left
    // channel alone would give frame 2).
    EXPECT_EQ (worker.makeSnapFn() (3, 0, 3), 1);
}

TEST (WaveformProcessingWorker, SnapFunction)
{
    // Sign changes at frames 7 and 13 only.
    std::vector<float> x (20, 0.5f);
    // The end of the fill is exclusive, so frames 7 to 12 are negative. A crossing is named by the
    // first frame with the new sign.
    std::fill (x.begin() + 7, x.begin() + 13, -0.5f);

    WaveformProcessingWorker worker;
    // Made before there is any audio and used for the rest of the test. It reads the worker's
    // current samples and flag on each call, so it follows later changes, and the worker has to
    // outlive it.
    const auto snap = worker.makeSnapFn();
    EXPECT_EQ (snap (25, 0, 19), 19) << "no audio: clamped only";
    worker.snapToZeroCrossings = true;
    EXPECT_EQ (snap (-3, 2, 19), 2) << "no audio: clamped only";

    // Loading leaves snapping off, so the function goes back to clamping until the flag is set
    // again.
    ASSERT_TRUE (worker.loadFromChannelSamples ({ x }, 44100));
    EXPECT_FALSE (worker.snapToZeroCrossings);
    EXPECT_EQ (snap (10, 0, 19), 10) << "snapping off: clamped only";
    worker.snapToZeroCrossings = true;

    struct Case
    {
        int64_t position, low, high, expected;
        const char* why;
    };

    // The position is clamped to the bounds first, then the nearest crossing between them is
    // searched. For 40 in 30..60 both bounds drop to the last frame, 19, and there is no crossing
    // there. With low above high the range is empty and low is returned.
    const Case cases[] {
        { 10, 0, 19, 7, "crossings 3 away on both sides: the earlier wins" },
        { 11, 0, 19, 13, "the nearer crossing" },
        { 7, 0, 19, 7, "a crossing stays" },
        { 10, 8, 19, 13, "a crossing below low is not taken" },
        { 10, 0, 12, 7, "a crossing above high is not taken" },
        { 10, 8, 12, 10, "no crossing in range: the clamped position" },
        { -5, 8, 12, 8, "clamped before the search" },
        { 40, 30, 60, 19, "bounds past the sample are limited to its last frame" },
        { 3, 5, 2, 5, "low above high: low" },
    };

    for (const auto& c : cases)
        EXPECT_EQ (snap (c.position, c.low, c.high), c.expected) << c.why;
}

TEST (WaveformProcessingWorker, ApplyAutoLoopResult)
{
    WaveformProcessingWorker worker;
    // Snapping is off after the load and the signal has no crossings, so the loop points should
    // arrive exactly as given.
    ASSERT_TRUE (worker.loadFromChannelSamples ({ std::vector<float> (1000, 0.25f) }, 44100));
    worker.crossfadeCurve = 2;
    const auto before = worker.clipPoints;

    // Filled with usable values but without success, which is false by default. The flag alone has
    // to keep all of them out of the worker.
    WaveformAutoLoopOperationResult failed;
    failed.loopStart = 100;
    failed.loopEnd = 500;
    failed.crossfadeLength = 50;
    failed.curve = corvane::CrossfadeCurve::linear;
    failed.hasHiCut = true;
    failed.hiCutStartHz = 500;
    worker.applyAutoLoopResult (failed);
    EXPECT_EQ (worker.clipPoints, before);
    EXPECT_EQ (worker.crossfadeCurve, 2);
    EXPECT_EQ (worker.crossfadeHiCutStartHz, 20000);

    // No crossfade: the curve stays; without hasHiCut the hi-cut settings stay.
    WaveformAutoLoopOperationResult plain;
    plain.success = true;
    plain.loopStart = 100;
    plain.loopEnd = 500;
    plain.crossfadeLength = 0;
    plain.curve = corvane::CrossfadeCurve::equalPower;
    // Set while hasHiCut is still false, so the 500 must not reach the worker.
    plain.hiCutStartHz = 500;
    worker.applyAutoLoopResult (plain);
    EXPECT_EQ (worker.clipPoints, (WaveformClipPoints { 0, 999, 100, 500, 0, 0, 0 }));
    EXPECT_EQ (worker.crossfadeCurve, 2);
    EXPECT_EQ (worker.crossfadeHiCutStartHz, 20000);

    // A crossfade longer than the room before the loop is limited to it.
    WaveformAutoLoopOperationResult faded = plain;
    faded.crossfadeLength = 250;
    faded.hasHiCut = true;
    faded.hiCutStartHz = 5;
    faded.hiCutCurveMode = 2;
    faded.hiCutCurve = 40;
    worker.applyAutoLoopResult (faded);
    // The loop starts at 100 in a clip that starts at 0, so 100 of the 250 frames are left.
    EXPECT_EQ (worker.clipPoints, (WaveformClipPoints { 0, 999, 100, 500, 100, 0, 0 }));
    EXPECT_EQ (worker.crossfadeCurve, 3);
    // 20 is the lower bound of the start frequency. Curve mode 2 and curve 40 are within their
    // ranges and pass unchanged.
    EXPECT_EQ (worker.crossfadeHiCutStartHz, 20);
    EXPECT_EQ (worker.crossfadeHiCutCurveMode, 2);
    EXPECT_EQ (worker.crossfadeHiCutCurve, 40);
}

TEST (WaveformProcessingWorker, ResetKeepsTheSettings)
{
    WaveformProcessingWorker worker;
    ASSERT_TRUE (worker.loadFromChannelSamples ({ { 0.1f, 0.2f }, { 0.3f, 0.4f } }, 48000));
    // All of these are set after the load, which would otherwise overwrite several of them.
    worker.clipPoints = { 0, 1, 0, 1, 0, 1, 1 };
    worker.loopMode = corvane::LoopMode::alternating;
    worker.channelMode = WaveformChannelMode::monoMix;
    worker.gainDb = -3.0f;
    worker.updateProcessedChannels();
    worker.crossfadeHiCutStartHz = 400;
    worker.snapToZeroCrossings = true;

    // Drops the audio and what belongs to it: rate, frame count, gain and snapping. The clip
    // points, the modes and the hi-cut settings stay, so a caller that wants fresh clip points has
    // to set them itself.
    worker.resetLoadedState();
    EXPECT_TRUE (worker.sourceChannels.empty());
    EXPECT_TRUE (worker.processedChannels.empty());
    EXPECT_TRUE (worker.processedAnalysisSamples.empty());
    EXPECT_EQ (worker.totalFrames, 0);
    EXPECT_EQ (worker.sampleRate, 44100);
    EXPECT_EQ (worker.gainDb, 0.0f);
    EXPECT_FALSE (worker.snapToZeroCrossings);
    // These points now describe 2 frames while the worker has none, so they need replacing or
    // sanitising before use.
    EXPECT_EQ (worker.clipPoints, (WaveformClipPoints { 0, 1, 0, 1, 0, 1, 1 }));
    EXPECT_EQ (worker.loopMode, corvane::LoopMode::alternating);
    EXPECT_EQ (worker.channelMode, WaveformChannelMode::monoMix);
    EXPECT_EQ (worker.crossfadeHiCutStartHz, 400);
}

TEST (WaveformProcessingWorker, SaveFailureGivesTheWritersMessage)
{
    const auto folder = scratchFolder ("worker-save-failure");
    WaveformProcessingWorker worker;
    juce::String error;
    // The -1 positions mean that there is no loop and no crossfade. Without audio the save stops
    // with a message of its own, even though the file type would be accepted.
    EXPECT_FALSE (worker.saveRangeToFile (folder.getChildFile ("empty.wav"), 0, 0, -1, -1, -1, 0, 0, 0, {}, 0, 24, 5, error));
    EXPECT_EQ (error, "No sample is loaded.");

    ASSERT_TRUE (worker.loadFromChannelSamples ({ { 0.1f, 0.2f } }, 44100));
    // The type is judged by the file extension. The refusal comes before anything is left on disk,
    // and the new message replaces the earlier one in the same string.
    EXPECT_FALSE (worker.saveRangeToFile (folder.getChildFile ("take.mp3"), 0, 1, -1, -1, -1, 0, 0, 0, {}, 0, 24, 5, error));
    EXPECT_EQ (error, "Unsupported file type. Use WAV, AIFF, or FLAC.");
    EXPECT_FALSE (folder.getChildFile ("take.mp3").exists());
}
} // namespace
