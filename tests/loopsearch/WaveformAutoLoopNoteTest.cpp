#include "loopsearch/LoopSpliceError.h"
#include "loopsearch/LoopTestSignals.h"
#include "loopsearch/WholePeriodLoopSearch.h"
#include "loopsearch/WaveformAutoLoop.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <functional>

// The loop search on whole notes as they come out of a recording or a render: onset,
// sound, release and near-silence, searched over the whole clip the way a new region
// is, with both intents.
namespace
{
using Intent = WaveformAutoLoopSearchIntent;
using loop_test_signals::Note;

struct NoteCase
{
    const char* name;
    std::function<Note()> make;
};

const NoteCase noteCases[] = {
    { "held note at -6 dBFS", []
      { return loop_test_signals::heldNote (-6.0, 31); } },
    { "decaying note at -6 dBFS", []
      { return loop_test_signals::decayingNote (-6.0, 32); } },
    { "held note at -30 dBFS", []
      { return loop_test_signals::heldNote (-30.0, 33); } },
};

const struct
{
    const char* name;
    Intent intent;
} intents[] = { { "general", Intent::general }, { "long sustain", Intent::longSustain } };

WaveformClipPoints wholeClip (const std::vector<float>& x)
{
    WaveformClipPoints clip;
    clip.sampleEnd = (int64_t) x.size() - 1;
    return clip;
}

// How far, in frames of the nominal period, the loop's length is from a whole number
// of periods, by the note's own phase law.
double framesOffWholePeriods (const Note& note, int64_t start, int64_t exclusiveEnd)
{
    const double cycles = note.cyclesAt ((double) exclusiveEnd) - note.cyclesAt ((double) start);
    return std::abs (cycles - std::round (cycles)) * note.periodFrames;
}

// The loop with the lowest splice error that starts and ends at rising zero crossings
// inside [zoneStart, zoneEnd) and is a whole number of nominal periods long, between
// 0.5 and 2 s. Independent of the search.
whole_period_loops::Loop bestWholePeriodLoop (const Note& note, int64_t zoneStart, int64_t zoneEnd)
{
    return whole_period_loops::bestWholePeriodLoop (note.samples, note.periodFrames, zoneStart, zoneEnd, loop_test_signals::noteRate);
}

TEST (WaveformAutoLoopNotes, LoopsLieWhereTheNoteSoundsOnWholePeriodsUnderTheSpliceBound)
{
    for (const auto& n : noteCases)
    {
        const auto note = n.make();
        const auto clip = wholeClip (note.samples);
        for (const auto& i : intents)
        {
            SCOPED_TRACE (std::string (n.name) + ", " + i.name);
            const auto r = waveform_autoloop::findAutoLoop (note.samples, clip, 48000, 0.0, 1.0, 0.0, {}, i.intent);
            ASSERT_TRUE (r.success);
            const auto off = framesOffWholePeriods (note, r.loopStart, r.loopEnd);
            const auto splice = loop_splice_error::relativeSpliceError (note.samples, r.loopStart, r.loopEnd);
            std::printf ("[ note ] %s, %s: loop %.3f..%.3f s (zone %.3f..%.3f s), %.2f frames off whole periods, splice %.4f\n",
                         n.name,
                         i.name,
                         (double) r.loopStart / 48000.0,
                         (double) r.loopEnd / 48000.0,
                         (double) note.loopZoneStart / 48000.0,
                         (double) note.loopZoneEnd / 48000.0,
                         off,
                         splice);
            EXPECT_GE (r.loopStart, note.loopZoneStart);
            EXPECT_LE (r.loopEnd, note.loopZoneEnd);
            // Two frames of a 218-frame (220 Hz) or 183-frame (261.63 Hz) period, about
            // 3 degrees: the zero crossings of the start and the end match in phase
            // up to the noise and the vibrato's drift within a period.
            EXPECT_LE (off, 2.0);
            EXPECT_LT (splice, loop_splice_error::spliceBound);
        }
    }
}

TEST (WaveformAutoLoopNotes, SpliceErrorIsWithinTwiceTheBestWholePeriodLoop)
{
    for (const auto& n : noteCases)
    {
        const auto note = n.make();
        const auto clip = wholeClip (note.samples);
        // Over the same stretch as the search: the part of the loop zone inside the held
        // part the search keeps (its own tests check that part), so the ratio measures
        // how well the search does where it looks.
        const auto range = waveform_autoloop::detail::describeSearch (note.samples, clip, 0.0, 1.0, 0.0, Intent::general);
        const auto best = bestWholePeriodLoop (note, std::max (note.loopZoneStart, range.rangeStart), std::min (note.loopZoneEnd, range.rangeEnd));
        ASSERT_LT (best.error, loop_splice_error::spliceBound) << n.name;
        for (const auto& i : intents)
        {
            SCOPED_TRACE (std::string (n.name) + ", " + i.name);
            const auto r = waveform_autoloop::findAutoLoop (note.samples, clip, 48000, 0.0, 1.0, 0.0, {}, i.intent);
            ASSERT_TRUE (r.success);
            const auto found = loop_splice_error::relativeSpliceError (note.samples, r.loopStart, r.loopEnd);
            const double ratio = found / best.error;
            std::printf ("[ note ] %s, %s: splice %.4f, best whole-period loop %.3f..%.3f s splices %.4f, ratio %.2f\n",
                         n.name,
                         i.name,
                         found,
                         (double) best.start / 48000.0,
                         (double) best.end / 48000.0,
                         best.error,
                         ratio);
            // A loop in the near-silence would splice perfectly (a constant tail has
            // nothing to mismatch): the ratio means something only for a loop where
            // the note sounds.
            EXPECT_GE (r.loopStart, note.loopZoneStart);
            EXPECT_LE (r.loopEnd, note.loopZoneEnd);
            EXPECT_LE (ratio, 2.0);
        }
    }
}
TEST (WaveformAutoLoopNotes, TheSearchCoversOnlyWhatSoundsAndTheSustainMinimumCountsOnlyThat)
{
    // The held note: attack [0, 2400), sustain [2400, 98400), release falling 60 dB in
    // 24000 frames from 98400, then -1 LSB. The range starts past the attack and leaves
    // at least two thirds of the sustain after it; it ends at the release's start or at
    // most a quarter of a second (12000 frames) before it, not 30 dB into the release
    // (110400). The same holds at -30 dBFS, levels being counted from the loudest window.
    for (const double peak : { -6.0, -30.0 })
    {
        SCOPED_TRACE (peak);
        const auto note = loop_test_signals::heldNote (peak, 34);
        const auto clip = wholeClip (note.samples);
        const auto s = waveform_autoloop::detail::describeSearch (note.samples, clip, 0.0, 1.0, 0.0, Intent::longSustain);
        EXPECT_GE (s.rangeStart, 2400);
        EXPECT_LE (s.rangeStart, 2400 + 96000 / 3);
        EXPECT_LE (s.rangeEnd, 98400);
        EXPECT_GE (s.rangeEnd, 98400 - 12000);
        // 70 % of the held part: it fits in the 96000-frame sustain, where 70 % of the
        // whole clip (206400 frames) would not.
        EXPECT_EQ (s.minLength, std::llround (0.7 * (double) (s.rangeEnd - s.rangeStart)));
        EXPECT_LT (s.minLength, note.loopZoneEnd - note.loopZoneStart);

        const auto general = waveform_autoloop::detail::describeSearch (note.samples, clip, 0.0, 1.0, 0.0, Intent::general);
        EXPECT_EQ (general.rangeStart, s.rangeStart);
        EXPECT_EQ (general.rangeEnd, s.rangeEnd);
        EXPECT_EQ (general.minLength, std::llround (0.05 * (double) (s.rangeEnd - s.rangeStart)));
    }

    // The decaying note: its fundamental is 30 dB down at 2 s (96000 frames) and its
    // upper partials earlier, so the range ends at the latest a window after that. It
    // falls evenly from its strike on: the range leaves the strike out and keeps at
    // least the second half of those 2 s.
    const auto note = loop_test_signals::decayingNote (-6.0, 35);
    const auto s = waveform_autoloop::detail::describeSearch (note.samples, wholeClip (note.samples), 0.0, 1.0, 0.0, Intent::general);
    EXPECT_GT (s.rangeStart, 4800);
    EXPECT_LE (s.rangeStart, (96000 + 2048) / 2);
    EXPECT_LE (s.rangeEnd, 96000 + 2048);
    EXPECT_GT (s.rangeEnd, 80000);
}

TEST (WaveformAutoLoopNotes, FastFormsChooseTheSameLoopAsThePlainOnes)
{
    waveform_autoloop::detail::SearchOptions plain;
    plain.fastForms = false;
    for (const auto& n : noteCases)
    {
        const auto note = n.make();
        const auto clip = wholeClip (note.samples);
        for (const auto& i : intents)
        {
            SCOPED_TRACE (std::string (n.name) + ", " + i.name);
            const auto fast = waveform_autoloop::findAutoLoop (note.samples, clip, 48000, 0.0, 1.0, 0.0, {}, i.intent);
            const auto slow = waveform_autoloop::detail::findAutoLoop (note.samples, clip, 48000, 0.0, 1.0, 0.0, {}, i.intent, plain);
            EXPECT_TRUE (fast.success);
            EXPECT_EQ (fast, slow);
        }
    }
}
} // namespace
