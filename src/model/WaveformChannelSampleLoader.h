#pragma once

#include "model/WaveformClipPoints.h"

#include <cstdint>
#include <vector>

// Builds the record of a loaded sample from channels already in memory (no file, no
// metadata). Any thread.
namespace waveform_channel_sample_loader
{
struct Result
{
    bool success = false;
    std::vector<float> analysisSamples;       // per frame, the channels' sum times 1 / channel count
    std::vector<std::vector<float>> channels; // each cut or zero-padded to totalFrames
    int sampleRate = 44100;
    int numChannels = 1;
    int64_t totalFrames = 0;
    WaveformClipPoints clipPoints;
    int channelMode = 1; // 4 (mono mix) for fewer than two channels, else 1 (stereo)
};

// The frame count is the longest channel, or frameLimit when that is 0 or more and
// not longer. With no channel or no frame the result keeps its defaults and success
// is false. The clip covers every frame, without loop or fades.
Result load (const std::vector<std::vector<float>>& channels, int sampleRate, int64_t frameLimit);
} // namespace waveform_channel_sample_loader
