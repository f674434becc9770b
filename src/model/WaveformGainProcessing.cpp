/*
 * Multiplies the analysis samples and the output channels by one linear factor taken from a dB
 * value, either into new vectors or in place. Both ways test for unity gain first and then convert
 * the value once, so the analysis and output channels keep their relative levels. The overload
 * over a ProcessedChannels only forwards to the one over separate vectors.
 */
#include "model/WaveformGainProcessing.h"

#include <cmath>

namespace waveform_gain_processing
{
namespace
{
std::vector<float> scaled (const std::vector<float>& source, float factor)
{
    std::vector<float> out (source.size());

    for (size_t i = 0; i < source.size(); ++i)
        out[i] = source[i] * factor;

    return out;
}

void scaleInPlace (std::vector<float>& samples, float factor) noexcept
{
    for (auto& s : samples)
        s *= factor;
}
} // namespace

float gainFactor (float gainDb) noexcept
{
    // A gain of -6 dB gives 10^-0.3, about 0.501, and +20 dB gives 10. NaN fails the comparison
    // and so gives 0.
    return gainDb > -100.0f ? (float) std::pow (10.0, (double) gainDb * 0.05) : 0.0f;
}

bool isUnityGain (float gainDb) noexcept
{
    return std::abs (gainDb) <= 0.001f;
}

waveform_channel_processing::ProcessedChannels applyGain (const waveform_channel_processing::ProcessedChannels& processed, float gainDb)
{
    return applyGain (processed.analysisSamples, processed.channels, processed.numChannels, gainDb);
}

waveform_channel_processing::ProcessedChannels applyGain (const std::vector<float>& analysisSamples,
                                                          const std::vector<std::vector<float>>& channels,
                                                          int numChannels,
                                                          float gainDb)
{
    waveform_channel_processing::ProcessedChannels result;
    // Taken over as given and not derived from channels.size(), so the caller has to pass a
    // matching count.
    result.numChannels = numChannels;

    if (isUnityGain (gainDb))
    {
        result.analysisSamples = analysisSamples;
        result.channels = channels;
        return result;
    }

    const float factor = gainFactor (gainDb);
    result.analysisSamples = scaled (analysisSamples, factor);
    result.channels.reserve (channels.size());

    for (const auto& c : channels)
        result.channels.push_back (scaled (c, factor));

    return result;
}

void applyGainInPlace (waveform_channel_processing::ProcessedChannels& processed, float gainDb) noexcept
{
    // Returning here leaves the samples bit for bit as they were, where a factor close to 1 would
    // still round them.
    if (isUnityGain (gainDb))
        return;

    const float factor = gainFactor (gainDb);
    scaleInPlace (processed.analysisSamples, factor);

    for (auto& c : processed.channels)
        scaleInPlace (c, factor);
}
} // namespace waveform_gain_processing
