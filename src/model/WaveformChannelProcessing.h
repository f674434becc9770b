#pragma once

#include <vector>

// The channel choice of a sample, stored by its number as a region's channel mode id.
// A source with fewer than two channels is always read as monoMix; source channels
// beyond the second are ignored in every mode.
enum class WaveformChannelMode : int
{
    stereo = 1, // first and second channel; analysis (first + second) * 0.5
    left = 2,   // first channel
    right = 3,  // second channel
    monoMix = 4 // (first + second) * 0.5, or the first channel of a one-channel source
};

// The first step of what is played, shown, analysed and written: the channel choice.
// Pure; any thread. The gain step is waveform_gain_processing.
namespace waveform_channel_processing
{
// A sample's audio after channel choice (and possibly gain). A value.
struct ProcessedChannels
{
    std::vector<float> analysisSamples;       // the mono channel analyses read (the loop search among them)
    std::vector<std::vector<float>> channels; // the output channels, one or two
    int numChannels = 1;                      // 2 for stereo, otherwise 1
};

// A new ProcessedChannels from the source channels; the input is not changed. Every
// output vector, the analysis channel included, is as long as the shortest channel
// the modes read (the first two), so switching modes never changes the length.
// No source channel, an empty one among the first two, or a mode other than 1..4
// gives an empty result (no channels, numChannels 1).
ProcessedChannels buildProcessedChannels (const std::vector<std::vector<float>>& sourceChannels, WaveformChannelMode mode);
} // namespace waveform_channel_processing
