/*
 * Turns channel vectors held in memory into a Result: it settles one frame count, brings every
 * channel to that length and then averages the adjusted channels into the analysis samples. Rate,
 * clip and channel mode are filled in last, and success is set after everything else, so an early
 * return hands back the defaults.
 */
#include "model/WaveformChannelSampleLoader.h"

#include "model/SampleMapModes.h"

#include <algorithm>

namespace waveform_channel_sample_loader
{
Result load (const std::vector<std::vector<float>>& channels, int sampleRate, int64_t frameLimit)
{
    Result result;
    const int numChannels = (int) channels.size();

    int64_t longest = 0;

    for (const auto& c : channels)
        longest = std::max (longest, (int64_t) c.size());

    const int64_t frames = (frameLimit < 0 || frameLimit > longest) ? longest : frameLimit;

    if (numChannels < 1 || frames < 1)
        return result;

    result.channels.reserve ((size_t) numChannels);

    for (const auto& c : channels)
    {
        std::vector<float> out ((size_t) frames, 0.0f);
        // The smaller count keeps the copy inside both vectors: a channel of 3 frames with 5
        // wanted copies 3 and keeps two zeros from the fill above.
        std::copy_n (c.begin(), (size_t) std::min ((int64_t) c.size(), frames), out.begin());
        result.channels.push_back (std::move (out));
    }

    const float scale = 1.0f / (float) numChannels;
    result.analysisSamples.assign ((size_t) frames, 0.0f);

    for (size_t j = 0; j < (size_t) frames; ++j)
    {
        float sum = 0.0f;

        for (const auto& c : result.channels)
            sum += c[j];

        result.analysisSamples[j] = sum * scale;
    }

    result.sampleRate = std::max (1, sampleRate);
    result.numChannels = numChannels;
    result.totalFrames = frames;
    result.clipPoints = { 0, frames - 1, -1, -1, 0, 0, 0 };
    result.channelMode = defaultChannelModeIdForChannelCount (numChannels);
    result.success = true;
    return result;
}
} // namespace waveform_channel_sample_loader
