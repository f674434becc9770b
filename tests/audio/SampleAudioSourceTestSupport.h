#pragma once

#include "audio/SampleAudioSource.h"

#include <algorithm>
#include <vector>

namespace sample_audio_source_test
{
struct Rendered
{
    std::vector<float> left;
    std::vector<float> right;
};

// Renders frames output frames into a stereo buffer, blockSize frames a call, and
// returns the two channels joined up.
inline Rendered render (SampleAudioSource& source, int frames, int blockSize = 256)
{
    Rendered result;
    juce::AudioBuffer<float> buffer (2, blockSize);
    for (int done = 0; done < frames;)
    {
        const int n = std::min (blockSize, frames - done);
        for (int c = 0; c < 2; ++c)
            for (int i = 0; i < blockSize; ++i)
                buffer.setSample (c, i, 123.0f); // must be overwritten or cleared
        source.getNextAudioBlock (juce::AudioSourceChannelInfo (&buffer, 0, n));
        result.left.insert (result.left.end(), buffer.getReadPointer (0), buffer.getReadPointer (0) + n);
        result.right.insert (result.right.end(), buffer.getReadPointer (1), buffer.getReadPointer (1) + n);
        done += n;
    }
    return result;
}

// A sample whose frame i holds scale x i: what is heard tells where the playhead was.
inline std::vector<float> rampSample (int frames, float scale = 1.0f)
{
    std::vector<float> x ((size_t) frames);
    for (int i = 0; i < frames; ++i)
        x[(size_t) i] = scale * (float) i;
    return x;
}

// A configuration that plays the window [start, end) without loop, crossfade or fades.
inline sample_audio_source_requests::PlaybackConfig plainWindow (int start, int end)
{
    sample_audio_source_requests::PlaybackConfig config;
    config.start = start;
    config.endExclusive = end;
    config.crossfadeReadStart = start;
    config.loopStart = start;
    config.loopEndExclusive = end;
    config.loopEnabled = false;
    return config;
}

inline sample_audio_source_requests::PlaybackConfig loopedWindow (int start, int end, int loopStart, int loopEnd,
                                                                  corvane::LoopMode mode, int crossfade = 0)
{
    auto config = plainWindow (start, end);
    config.loopStart = loopStart;
    config.loopEndExclusive = loopEnd;
    config.loopMode = mode;
    config.loopEnabled = true;
    config.crossfadeLength = crossfade;
    return config;
}
} // namespace sample_audio_source_test
