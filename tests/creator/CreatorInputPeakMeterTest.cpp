// The Creator's input peak meter: the ballistics of its display tick by tick, the bar
// length of a level, and what paint draws for one and two channels and inactive.

#include "creator/CreatorInputPeakMeter.h"
#include "ui/LookTestImages.h"

#include <gtest/gtest.h>

#include <cmath>

namespace
{
using Meter = CreatorInputPeakMeter;
using namespace look_test;

struct Tick
{
    float level;
    float expectedDisplay;
};

// Worked by hand: a peak is caught at once and held for two ticks; then each tick falls
// 0.8 dB from the envelope: 1.0 -> 10^(-0.8/20) = 0.912011 -> 10^(-1.6/20) = 0.831764.
// A level above the falling envelope is caught again: 0.9, held, then 0.9 falls to
// 10^((20 log10 0.9 - 0.8)/20) = 0.820810, never below the level (0.5) under it.
const Tick ballistics[] = {
    { 1.0f, 1.0f },      // caught, hold 2
    { 0.0f, 1.0f },      // hold 1
    { 0.0f, 1.0f },      // hold 0
    { 0.0f, 0.912011f }, // -0.8 dB
    { 0.0f, 0.831764f }, // -1.6 dB
    { 0.9f, 0.9f },      // caught
    { 0.5f, 0.9f },
    { 0.5f, 0.9f },
    { 0.5f, 0.820810f },
    { 0.8f, 0.8f }, // not above the envelope but above its next step: caught
};

TEST (CreatorInputPeakMeter, BallisticsTable)
{
    Meter meter;
    meter.active = true;
    meter.channels = 1;
    meter.levelRight = 1.0f; // ignored with one channel

    int index = 0;
    for (const auto& tick : ballistics)
    {
        SCOPED_TRACE ("tick " + std::to_string (index++));
        meter.levelLeft = tick.level;
        meter.tick();
        EXPECT_NEAR (meter.getDisplayLeft(), tick.expectedDisplay, 1.0e-5f);
        EXPECT_EQ (meter.getDisplayRight(), 0.0f);
    }
}

// After its hold a full-scale peak falls 0.8 dB a tick (about 24 dB a second at 33 ms) and
// drops out at -60 dB: 75 falling ticks, 76 when rounding leaves the 75th a hair above.
TEST (CreatorInputPeakMeter, FallsToNothingBelowMinusSixtyDecibels)
{
    Meter meter;
    meter.active = true;
    meter.channels = 2;
    meter.levelLeft = 1.0f;
    meter.levelRight = 0.5f;
    meter.tick();
    EXPECT_EQ (meter.getDisplayRight(), 0.5f);

    meter.levelLeft = meter.levelRight = 0.0f;
    meter.tick();
    meter.tick();

    for (int k = 1; k <= 74; ++k)
    {
        meter.tick();
        const auto expectedDb = -0.8f * (float) k;
        ASSERT_NEAR (20.0f * std::log10 (meter.getDisplayLeft()), expectedDb, 0.01f) << "falling tick " << k;
    }

    meter.tick();
    EXPECT_LE (meter.getDisplayLeft(), 0.0010001f); // -60 dB, or nothing
    meter.tick();
    EXPECT_EQ (meter.getDisplayLeft(), 0.0f);
    EXPECT_EQ (meter.getDisplayRight(), 0.0f);
}

TEST (CreatorInputPeakMeter, InactiveShowsNothing)
{
    Meter meter;
    meter.active = true;
    meter.channels = 2;
    meter.levelLeft = meter.levelRight = 1.0f;
    meter.tick();
    ASSERT_EQ (meter.getDisplayLeft(), 1.0f);

    meter.active = false;
    meter.tick();
    EXPECT_EQ (meter.getDisplayLeft(), 0.0f);
    EXPECT_EQ (meter.getDisplayRight(), 0.0f);
    EXPECT_EQ (meter.getHoldLeft(), 0);
}

TEST (CreatorInputPeakMeter, BarFractionTable)
{
    struct Case
    {
        float level;
        bool active;
        float fraction;
    };
    // (20 log10 v + 60) / 60: 0 dB fills the bar, -20 dB two thirds, -6.02 dB 0.89966.
    const Case cases[] = { { 1.0f, true, 1.0f }, { 4.0f, true, 1.0f }, { 0.1f, true, 2.0f / 3.0f }, { 0.5f, true, 0.899657f }, { 0.001f, true, 0.0f }, { 0.0f, true, 0.0f }, { 1.0f, false, 0.0f } };

    for (const auto& c : cases)
        EXPECT_NEAR (Meter::barFraction (c.level, c.active), c.fraction, 1.0e-5f) << c.level << " " << c.active;
}

bool isGrey (juce::Colour c)
{
    return std::abs ((int) c.getRed() - (int) c.getGreen()) <= 3 && std::abs ((int) c.getGreen() - (int) c.getBlue()) <= 3;
}

// A 200 x 40 meter: bars from x 4.5 over bw = 191 units; two bars of (31 - 3) / 2 = 14
// units at y 4.5 and 21.5. At x 60 the bar gradient is 0.2906 of the way, 0.4036 of the
// way from green 0xff38a85c to yellow 0xffe6c03e: about (126, 178, 80).
TEST (CreatorInputPeakMeter, PaintsBarsByLevelAndChannels)
{
    Meter meter;
    meter.setSize (200, 40);
    meter.active = true;
    meter.channels = 1;
    meter.levelLeft = 1.0f;
    meter.tick();

    auto image = renderComponent (meter);
    EXPECT_TRUE (coloursNear (pixelAt (image, 60.0f, 8.0f), juce::Colour (0xff7eb250u), 6));
    EXPECT_FALSE (isGrey (pixelAt (image, 60.0f, 30.0f))) << "one channel is one full-height bar";

    meter.channels = 2;
    meter.levelLeft = 1.0f;
    meter.levelRight = 0.0f;
    meter.tick();
    image = renderComponent (meter);
    EXPECT_FALSE (isGrey (pixelAt (image, 60.0f, 8.0f)));
    EXPECT_TRUE (isGrey (pixelAt (image, 60.0f, 30.0f))) << "the right bar is empty";

    // -20 dB fills two thirds: the bar ends near x 4.5 + 127.3.
    meter.channels = 1;
    meter.levelLeft = 0.1f;
    for (int i = 0; i < 200 && meter.getDisplayLeft() > 0.1001f; ++i)
        meter.tick();
    image = renderComponent (meter);
    EXPECT_FALSE (isGrey (pixelAt (image, 60.0f, 8.0f)));
    EXPECT_TRUE (isGrey (pixelAt (image, 140.0f, 8.0f)));

    meter.active = false;
    meter.tick();
    image = renderComponent (meter);
    EXPECT_TRUE (isGrey (pixelAt (image, 60.0f, 8.0f))) << "an inactive meter is empty";

    Gallery gallery ("input-peak-meter");
    gallery.add ("inactive", image);
    meter.active = true;
    meter.channels = 2;
    meter.levelLeft = 0.7f;
    meter.levelRight = 0.2f;
    meter.tick();
    gallery.add ("stereo", renderComponent (meter));
    EXPECT_TRUE (gallery.write ("plugins").existsAsFile());
}
} // namespace
