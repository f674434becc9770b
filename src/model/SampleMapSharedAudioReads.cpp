#include "model/SampleMapSharedAudioReads.h"

#include "model/SampleMapFileOperations.h"
#include "model/SampleMapSourceFileResolver.h"

#include <sys/stat.h>

namespace
{
bool hasAudio (const SampleMapSampleDataPtr& data) noexcept
{
    return data != nullptr && ! data->channels.empty() && ! data->channels.front().empty();
}
} // namespace

std::optional<SampleMapSharedAudioReads::Key> SampleMapSharedAudioReads::keyOf (const juce::File& file, int channelModeId)
{
    struct stat status
    {};
    if (::stat (file.getFullPathName().toRawUTF8(), &status) != 0)
        return std::nullopt;

    return Key { (uint64_t) status.st_dev, (uint64_t) status.st_ino, (int64_t) status.st_size,
                 (int64_t) status.st_mtim.tv_sec, (int64_t) status.st_mtim.tv_nsec, channelModeId };
}

bool SampleMapSharedAudioReads::ensureRegionSampleDataLoaded (SampleMapRegion& region)
{
    if (hasAudio (region.sampleData))
        return true;

    const auto file = SampleMapSourceFileResolver::getExistingFile (region.filePath);
    if (file == juce::File())
        return false;

    const auto key = keyOf (file, region.channelModeId);
    if (! key.has_value())
        return false;

    auto found = reads.find (*key);
    if (found == reads.end())
    {
        std::optional<Read> read;
        ++decodes;
        if (auto info = sample_map_file_operations::readImportedSampleInfo (file, true, sample_map_file_operations::readFileMetadata);
            info.has_value() && hasAudio (info->sampleData))
            read = Read { std::move (info->sampleData), info->clipPoints, info->sampleRate };

        found = reads.emplace (*key, std::move (read)).first;
    }

    if (! found->second.has_value())
        return false;

    const auto& read = *found->second;
    region.sampleData = read.sampleData;

    if (! region.sourceClipPoints.has_value())
        region.sourceClipPoints = read.clipPoints;

    if (region.sampleRate < 1)
        region.sampleRate = read.sampleRate;

    return true;
}
