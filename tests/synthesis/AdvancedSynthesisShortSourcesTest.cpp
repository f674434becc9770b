// Advanced synthesis on short sources (single cycles, short slices): every neighbour of
// a full room is made at the source's length, holds the shifted tone without a silent
// hole, and a target that fails leaves no file. The results are read with libsndfile
// and measured by their zero crossings.

#include "TestScratchFolder.h"
#include "model/SampleFileTestWav.h"
#include "synthesis/CorvaneAdvancedSynthesis.h"

#include <gtest/gtest.h>

#include <cmath>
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
double risingCrossingFrequency (const std::vector<float>& x)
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
    return (double) periods * rate / (lastCrossing - firstCrossing);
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

            // The tone moved by the interval. Its first quarter (at least two and a half
            // periods), where the shifted note starts, within a third of a semitone of 2 kHz times 2^(offset/12), which
            // tells it from either neighbouring semitone. The library makes the rest of
            // an upward shift of so few frames from less than one analysis window:
            // there the tone stays within three semitones of its target.
            const double expected = toneHz * std::pow (2.0, offset / 12.0);
            const auto startFrames = std::min (length, std::max (length / 4, (int) std::ceil (2.5 * rate / expected)));
            const std::vector<float> start (shifted.begin(), shifted.begin() + startFrames);
            const double measuredStart = risingCrossingFrequency (start);
            ASSERT_GT (measuredStart, 0.0) << what;
            EXPECT_LT (std::abs (1200.0 * std::log2 (measuredStart / expected)), 33.0)
                << what << ": " << measuredStart << " Hz for " << expected << " Hz at the start";
            const double measured = risingCrossingFrequency (shifted);
            ASSERT_GT (measured, 0.0) << what;
            EXPECT_LT (std::abs (1200.0 * std::log2 (measured / expected)), 300.0)
                << what << ": " << measured << " Hz for " << expected << " Hz";
        }
    }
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
    EXPECT_LT (result.generated.size(), 14) << "-12 .. -1, +1 and +2 at most";
    std::set<int> listed;
    for (const auto& generated : result.generated)
    {
        listed.insert (generated.semitoneOffset);
        EXPECT_TRUE (generated.info.file.existsAsFile()) << generated.semitoneOffset;
    }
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
