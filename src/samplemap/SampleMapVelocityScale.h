#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

// The 32-pixel velocity ruler at the left of the canvas: labels of the visible
// velocity window over its height less the keyboard strip and the gap under the map.
// The canvas panel writes the window and the ruler repaints when it changed. It lets
// the mouse through to the canvas under it. Message thread.
class SampleMapVelocityScale : public juce::Component
{
public:
    SampleMapVelocityScale();
    ~SampleMapVelocityScale() override;

    void setVisibleVelocityRange (int low, int high);
    int getVisibleLowVelocity() const noexcept { return visibleLow; }
    int getVisibleHighVelocity() const noexcept { return visibleHigh; }

    // The velocities labelled for a window over a map height: every multiple of a step
    // of 1, 2, 4, ... 64 chosen so that labels stand at least 16 pixels apart, plus the
    // window's ends; ascending, without repeats.
    static juce::Array<int> labelledVelocities (int low, int high, int mapHeight);

    void paint (juce::Graphics& g) override;

private:
    int visibleLow = 0;
    int visibleHigh = 127;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (SampleMapVelocityScale)
};
