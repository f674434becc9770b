#pragma once

#include "audio/FakeAudioDeviceType.h"
#include "audio/SampleMapSamplerEngine.h"

#include <memory>
#include <random>
#include <vector>

namespace sample_map_sampler_test
{
// Sample data of `frames` frames per channel, every sample `value`.
inline SampleMapSampleDataPtr constantData (int frames, float value = 1.0f, int channels = 1)
{
    auto data = std::make_shared<SampleMapSampleData>();
    data->channels.assign ((size_t) channels, std::vector<float> ((size_t) frames, value));
    return data;
}

// Uniform noise in -0.5..0.5 from a fixed seed.
inline SampleMapSampleDataPtr noiseData (int frames, int channels, unsigned seed)
{
    std::mt19937 random (seed);
    std::uniform_real_distribution<float> noise (-0.5f, 0.5f);
    auto data = std::make_shared<SampleMapSampleData>();
    data->channels.assign ((size_t) channels, std::vector<float> ((size_t) frames));
    for (auto& channel : data->channels)
        for (auto& sample : channel)
            sample = noise (random);
    return data;
}

// A region at the given rate that plays all of `data` at root 60 with no envelope
// (full level at once, no release).
inline SampleMapPlaybackRegion plainRegion (SampleMapSampleDataPtr data, int sampleRate)
{
    SampleMapPlaybackRegion region;
    const auto frames = data->getNumFrames();
    region.sampleData = std::move (data);
    region.sampleRate = sampleRate;
    region.rootNote = 60;
    region.clipPoints = { 0, frames - 1, -1, -1, 0, 0, 0 };
    region.envelope = { 0, 0, 0, 100, 0 };
    return region;
}

inline SampleMapPlayableMap::Region mapRegion (SampleMapPlaybackRegion playback, int lowNote, int highNote,
                                               int lowVelocity = 0, int highVelocity = 127, int layerId = 1, int stackIndex = -1)
{
    return { lowNote, highNote, lowVelocity, highVelocity, layerId, stackIndex, std::move (playback) };
}

// An engine (large: always on the heap) started on a fake device of the given rate.
struct StartedEngine
{
    audio_engine_test::FakeDeviceScript script;
    audio_engine_test::FakeDeviceProbe probe;
    std::unique_ptr<audio_engine_test::FakeAudioIODevice> device;
    std::unique_ptr<SampleMapSamplerEngine> engine = std::make_unique<SampleMapSamplerEngine>();

    explicit StartedEngine (double rate)
    {
        script.sampleRate = rate;
        device = std::make_unique<audio_engine_test::FakeAudioIODevice> ("Fake", script, probe);
        engine->audioDeviceAboutToStart (device.get());
    }

    // Applies the queued commands without rendering.
    void applyCommands()
    {
        float* outputs[2] = { nullptr, nullptr };
        engine->audioDeviceIOCallbackWithContext (nullptr, 0, outputs, 2, 0, {});
    }

    // Renders `frames` frames in blocks of `blockSize` into two channels.
    std::vector<std::vector<float>> render (int frames, int blockSize = 256)
    {
        std::vector<std::vector<float>> out (2, std::vector<float> ((size_t) frames));
        std::vector<float> left ((size_t) blockSize), right ((size_t) blockSize);
        for (int done = 0; done < frames;)
        {
            const int n = std::min (blockSize, frames - done);
            std::fill (left.begin(), left.end(), 99.0f); // must be cleared by the callback
            std::fill (right.begin(), right.end(), 99.0f);
            float* outputs[2] = { left.data(), right.data() };
            engine->audioDeviceIOCallbackWithContext (nullptr, 0, outputs, 2, n, {});
            std::copy (left.begin(), left.begin() + n, out[0].begin() + done);
            std::copy (right.begin(), right.begin() + n, out[1].begin() + done);
            done += n;
        }
        return out;
    }
};
} // namespace sample_map_sampler_test
