#pragma once

#include "synthesis/CorvanePitchShifter.h"

// The frame bookkeeping of a length-keeping shift, apart from the library, so that it
// can be driven by a stand-in: the input goes in in chunks, then silence until the
// output has reached the input's length; the first startDelay() output frames are
// dropped so that output frame i lines up with input frame i.
namespace corvane::pitch_shift
{
class StretchStream
{
public:
    virtual ~StretchStream() = default;
    // Output frames that come before the output of the first input frame.
    virtual int64_t startDelay() const = 0;
    // Hands `frames` frames to the stretcher; `channels` null means silence, pushed
    // only once all input was given.
    virtual void push (const float* const* channels, int frames) = 0;
    // Takes up to `maxFrames` frames of output; 0 when none is ready.
    virtual int pull (float* const* channels, int maxFrames) = 0;
};

Outcome runStream (StretchStream& stream,
                   const std::vector<std::vector<float>>& input,
                   double pitchRatio,
                   const std::function<bool (double)>& progress,
                   const std::atomic<bool>* stop,
                   int chunkFrames);
} // namespace corvane::pitch_shift
