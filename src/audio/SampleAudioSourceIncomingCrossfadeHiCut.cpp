/*
 * Filters left and right through separate states that share one zone number and the same settings.
 */
#include "audio/SampleAudioSourceIncomingCrossfadeHiCut.h"

sample_audio_source_frames::StereoFrame SampleAudioSourceIncomingCrossfadeHiCut::process (
    sample_audio_source_frames::StereoFrame frame,
    float progress,
    int frameZone,
    Settings settings) noexcept
{
    namespace hicut = corvane::crossfade_hicut;

    if (settings.startHz > hicut::bypassHz - 1)
        return frame;

    // Comparing with the stored zone resets the states on the first frame of a new zone only;
    // later frames continue from them.
    if (frameZone != zone)
    {
        leftState = {};
        rightState = {};
        zone = frameZone;
    }

    return { hicut::processSample (leftState, frame.left, progress, settings.startHz, settings.curve, settings.mode, settings.sampleRate),
             hicut::processSample (rightState, frame.right, progress, settings.startHz, settings.curve, settings.mode, settings.sampleRate) };
}
