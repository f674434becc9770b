#include "samplemap/SampleMapPageAnimations.h"

#include "samplemap/SampleMapView.h"

//==============================================================================
// The region-move animation and the loop-length toast, both stepped by the page's
// timer at a 16 ms period. The model is final when an animation starts; only the
// drawing glides. Message thread only.

namespace
{
constexpr int animationFrameMs = 16;
}

SampleMapPageAnimations::SampleMapPageAnimations (SampleMapView& ownerPage)
    : page (ownerPage), boundsAnimation (ownerPage.getBoundsAnimation())
{
}

void SampleMapPageAnimations::beginRegionBoundsAnimation (SampleMapRegionBoundsAnimation animation)
{
    if (animation.regionIndices.isEmpty())
    {
        clearRegionBoundsAnimation();
        return;
    }

    boundsAnimation.regionIndices = std::move (animation.regionIndices);
    boundsAnimation.regionsBefore = std::move (animation.regionsBefore);
    boundsAnimation.durationMs = animation.durationMs;
    boundsAnimation.startTimeMs = juce::Time::getMillisecondCounterHiRes();
    boundsAnimation.active = true;

    page.startTimer (animationFrameMs);
    page.getCanvasContent().repaint();
}

void SampleMapPageAnimations::clearRegionBoundsAnimation()
{
    const bool wasGliding = boundsAnimation.active;
    boundsAnimation.regionIndices.clear();
    boundsAnimation.regionsBefore.clear();
    boundsAnimation.startTimeMs = 0.0;
    boundsAnimation.active = false;

    // Regions cut short in their glide jump to their places at once (a recorded step,
    // a state from the history), also when no later change repaints the canvas.
    if (wasGliding)
        page.getCanvasContent().repaint();
    if (! loopLengthToastActive && ! page.getPreview().isSingleRegionPreviewRunning())
        page.stopTimer();
}

void SampleMapPageAnimations::showLoopLengthToast (const juce::String& text)
{
    loopLengthToast.text = text;
    loopLengthToast.repaint();
    loopLengthToastAlpha = 0.0f;
    loopLengthToast.setAlpha (0.0f);
    loopLengthToast.setVisible (true);
    loopLengthToast.toFront (false);
    loopLengthToastActive = true;
    loopLengthToastStartMs = juce::Time::getMillisecondCounterHiRes();
    page.startTimer (animationFrameMs);
}

void SampleMapPageAnimations::stepAnimations (double nowMs)
{
    if (boundsAnimation.active)
    {
        if (nowMs - boundsAnimation.startTimeMs >= boundsAnimation.durationMs)
            clearRegionBoundsAnimation();
        page.getCanvasContent().repaint();
    }

    if (loopLengthToastActive)
    {
        const auto alpha = sample_map_loop_length_toast::alphaAt (nowMs - loopLengthToastStartMs);
        if (! alpha.has_value())
        {
            loopLengthToastActive = false;
            loopLengthToastAlpha = 0.0f;
            loopLengthToast.setAlpha (0.0f);
            loopLengthToast.setVisible (false);
        }
        else
        {
            const float level = sample_map_loop_length_toast::componentAlpha (*alpha);
            if (level != loopLengthToastAlpha)
            {
                loopLengthToastAlpha = level;
                loopLengthToast.setAlpha (level);
            }
        }
    }
}
