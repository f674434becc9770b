#pragma once

#include "samplemap/SampleMapLoopLengthToast.h"
#include "samplemap/SampleMapRegionBoundsAnimation.h"

#include <juce_gui_basics/juce_gui_basics.h>

class SampleMapView;

// The Sample Map page's region-move animation and loop-length toast, both stepped by
// the page's timer (SampleMapPageAnimations.cpp). The glide is the page's
// getBoundsAnimation(), which the canvas draws; the toast is a child of the page that
// the page places. Owned by the page. Message thread only.
class SampleMapPageAnimations
{
public:
    explicit SampleMapPageAnimations (SampleMapView& page);

    // The region-move animation (220 ms, 16 ms frames) and the loop-length toast.
    void beginRegionBoundsAnimation (SampleMapRegionBoundsAnimation animation);
    void clearRegionBoundsAnimation();
    void showLoopLengthToast (const juce::String& text);
    bool isLoopLengthToastActive() const noexcept { return loopLengthToastActive; }
    using LoopLengthToastOverlay = SampleMapLoopLengthToastOverlay;
    LoopLengthToastOverlay& getLoopLengthToast() noexcept { return loopLengthToast; }
    // One step of the timer for the animation and the toast at time nowMs (the
    // high-resolution millisecond counter); the timer calls it with the current time.
    void stepAnimations (double nowMs);

private:
    SampleMapView& page;
    SampleMapRegionBoundsAnimation& boundsAnimation;

    SampleMapLoopLengthToastOverlay loopLengthToast;
    bool loopLengthToastActive = false;
    double loopLengthToastStartMs = 0.0;
    float loopLengthToastAlpha = 0.0f;

    JUCE_DECLARE_NON_COPYABLE (SampleMapPageAnimations)
};
