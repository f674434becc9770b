// What the Creator's input monitor publishes for each situation of the main component.

#include "creator/CreatorProcessingMonitor.h"

#include <gtest/gtest.h>

#include <limits>

namespace
{
namespace monitor = corvane::creator_monitor;

// The two outputs follow different rules. inputActive needs the Creator page, online mode and a
// non-empty input id together. controlsEnabled also holds offline on the Creator, with or without
// a remembered input, so offline with "mono:0" expects false and true.
TEST (CreatorProcessingMonitor, TheInputIsLiveOnlyOnTheCreatorWithAnOnlineInput)
{
    struct Case
    {
        const char* what;
        monitor::Situation situation;
        bool inputActive, controlsEnabled;
    };
    const Case cases[] = {
        { "Creator, online, input chosen", { true, true, "stereo:0,1", 1.0f }, true, true },
        { "Creator, online, no input", { true, true, "", 1.0f }, false, false },
        { "Creator, offline with an input remembered", { true, false, "mono:0", 1.0f }, false, true },
        { "Creator, offline, no input", { true, false, "", 1.0f }, false, true },
        { "Sample Map page, online, input chosen", { false, true, "mono:0", 1.0f }, false, false },
        { "Sample Map page, offline", { false, false, "", 1.0f }, false, false },
    };
    for (const auto& c : cases)
    {
        const auto outcome = monitor::decide (c.situation);
        EXPECT_EQ (outcome.inputActive, c.inputActive) << c.what;
        EXPECT_EQ (outcome.controlsEnabled, c.controlsEnabled) << c.what;
    }
}

// The shown level and the published gain are limited separately. A gain of 4 is about 12.04 dB, so
// it shows as 12 but is published unchanged, while 10 is 20 dB and is cut on both sides. Zero,
// negative and NaN gains have no usable logarithm and land on the slider's floor with silence.
TEST (CreatorProcessingMonitor, TheGainShowsInDecibelsAndIsPublishedWithinZeroToFour)
{
    struct Case
    {
        float gain;
        double shownDb;
        float published;
    };
    // 20 log10 (2) = 6.0206 dB, 20 log10 (0.5) = -6.0206 dB; the slider spans -24..12.
    const Case cases[] = {
        { 1.0f, 0.0, 1.0f },
        { 2.0f, 6.0206, 2.0f },
        { 0.5f, -6.0206, 0.5f },
        { 0.0f, -24.0, 0.0f },
        { 10.0f, 12.0, 4.0f },
        { 4.0f, 12.0, 4.0f },
        { -1.0f, -24.0, 0.0f },
        { std::numeric_limits<float>::quiet_NaN(), -24.0, 0.0f },
    };
    for (const auto& c : cases)
    {
        const auto outcome = monitor::decide ({ true, true, "mono:0", c.gain });
        // The decibels need a tolerance because the table rounds them to four places; the gain is
        // either passed through or a limit, so it must match exactly.
        EXPECT_NEAR (outcome.recordingLevelDb, c.shownDb, 1.0e-4) << c.gain;
        EXPECT_EQ (outcome.publishedGain, c.published) << c.gain;
    }
}
} // namespace
