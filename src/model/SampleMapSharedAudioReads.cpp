#include "model/SampleMapSharedAudioReads.h"

#include "model/SampleMapFileOperations.h"
#include "model/SampleMapSourceHelpers.h"
#include "model/files/RegularFileReader.h"

namespace
{
bool hasAudio (const SampleMapSampleDataPtr& data) noexcept
{
    return data != nullptr && data->holdsFrames();
}
} // namespace

SampleMapSharedAudioReads::Opened SampleMapSharedAudioReads::open (const juce::String& path)
{
    if (path.isEmpty())
        return {};

    // As SampleMapSourceFileResolver::getExistingFile finds it: a path that names
    // nothing, or a folder, has no file.
    const auto file = sample_map_source_helpers::fileForPath (path);
    auto opened = std::make_unique<corvane::RegularFileReader> (file);
    if (! opened->wasOpened() || opened->isFolder())
        return {};

    const auto& identity = opened->getIdentity();
    return { Found { file, Key { identity.device, identity.inode, identity.size, identity.modifiedSeconds, identity.modifiedNanoseconds, 0 } },
             std::move (opened) };
}

bool SampleMapSharedAudioReads::ensureRegionSampleDataLoaded (SampleMapRegion& region)
{
    if (hasAudio (region.sampleData))
        return true;

    // Many regions name one path: it is looked at once, and the file opened then is
    // the one read when no region has read it yet.
    auto [path, inserted] = paths.try_emplace (region.filePath);
    std::unique_ptr<corvane::RegularFileReader> opened;
    if (inserted)
    {
        auto first = open (region.filePath);
        path->second = std::move (first.found);
        opened = std::move (first.file);
    }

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
        // Another channel mode of a file read before opens it again.
        if (opened == nullptr)
            opened = std::make_unique<corvane::RegularFileReader> (file);

        juce::String ignored;
        if (auto info = sample_map_file_operations::readImportedSampleInfo (file, std::move (opened), true,
                                                                            sample_map_file_operations::readFileMetadata, ignored);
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
