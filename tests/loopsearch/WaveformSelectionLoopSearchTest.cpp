#include "loopsearch/WaveformSelectionLoopSearch.h"

#include "loopsearch/LoopTestSignals.h"

#include <gtest/gtest.h>

// The loop search in a time selection: which part of the clip it searches, and the
// inclusive loop end of its result.

namespace
{
waveform_selection_loop_search::Input inputFor (int64_t frames, WaveformClipPoints clip, int64_t a, int64_t b)
{
    waveform_selection_loop_search::Input input;
    input.mono = std::make_shared<const std::vector<float>> (loop_test_signals::sine (100.0, frames));
    input.totalFrames = frames;
    input.clip = clip;
    input.sampleRate = 48000;
    input.selectionA = a;
    input.selectionB = b;
    return input;
}
} // namespace

TEST (WaveformSelectionLoopSearch, TheSelectionBecomesFractionsOfTheClip)
{
    struct Case
    {
        const char* name;
        WaveformClipPoints clip;
        int64_t a, b;
        bool searches;
        double start, end;
    };
    const WaveformClipPoints clip { 0, 1000, -1, -1, 0, 0, 0 };
    const Case cases[] = {
        // 100..300 of 0..1000: 0.1 .. 0.3, in either order.
        { "forwards", clip, 100, 300, true, 0.1, 0.3 },
        { "backwards", clip, 300, 100, true, 0.1, 0.3 },
        // 900..2000 is cut to 900..1000: 0.9 .. 1.
        { "past the end", clip, 900, 2000, true, 0.9, 1.0 },
        { "wholly outside", clip, 1200, 2000, false, 0, 0 },
        // Two neighbouring frames: 0.5 .. 0.501.
        { "two frames", clip, 500, 501, true, 0.5, 0.501 },
        // A clip from 200 to 600 (len 400): 300..500 -> 0.25 .. 0.75; 100..300 -> 0 .. 0.25.
        { "offset clip", { 200, 600, -1, -1, 0, 0, 0 }, 300, 500, true, 0.25, 0.75 },
        { "before the clip start", { 200, 600, -1, -1, 0, 0, 0 }, 100, 300, true, 0.0, 0.25 },
        { "clip without length", { 400, 400, -1, -1, 0, 0, 0 }, 100, 700, false, 0, 0 },
        { "no selection", clip, -1, -1, false, 0, 0 },
        { "equal ends", clip, 300, 300, false, 0, 0 },
    };

    for (const auto& c : cases)
    {
        double start = -1.0, end = -1.0;
        EXPECT_EQ (waveform_selection_loop_search::selectionFractions (inputFor (2000, c.clip, c.a, c.b), start, end), c.searches) << c.name;
        if (c.searches)
        {
            EXPECT_NEAR (start, c.start, 1e-12) << c.name;
            EXPECT_NEAR (end, c.end, 1e-12) << c.name;
        }
    }

    // No audio: nothing is searched.
    auto empty = inputFor (2000, clip, 100, 300);
    empty.mono = std::make_shared<const std::vector<float>>();
    double start = 0, end = 0;
    EXPECT_FALSE (waveform_selection_loop_search::selectionFractions (empty, start, end));
}

TEST (WaveformSelectionLoopSearch, TheFoundLoopLiesInTheSelectionWithAnInclusiveEnd)
{
    // A sine of period 100 frames: any loop found is a whole number of periods long,
    // so with an inclusive end (end - start + 1) is a multiple of 100.
    const auto input = inputFor (20000, { 0, 19999, -1, -1, 0, 0, 0 }, 12000, 4000);
    int calls = 0;
    const auto result = waveform_selection_loop_search::search (input, [&] (double)
                                                                { ++calls; return true; });
    ASSERT_TRUE (result.success);
    EXPECT_GT (calls, 0);
    EXPECT_GE (result.loopStart, 4000);
    EXPECT_LE (result.loopEnd, 12000);
    EXPECT_EQ ((result.loopEnd - result.loopStart + 1) % 100, 0) << result.loopStart << ".." << result.loopEnd;
    EXPECT_FALSE (result.hasHiCut);

    // Outside the clip: failure without a progress call.
    calls = 0;
    const auto outside = waveform_selection_loop_search::search (inputFor (2000, { 0, 1000, -1, -1, 0, 0, 0 }, 1200, 2000),
                                                                 [&] (double)
                                                                 { ++calls; return true; });
    EXPECT_FALSE (outside.success);
    EXPECT_FALSE (outside.cancelled);
    EXPECT_EQ (calls, 0);

    // Cancelled at the first report.
    const auto cancelled = waveform_selection_loop_search::search (input, [] (double)
                                                                   { return false; });
    EXPECT_TRUE (cancelled.cancelled);
    EXPECT_FALSE (cancelled.success);
}
