/*
 * Tests the edits that move the start, end, loop, crossfade and fades of a clip while keeping them
 * consistent with one another. An edit passes the requested position through a snap function, then
 * refits what depends on it: the loop has to lie in the clip, the crossfade within a limit set by
 * the loop and its mode, the fades within the clip length. Tables pin single results, and a long
 * run of random edits checks invariantViolation after each step. That run starts from sanitised
 * points, because the edits build on points that are already valid.
 */
#include "model/WaveformClipEditing.h"
#include "model/WaveformProcessingWorker.h"

#include <gtest/gtest.h>

#include <iostream>
#include <string>
#include <functional>
#include <random>
#include <sstream>

namespace
{
using corvane::LoopMode;
using waveform_clip_editing::SnapFunction;

const SnapFunction clampOnly = waveform_clip_editing::clampOnly;

// Prints the fields in the order of the braced initialisers in the tables, so a failing value can
// be compared with its row directly.
std::string str (const WaveformClipPoints& p)
{
    std::ostringstream os;
    os << "{" << p.sampleStart << ", " << p.sampleEnd << ", " << p.loopStart << ", " << p.loopEnd << ", " << p.crossfadeLength << ", "
       << p.fadeInLength << ", " << p.fadeOutLength << "}";
    return os.str();
}

// Every invariant the edits promise, as a failure text (empty when all hold).
std::string invariantViolation (const WaveformClipPoints& p, int64_t totalFrames, LoopMode mode)
{
    // Positions are inclusive frame numbers, so the last one is totalFrames - 1. With 0 or 1
    // frames, or a negative count, everything has to sit at 0.
    const int64_t last = totalFrames >= 2 ? totalFrames - 1 : 0;

    if (! (0 <= p.sampleStart && p.sampleStart <= p.sampleEnd && p.sampleEnd <= last))
        return "sample start and end outside 0..last frame";

    // A loop is absent only when both points are -1. A half-set loop such as 100 and -1 falls
    // through to the next check and is reported there.
    const bool noLoop = p.loopStart == -1 && p.loopEnd == -1;

    if (! noLoop && ! (p.sampleStart <= p.loopStart && p.loopStart <= p.loopEnd && p.loopEnd <= p.sampleEnd))
        return "loop neither absent nor inside the clip";

    // Has to come after the loop check, since the limit is worked out from the loop and clip
    // points and means little if those are out of order.
    if (! (0 <= p.crossfadeLength && p.crossfadeLength <= waveform_clip_editing::crossfadeLimit (p, mode)))
        return "crossfade outside 0..limit";

    // The distance between the ends, one less than the number of frames: a clip of 100..200 allows
    // fades of up to 100. The two fades are checked separately, so together they may be longer
    // than the clip.
    const int64_t clipLength = std::max<int64_t> (0, p.sampleEnd - p.sampleStart);

    if (! (0 <= p.fadeInLength && p.fadeInLength <= clipLength && 0 <= p.fadeOutLength && p.fadeOutLength <= clipLength))
        return "fade outside 0..clip length";

    return {};
}

//==============================================================================
TEST (WaveformClipEditing, CrossfadeLimitByLoopMode)
{
    struct Case
    {
        WaveformClipPoints points;
        LoopMode mode;
        int64_t limit;
    };

    // In the fourth row from the end the loop 500..500 is a single frame, so its length of 1 is
    // the limit although there is plenty of room on both sides.
    const Case cases[] {
        { { 0, 999, 100, 199, 0, 0, 0 }, LoopMode::forward, 100 },
        { { 0, 999, 50, 199, 0, 0, 0 }, LoopMode::forward, 50 },
        { { 0, 999, 50, 199, 0, 0, 0 }, LoopMode::backward, 150 },
        { { 0, 999, 50, 199, 0, 0, 0 }, LoopMode::alternating, 50 },
        { { 0, 999, 50, 199, 0, 0, 0 }, LoopMode::none, 50 },
        { { 0, 999, 50, 199, 0, 0, 0 }, static_cast<LoopMode> (9), 50 },
        { { 0, 999, 0, 199, 0, 0, 0 }, LoopMode::forward, 0 },
        { { 0, 999, 0, 199, 0, 0, 0 }, LoopMode::alternating, 0 },
        { { 0, 999, 0, 199, 0, 0, 0 }, LoopMode::backward, 200 },
        { { 0, 999, 800, 999, 0, 0, 0 }, LoopMode::backward, 0 },
        { { 0, 999, 500, 500, 0, 0, 0 }, LoopMode::alternating, 1 },
        { { 0, 999, -1, -1, 0, 0, 0 }, LoopMode::forward, 0 },
        { { 0, 999, 300, 200, 0, 0, 0 }, LoopMode::backward, 0 },
    };

    for (const auto& c : cases)
        EXPECT_EQ (waveform_clip_editing::crossfadeLimit (c.points, c.mode), c.limit) << str (c.points) << " mode " << (int) c.mode;

    // A requested crossfade of 150 on the first case is stored as 100.
    WaveformClipPoints p { 0, 999, 0, 0, 0, 0, 0 };
    waveform_clip_editing::applyLoopSelection (p, 100, 199, 150, clampOnly, LoopMode::forward);
    EXPECT_EQ (p, (WaveformClipPoints { 0, 999, 100, 199, 100, 0, 0 }));
}

// The clip is settled first, then the loop against it, then the crossfade and fades against both.
// A later value therefore sees bounds that are already final.
TEST (WaveformClipEditing, Sanitise)
{
    struct Case
    {
        const char* name;
        WaveformClipPoints in;
        int64_t totalFrames;
        LoopMode mode;
        WaveformClipPoints out;
    };

    // When the ends cross, the clip start wins and the end moves to it. A loop that is crossed or
    // half set is removed rather than repaired, and its crossfade goes with it. Without frames a
    // given loop collapses to 0..0, which still counts as a loop, unlike -1, -1.
    const Case cases[] {
        { "valid points stay", { 10, 900, 100, 199, 50, 20, 30 }, 1000, LoopMode::forward, { 10, 900, 100, 199, 50, 20, 30 } },
        { "clip limited to the file", { -5, 5000, 100, 4000, 0, 0, 0 }, 1000, LoopMode::forward, { 0, 999, 100, 999, 0, 0, 0 } },
        { "end before start", { 500, 100, -1, -1, 0, 0, 0 }, 1000, LoopMode::forward, { 500, 500, -1, -1, 0, 0, 0 } },
        { "loop pulled into the clip", { 200, 800, 100, 900, 0, 0, 0 }, 1000, LoopMode::forward, { 200, 800, 200, 800, 0, 0, 0 } },
        { "loop start without end removed", { 0, 999, 100, -1, 40, 0, 0 }, 1000, LoopMode::backward, { 0, 999, -1, -1, 0, 0, 0 } },
        { "crossed loop removed", { 0, 999, 300, 200, 40, 0, 0 }, 1000, LoopMode::backward, { 0, 999, -1, -1, 0, 0, 0 } },
        { "crossfade limited", { 0, 999, 100, 199, 500, 0, 0 }, 1000, LoopMode::forward, { 0, 999, 100, 199, 100, 0, 0 } },
        { "negative crossfade and fades", { 0, 999, 100, 199, -4, -1, -2 }, 1000, LoopMode::forward, { 0, 999, 100, 199, 0, 0, 0 } },
        { "fades cut each on its own", { 100, 200, -1, -1, 0, 90, 150 }, 1000, LoopMode::forward, { 100, 200, -1, -1, 0, 90, 100 } },
        { "no frames", { 3, 9, 4, 8, 2, 5, 5 }, 0, LoopMode::backward, { 0, 0, 0, 0, 0, 0, 0 } },
        { "one frame", { 3, 9, 4, 8, 2, 5, 5 }, 1, LoopMode::backward, { 0, 0, 0, 0, 0, 0, 0 } },
    };

    for (const auto& c : cases)
    {
        auto p = c.in;
        waveform_clip_editing::sanitiseClipPointsExact (p, c.totalFrames, c.mode);
        EXPECT_EQ (p, c.out) << c.name;
    }
}

TEST (WaveformClipEditing, SettersMoveOnePointAndRefitTheRest)
{
    // The edit is a callable so that rows for different setters, with different arguments, can
    // share one table and one loop.
    struct Case
    {
        const char* name;
        WaveformClipPoints in;
        std::function<void (WaveformClipPoints&)> edit;
        WaveformClipPoints out;
    };

    using namespace waveform_clip_editing;
    const auto fwd = LoopMode::forward;

    // A moved point stops at its partner instead of pushing it: loop start 500 against a loop end
    // of 200 becomes 200. Dependants follow: moving the sample start to 250 takes the loop start
    // from 100 to 250, leaves no room for the crossfade, and cuts the fade-in from 700 to 900 -
    // 250 = 650. The loop setters add the missing partner from the clip bounds, but do nothing if
    // there are no frames.
    const Case cases[] {
        { "loop start creates a loop to the sample end", { 10, 900, -1, -1, 0, 0, 0 }, [&] (auto& p)
          { setLoopStart (p, 300, 1000, clampOnly, fwd); },
          { 10, 900, 300, 900, 0, 0, 0 } },
        { "loop end creates a loop from the sample start", { 10, 900, -1, -1, 0, 0, 0 }, [&] (auto& p)
          { setLoopEnd (p, 300, 1000, clampOnly, fwd); },
          { 10, 900, 10, 300, 0, 0, 0 } },
        { "loop start no later than the loop end", { 10, 900, 100, 200, 0, 0, 0 }, [&] (auto& p)
          { setLoopStart (p, 500, 1000, clampOnly, fwd); },
          { 10, 900, 200, 200, 0, 0, 0 } },
        { "loop end no earlier than the loop start", { 10, 900, 100, 200, 0, 0, 0 }, [&] (auto& p)
          { setLoopEnd (p, 20, 1000, clampOnly, fwd); },
          { 10, 900, 100, 100, 0, 0, 0 } },
        { "moving the loop start shrinks the crossfade", { 0, 900, 100, 200, 80, 5, 5 }, [&] (auto& p)
          { setLoopStart (p, 40, 1000, clampOnly, fwd); },
          { 0, 900, 40, 200, 40, 5, 5 } },
        { "loop start with no frames", { 0, 0, -1, -1, 0, 0, 0 }, [&] (auto& p)
          { setLoopStart (p, 0, 0, clampOnly, fwd); },
          { 0, 0, -1, -1, 0, 0, 0 } },
        { "loop end with no frames", { 0, 0, -1, -1, 0, 0, 0 }, [&] (auto& p)
          { setLoopEnd (p, 0, -3, clampOnly, fwd); },
          { 0, 0, -1, -1, 0, 0, 0 } },
        { "sample start stops at the sample end", { 10, 500, -1, -1, 0, 0, 0 }, [&] (auto& p)
          { setSampleStart (p, 800, 1000, clampOnly, fwd); },
          { 500, 500, -1, -1, 0, 0, 0 } },
        { "sample end stops at the sample start", { 300, 500, -1, -1, 0, 0, 0 }, [&] (auto& p)
          { setSampleEnd (p, 10, 1000, clampOnly, fwd); },
          { 300, 300, -1, -1, 0, 0, 0 } },
        { "sample end stops at the last frame", { 300, 500, -1, -1, 0, 0, 0 }, [&] (auto& p)
          { setSampleEnd (p, 5000, 1000, clampOnly, fwd); },
          { 300, 999, -1, -1, 0, 0, 0 } },
        { "sample start pulls the loop, crossfade and fades in", { 0, 900, 100, 400, 100, 700, 10 }, [&] (auto& p)
          { setSampleStart (p, 250, 1000, clampOnly, fwd); },
          { 250, 900, 250, 400, 0, 650, 10 } },
        { "sample end pulls the loop in", { 0, 900, 100, 400, 50, 0, 0 }, [&] (auto& p)
          { setSampleEnd (p, 300, 1000, clampOnly, fwd); },
          { 0, 300, 100, 300, 50, 0, 0 } },
        { "a loop start without end is dropped", { 0, 900, 100, -1, 0, 0, 0 }, [&] (auto& p)
          { setSampleStart (p, 5, 1000, clampOnly, fwd); },
          { 5, 900, -1, -1, 0, 0, 0 } },
        { "loop selection replaces the crossfade", { 0, 900, 100, 400, 50, 0, 0 }, [&] (auto& p)
          { applyLoopSelection (p, 300, 600, -7, clampOnly, fwd); },
          { 0, 900, 300, 600, 0, 0, 0 } },
        { "loop selection kept inside the clip", { 100, 800, -1, -1, 0, 0, 0 }, [&] (auto& p)
          { applyLoopSelection (p, -50, 5000, 30, clampOnly, LoopMode::backward); },
          { 100, 800, 100, 800, 0, 0, 0 } },
    };

    for (const auto& c : cases)
    {
        auto p = c.in;
        c.edit (p);
        EXPECT_EQ (p, c.out) << c.name << ": got " << str (p);
    }
}

// Loop points that cross while being snapped back into a moved clip meet at the
// snapped loop end, with no crossfade.
TEST (WaveformClipEditing, CrossedLoopPointsBecomeAOneFrameLoopAtTheLoopEnd)
{
    // A snap that pulls a loop start of 300 up to 350, past a loop end of 320.
    const SnapFunction snap = [] (int64_t p, int64_t lo, int64_t hi)
    { return waveform_clip_editing::clampOnly (p == 300 ? 350 : p, lo, hi); };
    // The 0 for the crossfade comes from the crossing itself: the final loop 320..320 has a length
    // of 1 and much room after it, so its own limit would still let 1 of the 20 frames through.
    WaveformClipPoints p { 0, 900, 300, 320, 20, 0, 0 };
    waveform_clip_editing::setSampleStart (p, 10, 1000, snap, LoopMode::backward);
    EXPECT_EQ (p, (WaveformClipPoints { 10, 900, 320, 320, 0, 0, 0 }));
}

// Random edits of every kind, with random (often out-of-range) positions and lengths,
// through three snap functions, from random starting points made valid by the
// sanitiser. Every invariant holds after every step, and each edit leaves alone what
// it promises to leave alone.
TEST (WaveformClipEditing, RandomEditsKeepEveryInvariant)
{
    // A fixed seed makes a failure repeatable, but only with the same standard library: the
    // engine's numbers are specified, while the way uniform_int_distribution maps them is not.
    const uint32_t seed = 20240917u;
    std::cout << "random clip edits, seed " << seed << "\n";
    std::mt19937_64 random (seed);

    const auto uniform = [&] (int64_t lo, int64_t hi)
    { return std::uniform_int_distribution<int64_t> (lo, hi) (random); };

    // A signal with some crossings, for the model's own snap function.
    std::vector<float> signal (5000);

    // About one sample in five is negative, so sign changes are close together, yet some narrow
    // ranges contain none.
    for (auto& v : signal)
        v = uniform (0, 9) < 2 ? -0.5f : 0.5f;

    WaveformProcessingWorker worker;
    ASSERT_TRUE (worker.loadFromChannelSamples ({ signal }, 44100));
    // Set after the load, because loading switches snapping off. Without it the worker's function
    // would merely clamp, and the second snap would test the same as the first.
    worker.snapToZeroCrossings = true;

    // Any value within [low, high], the loosest snap the edits must cope with.
    const SnapFunction anywhere = [&] (int64_t, int64_t lo, int64_t hi)
    { return lo <= hi ? uniform (lo, hi) : lo; };
    const SnapFunction snaps[] { clampOnly, worker.makeSnapFn(), anywhere };
    const char* snapNames[] { "clamp", "zero crossings", "anywhere in range" };

    for (int run = 0; run < 400; ++run)
    {
        // Every tenth run gets 0 to 2 frames, where positions collapse to 0 or nearly so. Of the
        // others, those divisible by 3 get the full 5000, which lets the zero-crossing snap take
        // part.
        const int64_t totalFrames = run % 10 == 0 ? uniform (0, 2) : (run % 3 == 0 ? 5000 : uniform (3, 5000));
        const auto mode = static_cast<LoopMode> (uniform (0, 4));
        const int snapIndex = (int) uniform (0, 2);
        // The worker's snap only knows its own 5000 frames.
        const auto& snap = (snapIndex == 1 && totalFrames != 5000) ? snaps[0] : snaps[snapIndex];

        const auto anyPosition = [&]
        { return uniform (-20, totalFrames + 20); };

        // Members in braces are evaluated from left to right, which keeps the order of the draws
        // fixed. As arguments of a function call their order would be up to the implementation.
        WaveformClipPoints p { anyPosition(), anyPosition(), anyPosition(), anyPosition(), uniform (-10, 3000), uniform (-10, 3000), uniform (-10, 3000) };
        // The edits promise valid points only when given valid points, so the random start has to
        // be mended before the first step.
        waveform_clip_editing::sanitiseClipPointsExact (p, totalFrames, mode);
        ASSERT_EQ (invariantViolation (p, totalFrames, mode), "") << "run " << run << " after sanitising: " << str (p);

        for (int step = 0; step < 60; ++step)
        {
            // The copy is what the checks after the edit compare with, to see what the edit left
            // alone.
            const auto before = p;
            const int op = (int) uniform (0, 5);
            // Drawn in separate statements and for each operation, needed or not, so these draws
            // consume the generator in the same order whichever edit follows.
            const int64_t a = anyPosition();
            const int64_t b = anyPosition();
            const int64_t length = uniform (-10, 3000);

            switch (op)
            {
                case 0:
                    waveform_clip_editing::setSampleStart (p, a, totalFrames, snap, mode);
                    break;
                case 1:
                    waveform_clip_editing::setSampleEnd (p, a, totalFrames, snap, mode);
                    break;
                case 2:
                    waveform_clip_editing::setLoopStart (p, a, totalFrames, snap, mode);
                    break;
                case 3:
                    waveform_clip_editing::setLoopEnd (p, a, totalFrames, snap, mode);
                    break;
                case 4:
                    waveform_clip_editing::applyLoopSelection (p, a, b, length, snap, mode);
                    break;
                default:
                    // Breaks the three lengths directly and leaves the repair to the sanitiser.
                    // This is the one operation here that does not go through a snap function.
                    p.fadeInLength = length;
                    p.fadeOutLength = uniform (-10, 3000);
                    p.crossfadeLength = uniform (-10, 3000);
                    waveform_clip_editing::sanitiseClipPointsExact (p, totalFrames, mode);
                    break;
            }

            const char* opNames[] { "setSampleStart", "setSampleEnd", "setLoopStart", "setLoopEnd", "applyLoopSelection", "sanitise" };
            // A lambda, because googletest evaluates the streamed message only on failure;
            // building this string for 24000 steps would be wasted work.
            const auto where = [&]
            {
                std::ostringstream s;
                s << "run " << run << " step " << step << " " << opNames[op] << " (" << a << ", " << b << ", " << length << ") frames "
                  << totalFrames << " mode " << (int) mode << " snap " << snapNames[snapIndex] << ": " << str (before) << " -> " << str (p);
                return s.str();
            };

            // Asserted so that the test stops at the first broken step. Later steps would start
            // from invalid points and report failures that are only consequences.
            ASSERT_EQ (invariantViolation (p, totalFrames, mode), "") << where();

            // The sanitiser has nothing left to mend.
            auto again = p;
            waveform_clip_editing::sanitiseClipPointsExact (again, totalFrames, mode);
            ASSERT_EQ (again, p) << where();

            if (op == 2 || op == 3 || op == 4)
            {
                ASSERT_EQ (p.sampleStart, before.sampleStart) << where();
                ASSERT_EQ (p.sampleEnd, before.sampleEnd) << where();
            }

            // Fades depend on the clip length, which these two setters do not change, so there is
            // no reason for them to move.
            if (op == 2 || op == 3)
            {
                ASSERT_EQ (p.fadeInLength, before.fadeInLength) << where();
                ASSERT_EQ (p.fadeOutLength, before.fadeOutLength) << where();

                // With at least one frame, setting one loop point is enough to create a whole
                // loop. With none, the setter returns without touching anything.
                if (totalFrames >= 1)
                {
                    ASSERT_TRUE (p.hasLoop()) << where();
                }
                else
                {
                    ASSERT_EQ (p, before) << where();
                }
            }

            // Holds for 0 frames as well, unlike for the two loop setters: applyLoopSelection is
            // not told the frame count and places the loop at 0..0.
            if (op == 4)
            {
                ASSERT_TRUE (p.hasLoop()) << where();
            }

            // Moving a clip end may shrink a loop down to one frame but neither removes nor
            // creates it. This relies on the earlier sanitising, since a half-set loop would be
            // dropped here.
            if (op == 0 || op == 1)
            {
                ASSERT_EQ (p.hasLoop(), before.hasLoop()) << where();
            }
        }
    }
}
} // namespace
