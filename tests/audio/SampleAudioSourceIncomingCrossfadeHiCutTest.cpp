/*
 * Checks the stereo hi-cut filter on the incoming side of a loop crossfade. A start frequency of
 * 20000 must leave frames and state untouched; at 300 each channel must match a reference state of
 * its own, until a new zone number restarts both.
 */
#include "audio/SampleAudioSourceIncomingCrossfadeHiCut.h"

#include <gtest/gtest.h>

namespace
{
namespace hicut = corvane::crossfade_hicut;

TEST (IncomingCrossfadeHiCut, BypassKeepsFrameStatesAndZone)
{
    SampleAudioSourceIncomingCrossfadeHiCut filter;
    // Preset to differ from the zone 2 passed below, so an update during bypass would show.
    filter.zone = 1;
    const auto out = filter.process ({ 0.25f, -0.5f }, 0.5f, 2, { 20000, -70, hicut::CurveMode::powerCurve, 48000.0 });
    EXPECT_EQ (out.left, 0.25f);
    EXPECT_EQ (out.right, -0.5f);
    EXPECT_EQ (filter.zone, 1);
    EXPECT_FALSE (filter.leftState.initialised);
}

TEST (IncomingCrossfadeHiCut, ChannelsAreFilteredSeparatelyAndAZoneChangeRestartsFromRest)
{
    const SampleAudioSourceIncomingCrossfadeHiCut::Settings settings { 300, -70, hicut::CurveMode::powerCurve, 48000.0 };
    SampleAudioSourceIncomingCrossfadeHiCut filter;
    hicut::TwoPoleState left, right;

    for (int i = 0; i < 50; ++i)
    {
        const float p = (float) i / 49.0f;
        // The channels repeat every 3 and 5 frames with opposite signs, so swapped or shared
        // states would show.
        const sample_audio_source_frames::StereoFrame in { (i % 3) * 0.3f, -(i % 5) * 0.2f };
        const auto out = filter.process (in, p, 1, settings);
        EXPECT_EQ (out.left, hicut::processSample (left, in.left, p, 300, -70, hicut::CurveMode::powerCurve, 48000.0));
        EXPECT_EQ (out.right, hicut::processSample (right, in.right, p, 300, -70, hicut::CurveMode::powerCurve, 48000.0));
    }

    EXPECT_EQ (filter.zone, 1);

    // A new zone: both channels start at rest on the new frame.
    const auto out = filter.process ({ 0.9f, -0.7f }, 0.0f, 2, settings);
    EXPECT_EQ (filter.zone, 2);
    // The previous frame was (0.3, -0.8), so these values come from restarted states.
    EXPECT_NEAR (out.left, 0.9f, 1.0e-6f);
    EXPECT_NEAR (out.right, -0.7f, 1.0e-6f);
}
} // namespace
