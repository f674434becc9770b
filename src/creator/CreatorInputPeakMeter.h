#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

// The Creator page's horizontal level meter of the processed input (or the hosted
// instrument): one or two bars on a -60..0 dB scale whose display holds a peak for two
// ticks of its 33 ms timer and then falls by 0.8 dB a tick until it drops out below
// -60 dB. The owner's meter timer writes active, channels and the two levels from the
// engine's CorvaneCreatorInputPeakMeter. Message thread only.
class CreatorInputPeakMeter : public juce::Component,
                              private juce::Timer
{
public:
    static constexpr int timerIntervalMs = 33;
    static constexpr int holdTicks = 2;
    static constexpr float fallDbPerTick = 0.8f;
    static constexpr float floorDb = -60.0f;

    CreatorInputPeakMeter();
    ~CreatorInputPeakMeter() override;

    bool active = false;
    int channels = 0;       // 0, 1 or 2 bars
    float levelLeft = 0.0f; // newest linear levels
    float levelRight = 0.0f;

    // One tick of the ballistics (the timer's work), public for the owner's tests.
    void tick();

    float getDisplayLeft() const noexcept { return displayLeft; }
    float getDisplayRight() const noexcept { return displayRight; }
    int getHoldLeft() const noexcept { return holdLeft; }

    // The share of the bar a linear level fills: (max (20 log10 v, -60) + 60) / 60 within
    // 0..1; 0 when the meter is not active.
    static float barFraction (float level, bool active);

    void paint (juce::Graphics&) override;

private:
    void timerCallback() override { tick(); }

    int holdLeft = 0, holdRight = 0;
    float displayLeft = 0.0f, displayRight = 0.0f;
    float peakLeft = 0.0f, peakRight = 0.0f;

    JUCE_DECLARE_NON_COPYABLE (CreatorInputPeakMeter)
};
