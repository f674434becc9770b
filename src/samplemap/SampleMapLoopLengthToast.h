#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <optional>

// The loop-length toast of the Sample Map page: a dark rounded box over the canvas
// naming the loop command that just changed the selected regions ("Loop End +1
// Sample", "Double Loop Length", ...). It fades in over 160 ms, stays until 1160 ms
// and fades out until 1380 ms; the page's timer drives it. It takes no mouse clicks.
// Message thread only.
class SampleMapLoopLengthToastOverlay : public juce::Component
{
public:
    SampleMapLoopLengthToastOverlay();
    ~SampleMapLoopLengthToastOverlay() override;

    juce::String text;

    void paint (juce::Graphics&) override;
};

namespace sample_map_loop_length_toast
{
inline constexpr double fadeInMs = 160.0;
inline constexpr double holdEndMs = 1160.0;
inline constexpr double endMs = 1380.0;

// The toast's alpha (0..1) at `elapsedMs` after it was shown: rising linearly to 1
// over the fade-in, 1 while it holds, falling linearly to 0 over the last 220 ms;
// empty once the cycle has ended (the toast is then hidden).
std::optional<float> alphaAt (double elapsedMs);

// The component alpha applied for a toast alpha: one of 256 levels, round(alpha x
// 255) / 255, so a repeated level is recognised and not applied again.
float componentAlpha (float alpha);

// Where the toast sits over a canvas with these bounds (in the page): min(max(w, 200)
// - 40, 360) wide, min(max(h, 92) - 40, 84) high, centred on the canvas with the
// halves rounded towards zero.
juce::Rectangle<int> placement (juce::Rectangle<int> canvasBounds);
} // namespace sample_map_loop_length_toast
