#pragma once

#include "model/WaveformChannelProcessing.h"

#include <vector>

// The second step of what is played, shown, analysed and written: a gain in dB.
// Pure; any thread.
namespace waveform_gain_processing
{
// The linear factor of a gain: 10^(gainDb * 0.05), and 0 at -100 dB and below
// (silence). Gains within 0.001 dB of zero are not applied at all (see below).
float gainFactor (float gainDb) noexcept;

// True when |gainDb| <= 0.001: such a gain leaves the samples exactly as they are.
bool isUnityGain (float gainDb) noexcept;

// A new ProcessedChannels with every sample of the analysis channel and of every
// output channel multiplied by gainFactor (gainDb); an exact copy for a unity gain.
waveform_channel_processing::ProcessedChannels applyGain (const waveform_channel_processing::ProcessedChannels& processed, float gainDb);

// The same over vectors held elsewhere (a sample model's source channels), so they
// need not be copied into a ProcessedChannels first.
waveform_channel_processing::ProcessedChannels applyGain (const std::vector<float>& analysisSamples,
                                                          const std::vector<std::vector<float>>& channels,
                                                          int numChannels,
                                                          float gainDb);

// The same in place, for a result that is built only to be gained.
void applyGainInPlace (waveform_channel_processing::ProcessedChannels& processed, float gainDb) noexcept;
} // namespace waveform_gain_processing
