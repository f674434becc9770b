// Advanced synthesis on short sources (single cycles, short slices): every neighbour of
// a full room is made at the source's length, holds the shifted tone without a silent
// hole, and a target that fails leaves no file. The results are read with libsndfile
// and measured by their zero crossings or by the sine that fits them best.

#include "support/HeldNotePitch.h"
#include "TestScratchFolder.h"
#include "model/SampleFileTestWav.h"
#include "synthesis/CorvaneAdvancedSynthesis.h"
#include "synthesis/CorvanePitchShifter.h"
#include "synthesis/CorvaneShortSourceShift.h"

#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <set>

namespace
{
namespace synthesis = corvane::advanced_synthesis;

constexpr int rate = 44100;
constexpr double toneHz = 2000.0;
constexpr float toneLevel = 0.5f;

bool writeMonoWav (const juce::File& file, const std::vector<float>& samples)
{
    return sample_file_test_wav::write (file, samples, SF_FORMAT_WAV | SF_FORMAT_PCM_24, rate);
}

// The first channel of a WAV file; empty when it can't be read.
std::vector<float> readFirstChannel (const juce::File& file)
{
    const auto read = sample_file_test_wav::readWithSndfile (file);
    std::vector<float> first ((size_t) read.info.frames);
    for (size_t i = 0; i < first.size(); ++i)
        first[i] = read.sample ((int64_t) i, 0);
    return first;
}

// The frequency of a tone from its rising zero crossings (placed between frames by a
// straight line): whole periods between the first and the last crossing. 0 with fewer
// than two rising crossings.
double risingCrossingFrequency (const std::vector<float>& x, double sampleRate = rate)
{
    double firstCrossing = -1.0, lastCrossing = -1.0;
    int periods = -1;
    for (size_t i = 1; i < x.size(); ++i)
        if (x[i - 1] < 0.0f && x[i] >= 0.0f)
        {
            const double at = (double) (i - 1) + (double) x[i - 1] / (double) (x[i - 1] - x[i]);
            if (firstCrossing < 0.0)
                firstCrossing = at;
            lastCrossing = at;
            ++periods;
        }
    if (periods < 1)
        return 0.0;
    return (double) periods * sampleRate / (lastCrossing - firstCrossing);
}

// The longest run of frames whose level stays under `floor`.
int longestQuietRun (const std::vector<float>& x, float floor)
{
    int longest = 0, run = 0;
    for (const auto v : x)
    {
        run = std::abs (v) < floor ? run + 1 : 0;
        longest = std::max (longest, run);
    }
    return longest;
}

// The sine that fits a stretch of sound best in the least-squares sense: its frequency
// searched within a semitone of `nearHz` (first in steps of a cent, then of a
// hundredth of a cent), its amplitude and phase solved for each frequency, and the
// share of the stretch's energy it leaves unexplained.
namespace sine_fit
{
struct Fit
{
    double hz = 0.0;
    double residualShare = 1.0;
};

double residualAt (const std::vector<float>& x, double sampleRate, double hz)
{
    double cc = 0.0, ss = 0.0, cs = 0.0, xc = 0.0, xs = 0.0, xx = 0.0;
    for (size_t n = 0; n < x.size(); ++n)
    {
        const double w = 2.0 * M_PI * hz * (double) n / sampleRate;
        const double c = std::cos (w), s = std::sin (w), v = x[n];
        cc += c * c;
        ss += s * s;
        cs += c * s;
        xc += v * c;
        xs += v * s;
        xx += v * v;
    }
    const double det = cc * ss - cs * cs;
    if (! (std::abs (det) > 1.0e-12) || ! (xx > 0.0))
        return 1.0;
    const double a = (xc * ss - xs * cs) / det, b = (xs * cc - xc * cs) / det;
    return std::max (0.0, xx - a * xc - b * xs) / xx;
}

Fit best (const std::vector<float>& x, double sampleRate, double nearHz)
{
    Fit fit;
    double centre = 0.0;
    for (const double step : { 1.0, 0.01 })
    {
        const double from = centre - (step == 1.0 ? 100.0 : 1.0);
        for (double cents = from; cents <= from + 2.0 * std::abs (from - centre); cents += step)
        {
            const double hz = nearHz * std::pow (2.0, cents / 1200.0);
            const double residual = residualAt (x, sampleRate, hz);
            if (residual < fit.residualShare)
            {
                fit = { hz, residual };
                centre = cents;
            }
        }
    }
    return fit;
}
} // namespace sine_fit

synthesis::JobInput inputFor (const juce::File& source, const juce::File& folder, const juce::String& stem)
{
    synthesis::JobInput input;
    input.sourceFile = source;
    input.renderedSourceFile = source;
    input.outputDirectory = folder.getFullPathName();
    input.outputStem = stem;
    input.displayName = stem;
    input.rootNote = 60;
    input.sourceDescriptor.kind = 1;
    input.sourceDescriptor.sourceFilePath = source.getFullPathName();
    return input;
}
} // namespace

TEST (AdvancedSynthesisShortSources, EveryNeighbourOfAShortSineIsMadeAtItsLengthAndSoundsThroughout)
{
    const auto folder = test_scratch::freshFolder ("synthesis-short-sources");
    for (const int length : { 100, 200, 256, 300, 400, 600 })
    {
        // A steady 2 kHz sine at half scale, sounding from its first frame to its last.
        std::vector<float> sine ((size_t) length);
        for (int i = 0; i < length; ++i)
            sine[(size_t) i] = toneLevel * (float) std::sin (2.0 * M_PI * toneHz * i / rate);
        const auto stem = "Sine" + juce::String (length);
        const auto sourceFile = folder.getChildFile (stem + ".wav");
        ASSERT_TRUE (writeMonoWav (sourceFile, sine));

        const auto result = synthesis::synthesise (inputFor (sourceFile, folder, stem), { 12, 12 }, {});
        EXPECT_TRUE (result.error.isEmpty()) << length << " frames: " << result.error;
        EXPECT_FALSE (result.cancelled);
        ASSERT_EQ (result.generated.size(), 24) << length << " frames";

        for (const auto& generated : result.generated)
        {
            const int offset = generated.semitoneOffset;
            const auto what = juce::String (length) + " frames shifted " + juce::String (offset);
            const auto file = generated.info.file;
            EXPECT_EQ (file.getFileName(), stem + "_advanced_synthesis_" + (offset < 0 ? "down" : "up") + juce::String (std::abs (offset)) + ".wav");
            const auto shifted = readFirstChannel (file);
            ASSERT_EQ ((int) shifted.size(), length) << what << ": the source's length";

            // Nowhere 20 frames in a row 40 dB under the source's level: the source
            // sounds from its first frame to its last.
            EXPECT_LT (longestQuietRun (shifted, 0.01f * toneLevel), 20) << what;

            // The tone moved by the interval, measured over the whole target: a tenth
            // of a semitone, which tells it from either neighbour many times over. What
            // may move it at all: the loop an upward shift goes on with past the
            // source's end is a whole number of frames (22 for the 22.05-frame period
            // of 2 kHz, 3.9 cents sharp), and the band-limited read rings a little at
            // the source's abrupt first frame, which moves the first crossings of the
            // shortest targets (100 frames: 9 periods after +12, up to 6 cents flat).
            const double expected = toneHz * std::pow (2.0, offset / 12.0);
            const double measured = risingCrossingFrequency (shifted);
            ASSERT_GT (measured, 0.0) << what;
            EXPECT_LT (std::abs (1200.0 * std::log2 (measured / expected)), 10.0)
                << what << ": " << measured << " Hz for " << expected << " Hz";
        }
    }
}

TEST (AdvancedSynthesisShortSources, ASingleCycleIsShiftedAsALoopOfItself)
{
    // One cycle of a sine, 100 and 200 frames long (441 and 220.5 Hz), is a
    // single-cycle waveform: shifted up it goes on as a loop of itself, a sine of the
    // shifted frequency through the whole target, without a step where the loop
    // closes; shifted down it is the first part of a slower cycle.
    for (const int length : { 100, 200 })
    {
        const double cycleHz = (double) rate / length;
        std::vector<float> cycle ((size_t) length);
        for (int i = 0; i < length; ++i)
            cycle[(size_t) i] = toneLevel * (float) std::sin (2.0 * M_PI * i / length);
        for (const int offset : { -12, -7, -1, 1, 2, 5, 7, 12 })
        {
            const auto what = juce::String (length) + " frames shifted " + juce::String (offset);
            const double ratio = std::pow (2.0, offset / 12.0);
            const auto out = corvane::pitch_shift::shiftKeepingLength ({ cycle }, rate, ratio, corvane::pitch_shift::defaultEngineChoice());
            ASSERT_TRUE (out.ok()) << what << ": " << out.error;
            const auto& shifted = out.channels.front();
            ASSERT_EQ ((int) shifted.size(), length) << what;

            // The frequency of the best-fitting sine, and how much of the target it leaves.
            const auto fit = sine_fit::best (shifted, rate, cycleHz * ratio);
            EXPECT_LT (std::abs (1200.0 * std::log2 (fit.hz / (cycleHz * ratio))), 10.0) << what << ": " << fit.hz << " Hz";
            EXPECT_LT (fit.residualShare, 0.001) << what << ": no step or ripple at the loop's seam or the start";
        }
    }
}

TEST (AdvancedSynthesisShortSources, SlicesOfPlayedNotesKeepTheirInterval)
{
    // 50 ms and 98 ms cut from inside notes of both General MIDI banks (FluidSynth
    // plays them at 48 kHz; the cut starts 0.5 s into the held note), shifted down and
    // up: each holds its interval, measured on the source's strongest harmonic over
    // the whole slice (tests/support/HeldNotePitch.h). Within 20 cents: an upward
    // shift's second part is the slice's own loop, a whole number of frames, and a
    // piano's partials (stretched above the harmonics) repeat at no lag exactly: the
    // C3's loop of 363 frames puts its strongest harmonic 11 cents sharp an octave up.
    namespace hp = held_note_pitch;
    int measured = 0;
    for (const auto& c : hp::struckPluckedAndBlownNotes())
    {
        if (! juce::File (c.bank).existsAsFile())
            continue;
        const auto note = hp::render (c.bank, c.program, c.key, 1.0, 0.0);
        ASSERT_GE (note.left.size(), 24000u + 4700u);
        for (const int length : { 2400, 4700 })
        {
            const std::vector<float> slice (note.left.begin() + 24000, note.left.begin() + 24000 + length);
            for (const int shift : { -12, -7, -1, 1, 2, 7, 12 })
            {
                const auto out = corvane::pitch_shift::shiftKeepingLength ({ slice }, 48000.0, std::pow (2.0, shift / 12.0),
                                                                           corvane::pitch_shift::defaultEngineChoice());
                ASSERT_TRUE (out.ok()) << out.error;
                ASSERT_EQ (out.channels.front().size(), slice.size());
                const auto cents = hp::centsOffTarget (slice, out.channels.front(), 48000.0, c.key, shift, 0, length);
                EXPECT_LT (std::abs (cents), 20.0) << c.bank << " program " << c.program << " key " << c.key << ", "
                                                   << length << " frames shifted " << shift;
                ++measured;
            }
        }
    }
    if (measured == 0)
        GTEST_SKIP() << "no General MIDI bank is installed";
}

TEST (AdvancedSynthesisShortSources, SourcesOnEitherSideOfTheStretchersShortestKeepTheirIntervalAtEveryRate)
{
    // A 440 Hz sine as long as the shortest source the stretcher is given, and one
    // frame shorter (read faster or slower instead), at rates from 8 kHz to 192 kHz:
    // every shift holds its interval within 2 cents over the middle half of the target
    // (the stretcher's first and last window and the loop's seam lie outside it).
    for (const double sampleRate : { 8000.0, 22050.0, 44100.0, 48000.0, 96000.0, 192000.0 })
    {
        const auto shortest = (int) corvane::pitch_shift::shortestStretchFrames (sampleRate);
        for (const int length : { shortest, shortest - 1 })
        {
            std::vector<float> sine ((size_t) length);
            for (int i = 0; i < length; ++i)
                sine[(size_t) i] = toneLevel * (float) std::sin (2.0 * M_PI * 440.0 * i / sampleRate);
            for (int offset = -12; offset <= 12; ++offset)
            {
                if (offset == 0)
                    continue;
                const auto what = juce::String (length) + " frames at " + juce::String (sampleRate) + " Hz shifted " + juce::String (offset);
                const auto out = corvane::pitch_shift::shiftKeepingLength ({ sine }, sampleRate, std::pow (2.0, offset / 12.0),
                                                                           corvane::pitch_shift::defaultEngineChoice());
                ASSERT_TRUE (out.ok()) << what << ": " << out.error;
                ASSERT_EQ ((int) out.channels.front().size(), length) << what;
                const std::vector<float> middle (out.channels.front().begin() + length / 4, out.channels.front().begin() + 3 * length / 4);
                const double expected = 440.0 * std::pow (2.0, offset / 12.0);
                const double measured = risingCrossingFrequency (middle, sampleRate);
                EXPECT_LT (std::abs (1200.0 * std::log2 (measured / expected)), 2.0) << what << ": " << measured << " Hz for " << expected << " Hz";
            }
        }
    }
}

TEST (AdvancedSynthesisShortSources, AStruckSoundThatDiesAwayIsNotStruckAgain)
{
    // A 45 ms burst of noise struck on its first frame and dying away 1.7 dB a
    // millisecond (78 dB over its length), from a fixed seed. An octave up it is over
    // in the target's first half; the rest stays silent rather than striking again.
    constexpr int length = 2000;
    constexpr uint32_t seed = 87;
    std::minstd_rand random (seed);
    std::vector<float> burst ((size_t) length);
    for (int i = 0; i < length; ++i)
    {
        const double white = (double) random() / (double) std::minstd_rand::max() * 2.0 - 1.0;
        burst[(size_t) i] = (float) (0.5 * white * std::exp (-(double) i / 220.5));
    }
    const auto out = corvane::pitch_shift::shiftKeepingLength ({ burst }, rate, 2.0, corvane::pitch_shift::defaultEngineChoice());
    ASSERT_TRUE (out.ok()) << out.error;
    const auto& shifted = out.channels.front();
    ASSERT_EQ ((int) shifted.size(), length);
    float firstHalf = 0.0f, afterIt = 0.0f;
    for (int i = 0; i < length; ++i)
        (i < length / 2 ? firstHalf : afterIt) = std::max (i < length / 2 ? firstHalf : afterIt, std::abs (shifted[(size_t) i]));
    EXPECT_GT (firstHalf, 0.25f) << "seed " << seed << ": the strike";
    EXPECT_LT (afterIt, 0.005f) << "seed " << seed << ": 40 dB under the strike once the burst is over";
}

TEST (AdvancedSynthesisShortSources, ASourceGoesOnAsALoopOfItsPeriodAsAWholeOrAsSilence)
{
    // Worked out by hand: 2 kHz at 44.1 kHz has a period of 22.05 frames, and no
    // multiple of it up to 300 frames lies closer to a whole number than 22 (0.05
    // off); 441 Hz has one of exactly 100 frames, so 100 frames of it are one cycle
    // with nothing shorter repeating. Stereo: both channels count.
    const auto tone = [] (double hz, int frames, double decayFrames)
    {
        std::vector<float> x ((size_t) frames);
        for (int i = 0; i < frames; ++i)
            x[(size_t) i] = (float) (0.5 * std::sin (2.0 * M_PI * hz * i / rate) * std::exp (-(double) i / decayFrames));
        return x;
    };
    constexpr uint32_t seed = 87;
    std::minstd_rand random (seed);
    std::vector<float> noise (600), dyingNoise (600);
    for (size_t i = 0; i < noise.size(); ++i)
    {
        noise[i] = (float) ((double) random() / (double) std::minstd_rand::max() - 0.5);
        dyingNoise[i] = noise[i] * (float) std::exp (-(double) i / 40.0); // 65 dB down at its end
    }
    namespace ps = corvane::pitch_shift;
    EXPECT_EQ (ps::loopPeriod ({ tone (toneHz, 600, 1.0e9) }), 22);
    EXPECT_EQ (ps::loopPeriod ({ tone (toneHz, 600, 1.0e9), tone (toneHz, 600, 1.0e9) }), 22);
    EXPECT_EQ (ps::loopPeriod ({ tone (441.0, 100, 1.0e9) }), 100) << "a single cycle";
    // Middle C (261.63 Hz) has a period of 168.56 frames at 44.1 kHz and 183.47 at
    // 48 kHz: 200 to 300 frames hold more than one period but less than two, and the
    // whole number of frames nearest to it is 169 and 183.
    EXPECT_EQ (ps::loopPeriod ({ tone (261.63, 200, 1.0e9) }), 169);
    EXPECT_EQ (ps::loopPeriod ({ tone (261.63, 256, 1.0e9) }), 169);
    EXPECT_EQ (ps::loopPeriod ({ tone (261.63, 300, 1.0e9) }), 169);
    EXPECT_EQ (ps::loopPeriod ({ tone (261.63 * rate / 48000.0, 200, 1.0e9) }), 183) << "middle C at 48 kHz";
    // One cycle of 44.1 Hz, 1000 frames: near its end the cycle resembles its start
    // shifted by a few frames, closer and closer, but it repeats nowhere.
    EXPECT_EQ (ps::loopPeriod ({ tone (44.1, 1000, 1.0e9) }), 1000) << "a long single cycle";
    // A plucked tone dying away still repeats itself closely, period by period.
    EXPECT_EQ (ps::loopPeriod ({ tone (toneHz, 600, 100.0) }), 22);
    EXPECT_EQ (ps::loopPeriod ({ noise }), 600) << "seed " << seed << ": noise that still sounds at its end";
    EXPECT_EQ (ps::loopPeriod ({ dyingNoise }), 0) << "seed " << seed << ": noise that has died away";
    EXPECT_EQ (ps::loopPeriod ({ dyingNoise, noise }), 600) << "seed " << seed << ": one channel still sounds";
}

TEST (AdvancedSynthesisShortSources, ATargetThatFailsLeavesNoFile)
{
    const auto folder = test_scratch::freshFolder ("synthesis-short-failure");
    std::vector<float> sine (600);
    for (size_t i = 0; i < sine.size(); ++i)
        sine[i] = toneLevel * (float) std::sin (2.0 * M_PI * toneHz * (double) i / rate);
    const auto sourceFile = folder.getChildFile ("Sine.wav");
    ASSERT_TRUE (writeMonoWav (sourceFile, sine));
    const auto input = inputFor (sourceFile, folder, "Sine");

    // A folder where the +3 target's file belongs: that target can't be written. The
    // targets are shifted side by side, so some others are written before +3 fails;
    // only the listed ones (those before +3 in target order that finished) keep their
    // files. A file that was there before the run stays.
    const auto blocked = synthesis::targetFileFor (input, 3, 24);
    ASSERT_TRUE (blocked.createDirectory().wasOk());
    const auto earlier = synthesis::targetFileFor (input, 12, 24);
    ASSERT_TRUE (earlier.replaceWithText ("an earlier run's file"));

    const auto result = synthesis::synthesise (input, { 12, 12 }, {});
    EXPECT_TRUE (result.error.isNotEmpty());
    EXPECT_FALSE (result.cancelled);
    // -12 .. -1, +1 and +2 at most: all of them when each finished before +3 failed.
    EXPECT_LE (result.generated.size(), 14);
    std::set<int> listed;
    for (const auto& generated : result.generated)
    {
        listed.insert (generated.semitoneOffset);
        EXPECT_TRUE (generated.info.file.existsAsFile()) << generated.semitoneOffset;
        EXPECT_TRUE (generated.semitoneOffset >= -12 && generated.semitoneOffset <= 2 && generated.semitoneOffset != 0)
            << generated.semitoneOffset << " comes after +3 in target order";
    }
    EXPECT_EQ (listed.size(), result.generated.size()) << "each target listed once";
    for (const int offset : synthesis::targetOffsets (60, { 12, 12 }))
    {
        if (offset == 3 || offset == 12 || listed.count (offset) > 0)
            continue;
        EXPECT_FALSE (synthesis::targetFileFor (input, offset, 24).exists()) << offset;
    }
    EXPECT_TRUE (blocked.isDirectory());
    EXPECT_TRUE (earlier.existsAsFile());

    // One thread: the targets before +3 are made and listed, none after it starts.
    synthesis::RunOptions oneThread;
    oneThread.maxThreads = 1;
    const auto inOrder = synthesis::synthesise (input, { 12, 12 }, {}, oneThread);
    EXPECT_TRUE (inOrder.error.isNotEmpty());
    EXPECT_EQ (inOrder.generated.size(), 14);

    // With the way clear again every target is made.
    ASSERT_TRUE (blocked.deleteRecursively());
    const auto again = synthesis::synthesise (input, { 12, 12 }, {});
    EXPECT_TRUE (again.error.isEmpty()) << again.error;
    EXPECT_EQ (again.generated.size(), 24);
}

TEST (AdvancedSynthesisShortSources, TonesHoldingMoreThanOnePeriodGoOnWithTheirOwnPeriod)
{
    // Steady middle C sines (261.63 Hz: 168.56 frames a period at 44.1 kHz, 183.47 at
    // 48 kHz) of 200 to 400 frames, mono at 44.1 kHz and stereo at 48 kHz (the right
    // channel a quarter period behind the left), shifted up by every interval. An
    // upward shift reads the source up to twice through, so most of the target comes
    // from the loop past its end. Each channel of every target is one sine of the
    // shifted tone, measured by the sine that fits it best: within 10 cents (the loop
    // is the whole number of frames nearest to the period, under 5 cents off for this
    // tone) and without a break in its phase where the loop closes.
    constexpr double middleC = 261.63;
    struct Format
    {
        double sampleRate;
        int channels;
    };
    for (const auto format : { Format { 44100.0, 1 }, Format { 48000.0, 2 } })
    {
        for (const int length : { 200, 256, 300, 400 })
        {
            std::vector<std::vector<float>> source ((size_t) format.channels, std::vector<float> ((size_t) length));
            for (int c = 0; c < format.channels; ++c)
                for (int i = 0; i < length; ++i)
                    source[(size_t) c][(size_t) i] = toneLevel * (float) std::sin (2.0 * M_PI * middleC * i / format.sampleRate - c * M_PI / 2.0);
            for (int offset = 1; offset <= 12; ++offset)
            {
                const auto what = juce::String (length) + " frames at " + juce::String (format.sampleRate) + " Hz shifted +" + juce::String (offset);
                const double ratio = std::pow (2.0, offset / 12.0);
                const auto out = corvane::pitch_shift::shiftKeepingLength (source, format.sampleRate, ratio, corvane::pitch_shift::defaultEngineChoice());
                ASSERT_TRUE (out.ok()) << what << ": " << out.error;
                ASSERT_EQ (out.channels.size(), source.size()) << what;
                for (size_t c = 0; c < out.channels.size(); ++c)
                {
                    ASSERT_EQ ((int) out.channels[c].size(), length) << what;
                    const double expected = middleC * ratio;
                    const auto fit = sine_fit::best (out.channels[c], format.sampleRate, expected);
                    EXPECT_LT (std::abs (1200.0 * std::log2 (fit.hz / expected)), 10.0) << what << ", channel " << c << ": " << fit.hz << " Hz for " << expected << " Hz";
                    EXPECT_LT (fit.residualShare, 0.01) << what << ", channel " << c << ": the phase runs on where the loop closes";
                }
            }
        }
    }
}
