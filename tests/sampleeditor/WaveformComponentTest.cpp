// The waveform view's sample state: loading from memory and from files, the choice of
// the painted and played layer, the snap function and the loop edits.

#include "sampleeditor/WaveformComponent.h"

#include <gtest/gtest.h>
#include <sndfile.h>

#include <cmath>
#include <string>
#include <vector>

namespace
{
// Counts the two load callbacks and remembers their order.
struct CallbackLog
{
    // Gains one letter per call, "c" for clip points and "f" for the file, so a load that reports
    // both in that order reads "cf".
    std::string order;
    int clipCalls = 0;
    int fileCalls = 0;
    WaveformClipPoints lastClip;
    // Starts as a text no load reports, so an empty path passed to the callback can be told from a
    // callback that never ran.
    juce::String lastPath { "<never>" };

    // The lambdas capture this, so the log must stay alive at the same address while the view can
    // still call them. Attach it after any set-up whose callbacks must not be counted.
    void attach (WaveformComponent& view)
    {
        view.onClipPointsChanged = [this] (const WaveformClipPoints& p)
        {
            ++clipCalls;
            lastClip = p;
            order += "c";
        };
        view.onLoadedFileChanged = [this] (const juce::String& path)
        {
            ++fileCalls;
            lastPath = path;
            order += "f";
        };
    }
};

std::vector<float> constant (size_t n, float v)
{
    return std::vector<float> (n, v);
}

struct ChannelLoadCase
{
    const char* name;
    std::vector<size_t> lengths; // channel i holds the value 0.5 / (i + 1)
    int rate;
    // -1 takes every frame and 0 makes the load fail. A limit above the longest channel has no
    // effect: 500 for channels of 100 and 80 gives 100 frames.
    int64_t maxFrames;
    int64_t expectedFrames; // 0: the load fails and the view stays empty
    int expectedRate;
    // 4 for a single channel and 1 for two or three. Like the rate, it is not compared in the rows
    // where the load fails.
    int expectedChannelMode;
};

TEST (WaveformComponentLoad, LoadFromChannelSamplesTable)
{
    const std::vector<ChannelLoadCase> cases {
        { "stereo of 100 and 80, every frame", { 100, 80 }, 48000, -1, 100, 48000, 1 },
        { "stereo limited to 50 frames", { 100, 80 }, 44100, 50, 50, 44100, 1 },
        { "limit beyond the longest channel", { 100, 80 }, 44100, 500, 100, 44100, 1 },
        { "mono", { 10 }, 22050, -1, 10, 22050, 4 },
        { "rate 0 is stored as 1", { 10 }, 0, -1, 10, 1, 4 },
        { "three channels", { 4, 4, 4 }, 44100, -1, 4, 44100, 1 },
        { "no channel", {}, 44100, -1, 0, 44100, 1 },
        { "channels without frames", { 0, 0 }, 44100, -1, 0, 44100, 1 },
        { "limit 0", { 10 }, 44100, 0, 0, 44100, 1 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        WaveformComponent view;
        // A marker and a gain are set before the load, so that the checks below can see them being
        // reset.
        view.splitMarkers.add (5);
        view.gainDb = 3.0f;
        CallbackLog log;
        log.attach (view);

        std::vector<std::vector<float>> channels;
        for (size_t i = 0; i < c.lengths.size(); ++i)
            channels.push_back (constant (c.lengths[i], 0.5f / (float) (i + 1)));

        view.loadFromChannelSamples (channels, c.rate, c.maxFrames);

        // Every load resets the gain and markers, successful or not.
        EXPECT_EQ (view.gainDb, 0.0f);
        EXPECT_TRUE (view.splitMarkers.isEmpty());
        // Samples from memory have no path, so only the clip points are reported.
        EXPECT_EQ (log.fileCalls, 0);
        EXPECT_TRUE (view.loadedFilePath.isEmpty());
        EXPECT_EQ (view.bitDepth, 24);
        EXPECT_EQ (view.totalFrames, c.expectedFrames);
        EXPECT_EQ (view.interaction.totalFrames, c.expectedFrames);

        if (c.expectedFrames == 0)
        {
            EXPECT_EQ (log.clipCalls, 0);
            EXPECT_TRUE (view.sourceMono.empty());
            EXPECT_TRUE (view.sourceChannels.empty());
            // A one-frame sample would have these same points, since its last frame is also 0. An
            // empty view is therefore recognised by its frame count, not by its clip points.
            EXPECT_EQ (view.clipPoints, (WaveformClipPoints { 0, 0, -1, -1, 0, 0, 0 }));
            continue;
        }

        // The sample end is inclusive, so 100 frames give 0 to 99. The fields are sample start and
        // end, loop start and end, crossfade, fade-in and fade-out, with -1 for no loop.
        const WaveformClipPoints whole { 0, c.expectedFrames - 1, -1, -1, 0, 0, 0 };
        EXPECT_EQ (log.clipCalls, 1);
        EXPECT_EQ (log.lastClip, whole);
        EXPECT_EQ (view.clipPoints, whole);
        // The interaction state holds its own clip points, visible end and frame count, which have
        // to stay equal to the view's after a load.
        EXPECT_EQ (view.interaction.clipPoints, whole);
        EXPECT_EQ (view.sampleRate, c.expectedRate);
        EXPECT_EQ (view.channelMode, c.expectedChannelMode);
        EXPECT_EQ (view.sourceChannelCount, (int) c.lengths.size());
        EXPECT_EQ (view.visibleStart, 0);
        EXPECT_EQ (view.visibleEnd, c.expectedFrames - 1);
        EXPECT_EQ (view.interaction.visibleEnd, c.expectedFrames - 1);
        EXPECT_EQ (view.timeSelectionStart, -1);
        EXPECT_EQ (view.loopMode, 1);
        EXPECT_FALSE (view.showPlayhead);
        ASSERT_EQ (view.sourceMono.size(), (size_t) c.expectedFrames);

        // Whatever their own lengths, all channels end up with the common frame count, so one
        // frame index is valid in each of them.
        for (const auto& ch : view.sourceChannels)
            EXPECT_EQ (ch.size(), (size_t) c.expectedFrames);
    }
}

TEST (WaveformComponentLoad, ShorterChannelIsPaddedAndTheMixIsTheMean)
{
    WaveformComponent view;
    // The values and their means are exact in binary floating point, so the checks can compare
    // with EXPECT_EQ and need no tolerance.
    view.loadFromChannelSamples ({ constant (100, 0.5f), constant (80, 0.25f) }, 44100, -1);

    ASSERT_EQ (view.sourceChannels.size(), 2u);
    EXPECT_EQ (view.sourceChannels[1][79], 0.25f);
    EXPECT_EQ (view.sourceChannels[1][80], 0.0f); // padded with 20 zeros
    EXPECT_EQ (view.sourceChannels[1][99], 0.0f);
    EXPECT_EQ (view.sourceMono[0], 0.375f); // (0.5 + 0.25) / 2
    EXPECT_EQ (view.sourceMono[99], 0.25f); // (0.5 + 0) / 2
}

// The three stages a signal can pass through: the channels as loaded, the result of the channel
// mode, and either of these with the gain applied. A stage that changes nothing is not built, and
// the one before it is used instead.
enum class Layer
{
    source,
    processed,
    gained
};

struct LayerCase
{
    const char* name;
    int channels; // 1 or 2; left 0.5, right -0.25
    int channelMode;
    float gainDb;
    bool showGained;
    Layer painted;
    int paintedCount;
    float paintedFirst; // first sample of the painted layer's first channel
    // Kept apart from the painted layer because showGained decides only what is drawn. With 6.0206
    // dB and showGained off, the source is painted while the gained layer is played.
    Layer played;
};

// Returns a reference into the view, so the caller can compare addresses. The requested layer must
// have been built, as its first channel is read without a check.
const std::vector<float>& channelZero (const WaveformComponent& view, Layer layer)
{
    switch (layer)
    {
        case Layer::source:
            return view.sourceChannels[0];
        case Layer::processed:
            return view.processedChannels[0];
        case Layer::gained:
            return view.gainedChannels[0];
    }
    // Reached only for a value outside the enumerators; it gives every path a return value.
    return view.sourceChannels[0];
}

// Expected first samples follow from left 0.5 and right -0.25: the mono mix is (0.5 - 0.25) / 2 =
// 0.125, and the right channel with a gain of 2 is -0.5. A gain as small as 0.0005 dB counts as
// none, so the source stays in use even with showGained on.
TEST (WaveformComponentLayers, LayerChoiceTable)
{
    // +6.0206 dB is a factor of 2.0 within float rounding; -120 dB is silence.
    const std::vector<LayerCase> cases {
        { "mono source, no gain", 1, 4, 0.0f, false, Layer::source, 1, 0.5f, Layer::source },
        { "stereo in stereo mode", 2, 1, 0.0f, false, Layer::source, 2, 0.5f, Layer::source },
        { "stereo, left only", 2, 2, 0.0f, false, Layer::processed, 1, 0.5f, Layer::processed },
        { "stereo, right only", 2, 3, 0.0f, false, Layer::processed, 1, -0.25f, Layer::processed },
        { "stereo, mono mix", 2, 4, 0.0f, false, Layer::processed, 1, 0.125f, Layer::processed },
        { "gain 0.0005 dB builds nothing", 2, 1, 0.0005f, true, Layer::source, 2, 0.5f, Layer::source },
        { "gain -120 dB shown", 2, 1, -120.0f, true, Layer::gained, 2, 0.0f, Layer::gained },
        { "gain not shown still plays", 2, 1, 6.0206f, false, Layer::source, 2, 0.5f, Layer::gained },
        { "gain over the right channel", 2, 3, 6.0206f, true, Layer::gained, 1, -0.5f, Layer::gained },
        { "gain on mono, shown", 1, 4, 6.0206f, true, Layer::gained, 1, 1.0f, Layer::gained },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        WaveformComponent view;
        std::vector<std::vector<float>> channels { constant (16, 0.5f) };
        if (c.channels == 2)
            channels.push_back (constant (16, -0.25f));
        view.loadFromChannelSamples (channels, 44100, -1);

        view.channelMode = c.channelMode;
        view.gainDb = c.gainDb;
        view.showGainedChannels = c.showGained;
        // The mode, gain and display switch above are plain field writes, so the layers have to be
        // rebuilt here before they are read.
        view.updateProcessedChannels();

        const auto layer = view.paintedLayer();
        // Compares addresses, not contents: two layers can hold equal samples, as the left channel
        // alone does with the source's first channel. The source is what remains when neither
        // built layer matches.
        const Layer painted = layer.mono == &view.gainedMono      ? Layer::gained
                              : layer.mono == &view.processedMono ? Layer::processed
                                                                  : Layer::source;
        EXPECT_EQ ((int) painted, (int) c.painted);
        EXPECT_EQ (layer.channelCount, c.paintedCount);
        ASSERT_FALSE (layer.channels->empty());
        // 6.0206 dB is not exactly a factor of 2, hence the tolerance.
        EXPECT_NEAR ((*layer.channels)[0][0], c.paintedFirst, 1.0e-5f);
        EXPECT_EQ ((int) layer.channels->size(), c.paintedCount);
        EXPECT_EQ (layer.mono->size(), 16u);

        const auto& played = view.playbackChannels();
        // The same address shows that playback hands out the layer's own storage and not an equal
        // copy.
        EXPECT_EQ (&played[0], &channelZero (view, c.played));
    }
}

// Frames 0-4 +0.5, 5-8 -0.5, 9-14 +0.5, 15-19 -0.5: the crossings are 5, 9 and 15.
std::vector<float> crossingFixture()
{
    // A crossing is named by the first frame with the new sign: frame 4 is +0.5 and frame 5 is
    // -0.5, so the first one is 5.
    std::vector<float> x (20, 0.5f);
    for (int i = 5; i <= 8; ++i)
        x[(size_t) i] = -0.5f;
    for (int i = 15; i <= 19; ++i)
        x[(size_t) i] = -0.5f;
    return x;
}

struct SnapCase
{
    const char* name;
    bool audio;
    bool snapping;
    // Both bounds are inclusive. The position may lie outside them and is clamped before the
    // search.
    int64_t position, low, high;
    int64_t expected;
};

// Position -3 is clamped to 0, whose nearest crossing is 5. Position 30 with high 100 is first
// limited to frame 19, the last one, and then moves to 15. With 0 to 4 no crossing is in range, so
// position 2 is returned unchanged.
TEST (WaveformComponentSnap, SnapTable)
{
    const std::vector<SnapCase> cases {
        { "on a crossing", true, true, 5, 0, 19, 5 },
        { "equidistant from 5 and 9: the left wins", true, true, 7, 0, 19, 5 },
        { "nearer the right one", true, true, 8, 0, 19, 9 },
        { "equidistant from 9 and 15: the left wins", true, true, 12, 0, 19, 9 },
        { "nearer 15", true, true, 13, 0, 19, 15 },
        { "the left crossing is out of range", true, true, 7, 6, 19, 9 },
        { "no crossing in range keeps the position", true, true, 2, 0, 4, 2 },
        { "below the range starts at low", true, true, -3, 0, 19, 5 },
        { "high beyond the sample is limited to the last frame", true, true, 30, 0, 100, 15 },
        { "snapping off only clamps", true, false, 7, 0, 19, 7 },
        { "snapping off clamps to low", true, false, -3, 0, 19, 0 },
        { "snapping off clamps to high", true, false, 30, 0, 19, 19 },
        { "no audio: clamps only", false, true, 7, 0, 19, 7 },
        { "no audio: below low", false, true, -3, 0, 19, 0 },
        { "no audio: above high", false, true, 25, 0, 19, 19 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        WaveformComponent view;
        if (c.audio)
            view.loadFromChannelSamples ({ crossingFixture() }, 44100, -1);
        // Set before makeSnapFn is called, so the case does not depend on whether the switch is
        // read when the function is made or when it runs.
        view.snapToZeroCrossings = c.snapping;
        EXPECT_EQ (view.makeSnapFn() (c.position, c.low, c.high), c.expected);
    }
}

TEST (WaveformComponentSnap, TheAnalysisSignalIsTheSourceMixWhateverTheChannelMode)
{
    // Left crosses at 5, 9, 15; right is constant. The mix crosses where left does
    // only if left dominates: left +-0.5, right +0.1 -> the mix changes sign with left.
    WaveformComponent view;
    // The mix is (0.5 + 0.1) / 2 = 0.3 where left is positive and (-0.5 + 0.1) / 2 = -0.2 where it
    // is negative, so it changes sign at 5, 9 and 15.
    view.loadFromChannelSamples ({ crossingFixture(), constant (20, 0.1f) }, 44100, -1);
    view.channelMode = 3; // right only: no crossing at all in the shown layer
    view.updateProcessedChannels();
    view.snapToZeroCrossings = true;
    // Frame 9 is one away and 5 is three away. A search in the right channel would find no
    // crossing and return 8.
    EXPECT_EQ (view.makeSnapFn() (8, 0, 19), 9);
}

struct LoopEditCase
{
    const char* name;
    WaveformClipPoints before;
    int kind;     // 0 nudge, 1 scale
    int64_t a, b; // delta, or numerator and denominator
    bool changed;
    WaveformClipPoints after;
};

// Loop ends are inclusive, so 100..199 is 100 frames and doubling it gives 100..299. The end is
// held by the clip's sample end, not by the last frame of the audio: 898 + 5 = 903 becomes 900
// when the sample end is 900. Halving rounds up, so a one-frame loop stays as it is and reports no
// change.
TEST (WaveformComponentLoopEdits, NudgeAndScaleTable)
{
    // A 1000-frame sample; snapping off; forward loops. The crossfade limit of a forward
    // loop is the smaller of its length and the frames before it.
    const std::vector<LoopEditCase> cases {
        { "+1 at the sample end", { 0, 999, 100, 999, 0, 0, 0 }, 0, 1, 0, false, { 0, 999, 100, 999, 0, 0, 0 } },
        { "-1 on a one-frame loop", { 0, 999, 500, 500, 0, 0, 0 }, 0, -1, 0, false, { 0, 999, 500, 500, 0, 0, 0 } },
        { "+1", { 0, 999, 100, 199, 0, 0, 0 }, 0, 1, 0, true, { 0, 999, 100, 200, 0, 0, 0 } },
        { "-1 shortens the crossfade with the loop", { 0, 999, 100, 199, 100, 0, 0 }, 0, -1, 0, true, { 0, 999, 100, 198, 99, 0, 0 } },
        { "0 changes nothing", { 0, 999, 100, 199, 0, 0, 0 }, 0, 0, 0, false, { 0, 999, 100, 199, 0, 0, 0 } },
        { "no loop", { 0, 999, -1, -1, 0, 0, 0 }, 0, 1, 0, false, { 0, 999, -1, -1, 0, 0, 0 } },
        { "+5 stops at the sample end", { 0, 900, 100, 898, 0, 0, 0 }, 0, 5, 0, true, { 0, 900, 100, 900, 0, 0, 0 } },
        // 3 frames (996..998) doubled is 6, but only 996..999 (4 frames) remain.
        { "double with 3 frames of room", { 0, 999, 996, 998, 0, 0, 0 }, 1, 2, 1, true, { 0, 999, 996, 999, 0, 0, 0 } },
        { "double", { 0, 999, 100, 199, 0, 0, 0 }, 1, 2, 1, true, { 0, 999, 100, 299, 0, 0, 0 } },
        // ceil (3 / 2) = 2
        { "halve 3 frames", { 0, 999, 100, 102, 0, 0, 0 }, 1, 1, 2, true, { 0, 999, 100, 101, 0, 0, 0 } },
        { "halve 1 frame", { 0, 999, 100, 100, 0, 0, 0 }, 1, 1, 2, false, { 0, 999, 100, 100, 0, 0, 0 } },
        // 120 frames (200..319) halved to 60 (200..259): the 100-frame crossfade becomes 60.
        { "halve with a 100-frame crossfade", { 0, 999, 200, 319, 100, 0, 0 }, 1, 1, 2, true, { 0, 999, 200, 259, 60, 0, 0 } },
        { "double at the sample end", { 0, 999, 900, 999, 0, 0, 0 }, 1, 2, 1, false, { 0, 999, 900, 999, 0, 0, 0 } },
        { "scale without a loop", { 0, 999, -1, -1, 0, 0, 0 }, 1, 2, 1, false, { 0, 999, -1, -1, 0, 0, 0 } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        WaveformComponent view;
        view.loadFromChannelSamples ({ constant (1000, 0.5f) }, 44100, -1);
        // Done before the log is attached, so only the edit under test is counted.
        view.setClipPoints (c.before);
        CallbackLog log;
        log.attach (view);

        // A nudge uses only the first operand; a scale takes the two as a fraction, 2 / 1 to
        // double and 1 / 2 to halve.
        const bool changed = c.kind == 0 ? view.nudgeLoopEnd (c.a) : view.scaleLoopLength ((int) c.a, (int) c.b);

        EXPECT_EQ (changed, c.changed);
        EXPECT_EQ (view.clipPoints, c.after);
        EXPECT_EQ (view.interaction.clipPoints, c.after);
        // The return value and the callback must agree: one call for a real change, none when the
        // points stay as they were.
        EXPECT_EQ (log.clipCalls, c.changed ? 1 : 0);
    }
}

TEST (WaveformComponentLoopEdits, LoopFromTimeSelection)
{
    WaveformComponent view;
    view.loadFromChannelSamples ({ constant (1000, 0.5f) }, 44100, -1);
    // An existing loop with a crossfade of 5 shows below that the new loop replaces both.
    view.setClipPoints ({ 0, 999, 10, 50, 5, 0, 0 });
    CallbackLog log;
    log.attach (view);

    // Equal ends, or a negative one, do not count as a selection. Both attempts must leave the
    // loop alone and report nothing.
    view.setTimeSelection (300, 300);
    EXPECT_FALSE (view.createLoopFromTimeSelection());
    view.setTimeSelection (-1, 300);
    EXPECT_FALSE (view.createLoopFromTimeSelection());
    EXPECT_EQ (log.clipCalls, 0);

    // Dragged right to left.
    view.setTimeSelection (900, 100);
    EXPECT_TRUE (view.createLoopFromTimeSelection());
    // The ends are put in order, so 900 to 100 becomes the loop 100..900, and the old crossfade
    // goes to 0. The sample bounds are kept.
    EXPECT_EQ (view.clipPoints, (WaveformClipPoints { 0, 999, 100, 900, 0, 0, 0 }));
    EXPECT_EQ (log.clipCalls, 1);
    // Making the loop uses up the selection, which is cleared in the view and in its interaction
    // state alike.
    EXPECT_EQ (view.timeSelectionStart, -1);
    EXPECT_EQ (view.interaction.timeSelectionEnd, -1);
}

TEST (WaveformComponentLoad, DirectoryOrMissingFileLeavesTheViewEmptyWithoutCallbacks)
{
    // createTempFile only picks an unused name; the directory exists once createDirectory has run.
    const auto folder = juce::File::createTempFile ("waveform-folder");
    ASSERT_TRUE (folder.createDirectory());

    // An existing directory, a missing file inside it, and a File with no path at all.
    for (const auto& file : { folder, folder.getChildFile ("missing.wav"), juce::File() })
    {
        WaveformComponent view;
        // The view starts with 100 frames, so the checks prove that a failed load drops the old
        // sample instead of keeping it.
        view.loadFromChannelSamples ({ constant (100, 0.5f) }, 44100, -1);
        CallbackLog log;
        log.attach (view);
        view.loadFromFile (file);
        EXPECT_EQ (view.totalFrames, 0);
        EXPECT_TRUE (view.sourceMono.empty());
        EXPECT_EQ (view.clipPoints, (WaveformClipPoints { 0, 0, -1, -1, 0, 0, 0 }));
        EXPECT_EQ (log.clipCalls + log.fileCalls, 0);
    }

    folder.deleteRecursively();
}

TEST (WaveformComponentLoad, StereoFileWrittenByLibsndfile)
{
    const auto file = juce::File::createTempFile (".wav");
    {
        // The inner scope ends with the file closed, before the view opens it for reading.
        SF_INFO info {};
        info.samplerate = 48000;
        info.channels = 2;
        info.format = SF_FORMAT_WAV | SF_FORMAT_PCM_16;
        SNDFILE* out = sf_open (file.getFullPathName().toRawUTF8(), SFM_WRITE, &info);
        ASSERT_NE (out, nullptr);
        std::vector<short> frames;
        for (int i = 0; i < 64; ++i)
        {
            // 16-bit samples are scaled by 32768: 16384 / 32768 = 0.5 and -8192 / 32768 = -0.25.
            // The two channels are interleaved, left first.
            frames.push_back (16384); // 0.5
            frames.push_back (-8192); // -0.25
        }
        // The count is in frames, not values: 64 frames take all 128 shorts.
        sf_writef_short (out, frames.data(), 64);
        sf_close (out);
    }

    WaveformComponent view;
    // The gain and ruler origin start away from 0, so their reset by the load is visible.
    view.gainDb = 6.0f;
    view.rulerOriginFrame = 7;
    CallbackLog log;
    log.attach (view);
    view.loadFromFile (file);

    // The clip points are reported before the path, so a handler for the path finds the new clip
    // points already announced.
    EXPECT_EQ (log.order, "cf");
    EXPECT_EQ (log.lastPath, file.getFullPathName());
    EXPECT_EQ (view.totalFrames, 64);
    EXPECT_EQ (view.sampleRate, 48000);
    // Taken from the file's format, unlike the 24 that samples from memory get.
    EXPECT_EQ (view.bitDepth, 16);
    EXPECT_EQ (view.sourceChannelCount, 2);
    EXPECT_EQ (view.channelMode, 1);
    EXPECT_EQ (view.gainDb, 0.0f);
    EXPECT_EQ (view.rulerOriginFrame, 0);
    // Stereo in mode 1 without gain is shown straight from the source, so no processed copy is
    // made.
    EXPECT_TRUE (view.processedChannels.empty());
    EXPECT_FLOAT_EQ (view.sourceMono[10], 0.125f);
    EXPECT_EQ (view.clipPoints, (WaveformClipPoints { 0, 63, -1, -1, 0, 0, 0 }));
    EXPECT_EQ (view.visibleEnd, 63);

    // Clearing keeps the markers, message and display options.
    view.emptyMessage = "No Sample Selected";
    view.showRulerInSamples = true;
    // Added after the load, so that what is still there at the end was kept by the clearing alone.
    view.transientMarkers.add (3);
    // Only the order is reset; the call counts and the last path carry on from the load.
    log.order.clear();
    view.clearLoadedSample();
    EXPECT_EQ (log.order, "cf");
    // Clearing reports an empty path, which replaces the file's path recorded above.
    EXPECT_TRUE (log.lastPath.isEmpty());
    EXPECT_EQ (view.totalFrames, 0);
    EXPECT_TRUE (view.sourceChannels.empty());
    EXPECT_EQ (view.emptyMessage, "No Sample Selected");
    EXPECT_TRUE (view.showRulerInSamples);
    EXPECT_EQ (view.transientMarkers.size(), 1);

    file.deleteFile();
}
} // namespace
