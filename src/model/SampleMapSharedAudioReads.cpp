#include "model/SampleMapSharedAudioReads.h"

#include "model/SampleMapFileOperations.h"

#include <sys/stat.h>

namespace
{
bool hasAudio (const SampleMapSampleDataPtr& data) noexcept
{
    return data != nullptr && data->holdsFrames();
}
} // namespace

std::optional<SampleMapSharedAudioReads::Found> SampleMapSharedAudioReads::lookAt (const juce::String& path)
{
    if (path.isEmpty())
        return std::nullopt;

    // As SampleMapSourceFileResolver::getExistingFile finds it, from the same look.
    const auto file = juce::File::isAbsolutePath (path) ? juce::File (path) : juce::File::getCurrentWorkingDirectory().getChildFile (path);
    struct stat status
    {};
    if (::stat (file.getFullPathName().toRawUTF8(), &status) != 0 || S_ISDIR (status.st_mode))
        return std::nullopt;

    return Found { file, Key { (uint64_t) status.st_dev, (uint64_t) status.st_ino, (int64_t) status.st_size,
                               (int64_t) status.st_mtim.tv_sec, (int64_t) status.st_mtim.tv_nsec, 0 } };
}

bool SampleMapSharedAudioReads::ensureRegionSampleDataLoaded (SampleMapRegion& region)
{
    if (hasAudio (region.sampleData))
        return true;

    // Many regions name one path: it is looked at once.
    auto [path, inserted] = paths.try_emplace (region.filePath);
    if (inserted)
        path->second = lookAt (region.filePath);

    if (! path->second.has_value())
        return false;

    const auto& file = path->second->file;
    auto key = path->second->identity;
    key.channelModeId = region.channelModeId;

    auto found = reads.find (key);
    if (found == reads.end())
    {
        std::optional<Read> read;
        ++decodes;
        if (auto info = sample_map_file_operations::readImportedSampleInfo (file, true, sample_map_file_operations::readFileMetadata);
            info.has_value() && hasAudio (info->sampleData))
            read = Read { std::move (info->sampleData), info->clipPoints, info->sampleRate };

        found = reads.emplace (key, std::move (read)).first;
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
