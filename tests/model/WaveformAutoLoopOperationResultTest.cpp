/*
 * Pins the default values of an auto-loop result, which double as its failure value, and the
 * conversion of a loop end from exclusive to inclusive.
 */
#include "model/WaveformAutoLoopOperationResult.h"

#include <gtest/gtest.h>

TEST (WaveformAutoLoopOperationResult, DefaultsAreTheFailureResult)
{
    const WaveformAutoLoopOperationResult r;
    EXPECT_FALSE (r.success);
    EXPECT_FALSE (r.cancelled);
    EXPECT_EQ (r.loopStart, -1);
    EXPECT_EQ (r.loopEnd, -1);
    EXPECT_EQ (r.crossfadeLength, 0);
    EXPECT_EQ (r.curve, corvane::CrossfadeCurve::sCurve);
    EXPECT_FALSE (r.hasHiCut);
    EXPECT_EQ (r.hiCutStartHz, 20000);
    EXPECT_EQ (r.hiCutCurveMode, 1);
    EXPECT_EQ (r.hiCutCurve, -70);
    EXPECT_EQ (WaveformAutoLoopOperationResult::failure(), r);

    auto cancelled = r;
    cancelled.cancelled = true;
    EXPECT_EQ (WaveformAutoLoopOperationResult::cancelledResult(), cancelled);
}

// The conversion subtracts 1 but stops at 0, and passes the no-loop value -1 through: 48000 gives
// 47999, while 1 and 0 both give 0.
TEST (WaveformAutoLoopOperationResult, ExclusiveEndBecomesInclusive)
{
    const struct
    {
        int64_t exclusiveEnd;
        int64_t inclusiveEnd;
    } cases[] = { { -1, -1 }, { 0, 0 }, { 1, 0 }, { 48000, 47999 } };

    for (const auto& c : cases)
        EXPECT_EQ (inclusiveLoopEndFromExclusive (c.exclusiveEnd), c.inclusiveEnd) << c.exclusiveEnd;
}
