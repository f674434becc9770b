#pragma once

#include <cstdint>
#include <memory>
#include <vector>

// The decoded audio of one file: one vector of float samples per channel, all of
// the file's frames. Only ever held through a shared pointer: regions made from the
// same read share one object, and a playback record keeps its own reference while
// it plays. The audio thread must never drop the last reference; see
// SampleMapReleasePool.
struct SampleMapSampleData
{
    std::vector<std::vector<float>> channels;

    int getNumChannels() const noexcept { return static_cast<int> (channels.size()); }

    int64_t getNumFrames() const noexcept
    {
        return channels.empty() ? 0 : static_cast<int64_t> (channels.front().size());
    }
};

using SampleMapSampleDataPtr = std::shared_ptr<SampleMapSampleData>;
