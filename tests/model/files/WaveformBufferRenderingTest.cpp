#include "model/files/WaveformBufferRendering.h"

#include <gtest/gtest.h>

#include <cmath>

namespace
{
namespace hicut = corvane::crossfade_hicut;
using corvane::CrossfadeCurve;
using waveform_file_io::renderFadeInOutIntoBuffer;
using waveform_file_io::renderLoopCrossfadeIntoBuffer;
using waveform_file_io::resampleBuffer;

// Channel c, frame j holds a value unique to both, so a moved frame is recognisable.
juce::AudioBuffer<float> numbered (int channels, int frames)
{
    juce::AudioBuffer<float> b (channels, frames);

    for (int c = 0; c < channels; ++c)
        for (int j = 0; j < frames; ++j)
            b.setSample (c, j, (float) ((j * 7 + c * 3) % 101) / 101.0f - 0.5f);

    return b;
}

TEST (WaveformBufferRendering, ResampleLengthAndInterpolation)
{
    const auto input = numbered (2, 1000);

    const auto same = resampleBuffer (input, 48000, 48000);
    ASSERT_EQ (same.getNumSamples(), 1000);
    EXPECT_EQ (same.getSample (1, 500), input.getSample (1, 500));

    EXPECT_EQ (resampleBuffer (input, 0, 44100).getNumSamples(), 1000);
    EXPECT_EQ (resampleBuffer (juce::AudioBuffer<float> (2, 0), 48000, 44100).getNumChannels(), 0);

    struct Case
    {
        int frames, from, to;
    };

    for (const auto& c : { Case { 1000, 48000, 44100 }, Case { 999, 44100, 96000 }, Case { 1, 96000, 8000 }, Case { 7, 3, 2 } })
    {
        const auto in = numbered (2, c.frames);
        const auto out = resampleBuffer (in, c.from, c.to);
        const auto m = std::max ((long long) 1, std::llround ((double) c.frames * c.to / c.from));
        ASSERT_EQ (out.getNumSamples(), (int) m) << c.frames << " frames " << c.from << " -> " << c.to;
        ASSERT_EQ (out.getNumChannels(), 2);

        for (int ch = 0; ch < 2; ++ch)
            for (int j = 0; j < out.getNumSamples(); ++j)
            {
                const double x = (double) j * c.from / c.to;
                const int i0 = (int) std::clamp (std::floor (x), 0.0, (double) (c.frames - 1));
                const int i1 = std::min (i0 + 1, c.frames - 1);
                const float a = in.getSample (ch, i0), b = in.getSample (ch, i1);
                ASSERT_EQ (out.getSample (ch, j), a + (b - a) * (float) (x - i0)) << "frame " << j;
            }
    }
}

// Twelve frames holding their own index (channel 1 its negative), so every value
// after a crossfade can be worked out by hand.
juce::AudioBuffer<float> ramp (int frames = 12)
{
    juce::AudioBuffer<float> b (2, frames);

    for (int j = 0; j < frames; ++j)
    {
        b.setSample (0, j, (float) j);
        b.setSample (1, j, (float) -j);
    }

    return b;
}

// A loop's pitch follows its length, so at another rate the loop takes the length the
// rates ask for, to the nearest whole frame, from its start to the nearest frame.
// Worked by hand; "old" notes where scaling the last frame on its own was a frame off.
TEST (WaveformBufferRendering, ALoopAtAnotherRateKeepsItsLengthToTheNearestFrame)
{
    struct Case
    {
        const char* what;
        int from, to;
        int64_t frames, loopStart, loopEnd;
        waveform_file_io::FrameLoop expected;
    };

    const Case cases[] = {
        // 5 frames at twice the rate: 10 frames. Old: 200..208, 9 frames, a semitone sharp.
        { "22050 to 44100", 22050, 44100, 1000, 100, 104, { 200, 209 } },
        // 6 frames x 48000 / 44100 = 6.53: 7 frames. Old: 0..5, 6 frames.
        { "44100 to 48000, short", 44100, 48000, 1000, 0, 5, { 0, 6 } },
        // Start 1088.43 -> 1088; 1000 frames make 1088.43 -> 1088. Old: ..2176, 1089 frames.
        { "44100 to 48000", 44100, 48000, 3000, 1000, 1999, { 1088, 2175 } },
        // 441 frames from 441: exactly 480 frames from 480.
        { "44100 to 48000, exact", 44100, 48000, 2000, 441, 881, { 480, 959 } },
        // Start 480 x 0.91875 = 441; 520 frames make 477.75 -> 478.
        { "48000 to 44100", 48000, 44100, 4800, 480, 999, { 441, 918 } },
        // 960 frames from 960 at 0.459375: exactly 441 frames from 441.
        { "96000 to 44100, exact", 96000, 44100, 9600, 960, 1919, { 441, 881 } },
        // Start 45.94 -> 46; 100 frames make 45.94 -> 46.
        { "96000 to 44100", 96000, 44100, 9600, 100, 199, { 46, 91 } },
        // 3 frames make 1.38 -> 1 frame. Old: 0..1, 2 frames.
        { "96000 to 44100, short", 96000, 44100, 9600, 0, 2, { 0, 0 } },
        // 12 frames make 13.06 -> 13 (0..12). 6 frames from 6 make 6.53 -> 7 frames from
        // 6.53 -> 7, which would end at 13: the loop moves back to end at the last frame.
        { "rounded past the end", 44100, 48000, 12, 6, 11, { 6, 12 } },
        // 6 frames at half the rate make 3 (0..2); 5 frames make 2.5 -> 3 from 0.5 -> 1:
        // moved back to 0..2.
        { "halves past the end", 88200, 44100, 6, 1, 5, { 0, 2 } },
        // The same rate: unchanged; an end past the data stops at its last frame.
        { "same rate", 44100, 44100, 100, 10, 20, { 10, 20 } },
        { "same rate, end past the data", 44100, 44100, 100, 90, 150, { 90, 99 } },
        { "a rate below 1 scales nothing", 0, 44100, 100, 10, 20, { 10, 20 } },
        // An end before the start is a loop of the start's frame: 2 frames at twice the rate.
        { "end before start", 22050, 44100, 1000, 50, 40, { 100, 101 } },
        { "no loop", 22050, 44100, 1000, -1, 40, { -1, -1 } },
        { "a start without an end", 22050, 44100, 1000, 50, -1, { 100, -1 } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        EXPECT_EQ (waveform_file_io::loopAtRate (c.loopStart, c.loopEnd, c.frames, c.from, c.to), c.expected);
    }
}

TEST (WaveformBufferRendering, LoopCrossfadeOfHandWorkedCases)
{
    // The crossfade blends the frames just before the loop start (incoming) into the
    // last frames of the loop (outgoing), so that the loop end ends up holding the frame
    // before the loop start and the jump back is seamless. Its length m is the room
    // before the loop start (from the crossfade start, at least 0), at most the loop's
    // length and at most the crossfade length. Step k = 1..m has progress p = k / m and
    // writes frame loopEnd - m + k from itself (weight w) and frame loopStart - m + k - 1
    // (weight v): linear v = p; S-curve v = p^2 (3 - 2p); equal power v = sin(p pi/2),
    // w = cos(p pi/2); otherwise w = 1 - v.
    const float c30 = 0.8660254f; // cos 30 degrees = sin 60 degrees
    const struct
    {
        const char* working;
        int64_t cfStart, loopStart, loopEnd, length;
        CrossfadeCurve curve;
        std::vector<std::pair<int, float>> changed; // frame, new value on channel 0
    } cases[] = {
        { "m = min(6 - 3, 10 - 6 + 1, 3) = 3; frames 8, 9, 10 from 3, 4, 5 at p = 1/3, 2/3, 1: "
          "8 x 2/3 + 3 x 1/3 = 19/3, 9 x 1/3 + 4 x 2/3 = 17/3, 5",
          3,
          6,
          10,
          3,
          CrossfadeCurve::linear,
          { { 8, 19.0f / 3.0f }, { 9, 17.0f / 3.0f }, { 10, 5.0f } } },
        { "as linear, v = 7/27, 20/27, 1: (8 x 20 + 3 x 7) / 27 = 181/27, (9 x 7 + 4 x 20) / 27 = 143/27, 5",
          3,
          6,
          10,
          3,
          CrossfadeCurve::sCurve,
          { { 8, 181.0f / 27.0f }, { 9, 143.0f / 27.0f }, { 10, 5.0f } } },
        { "as linear, v = sin 30, sin 60, sin 90: 8 cos 30 + 3 x 0.5, 9 x 0.5 + 4 sin 60, 5",
          3,
          6,
          10,
          3,
          CrossfadeCurve::equalPower,
          { { 8, 8.0f * c30 + 1.5f }, { 9, 4.5f + 4.0f * c30 }, { 10, 5.0f } } },
        { "an unknown curve id reads as linear",
          3,
          6,
          10,
          3,
          static_cast<CrossfadeCurve> (9),
          { { 8, 19.0f / 3.0f }, { 9, 17.0f / 3.0f }, { 10, 5.0f } } },
        { "room before the loop start: m = min(2 - 0, 9, 5) = 2; frame 9 from 0 at p 1/2: 4.5; frame 10 from 1",
          0,
          2,
          10,
          5,
          CrossfadeCurve::linear,
          { { 9, 4.5f }, { 10, 1.0f } } },
        { "a negative crossfade start reads as 0", -1, 2, 10, 5, CrossfadeCurve::linear, { { 9, 4.5f }, { 10, 1.0f } } },
        { "loop length: m = min(6, 7 - 6 + 1, 5) = 2; frame 6 from 4 at p 1/2: 5; frame 7 from 5: 5",
          0,
          6,
          7,
          5,
          CrossfadeCurve::linear,
          { { 6, 5.0f }, { 7, 5.0f } } },
        { "crossfade length: m = min(6, 5, 2) = 2; frame 9 from 4 at p 1/2: 6.5; frame 10 from 5: 5",
          0,
          6,
          10,
          2,
          CrossfadeCurve::linear,
          { { 9, 6.5f }, { 10, 5.0f } } },
        { "crossfade start at the loop start: no room, nothing changes", 6, 6, 10, 3, CrossfadeCurve::linear, {} },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.working);
        auto buffer = ramp();
        renderLoopCrossfadeIntoBuffer (buffer, c.cfStart, c.loopStart, c.loopEnd, c.length, c.curve, 20000,
                                       hicut::CurveMode::powerCurve, -70, 44100);

        for (int j = 0; j < 12; ++j)
        {
            float expected = (float) j;
            for (const auto& [frame, value] : c.changed)
            {
                if (frame == j)
                    expected = value;
            }

            EXPECT_NEAR (buffer.getSample (0, j), expected, 1.0e-5f) << "frame " << j;
            EXPECT_NEAR (buffer.getSample (1, j), -expected, 1.0e-5f) << "frame " << j << " of channel 1";
        }

        // Seamless at the jump: the loop end now holds the frame before the loop start.
        if (! c.changed.empty())
        {
            EXPECT_NEAR (buffer.getSample (0, (int) c.loopEnd), (float) (c.loopStart - 1), 1.0e-5f);
        }
    }
}

TEST (WaveformBufferRendering, LoopCrossfadeHiCutPassesALevelAndDullsAHighTone)
{
    // 600 frames, loop 300..599, a crossfade of 200 frames from 100: step k writes
    // frame 399 + k from frame 99 + k. The outgoing side is silent, so each written
    // frame is the incoming weight v = p times the filtered incoming frame.
    const auto render = [] (float incoming (int), int hiCutHz)
    {
        juce::AudioBuffer<float> b (1, 600);
        b.clear();
        for (int j = 100; j < 300; ++j)
            b.setSample (0, j, incoming (j));

        renderLoopCrossfadeIntoBuffer (b, 100, 300, 599, 200, CrossfadeCurve::linear, hiCutHz,
                                       hicut::CurveMode::powerCurve, -70, 44100);
        return b;
    };

    // A steady level passes the low-pass unchanged (gain 1 at DC, and the filter starts
    // at rest on the first incoming frame): v x 0.5 at every step, as without it.
    const auto level = render ([] (int)
                               { return 0.5f; },
                               150);
    for (int k = 1; k <= 200; ++k)
        ASSERT_NEAR (level.getSample (0, 399 + k), 0.5f * (float) k / 200.0f, 1.0e-4f) << "step " << k;

    // A tone at 0.45 of the sample rate (19.8 kHz), starting at 0 so that the filter
    // starts at rest on silence, is all but removed while the cutoff is low: over the
    // first half of the crossfade it stays below 163 Hz (y = 0.5^5.9 = 0.0167:
    // 150 x 133.3^0.0167 = 162.5 Hz at its end), where the response at 19.8 kHz is
    // about (162.5 / 19845)^2 = 7e-5.
    const auto high = [] (int j)
    { return (float) std::sin (0.9 * 3.14159265358979 * (j - 100)); };
    const auto plain = render (high, 20000);
    const auto dulled = render (high, 150);
    float plainPeak = 0.0f, dulledPeak = 0.0f;
    for (int j = 420; j < 500; ++j)
    {
        plainPeak = std::max (plainPeak, std::abs (plain.getSample (0, j)));
        dulledPeak = std::max (dulledPeak, std::abs (dulled.getSample (0, j)));
    }
    EXPECT_GT (plainPeak, 0.4f);
    EXPECT_LT (dulledPeak, 0.01f);
}

TEST (WaveformBufferRendering, LoopCrossfadeDoesNothingWithoutRoomOrLoop)
{
    struct Case
    {
        int64_t cfStart, loopStart, loopEnd, length;
    };

    for (const auto& c : { Case { 0, -1, 500, 100 }, Case { 0, 400, 300, 100 }, Case { 0, 400, 900, 0 },
                           Case { 0, 400, 6000, 100 } /* loop end beyond the buffer */ })
    {
        auto buffer = numbered (1, 6000);
        const auto original = buffer;
        renderLoopCrossfadeIntoBuffer (buffer, c.cfStart, c.loopStart, c.loopEnd, c.length, CrossfadeCurve::linear, 20000,
                                       hicut::CurveMode::powerCurve, -70, 44100);

        for (int j = 0; j < 6000; ++j)
            ASSERT_EQ (buffer.getSample (0, j), original.getSample (0, j));
    }

    // A negative crossfade start reads nothing before frame 0: it acts as 0.
    auto a = numbered (1, 1000);
    auto b = a;
    renderLoopCrossfadeIntoBuffer (a, -1, 50, 900, 100, CrossfadeCurve::linear, 20000, hicut::CurveMode::powerCurve, -70, 44100);
    renderLoopCrossfadeIntoBuffer (b, 0, 50, 900, 100, CrossfadeCurve::linear, 20000, hicut::CurveMode::powerCurve, -70, 44100);

    for (int j = 0; j < 1000; ++j)
        ASSERT_EQ (a.getSample (0, j), b.getSample (0, j));
}

TEST (WaveformBufferRendering, FadesMultiplyTheirLinearGains)
{
    struct Case
    {
        int64_t fadeIn, fadeOut;
        std::vector<float> gains;
    };

    const Case cases[] = {
        { 4, 0, { 0.0f, 0.25f, 0.5f, 0.75f, 1, 1, 1, 1, 1, 1 } },
        { 0, 4, { 1, 1, 1, 1, 1, 1, 1.0f, 0.75f, 0.5f, 0.25f } },
        { 10, 0, { 0.0f, 1 / 9.0f, 2 / 9.0f, 3 / 9.0f, 4 / 9.0f, 5 / 9.0f, 6 / 9.0f, 7 / 9.0f, 8 / 9.0f, 1 } },
        { 0, 25, { 1, 1.0f, 8 / 9.0f, 7 / 9.0f, 6 / 9.0f, 5 / 9.0f, 4 / 9.0f, 3 / 9.0f, 2 / 9.0f, 1 / 9.0f } }, // acts as 9: frames 1..9
        { 6, 6, { 0.0f, 1 / 6.0f, 2 / 6.0f, 3 / 6.0f, 4 / 6.0f * 1.0f, 5 / 6.0f * (5 / 6.0f), 4 / 6.0f, 3 / 6.0f, 2 / 6.0f, 1 / 6.0f } },
        { -3, -3, { 1, 1, 1, 1, 1, 1, 1, 1, 1, 1 } },
    };

    for (const auto& c : cases)
    {
        juce::AudioBuffer<float> buffer (2, 10);
        buffer.clear();

        for (int ch = 0; ch < 2; ++ch)
            for (int j = 0; j < 10; ++j)
                buffer.setSample (ch, j, 0.8f);

        renderFadeInOutIntoBuffer (buffer, c.fadeIn, c.fadeOut);

        for (int ch = 0; ch < 2; ++ch)
            for (int j = 0; j < 10; ++j)
                EXPECT_NEAR (buffer.getSample (ch, j), 0.8f * c.gains[(size_t) j], 1.0e-6f)
                    << "fade in " << c.fadeIn << " out " << c.fadeOut << " frame " << j;
    }

    // Exactly the formula, frame by frame, on a long buffer.
    juce::AudioBuffer<float> buffer (1, 1000);

    for (int j = 0; j < 1000; ++j)
        buffer.setSample (0, j, 1.0f);

    renderFadeInOutIntoBuffer (buffer, 333, 77);

    for (int j = 0; j < 1000; ++j)
    {
        float expected = 1.0f;

        if (j < 333)
            expected *= (float) ((double) j / 333.0);

        if (j >= 923)
            expected *= (float) (1.0 - (double) (j - 923) / 77.0);

        ASSERT_EQ (buffer.getSample (0, j), expected) << j;
    }
}
} // namespace
