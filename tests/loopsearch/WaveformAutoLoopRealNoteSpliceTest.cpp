#include "loopsearch/LoopSpliceError.h"
#include "loopsearch/WaveformAutoLoop.h"
#include "loopsearch/WaveformCrossfadeRefinement.h"
#include "loopsearch/WholePeriodLoopSearch.h"
#include "support/GeneralMidiNotes.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <limits>
#include <string>
#include <vector>

// The loop search on real held notes (a General MIDI bank played by FluidSynth: struck,
// plucked, bowed, sung and blown sounds over four octaves), searched over the whole clip
// as a new region is, against a brute-force search over every whole-period loop of
// 0.5-2 s. The brute force looks where the search may put a loop: inside the search's
// range (that the range is the held part, past the attack and before the note-off, is
// WaveformAutoLoopRealNotes.LoopsLiePastTheAttackAndBeforeTheNoteOff's to check) and no
// shorter than the intent's minimum length (70 % of the range for the long-sustain
// intent: a shorter loop, however clean, is not one that intent may choose).
namespace
{
using Intent = WaveformAutoLoopSearchIntent;
namespace gm = general_midi_notes;

const struct
{
    const char* name;
    Intent intent;
} intents[] = { { "general", Intent::general }, { "long sustain", Intent::longSustain } };

// The search over the whole clip, the way a new region is searched.
WaveformAutoLoopOperationResult searchWholeClip (const gm::Note& note, Intent intent)
{
    WaveformClipPoints clip;
    clip.sampleEnd = (int64_t) note.samples.size() - 1;
    return waveform_autoloop::findAutoLoop (note.samples, clip, (int) gm::sampleRate, 0.0, 1.0, 0.0, {}, intent);
}

// The click a listener hears where the loop wraps, after the crossfade: the largest
// second difference of the played stream across the wrap (the last three frames of the
// loop as the crossfade mixes them, then the first three frames after the jump back to
// the start), against the largest second difference inside the loop's body, which is how
// sharply the waveform itself bends. Up to 1 the wrap bends no more sharply than the
// sound; a click stands well above 1. The crossfade is worked out here: the last c frames
// of the loop fade out while the c frames before the loop start fade in, so the last
// played frame is the one just before the start.
double wrapClick (const std::vector<float>& x, const WaveformAutoLoopOperationResult& loop)
{
    const auto s = loop.loopStart;
    const auto e = loop.loopEnd; // exclusive
    const auto c = std::min<int64_t> (std::max<int64_t> (loop.crossfadeLength, 0), std::min (e - s, s));
    const auto played = [&] (int64_t p) -> double
    {
        if (p >= e)
            return x[(size_t) (s + (p - e))];
        if (c < 1 || p < e - c)
            return x[(size_t) p];
        const double t = (double) (p - (e - c) + 1) / (double) c;
        const auto gains = waveform_autoloop::crossfadeGains (loop.curve, t);
        return gains.fadeOut * x[(size_t) p] + gains.fadeIn * x[(size_t) (s - (e - p))];
    };
    const auto secondDifference = [&] (int64_t p)
    { return std::abs (played (p + 1) - 2.0 * played (p) + played (p - 1)); };

    double atWrap = 0.0;
    for (auto p = e - 2; p <= e + 1; ++p)
        atWrap = std::max (atWrap, secondDifference (p));
    double body = 0.0;
    for (auto p = s + 1; p < e - std::max<int64_t> (c, 2); ++p)
        body = std::max (body, (double) std::abs ((double) x[(size_t) p + 1] - 2.0 * x[(size_t) p] + x[(size_t) p - 1]));
    return body > 0.0 ? atWrap / body : std::numeric_limits<double>::infinity();
}

struct Measured
{
    const gm::Note* note = nullptr;
    WaveformAutoLoopOperationResult found;
    double error = 0.0;
    whole_period_loops::Loop best;
    double ratio = 0.0;
    double click = 0.0;
};

// The brute-force best of one note within the search's range, for lengths the intent may
// choose.
whole_period_loops::Loop bestLoop (const gm::Note& note, Intent intent)
{
    WaveformClipPoints clip;
    clip.sampleEnd = (int64_t) note.samples.size() - 1;
    const auto r = waveform_autoloop::detail::describeSearch (note.samples, clip, 0.0, 1.0, 0.0, intent);
    const double shortest = std::max (0.5, (double) r.minLength / gm::sampleRate);
    return whole_period_loops::bestWholePeriodLoop (note.samples, note.periodFrames(), r.rangeStart, r.rangeEnd, gm::sampleRate, shortest, 2.0);
}

std::vector<Measured> measure (Intent intent)
{
    std::vector<Measured> rows;
    const auto& notes = gm::all();
    for (size_t i = 0; i < notes.size(); ++i)
    {
        Measured m;
        m.note = &notes[i];
        m.found = searchWholeClip (notes[i], intent);
        m.best = bestLoop (notes[i], intent);
        if (m.found.success)
        {
            m.error = loop_splice_error::relativeSpliceError (notes[i].samples, m.found.loopStart, m.found.loopEnd);
            m.ratio = m.error / m.best.error;
            m.click = wrapClick (notes[i].samples, m.found);
        }
        rows.push_back (m);
    }
    return rows;
}

double median (std::vector<double> v)
{
    std::sort (v.begin(), v.end());
    const auto n = v.size();
    return n % 2 == 1 ? v[n / 2] : 0.5 * (v[n / 2 - 1] + v[n / 2]);
}

void printTable (const char* intentName, const std::vector<Measured>& rows)
{
    const char* program = "";
    for (const auto& m : rows)
    {
        if (std::string (program) != m.note->program.name)
        {
            program = m.note->program.name;
            std::printf ("[ %s | %s (%s) ]\n  key  loop (s)         splice   best     best loop (s)    ratio  wrap click\n",
                         intentName,
                         program,
                         m.note->program.family);
        }
        std::printf ("  %3d  %6.3f..%6.3f  %.4f   %.4f   %6.3f..%6.3f  %5.2f  %5.2f\n",
                     m.note->key,
                     (double) m.found.loopStart / gm::sampleRate,
                     (double) m.found.loopEnd / gm::sampleRate,
                     m.error,
                     m.best.error,
                     (double) m.best.start / gm::sampleRate,
                     (double) m.best.end / gm::sampleRate,
                     m.ratio,
                     m.click);
    }
}

// The raw splice error (before any crossfade) of the loop each intent finds, against
// the best whole-period loop, note by note: within 2 times on the median note and within
// 3 times on every note; and after the crossfade the wrap bends no more sharply than the
// sound itself does somewhere in the loop. The table printed per program gives the loop,
// both errors, their ratio and the wrap click.
TEST (WaveformAutoLoopRealNotes, SpliceErrorIsWithinTwiceTheBestWholePeriodLoopOnTheMedianAndThriceOnEveryNote)
{
    if (gm::all().empty())
        GTEST_SKIP() << "The General MIDI bank " << gm::bankPath << " is not installed (package timgm6mb-soundfont).";

    for (const auto& i : intents)
    {
        SCOPED_TRACE (i.name);
        const auto rows = measure (i.intent);
        printTable (i.name, rows);

        std::vector<double> ratios;
        for (const auto& m : rows)
        {
            SCOPED_TRACE (m.note->describe());
            ASSERT_TRUE (m.found.success);
            ASSERT_TRUE (std::isfinite (m.best.error) && m.best.error > 0.0);
            EXPECT_GE (m.found.loopStart, gm::heldPartStartFrame);
            EXPECT_LE (m.found.loopEnd, m.note->noteOffFrame);
            EXPECT_LE (m.ratio, 3.0);
            EXPECT_LE (m.click, 1.0);
            ratios.push_back (m.ratio);
        }
        const double middle = median (ratios);
        std::printf ("[ %s ] median ratio %.2f, worst %.2f\n", i.name, middle, *std::max_element (ratios.begin(), ratios.end()));
        EXPECT_LE (middle, 2.0);
    }
}
} // namespace
