#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

// The 32-pixel velocity ruler at the left of the canvas: up to five labels of the
// visible velocity window over its height less 96 (the keyboard strip and the gap
// under the map). It has no background of its own.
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

    // The velocities labelled for a window: high, low + 0.75 d, low + 0.5 d,
    // low + 0.25 d and low (d = high - low, 0 when below 1), each rounded to the nearest
    // integer (halves to even), a candidate kept only when it differs from the one
    // before it: one to five labels, top first.
    static juce::Array<int> labelledVelocities (int low, int high);

    // The top of a label's 16-pixel box over a map `mapHeight` high: its line
    // position less 7, at least 2 and otherwise at most mapHeight - 14, rounded
    // (halves away from zero).
    static int labelTop (int value, int low, int high, int mapHeight);

    void paint (juce::Graphics& g) override;

private:
    int visibleLow = 0;
    int visibleHigh = 127;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (SampleMapVelocityScale)
};
