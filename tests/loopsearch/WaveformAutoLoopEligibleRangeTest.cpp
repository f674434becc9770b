#include "loopsearch/LoopTestSignals.h"
#include "loopsearch/WaveformAutoLoopEligibleRange.h"

#include <gtest/gtest.h>

#include <cmath>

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
    const auto tone = [] (int64_t frames, double amplitude) { return loop_test_signals::sine (100.0, frames, amplitude); };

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
        // 20 x log10 (0.5 / 0.0177) = 29.0).
        { "40 dB below the loudest window is out",
          concatenate ({ tone (20480, 0.005), tone (40960, 0.5), tone (20480, 0.005) }),
          0,
          81920,
          { 20480, 61440 } },
        { "29 dB below the loudest window is in",
          concatenate ({ tone (20480, 0.0177), tone (40960, 0.5), tone (20480, 0.0177) }),
          0,
          81920,
          { 0, 81920 } },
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

TEST (WaveformAutoLoopEligibleRange, ADecayKeepsItsFirstThirtyDecibels)
{
    // A sine falling 60 dB in 4 s at 48 kHz: it is 30 dB down after 2 s (96000 frames).
    // The loudest window is the first, whose level is that of its centre, 1024 frames
    // in; so the last eligible window is the one whose centre lies about 1024 frames
    // past 96000, and the range ends within one window of 96000 + 1024.
    std::vector<float> x (48000 * 5);
    for (size_t i = 0; i < x.size(); ++i)
    {
        const double t = (double) i / 48000.0;
        x[i] = (float) (0.5 * std::pow (10.0, -3.0 * t / 4.0) * std::sin (2.0 * std::numbers::pi * 261.63 * t));
    }
    const auto r = findEligibleLoopRange (x, 0, (int64_t) x.size());
    EXPECT_EQ (r.begin, 0);
    EXPECT_NEAR ((double) r.end, 96000.0 + 1024.0, 2048.0);
}
} // namespace
