#pragma once

#include "model/SampleMapExistingFiles.h"
#include "model/SampleMapRegion.h"

#include <juce_core/juce_core.h>

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <tuple>
#include <unordered_map>

namespace corvane
{
class RegularFileReader;
}

// The audio reads of one load of many regions (a project opened, samples imported).
// Regions that name the same file on disk (compared by device and inode, with its size
// and modification time, never by path text) and the same channel mode get one decoded
// copy between them: the slices of one recording, or its velocity layers, cost one
// decode and one buffer instead of one each.
//
// Sharing is safe because sample data is never changed once it is made: every edit
// of a region's audio writes a file and reads new data. Each object serves one load on
// one thread; it keeps the data it handed out until it is destroyed.
class SampleMapSharedAudioReads
{
public:
    // What sample_map_file_operations::ensureRegionSampleDataLoaded does, with each
    // distinct file and channel mode read once per object (a file that cannot be read
    // is tried once too), and each distinct path text looked at on disk once.
    bool ensureRegionSampleDataLoaded (SampleMapRegion& region);

    // How many files were decoded (tests).
    int decodeCount() const noexcept { return decodes; }

private:
    struct Key
    {
        uint64_t device, inode;
        int64_t size, modifiedSeconds, modifiedNanoseconds;
        int channelModeId;

        bool operator<(const Key& o) const noexcept
        {
            return std::tie (device, inode, size, modifiedSeconds, modifiedNanoseconds, channelModeId)
                   < std::tie (o.device, o.inode, o.size, o.modifiedSeconds, o.modifiedNanoseconds, o.channelModeId);
        }
    };

    struct Read
    {
        SampleMapSampleDataPtr sampleData;
        std::optional<WaveformClipPoints> clipPoints;
        int sampleRate = 0;
    };

    // An existing file (anything but a folder) and who it is on disk.
    struct Found
    {
        juce::File file;
        Key identity; // its channel mode left 0
    };

    // The file a path text names (a relative one from the working folder), opened
    // without blocking: who it is comes from the open descriptor, which the first read
    // of it then takes, so the path is looked up once.
    struct Opened
    {
        std::optional<Found> found;
        std::unique_ptr<corvane::RegularFileReader> file;
    };
    static Opened open (const juce::String& path);

    std::unordered_map<juce::String, std::optional<Found>, sample_map_existing_files::Scope::PathHash> paths;
    std::map<Key, std::optional<Read>> reads;
    int decodes = 0;
};
