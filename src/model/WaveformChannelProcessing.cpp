/*
 * Turns source channels into the output channels of a chosen mode, together with a single signal
 * in analysisSamples. The frame count is settled first, as the shorter of the first two channels,
 * and the helpers rely on it for their bounds. Channels beyond the second are ignored, and empty
 * input gives a default result.
 */
#include "model/WaveformChannelProcessing.h"

#include <algorithm>

namespace waveform_channel_processing
{
namespace
{
// frames must not exceed source.size(); the minimum taken in buildProcessedChannels ensures it.
std::vector<float> copyPrefix (const std::vector<float>& source, size_t frames)
{
    return std::vector<float> (source.begin(), source.begin() + (std::ptrdiff_t) frames);
}

std::vector<float> mixOf (const std::vector<float>& first, const std::vector<float>& second, size_t frames)
{
    std::vector<float> mix (frames);

    // Halving the sum keeps the mix within the range of its inputs: 1.0 and 0.5 give 0.75, not
    // 1.5.
    for (size_t i = 0; i < frames; ++i)
        mix[i] = (first[i] + second[i]) * 0.5f;

    return mix;
}
} // namespace

ProcessedChannels buildProcessedChannels (const std::vector<std::vector<float>>& sourceChannels, WaveformChannelMode mode)
{
    ProcessedChannels result;

    if (sourceChannels.empty() || sourceChannels.front().empty())
        return result;

    const bool twoOrMore = sourceChannels.size() >= 2;
    // A lone channel forces monoMix whatever mode was asked for, so no branch below reads a second
    // channel that does not exist.
    const auto effectiveMode = twoOrMore ? mode : WaveformChannelMode::monoMix;

    if (effectiveMode != WaveformChannelMode::stereo && effectiveMode != WaveformChannelMode::left
        && effectiveMode != WaveformChannelMode::right && effectiveMode != WaveformChannelMode::monoMix)
        return result;

    const auto& first = sourceChannels[0];
    // Channels of unequal length (from a caller that did not even them out) are read
    // only as far as both go.
    const size_t frames = twoOrMore ? std::min (first.size(), sourceChannels[1].size()) : first.size();

    // Reached when the second channel is empty although the first is not.
    if (frames == 0)
        return result;

    switch (effectiveMode)
    {
        case WaveformChannelMode::stereo:
        {
            const auto& second = sourceChannels[1];
            result.analysisSamples = mixOf (first, second, frames);
            result.channels = { copyPrefix (first, frames), copyPrefix (second, frames) };
            result.numChannels = 2;
            return result;
        }
        case WaveformChannelMode::left:
        case WaveformChannelMode::right:
        {
            const auto& chosen = effectiveMode == WaveformChannelMode::left ? first : sourceChannels[1];
            result.channels = { copyPrefix (chosen, frames) };
            result.analysisSamples = result.channels.front();
            return result;
        }
        case WaveformChannelMode::monoMix:
        default:
            result.channels = { twoOrMore ? mixOf (first, sourceChannels[1], frames) : copyPrefix (first, frames) };
            result.analysisSamples = result.channels.front();
            return result;
    }
}
} // namespace waveform_channel_processing
