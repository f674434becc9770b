#include "sampleeditor/WaveformComponent.h"

#include "loopsearch/LoopTestSignals.h"

#include <gtest/gtest.h>

// The waveform view taking a loop found by the search in a time selection.

TEST (WaveformSelectionLoopSearch, TheViewAppliesAResultThroughItsClipEdits)
{
    WaveformComponent view;
    view.loadFromChannelSamples ({ loop_test_signals::sine (100.0, 4000) }, 48000, -1);
    std::vector<WaveformClipPoints> reported;
    view.onClipPointsChanged = [&] (const WaveformClipPoints& p)
    { reported.push_back (p); };
    view.crossfadeCurve = 1;

    // Unsuccessful: nothing.
    view.applyAutoLoopResult (WaveformAutoLoopOperationResult::failure());
    EXPECT_TRUE (reported.empty());

    // Crossfade 0 with curve 3: the crossfade becomes 0, the curve stays.
    WaveformAutoLoopOperationResult r;
    r.success = true;
    r.loopStart = 1000;
    r.loopEnd = 1999;
    r.crossfadeLength = 0;
    r.curve = corvane::CrossfadeCurve::equalPower;
    view.applyAutoLoopResult (r);
    EXPECT_EQ (view.crossfadeCurve, 1);
    EXPECT_EQ (view.clipPoints.loopStart, 1000);
    EXPECT_EQ (view.clipPoints.loopEnd, 1999);
    ASSERT_EQ (reported.size(), 1u);

    // Hi-cut values are limited: 30000 -> 20000, mode 5 -> 1, curve -150 -> -100.
    r.crossfadeLength = 100;
    r.hasHiCut = true;
    r.hiCutStartHz = 30000;
    r.hiCutCurveMode = 5;
    r.hiCutCurve = -150;
    view.applyAutoLoopResult (r);
    EXPECT_EQ (view.crossfadeCurve, 3);
    EXPECT_EQ (view.hiCutStartHz, 20000);
    EXPECT_EQ (view.hiCutCurveMode, 1);
    EXPECT_EQ (view.hiCutCurve, -100);
    EXPECT_EQ (view.clipPoints.crossfadeLength, 100);
}
