// The pitch-shift jobs on real held notes: FluidSynth plays General MIDI programs of
// the banks Debian ships; each note is shifted and the result measured with an
// estimator of the test's own (support/HeldNotePitch.h) and read with libsndfile.
// Then the ways a job stops: an unreadable source, a stretcher that stops giving
// output, a cancel, and a batch whose second job fails.

#include "TestScratchFolder.h"
#include "support/HeldNotePitch.h"
#include "synthesis/CorvaneAdvancedSynthesis.h"
#include "synthesis/CorvanePitchShifterStream.h"

#include <gtest/gtest.h>
#include <sndfile.h>

#include <atomic>
#include <limits>
#include <map>

namespace
{
namespace synthesis = corvane::advanced_synthesis;
namespace hp = held_note_pitch;

bool writeWav (const juce::File& file, const std::vector<std::vector<float>>& channels, int rate)
{
    SF_INFO info {};
    info.samplerate = rate;
    info.channels = (int) channels.size();
    info.format = SF_FORMAT_WAV | SF_FORMAT_PCM_24;
    SNDFILE* f = sf_open (file.getFullPathName().toRawUTF8(), SFM_WRITE, &info);
    if (f == nullptr)
        return false;
    std::vector<float> interleaved (channels.front().size() * channels.size());
    for (size_t i = 0; i < channels.front().size(); ++i)
        for (size_t c = 0; c < channels.size(); ++c)
            interleaved[i * channels.size() + c] = channels[c][i];
    const auto written = sf_writef_float (f, interleaved.data(), (sf_count_t) channels.front().size());
    sf_close (f);
    return written == (sf_count_t) channels.front().size();
}

struct ReadBack
{
    SF_INFO info {};
    std::vector<std::vector<float>> channels;
};

ReadBack readWav (const juce::File& file)
{
    ReadBack r;
    SNDFILE* f = sf_open (file.getFullPathName().toRawUTF8(), SFM_READ, &r.info);
    if (f == nullptr)
        return r;
    std::vector<float> interleaved ((size_t) (r.info.frames * r.info.channels));
    sf_readf_float (f, interleaved.data(), r.info.frames);
    sf_close (f);
    r.channels.assign ((size_t) r.info.channels, std::vector<float> ((size_t) r.info.frames));
    for (size_t i = 0; i < (size_t) r.info.frames; ++i)
        for (size_t c = 0; c < (size_t) r.info.channels; ++c)
            r.channels[c][i] = interleaved[i * (size_t) r.info.channels + c];
    return r;
}

std::vector<float> mono (const std::vector<std::vector<float>>& channels)
{
    std::vector<float> m (channels.front().size(), 0.0f);
    for (const auto& c : channels)
        for (size_t i = 0; i < m.size(); ++i)
            m[i] += c[i] / (float) channels.size();
    return m;
}

synthesis::JobInput inputFor (const juce::File& source, const juce::File& folder, int root)
{
    synthesis::JobInput input;
    input.sourceFile = source;
    input.renderedSourceFile = source;
    input.outputDirectory = folder.getFullPathName();
    input.outputStem = "Note_r" + juce::String (root);
    input.displayName = "Note";
    input.rootNote = root;
    input.lowVelocity = 10;
    input.highVelocity = 90;
    input.sourceDescriptor.kind = 1;
    input.sourceDescriptor.sourceFilePath = source.getFullPathName();
    return input;
}

// 0.2 s of silence, 1.2 s held, 0.3 s of release; the pitch measured from 0.3 s after
// the note-on to the note-off.
constexpr double lead = 0.2, held = 1.2, tail = 0.3;
constexpr int64_t measureStart = 9600 + 14400, measureCount = 43200;
// Where the note starts (it rises out of silence, 40 dB under its peak) stays within a
// millisecond of the source's, for a struck note and a slow swell alike.
constexpr int64_t onsetTolerance = 48;
} // namespace

TEST (AdvancedSynthesisJobs, AHeldNoteFillsItsWholeRoomWithinFiveCentsAtTheSourcesLength)
{
    if (! juce::File (hp::fluidR3Bank).existsAsFile())
        GTEST_SKIP() << "FluidR3_GM is not installed (fluid-soundfont-gm)";

    const auto folder = test_scratch::freshFolder ("synthesis-held");
    // A stereo string ensemble at middle C, every neighbour of a full room, through the
    // whole job: shifted, written as 24-bit WAV files and read back.
    const auto strings = hp::render (hp::fluidR3Bank, 48, 60, held, tail, 48000.0, lead);
    ASSERT_FALSE (strings.left.empty());
    const std::vector<std::vector<float>> source { strings.left, strings.right };
    const auto sourceFile = folder.getChildFile ("Strings C4.wav");
    ASSERT_TRUE (writeWav (sourceFile, source, 48000));

    const auto result = synthesis::synthesise (inputFor (sourceFile, folder, 60), { 12, 12 }, {});
    ASSERT_TRUE (result.error.isEmpty()) << result.error;
    ASSERT_FALSE (result.cancelled);
    ASSERT_EQ (result.generated.size(), 24);

    const auto sourceMono = mono (source);
    const auto sourcePeak = hp::peakOf (sourceMono);
    const auto sourceOnset = hp::noteStartFrame (sourceMono, sourcePeak);
    int64_t worstOnset = 0;
    std::map<int, double> worst;
    for (int i = 0; i < result.generated.size(); ++i)
    {
        const auto& g = result.generated.getReference (i);
        const int expectedOffset = i < 12 ? i - 12 : i - 11;
        EXPECT_EQ (g.semitoneOffset, expectedOffset) << "downward offsets first, then upward";
        EXPECT_EQ (g.targetNote, 60 + expectedOffset);

        const auto file = g.info.file;
        const auto expectedName = "Note_r60_advanced_synthesis_" + juce::String (expectedOffset < 0 ? "down" : "up")
                                  + juce::String (std::abs (expectedOffset)) + ".wav";
        EXPECT_EQ (file.getFileName(), expectedName);
        EXPECT_EQ (g.info.fileName, expectedOffset < 0 ? "Note " + juce::String (expectedOffset) : "Note +" + juce::String (expectedOffset));
        EXPECT_EQ (g.info.keyLow, g.targetNote);
        EXPECT_EQ (g.info.rootNote, g.targetNote);
        EXPECT_EQ (g.info.lowVelocity, 10);
        EXPECT_EQ (g.info.highVelocity, 90);
        EXPECT_EQ (g.info.source.kind, 5);
        EXPECT_EQ (g.info.source.semitoneOffset, expectedOffset);
        ASSERT_NE (g.info.source.parent, nullptr);
        EXPECT_EQ (g.info.source.parent->sourceFilePath, sourceFile.getFullPathName());

        const auto back = readWav (file);
        EXPECT_EQ (back.info.frames, (sf_count_t) strings.left.size()) << expectedName << ": the source's length";
        EXPECT_EQ (back.info.channels, 2);
        EXPECT_EQ (back.info.samplerate, 48000);
        EXPECT_EQ (back.info.format & SF_FORMAT_SUBMASK, SF_FORMAT_PCM_24) << expectedName;
        if (back.channels.empty())
            continue;
        const auto shiftedMono = mono (back.channels);
        const auto cents = hp::centsOffTarget (sourceMono, shiftedMono, 48000.0, 60, expectedOffset, measureStart, measureCount);
        EXPECT_LT (std::abs (cents), 5.0) << expectedName;
        worst[expectedOffset] = std::abs (cents);
        // The bow's swell takes 0.3 s; the note still starts on the source's frame.
        EXPECT_LE (std::abs (hp::noteStartFrame (shiftedMono, sourcePeak) - sourceOnset), onsetTolerance) << expectedName;
        worstOnset = std::max (worstOnset, std::abs (hp::noteStartFrame (shiftedMono, sourcePeak) - sourceOnset));
    }
    for (const auto& [shift, cents] : worst)
        std::cout << "shift " << shift << ": " << juce::String (cents, 2) << " cents off\n";
    std::cout << "latest or earliest start: " << worstOnset << " frames\n";
}

TEST (AdvancedSynthesisJobs, StruckPluckedAndBlownNotesOfBothBanksKeepPitchLengthAndOnset)
{
    int measured = 0;
    for (const auto& c : hp::struckPluckedAndBlownNotes())
    {
        if (! juce::File (c.bank).existsAsFile())
            continue;
        const std::vector<std::vector<float>> input { hp::render (c.bank, c.program, c.key, held, tail, 48000.0, lead).left };
        for (const int shift : { -12, -5, -1, 1, 7, 12 })
        {
            const auto out = corvane::pitch_shift::shiftKeepingLength (input, 48000.0, std::pow (2.0, shift / 12.0),
                                                                       corvane::pitch_shift::defaultEngineChoice());
            ASSERT_TRUE (out.ok()) << out.error;
            ASSERT_EQ (out.channels.front().size(), input.front().size());
            const auto cents = hp::centsOffTarget (input.front(), out.channels.front(), 48000.0, c.key, shift, measureStart, measureCount);
            EXPECT_LT (std::abs (cents), 5.0) << c.bank << " program " << c.program << " key " << c.key << " shift " << shift;
            const auto peak = hp::peakOf (input.front());
            EXPECT_LE (std::abs (hp::noteStartFrame (out.channels.front(), peak) - hp::noteStartFrame (input.front(), peak)), onsetTolerance)
                << c.bank << " program " << c.program << " key " << c.key << " shift " << shift;
            ++measured;
        }
    }
    if (measured == 0)
        GTEST_SKIP() << "no General MIDI bank is installed";
}

TEST (AdvancedSynthesisJobs, AStruckToneStartsOnItsOwnFrameAfterEveryShift)
{
    // Silence, then a tone of six harmonics of 220 Hz struck at frame 9600 and dying
    // away: the first frame at a tenth of the peak is the strike's, 9600 (the first
    // harmonic's sine is still near zero there, the others lift it within a frame or
    // two). However far it is shifted, the shifted tone starts there too.
    const int64_t strike = 9600;
    std::vector<float> tone (81600, 0.0f);
    for (size_t i = (size_t) strike; i < tone.size(); ++i)
    {
        const double t = (double) ((int64_t) i - strike) / 48000.0;
        double v = 0.0;
        for (int h = 1; h <= 6; ++h)
            v += std::sin (2.0 * M_PI * 220.0 * h * t) / h;
        tone[i] = (float) (0.3 * v * std::exp (-3.0 * t));
    }
    const auto sourceOnset = hp::onsetFrame (tone);
    ASSERT_GE (sourceOnset, strike);
    ASSERT_LE (sourceOnset, strike + 2);

    const std::vector<std::vector<float>> input { tone, tone };
    for (const int shift : { -12, -7, -5, -1, 1, 5, 7, 12 })
    {
        const auto out = corvane::pitch_shift::shiftKeepingLength (input, 48000.0, std::pow (2.0, shift / 12.0),
                                                                   corvane::pitch_shift::defaultEngineChoice());
        ASSERT_TRUE (out.ok()) << out.error;
        ASSERT_EQ (out.channels.size(), 2u);
        for (const auto& channel : out.channels)
        {
            ASSERT_EQ (channel.size(), tone.size());
            EXPECT_LE (std::abs (hp::onsetFrame (channel) - sourceOnset), 2) << "shift " << shift;
            // Nothing of the tone comes before the strike.
            float before = 0.0f;
            for (int64_t i = 0; i < strike - 48; ++i)
                before = std::max (before, std::abs (channel[(size_t) i]));
            EXPECT_LT (before, 0.001f) << "shift " << shift;
        }
    }
}

TEST (AdvancedSynthesisJobs, RebuildingTheAttackLeavesSilenceAndShortInputsAlone)
{
    namespace ps = corvane::pitch_shift;
    // Silence stays as it was: there is no attack to rebuild.
    std::vector<std::vector<float>> silence { std::vector<float> (4800, 0.0f) };
    auto output = std::vector<std::vector<float>> { std::vector<float> (4800, 0.25f) };
    ps::keepFirstAttack (silence, output, 48000.0, 2.0);
    EXPECT_EQ (output.front(), std::vector<float> (4800, 0.25f));

    // Inputs shorter than the rebuilt stretch, with the attack on the first or the
    // last frame, keep their length and take the input's own frames at the attack.
    struct Case
    {
        size_t length;
        size_t attack;
        double ratio;
    };
    for (const auto& c : { Case { 1, 0, 2.0 }, Case { 100, 0, 0.5 }, Case { 100, 99, 2.0 }, Case { 3000, 1500, 1.5 } })
    {
        std::vector<std::vector<float>> in { std::vector<float> (c.length, 0.0f) };
        in.front()[c.attack] = 0.5f;
        std::vector<std::vector<float>> out { std::vector<float> (c.length, 0.0f) };
        ps::keepFirstAttack (in, out, 48000.0, c.ratio);
        ASSERT_EQ (out.front().size(), c.length);
        EXPECT_FLOAT_EQ (out.front()[c.attack], 0.5f) << c.length << " frames, attack at " << c.attack;
        for (const auto v : out.front())
            EXPECT_TRUE (std::isfinite (v));
    }

    // Mismatched channels or lengths change nothing.
    std::vector<std::vector<float>> in { std::vector<float> (100, 0.5f) };
    std::vector<std::vector<float>> shorter { std::vector<float> (50, 0.0f) };
    ps::keepFirstAttack (in, shorter, 48000.0, 2.0);
    EXPECT_EQ (shorter.front(), std::vector<float> (50, 0.0f));
}

namespace
{
// A stretcher that gives back what it is given, `delay` frames late, and stops giving
// anything after `limit` frames of output.
class FakeStream final : public corvane::pitch_shift::StretchStream
{
public:
    FakeStream (int64_t delayFrames, int64_t limitFrames) : delay (delayFrames), limit (limitFrames)
    {
        pending.assign ((size_t) delay, 0.0f);
    }
    int64_t startDelay() const override { return delay; }
    void push (const float* const* channels, int frames) override
    {
        ++pushes;
        pushed += frames;
        for (int i = 0; i < frames; ++i)
            pending.push_back (channels != nullptr ? channels[0][i] : 0.0f);
    }
    int pull (float* const* channels, int maxFrames) override
    {
        // Never more out than went in: the delay holds the last frames back.
        const auto n = (int) std::min<int64_t> ({ (int64_t) maxFrames, pushed - taken, limit - given });
        if (n <= 0)
            return 0;
        std::copy_n (pending.begin() + taken, n, channels[0]);
        taken += n;
        given += n;
        return n;
    }
    int pushes = 0;

private:
    int64_t delay, limit, taken = 0, given = 0, pushed = 0;
    std::vector<float> pending;
};
} // namespace

TEST (AdvancedSynthesisJobs, TheStartDelayIsTrimmedAndAStallEndsTheShiftWithOneSentence)
{
    std::vector<std::vector<float>> input (1, std::vector<float> (100));
    for (size_t i = 0; i < 100; ++i)
        input[0][i] = (float) i;

    // 100 frames: one input call of 100 frames, then draining calls until 100 frames
    // are taken; the 37 frames of delay are dropped, so frame i is input frame i.
    FakeStream delayed (37, 1000);
    const auto ok = corvane::pitch_shift::runStream (delayed, input, 1.5, {}, nullptr, 8192);
    ASSERT_TRUE (ok.ok()) << ok.error;
    EXPECT_EQ (ok.channels[0], input[0]);
    EXPECT_EQ (delayed.pushes, 2) << "100 in, then one draining call of 100";

    // Output stops after 60 frames: four empty draining passes are waited out, the fifth ends it.
    FakeStream stalled (0, 60);
    const auto stall = corvane::pitch_shift::runStream (stalled, input, std::pow (2.0, 3 / 12.0), {}, nullptr, 8192);
    EXPECT_EQ (stall.error, "Advanced Synthesis stalled while draining Rubber Band output. Pitch multiplier: 1.189207, "
                            "accepted frames: 60, source length: 100.");
    EXPECT_EQ (stalled.pushes, 1 + 5);

    std::atomic<bool> stop { true };
    FakeStream stopped (0, 1000);
    const auto cancelled = corvane::pitch_shift::runStream (stopped, input, 1.0, {}, &stop, 8192);
    EXPECT_TRUE (cancelled.cancelled);
    EXPECT_TRUE (cancelled.error.isEmpty());
}

TEST (AdvancedSynthesisJobs, FailedJobsSayOneSentenceAndCancelsKeepEarlierTargets)
{
    const auto folder = test_scratch::freshFolder ("synthesis-failures");
    const auto missing = folder.getChildFile ("missing.wav");

    auto result = synthesis::synthesise (inputFor (missing, folder, 60), { 2, 0 }, {});
    EXPECT_EQ (result.error, "Couldn't open the rendered source audio.");
    EXPECT_TRUE (result.generated.isEmpty());
    EXPECT_FALSE (result.cancelled);

    const auto garbage = folder.getChildFile ("garbage.wav");
    ASSERT_TRUE (garbage.replaceWithText ("RIFF this is not audio"));
    result = synthesis::synthesise (inputFor (garbage, folder, 60), { 1, 0 }, {});
    EXPECT_EQ (result.error, "Couldn't open the rendered source audio.");

    result = synthesis::synthesise (inputFor (missing, folder, 127), { 3, 0 }, {});
    EXPECT_EQ (result.error, "No valid target notes are available around the selected root key.");

    result = synthesis::synthesise (inputFor (missing, folder, 60), { 0, 0 }, {});
    EXPECT_TRUE (result.error.isEmpty());
    EXPECT_FALSE (result.cancelled);

    // A short tone; cancelling while the second target runs keeps the first.
    std::vector<std::vector<float>> tone (1, std::vector<float> (9600));
    for (size_t i = 0; i < tone[0].size(); ++i)
        tone[0][i] = 0.5f * (float) std::sin (2.0 * M_PI * 440.0 * (double) i / 48000.0);
    const auto toneFile = folder.getChildFile ("tone.wav");
    ASSERT_TRUE (writeWav (toneFile, tone, 48000));
    synthesis::RunOptions oneThread;
    oneThread.maxThreads = 1;
    oneThread.chunkFrames = 1024;
    int calls = 0;
    bool inSecond = false;
    result = synthesis::synthesise (
        inputFor (toneFile, folder, 69), { 2, 0 },
        [&] (double fraction)
        {
            ++calls;
            if (fraction > 0.5)
                inSecond = true;
            return ! (inSecond && fraction > 0.6);
        },
        oneThread);
    EXPECT_TRUE (result.cancelled);
    EXPECT_TRUE (result.error.isEmpty());
    ASSERT_EQ (result.generated.size(), 1);
    EXPECT_EQ (result.generated[0].semitoneOffset, 1);

    // A batch whose second job can't read its source: the first job's group and the
    // second's sentence; a job with nothing to do is skipped.
    juce::Array<synthesis::BatchJob> jobs;
    synthesis::BatchJob first;
    first.input = inputFor (toneFile, folder, 69);
    first.values = { 1, 1 };
    first.region.name = "first";
    synthesis::BatchJob idle = first;
    idle.values = { 0, 0 };
    synthesis::BatchJob broken = first;
    broken.input = inputFor (missing, folder, 40);
    broken.region.name = "broken";
    jobs.add (first, idle, broken);
    const auto batch = synthesis::synthesiseBatch (jobs, {});
    EXPECT_EQ (batch.error, "Couldn't open the rendered source audio.");
    EXPECT_FALSE (batch.cancelled);
    ASSERT_EQ (batch.groups.size(), 1);
    EXPECT_EQ (batch.groups[0].source.name, "first");
    EXPECT_EQ (batch.groups[0].generated.size(), 2);

    const auto empty = synthesis::synthesiseBatch ({ idle }, {});
    EXPECT_TRUE (empty.groups.isEmpty());
    EXPECT_TRUE (empty.error.isEmpty());
    EXPECT_FALSE (empty.cancelled);
}

// One neighbour at exactly the offset asked for (as opening a project makes a missing
// one again), written at the path asked for; an offset that names no neighbour is the
// error of a job without targets.
TEST (AdvancedSynthesisJobs, OneNeighbourIsMadeAtItsOwnOffsetWhereItIsAsked)
{
    const auto folder = test_scratch::freshFolder ("synthesis-one-offset");
    std::vector<float> sine (24000);
    for (size_t i = 0; i < sine.size(); ++i)
        sine[i] = 0.5f * (float) std::sin (2.0 * juce::MathConstants<double>::pi * hp::keyFrequency (60) * (double) i / 48000.0);
    const auto sourceFile = folder.getChildFile ("Sine C4.wav");
    ASSERT_TRUE (writeWav (sourceFile, { sine }, 48000));

    auto input = inputFor (sourceFile, folder, 60);
    input.outputFile = folder.getChildFile ("Exact.wav").getFullPathName();
    for (const int offset : { 7, -5 })
    {
        const auto result = synthesis::synthesiseAt (input, offset, {});
        ASSERT_TRUE (result.error.isEmpty()) << result.error;
        ASSERT_EQ (result.generated.size(), 1);
        const auto& g = result.generated.getReference (0);
        EXPECT_EQ (g.semitoneOffset, offset);
        EXPECT_EQ (g.targetNote, 60 + offset);
        EXPECT_EQ (g.info.source.semitoneOffset, offset);
        EXPECT_EQ (g.info.file, folder.getChildFile ("Exact.wav"));
        const auto back = readWav (g.info.file);
        ASSERT_EQ (back.info.frames, (sf_count_t) sine.size());
        const auto cents = hp::centsOffTarget (sine, back.channels[0], 48000.0, 60, offset, 4800, 16384);
        EXPECT_LT (std::abs (cents), 10.0) << offset;
    }

    for (const int offset : { 0, 13, -13, std::numeric_limits<int>::min() })
    {
        const auto result = synthesis::synthesiseAt (input, offset, {});
        EXPECT_EQ (result.error, "No valid target notes are available around the selected root key.") << offset;
        EXPECT_TRUE (result.generated.isEmpty()) << offset;
    }
    input.rootNote = 120;
    EXPECT_EQ (synthesis::synthesiseAt (input, 8, {}).error, "No valid target notes are available around the selected root key.")
        << "note 128 is past the keyboard";
}

TEST (AdvancedSynthesisJobs, ABatchGivesEveryTargetItsOwnSourceAndInterval)
{
    // Sources of different lengths, channels and pitches, shifted side by side on three
    // threads: each file read back has its own source's length and channels and its
    // source's tone moved by its own interval, and the groups and targets come in order.
    const auto folder = test_scratch::freshFolder ("synthesis-batch-order");
    struct Source
    {
        int channels;
        size_t frames;
        double hz;
    };
    const std::vector<Source> sources { { 1, 24000, 330.0 }, { 2, 72000, 440.0 }, { 2, 48000, 550.0 }, { 1, 96000, 262.0 } };
    juce::Array<synthesis::BatchJob> jobs;
    for (size_t j = 0; j < sources.size(); ++j)
    {
        const auto& source = sources[j];
        std::vector<std::vector<float>> audio ((size_t) source.channels, std::vector<float> (source.frames));
        for (auto& channel : audio)
            for (size_t i = 0; i < channel.size(); ++i)
                channel[i] = 0.5f * (float) std::sin (2.0 * M_PI * source.hz * (double) i / 48000.0);
        const auto file = folder.getChildFile ("source" + juce::String ((int) j) + ".wav");
        ASSERT_TRUE (writeWav (file, audio, 48000));
        synthesis::BatchJob job;
        job.input = inputFor (file, folder, 60);
        job.input.outputStem = "Source" + juce::String ((int) j);
        job.values = { 2, 2 };
        job.region.name = "source" + juce::String ((int) j);
        jobs.add (job);
    }

    synthesis::RunOptions options;
    options.maxThreads = 3;
    options.runCacheMaintenance = false;
    const auto batch = synthesis::synthesiseBatch (jobs, {}, options);
    ASSERT_TRUE (batch.error.isEmpty()) << batch.error;
    ASSERT_EQ (batch.groups.size(), (int) sources.size());
    const std::vector<int> offsets { -2, -1, 1, 2 };
    for (size_t j = 0; j < sources.size(); ++j)
    {
        const auto& group = batch.groups.getReference ((int) j);
        EXPECT_EQ (group.source.name, "source" + juce::String ((int) j));
        ASSERT_EQ (group.generated.size(), (int) offsets.size());
        for (size_t t = 0; t < offsets.size(); ++t)
        {
            const auto& g = group.generated.getReference ((int) t);
            EXPECT_EQ (g.semitoneOffset, offsets[t]);
            const auto back = readWav (g.info.file);
            const auto label = "source " + std::to_string (j) + " offset " + std::to_string (offsets[t]);
            EXPECT_EQ (back.info.frames, (sf_count_t) sources[j].frames) << label;
            EXPECT_EQ (back.info.channels, sources[j].channels) << label;
            if (back.channels.empty() || back.channels.front().size() < 19200)
                continue;
            // A tone moved by k semitones sounds at hz * 2^(k/12).
            const double expected = sources[j].hz * std::pow (2.0, offsets[t] / 12.0);
            const auto spectrum = hp::spectrumOf (back.channels.front(), 4800, 14400, 48000.0);
            const double found = hp::peakNear (spectrum, expected);
            ASSERT_GT (found, 0.0) << label;
            EXPECT_LT (std::abs (1200.0 * std::log2 (found / expected)), 5.0) << label;
        }
    }
}

TEST (AdvancedSynthesisJobs, EveryIntervalReachesTheLibraryAsASmallFractionWithinThreeHundredthsOfACent)
{
    namespace ps = corvane::pitch_shift;
    // Ratios that are small fractions already go through unchanged (by hand).
    EXPECT_EQ (ps::libraryRatio (2.0), 2.0);
    EXPECT_EQ (ps::libraryRatio (0.5), 0.5);
    EXPECT_EQ (ps::libraryRatio (1.5), 1.5);
    EXPECT_EQ (ps::libraryRatio (1.0), 1.0);
    // No fraction of numbers below 1000 comes near a ratio of 1500.3; nothing to find
    // for a ratio that is no ratio.
    EXPECT_EQ (ps::libraryRatio (1500.3), 1500.3);
    EXPECT_EQ (ps::libraryRatio (0.0), 0.0);
    EXPECT_TRUE (std::isnan (ps::libraryRatio (std::nan (""))));

    // Every equal-tempered interval of the room: a fraction n / d with n and d below
    // 1000, within 0.03 cents of the interval.
    for (int semitones = -12; semitones <= 12; ++semitones)
    {
        const double interval = std::pow (2.0, semitones / 12.0);
        const double ratio = ps::libraryRatio (interval);
        EXPECT_LE (std::abs (1200.0 * std::log2 (ratio / interval)), 0.03) << semitones << " semitones";
        int denominator = 1;
        while (denominator < 1000 && std::abs (ratio * denominator - std::round (ratio * denominator)) > 1.0e-9)
            ++denominator;
        EXPECT_LT (denominator, 1000) << semitones << " semitones: " << ratio << " is no fraction of small numbers";
        EXPECT_LT (std::round (ratio * denominator), 1000.0) << semitones << " semitones";
    }
}

namespace
{
// The threads of this process, as the system counts them.
int threadsOfThisProcess()
{
    const auto status = juce::File ("/proc/self/status").loadFileAsString();
    return status.fromFirstOccurrenceOf ("Threads:", false, false).trim().getIntValue();
}
} // namespace

TEST (AdvancedSynthesisJobs, ARunShiftsOnAsManyThreadsAsItIsAllowed)
{
    // While a run of many targets reports progress, as many threads as it is allowed
    // have joined the process to shift them (the calling thread only reports).
    const auto folder = test_scratch::freshFolder ("synthesis-threads");
    std::vector<std::vector<float>> tone (1, std::vector<float> (12000));
    for (size_t i = 0; i < tone[0].size(); ++i)
        tone[0][i] = 0.5f * (float) std::sin (2.0 * M_PI * 440.0 * (double) i / 48000.0);
    const auto toneFile = folder.getChildFile ("tone.wav");
    ASSERT_TRUE (writeWav (toneFile, tone, 48000));

    for (const int allowed : { 2, 3 })
    {
        synthesis::RunOptions options;
        options.maxThreads = allowed;
        options.runCacheMaintenance = false;
        const int before = threadsOfThisProcess();
        int most = before;
        const auto result = synthesis::synthesise (
            inputFor (toneFile, folder, 69), { 12, 12 },
            [&] (double)
            {
                most = std::max (most, threadsOfThisProcess());
                return true;
            },
            options);
        ASSERT_TRUE (result.error.isEmpty()) << result.error;
        EXPECT_EQ (result.generated.size(), 24);
        EXPECT_GE (most - before, allowed) << allowed << " threads allowed";
    }
}
