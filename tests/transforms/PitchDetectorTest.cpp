#include "transforms/PitchDetector.h"
#include "transforms/PitchTestTones.h"

#include <gtest/gtest.h>

#include <cmath>

// The pitch detector on material whose pitch is known from outside the detector: tones
// made from their definition (the frequency is the one synthesised) and held notes
// FluidSynth plays from a General MIDI bank (the key is the note).

namespace ops = sample_map_automap_operations;
using pitch_test::Tone;

namespace
{
std::vector<float> windowOf (const Tone& tone, int length, double rate = 44100.0)
{
    auto region = pitch_test::regionOf ({ pitch_test::render (tone, length, rate) }, (int) rate);
    return ops::makeAnalysisWindow (region, 0, length);
}

double centsBetween (double hz, double referenceHz) { return 1200.0 * std::log2 (hz / referenceHz); }
} // namespace

TEST (PitchDetector, AnalysisWindowAveragesChannelsRemovesTheMeanAndTapers)
{
    // Channel 1 ends after two frames: its missing frames count as 0 in the average.
    auto region = pitch_test::regionOf ({ { 1.0f, 1.0f, 1.0f, 1.0f }, { 1.0f, 1.0f } }, 44100);
    // Average 1, 1, 0.5, 0.5; mean 0.75; Hann factors of 4 points 0, 0.75, 0.75, 0.
    const auto window = ops::makeAnalysisWindow (region, 0, 4);
    ASSERT_EQ (window.size(), 4u);
    EXPECT_NEAR (window[0], 0.0f, 1e-7f);
    EXPECT_NEAR (window[1], 0.1875f, 1e-6f);
    EXPECT_NEAR (window[2], -0.1875f, 1e-6f);
    EXPECT_NEAR (window[3], 0.0f, 1e-7f);

    // Frames before the start and past the end are 0; a region without audio gives zeros.
    const auto shifted = ops::makeAnalysisWindow (region, -2, 4); // 0, 0, 1, 1 -> mean 0.5
    EXPECT_NEAR (shifted[1], -0.375f, 1e-6f);
    EXPECT_NEAR (shifted[2], 0.375f, 1e-6f);
    EXPECT_EQ (ops::makeAnalysisWindow (SampleMapRegion {}, 0, 3), (std::vector<float> { 0.0f, 0.0f, 0.0f }));
    EXPECT_TRUE (ops::makeAnalysisWindow (region, 0, 0).empty());
}

TEST (PitchDetector, FindsTheFrequencyOfSteadyTones)
{
    // The 440 Hz sine in 4096 samples: within 0.2 Hz and above 0.99 confident.
    const auto a4 = ops::detectPitchInWindow (windowOf ({ 440.0 }, 4096), 44100.0);
    ASSERT_TRUE (a4.has_value());
    EXPECT_EQ (a4->midiNote, 69);
    EXPECT_NEAR (a4->frequencyHz, 440.0, 0.2);
    EXPECT_GT (a4->confidence, 0.99);
    EXPECT_NEAR (a4->rms, 0.5 / std::sqrt (2.0) * std::sqrt (3.0 / 8.0), 0.002); // a sine's rms times the Hann's

    struct Case
    {
        Tone tone;
        double rate;
        int length;
        int note;
    };
    const Case cases[] = {
        { { 261.63 }, 44100.0, 4096, 60 },
        { { 440.0, 0.5, 8 }, 48000.0, 8192, 69 }, // rich in harmonics
        { { 55.0, 0.5, 6 }, 44100.0, 8192, 33 },  // low A
        { { 3520.0 }, 96000.0, 16384, 105 },      // high A at a high rate
        { { 432.44 }, 44100.0, 8192, 69 },        // 30 cents flat still names A
    };
    for (const auto& c : cases)
    {
        const auto estimate = ops::detectPitchInWindow (windowOf (c.tone, c.length, c.rate), c.rate);
        ASSERT_TRUE (estimate.has_value()) << c.tone.hz;
        EXPECT_EQ (estimate->midiNote, c.note) << c.tone.hz;
        EXPECT_LT (std::abs (centsBetween (estimate->frequencyHz, c.tone.hz)), 3.0) << c.tone.hz;
        EXPECT_GT (estimate->confidence, 0.9) << c.tone.hz;
    }
}

TEST (PitchDetector, GivesNothingForTooShortWindowsNoRateAndSilence)
{
    const auto tone = windowOf ({ 440.0 }, 1023);
    EXPECT_FALSE (ops::detectPitchInWindow (tone, 44100.0).has_value());
    EXPECT_FALSE (ops::detectPitchInWindow (windowOf ({ 440.0 }, 4096), 0.0).has_value());
    EXPECT_FALSE (ops::detectPitchInWindow (std::vector<float> (4096, 0.0f), 44100.0).has_value());
    EXPECT_TRUE (ops::detectPitchInWindow (windowOf ({ 440.0 }, 1024), 44100.0).has_value());
}

TEST (PitchDetector, RegionVoteNamesTheNoteOfHardMaterial)
{
    struct Case
    {
        const char* what;
        Tone tone;
        int note;
        double centsTolerance;
    };
    // A vibrato's estimate lies where the most confident window caught the swing.
    const Case cases[] = {
        { "vibrato of 30 cents", { pitch_test::noteHz (57), 0.5, 5, 30.0 }, 57, 30.0 },
        { "detuned pair 8 cents apart", { pitch_test::noteHz (64) * std::pow (2.0, -4.0 / 1200), 0.5, 1, 0.0, 5.5, 0.0, pitch_test::noteHz (64) * std::pow (2.0, 4.0 / 1200) }, 64, 5.0 },
        { "tone in noise at 20 dB SNR", { pitch_test::noteHz (45), 0.3, 4, 0.0, 5.5, 0.03 }, 45, 8.0 },
        { "low E of a bass", { pitch_test::noteHz (28), 0.5, 8 }, 28, 5.0 },
    };
    for (const auto& c : cases)
    {
        auto region = pitch_test::toneRegion (c.tone, 44100 * 2);
        const auto estimate = ops::detectPitchForRegion (region);
        ASSERT_TRUE (estimate.has_value()) << c.what;
        EXPECT_EQ (estimate->midiNote, c.note) << c.what;
        EXPECT_LT (std::abs (centsBetween (estimate->frequencyHz, pitch_test::noteHz (c.note))), c.centsTolerance) << c.what;
    }

    // Noise alone has no pitch that passes the gates.
    auto noise = pitch_test::toneRegion ({ 440.0, 0.0, 1, 0.0, 5.5, 0.2 }, 44100 * 2);
    EXPECT_FALSE (ops::detectPitchForRegion (noise).has_value());
}

TEST (PitchDetector, RegionRangeDecidesWhatIsAnalysed)
{
    // Shorter than 2048 active frames: nothing.
    auto shortRegion = pitch_test::toneRegion ({ 440.0 }, 2047);
    EXPECT_FALSE (ops::detectPitchForRegion (shortRegion).has_value());

    // 2048..8191 frames are one window over the whole range.
    auto small = pitch_test::toneRegion ({ 440.0 }, 3000);
    const auto estimate = ops::detectPitchForRegion (small);
    ASSERT_TRUE (estimate.has_value());
    EXPECT_EQ (estimate->midiNote, 69);

    // The edited clip points win over the imported ones: the tone lies only in frames
    // 20000..39999 of silence around it.
    auto channel = pitch_test::render ({ pitch_test::noteHz (50) }, 60000, 44100.0);
    std::fill (channel.begin(), channel.begin() + 20000, 0.0f);
    std::fill (channel.begin() + 40000, channel.end(), 0.0f);
    auto clipped = pitch_test::regionOf ({ channel }, 44100);
    clipped.sourceClipPoints = WaveformClipPoints {};
    clipped.sourceClipPoints->sampleStart = 0;
    clipped.sourceClipPoints->sampleEnd = 1000; // too short alone
    clipped.clipPointsOverride = WaveformClipPoints {};
    clipped.clipPointsOverride->sampleStart = 20000;
    clipped.clipPointsOverride->sampleEnd = 39999;
    const auto inRange = ops::detectPitchForRegion (clipped);
    ASSERT_TRUE (inRange.has_value());
    EXPECT_EQ (inRange->midiNote, 50);
    clipped.clipPointsOverride.reset();
    EXPECT_FALSE (ops::detectPitchForRegion (clipped).has_value());

    // A region whose audio can't be loaded: nothing.
    SampleMapRegion missing;
    missing.filePath = "/nonexistent/folder/none.wav";
    EXPECT_FALSE (ops::detectPitchForRegion (missing).has_value());
}

// A few held notes of the General MIDI bank, each a different kind of instrument and
// octave: the detector names the key played, within a few cents of it.
TEST (PitchDetector, NamesTheKeyOfHeldNotesOfRealInstruments)
{
    pitch_test::FluidPlayer player (pitch_test::generalMidiBank());
    ASSERT_TRUE (player.loaded()) << "The General MIDI bank " << pitch_test::generalMidiBank()
                                  << " is missing; scripts/install-deps.sh installs it.";
    struct Note
    {
        const char* what;
        int program;
        int key;
        int velocity;
    };
    const Note notes[] = {
        { "piano", 0, 40, 90 },
        { "church organ", 19, 61, 100 },
        { "strings", 48, 55, 70 },
        { "flute", 73, 84, 100 },
        { "nylon guitar", 24, 47, 110 },
        { "brass", 61, 60, 60 },
    };
    for (const auto& n : notes)
    {
        auto region = pitch_test::regionOf (player.hold (n.program, n.key, n.velocity, 44100), 44100);
        const auto estimate = ops::detectPitchForRegion (region);
        ASSERT_TRUE (estimate.has_value()) << n.what;
        EXPECT_EQ (estimate->midiNote, n.key) << n.what;
        EXPECT_LT (std::abs (centsBetween (estimate->frequencyHz, pitch_test::noteHz (n.key))), 15.0) << n.what;
    }
}
