#include "LoopSpliceError.h"
#include "LoopTestSignals.h"
#include "ModulatedTestSignals.h"

#include "loopsearch/TremoloAutoLoop.h"
#include "loopsearch/VibratoAutoLoop.h"
#include "loopsearch/WaveformAutoLoopEligibleRange.h"
#include "loopsearch/WaveformAutoLoopScoring.h"
#include "loopsearch/WaveformExactAutoLoop.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <functional>
#include <limits>
#include <string>

namespace
{
using modulated_test_signals::ModulatedTone;

using Search = std::function<WaveformAutoLoopOperationResult (const std::vector<float>&,
                                                              const WaveformClipPoints&,
                                                              int,
                                                              double,
                                                              double,
                                                              double,
                                                              waveform_autoloop::ProgressCallback)>;

const struct
{
    const char* name;
    Search search;
} modes[] = { { "vibrato", &VibratoAutoLoop::compute }, { "tremolo", &TremoloAutoLoop::compute } };

WaveformClipPoints wholeClip (const std::vector<float>& x)
{
    WaveformClipPoints clip;
    clip.sampleEnd = (int64_t) x.size() - 1;
    return clip;
}

// A player's vibrato reaches the microphone with a level swing at the vibrato's rate:
// the partials move along the instrument's resonances as the pitch moves. The level
// envelope the search follows carries the vibrato through that swing.
ModulatedTone vibratoTone (double rate, double f0, double swingDb, uint32_t seed)
{
    ModulatedTone t;
    t.rate = rate;
    t.f0 = f0;
    t.vibratoHz = 5.5;
    t.vibratoCents = 30.0;
    t.swingHz = 5.5;
    t.swingDb = swingDb;
    t.noiseRms = 0.004;
    t.seed = seed;
    return t;
}

ModulatedTone tremoloTone (double rate, double f0, uint32_t seed)
{
    ModulatedTone t;
    t.rate = rate;
    t.f0 = f0;
    t.partials = 5;
    t.swingHz = 4.0;
    t.swingDb = 6.0;
    t.noiseRms = 0.004;
    t.seed = seed;
    return t;
}

struct ModulatedCase
{
    const char* name;
    ModulatedTone tone;
    int mode;      // index into modes
    int minCycles; // the fewest modulation cycles the loop may span
};

ModulatedTone shortened (ModulatedTone t, double seconds)
{
    t.seconds = seconds;
    return t;
}

const ModulatedCase modulatedCases[] = {
    // Five dips or more: 4 to 16 cycles.
    { "vibrato 5.5 Hz +-30 cents, 1.5 dB swing, 220 Hz at 48 kHz", vibratoTone (48000.0, 220.0, 1.5, 41), 0, 4 },
    { "vibrato 5.5 Hz +-30 cents, 1.5 dB swing, 392 Hz at 44.1 kHz", vibratoTone (44100.0, 392.0, 1.5, 42), 0, 4 },
    { "vibrato 5.5 Hz +-30 cents, 0.5 dB swing, 146.83 Hz at 48 kHz", vibratoTone (48000.0, 146.83, 0.5, 43), 0, 4 },
    // 0.75 s holds four dips (at 0.09, 0.27, 0.45 and 0.64 s): every pair is one cycle
    // of its span, and only neighbours agree with the dips' spacing.
    { "vibrato, 0.75 s, four dips", shortened (vibratoTone (48000.0, 220.0, 1.5, 46), 0.75), 0, 1 },
    // An even count: 2 or more.
    { "tremolo 4 Hz 6 dB, 261.63 Hz at 48 kHz", tremoloTone (48000.0, 261.63, 44), 1, 2 },
    { "tremolo 4 Hz 6 dB, 110 Hz at 44.1 kHz", tremoloTone (44100.0, 110.0, 45), 1, 2 },
    { "tremolo, 1 s", shortened (tremoloTone (48000.0, 196.0, 47), 1.0), 1, 2 },
};

// The modulation cycles a loop spans, measured by the modulation's own period.
double modulationCycles (const ModulatedTone& t, int64_t start, int64_t exclusiveEnd)
{
    return (double) (exclusiveEnd - start) / t.modulationPeriodFrames();
}

TEST (WaveformModulationAutoLoop, ModulatedTonesGetLoopsOverWholeModulationCycles)
{
    for (const auto& c : modulatedCases)
    {
        SCOPED_TRACE (c.name);
        std::printf ("[ modulated ] %s: noise seed %u\n", c.name, c.tone.seed);
        const auto x = modulated_test_signals::render (c.tone);
        const auto clip = wholeClip (x);
        const auto r = modes[c.mode].search (x, clip, (int) c.tone.rate, 0.0, 1.0, 0.0, {});
        ASSERT_TRUE (r.success);
        EXPECT_FALSE (r.cancelled);
        EXPECT_FALSE (r.hasHiCut);
        ASSERT_GE (r.loopStart, 0);
        ASSERT_GT (r.loopEnd, r.loopStart);
        ASSERT_LT (r.loopEnd, clip.sampleEnd); // inclusive

        const auto end = r.loopEnd + 1;
        const double cycles = modulationCycles (c.tone, r.loopStart, end);
        const double splice = loop_splice_error::relativeSpliceError (x, r.loopStart, end);
        std::printf ("[ modulated ] %s: loop %lld..%lld (%.3f modulation cycles, %.2f fundamental periods), splice %.4f, "
                     "crossfade %lld\n",
                     c.name,
                     (long long) r.loopStart,
                     (long long) r.loopEnd,
                     cycles,
                     (double) (end - r.loopStart) * c.tone.f0 / c.tone.rate,
                     splice,
                     (long long) r.crossfadeLength);

        // Whole cycles: the loop's ends are envelope frames (one hop, 2.5 ms) at the same
        // point of two modulation cycles (a dip, or where the level has recovered from
        // one), each moved to a zero crossing at most 10 ms away: within 20 ms of whole
        // cycles,
        // 0.11 of a vibrato cycle of 182 ms and 0.08 of a tremolo cycle of 250 ms.
        const double tolerance = 0.02 * c.tone.rate / c.tone.modulationPeriodFrames();
        EXPECT_NEAR (cycles, std::round (cycles), tolerance);
        EXPECT_GE (std::round (cycles), c.minCycles);
        if (c.mode == 1)
        {
            EXPECT_EQ (std::fmod (std::round (cycles), 2.0), 0.0);
        }

        EXPECT_LT (splice, loop_splice_error::spliceBound);
        EXPECT_EQ (r.crossfadeLength, std::min<int64_t> ({ end - r.loopStart, r.loopStart - clip.sampleStart, 2048 }));
        EXPECT_EQ (r.curve, corvane::CrossfadeCurve::sCurve);
    }
}

// Tones whose level does not swing: no dips, so each mode returns the general search's
// loop over the same range, with its end made inclusive.
TEST (WaveformModulationAutoLoop, TonesWithoutALevelSwingFallBackToTheGeneralSearch)
{
    ModulatedTone steady;
    steady.noiseRms = 0.004;
    steady.seconds = 2.0;
    steady.seed = 51;

    ModulatedTone decaying = steady;
    decaying.f0 = 130.81;
    decaying.partials = 8;
    decaying.decaySeconds = 3.0;
    decaying.seed = 52;

    // A vibrato alone moves no level: the partials keep their amplitudes.
    auto vibratoOnly = vibratoTone (48000.0, 220.0, 0.0, 53);
    vibratoOnly.seconds = 2.0;

    const struct
    {
        const char* name;
        ModulatedTone tone;
    } cases[] = { { "steady harmonic", steady }, { "decaying harmonic", decaying }, { "vibrato without level swing", vibratoOnly } };

    for (const auto& c : cases)
    {
        const auto x = modulated_test_signals::render (c.tone);
        const auto clip = wholeClip (x);
        const auto general = waveform_autoloop::findAutoLoop (x, clip, 48000, 0.1, 0.95, 0.0, {}, WaveformAutoLoopSearchIntent::general);
        ASSERT_TRUE (general.success) << c.name;
        for (const auto& m : modes)
        {
            SCOPED_TRACE (std::string (c.name) + ", " + m.name);
            const auto r = m.search (x, clip, 48000, 0.1, 0.95, 0.0, {});
            auto expected = general;
            expected.loopEnd = general.loopEnd - 1;
            EXPECT_EQ (r, expected);
            const double splice = loop_splice_error::relativeSpliceError (x, r.loopStart, r.loopEnd + 1);
            std::printf ("[ fallback ] %s, %s: loop %lld..%lld, splice %.4f\n",
                         c.name,
                         m.name,
                         (long long) r.loopStart,
                         (long long) r.loopEnd,
                         splice);
            EXPECT_LT (splice, loop_splice_error::spliceBound);
        }
    }
}

TEST (WaveformModulationAutoLoop, ShallowDipsAreLoopedInTheSecondPass)
{
    // A 0.2 dB swing: dips 1 - 10^(-0.2 / 20) = 0.023 deep, about 0.017 once the two
    // 50 ms averages have smoothed the 182 ms cycle (each passes sin (pi 52 / 182) /
    // (pi 52 / 182) = 0.87 of it): under the first pass's 0.025, over the second's 0.012.
    const auto tone = vibratoTone (48000.0, 220.0, 0.2, 91);
    const auto x = modulated_test_signals::render (tone);
    const auto clip = wholeClip (x);
    EXPECT_TRUE (modulation_autoloop::findVibratoDips (x, 0, (int64_t) x.size(), 48000, 0.025).empty());
    EXPECT_GE (modulation_autoloop::findVibratoDips (x, 0, (int64_t) x.size(), 48000, 0.012).size(), 5u);

    std::vector<double> reports;
    const auto r = VibratoAutoLoop::compute (x, clip, 48000, 0.0, 1.0, 0.0, [&] (double p)
                                             { reports.push_back (p); return true; });
    ASSERT_TRUE (r.success);
    const double cycles = modulationCycles (tone, r.loopStart, r.loopEnd + 1);
    EXPECT_NEAR (cycles, std::round (cycles), 0.11);
    EXPECT_GE (std::round (cycles), 4.0);
    EXPECT_LT (loop_splice_error::relativeSpliceError (x, r.loopStart, r.loopEnd + 1), loop_splice_error::spliceBound);
    // The second pass reports from 0.68 to 0.9; the fall-back (0.85 on) did not run.
    const bool secondPass = std::any_of (reports.begin(), reports.end(), [] (double p)
                                         { return p >= 0.68 && p < 0.9; });
    EXPECT_TRUE (secondPass);
    EXPECT_FALSE (std::any_of (reports.begin(), reports.end(), [] (double p)
                               { return p >= 0.9 && p < 1.0; }));
}

TEST (WaveformModulationAutoLoop, ALevelSwingFasterThanAVibratoIsNoVibrato)
{
    // A 15 Hz swing of 8 dB: a period of 3200 frames, under 0.08 x 48000 = 3840 (12.5
    // Hz). The envelope's two 52 ms averages keep sin (pi 52 / 66.7) / (pi 52 / 66.7) =
    // 0.25 of it each, so the level's 43 % swing about its mean becomes 2.7 %: dips
    // about 0.05 deep. The vibrato search uses no pair and returns the general search's
    // loop; the tremolo search, which has no such limit, loops whole cycles of it.
    ModulatedTone fast;
    fast.swingHz = 15.0;
    fast.swingDb = 8.0;
    fast.seconds = 2.0;
    fast.noiseRms = 0.004;
    fast.seed = 92;
    const auto x = modulated_test_signals::render (fast);
    const auto clip = wholeClip (x);
    auto expected = waveform_autoloop::findAutoLoop (x, clip, 48000, 0.0, 1.0, 0.0, {}, WaveformAutoLoopSearchIntent::general);
    expected.loopEnd -= 1;
    EXPECT_EQ (VibratoAutoLoop::compute (x, clip, 48000, 0.0, 1.0, 0.0, {}), expected);

    const auto tremolo = TremoloAutoLoop::compute (x, clip, 48000, 0.0, 1.0, 0.0, {});
    ASSERT_TRUE (tremolo.success);
    EXPECT_NE (tremolo, expected);
    const double cycles = modulationCycles (fast, tremolo.loopStart, tremolo.loopEnd + 1);
    EXPECT_NEAR (cycles, std::round (cycles), 0.3); // 20 ms of a 66.7 ms cycle
    EXPECT_LT (loop_splice_error::relativeSpliceError (x, tremolo.loopStart, tremolo.loopEnd + 1), loop_splice_error::spliceBound);
}

TEST (WaveformModulationAutoLoop, ProgressRunsFromZeroToOneAndCancellingGivesTheCancelledResult)
{
    const auto modulated = modulated_test_signals::render (modulatedCases[0].tone);
    const auto tremolo = modulated_test_signals::render (modulatedCases[4].tone);
    const auto steady = loop_test_signals::sine (218.0, 96000);
    const struct
    {
        const char* name;
        const std::vector<float>& x;
        int mode;
    } cases[] = { { "vibrato", modulated, 0 }, { "tremolo", tremolo, 1 }, { "vibrato fallback", steady, 0 }, { "tremolo fallback", steady, 1 } };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        const auto clip = wholeClip (c.x);
        std::vector<double> reports;
        const auto full = modes[c.mode].search (c.x, clip, 48000, 0.0, 1.0, 0.0, [&] (double p)
                                                { reports.push_back (p); return true; });
        ASSERT_TRUE (full.success);
        ASSERT_GE (reports.size(), 2u);
        EXPECT_EQ (reports.front(), 0.0);
        EXPECT_EQ (reports.back(), 1.0);
        for (size_t i = 1; i < reports.size(); ++i)
        {
            EXPECT_GE (reports[i], reports[i - 1]);
            EXPECT_LE (reports[i], 1.0);
        }

        // Cancelling at each report up to the last but one: the cancelled result.
        for (size_t stopAt = 0; stopAt + 1 < reports.size(); stopAt += std::max<size_t> (reports.size() / 6, 1))
        {
            size_t calls = 0;
            const auto r = modes[c.mode].search (c.x, clip, 48000, 0.0, 1.0, 0.0, [&] (double)
                                                 { return calls++ < stopAt; });
            EXPECT_EQ (r, WaveformAutoLoopOperationResult::cancelledResult()) << "cancelled at report " << stopAt;
            EXPECT_EQ (calls, stopAt + 1);
        }
    }
}

TEST (WaveformModulationAutoLoop, EmptyAndSilentInputs)
{
    for (const auto& m : modes)
    {
        SCOPED_TRACE (m.name);
        int calls = 0;
        const auto none = m.search ({}, {}, 48000, 0.0, 1.0, 0.0, [&] (double)
                                    { ++calls; return true; });
        EXPECT_EQ (none, WaveformAutoLoopOperationResult::failure());
        EXPECT_EQ (calls, 0);

        // Silence has no dips and nothing for the general search to score.
        const std::vector<float> silence (48000, 0.0f);
        const auto quiet = m.search (silence, wholeClip (silence), 48000, 0.0, 1.0, 0.0, {});
        EXPECT_FALSE (quiet.cancelled);
        if (quiet.success)
        {
            EXPECT_GE (quiet.loopStart, 0);
            EXPECT_GT (quiet.loopEnd, quiet.loopStart);
        }
    }
}

// A level envelope with notches at known places: a 1 kHz sine at 48 kHz whose level
// falls by `depth` in a raised-cosine notch 40 ms wide centred at each position.
std::vector<float> notchedTone (const std::vector<std::pair<double, double>>& notches, int64_t frames)
{
    std::vector<float> x ((size_t) frames);
    for (int64_t i = 0; i < frames; ++i)
    {
        double level = 1.0;
        for (const auto& [centre, depth] : notches)
        {
            const double d = std::abs ((double) i - centre);
            if (d < 960.0)
                level -= depth * 0.5 * (1.0 + std::cos (std::numbers::pi * d / 960.0));
        }
        x[(size_t) i] = (float) (0.5 * level * std::sin (2.0 * std::numbers::pi * 1000.0 * (double) i / 48000.0));
    }
    return x;
}

TEST (WaveformModulationAutoLoop, DipsAreFoundWhereTheLevelSinksAndThinnedToOnePer30Ms)
{
    // Notches 0.5 deep (a level of 0.5 at the centre) at 0.25, 0.5 and 0.75 s.
    const auto x = notchedTone ({ { 12000.0, 0.5 }, { 24000.0, 0.5 }, { 36000.0, 0.5 } }, 48000);
    const auto dips = modulation_autoloop::findTremoloDips (x, 0, 48000, 48000, 0.025);
    ASSERT_EQ (dips.size(), 3u);
    const double centres[] = { 12000.0, 24000.0, 36000.0 };
    for (size_t i = 0; i < 3; ++i)
    {
        // Within one envelope hop (120 frames) of the notch's centre.
        EXPECT_NEAR ((double) dips[i].position, centres[i], 120.0);
        // The smoothing (two 50 ms averages) fills a 40 ms notch in part: shallower than
        // 0.5, but clearly a dip.
        EXPECT_GT (dips[i].depth, 0.1);
        EXPECT_LT (dips[i].depth, 0.5);
        EXPECT_GT (dips[i].recoveryPosition, dips[i].position);
        EXPECT_LT (dips[i].recoveryPosition, dips[i].position + 6000); // within the 1/8 s look-ahead
    }
    const auto vibratoDips = modulation_autoloop::findVibratoDips (x, 0, 48000, 48000, 0.025);
    ASSERT_EQ (vibratoDips.size(), 3u);
    for (size_t i = 0; i < 3; ++i)
        EXPECT_EQ (vibratoDips[i].position, dips[i].position);

    // A deeper dip 1000 frames (under 1/30 s = 1600 frames) after a shallow one: only the
    // deeper one stays. 2000 frames apart, both stay.
    const auto close = modulation_autoloop::findTremoloDips (notchedTone ({ { 20000.0, 0.3 }, { 21000.0, 0.6 } }, 48000), 0, 48000, 48000, 0.01);
    ASSERT_FALSE (close.empty());
    int nearPair = 0;
    for (const auto& d : close)
        if (d.position > 19000 && d.position < 22000)
            ++nearPair;
    EXPECT_EQ (nearPair, 1);

    // A range of 4 envelope frames (4 hops) has no dips.
    EXPECT_TRUE (modulation_autoloop::findVibratoDips (x, 11760, 11760 + 4 * 120, 48000, 0.0).empty());
    EXPECT_TRUE (modulation_autoloop::findTremoloDips ({}, 0, 48000, 48000, 0.012).empty());
}

TEST (WaveformModulationAutoLoop, SnapToQuietZeroCrossing)
{
    // Period 40: zero crossings at every multiple of 20 (sin is 0 there; the crossing
    // test counts the frame where the sign has changed).
    const auto x = loop_test_signals::sine (40.0, 4000);
    struct
    {
        int64_t target, lo, hi, radius;
    } cases[] = { { 1000, 0, 4000, 64 }, { 1013, 0, 4000, 64 }, { 21, 20, 4000, 64 }, { 3000, 2990, 3010, 64 } };
    for (const auto& c : cases)
    {
        const auto s = modulation_autoloop::snapToQuietZeroCrossing (x, c.target, c.lo, c.hi, c.radius);
        EXPECT_GT (s, c.lo);
        EXPECT_LT (s, c.hi);
        const double before = x[(size_t) s - 1];
        const double at = x[(size_t) s];
        EXPECT_TRUE ((before < 0.0 && at >= 0.0) || (before > 0.0 && at <= 0.0)) << "frame " << s;
        EXPECT_LE (std::abs (s - c.target), 20);
    }

    // No crossing in reach: the target limited to lo..hi.
    const std::vector<float> dc (1000, 0.25f);
    EXPECT_EQ (modulation_autoloop::snapToQuietZeroCrossing (dc, 500, 100, 900, 64), 500);
    EXPECT_EQ (modulation_autoloop::snapToQuietZeroCrossing (dc, 50, 100, 900, 64), 100);
    EXPECT_EQ (modulation_autoloop::snapToQuietZeroCrossing (dc, 950, 100, 900, 64), 900);
    EXPECT_EQ (modulation_autoloop::snapToQuietZeroCrossing ({}, 950, 100, 900, 64), 900);
}

// A held note as a render comes out (attack, sustain with vibrato and its level swing,
// release, near-silence): the loop stays in the sustain.
TEST (WaveformModulationAutoLoop, LoopsOfHeldNotesStayInTheSustain)
{
    for (int mode = 0; mode < 2; ++mode)
    {
        SCOPED_TRACE (modes[mode].name);
        auto tone = mode == 0 ? vibratoTone (48000.0, 220.0, 1.5, 61) : tremoloTone (48000.0, 220.0, 62);
        tone.seconds = 3.5;
        const auto sound = modulated_test_signals::render (tone);
        // 50 ms attack, sustain to 3 s, a release falling 60 dB in 0.5 s, 2 s at -1 LSB.
        const int64_t attack = 2400;
        const int64_t releaseStart = 144000;
        const int64_t release = 24000;
        const int64_t tail = 96000;
        std::vector<float> x;
        for (int64_t i = 0; i < releaseStart + release; ++i)
        {
            double level = 1.0;
            if (i < attack)
                level = (double) i / (double) attack;
            else if (i >= releaseStart)
                level = std::pow (10.0, -3.0 * (double) (i - releaseStart) / (double) release);
            x.push_back ((float) (sound[(size_t) i] * level));
        }
        x.insert (x.end(), (size_t) tail, -1.0f / 32768.0f);

        const auto r = modes[mode].search (x, wholeClip (x), 48000, 0.0, 1.0, 0.0, {});
        ASSERT_TRUE (r.success);
        std::printf ("[ held ] %s: loop %.3f..%.3f s, sustain ends at %.3f s\n",
                     modes[mode].name,
                     (double) r.loopStart / 48000.0,
                     (double) r.loopEnd / 48000.0,
                     (double) releaseStart / 48000.0);
        EXPECT_GE (r.loopStart, attack / 2);
        EXPECT_LE (r.loopEnd, releaseStart);
        EXPECT_LT (loop_splice_error::relativeSpliceError (x, r.loopStart, r.loopEnd + 1), loop_splice_error::spliceBound);
    }
}
// Every loop mode on every tone of these tests, modulated or not: the loop splices
// under the bound. The waveform-exact loop measures its period (no region pitch).
TEST (WaveformModulationAutoLoop, EveryModeSplicesUnderTheBoundOnEveryTestTone)
{
    std::vector<std::pair<std::string, ModulatedTone>> tones;
    for (const auto& c : modulatedCases)
        tones.emplace_back (c.name, c.tone);
    ModulatedTone steady;
    steady.noiseRms = 0.004;
    steady.seconds = 2.0;
    steady.seed = 81;
    tones.emplace_back ("steady harmonic", steady);
    auto decaying = steady;
    decaying.decaySeconds = 3.0;
    decaying.seed = 82;
    tones.emplace_back ("decaying harmonic", decaying);

    for (const auto& [name, tone] : tones)
    {
        const auto x = modulated_test_signals::render (tone);
        const auto clip = wholeClip (x);
        const struct
        {
            const char* mode;
            WaveformAutoLoopOperationResult result;
        } results[] = {
            { "waveform", waveform_exact_autoloop::computeAutoLoopWaveformExact (x, clip, (int) tone.rate, 25.0, 90.0, -1, 0, 0, {}) },
            { "vibrato", VibratoAutoLoop::compute (x, clip, (int) tone.rate, 0.25, 0.9, 0.0, {}) },
            { "tremolo", TremoloAutoLoop::compute (x, clip, (int) tone.rate, 0.25, 0.9, 0.0, {}) },
        };
        for (const auto& r : results)
        {
            SCOPED_TRACE (name + ", " + r.mode);
            ASSERT_TRUE (r.result.success);
            const double splice = loop_splice_error::relativeSpliceError (x, r.result.loopStart, r.result.loopEnd + 1);
            std::printf ("[ every mode ] %s, %s: loop %lld..%lld, splice %.4f\n",
                         name.c_str(),
                         r.mode,
                         (long long) r.result.loopStart,
                         (long long) r.result.loopEnd,
                         splice);
            EXPECT_LT (splice, loop_splice_error::spliceBound);
        }
    }
}

// The envelope measures read their window levels from the search's energy table: the
// same values as the direct sums, up to rounding.
TEST (WaveformModulationAutoLoop, TableEnvelopeMeasuresEqualTheDirectOnes)
{
    const auto x = modulated_test_signals::render (modulatedCases[4].tone);
    const int64_t first = 1000;
    const auto table = waveform_autoloop::buildEnergyTable (x, first, 150000);
    const struct
    {
        int64_t a, b, n;
    } segments[] = { { 2000, 50000, 24000 }, { 1000, 1000, 256 }, { 100000, 20000, 48000 }, { 140000, 3000, 20000 } };
    for (const auto& s : segments)
    {
        const auto direct = waveform_autoloop::evaluateEnvelopeSegmentSimilarity (x, s.a, s.b, s.n);
        const auto tabled = waveform_autoloop::detail::evaluateEnvelopeSegmentSimilarity (x, s.a, s.b, s.n, table, first);
        EXPECT_NEAR (tabled, direct, 1e-9 + 1e-9 * std::abs (direct));
        const auto directBins = waveform_autoloop::buildLoopEnvelopeBins (x, s.a, s.n, 32);
        const auto tabledBins = waveform_autoloop::detail::buildLoopEnvelopeBins (x, s.a, s.n, 32, table, first);
        ASSERT_EQ (directBins.size(), tabledBins.size());
        for (int i = 0; i < directBins.size(); ++i)
            EXPECT_NEAR (tabledBins[i], directBins[i], 1e-9);
    }
    // Segments too short or outside the data cannot be judged either way.
    EXPECT_EQ (waveform_autoloop::detail::evaluateEnvelopeSegmentSimilarity (x, 2000, 3000, 255, table, first),
               std::numeric_limits<double>::max());
    EXPECT_EQ (waveform_autoloop::detail::evaluateEnvelopeSegmentSimilarity (x, (int64_t) x.size() - 100, 3000, 256, table, first),
               std::numeric_limits<double>::max());
}
} // namespace
