#pragma once

namespace sample_audio_source_frames
{
// One output frame of the single-region preview source. A mono source carries the
// same value in both.
struct StereoFrame
{
    float left = 0.0f;
    float right = 0.0f;
};
} // namespace sample_audio_source_frames
