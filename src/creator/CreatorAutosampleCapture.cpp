// The capture of one cell of the Creator's plan on its source.

#include "creator/CreatorCaptureFiles.h"

namespace corvane::creator
{
bool CorvaneCreatorAutosampleController::renderCapture (AudioEngine&, int, const juce::String&, const juce::String&, int, int,
                                                        const PlanSettings&, bool, double, const CaptureCell&,
                                                        realtime_capture::CreatorReleaseCapture& result, juce::String& error,
                                                        const ShouldCancel&)
{
    result = {};
    error = "Capturing samples is not available in this version of Corvane.";
    return false;
}
} // namespace corvane::creator
