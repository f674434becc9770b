#include "loopsearch/LoopTestSignals.h"
#include "loopsearch/WaveformAutoLoopEligibleRange.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <functional>
#include <numbers>

namespace
{
using waveform_autoloop::FrameRange;
using waveform_autoloop::findEligibleLoopRange;

std::vector<float> concatenate (std::initializer_list<std::vector<float>> parts)
{
    std::vector<float> x;
    for (const auto& p : parts)
        x.insert (x.end(), p.begin(), p.end());
    return x;
}

std::vector<float> constant (int64_t frames, float value) { return std::vector<float> ((size_t) frames, value); }

TEST (WaveformAutoLoopEligibleRange, KeepsWhereTheSignalSoundsAndDropsNearSilence)
{
    constexpr float minusOneLsb = -1.0f / 32768.0f;
    const auto tone = [] (int64_t frames, double amplitude)
    { return loop_test_signals::sine (100.0, frames, amplitude); };

    const struct
    {
        const char* name;
        std::vector<float> samples;
        int64_t first, end;
        FrameRange expected;
    } cases[] = {
        { "steady tone: all of it", tone (100000, 0.5), 0, 100000, { 0, 100000 } },
        { "silence: all of it", constant (100000, 0.0f), 0, 100000, { 0, 100000 } },
        { "DC: all of it", constant (100000, 0.25f), 0, 100000, { 0, 100000 } },
        { "empty range stays", tone (100000, 0.5), 5000, 5000, { 5000, 5000 } },
        { "a range shorter than a window is one window", tone (1000, 0.5), 0, 1000, { 0, 1000 } },
        // 48 windows of 2048 frames; the tone fills the first 24 (49152 frames).
        { "tone then -1 LSB", concatenate ({ tone (49152, 0.5), constant (49152, minusOneLsb) }), 0, 98304, { 0, 49152 } },
        // 40 dB down is out, 29 dB down is in (20 x log10 (0.5 / 0.005) = 40;
        // 20 x log10 (0.5 / 0.0177) = 29.0). The second part is 14 windows long, too
        // short to tell an attack from a sustain: all that sounds is kept.
        { "40 dB below the loudest window is out",
          concatenate ({ tone (20480, 0.005), tone (40960, 0.5), tone (20480, 0.005) }),
          0,
          81920,
          { 20480, 61440 } },
        { "29 dB below the loudest window is in",
          concatenate ({ tone (8192, 0.0177), tone (12288, 0.5), tone (8192, 0.0177) }),
          0,
          28672,
          { 0, 28672 } },
        { "a quiet gap between two sounding parts stays",
          concatenate ({ constant (8192, 0.0f), tone (8192, 0.5), constant (8192, 0.0f), tone (8192, 0.5), constant (8192, 0.0f) }),
          0,
          40960,
          { 8192, 32768 } },
        // Searching part of the sample: 15 windows of 2048 frames counted from 5904, so
        // the tone [10000, 30480) fills windows 2 to 11 exactly.
        { "inside a part", concatenate ({ constant (10000, 0.0f), tone (20480, 0.5), constant (20000, 0.0f) }), 5904, 36624, { 10000, 30480 } },
        // 20000 frames make 10 windows of 2000; frames past the data are silence.
        { "frames past the data are silence", tone (10000, 0.5), 0, 20000, { 0, 10000 } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        const auto r = findEligibleLoopRange (c.samples, c.first, c.end);
        EXPECT_EQ (r.begin, c.expected.begin);
        EXPECT_EQ (r.end, c.expected.end);
    }
}

TEST (WaveformAutoLoopEligibleRange, ADecayKeepsItsFirstThirtyDecibelsPastThePluck)
{
    // A sine falling 60 dB in 4 s at 48 kHz: it is 30 dB down after 2 s (96000 frames).
    // The loudest window is the first, whose level is that of its centre, 1024 frames
    // in; so the last window within 30 dB is the one whose centre lies about 1024
    // frames past 96000, and the range ends within one window of 96000 + 1024. The note
    // falls evenly from its first frame and never settles; the range still leaves its
    // pluck out and keeps at least half of those 30 dB.
    std::vector<float> x (48000 * 5);
    for (size_t i = 0; i < x.size(); ++i)
    {
        const double t = (double) i / 48000.0;
        x[i] = (float) (0.5 * std::pow (10.0, -3.0 * t / 4.0) * std::sin (2.0 * std::numbers::pi * 261.63 * t));
    }
    const auto r = findEligibleLoopRange (x, 0, (int64_t) x.size());
    EXPECT_GT (r.begin, 4800);
    EXPECT_LE (r.begin, 48512);
    EXPECT_NEAR ((double) r.end, 96000.0 + 1024.0, 2048.0);
}

// A note of a 220 Hz tone with six partials (1 / h) whose level follows levelDb (t) in
// dB from frame 0, keyed off at noteOffSeconds, then falling releaseDbPerSecond into
// 1 s of silence; 48 kHz.
std::vector<float> noteWithLevel (const std::function<double (double)>& levelDb, double noteOffSeconds, double releaseDbPerSecond)
{
    const double releaseSeconds = 60.0 / releaseDbPerSecond;
    const auto frames = (int64_t) ((noteOffSeconds + releaseSeconds + 1.0) * 48000.0);
    std::vector<float> x ((size_t) frames, 0.0f);
    for (int64_t i = 0; i < frames; ++i)
    {
        const double t = (double) i / 48000.0;
        double db = levelDb (std::min (t, noteOffSeconds));
        if (t > noteOffSeconds)
        {
            if (t > noteOffSeconds + releaseSeconds)
                continue;
            db -= releaseDbPerSecond * (t - noteOffSeconds);
        }
        double v = 0.0;
        for (int h = 1; h <= 6; ++h)
            v += std::sin (2.0 * std::numbers::pi * 220.0 * h * t + 0.4 * (h - 1)) / h;
        x[(size_t) i] = (float) (0.3 * std::pow (10.0, db / 20.0) * v);
    }
    return x;
}

TEST (WaveformAutoLoopEligibleRange, StartsWhereTheAttackHasSettledAndEndsWhereTheReleaseBegins)
{
    // Each note's attack ends at a known time: a struck note's fast first fall, a bowed
    // note's swell, a blown note's overshoot. The range starts no earlier than that (a
    // struck note: no earlier than where 3 dB of its fast fall remain, a quarter of a
    // second before its end at 12 dB/s, less one window), and leaves at least two thirds
    // of the held part after it. It ends at the note-off or at most a quarter of a
    // second before it: a release is a fall that starts at the note-off.
    constexpr double window = 2048.0 / 48000.0;
    const struct
    {
        const char* name;
        std::function<double (double)> levelDb;
        double attackEnd, noteOff, releaseDbPerSecond;
        double earliestBegin;
    } cases[] = {
        // 12 dB/s for 1.5 s, then the slow aftersound at 1 dB/s.
        { "struck", [] (double t)
          { return t < 1.5 ? -12.0 * t : -18.0 - (t - 1.5); },
          1.5, 4.0, 200.0, 1.5 - 0.25 - window },
        // From -40 dB to the held level in 0.6 s, evenly in dB.
        { "bowed", [] (double t)
          { return t < 0.6 ? -40.0 + 40.0 * t / 0.6 : 0.0; },
          0.6, 3.0, 100.0, 0.6 },
        // Up by 46 dB in 20 ms to 6 dB over the held level, which it nears with a time
        // constant of 80 ms: within 0.5 dB at 0.22 s.
        { "blown",
          [] (double t)
          { return t < 0.02 ? -40.0 + 46.0 * t / 0.02 : 6.0 * std::exp (-(t - 0.02) / 0.08); },
          0.22,
          2.5,
          200.0,
          0.22 },
        // A bow's slow release: 60 dB over 1 s.
        { "bowed, slow release", [] (double t)
          { return t < 0.6 ? -40.0 + 40.0 * t / 0.6 : 0.0; },
          0.6, 3.0, 60.0, 0.6 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        const auto x = noteWithLevel (c.levelDb, c.noteOff, c.releaseDbPerSecond);
        const auto r = findEligibleLoopRange (x, 0, (int64_t) x.size());
        const double begin = (double) r.begin / 48000.0;
        const double end = (double) r.end / 48000.0;
        std::printf ("[ range ] %s: attack ends %.3f s, note-off %.3f s; range %.3f..%.3f s\n", c.name, c.attackEnd, c.noteOff, begin, end);
        EXPECT_GE (begin, c.earliestBegin);
        EXPECT_LE (begin, c.attackEnd + (c.noteOff - c.attackEnd) / 3.0);
        EXPECT_LE (end, c.noteOff);
        EXPECT_GE (end, c.noteOff - 0.25);
    }
}

TEST (WaveformAutoLoopEligibleRange, APartThatStartsInsideTheHeldNoteKeepsItsStart)
{
    // The bowed note of 3 s searched from 1 s (inside its held part, long after its
    // 0.6 s swell) on: there is no onset to leave out, so the range starts where the
    // part does; it still ends before the release.
    const auto x = noteWithLevel ([] (double t)
                                  { return t < 0.6 ? -40.0 + 40.0 * t / 0.6 : 0.0; },
                                  3.0, 100.0);
    const auto r = findEligibleLoopRange (x, 48000, (int64_t) x.size());
    EXPECT_EQ (r.begin, 48000);
    EXPECT_LE (r.end, 3 * 48000);
    EXPECT_GE (r.end, 3 * 48000 - 12000);
}
} // namespace
